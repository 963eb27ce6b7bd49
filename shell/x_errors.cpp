#include "shell/x_errors.h"
#include "shell/x_errors_testing.h"

#include <atomic>

// Static: Xlib's error handler gets no user pointer.
static std::atomic<unsigned long> errors_seen{0};

// Returning from the handler makes the failed request report failure to its
// caller (no image, zero status) instead of ending the process.
static int count_error(Display*, XErrorEvent*) {
  errors_seen.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void x_errors_install() { XSetErrorHandler(count_error); }

unsigned long x_errors_seen() {
  return errors_seen.load(std::memory_order_relaxed);
}
