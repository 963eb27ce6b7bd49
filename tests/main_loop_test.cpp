// The main loop as a user meets it: samples on time whatever input comes,
// a window that keeps answering whoever reads its output, and the signals a
// shell set aside. The real binary runs on private X servers, reading
// counter files the test puts in place of the kernel's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "tests/support.h"

using namespace testsupport;

namespace {

const char* const window_name = "pagetrace - quadrille";
const char* const swap_line = "swap total: 2097152 kB\n";

// Counters that never move: every sample reads 0 KB/s.
CounterFixtures still_counters() {
  return CounterFixtures("nr_free_pages 1\npswpin 100\npswpout 200\n",
                         "MemTotal:        8000000 kB\nSwapTotal:       2097152 kB\n");
}

// The printed time of each sample line, as printed ("  12.0").
std::vector<std::string> sample_times(const std::string& out) {
  static const std::regex line_re(R"(t=(.{6})s  in  .*)");
  std::vector<std::string> times;
  std::smatch m;
  for (const std::string& line : lines_of(out))
    if (std::regex_match(line, m, line_re)) times.push_back(m[1]);
  return times;
}

// The first n printed times when sample k comes at k seconds.
std::vector<std::string> on_the_second(int n) {
  std::vector<std::string> times;
  for (int k = 1; k <= n; ++k) {
    char t[16];
    std::snprintf(t, sizeof t, "%6.1f", double(k));
    times.push_back(t);
  }
  return times;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++n;
  return n;
}

std::vector<std::string> first(std::vector<std::string> v, size_t n) {
  if (v.size() > n) v.resize(n);
  return v;
}

}  // namespace

// Sample n is due n seconds after the watch starts, whether the pointer
// keeps moving over the graph (ten motions a second) or nothing happens
// (a window on a server of its own, away from the storm).
TEST(main_loop_test, samples_come_on_the_second_at_rest_and_under_a_pointer_storm) {
  ASSERT_TRUE(shared_xvfb().ok());
  CounterFixtures f = still_counters();
  if (std::string why = f.unavailable(); !why.empty()) GTEST_SKIP() << why;
  Xvfb quiet;
  ASSERT_TRUE(quiet.ok());
  RunOptions at_rest = f.run_with(PAGETRACE_BIN);
  at_rest.display = quiet.display();
  Program storm(f.run_with(PAGETRACE_BIN)), rest(at_rest);
  Observer o;
  ASSERT_NE(o.d, nullptr);
  unsigned long w = wait_for_window(o.d, window_name, 20);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(storm.prints(swap_line));
  ASSERT_TRUE(rest.prints(swap_line));
  for (int i = 0; i < 205; ++i) {
    ASSERT_TRUE(fake_motion(o.d, w, 300 + 40 * (i % 2), 195));
    sleep_s(0.1);
  }
  std::vector<std::string> stormy = sample_times(storm.out());
  std::vector<std::string> quiet_times = sample_times(rest.out());
  EXPECT_GE(stormy.size(), 20u) << storm.out();
  EXPECT_EQ(first(stormy, 20), first(on_the_second(20), stormy.size()));
  EXPECT_GE(quiet_times.size(), 20u) << rest.out();
  EXPECT_EQ(first(quiet_times, 20), first(on_the_second(20), quiet_times.size()));
}

// A signal the shell set to be ignored before the program started (nohup,
// a background job's SIGINT) stays ignored with --logging too; the others
// still end the run with the log's shutdown row.
TEST(main_loop_test, signals_ignored_at_start_stay_ignored) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    const char* name;
    std::vector<std::string> command;  // the program and its first words
    int ignored;
  };
  const Case cases[] = {
      {"nohup", {"/usr/bin/nohup", PAGETRACE_BIN}, SIGHUP},
      {"trap '' INT",
       {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", PAGETRACE_BIN},
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = make_temp_dir() + "/f.csv";
    RunOptions o;
    o.display = shared_xvfb().display();
    o.program = c.command[0];
    o.args.assign(c.command.begin() + 1, c.command.end());
    o.args.insert(o.args.end(), {"--logging", log});
    Program p(o);
    ASSERT_TRUE(eventually([&] { return lines_of(read_file(log)).size() >= 2; }, 20));
    size_t mark = p.out().size();
    kill(p.child.pid, c.ignored);
    // The next sample comes after the signal was taken, or not at all.
    EXPECT_NE(p.line_after(mark, "t="), "");
    EXPECT_TRUE(p.running());
    EXPECT_EQ(count_of(read_file(log), ",pagetrace,shutdown,,,"), 0u);
    RunResult r = p.stop(SIGTERM);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_of(read_file(log), ",pagetrace,shutdown,,,"), 1u);
  }
}

// A FIFO without a writer in place of a counter file gives nothing, which
// is as good as unreadable; it never holds up the start, the worker's log
// rows or the close.
TEST(main_loop_test, fifos_over_the_counter_files_count_as_unreadable) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    const char* name;
    bool vmstat;  // else meminfo
    std::string first_line;
  };
  const Case cases[] = {
      {"/proc/vmstat", true,
       "pagetrace: /proc/vmstat unreadable and --mock not given; nothing to graph\n"},
      {"/proc/meminfo", false, "t=   1.0s"},
  };
  Observer o;
  ASSERT_NE(o.d, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CounterFixtures f = still_counters();
    if (std::string why = f.unavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string& fifo = c.vmstat ? f.vmstat : f.meminfo;
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string log = f.dir + "/f.csv";
    RunOptions ro = f.run_with(PAGETRACE_BIN);
    ro.args.insert(ro.args.end(), {"--logging", log});
    Program p(ro);
    ASSERT_TRUE(p.prints(c.first_line)) << p.out();
    EXPECT_EQ(p.out().rfind(c.first_line, 0), 0u) << p.out();
    unsigned long w = wait_for_window(o.d, window_name, 20);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return lines_of(read_file(log)).size() >= 2; }, 20));
    send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
    RunResult r = p.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(read_file(log), ",pagetrace,shutdown,,,"), 1u);
  }
}
