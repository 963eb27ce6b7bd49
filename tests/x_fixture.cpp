/*
 * Opens X connections and mapped windows for drawing tests and reads their contents back as colour
 * words. A TestWindow goes through test_window_open, is drawn on, read with grab and released by
 * test_window_close. Windows opened without a display argument share one connection and its
 * default GC, so GC state set for one window carries over to the next.
 */
#include "tests/x_fixture.h"

#include <X11/Xutil.h>

namespace xfixture {

Display* shared_display() {
  // The static initializer runs once, so a failed first attempt is remembered as nullptr and not
  // retried.
  static Display* d = [] {
    testsupport::Xvfb& x = testsupport::shared_xvfb();
    return x.ok() ? open_display(x.display()) : nullptr;
  }();
  return d;
}

Display* open_display(const std::string& name) {
  Display* d = XOpenDisplay(name.c_str());
  if (d) x_errors_install();
  return d;
}

Window make_window(Display* d, int x, int y, int width, int height,
                   unsigned long background, unsigned border_width) {
  int s = DefaultScreen(d);
  return XCreateSimpleWindow(d, RootWindow(d, s), x, y,
                             static_cast<unsigned>(width),
                             static_cast<unsigned>(height), border_width,
                             BlackPixel(d, s), background);
}

void map_and_wait(Display* d, Window w) {
  // The event mask must be selected before mapping; otherwise MapNotify could be missed and the
  // loop below would block forever.
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  XEvent ev;
  do XWindowEvent(d, w, StructureNotifyMask, &ev);
  while (ev.type != MapNotify);
  // Nothing reads this window's events later; keep them out of the queue.
  XSelectInput(d, w, NoEventMask);
}

bool test_window_open(TestWindow& t, int width, int height, Display* d) {
  t.d = d ? d : shared_display();
  if (!t.d) return false;
  t.scr = DefaultScreen(t.d);
  t.width = width;
  t.height = height;
  t.w = make_window(t.d, 0, 0, width, height, WhitePixel(t.d, t.scr));
  map_and_wait(t.d, t.w);
  t.gc = DefaultGC(t.d, t.scr);
  t.set = style_set_on(t.d, t.w);
  return true;
}

void test_window_close(TestWindow& t) {
  // Clearing t.w below makes a second close do nothing, as does closing a window that never
  // opened.
  if (!t.d || !t.w) return;
  XDestroyWindow(t.d, t.w);
  XSync(t.d, False);
  t.w = 0;
}

void test_window_fill(const TestWindow& t, unsigned long pixel) {
  // This changes the foreground of the screen's default GC and does not restore it.
  XSetForeground(t.d, t.gc, pixel);
  XFillRectangle(t.d, t.w, t.gc, 0, 0, static_cast<unsigned>(t.width),
                 static_cast<unsigned>(t.height));
  XSync(t.d, False);
}

StyleSet style_set_on(Display* d, Window w) {
  StyleSet set;
  set.display = d;
  set.window = w;
  set.screen = DefaultScreen(d);
  set.gc = DefaultGC(d, set.screen);
  return set;
}

bool widget_window_open(TestWindow& t, int width, int height) {
  if (!test_window_open(t, width, height)) return false;
  test_window_fill(t, 0x808080);
  add_style(t.set, "default", {240, 240, 240}, {200, 200, 200}, {0, 0, 0},
            {0, 0, 0}, 6, 1, fixed_13);
  // When this is false the window is already open and still needs test_window_close.
  return !t.set.styles.empty();
}

std::vector<uint32_t> read_pixels(Display* d, Drawable from, int x, int y,
                                  int width, int height) {
  XSync(d, False);
  std::vector<uint32_t> out;
  XImage* img = XGetImage(d, from, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!img) return out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The mask clears the top byte, so no stored word can equal the 0xffffffff that Pixels::word
  // returns for outside positions.
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      out.push_back(static_cast<uint32_t>(XGetPixel(img, i, j)) & 0xffffff);
  XDestroyImage(img);
  return out;
}

uint32_t Pixels::word(int x, int y) const {
  // With width 10, (3, 2) reads words[23]. A failed grab keeps width and height 0, so every
  // position counts as outside.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xffffffffu;
  return words[static_cast<size_t>(y) * static_cast<size_t>(width) +
               static_cast<size_t>(x)];
}

Rgb Pixels::at(int x, int y) const {
  uint32_t p = word(x, y);
  return p == 0xffffffffu ? Rgb{-1, -1, -1} : word_rgb(p);
}

int Pixels::count(Rgb c, int x0, int y0, int x1, int y1) const {
  int n = 0;
  // The range may run past the edges: positions there read as -1 components, which match no real
  // colour.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += at(x, y) == c;
  return n;
}

Pixels grab(Display* d, Drawable from, int x, int y, int width, int height) {
  Pixels p;
  p.words = read_pixels(d, from, x, y, width, height);
  if (p.ok()) {
    p.width = width;
    p.height = height;
  }
  return p;
}

::testing::AssertionResult same(Rgb got, Rgb want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << got.r << "," << got.g << "," << got.b << ") != (" << want.r
         << "," << want.g << "," << want.b << ")";
}

}  // namespace xfixture
