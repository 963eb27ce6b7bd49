// pagetrace: live history of the system's swap traffic.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/context.h"
#include "app/counters.h"
#include "app/event_loop.h"
#include "app/sampler.h"
#include "draw/styles.h"
#include "shell/console_out.h"
#include "shell/event_log.h"
#include "shell/files.h"
#include "shell/options.h"
#include "shell/rgb.h"
#include "shell/themes.h"
#include "shell/window_hints.h"
#include "shell/worker.h"
#include "shell/x_errors.h"

static const std::vector<std::string> metric_columns = {
    "mem_available_kb", "mem_free_kb", "swap_free_kb"};

static constexpr int default_width = 960;
static constexpr int default_height = 680;
// After a close, how long a reader of standard output that lags (or has
// stopped reading) may keep the process, its window already gone, before
// the lines it has not taken are given up: time enough for a reader that
// is only slow, and no process left behind by one that never reads again.
static constexpr double reader_wait_after_close_s = 5.0;

// Created unmapped; fullscreen only sizes the window.
static Window create_main_window(Display* display, int screen) {
  int x = 20, y = 20;
  int width = common_options.width ? common_options.width : default_width;
  int height = common_options.height ? common_options.height : default_height;
  if (common_options.fullscreen) {
    x = y = 0;
    width = DisplayWidth(display, screen) - 2;
    height = DisplayHeight(display, screen) - 2;
  }
  return XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                             unsigned(width), unsigned(height), 1,
                             BlackPixel(display, screen),
                             window_background_pixel(display, screen));
}

static void open_log_or_exit() {
  std::string error;
  if (!event_log_open(process_log.log, common_options.log_path, "pagetrace",
                      metric_columns, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    std::exit(2);
  }
  std::atexit(write_shutdown);
}

// A signal ignored when the program started stays ignored, as the one who
// started it asked: nohup's SIGHUP, the SIGINT of a shell's background job.
static void catch_unless_ignored(int sig) {
  struct sigaction was{};
  if (sigaction(sig, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) &&
      was.sa_handler == SIG_IGN)
    return;
  std::signal(sig, worker_on_termination_signal);
}

// Only logging and screenshots need the worker; without them the process
// keeps the default signal actions. A hangup (the terminal closed) and a
// broken pipe (`pagetrace --logging f.csv | head -1`) end the run through
// the worker too, so the log still gets its shutdown row; with SIGPIPE
// caught, a write to the closed output just fails with EPIPE.
static void start_worker(Display* display, Window window) {
  if (common_options.log_path.empty() && common_options.screenshot_path.empty())
    return;
  worker_open_wake_pipe();
  if (!common_options.log_path.empty()) open_log_or_exit();
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) catch_unless_ignored(sig);
  std::thread([display, window] { worker_main(common_options, display, window); })
      .detach();
}

static Atom show_main_window(Display* display, Window window) {
  XStoreName(display, window, "pagetrace - quadrille");
  XSelectInput(display, window, main_event_mask);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &wm_delete, 1);
  window_hints_set_identity(display, window, "pagetrace", "Pagetrace", getpid());
  // The layout is fixed at the default size; only the pressure line
  // stretches with a wider window. Smaller ones stay possible without a
  // window manager (--geometry), and cut the layout.
  window_hints_set_min_size(display, window, default_width, default_height);
  XMapWindow(display, window);
  return wm_delete;
}

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a closed standard stream must not
  // hand its number to the X connection.
  std_descriptors_repair();
  // Every smooth-look redraw composes its images in a few hundred KB of
  // short-lived buffers; returning that memory to the system after each
  // frame and faulting it in again on the next costs more than keeping it.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // The worker thread shares the display connection.
  XInitThreads();
  switch (parse_common_options(argc, argv, "pagetrace", PAGETRACE_VERSION,
                               "app options: none (GUI app; common options above)",
                               {}, metric_columns, common_options)) {
    case ParseOutcome::ExitSuccess: return 0;
    case ParseOutcome::ExitUsageError: return 2;
    case ParseOutcome::Continue: break;
  }
  console_out_open();
  // The program's state: every function below takes its part of it.
  AppContext app;
  MainWindow& ui = app.ui;
  ui.display = XOpenDisplay(nullptr);
  if (!ui.display) {
    std::fputs("pagetrace: cannot open display\n", stderr);
    return 1;
  }
  x_errors_install();
  app.sources.page_kb_factor = page_kb_factor_for(sysconf(_SC_PAGESIZE));
  ui.screen = DefaultScreen(ui.display);
  ui.gc = DefaultGC(ui.display, ui.screen);
  ui.window = create_main_window(ui.display, ui.screen);
  start_worker(ui.display, ui.window);
  ui.wm_delete_atom = show_main_window(ui.display, ui.window);
  build_styles(ui);
  create_widgets(ui, app.table);
  bind_button_actions(app);
  start_live_watch(app);
  // A window destroyed by another client ends the program as a close
  // does (the exit handler writes the shutdown row), but as a failure.
  Dispatch end = run_event_loop(app);
  if (end == Dispatch::destroyed) std::fputs("pagetrace: window destroyed\n", stderr);
  worker_close_display(ui.display);
  styles_clear(ui.styles);
  // Like any filter, the program ends once its reader has taken every line
  // (or has gone), though it waits for that only so long; the window and
  // the log are closed before that wait.
  write_shutdown();
  console_out_drain(reader_wait_after_close_s);
  return end == Dispatch::destroyed ? 1 : 0;
}
