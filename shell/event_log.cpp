// The CSV event log. Rows go out through a plain descriptor, each built in
// full first and handed to one write(): nothing waits in a user-space buffer,
// and a process killed between rows never leaves half a row in the file.
#include "shell/event_log.h"

#include "shell/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Static: write_shutdown runs from atexit, which passes no pointer.
SharedLog process_log;

namespace {

// Appends all of bytes or none of them: when the disk fills up in the
// middle, the part that went out is cut off again, so the file never holds
// half a row for the next row (or the next run) to be glued onto. On
// failure errno tells why.
bool append_whole(int fd, const std::string& bytes) {
  SigpipeGuard reader_may_leave;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == bytes.size()) return true;
  int why = errno;
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (done > 0 && end >= off_t(done)) {
    int ignored = ::ftruncate(fd, end - off_t(done));
    (void)ignored;
  }
  errno = why;
  return false;
}

std::string utc_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(text, n);
}

struct HeaderCheck {
  bool present = false;        // the first line is our header
  bool differs = false;        // there is a first line and it is another one
  bool unterminated = false;   // the file's last byte is not a line feed
  std::string first_line;
};

// The last byte decides whether appended rows would be glued onto the
// previous line (a header saved without its line feed, say).
bool ends_without_newline(FILE* f) {
  if (std::fseek(f, -1, SEEK_END) != 0) return false;
  return std::fgetc(f) != '\n';
}

// Only a regular file has a first line to read: a FIFO or a terminal
// would wait for input that may never come.
HeaderCheck check_header(const std::string& path, const std::string& expected) {
  HeaderCheck check;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return check;
  FILE* f = fd_is_regular(fd) ? ::fdopen(fd, "r") : nullptr;
  if (!f) {
    ::close(fd);
    return check;
  }
  char line[4096];
  if (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
    check.first_line.assign(line, len);
    check.present = check.first_line == expected;
    check.differs = !check.present;
    if (check.present) check.unterminated = ends_without_newline(f);
  }
  std::fclose(f);
  return check;
}

}  // namespace

std::string event_log_expected_header(const std::vector<std::string>& columns) {
  std::string header = "timestamp,app,event";
  for (const std::string& c : columns) header += "," + c;
  return header;
}

namespace {

std::string different_header_message(const std::string& path,
                                     const HeaderCheck& check,
                                     const std::string& expected) {
  return "logging file " + path + " exists with different header '" +
         check.first_line + "', expected '" + expected +
         "'; refusing to append/truncate";
}

std::string system_message(const char* what, const std::string& path) {
  return std::string(what) + path + ": " + std::strerror(errno);
}

// Instances starting on one log take turns from the header check to the
// end of the header write. flock, not fcntl: a POSIX lock would go with
// the close of the reading descriptor in check_header. The lock only keeps
// the header single, so where there is none to be had (a file system
// without locks, a holder stuck for seconds) the start goes on without it.
constexpr int header_lock_tries = 300;
constexpr useconds_t header_lock_pause_us = 10000;

void lock_for_header(int fd) {
  for (int i = 0; i < header_lock_tries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    usleep(header_lock_pause_us);
  }
}

// The log opened for appending, locked when it is a regular file. An
// instance that waited for the lock while another removed the file again
// (its header did not fit) opens the path anew rather than write into the
// removed file.
int open_locked(const std::string& path, bool& created) {
  constexpr int attempts = 10;
  for (int attempt = 1;; ++attempt) {
    int fd = open_for_writing(path, O_APPEND, 0644, created);
    if (fd < 0 || !fd_is_regular(fd)) return fd;
    lock_for_header(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_nlink > 0 || attempt == attempts)
      return fd;
    ::close(fd);
  }
}

}  // namespace

// A path that is not a regular file (a FIFO, a terminal, /dev/null) is a
// fresh stream: nothing is read from it and it gets the header. Such a
// descriptor stays non-blocking, so a reader that stops reading costs rows,
// never the program's progress; a row is written whole or not at all.
bool event_log_open(EventLog& log, const std::string& path,
                    const std::string& app,
                    const std::vector<std::string>& columns,
                    std::string& error) {
  log.app = app;
  log.columns = columns;
  make_parent_dirs(path);
  std::string expected = event_log_expected_header(columns);
  bool created = false;
  int fd = open_locked(path, created);
  if (fd < 0) {
    int why = errno;
    HeaderCheck check = check_header(path, expected);
    errno = why;
    error = check.differs ? different_header_message(path, check, expected)
                          : system_message("cannot open logging file ", path);
    return false;
  }
  HeaderCheck check;
  if (fd_is_regular(fd)) check = check_header(path, expected);
  if (check.differs) {
    error = different_header_message(path, check, expected);
    ::close(fd);
    return false;
  }
  // A log without its header (a full disk, say) would be refused by every
  // later run, so the program does not start on one.
  std::string preamble = (check.present ? "" : expected + "\n") +
                         (check.unterminated ? "\n" : "");
  if (!preamble.empty() && !append_whole(fd, preamble)) {
    error = system_message("cannot write logging file ", path);
    if (created) ::unlink(path.c_str());
    ::close(fd);
    return false;
  }
  ::flock(fd, LOCK_UN);
  log.fd = fd;
  return true;
}

void event_log_write_row(EventLog& log, const std::vector<std::string>& values,
                         const std::string& event) {
  if (log.fd < 0) return;
  std::string row = utc_timestamp() + "," + log.app + "," + event;
  for (size_t i = 0; i < log.columns.size(); ++i) {
    row += ',';
    if (i < values.size()) row += values[i];
  }
  row += '\n';
  // Write errors are not reported: the program goes on without its log.
  (void)append_whole(log.fd, row);
}

void event_log_shutdown(EventLog& log) {
  if (log.fd < 0) return;
  event_log_write_row(log, {}, "shutdown");
  ::close(log.fd);
  log.fd = -1;
}

void shared_log_write_row(SharedLog& shared,
                          const std::vector<std::string>& values,
                          const std::string& event) {
  std::lock_guard<std::mutex> hold(shared.mutex);
  event_log_write_row(shared.log, values, event);
}

void write_shutdown() {
  std::lock_guard<std::mutex> hold(process_log.mutex);
  event_log_shutdown(process_log.log);
}

EventLog::~EventLog() { event_log_shutdown(*this); }

std::vector<std::string> read_memory_metrics_from(const std::string& path) {
  long values[3] = {0, 0, 0};
  static const char* const keys[3] = {"MemAvailable", "MemFree", "SwapFree"};
  std::string text;
  small_text_read(path, kernel_text_bound, text);  // empty unless read
  char line[256];
  for (size_t at = 0; text_line_next(text, at, line, sizeof line);) {
    char key[64];
    long v = 0;
    if (std::sscanf(line, "%63[^:]: %ld", key, &v) != 2) continue;
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(key, keys[i]) == 0) values[i] = v;
  }
  return {std::to_string(values[0]), std::to_string(values[1]),
          std::to_string(values[2])};
}

std::vector<std::string> read_memory_metrics() {
  return read_memory_metrics_from("/proc/meminfo");
}

void make_parent_dirs(const std::string& path) {
  size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return;
  std::string dir = path.substr(0, last);
  std::string prefix;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') {
      prefix += dir[i];
      continue;
    }
    if (prefix.empty()) {
      prefix = "/";
      continue;
    }
    // Failures (it exists, no permission) show up when the file is opened.
    if (prefix != ".") ::mkdir(prefix.c_str(), 0777);
    prefix += '/';
  }
}
