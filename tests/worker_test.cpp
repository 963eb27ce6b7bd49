// The worker's schedule on its own, and the real binary's CSV rows around
// termination signals and screenshots.
#include <gtest/gtest.h>

#include <cfloat>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/worker.h"
#include "tests/support.h"

using namespace testsupport;

TEST(worker_test, next_sample_time_skips_what_a_stall_missed) {
  struct Case {
    double next, elapsed, interval, want;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, 1.0},    // on time
      {0.5, 0.7, 0.5, 1.0},    // a little late: keep the grid
      {1.0, 1.5, 0.5, 2.0},    // a whole interval behind: restart from now
      {1.0, 4.0, 0.5, 4.5},    // a 3 s stall gives one row, not six
      {5.0, 5.0, 5.0, 10.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(worker_next_sample_time(c.next, c.elapsed, c.interval), c.want)
        << c.next << " " << c.elapsed << " " << c.interval;
}

TEST(worker_test, wait_is_until_the_first_thing_due) {
  struct Case {
    bool logging, screenshot;
    double next, elapsed, want;
  };
  const Case cases[] = {
      {true, true, 1.5, 1.0, 0.5},   // sample before the settle delay
      {true, true, 2.5, 1.0, 1.0},   // settle delay first
      {true, true, 2.0, 1.2, 0.8},
      {false, true, 0.0, 0.3, 1.7},
      {true, false, 10.0, 5.0, 5.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(worker_wait(c.logging, c.screenshot, c.next, c.elapsed), c.want);
}

TEST(worker_test, deadline_carries_and_stays_representable) {
  const timespec now{1000, 900000000};
  struct Case {
    double wait;
    long long sec;
    long nsec;
  };
  const Case cases[] = {
      {0.25, 1001, 150000000},
      {2.0, 1002, 900000000},
      {0.0, 1000, 900000000},
      {-1.0, 1000, 900000000},
      // Huge finite intervals are cut to one 2^31 s sleep; the loop re-checks.
      {1e300, 1000 + 2147483648LL, 900000000},
      {DBL_MAX, 1000 + 2147483648LL, 900000000},
  };
  for (const Case& c : cases) {
    timespec d = worker_deadline(now, c.wait);
    EXPECT_EQ(d.tv_sec, c.sec) << c.wait;
    EXPECT_EQ(d.tv_nsec, c.nsec) << c.wait;
  }
}

// Below a millisecond the due time would stop advancing (or advance
// faster than the clock the worker reads), so such intervals are taken as
// one millisecond.
TEST(worker_test, intervals_below_a_millisecond_are_taken_as_one) {
  struct Case {
    double requested, used;
  };
  const Case cases[] = {
      {1e-300, 0.001}, {1e-9, 0.001}, {0.0005, 0.001}, {0.001, 0.001},
      {0.0015, 0.0015}, {0.5, 0.5},   {5.0, 5.0},      {1e300, 1e300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worker_interval(c.requested), c.used) << c.requested;
    double next = worker_next_sample_time(1e6, 1e6, worker_interval(c.requested));
    EXPECT_GT(next, 1e6) << c.requested;
  }
}

TEST(worker_test, poll_timeout_rounds_up_and_caps) {
  EXPECT_EQ(worker_poll_timeout_ms(0.0004), 1);
  EXPECT_EQ(worker_poll_timeout_ms(1.5), 1501);
  EXPECT_EQ(worker_poll_timeout_ms(2147483.0), 2147483001);
  EXPECT_EQ(worker_poll_timeout_ms(2147483.5), 2147483647);
  EXPECT_EQ(worker_poll_timeout_ms(1e300), 2147483647);
}

// ---- the real binary
namespace {

// The event word of every row after the header.
std::vector<std::string> log_events(const std::string& path) {
  std::istringstream in(read_file(path));
  std::string line;
  std::vector<std::string> events;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      EXPECT_EQ(line, "timestamp,app,event,mem_available_kb,mem_free_kb,swap_free_kb");
      header = false;
      continue;
    }
    size_t a = line.find(',');
    size_t b = line.find(',', a + 1);
    EXPECT_EQ(line.substr(a + 1, b - a - 1), "pagetrace");
    events.push_back(line.substr(b + 1, line.find(',', b + 1) - b - 1));
  }
  return events;
}

// Lenient, for polling while the program may be mid-write.
int rows_so_far(const std::string& path) {
  std::string text = read_file(path);
  int n = 0;
  for (size_t at = 0; (at = text.find(",pagetrace,sample,", at)) != std::string::npos; ++at)
    ++n;
  return n;
}

int count(const std::vector<std::string>& v, const std::string& s) {
  int n = 0;
  for (const auto& e : v) n += e == s;
  return n;
}

// User plus system CPU time of a running process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoll(field);
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

RunOptions gui(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  o.display = shared_xvfb().display();
  return o;
}

// Rows, in order: header, samples, then exactly one shutdown row.
void expect_samples_then_shutdown(const std::vector<std::string>& events,
                                  int min_samples, int max_samples) {
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "shutdown");
  EXPECT_EQ(count(events, "shutdown"), 1);
  int samples = count(events, "sample");
  EXPECT_EQ(samples + 1, int(events.size()));
  EXPECT_GE(samples, min_samples);
  EXPECT_LE(samples, max_samples);
}

}  // namespace

// SIGINT and SIGTERM end with 0. A hangup and a reader that went away end
// the run the same way, then by the signal itself, so the shell still sees
// 129 or 141.
TEST(worker_test, termination_signal_writes_one_shutdown_row) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    int sig, status, ended_by;
  };
  const Case cases[] = {
      {SIGINT, 0, 0}, {SIGTERM, 0, 0}, {SIGHUP, -1, SIGHUP}, {SIGPIPE, -1, SIGPIPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    std::string log = make_temp_dir() + "/logs/run/a.csv";
    Child child = spawn(gui({"--logging", log, "--interval", "0.1"}));
    // The immediate row, then at least two on the interval.
    EXPECT_TRUE(eventually([&] { return rows_so_far(log) >= 3; }, 20));
    RunResult r = stop_child(child, c.sig, 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, c.ended_by);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    expect_samples_then_shutdown(log_events(log), 3, 1000);
  }
}

// A huge interval must neither overflow into an immediate wake-up nor stop
// the signal from ending the process.
TEST(worker_test, huge_interval_writes_only_the_first_row) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string log = make_temp_dir() + "/a.csv";
  Child c = spawn(gui({"--logging", log, "--interval", "1e300"}));
  EXPECT_TRUE(eventually([&] { return rows_so_far(log) == 1; }, 20));
  sleep_s(0.5);
  RunResult r = stop_child(c, SIGTERM, 10);
  EXPECT_EQ(r.status, 0);
  expect_samples_then_shutdown(log_events(log), 1, 1);
}

TEST(worker_test, screenshot_run_logs_samples_then_shutdown) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string dir = make_temp_dir();
  std::string log = dir + "/a.csv", png = dir + "/s.png";
  RunResult r = run(gui({"--screenshot", png, "--logging", log, "--interval", "0.5"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "screenshot written to " + png + "\n");
  EXPECT_TRUE(file_exists(png));
  // Rows fall due at 0, 0.5, 1.0 and 1.5 s; none at or after the 2 s mark.
  expect_samples_then_shutdown(log_events(log), 2, 4);
}

TEST(worker_test, signal_during_settle_delay_ends_without_screenshot) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string dir = make_temp_dir();
  std::string log = dir + "/a.csv", png = dir + "/s.png";
  Child c = spawn(gui({"--screenshot", png, "--logging", log, "--interval", "60"}));
  EXPECT_TRUE(eventually([&] { return rows_so_far(log) == 1; }, 20));
  RunResult r = stop_child(c, SIGTERM, 10);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(file_exists(png));
  expect_samples_then_shutdown(log_events(log), 1, 1);
}

TEST(worker_test, failed_screenshot_exits_1_after_the_shutdown_row) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string dir = make_temp_dir();
  std::string log = dir + "/a.csv", png = dir + "/a.csv/s.png";
  // The log is a file, so no directory of that name can hold the picture.
  RunResult r = run(gui({"--screenshot", png, "--logging", log, "--interval", "60"}));
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: cannot write screenshot " + png + "\n");
  EXPECT_FALSE(file_exists(png));
  expect_samples_then_shutdown(log_events(log), 1, 1);
}

// `pagetrace --logging FILE | head -1`: head leaves after the first line and
// the next sample line meets a closed pipe.
TEST(worker_test, closed_standard_output_ends_with_the_shutdown_row) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string log = make_temp_dir() + "/a.csv";
  RunOptions o = gui({"-c", "\"$@\" | head -1; exit ${PIPESTATUS[0]}", "bash",
                      PAGETRACE_BIN, "--logging", log});
  o.program = "/bin/bash";
  RunResult r = run(o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 128 + SIGPIPE);
  EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
  EXPECT_EQ(r.err, "");
  expect_samples_then_shutdown(log_events(log), 1, 1000);
}

// Whatever tiny interval is asked for, the worker writes at most about one
// row per millisecond and sleeps in between instead of spinning.
TEST(worker_test, tiny_intervals_neither_flood_the_log_nor_spin) {
  ASSERT_TRUE(shared_xvfb().ok());
  for (const char* interval : {"1e-300", "1e-9", "0.01"}) {
    SCOPED_TRACE(interval);
    std::string log = make_temp_dir() + "/a.csv";
    Child c = spawn(gui({"--logging", log, "--interval", interval}));
    EXPECT_TRUE(eventually([&] { return rows_so_far(log) >= 1; }, 20));
    double t0 = now_s(), cpu0 = cpu_seconds(c.pid);
    int rows0 = rows_so_far(log);
    sleep_s(2.0);
    double wall = now_s() - t0, cpu = cpu_seconds(c.pid) - cpu0;
    int rows = rows_so_far(log) - rows0;
    RunResult r = stop_child(c, SIGTERM, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_LE(rows, 1500 * wall + 50);
    EXPECT_LT(cpu, 0.5 * wall);
    expect_samples_then_shutdown(log_events(log), 2, 100000);
  }
}

// A capture larger than the memory the process may have is a failed
// screenshot like any other; the same limit leaves a normal one alone.
TEST(worker_test, capture_without_memory_fails_after_the_shutdown_row) {
#ifdef PT_ASAN_BUILD
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit";
#endif
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    const char* geometry;
    int status;
    bool written;
    const char* err;  // "" : the confirmation line
  };
  const Case cases[] = {
      {"7680x4320", 1, false, "error: not enough memory for the screenshot\n"},
      {"960x680", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    std::string dir = make_temp_dir();
    std::string log = dir + "/a.csv", png = dir + "/s.png";
    // 64 MB of address space: plenty for the program, far short of the
    // 100 MB picture of the largest window.
    RunOptions o = gui({"-c", "ulimit -v 65536 && exec \"$@\"", "sh", PAGETRACE_BIN,
                        "--geometry", c.geometry, "--screenshot", png,
                        "--logging", log, "--interval", "60"});
    o.program = "/bin/sh";
    RunResult r = run(o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, *c.err ? std::string(c.err) : "screenshot written to " + png + "\n");
    EXPECT_EQ(file_exists(png), c.written);
    expect_samples_then_shutdown(log_events(log), 1, 1);
  }
}
