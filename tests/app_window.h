// The main window as the program builds it, on the private X server: a
// 960x680 white window, the "default" and "dark" styles, the twelve widgets,
// and counter sources the tests control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/context.h"
#include "app/sampler.h"
#include "draw/render_mode.h"
#include "shell/options.h"
#include "shell/console_out.h"
#include "shell/rgb.h"
#include "shell/themes.h"
#include "tests/app_state.h"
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
  app.ui.display = d;
  app.ui.window = w;
  app.ui.screen = s;
  app.ui.gc = DefaultGC(d, s);
  state = 1;
  return true;
}

// The window in the look main gives it for `theme` (none: the plain look),
// drawn in render mode `mode` from a fresh snapshot: its background, the
// styles and new widgets.
inline void show_in_look(const Theme* theme, RenderMode mode) {
  current_theme = theme;
  apply_theme_style(theme);
  XSetWindowBackground(app.ui.display, app.ui.window,
                       window_background_pixel(app.ui.display, app.ui.screen));
  XClearWindow(app.ui.display, app.ui.window);
  render_mode() = mode;
  presentation.snapshot = Snapshot{};
  presentation.snapshot.exposed_once = true;
  build_styles(app.ui);
  create_widgets(app.ui, app.table);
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
  app.sources.read_counters = [](VmstatReading& out) {
    if (fake.rc == 0) out = {fake.counters, fake.zswap};
    return fake.rc;
  };
  app.sources.read_total_kb = [] { return fake.total_kb; };
  app.sources.now = [] { return fake.now; };
}

// Fresh widgets, an empty history and an idle sampler on the window.
inline bool fresh_app() {
  if (!open_window()) return false;
  current_theme = nullptr;
  build_styles(app.ui);
  app.history = SampleHistory{};
  app.sampler = SamplerState{};
  app.table = TableModel{};
  app.ui.urgency = Urgency{};
  create_widgets(app.ui, app.table);
  app.sources = CounterSources{};
  return true;
}

// What f prints on stdout, a report it left unfinished included; an action
// that takes the state record gets the tests' one.
template <class F>
std::string captured(F f) {
  testing::internal::CaptureStdout();
  if constexpr (std::is_invocable_v<F, AppContext&>)
    f(app);
  else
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
  XWMHints* h = XGetWMHints(app.ui.display, app.ui.window);
  bool urgent = h && (h->flags & XUrgencyHint);
  if (h) XFree(h);
  return urgent;
}

inline Rgb pixel_at(int x, int y) {
  return xfixture::grab(app.ui.display, app.ui.window, x, y, 1, 1).at(0, 0);
}

}  // namespace apptest
