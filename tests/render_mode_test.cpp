// Presentation by render mode: the snapshot taken after a full redraw and
// the Expose repaints served from it, read back from a real window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "draw/render_mode.h"
#include "shell/options.h"
#include "shell/screenshot.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

using namespace testsupport;

namespace {

const uint32_t red = 0xff0000, blue = 0x0000ff;

bool pixmap_exists(Display* d, Pixmap p, unsigned* w = nullptr,
                   unsigned* h = nullptr) {
  Window root;
  int x, y;
  unsigned pw, ph, border, depth;
  XSync(d, False);
  if (!XGetGeometry(d, p, &root, &x, &y, &pw, &ph, &border, &depth))
    return false;
  if (w) *w = pw;
  if (h) *h = ph;
  return true;
}

// The pixmap is alive and width x height.
::testing::AssertionResult pixmap_sized(Display* d, Pixmap p, unsigned width,
                                        unsigned height) {
  unsigned w = 0, h = 0;
  if (!pixmap_exists(d, p, &w, &h))
    return ::testing::AssertionFailure() << "no such pixmap";
  if (w != width || h != height)
    return ::testing::AssertionFailure() << w << " x " << h;
  return ::testing::AssertionSuccess();
}

class render_mode_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shared_xvfb().ok());
    d_ = xfixture::shared_display();
    ASSERT_NE(d_, nullptr);
    saved_mode_ = render_mode();
    saved_shot_ = common_options.screenshot_path;
    if (presentation.snapshot.pixmap) XFreePixmap(d_, presentation.snapshot.pixmap);
    presentation.snapshot = Snapshot{};
    w_ = make_window(100, 80, true);
  }
  void TearDown() override {
    render_mode() = saved_mode_;
    common_options.screenshot_path = saved_shot_;
    screenshot_source_set(0, 0, 0, 0);
    XDestroyWindow(d_, w_);
    XSync(d_, False);
  }
  Window make_window(int width, int height, bool map, int x = 0) {
    Window w = xfixture::make_window(d_, x, 0, width, height,
                                     WhitePixel(d_, DefaultScreen(d_)));
    if (map) xfixture::map_and_wait(d_, w);
    XSync(d_, False);
    return w;
  }
  void paint(Drawable w, uint32_t rgb) {
    GC gc = DefaultGC(d_, DefaultScreen(d_));
    XSetForeground(d_, gc, rgb);  // 24-bit TrueColor: pixel = 0xRRGGBB
    XFillRectangle(d_, w, gc, 0, 0, 1000, 1000);
    XSync(d_, False);
  }
  uint32_t at(int x, int y) {
    std::vector<uint32_t> p = xfixture::read_pixels(d_, w_, x, y, 1, 1);
    return p.empty() ? 0xdeadbeef : p[0];
  }
  // Both corners and the centre of the 100 x 80 window.
  ::testing::AssertionResult whole_window_is(uint32_t rgb) {
    for (auto [x, y] : {std::pair{0, 0}, {99, 79}, {50, 40}})
      if (at(x, y) != rgb)
        return ::testing::AssertionFailure()
               << std::hex << at(x, y) << " at (" << std::dec << x << ", "
               << y << ")";
    return ::testing::AssertionSuccess();
  }
  // The first Expose in mode m, which only asks for a redraw.
  void start_in(RenderMode m) {
    render_mode() = m;
    present_from_snapshot(d_, w_, 0, 0, 100, 80);
  }
  // One frame of window w painted all in rgb, shown whole; true when it had
  // to be drawn whole.
  bool frame(Window w, uint32_t rgb) {
    bool whole = false;
    frame_begin(d_, w, whole);
    paint(frame_drawable(w), rgb);
    frame_show(d_, w, nullptr);
    XSync(d_, False);
    return whole;
  }
  // The frame the snapshot holds is red; the window is then painted blue, so
  // every red pixel afterwards was copied from the snapshot.
  void frame_then_damage() {
    frame(w_, red);
    ASSERT_TRUE(presentation.snapshot.valid);
    paint(w_, blue);
  }
  Display* d_ = nullptr;
  Window w_ = 0;
  RenderMode saved_mode_ = RenderMode::retained;
  std::string saved_shot_;
};

}  // namespace

TEST_F(render_mode_test, immediate_mode_never_makes_a_pixmap) {
  render_mode() = RenderMode::immediate;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
    EXPECT_TRUE(presentation.snapshot.exposed_once);
    EXPECT_FALSE(frame(w_, red));
    EXPECT_EQ(presentation.snapshot.pixmap, 0u);
    EXPECT_FALSE(presentation.snapshot.valid);
    EXPECT_TRUE(whole_window_is(red));  // drawn straight into the window
  }
}

// Asked for a screenshot, the immediate mode draws its frames into a pixmap
// of their own, which the screenshot reads whole, and the window gets
// copies of them; an Expose is still answered with a whole redraw.
TEST_F(render_mode_test, immediate_mode_keeps_its_frames_for_a_screenshot) {
  render_mode() = RenderMode::immediate;
  common_options.screenshot_path = make_temp_dir() + "/shot.png";
  for (uint32_t colour : {red, blue}) {
    EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
    frame(w_, colour);
    EXPECT_TRUE(pixmap_sized(d_, presentation.snapshot.pixmap, 100, 80));
    EXPECT_TRUE(presentation.snapshot.valid);
    EXPECT_TRUE(whole_window_is(colour));
    EXPECT_EQ(frame_drawable(w_), w_);  // between frames: the window
  }
  paint(w_, red);  // what the window shows is not what the frame holds
  WindowPicture picture;
  std::string error;
  ASSERT_TRUE(capture_window_picture(d_, w_, picture, error)) << error;
  ASSERT_EQ(picture.width, 100);
  ASSERT_EQ(picture.height, 80);
  EXPECT_EQ(picture.rgb[0], 0);
  EXPECT_EQ(picture.rgb[2], 0xff);
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
  EXPECT_TRUE(whole_window_is(red));  // nothing copied
  // A new size, seen at the Expose that follows it, gets a new pixmap.
  XResizeWindow(d_, w_, 120, 90);
  XSync(d_, False);
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 120, 90));
  EXPECT_TRUE(frame(w_, blue));
  EXPECT_TRUE(pixmap_sized(d_, presentation.snapshot.pixmap, 120, 90));
  EXPECT_EQ(at(119, 89), blue);
}

// The first frame makes the snapshot and is drawn into it, Expose or not;
// the window gets its copy.
TEST_F(render_mode_test, the_first_frame_makes_the_snapshot_and_shows_it) {
  render_mode() = RenderMode::retained;
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 100, 80));  // nothing yet
  EXPECT_TRUE(frame(w_, red));
  EXPECT_NE(presentation.snapshot.pixmap, 0u);
  EXPECT_TRUE(presentation.snapshot.valid);
  EXPECT_EQ(presentation.snapshot.window, w_);
  EXPECT_EQ(presentation.snapshot.width, 100);
  EXPECT_EQ(presentation.snapshot.height, 80);
  EXPECT_TRUE(pixmap_sized(d_, presentation.snapshot.pixmap, 100, 80));
  EXPECT_TRUE(whole_window_is(red));
  // Later frames draw into the same pixmap, over the last frame.
  Pixmap first = presentation.snapshot.pixmap;
  EXPECT_FALSE(frame(w_, blue));
  EXPECT_EQ(presentation.snapshot.pixmap, first);
  EXPECT_TRUE(whole_window_is(blue));
  EXPECT_EQ(frame_drawable(w_), w_);  // between frames: the window
}

// A frame shows only the areas it names; a clear fills the snapshot with
// the background, since a pixmap has none of its own.
TEST_F(render_mode_test, a_frame_shows_its_areas_and_clears_to_the_background) {
  start_in(RenderMode::dirty);
  frame_then_damage();
  bool whole = false;
  frame_begin(d_, w_, whole);
  EXPECT_FALSE(whole);
  frame_clear(d_, w_, Edges{10, 10, 30, 20}, 0x00ff00);
  std::vector<Edges> areas = {Edges{0, 0, 20, 20}};
  frame_show(d_, w_, &areas);
  XSync(d_, False);
  EXPECT_EQ(at(15, 15), 0x00ff00u);
  EXPECT_EQ(at(5, 5), red);     // the last frame's pixels around the clear
  EXPECT_EQ(at(25, 15), blue);  // cleared, but not shown
  EXPECT_TRUE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
  EXPECT_EQ(at(25, 15), 0x00ff00u);
}

TEST_F(render_mode_test, dirty_mode_copies_the_exposed_rectangle_clipped) {
  start_in(RenderMode::dirty);
  frame_then_damage();
  EXPECT_TRUE(present_from_snapshot(d_, w_, -10, -10, 30, 30));
  EXPECT_EQ(at(0, 0), red);
  EXPECT_EQ(at(19, 19), red);
  EXPECT_EQ(at(20, 5), blue);
  EXPECT_EQ(at(5, 20), blue);
  EXPECT_EQ(at(60, 60), blue);

  paint(w_, blue);
  EXPECT_TRUE(present_from_snapshot(d_, w_, 90, 70, 50, 50));
  EXPECT_EQ(at(90, 70), red);
  EXPECT_EQ(at(99, 79), red);
  EXPECT_EQ(at(89, 79), blue);

  // Wholly outside: served (true), nothing copied.
  paint(w_, blue);
  EXPECT_TRUE(present_from_snapshot(d_, w_, 200, 10, 20, 20));
  EXPECT_EQ(at(99, 10), blue);
}

TEST_F(render_mode_test, dirty_mode_with_an_empty_rectangle_copies_everything) {
  start_in(RenderMode::dirty);
  const int rects[][4] = {{5, 5, 0, 10}, {5, 5, 10, 0}, {5, 5, -3, 10}};
  for (const auto& r : rects) {
    frame_then_damage();
    EXPECT_TRUE(present_from_snapshot(d_, w_, r[0], r[1], r[2], r[3]));
    EXPECT_TRUE(whole_window_is(red));
  }
}

TEST_F(render_mode_test, retained_mode_copies_the_whole_window) {
  start_in(RenderMode::retained);
  frame_then_damage();
  EXPECT_TRUE(present_from_snapshot(d_, w_, 5, 5, 1, 1));
  EXPECT_TRUE(whole_window_is(red));
}

TEST_F(render_mode_test, resize_invalidates_and_the_next_frame_replaces_it) {
  start_in(RenderMode::retained);
  frame_then_damage();
  Pixmap old = presentation.snapshot.pixmap;
  XResizeWindow(d_, w_, 120, 90);
  XSync(d_, False);
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 120, 90));
  EXPECT_FALSE(presentation.snapshot.valid);
  EXPECT_NE(at(0, 0), red);  // nothing copied
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 120, 90));

  EXPECT_TRUE(frame(w_, red));
  EXPECT_TRUE(presentation.snapshot.valid);
  EXPECT_EQ(presentation.snapshot.width, 120);
  EXPECT_EQ(presentation.snapshot.height, 90);
  ASSERT_TRUE(pixmap_sized(d_, presentation.snapshot.pixmap, 120, 90));
  EXPECT_NE(presentation.snapshot.pixmap, old);
  EXPECT_FALSE(pixmap_exists(d_, old));  // the old copy was freed
  paint(w_, blue);
  EXPECT_TRUE(present_from_snapshot(d_, w_, 0, 0, 120, 90));
  EXPECT_EQ(at(119, 89), red);
}

TEST_F(render_mode_test, other_windows_are_not_served) {
  start_in(RenderMode::retained);
  frame_then_damage();
  Window other = make_window(100, 80, true, 200);
  EXPECT_FALSE(present_from_snapshot(d_, other, 0, 0, 100, 80));
  EXPECT_EQ(at(0, 0), blue);

  // A frame of another window re-targets the snapshot.
  EXPECT_TRUE(frame(other, red));
  EXPECT_EQ(presentation.snapshot.window, other);
  EXPECT_TRUE(presentation.snapshot.valid);
  EXPECT_FALSE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
  EXPECT_TRUE(present_from_snapshot(d_, other, 0, 0, 100, 80));
  XDestroyWindow(d_, other);
}

// A frame drawn while the window is partly off the screen or unmapped is
// whole in the snapshot, and the window shows all of it once it is back.
TEST_F(render_mode_test, frames_drawn_while_away_are_served_whole) {
  start_in(RenderMode::retained);
  const std::pair<const char*, void (*)(Display*, Window)> away[] = {
      {"partly off the screen",
       [](Display* d, Window w) { XMoveWindow(d, w, 1250, 0); }},
      {"unmapped", [](Display* d, Window w) { XUnmapWindow(d, w); }}};
  for (const auto& [what, leave] : away) {
    SCOPED_TRACE(what);
    frame(w_, blue);
    leave(d_, w_);
    XSync(d_, False);
    EXPECT_FALSE(frame(w_, red));
    XMoveWindow(d_, w_, 0, 0);
    XMapWindow(d_, w_);
    XSync(d_, False);
    paint(w_, blue);
    EXPECT_TRUE(present_from_snapshot(d_, w_, 0, 0, 100, 80));
    EXPECT_TRUE(whole_window_is(red));
  }
}
