// The background worker: CSV sampling at every interval and the one-shot
// screenshot; it ends the whole process itself.
#pragma once

#include <atomic>

#include <X11/Xlib.h>

struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
};

extern WakePipe wake_pipe;
// Set from signal context; lock-free so the handler may touch it.
extern std::atomic<bool> quit_requested;

// Reads common_options; never returns.
[[noreturn]] void worker_main(Display* display, Window window);
