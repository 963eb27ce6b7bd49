// The screenshot file written, decoded by libpng, the ways writing it fails,
// and captures of the frames kept for real windows on the private X server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <X11/Xlib.h>

#include "shell/screenshot.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

using namespace testsupport;

TEST(screenshot_test, written_files_decode_to_the_same_pixels) {
  std::string dir = make_temp_dir();
  const int sizes[][2] = {{1, 1}, {3, 2}, {200, 150}, {641, 479}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb =
        random_bytes(size_t(s[0]) * s[1] * 3, unsigned(s[0] + 7 * s[1]));
    std::string path = dir + "/sub/dir/" + std::to_string(s[0]) + ".png";
    std::string error = "stale";
    ASSERT_TRUE(write_png(path, s[0], s[1], rgb.data(), error)) << error;
    EXPECT_EQ(error, "");
    int w = 0, h = 0;
    std::vector<unsigned char> back;
    ASSERT_TRUE(decode_png(path, w, h, back)) << path;
    EXPECT_EQ(w, s[0]);
    EXPECT_EQ(h, s[1]);
    EXPECT_TRUE(back == rgb) << path;
  }
}

TEST(screenshot_test, unopenable_path_reports_and_creates_nothing) {
  std::string dir = make_temp_dir();
  write_file(dir + "/plain", "x");
  const uint8_t rgb[3] = {1, 2, 3};
  for (std::string path : {dir + "/plain/shot.png", dir + "/"}) {
    std::string error;
    EXPECT_FALSE(write_png(path, 1, 1, rgb, error));
    EXPECT_EQ(error, "cannot write screenshot " + path);
  }
  EXPECT_EQ(read_file(dir + "/plain"), "x");
}

// A write that fails half way (here: the file size limit) is a failure. A
// file the write created goes again; an existing one stays the same file,
// written in place (so what it held is gone).
TEST(screenshot_test, failed_write_is_reported_and_leaves_no_new_file) {
  std::string dir = make_temp_dir();
  std::string old_path = dir + "/old.png", new_path = dir + "/new.png";
  write_file(old_path, "previous screenshot");
  struct stat before{};
  ASSERT_EQ(stat(old_path.c_str(), &before), 0);
  std::vector<uint8_t> rgb = random_bytes(200 * 150 * 3, 1);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string old_error, new_error;
  bool old_ok = write_png(old_path, 200, 150, rgb.data(), old_error);
  bool new_ok = write_png(new_path, 200, 150, rgb.data(), new_error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(old_ok);
  EXPECT_EQ(old_error, "cannot write screenshot " + old_path);
  EXPECT_FALSE(new_ok);
  EXPECT_EQ(new_error, "cannot write screenshot " + new_path);
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"old.png"});
  struct stat after{};
  ASSERT_EQ(stat(old_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// ---- captures of real windows' kept frames
namespace {

// A mapped window on a connection of its own, and a pixmap of its size and
// depth that stands for its last frame.
struct TestWindow {
  Display* display = nullptr;
  Window window = 0;
  Pixmap frame = 0;
  int width = 0, height = 0;
};

TestWindow open_window(int x, int y, int w, int h, unsigned long background) {
  TestWindow t;
  t.display = xfixture::open_display(shared_xvfb().display());
  if (!t.display) return t;
  t.window = xfixture::make_window(t.display, x, y, w, h, background);
  xfixture::map_and_wait(t.display, t.window);
  t.frame = XCreatePixmap(t.display, t.window, unsigned(w), unsigned(h),
                          unsigned(DefaultDepth(t.display, DefaultScreen(t.display))));
  t.width = w;
  t.height = h;
  GC gc = XCreateGC(t.display, t.frame, 0, nullptr);
  XSetForeground(t.display, gc, background);
  XFillRectangle(t.display, t.frame, gc, 0, 0, unsigned(w), unsigned(h));
  XFreeGC(t.display, gc);
  return t;
}

void close_window(TestWindow& t) {
  if (!t.display) return;
  screenshot_source_set(0, 0, 0, 0);
  if (t.frame) XFreePixmap(t.display, t.frame);
  XDestroyWindow(t.display, t.window);
  XCloseDisplay(t.display);
}

// Coloured bands and a checkerboard corner, so both channel order and
// position errors show.
uint32_t expected_pixel(int x, int y) {
  if (x < 16 && y < 16) return ((x ^ y) & 1) ? 0x123456 : 0xfedcba;
  static const uint32_t bands[] = {0xff0000, 0x00ff00, 0x0000ff, 0x808080, 0x010203};
  return bands[(x / 40) % 5] ^ uint32_t(y);
}

void draw_pattern(TestWindow& t, Drawable on) {
  GC gc = XCreateGC(t.display, on, 0, nullptr);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      XSetForeground(t.display, gc, expected_pixel(x, y));
      XDrawPoint(t.display, on, gc, x, y);
    }
  XFreeGC(t.display, gc);
}

}  // namespace

// The picture is the kept frame, whole, wherever the window lies and
// whatever it shows: on the screen, hanging off its right and bottom edge,
// off it but for its first rows, or wholly beyond it.
TEST(screenshot_test, capture_is_the_kept_frame) {
  ASSERT_TRUE(shared_xvfb().ok());
  const int w = 200, h = 150;
  const int places[][2] = {{100, 100}, {1200, 950}, {100, 950}, {3000, 3000}};
  for (const auto& at : places) {
    SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
    TestWindow t = open_window(at[0], at[1], w, h, 0xffffff);
    ASSERT_NE(t.display, nullptr);
    draw_pattern(t, t.frame);
    screenshot_source_set(t.window, t.frame, w, h);
    std::string path = make_temp_dir() + "/a/b/shot.png";
    std::string error;
    bool ok = capture_window_png(t.display, t.window, path, error);
    close_window(t);
    ASSERT_TRUE(ok) << error;
    int dw = 0, dh = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(decode_png(path, dw, dh, rgb));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
        uint32_t got = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        wrong += got != expected_pixel(x, y);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// What the window itself shows is never read: a window with no kept frame
// (or only another window's) has nothing to give, however it is drawn. A
// kept frame the server no longer has is refused.
TEST(screenshot_test, failed_captures_write_no_file) {
  ASSERT_TRUE(shared_xvfb().ok());
  enum class Kept { own, none, another, gone };
  struct Case {
    unsigned long frame_colour;
    Kept kept;
    const char* message;
  };
  const Case cases[] = {{0x000000, Kept::own, "screenshot is solid black after retries"},
                        {0xffffff, Kept::none, "no frame of the window to capture"},
                        {0xffffff, Kept::another, "no frame of the window to capture"},
                        {0xffffff, Kept::gone, "XGetImage failed"}};
  for (const Case& c : cases) {
    TestWindow t = open_window(300, 300, 160, 120, c.frame_colour);
    ASSERT_NE(t.display, nullptr);
    draw_pattern(t, t.window);
    if (c.kept != Kept::none)
      screenshot_source_set(c.kept == Kept::another ? t.window + 1 : t.window,
                            t.frame, t.width, t.height);
    if (c.kept == Kept::gone) {
      XFreePixmap(t.display, t.frame);
      t.frame = 0;
    }
    std::string path = make_temp_dir() + "/shot.png";
    std::string error;
    EXPECT_FALSE(capture_window_png(t.display, t.window, path, error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(file_exists(path));
    // The connection survives a refused request.
    XWindowAttributes attrs;
    EXPECT_NE(XGetWindowAttributes(t.display, t.window, &attrs), 0);
    close_window(t);
  }
}
