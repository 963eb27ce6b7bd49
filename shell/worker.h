// The background worker: CSV sampling at every interval and the one-shot
// screenshot; it ends the whole process itself.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>

#include <X11/Xlib.h>

struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
};

extern WakePipe wake_pipe;
// Writes the one byte that wakes the worker; safe in signal context.
void wake_pipe_poke();
// Set from signal context; lock-free so the handler may touch it.
extern std::atomic<bool> quit_requested;
// The signal that set quit_requested (0: none). SIGINT and SIGTERM end the
// process with status 0; any other signal ends it by its own default action
// once the log is closed, so the shell still sees 128 + its number.
extern std::atomic<int> quit_signal;

// The worker holds display_mutex across its whole screenshot; main takes it
// and sets display_closed before it closes the connection, so the worker
// never locks a display that is already gone.
extern std::mutex display_mutex;
extern bool display_closed;
// Set by main, which then waits for display_mutex, when the window is
// closed during the screenshot: the worker gives up a write that waits for
// the file's reader and leaves the end of the process to main.
extern std::atomic<bool> screenshot_abandoned;
void worker_abandon_screenshot();

// Seconds after the worker's start at which the screenshot is taken.
constexpr double settle_delay = 2.0;

// Reads common_options; never returns.
[[noreturn]] void worker_main(Display* display, Window window);

// ---- the schedule (pure)
// Shorter intervals are taken as this: the worker's clock has millisecond
// resolution, so a shorter one would only spin between its ticks.
constexpr double shortest_interval = 0.001;
// The interval the worker keeps for a requested one.
double worker_interval(double requested);
// The due time after a sample written at `elapsed`: one interval on, or one
// interval after now when the worker fell a whole interval behind.
double worker_next_sample_time(double next_sample_time, double elapsed,
                               double interval);
// How long to sleep before the next thing is due (may be <= 0).
double worker_wait(bool logging, bool screenshot, double next_sample_time,
                   double elapsed);
// now + wait seconds; a single wait is capped so the sum stays representable.
timespec worker_deadline(timespec now, double wait);
// The poll timeout for `remaining` seconds.
int worker_poll_timeout_ms(double remaining);
