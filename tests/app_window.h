// The main window as the program builds it, on the private X server: a
// 960x680 white window, the "default" and "dark" styles, the twelve widgets,
// and counter sources the tests control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/context.h"
#include "app/sampler.h"
#include "draw/render_mode.h"
#include "shell/options.h"
#include "shell/console_out.h"
#include "shell/rgb.h"
#include "shell/themes.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

namespace apptest {

// Opens the display and maps the window once per test binary.
inline bool open_window() {
  static int state = 0;  // 0 not tried, 1 open, -1 failed
  if (state != 0) return state == 1;
  state = -1;
  Display* d = xfixture::shared_display();
  if (!d) return false;
  int s = DefaultScreen(d);
  Window w = xfixture::make_window(d, 20, 20, 960, 680, WhitePixel(d, s), 1);
  xfixture::map_and_wait(d, w);
  app.display = d;
  app.window = w;
  app.screen = s;
  app.gc = DefaultGC(d, s);
  state = 1;
  return true;
}

// The window in the look main gives it for `theme` (none: the plain look),
// drawn in render mode `mode` from a fresh snapshot: its background, the
// styles and new widgets.
inline void show_in_look(const Theme* theme, RenderMode mode) {
  current_theme = theme;
  apply_theme_style(theme);
  XSetWindowBackground(app.display, app.window,
                       window_background_pixel(app.display, app.screen));
  XClearWindow(app.display, app.window);
  render_mode() = mode;
  presentation.snapshot = Snapshot{};
  presentation.snapshot.exposed_once = true;
  build_styles();
  create_widgets();
}

// Counter sources the tests set directly.
struct FakeSources {
  int rc = 0;
  SwapCounters counters;
  ZswapCounters zswap;
  int32_t total_kb = 1024;
  double now = 100.0;
};
inline FakeSources fake;

inline void use_fake_sources() {
  fake = FakeSources{};
  counter_sources.read_counters = [](VmstatReading& out) {
    if (fake.rc == 0) out = {fake.counters, fake.zswap};
    return fake.rc;
  };
  counter_sources.read_total_kb = [] { return fake.total_kb; };
  counter_sources.now = [] { return fake.now; };
}

// Fresh widgets, an empty history and an idle sampler on the window.
inline bool fresh_app() {
  if (!open_window()) return false;
  current_theme = nullptr;
  build_styles();
  app.history = SampleHistory{};
  app.sampler = SamplerState{};
  app.urgency = Urgency{};
  create_widgets();
  counter_sources = CounterSources{};
  return true;
}

// What f prints on stdout, a report it left unfinished included.
template <class F>
std::string captured(F f) {
  testing::internal::CaptureStdout();
  f();
  console_out_flush();
  return testing::internal::GetCapturedStdout();
}

// A console rate bar written out: `filled` '#' of 24, then '.'.
inline std::string bar(int filled) {
  return std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(24 - filled), '.');
}

// Whether the window's WM_HINTS carry the urgency flag.
inline bool window_urgent() {
  XWMHints* h = XGetWMHints(app.display, app.window);
  bool urgent = h && (h->flags & XUrgencyHint);
  if (h) XFree(h);
  return urgent;
}

inline Rgb pixel_at(int x, int y) {
  return xfixture::grab(app.display, app.window, x, y, 1, 1).at(0, 0);
}

}  // namespace apptest
