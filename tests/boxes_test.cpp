// Styled boxes drawn into a real window on the private X server and read
// back: the smooth look composed over what its paint list lays beneath it,
// its image cache, the clipping and fallback rules, and the plain look with
// core requests.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "draw/boxes.h"
#include "draw/paint.h"
#include "draw/shapes.h"
#include "draw/styles.h"
#include "shell/themes.h"
#include "shell/x_errors.h"
#include "shell/x_errors_testing.h"
#include "tests/box_pixels.h"
#include "tests/boxes_alone.h"
#include "tests/draw_alone.h"
#include "tests/scoped.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

using namespace testsupport;

namespace {

const Rgb white{255, 255, 255};
const Rgb face{70, 110, 180};
const Rgb pressed{30, 50, 90};
const Rgb frame{200, 40, 40};
const Rgb text{0, 0, 0};

using xfixture::rgb_word;
using Win = xfixture::TestWindow;

// A white window at (0, 0) on d, mapped.
Win open_window(Display* d, int width, int height) {
  Win win;
  xfixture::test_window_open(win, width, height, d);
  return win;
}

// The test windows show white where nothing was painted.
Canvas canvas_of(const Win& win) {
  return Canvas{win.d, win.w, win.gc, nullptr, WhitePixel(win.d, DefaultScreen(win.d))};
}

void paint(const Win& win, unsigned long pixel) {
  xfixture::test_window_fill(win, pixel);
}

// Window pixels as the server holds them, row-major.
std::vector<uint32_t> read_back(const Win& win, int x, int y, int w, int h) {
  return xfixture::read_pixels(win.d, win.w, x, y, w, h);
}

uint32_t pixel_at(const Win& win, int x, int y) {
  return read_back(win, x, y, 1, 1).at(0);
}

// Pixels straight from the server: the colour cache is keyed by display
// pointer, which a later connection in this binary may reuse.
unsigned long server_pixel(Display* d, Rgb c) {
  XColor xc{};
  xc.red = static_cast<unsigned short>(c.r << 8);
  xc.green = static_cast<unsigned short>(c.g << 8);
  xc.blue = static_cast<unsigned short>(c.b << 8);
  xc.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &xc);
  return xc.pixel;
}

Style make_style(Display* d, int arc_radius, int line_width) {
  Style st;
  const Rgb colours[4] = {face, pressed, frame, text};
  for (int i = 0; i < 4; ++i) {
    st.colours[i] = colours[i];
    st.pixels[i] = server_pixel(d, colours[i]);
  }
  st.has_colours = 1;
  st.arc_radius = arc_radius;
  st.line_width = line_width;
  st.name = "test";
  return st;
}

// The parameters of a face in `base` at `e`, shaded as the look shades it.
BoxParams face_params(const Edges& e, int radius, Rgb base, Rgb border,
                      double strength) {
  return smooth_params(BoxSpec{e, radius, lighten(base, rounded_style.highlight),
                               darken(base, rounded_style.shade), border,
                               strength, nullptr});
}

uint32_t blend(uint32_t s, uint32_t e) {
  uint32_t a = s >> 24, out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t sc = (s >> shift) & 0xff, ec = (e >> shift) & 0xff;
    out |= ((sc * a + ec * (255 - a)) / 255) << shift;
  }
  return out;
}

class boxes_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shared_xvfb().ok());
    d_ = xfixture::open_display(shared_xvfb().display());
    ASSERT_NE(d_, nullptr);
    box_image_cache_clear();
    // The test windows show white, as the program's window shows its
    // theme's background, which the look takes as its backdrop.
    rounded_style.background = white;
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  scoped::LookGuard look_{true};
  Display* d_ = nullptr;
};

// Pixels of the visible part of the image at (x0 - pad, y0 - pad) that
// differ from the cached image of p blended onto white; -1 when unreadable.
int wrong_pixels(const Win& win, int x0, int y0, const BoxParams& p) {
  BoxPixels img = rasterize_box_alpha(p);
  int ox = x0 - img.pad, oy = y0 - img.pad;
  int left = std::max(ox, 0), top_y = std::max(oy, 0);
  int right = std::min(win.width, ox + img.out_w);
  int bottom_y = std::min(win.height, oy + img.out_h);
  std::vector<uint32_t> got =
      read_back(win, left, top_y, right - left, bottom_y - top_y);
  if (got.empty()) return -1;
  int wrong = 0;
  for (int y = top_y; y < bottom_y; ++y)
    for (int x = left; x < right; ++x) {
      uint32_t want =
          blend(img.pixels[(y - oy) * img.out_w + (x - ox)], 0xffffff);
      if (got[(y - top_y) * (right - left) + (x - left)] != want) ++wrong;
    }
  return wrong;
}

// Draws a box whose image lies at (x0 - pad, y0 - pad) over a white window
// and checks every visible pixel against the cached image blended onto white.
void expect_blended_box(const Win& win, int x0, int y0, int w, int h) {
  Rgb top = lighten(face, rounded_style.highlight);
  Rgb bottom = darken(face, rounded_style.shade);
  BoxSpec spec{Edges{x0, y0, x0 + w, y0 + h}, 8, top, bottom, frame, 1.0, nullptr};
  ASSERT_TRUE(draw_smooth_box(canvas_of(win), spec));
  BoxParams p = smooth_params(spec);
  EXPECT_EQ(wrong_pixels(win, x0, y0, p), 0);
  int pad = box_pad(p);
  int left = std::max(x0 - pad, 0), top_y = std::max(y0 - pad, 0);
  int right = std::min(win.width, x0 + w + pad);
  // Outside the image the window is untouched.
  if (left > 0) {
    EXPECT_EQ(pixel_at(win, left - 1, top_y), 0xffffffu);
  }
  if (right < win.width) {
    EXPECT_EQ(pixel_at(win, right, top_y), 0xffffffu);
  }
}

}  // namespace

// The rasterizer's parameters for a box, worked out by hand: the size
// from the edges, the radius cut to half the smaller side, the look's
// border, shadow and opacity (times the strength), and its background
// (here the tests' white) unless the box names its own backdrop.
TEST_F(boxes_test, smooth_params_take_the_size_the_radius_and_the_look) {
  const Rgb top{1, 2, 3}, bottom{4, 5, 6}, border{7, 8, 9}, own{10, 20, 30};
  struct Case {
    BoxSpec spec;
    BoxParams want;
  } cases[] = {
      {{{60, 50, 160, 84}, 8, top, bottom, border, 1.0, nullptr},
       {100, 34, 8, 1, 6, 16, 0.45, top, bottom, border, white}},
      {{{-5, 0, 35, 20}, 15, top, bottom, border, 0.5, nullptr},
       {40, 20, 10, 1, 6, 16, 0.225, top, bottom, border, white}},
      {{{0, 0, 3, 7}, 8, bottom, top, border, 1.0, &own},
       {3, 7, 1, 1, 6, 16, 0.45, bottom, top, border, own}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.width);
    EXPECT_EQ(smooth_params(c.spec), c.want);
  }
  rounded_style.border_width = 2;
  rounded_style.shadow_offset_y = -3;
  rounded_style.shadow_blur = 5;
  rounded_style.shadow_opacity = 0.2;
  EXPECT_EQ(smooth_params(cases[1].spec),
            (BoxParams{40, 20, 10, 2, -3, 5, 0.1, top, bottom, border, white}));
}

TEST_F(boxes_test, smooth_box_is_the_cached_image_blended_over_the_window) {
  Win win = open_window(d_, 300, 200);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  expect_blended_box(win, 60, 50, 100, 34);
  EXPECT_EQ(box_image_cache_size(), 1u);
  // The same box again is served from the cache with the same pixels.
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  expect_blended_box(win, 60, 50, 100, 34);
  EXPECT_EQ(box_image_cache_size(), 1u);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, box_partly_left_of_the_window_is_clipped_and_put_at_x0) {
  Win win = open_window(d_, 300, 200);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  expect_blended_box(win, -50, 60, 100, 34);
  // ... and partly above and right of it.
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  expect_blended_box(win, 250, -20, 100, 34);
  XDestroyWindow(d_, win.w);
}

namespace {

// A patterned ground for a box: fills of many colours, text over them and
// lines across, each as the paint list lists them. The fills are laid along
// one row from the left and back along the next from the right, so that a
// box meets fills whose neighbour on either side was painted before them:
// what lies beneath each column is the fill whose edges hold it.
void pattern_items(PaintList& list, Display* d, int width, int height) {
  XFontStruct* font = load_font(d, "fixed");
  const int columns = (width + 16) / 17;
  for (int y = 0, k = 0; y < height; y += 13)
    for (int i = 0; i < columns; ++i, ++k) {
      int x = 17 * (y / 13 % 2 ? columns - 1 - i : i);
      paint_fill(list, static_cast<uint32_t>(k * 2654435761u) & 0xffffff,
                 {x, y, x + 17, y + 13});
    }
  for (int y = 12; y < height; y += 29)
    paint_text(list, 0x102030u * (y % 7), font, 3 + y % 11, y,
               "the quick brown fox jumps over the lazy dog, again and again");
  paint_line(list, 0xff00ffu, 1, false, 0, 0, width, height);
  paint_line(list, 0x00ffffu, 3, true, width, 0, 0, height);
  paint_rectangle(list, 0xffff00u, 1, 30, 20, width - 60, height - 40);
  paint_clip(list, {0, 0, width / 2, height});
  paint_lines(list, 0x808000u, 2, {{10, 200}, {250, 30}, {480, 280}});
  paint_unclip(list);
}

}  // namespace

// A box in a paint list is its image blended over whatever the items
// before it painted there (fills, text, lines, other boxes), exactly as the
// server left those pixels, though nothing is read back: inside the image
// or past the window's edges, large or small, alone or over a neighbour's
// shadow.
TEST_F(boxes_test, smooth_box_blends_over_what_its_list_paints_beneath) {
  const int width = 500, height = 300;
  Win win = open_window(d_, width, height);
  Style st = make_style(d_, 6, 2);
  struct Case {
    int x0, y0, w, h;
    StyledBox::Kind kind;
    bool neighbour;  // another box's shadow beneath it
  };
  const Case cases[] = {{40, 40, 400, 200, StyledBox::panel, false},
                        {-60, 30, 400, 200, StyledBox::button, false},
                        {150, -40, 400, 200, StyledBox::panel, true},
                        {200, 150, 400, 200, StyledBox::framed, false},
                        {60, 50, 100, 34, StyledBox::button, true},
                        {60, 50, 100, 34, StyledBox::panel, true},
                        {120, 60, 80, 30, StyledBox::framed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.w
                                    << " kind " << int(c.kind));
    PaintList list;
    pattern_items(list, d_, width, height);
    if (c.neighbour)
      paint_box(list, d_, StyledBox{StyledBox::button, st, st,
                                    BoxFill{{c.x0 - 30, c.y0 + 10, c.x0 + 20, c.y0 + 40}, {}}});
    paint_run(canvas_of(win), list);
    std::vector<uint32_t> under = read_back(win, 0, 0, width, height);
    StyledBox box{c.kind, st, st, BoxFill{{c.x0, c.y0, c.x0 + c.w, c.y0 + c.h}, {}}};
    paint_box(list, d_, box);
    paint_run(canvas_of(win), list);
    std::vector<uint32_t> got = read_back(win, 0, 0, width, height);
    ASSERT_EQ(got.size(), under.size());
    BoxForm form = styled_box_form(d_, box);
    ASSERT_TRUE(form.smooth.image);
    const PixelPacking& packing = screen_packing(d_);
    int wrong = 0, blended = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        size_t i = static_cast<size_t>(y) * width + x;
        uint32_t want = blend_pixel(placed_word(form.smooth, x, y), under[i], packing);
        if (form.outline && got[i] == st.pixels[role_frame]) continue;  // its wide frame
        wrong += got[i] != want;
        blended += want != under[i] && (placed_word(form.smooth, x, y) >> 24) < 255;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(blended, 0);  // there was something to blend over
  }
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, box_wholly_outside_reports_drawn_and_puts_nothing) {
  Win win = open_window(d_, 200, 100);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  const int boxes[][4] = {{-200, 10, -30, 40},
                          {230, 10, 330, 40},
                          {10, 130, 100, 160},
                          {10, -100, 100, -30}};
  for (const auto& b : boxes)
    EXPECT_TRUE(draw_smooth_box(
        canvas_of(win), BoxSpec{Edges{b[0], b[1], b[2], b[3]}, 8, face, face,
                                frame, 1.0, nullptr}));
  for (uint32_t p : read_back(win, 0, 0, 200, 100)) ASSERT_EQ(p, 0xffffffu);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, boxes_two_pixels_or_less_take_the_plain_path) {
  Win win = open_window(d_, 100, 100);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  const int sizes[][2] = {{2, 30}, {30, 2}, {1, 1}, {0, 40}, {-5, 40}};
  for (const auto& s : sizes)
    EXPECT_FALSE(draw_smooth_box(
        canvas_of(win), BoxSpec{Edges{10, 10, 10 + s[0], 10 + s[1]}, 8, face,
                                face, frame, 1.0, nullptr}));
  EXPECT_EQ(box_image_cache_size(), 0u);
  EXPECT_TRUE(draw_smooth_box(
      canvas_of(win),
      BoxSpec{Edges{10, 10, 13, 13}, 8, face, face, frame, 1.0, nullptr}));
  // The panel of a 2-px-wide box is filled in the plain face colour.
  Style st = make_style(d_, 0, 1);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_panel(canvas_of(win), st, {50, 20, 52, 80});
  EXPECT_EQ(pixel_at(win, 51, 50), rgb_word(face));
  EXPECT_EQ(pixel_at(win, 50, 50), rgb_word(frame));
  EXPECT_EQ(pixel_at(win, 52, 50), rgb_word(frame));
  EXPECT_EQ(pixel_at(win, 49, 50), 0xffffffu);  // no shadow, no blending
  EXPECT_EQ(pixel_at(win, 54, 50), 0xffffffu);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, cache_is_emptied_when_a_miss_finds_more_than_1024_entries) {
  Win win = open_window(d_, 50, 50);
  auto draw_colour = [&](int i) {
    Rgb top{i % 256, i / 256, 0};
    // Wholly outside the window: the image is still made and cached.
    return draw_smooth_box(
        canvas_of(win),
        BoxSpec{Edges{-100, -100, -96, -96}, 8, top, top, frame, 1.0, nullptr});
  };
  for (int i = 0; i < 1025; ++i) ASSERT_TRUE(draw_colour(i));
  EXPECT_EQ(box_image_cache_size(), 1025u);
  ASSERT_TRUE(draw_colour(7));  // a hit changes nothing
  EXPECT_EQ(box_image_cache_size(), 1025u);
  ASSERT_TRUE(draw_colour(1025));  // the 1026th distinct set
  EXPECT_EQ(box_image_cache_size(), 1u);
  ASSERT_TRUE(draw_colour(0));
  EXPECT_EQ(box_image_cache_size(), 2u);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, cache_key_covers_every_parameter) {
  Win win = open_window(d_, 50, 50);
  auto draw = [&](int w, int radius, Rgb top, Rgb bottom, Rgb border,
                  double strength) {
    draw_smooth_box(canvas_of(win),
                    BoxSpec{Edges{-200, -200, -200 + w, -170}, radius, top,
                            bottom, border, strength, nullptr});
  };
  draw(40, 8, face, face, frame, 1.0);
  draw(40, 8, face, face, frame, 1.0);
  EXPECT_EQ(box_image_cache_size(), 1u);
  draw(41, 8, face, face, frame, 1.0);
  draw(40, 9, face, face, frame, 1.0);
  draw(40, 8, pressed, face, frame, 1.0);
  draw(40, 8, face, pressed, frame, 1.0);
  draw(40, 8, face, face, pressed, 1.0);
  draw(40, 8, face, face, frame, 0.5);
  EXPECT_EQ(box_image_cache_size(), 7u);
  // Radii past half the smaller side are the same box.
  draw(40, 15, face, face, frame, 1.0);
  draw(40, 40, face, face, frame, 1.0);
  EXPECT_EQ(box_image_cache_size(), 8u);
  rounded_style.border_width = 2;
  draw(40, 8, face, face, frame, 1.0);
  rounded_style.shadow_offset_y = 3;
  draw(40, 8, face, face, frame, 1.0);
  rounded_style.shadow_blur = 5;
  draw(40, 8, face, face, frame, 1.0);
  rounded_style.background = Rgb{1, 2, 3};
  draw(40, 8, face, face, frame, 1.0);
  EXPECT_EQ(box_image_cache_size(), 12u);
  XDestroyWindow(d_, win.w);
}

// A box reaching past the screen's edge, or lying wholly beyond it, is
// composed on the client and put: the server is asked nothing it could
// refuse, and the part that shows is the image over the window's ground.
TEST_F(boxes_test, window_past_the_screen_edge_draws_the_part_that_shows) {
  int screen_w = DisplayWidth(d_, DefaultScreen(d_));
  Win win = open_window(d_, screen_w + 200, 200);
  Win showing = win;
  showing.width = screen_w;
  rounded_style.background = Rgb{13, 17, 23};  // tells a box's backdrop apart
  Rgb top = lighten(face, rounded_style.highlight);
  Rgb bottom = darken(face, rounded_style.shade);
  // The box itself, or only its shadow, reaching past the screen's edge.
  for (int x0 : {screen_w - 50, screen_w - 104}) {
    SCOPED_TRACE(x0);
    paint(win, WhitePixel(d_, DefaultScreen(d_)));
    unsigned long errors_before = x_errors_seen();
    BoxSpec spec{Edges{x0, 60, x0 + 100, 94}, 8, top, bottom, frame, 1.0, nullptr};
    ASSERT_TRUE(draw_smooth_box(canvas_of(win), spec));
    XSync(d_, False);
    EXPECT_EQ(x_errors_seen(), errors_before);
    EXPECT_EQ(wrong_pixels(showing, x0, 60, smooth_params(spec)), 0);
  }
  // Wholly beyond the screen: drawn, and nothing that shows changes.
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  ASSERT_TRUE(draw_smooth_box(
      canvas_of(win), BoxSpec{Edges{screen_w + 40, 60, screen_w + 140, 94}, 8,
                              top, bottom, frame, 1.0, nullptr}));
  std::vector<uint32_t> strip = read_back(win, screen_w - 40, 0, 40, 200);
  ASSERT_EQ(strip.size(), 40u * 200u);
  EXPECT_EQ(std::count(strip.begin(), strip.end(), 0xffffffu), 40 * 200);
  XDestroyWindow(d_, win.w);
}

// Drawn again alone, a box keeps the same pixels, the corners no darker:
// it blends over what its list lays beneath it, never over what the last
// drawing left on the window.
TEST_F(boxes_test, faces_drawn_again_over_themselves_do_not_change) {
  Win win = open_window(d_, 400, 200);
  Style st = make_style(d_, 6, 1);
  using Draw = void (*)(const Canvas&, const Style&, const Edges&);
  const Draw faces[] = {draw_button_face,
                        [](const Canvas& c, const Style& s, const Edges& e) {
                          draw_framed_box(c, s, s, e);
                        },
                        [](const Canvas& c, const Style& s, const Edges& e) {
                          fill_box(c, s, BoxFill{e, white, true, 1.0, true});
                        },
                        draw_panel};
  for (Draw draw : faces) {
    SCOPED_TRACE(draw == draw_panel ? "panel" : "face");
    paint(win, WhitePixel(d_, DefaultScreen(d_)));
    draw(canvas_of(win), st, {60, 50, 340, 150});
    std::vector<uint32_t> once = read_back(win, 60, 50, 280, 100);
    draw(canvas_of(win), st, {60, 50, 340, 150});
    std::vector<uint32_t> twice = read_back(win, 60, 50, 280, 100);
    ASSERT_EQ(twice.size(), once.size());
    long changed = 0;
    for (size_t k = 0; k < once.size(); ++k) changed += twice[k] != once[k];
    EXPECT_EQ(changed, 0);
  }
  XDestroyWindow(d_, win.w);
}

TEST(boxes_test_depth, displays_below_24_bits_draw_the_plain_look) {
  scoped::LookGuard look(true);
  for (const char* screen : {"640x480x16", "640x480x8"}) {
    SCOPED_TRACE(screen);
    Xvfb x(screen);
    ASSERT_TRUE(x.ok());
    Display* d = xfixture::open_display(x.display());
    ASSERT_NE(d, nullptr);
    Win win = open_window(d, 200, 100);
    paint(win, WhitePixel(d, DefaultScreen(d)));
    EXPECT_FALSE(draw_smooth_box(
        canvas_of(win),
        BoxSpec{Edges{20, 20, 120, 54}, 8, face, face, frame, 1.0, nullptr}));
    Style st = make_style(d, 0, 1);
    draw_panel(canvas_of(win), st, {20, 20, 120, 54});
    xfixture::Pixels img = xfixture::grab(win, 0, 0, 200, 100);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.word(70, 37), st.pixels[role_face]);
    EXPECT_EQ(img.word(20, 37), st.pixels[role_frame]);
    EXPECT_EQ(img.word(70, 58), WhitePixel(d, DefaultScreen(d)));
    XCloseDisplay(d);
  }
}

// A smooth framed box draws a one-pixel border band of its own; only a
// wider frame is stroked over it.
TEST_F(boxes_test, smooth_framed_box_strokes_only_a_wider_frame) {
  Win win = open_window(d_, 200, 100);
  Style st = make_style(d_, 6, 1);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_framed_box(canvas_of(win), st, st, {40, 30, 140, 64});
  EXPECT_NE(pixel_at(win, 90, 30), rgb_word(frame));  // the band, blended
  std::vector<uint32_t> band = read_back(win, 0, 0, 200, 100);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_framed_box(canvas_of(win), st, make_style(d_, 6, 2), {40, 30, 140, 64});
  EXPECT_NE(read_back(win, 0, 0, 200, 100), band);
  EXPECT_EQ(pixel_at(win, 90, 30), rgb_word(frame));  // top line
  EXPECT_EQ(pixel_at(win, 40, 47), rgb_word(frame));  // left line
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, plain_styled_box_has_quarter_disc_corners_and_a_frame) {
  rounded_style.enabled = false;
  Win win = open_window(d_, 200, 100);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  Style st = make_style(d_, 6, 1);
  draw_framed_box(canvas_of(win), st, st, {20, 20, 120, 60});
  EXPECT_EQ(pixel_at(win, 20, 20), 0xffffffu);  // outside the corner's arc
  EXPECT_EQ(pixel_at(win, 23, 23), rgb_word(face));  // inside it
  EXPECT_EQ(pixel_at(win, 70, 40), rgb_word(face));
  EXPECT_EQ(pixel_at(win, 70, 20), rgb_word(frame));
  EXPECT_EQ(pixel_at(win, 70, 60), rgb_word(frame));  // the outline takes y1
  EXPECT_EQ(pixel_at(win, 120, 40), rgb_word(frame));  // and x1
  EXPECT_EQ(pixel_at(win, 121, 40), 0xffffffu);

  // 2r is not below a height of 12: a square fill, but a rounded outline.
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_framed_box(canvas_of(win), st, st, {20, 70, 120, 82});
  EXPECT_EQ(pixel_at(win, 20, 70), rgb_word(face));  // the arc passes inside
  EXPECT_EQ(pixel_at(win, 70, 70), rgb_word(frame));
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, fill_box_adopts_the_face_only_with_the_look_active) {
  Win win = open_window(d_, 200, 100);
  Style st = make_style(d_, 6, 1);
  const unsigned long green = server_pixel(d_, Rgb{0, 200, 0});
  auto listed_smooth = [&](const BoxFill& fill) {
    PaintList list;
    return paint_box(list, d_, StyledBox{StyledBox::fill, st, Style{}, fill});
  };
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    rounded_style.enabled = active;
    paint(win, WhitePixel(d_, DefaultScreen(d_)));
    XSetForeground(d_, win.gc, green);
    BoxFill fill{Edges{40, 20, 160, 80}, white, true, 1.0, true};
    EXPECT_EQ(fill_box(canvas_of(win), st, fill), active);
    EXPECT_EQ(listed_smooth(fill), active);
    uint32_t centre = pixel_at(win, 100, 50);
    if (active) {
      // The gradient of the face colour, blended nowhere in the interior.
      BoxParams p = face_params(fill.rect, corner_radius_for(120, 60, 0), face,
                                frame, 1.0);
      BoxPixels img = rasterize_box_alpha(p);
      EXPECT_EQ(centre, img.pixels[(30 + img.pad) * img.out_w + 60 + img.pad] &
                            0xffffffu);
      EXPECT_EQ(pixel_at(win, 40, 20), 0xffffffu);  // rounded corner
    } else {
      EXPECT_EQ(centre, 0x00c800u);
      EXPECT_EQ(pixel_at(win, 40, 20), 0x00c800u);
    }
  }
  // Not asked to be smooth: the GC's foreground even with the look on.
  rounded_style.enabled = true;
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  XSetForeground(d_, win.gc, green);
  BoxFill rough{Edges{40, 20, 160, 80}, white, false, 1.0, true};
  EXPECT_FALSE(fill_box(canvas_of(win), st, rough));
  EXPECT_FALSE(listed_smooth(rough));
  EXPECT_EQ(pixel_at(win, 40, 20), 0x00c800u);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, styleless_fill_box_borders_in_a_darkened_colour) {
  Win win = open_window(d_, 200, 100);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  Style none;  // has_colours 0: nothing to adopt, no frame colour
  EXPECT_TRUE(fill_box(canvas_of(win), none,
                       BoxFill{Edges{40, 20, 160, 80}, white, true, 0.5, true}));
  BoxParams p = face_params({40, 20, 160, 80}, corner_radius_for(120, 60, 0),
                            white, darken(white, 0.22), 0.5);
  EXPECT_EQ(wrong_pixels(win, 40, 20, p), 0);
  XDestroyWindow(d_, win.w);
}

TEST_F(boxes_test, button_face_uses_the_small_radius_at_any_size) {
  Win win = open_window(d_, 400, 200);
  Style st = make_style(d_, 6, 1);
  const Edges box{40, 40, 360, 140};
  // 320 wide: a panel gets the large factor (18), a button keeps 8.
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_button_face(canvas_of(win), st, box);
  EXPECT_EQ(wrong_pixels(win, 40, 40, face_params(box, 8, face, frame, 1.0)), 0);
  paint(win, WhitePixel(d_, DefaultScreen(d_)));
  draw_panel(canvas_of(win), st, box);
  EXPECT_EQ(wrong_pixels(win, 40, 40, face_params(box, 18, face, frame, 1.0)), 0);
  XDestroyWindow(d_, win.w);
}
