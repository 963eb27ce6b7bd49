// The X side of the drawing tests: one connection per test binary to the
// private server, test windows mapped on it, the style set bound to such a
// window, and window pixels read back as 0xRRGGBB words.
//
// The shared server is 24-bit TrueColor, so there a pixel value is its
// colour: 0xRRGGBB.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "shell/rgb.h"
#include "shell/x_errors.h"
#include "shell/x_errors_testing.h"
#include "tests/scoped.h"
#include "tests/support.h"

namespace xfixture {

// The 13-pixel fixed font the application's styles ask for.
inline constexpr const char* fixed_13 = "-misc-fixed-medium-r-normal--13-*";

// ---- connections
// One connection to the shared server for the whole binary, opened on first
// use with the X error handler installed; nullptr when there is none. One
// connection keeps the cached colours and fonts tied to a live display.
Display* shared_display();
// A connection of its own to the server `name`, with the error handler
// installed; the caller closes it.
Display* open_display(const std::string& name);

// ---- windows
// An unmapped top-level window on the default visual.
Window make_window(Display* d, int x, int y, int width, int height,
                   unsigned long background, unsigned border_width = 0);
// Maps w and waits for its MapNotify, so whatever is drawn next is on
// screen (no window manager runs on the private server).
void map_and_wait(Display* d, Window w);

// A white window at (0, 0) with the style set bound to it (no styles yet).
struct TestWindow {
  Display* d = nullptr;
  int scr = 0;
  Window w = 0;
  GC gc = nullptr;  // the screen's default GC
  int width = 0, height = 0;
  StyleSet set;
};

// Opens t on d (the shared connection when nullptr), mapped; false when there
// is no connection.
bool test_window_open(TestWindow& t, int width, int height,
                      Display* d = nullptr);
// Destroys the window; the connection stays open.
void test_window_close(TestWindow& t);
// Paints the whole window with `pixel` and waits until the server has it.
void test_window_fill(const TestWindow& t, unsigned long pixel);

// A StyleSet drawing into w with the screen's default GC, without styles.
StyleSet style_set_on(Display* d, Window w);

// A grey (0x808080) window on the shared connection holding the widgets'
// "default" style: face 240, pressed 200, black frame and text, arc 6, the
// 13-pixel fixed font. False without a connection or without the style.
bool widget_window_open(TestWindow& t, int width, int height);

// ---- pixels
// The rectangle's pixels, row by row, as 0xRRGGBB words; empty when the
// server refuses the request (with the handler installed).
std::vector<uint32_t> read_pixels(Display* d, Drawable from, int x, int y,
                                  int width, int height);

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> words;
  bool ok() const { return !words.empty(); }
  // 0xffffffff outside the rectangle: no 24-bit colour.
  uint32_t word(int x, int y) const;
  // Rgb{-1, -1, -1} outside the rectangle.
  Rgb at(int x, int y) const;
  // Pixels of colour c inside [x0, x1) x [y0, y1).
  int count(Rgb c, int x0, int y0, int x1, int y1) const;
};

Pixels grab(Display* d, Drawable from, int x, int y, int width, int height);
inline Pixels grab(const TestWindow& t, int x, int y, int width, int height) {
  return grab(t.d, t.w, x, y, width, height);
}

inline uint32_t rgb_word(Rgb c) {
  return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}
inline Rgb word_rgb(uint32_t p) {
  return Rgb{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
             static_cast<int>(p & 255)};
}

// EXPECT_TRUE(same(got, want)) prints both colours when they differ.
::testing::AssertionResult same(Rgb got, Rgb want);

// For tests that draw on the shared connection: they need the server and
// the connection, and get the rounded look back as they found it.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::shared_xvfb().ok());
    ASSERT_NE(shared_display(), nullptr);
  }
  scoped::LookGuard look_;
};

// Fails the test that holds it when protocol errors arrived meanwhile.
struct ErrorWatch {
  unsigned long before = x_errors_seen();
  ~ErrorWatch() { EXPECT_EQ(x_errors_seen(), before); }
};

}  // namespace xfixture

inline void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
