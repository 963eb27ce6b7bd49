// The main window built the way the program builds it at start-up (window,
// styles, widgets, live watch, first Expose), on the benchmark's private
// X server, with counter sources the benchmark advances itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/context.h"
#include "app/counters.h"
#include "app/sampler.h"
#include "bench/xvfb.h"
#include "draw/render_mode.h"
#include "shell/themes.h"
#include "shell/window_hints.h"
#include "shell/x_errors.h"
#include "tests/app_state.h"

namespace benchapp {

constexpr const char* bench_theme = "github-dark";

inline Display* display() {
  static benchx::Xvfb server("1280x1024x24");
  static Display* d = [] {
    if (server.display().empty()) return static_cast<Display*>(nullptr);
    Display* dpy = XOpenDisplay(server.display().c_str());
    if (dpy) x_errors_install();
    return dpy;
  }();
  if (!d) {
    std::fprintf(stderr, "bench: no private X server (is Xvfb installed?)\n");
    std::exit(1);
  }
  return d;
}

// The theme the option parser would have chosen: colours and smooth look.
inline void use_theme(bool themed) {
  rounded_style = RoundedStyle{};
  current_theme = themed ? find_theme(bench_theme) : nullptr;
  apply_theme_style(current_theme);
}

// ---- counter sources that move one step per tick
struct FakeCounters {
  SwapCounters counters;
  double now = 1000.0;
};
inline FakeCounters fake;

inline void use_fake_sources() {
  fake = FakeCounters{};
  app.sources.read_counters = [](VmstatReading& out) {
    out.swap = fake.counters;
    return 0;
  };
  app.sources.read_total_kb = [] { return int32_t{2097152}; };
  app.sources.now = [] { return fake.now; };
}

// One second later with some traffic in both directions.
inline void advance_counters() {
  fake.now += 1.0;
  fake.counters.pswpin += 17 + (fake.counters.pswpin % 7) * 5;
  fake.counters.pswpout += 9 + (fake.counters.pswpout % 5) * 11;
}

// ---- start-up as in main
// A mapped 960x680 main window, waited for until its first Expose.
inline Window map_main_window(Display* d) {
  int s = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, s), 20, 20, 960, 680, 1,
                                 BlackPixel(d, s), window_background_pixel(d, s));
  XStoreName(d, w, "pagetrace - quadrille");
  XSelectInput(d, w, main_event_mask);
  Atom wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &wm_delete, 1);
  app.ui.wm_delete_atom = wm_delete;
  window_hints_set_identity(d, w, "pagetrace", "Pagetrace", getpid());
  XMapWindow(d, w);
  XEvent ev;
  do XNextEvent(d, &ev);
  while (ev.type != Expose);
  return w;
}

// The whole start-up for one look; the window of each look is made once.
// Afterwards the live watch is on with an empty history and the first
// frame (and the snapshot) drawn, as after the program's first Expose.
inline void start_app(bool themed) {
  static Window windows[2] = {0, 0};
  Display* d = display();
  use_theme(themed);
  app.ui.display = d;
  app.ui.screen = DefaultScreen(d);
  app.ui.gc = DefaultGC(d, app.ui.screen);
  Window& w = windows[themed ? 1 : 0];
  if (!w) w = map_main_window(d);
  XRaiseWindow(d, w);
  app.ui.window = w;
  build_styles(app.ui);
  create_widgets(app.ui, app.table);
  use_fake_sources();
  app.history = SampleHistory{};
  app.sampler = SamplerState{};
  start_live_watch(app);
  if (!present_from_snapshot(d, w, 0, 0, 960, 680)) redraw_all(app.ui);
  XSync(d, False);
}

inline double fill_in_rate(long i) { return static_cast<double>(17 + i % 40) * 4.0; }
inline double fill_out_rate(long i) {
  return static_cast<double>(9 + (i * 7) % 55) * 4.0;
}

// n samples as the live sampler appends them (rates from the fake counters).
inline void fill_history(long n) {
  for (long i = 0; i < n; ++i)
    add_sample(app.history, app.sampler, fill_in_rate(i), fill_out_rate(i),
               static_cast<double>(i + 1));
}

// The same history without the console line of every sample, for the
// lengths where printing would take longer than the measurement.
inline void fill_history_quietly(long n) {
  for (long i = 0; i < n; ++i)
    history_append(app.history, fill_in_rate(i), fill_out_rate(i),
                   static_cast<double>(i + 1));
}

}  // namespace benchapp
