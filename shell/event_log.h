// CSV event log of memory metrics: header check, sample and shutdown rows.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct EventLog {
  int fd = -1;  // open exactly while >= 0
  std::string app;
  std::vector<std::string> columns;
  EventLog() = default;
  // One owner of the descriptor: a copy would close it and write a second
  // shutdown row.
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();  // writes the shutdown row (without the lock) if still open
};

// A log that more than one thread writes, with the lock that guards every
// write to it. The lock comes first, so it is destroyed after the log.
struct SharedLog {
  std::mutex mutex;
  EventLog log;
};

// The program's log: the worker's samples, the one shutdown row.
extern SharedLog process_log;

// ---- log operations (I/O: result + message)
std::string event_log_expected_header(const std::vector<std::string>& columns);
bool event_log_open(EventLog& log, const std::string& path,
                    const std::string& app,
                    const std::vector<std::string>& columns,
                    std::string& error);
// Caller holds the log's lock. Does nothing when the log is closed.
void event_log_write_row(EventLog& log, const std::vector<std::string>& values,
                         const std::string& event);
// Caller holds the log's lock (or is the only user left). Writes the
// "shutdown" row and closes; does nothing when the log is closed.
void event_log_shutdown(EventLog& log);
// event_log_write_row under the lock.
void shared_log_write_row(SharedLog& shared,
                          const std::vector<std::string>& values,
                          const std::string& event);
// Takes the lock; writes the one "shutdown" row of process_log and closes
// it. Later calls do nothing. Registered with atexit.
void write_shutdown();

// ---- helpers
// MemAvailable, MemFree and SwapFree in kB; 0 for each that is not there,
// all of them when the file cannot be read or goes on past
// kernel_text_bound.
std::vector<std::string> read_memory_metrics();  // /proc/meminfo
std::vector<std::string> read_memory_metrics_from(const std::string& path);
void make_parent_dirs(const std::string& path);
