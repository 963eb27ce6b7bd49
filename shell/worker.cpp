// The worker thread: CSV samples on a monotonic deadline, the screenshot
// after the settle delay, and the process's end on a termination signal.
#include "shell/worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "shell/console_out.h"
#include "shell/event_log.h"
#include "shell/options.h"
#include "shell/screenshot.h"

namespace {

struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
};

// What the signal handlers and the main thread tell the worker. Every
// message ends with a byte on the wake pipe, which cuts the worker's sleep
// and its screenshot write short.
struct WorkerInbox {
  WakePipe wake;
  std::atomic<bool> quit_requested{false};
  std::atomic<int> quit_signal{0};  // the signal that asked (0: none)
  // Set by main, which then waits for display_mutex, when the window is
  // closed during the screenshot: the worker gives up a write that waits
  // for the file's reader and leaves the end of the process to main.
  std::atomic<bool> screenshot_abandoned{false};
  // The worker holds display_mutex across its whole screenshot; main takes
  // it and sets display_closed before it closes the connection.
  std::mutex display_mutex;
  bool display_closed = false;
};

static_assert(std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

// Static: a signal handler gets no user pointer, and the detached worker outlives main.
WorkerInbox inbox;

// No single sleep is longer than 2^31 s: any finite interval the options
// accept then still gives a deadline time_t can hold, and the loop simply
// goes round again when such a sleep ends early.
constexpr double longest_wait = 2147483648.0;
constexpr double longest_poll_s = 2147483.0;
constexpr int longest_poll_ms = 2147483647;

timespec monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

double seconds_between(const timespec& from, const timespec& to) {
  return double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) / 1e9;
}

// Whole milliseconds since the start, in seconds.
double elapsed_since(const timespec& start) {
  timespec now = monotonic_now();
  long long ms = (long long)(now.tv_sec - start.tv_sec) * 1000 +
                 (now.tv_nsec - start.tv_nsec) / 1000000;
  return double(ms) / 1000.0;
}

void write_sample_row() {
  shared_log_write_row(process_log, read_memory_metrics(), "sample");
}

// A byte on the wake pipe (from the signal handler) cuts the sleep short.
// The first poll always runs, so a wait shorter than the clock can show
// (a due time a rounding error ahead of the millisecond just read) still
// sleeps until the next millisecond instead of spinning towards it.
void sleep_until_due(double wait) {
  timespec deadline = worker_deadline(monotonic_now(), wait);
  for (double remaining = wait; remaining > 0;
       remaining = seconds_between(monotonic_now(), deadline)) {
    pollfd p{inbox.wake.read_fd, POLLIN, 0};
    int r = poll(&p, 1, worker_poll_timeout_ms(remaining));
    if (!(r < 0 && errno == EINTR)) return;
  }
}

// Exit handlers would run on this thread while main still uses the
// display, so the process ends without them once the log is closed and
// standard output has been given what its reader takes without waiting.
void close_outputs() {
  write_shutdown();
  console_out_finish();
}

[[noreturn]] void quit(int status) {
  close_outputs();
  _exit(status);
}

[[noreturn]] void quit_on_signal() {
  int sig = inbox.quit_signal.load();
  if (sig == 0 || sig == SIGINT || sig == SIGTERM) quit(0);
  close_outputs();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

// The main thread is ending the process after a window close; its exit
// handlers write the shutdown row.
[[noreturn]] void wait_for_the_end() {
  for (;;) pause();
}

// The display is locked only while the window is read: a reader of the
// file that takes its time then holds this thread alone, and a signal or a
// close (both wake the pipe) still ends the write.
bool capture_and_write(Display* display, Window window, const std::string& path,
                       std::string& error) {
  WindowPicture picture;
  XLockDisplay(display);
  bool ok = capture_window_picture(display, window, picture, error);
  XUnlockDisplay(display);
  return ok && write_png(path, picture.width, picture.height,
                         picture.rgb.data(), error, inbox.wake.read_fd);
}

[[noreturn]] void take_screenshot(const CommonOptions& options,
                                  Display* display, Window window) {
  const std::string& path = options.screenshot_path;
  std::string error;
  std::unique_lock<std::mutex> hold(inbox.display_mutex);
  if (inbox.display_closed) {
    hold.unlock();
    wait_for_the_end();
  }
  bool ok = capture_and_write(display, window, path, error);
  if (!ok && inbox.quit_requested.load()) quit_on_signal();
  if (!ok && inbox.screenshot_abandoned.load()) {
    hold.unlock();
    wait_for_the_end();
  }
  if (!ok) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    quit(1);
  }
  if (options.verbosity >= 0)
    std::fprintf(stderr, "screenshot written to %s\n", path.c_str());
  quit(0);
}

// Safe in signal context.
void wake_pipe_poke() {
  if (inbox.wake.write_fd != -1) {
    const char byte = 1;
    ssize_t ignored = write(inbox.wake.write_fd, &byte, 1);
    (void)ignored;
  }
}

}  // namespace

void worker_open_wake_pipe() {
  int fds[2];
  if (pipe(fds) == 0) {
    inbox.wake.read_fd = fds[0];
    inbox.wake.write_fd = fds[1];
  }
}

void worker_on_termination_signal(int sig) {
  inbox.quit_signal.store(sig);
  inbox.quit_requested.store(true);
  wake_pipe_poke();
}

void worker_close_display(Display* display) {
  std::unique_lock<std::mutex> hold(inbox.display_mutex, std::try_to_lock);
  if (!hold.owns_lock()) {
    inbox.screenshot_abandoned.store(true);
    wake_pipe_poke();
    hold.lock();
  }
  inbox.display_closed = true;
  XCloseDisplay(display);
}

double worker_interval(double requested) {
  return std::max(requested, shortest_interval);
}

double worker_next_sample_time(double next_sample_time, double elapsed,
                               double interval) {
  next_sample_time += interval;
  // Skip what was missed during a stall instead of writing a burst.
  if (elapsed >= next_sample_time) next_sample_time = elapsed + interval;
  return next_sample_time;
}

double worker_wait(bool logging, bool screenshot, double next_sample_time,
                   double elapsed) {
  if (screenshot && logging && next_sample_time < settle_delay)
    return next_sample_time - elapsed;
  if (screenshot) return settle_delay - elapsed;
  if (logging) return next_sample_time - elapsed;
  return longest_wait;
}

timespec worker_deadline(timespec now, double wait) {
  if (wait > longest_wait) wait = longest_wait;
  if (wait < 0) wait = 0;
  auto whole = static_cast<time_t>(wait);
  now.tv_sec += whole;
  now.tv_nsec += static_cast<long>((wait - double(whole)) * 1e9);
  if (now.tv_nsec > 999999999) {
    now.tv_sec += 1;
    now.tv_nsec -= 1000000000;
  }
  return now;
}

int worker_poll_timeout_ms(double remaining) {
  if (remaining > longest_poll_s) return longest_poll_ms;
  return static_cast<int>(remaining * 1000.0) + 1;
}

void worker_main(const CommonOptions& options, Display* display, Window window) {
  const timespec start = monotonic_now();
  const bool logging = !options.log_path.empty();
  const bool screenshot = !options.screenshot_path.empty();
  const double interval = worker_interval(options.interval);
  double next_sample_time = 0;
  if (logging) {
    write_sample_row();
    next_sample_time = interval;
  }
  while (!inbox.quit_requested.load()) {
    double elapsed = elapsed_since(start);
    if (screenshot && elapsed >= settle_delay)
      take_screenshot(options, display, window);
    if (logging && elapsed >= next_sample_time) {
      write_sample_row();
      next_sample_time = worker_next_sample_time(next_sample_time, elapsed, interval);
    }
    double wait = worker_wait(logging, screenshot, next_sample_time, elapsed);
    if (wait > 0) sleep_until_due(wait);
  }
  quit_on_signal();
}
