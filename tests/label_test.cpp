// The common widget head and the label: construction, the '&' caption
// rules, and where the text lands in a real window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/styles.h"
#include "draw/widget.h"
#include "shell/themes.h"
#include "tests/draw_alone.h"
#include "tests/scoped.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

// Last: its macros upset standard headers included after it.
#include <X11/Xlibint.h>  // the output buffer, to see whether a draw flushed

using namespace testsupport;

namespace {

// Checks a label at three depths: caption text turned into lines without a display, the head
// fields that label_create sets, and the pixels label_draw leaves in a real window. The pixel
// tests build a Scene, draw a label into it and read the window back. The placement test then
// clears the same window, paints the expected string with plain XDrawString and compares the two
// readings. Rounding and the current theme are process-wide, so tests that depend on them set them
// first.
const Rgb face{230, 230, 230}, pressed{120, 120, 120}, frame{40, 40, 40};
// Reads back from the window as 0x0000a0, the value the pixel tests count to find enabled text.
const Rgb ink{0, 0, 160};

// A white 400 x 300 window holding one style.
struct Scene {
  xfixture::TestWindow t;
  Scene() {
    xfixture::test_window_open(t, 400, 300);
    // The tests fetch this style back as styles.at(0), for its font and its text pixel.
    add_style(t.set, "default", face, pressed, frame, ink, 6, 1, "fixed");
    clear();
  }
  ~Scene() { xfixture::test_window_close(t); }
  void clear() { xfixture::test_window_fill(t, WhitePixel(t.d, t.scr)); }
  std::vector<uint32_t> read(int x, int y, int width, int height) {
    return xfixture::read_pixels(t.d, t.w, x, y, width, height);
  }
  // What XDrawString alone paints for `text` at (x, baseline).
  void reference(const std::string& text, int x, int baseline) {
    XFontStruct* font = t.set.styles.at(0).font;
    XSetFont(t.d, t.gc, font->fid);
    XSetForeground(t.d, t.gc, t.set.styles.at(0).pixels[role_text]);
    XDrawString(t.d, t.w, t.gc, x, baseline, text.data(),
                static_cast<int>(text.size()));
  }
  // A label at (20, 40), 200 wide, drawing into the window.
  Label label(int height) {
    // The label keeps a pointer to t.set, so the Scene must outlive it.
    Label l;
    label_create(l, t.d, t.scr, t.w, t.gc, &t.set, 20, 40, 200, height);
    return l;
  }
};

Label text_label(const std::string& text) {
  Label l;
  l.head.text = text;
  return l;
}

// Requests written but not yet sent to the server.
bool unflushed(Display* d) {
  // Xlib queues requests between buffer and bufptr and moves bufptr back to the start once they
  // are sent, so unequal pointers mean something is still waiting.
  _XDisplay* priv = reinterpret_cast<_XDisplay*>(d);
  return priv->bufptr != priv->buffer;
}

size_t count(const std::vector<uint32_t>& px, uint32_t v) {
  size_t n = 0;
  for (uint32_t p : px) n += p == v;
  return n;
}

using label_test_x = xfixture::DrawTest;

}  // namespace

TEST(label_test, lines_process_ampersand_markers) {
  // Pairs are taken from the left: in "&&&x" the first two give one '&' and the third is a marker
  // that vanishes, leaving "&x". A marker at the very end vanishes as well.
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Fish && Chips", "Fish & Chips"},
      {"&File", "File"},
      {"Sa&ve", "Save"},
      {"end&", "end"},
      {"&", ""},
      {"&&", "&"},
      {"&&&", "&"},
      {"&&&x", "&x"},
      {"&&&&", "&&"},
      {"a&&&&b&", "a&&b"},
      {"two\nlines", "two\nlines"},  // no line breaking
      {"&\n", "\n"},
  };
  Style none;
  for (const auto& c : cases) {
    std::vector<std::string> lines = label_lines(text_label(c.text), none);
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0], c.line) << c.text;
  }
}

TEST(label_test, create_fills_the_head) {
  Label l;
  // Stale values go in first, so the checks below show that create resets these fields and does
  // not merely rely on a fresh Label.
  l.head.style_name = "old";
  l.head.focused = true;
  l.head.visible = false;
  StyleSet set;
  // The corner is origin plus size: 10 + 100 = 110 and 20 + 26 = 46.
  label_create(l, nullptr, 3, 77, nullptr, &set, 10, 20, 100, 26);
  const Widget& w = l.head;
  EXPECT_EQ(w.screen, 3);
  EXPECT_EQ(w.window, 77u);
  EXPECT_EQ(w.styles, &set);
  EXPECT_EQ(w.x0, 10);
  EXPECT_EQ(w.y0, 20);
  EXPECT_EQ(w.x1, 110);
  EXPECT_EQ(w.y1, 46);
  EXPECT_EQ(w.kind, "GtkLabel");
  EXPECT_EQ(w.text, "Label");
  EXPECT_EQ(w.style_name, "");
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.enabled);
  EXPECT_FALSE(w.focused);
  EXPECT_EQ(l.disabled_colour, (Rgb{140, 140, 140}));
  EXPECT_TRUE(widget_contains(w, 10, 20));
  // The far corner counts as inside, so the box is inclusive on both ends; x = 111 is the first
  // column out.
  EXPECT_TRUE(widget_contains(w, 110, 46));
  EXPECT_FALSE(widget_contains(w, 111, 30));
  EXPECT_FALSE(widget_contains(w, 50, 19));

  // With a theme the disabled colour is the theme's muted slot.
  Theme theme{"t", "T", "", false, {}};
  theme.colors[slot_muted] = Rgb{1, 2, 3};
  // The theme is a local object, so the global pointer has to be put back before it goes out of
  // scope.
  const Theme* saved = current_theme;
  current_theme = &theme;
  label_create(l, nullptr, 0, 0, nullptr, &set, 0, 0, 1, 1);
  current_theme = saved;
  EXPECT_EQ(l.disabled_colour, (Rgb{1, 2, 3}));
}

// The label's pixels equal XDrawString's at the expected origin.
TEST_F(label_test_x, text_lands_at_the_inset_centred_in_its_line_box) {
  // dx and dtop are offsets from the label's corner (20, 40) to the text's left edge and ascent
  // line. At height 26 the spare space is 26 - 15 = 11, half is 5.5, cut to 5. Below 15 the line
  // does not fit and nothing is drawn.
  const struct {
    bool rounded;
    const char* text;
    const char* drawn;
    int height;
    int dx, dtop;  // dtop < -100: nothing drawn
  } cases[] = {
      {false, "Hg|", "Hg|", 26, 2, 5},
      {true, "Hg|", "Hg|", 26, 14, 5},
      {false, "Fish && C&hips&", "Fish & Chips", 26, 2, 5},
      {false, "Hg|", "Hg|", 15, 2, 0},
      {false, "Hg|", "Hg|", 40, 2, 12},  // (40 - 15) * 0.5 = 12.5 -> 12
      {false, "Hg|", "Hg|", 10, 0, -999},
      {false, "Hg|", "Hg|", 14, 0, -999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " h=" + std::to_string(c.height) +
                 (c.rounded ? " rounded" : ""));
    Scene sc;
    rounded_style.enabled = c.rounded;
    XFontStruct* font = sc.t.set.styles.at(0).font;
    ASSERT_NE(font, nullptr);
    // Every dtop in the table assumes this 15-pixel line box, so another font stops the case here.
    ASSERT_EQ(font->ascent + font->descent + 2, 15);  // the fixed font
    Label l = sc.label(c.height);
    l.head.text = c.text;
    label_draw(l);
    // Must be read before the clear, since the reference is painted into the same window.
    std::vector<uint32_t> got = sc.read(0, 0, 300, 100);
    sc.clear();
    if (c.dtop > -100) sc.reference(c.drawn, 20 + c.dx, 40 + c.dtop + font->ascent);
    std::vector<uint32_t> want = sc.read(0, 0, 300, 100);
    EXPECT_EQ(got, want);
    // Two blank readings would also compare equal, so ink must be present exactly when the case
    // expects text.
    EXPECT_EQ(count(got, 0x0000a0u) > 0, c.dtop > -100);
  }
}

TEST_F(label_test_x, invisible_label_neither_draws_nor_flushes) {
  Scene sc;
  Label l = sc.label(26);
  l.head.text = "Hidden";
  l.head.visible = false;
  // Leaves a harmless request in the buffer; if it is still there after the draw, the draw did not
  // flush.
  XNoOp(sc.t.d);
  ASSERT_TRUE(unflushed(sc.t.d));
  label_draw(l);
  EXPECT_TRUE(unflushed(sc.t.d));
  // Reading pixels needs a reply from the server and so empties the buffer, which is why it
  // follows the flush check.
  std::vector<uint32_t> got = sc.read(0, 0, 300, 100);
  EXPECT_EQ(count(got, 0xffffffu), got.size());
  l.head.visible = true;
  XNoOp(sc.t.d);
  label_draw(l);
  EXPECT_FALSE(unflushed(sc.t.d));
}

TEST_F(label_test_x, disabled_label_uses_its_colour_on_a_copy_of_the_style) {
  Scene sc;
  rounded_style.enabled = false;
  Label l = sc.label(26);
  l.head.text = "Greyed";
  l.head.enabled = false;
  // Equals pixel 0x0ac80a, distinct from both the ink and the white background.
  l.disabled_colour = Rgb{10, 200, 10};
  label_draw(l);
  std::vector<uint32_t> got = sc.read(0, 0, 300, 100);
  EXPECT_GT(count(got, 0x0ac80au), 10u);
  EXPECT_EQ(count(got, 0x0000a0u), 0u);
  // The set's own style must keep its ink, or other widgets sharing it would turn grey too.
  const Style& kept = sc.t.set.styles.at(0);
  EXPECT_EQ(kept.colours[role_text], ink);
  EXPECT_EQ(kept.pixels[role_text], 0x0000a0u);
  // Same glyphs as an enabled label, only the colour differs.
  sc.clear();
  l.head.enabled = true;
  label_draw(l);
  std::vector<uint32_t> enabled = sc.read(0, 0, 300, 100);
  EXPECT_EQ(count(got, 0x0ac80au), count(enabled, 0x0000a0u));
}
