// Text inset, fitting with "..." and centred drawing; the drawing checks
// compare read-back window pixels on the private Xvfb.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "draw/text.h"
#include "shell/themes.h"
#include "tests/scoped.h"
#include "tests/x_fixture.h"

namespace {

using scoped::LookGuard;
using xfixture::TestWindow;

Style style_with_height(XFontStruct& fake, int ascent, int descent) {
  fake = XFontStruct{};
  fake.ascent = ascent;
  fake.descent = descent;
  Style s;
  s.font = &fake;
  return s;
}

// ---- a 240 x 60 window on the shared server, with a GC of its own
TestWindow& canvas() {
  static TestWindow c = [] {
    TestWindow c;
    if (xfixture::test_window_open(c, 240, 60))
      c.gc = XCreateGC(c.d, c.w, 0, nullptr);
    return c;
  }();
  return c;
}

Style fixed_style() {
  Style s;
  s.font = load_font(canvas().d, "fixed");
  s.pixels[role_text] = 0x000000;
  s.has_colours = 1;
  return s;
}

// Clears the window to white, runs draw, reads the window back.
// Any protocol error on the way fails the test.
template <class Draw>
std::vector<uint32_t> render(Draw draw) {
  xfixture::ErrorWatch watch;
  TestWindow& c = canvas();
  xfixture::test_window_fill(c, 0xffffff);
  draw(c);
  return xfixture::read_pixels(c.d, c.w, 0, 0, c.width, c.height);
}

std::vector<uint32_t> centered(const Style& s, int x0, int y0, int x1,
                                    int y1, const std::string& text) {
  return render([&](TestWindow& c) {
    PaintList list;
    paint_centered_text(list, s, {x0, y0, x1, y1}, text);
    paint_run(Canvas{c.d, c.w, c.gc}, list);
  });
}

std::vector<uint32_t> plain(const Style& s, int x, int y,
                                 const std::string& text) {
  return render([&](TestWindow& c) {
    XSetFont(c.d, c.gc, s.font->fid);
    XSetForeground(c.d, c.gc, s.pixels[role_text]);
    XDrawString(c.d, c.w, c.gc, x, y, text.data(), int(text.size()));
  });
}

int leftmost_ink(const std::vector<uint32_t>& px) {
  int best = canvas().width;
  for (size_t k = 0; k < px.size(); ++k)
    if (px[k] != 0xffffff) best = std::min(best, int(k % canvas().width));
  return best;
}

bool blank(const std::vector<uint32_t>& px) {
  for (uint32_t p : px)
    if (p != 0xffffff) return false;
  return true;
}

}  // namespace

TEST(text_test, inset_is_two_without_rounded_look) {
  LookGuard look(false);
  XFontStruct fake;
  EXPECT_EQ(text_inset(Style{}), 2);
  EXPECT_EQ(text_inset(style_with_height(fake, 40, 10)), 2);
  rounded_style.enabled = true;
  setenv("TESSERA_ROUNDED", "off", 1);
  EXPECT_EQ(text_inset(Style{}), 2);
}

TEST(text_test, inset_follows_font_height_with_rounded_look) {
  LookGuard look(true);
  XFontStruct fake;
  struct Case {
    int ascent, descent, want;
  } cases[] = {{11, 2, 14}, {0, 0, 14}, {20, 10, 27}, {40, 10, 36},
               {35, 5, 36}, {17, 0, 15}};
  for (const Case& c : cases)
    EXPECT_EQ(text_inset(style_with_height(fake, c.ascent, c.descent)), c.want)
        << c.ascent << "+" << c.descent;
  EXPECT_EQ(text_inset(Style{}), 14);  // no font: height 0, base 16
  rounded_style.corner_radius = 5;     // 5 x 0.9 = 4.5 rounds away to 5
  EXPECT_EQ(text_inset(Style{}), 5);
  rounded_style.text_inset_factor = 0.05;
  EXPECT_EQ(text_inset(Style{}), 2);
}

TEST(text_test, fit_text_without_font_table) {
  struct Case {
    const char* text;
    int max;
    const char* want;
  } cases[] = {
      {"abc", 24, "abc"},        {"abc", 100, "abc"},
      {"abc", 23, "ab"},         {"abc", 0, ""},
      {"abc", -5, ""},           {"", 10, ""},
      {"abcdef", 47, "ab..."},   {"abcdef", 40, "ab..."},
      {"abcdef", 39, "a..."},    {"abcdef", 30, "..."},
      {"abcdef", 24, "..."},     {"abcdef", 23, "ab"},
      {"abcdef", 7, ""},         {"abcdef", 8, "a"},
      {"\xc3\xa9x", 23, "\xc3\xa9"}, {"\xc3\xa9x", 15, "\xc3"},
      {"\xc3\xa9\xc3\xa9xyz", 40, "\xc3\xa9..."},
      {"\xc3\xa9\xc3\xa9xyz", 39, "\xc3..."},
  };
  for (bool look : {false, true}) {
    LookGuard guard(look);
    for (const Case& c : cases)
      EXPECT_EQ(fit_text(Style{}, c.text, c.max), c.want)
          << "'" << c.text << "' in " << c.max;
  }
}

TEST(text_test, centred_caption_matches_plain_draw) {
  ASSERT_NE(canvas().d, nullptr);
  LookGuard look(false);
  Style s = fixed_style();
  ASSERT_NE(s.font, nullptr);
  ASSERT_EQ(text_width(s.font, "abc"), 18);  // the 6x13 "fixed" font
  ASSERT_EQ(s.font->ascent, 11);
  ASSERT_EQ(s.font->descent, 2);
  struct Case {
    int x0, y0, x1, y1;
    const char* text;
    int x, y;
    const char* drawn;
  } cases[] = {
      {10, 5, 210, 35, "Refresh", 10 + (200 - 42) / 2, 5 + 19, "Refresh"},
      {10, 5, 57, 35, "Refresh", 10 + 2, 24, "Refresh"},   // 47 = 42 + 2 + 3
      {10, 5, 55, 35, "Refresh", 10 + 4, 24, "Ref..."},    // one pixel short
      {0, 0, 20, 30, "Refresh", 4, 19, "Re"},              // not even "..."
      {10, 20, 210, 20, "Stop", 10 + 88, 24, "Stop"},      // height 0
      {10, 40, 210, 20, "Stop", 10 + 88, 34, "Stop"},      // floor of -5.5
      {10, 0, 211, 13, "Stop", 10 + 88, 11, "Stop"},       // odd spare width
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got = centered(s, c.x0, c.y0, c.x1, c.y1, c.text);
    ASSERT_FALSE(got.empty());
    EXPECT_FALSE(blank(got)) << c.text;
    EXPECT_EQ(got, plain(s, c.x, c.y, c.drawn))
        << c.text << " in " << c.x0 << "," << c.y0 << "-" << c.x1 << ","
        << c.y1;
  }
}

TEST(text_test, rounded_look_keeps_the_wider_inset) {
  ASSERT_NE(canvas().d, nullptr);
  LookGuard look(true);
  Style s = fixed_style();
  ASSERT_NE(s.font, nullptr);
  // Inset 14: the 60 px box leaves 32 px, so "Sh..." (30 px) at 15.
  std::vector<uint32_t> got = centered(s, 0, 0, 60, 30, "Show example data");
  EXPECT_EQ(got, plain(s, 15, 19, "Sh..."));
  // A caption narrower than the box but wider than its inner width (42 >
  // 69 - 28) is shortened, and keeps clear of the inset.
  got = centered(s, 0, 0, 69, 30, "Refresh");
  EXPECT_EQ(got, plain(s, 16, 19, "Ref..."));
  EXPECT_GE(leftmost_ink(got), 14);
  setenv("TESSERA_ROUNDED", "0", 1);
  got = centered(s, 0, 0, 69, 30, "Refresh");
  EXPECT_EQ(got, plain(s, 13, 19, "Refresh"));
}

TEST(text_test, nothing_drawn_without_room_font_or_text) {
  ASSERT_NE(canvas().d, nullptr);
  LookGuard look(false);
  Style s = fixed_style();
  EXPECT_TRUE(blank(centered(s, 10, 0, 14, 30, "Refresh")));  // 4 px wide
  EXPECT_TRUE(blank(centered(s, 10, 0, 19, 30, "Refresh")));  // 5 px: ""
  EXPECT_EQ(centered(s, 10, 0, 20, 30, "Refresh"), plain(s, 12, 19, "R"));
  EXPECT_TRUE(blank(centered(s, 10, 0, 200, 30, "")));
  Style no_font = s;
  no_font.font = nullptr;
  EXPECT_TRUE(blank(centered(no_font, 10, 0, 200, 30, "Refresh")));
}


// The centred baseline against each form the widgets used to write out,
// over bands above and below zero and sums of either sign. The floored
// forms agree everywhere; the truncating ones wherever their sum is not
// negative (every band of the window: no widget, row or header is shorter
// than its font's descent less its ascent), and below that round one row
// up the window, as the labels and buttons always did.
TEST(text_test, centred_baseline_matches_every_form_it_replaces) {
  struct Form {
    const char* where;
    bool floored;
    int sum_less;  // what the old form took off the band before halving
    int (*old_baseline)(int top, int height, int ascent, int descent);
    int (*now)(int top, int height, int ascent, int descent);
  };
  auto same = [](int t, int h, int a, int d) { return centred_baseline(t, h, a, d); };
  const Form forms[] = {
      {"label and button", true, 0,
       [](int t, int h, int a, int d) { return t + floor_div(h + a - d, 2); }, same},
      {"entry text", false, 0, [](int t, int h, int a, int d) { return t + (a - d + h) / 2; },
       same},
      {"entry placeholder", false, 0,
       [](int t, int h, int a, int d) { return t + (h + a - d) / 2; }, same},
      {"report row", false, 0, [](int t, int h, int a, int d) { return t + (h + a - d) / 2; },
       same},
      {"report header", false, 1,
       [](int t, int h, int a, int d) { return t + 1 + (h + a - d - 1) / 2; },
       [](int t, int h, int a, int d) { return centred_baseline(t + 1, h - 1, a, d); }},
      {"list line", false, 0, [](int t, int h, int a, int d) { return t + (a + h - d) / 2; },
       same},
      {"icon caption", true, 0,
       [](int t, int, int a, int d) { return t + 40 + floor_div(22 + a - d, 2); },
       [](int t, int, int a, int d) { return centred_baseline(t + 40, 22, a, d); }},
  };
  for (const Form& f : forms) {
    int differing = 0;
    for (int top = -40; top <= 40; ++top)
      for (int height = -40; height <= 40; ++height)
        for (int ascent = 0; ascent <= 16; ++ascent)
          for (int descent = 0; descent <= 16; ++descent) {
            int old_y = f.old_baseline(top, height, ascent, descent);
            int new_y = f.now(top, height, ascent, descent);
            int sum = height + ascent - descent - f.sum_less;
            bool odd_below_zero = sum < 0 && sum % 2 != 0;
            if (f.floored || !odd_below_zero) {
              ASSERT_EQ(new_y, old_y) << f.where << " top " << top << " height " << height
                                      << " ascent " << ascent << " descent " << descent;
            } else {
              ASSERT_EQ(new_y, old_y - 1) << f.where;
              ++differing;
            }
          }
    if (!f.floored) {
      EXPECT_GT(differing, 0) << f.where;
    }
  }
}
