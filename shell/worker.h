// The background worker: CSV sampling at every interval and the one-shot
// screenshot; it ends the whole process itself.
#pragma once

#include <ctime>

#include <X11/Xlib.h>

struct CommonOptions;

// ---- what the rest of the process tells the worker
// Before the signal handlers go in: the pipe whose byte wakes the worker.
// Without one (pipe(2) failed) a signal is seen when the worker next wakes
// on its own.
void worker_open_wake_pipe();
// The handler of the signals that end the run while the worker exists; it
// only sets lock-free flags and writes one byte, as signal context allows.
// SIGINT and SIGTERM end the process with status 0; any other signal ends
// it by its own default action once the log is closed, so the shell still
// sees 128 + its number.
void worker_on_termination_signal(int sig);
// Closes the display, which the worker may be about to take its screenshot
// on, or be writing it to a reader that does not read: it is told to give
// up first, and it never locks a display that is already gone.
void worker_close_display(Display* display);

// Seconds after the worker's start at which the screenshot is taken.
constexpr double settle_delay = 2.0;

// Never returns. The options live as long as the process.
[[noreturn]] void worker_main(const CommonOptions& options, Display* display,
                              Window window);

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
