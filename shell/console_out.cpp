#include "shell/console_out.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/clock.h"

// Static: the process's one standard output, finished by an atexit handler (no pointer).
ConsoleOut console_out;

namespace {

// Held text already written is cut off the front only once it is both
// large and most of the buffer, so a long stall costs no quadratic copying.
constexpr size_t compact_at = 64 * 1024;

// A pipe takes PIPE_BUF bytes whenever poll says POLLOUT; a terminal
// promises only one.
ConsoleWay gated(ConsoleOut& c, const struct stat& st) {
  c.gated_chunk = S_ISFIFO(st.st_mode) ? PIPE_BUF : 1;
  return ConsoleWay::poll_gated;
}

ConsoleWay way_for(ConsoleOut& c, const struct stat& st) {
  if (S_ISSOCK(st.st_mode)) return ConsoleWay::socket;
  if (!S_ISFIFO(st.st_mode) && !isatty(c.fd)) return ConsoleWay::at_once;
  int own = ::open("/proc/self/fd/1",
                   O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return gated(c, st);
  c.fd = own;
  return ConsoleWay::own_nonblocking;
}

// What the descriptor takes of n bytes now: the count written, 0 when it
// takes nothing now, -1 when the reader is gone (or the descriptor broke).
ssize_t write_now(ConsoleOut& c, const char* p, size_t n) {
  ssize_t w = -1;
  do {
    switch (c.way) {
      case ConsoleWay::socket: w = ::send(c.fd, p, n, MSG_DONTWAIT); break;
      case ConsoleWay::poll_gated: {
        pollfd out{c.fd, POLLOUT, 0};
        // A reader gone or a hung-up terminal shows as the write's error.
        if (::poll(&out, 1, 0) <= 0 || !(out.revents & (POLLOUT | POLLERR | POLLHUP)))
          return 0;
        w = ::write(c.fd, p, n);
        break;
      }
      default: w = ::write(c.fd, p, n);
    }
  } while (w < 0 && errno == EINTR);
  if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return w;
}

// How much of the held text one write offers. A write of up to PIPE_BUF
// bytes goes into a pipe whole or not at all, so a write of whole lines
// within that size leaves the reader whole lines, whatever ends the program
// next (a signal's default action included): every write offers the whole
// lines that fit, at the end one line at a time so that as many go as the
// reader takes. Only a line longer than that, or text without a line end,
// goes as it is. A file is given everything at once; a poll-gated write
// never offers more than one POLLOUT lets through.
size_t next_piece(const ConsoleOut& c, bool one_line) {
  size_t rest = c.held.size() - c.taken;
  size_t most = c.way == ConsoleWay::poll_gated ? c.gated_chunk : PIPE_BUF;
  if (c.way == ConsoleWay::at_once && !one_line) return rest;
  std::string_view offer(c.held.data() + c.taken, std::min(rest, most));
  size_t eol = one_line ? offer.find('\n') : offer.rfind('\n');
  return eol == std::string_view::npos ? offer.size() : eol + 1;
}

// Caller holds the mutex. At the end, a line the reader took only part of
// ends the writing: the rest cannot follow.
void write_held(ConsoleOut& c, bool at_end) {
  while (!c.gone && c.taken < c.held.size()) {
    size_t n = next_piece(c, at_end);
    ssize_t w = write_now(c, c.held.data() + c.taken, n);
    if (w == 0) {
      if (c.way != ConsoleWay::at_once) break;
      w = -1;  // a file that takes nothing is full
    }
    if (w < 0) {
      c.gone = true;
      break;
    }
    c.taken += size_t(w);
    if (at_end && size_t(w) < n) break;
  }
  if (c.gone || c.taken == c.held.size()) {
    c.held.clear();
    c.taken = 0;
  } else if (c.taken >= compact_at && c.taken * 2 >= c.held.size()) {
    c.held.erase(0, c.taken);
    c.taken = 0;
  }
}

void write_at_exit() { console_out_finish(); }

}  // namespace

void console_out_open() {
  ConsoleOut& c = console_out;
  std::lock_guard<std::mutex> hold(c.mutex);
  struct stat st{};
  if (::fstat(c.fd, &st) == 0) c.way = way_for(c, st);
  // An exit on a lost X connection still hands on what the reader takes.
  std::atexit(write_at_exit);
}

void console_out_print(const char* format, ...) {
  std::string& r = console_out.report;
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0 && size_t(n) < sizeof small) {
    r.append(small, size_t(n));
  } else if (n > 0) {
    size_t at = r.size();
    r.resize(at + size_t(n) + 1);
    std::vsnprintf(&r[at], size_t(n) + 1, format, again);
    r.resize(at + size_t(n));
  }
  va_end(again);
  va_end(args);
}

void console_out_flush() {
  ConsoleOut& c = console_out;
  std::lock_guard<std::mutex> hold(c.mutex);
  if (!c.gone) c.held += c.report;
  c.report.clear();
  write_held(c, false);
}

void console_out_write() {
  std::lock_guard<std::mutex> hold(console_out.mutex);
  write_held(console_out, false);
}

void console_out_finish() {
  std::lock_guard<std::mutex> hold(console_out.mutex);
  write_held(console_out, true);
}

int console_out_pending_fd() {
  std::lock_guard<std::mutex> hold(console_out.mutex);
  return console_out.held.empty() ? -1 : console_out.fd;
}

// The lock is not held across the wait, so a signal's end of the program
// on the worker can still write what it may.
void console_out_drain(double limit_s) {
  const double end = monotonic_seconds() + limit_s;
  for (;;) {
    console_out_write();
    int fd = console_out_pending_fd();
    double left_s = end - monotonic_seconds();
    if (fd < 0 || !(left_s > 0)) return;
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, int(std::ceil(std::min(left_s, 1.0) * 1000.0)));
  }
}
