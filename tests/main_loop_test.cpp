// The main loop as a user meets it: samples on time whatever input comes,
// a window that keeps answering whoever reads its output, and the signals a
// shell set aside. The real binary runs on private X servers, reading
// counter files the test puts in place of the kernel's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// The shared server, a client of it to find and drive the window, and
// counter files in place of the kernel's (skipped where they cannot be).
class main_loop_test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shared_xvfb().ok());
    ASSERT_NE(o.d, nullptr);
    if (std::string why = still_counters().unavailable(); !why.empty())
      GTEST_SKIP() << why;
  }
  Observer o;
};

}  // namespace

// Sample n is due n seconds after the watch starts, whether the pointer
// keeps moving over the graph (ten motions a second) or nothing happens
// (a window on a server of its own, away from the storm).
TEST_F(main_loop_test, samples_come_on_the_second_at_rest_and_under_a_pointer_storm) {
  CounterFixtures f = still_counters();
  Xvfb quiet;
  ASSERT_TRUE(quiet.ok());
  RunOptions at_rest = f.run_with(PAGETRACE_BIN);
  at_rest.display = quiet.display();
  Program storm(f.run_with(PAGETRACE_BIN)), rest(at_rest);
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
TEST_F(main_loop_test, signals_ignored_at_start_stay_ignored) {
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
TEST_F(main_loop_test, fifos_over_the_counter_files_count_as_unreadable) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CounterFixtures f = still_counters();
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

namespace {

constexpr int selftest_x = 622, selftest_y = 562;  // "Run selftest"
constexpr int reports = 20;  // self-test reports, ~1.4 KB each

// Reads what the descriptor gives until `done` says so and nothing more
// comes; a pty's master reads with the terminal's line ends.
std::string read_until(int fd, const std::function<bool()>& done) {
  std::string text;
  double end = now_s() + 30;
  while (now_s() < end) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 100) <= 0) {
      if (done()) break;
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
    text.erase(at, 1);
  return text;
}

// Every line once, in order: the start's line, samples one a second, and
// the self-test reports whole, whatever came between them.
void expect_every_line(const std::string& out) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  std::vector<std::string> times = sample_times(out);
  EXPECT_EQ(times, on_the_second(int(times.size())));
  std::string rest;
  for (const std::string& line : lines_of(out))
    if (line.rfind("t=", 0) != 0) rest += line + "\n";
  const std::string head = swap_line, tail = "SELFTEST OK\n";
  ASSERT_EQ(rest.rfind(head + "pagetrace --selftest\n", 0), 0u) << out;
  size_t end = rest.find(tail);
  ASSERT_NE(end, std::string::npos) << out;
  std::string report = rest.substr(head.size(), end + tail.size() - head.size());
  std::string want = head;
  for (int i = 0; i < reports; ++i) want += report;
  EXPECT_EQ(rest, want);
}

// Where standard output goes: a FIFO whose reader holds off, or a
// terminal whose output is stopped as by Ctrl-S.
struct StalledReader {
  std::string path;
  int read_fd = -1;   // the FIFO's read end, or the pty's master
  int slave_fd = -1;  // the pty's slave, for its flow control
  explicit StalledReader(bool terminal, const std::string& dir) {
    if (terminal) {
      read_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (read_fd < 0 || ::grantpt(read_fd) != 0 || ::unlockpt(read_fd) != 0) return;
      ::fcntl(read_fd, F_SETFD, FD_CLOEXEC);
      path = ::ptsname(read_fd);
      slave_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ::tcflow(slave_fd, TCOOFF);
      return;
    }
    path = dir + "/out";
    if (::mkfifo(path.c_str(), 0644) != 0) return;
    // Not inherited: the program must not be a reader of its own output.
    read_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(read_fd, F_SETPIPE_SZ, 4096);  // full after a few reports
  }
  ~StalledReader() {
    if (read_fd >= 0) ::close(read_fd);
    if (slave_fd >= 0) ::close(slave_fd);
  }
  bool ok() const { return read_fd >= 0 && (path.rfind("/dev/", 0) != 0 || slave_fd >= 0); }
};


// The program writing into `reader`, logging into f.dir/f.csv unless told
// not to, with its window up and more self-test reports printed than the
// reader has room for; nullptr when the window never showed.
std::unique_ptr<Program> start_filled(const CounterFixtures& f,
                                      const StalledReader& reader, bool logging,
                                      Observer& o, unsigned long& w) {
  RunOptions ro = f.run_with("/bin/sh");
  ro.args.insert(ro.args.end(), {"-c", "t=$1; shift; exec \"$0\" \"$@\" >\"$t\"",
                                 PAGETRACE_BIN, reader.path});
  if (logging) ro.args.insert(ro.args.end(), {"--logging", f.dir + "/f.csv"});
  auto p = std::make_unique<Program>(ro);
  w = wait_for_window(o.d, window_name, 20);
  if (!w) return nullptr;
  sleep_s(1.5);  // a sample or two
  std::vector<std::string> clicks = pointer_to(o.d, w, selftest_x, selftest_y);
  clicks.insert(clicks.end(), {"click", "--repeat", std::to_string(reports),
                               "--delay", "20", "1"});
  if (!xdotool(clicks)) return nullptr;
  return p;
}

bool log_closed(const CounterFixtures& f) {
  return eventually([&] {
    return count_of(read_file(f.dir + "/f.csv"), ",pagetrace,shutdown,,,") == 1;
  }, 10);
}

}  // namespace

// Standard output not being read never stops the window: it keeps
// sampling and answering, and closes at once, with the log's shutdown row.
// The lines wait in the program, in order; it ends when its reader has
// taken them all, or by the broken pipe when the reader leaves instead.
TEST_F(main_loop_test, a_stalled_reader_never_stops_the_window) {
  enum Then { reads_all, leaves, resumes };
  struct Case {
    const char* name;
    bool terminal;
    Then then;
  };
  const Case cases[] = {
      {"pipe read only after the close", false, reads_all},
      {"pipe left unread", false, leaves},
      {"terminal paused", true, resumes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CounterFixtures f = still_counters();
    StalledReader reader(c.terminal, f.dir);
    ASSERT_TRUE(reader.ok());
    unsigned long w = 0;
    std::unique_ptr<Program> p = start_filled(f, reader, c.then != leaves, o, w);
    ASSERT_TRUE(p);
    send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
    EXPECT_TRUE(eventually([&] { return find_window(o.d, window_name) == 0; }, 10));
    if (c.then != leaves) {
      EXPECT_TRUE(log_closed(f));
    }
    EXPECT_TRUE(p->running());  // its lines are still held
    if (c.then == leaves) {
      ::close(reader.read_fd);
      reader.read_fd = -1;
      RunResult r = p->wait();
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, SIGPIPE);
      continue;
    }
    if (c.then == resumes) ::tcflow(reader.slave_fd, TCOON);
    std::string out = read_until(reader.read_fd, [&] { return !p->running(); });
    RunResult r = p->wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    expect_every_line(out);
  }
}

// A termination signal ends the run as ever, with the log's shutdown row,
// without waiting for the reader: it gets what it has room for at that
// moment, in whole lines.
TEST_F(main_loop_test, a_signal_ends_the_run_whatever_the_reader_does) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal paused, SIGINT" : "pipe unread, SIGTERM");
    CounterFixtures f = still_counters();
    StalledReader reader(terminal, f.dir);
    ASSERT_TRUE(reader.ok());
    unsigned long w = 0;
    std::unique_ptr<Program> p = start_filled(f, reader, true, o, w);
    ASSERT_TRUE(p);
    RunResult r = p->stop(terminal ? SIGINT : SIGTERM);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(log_closed(f));
    if (terminal) ::tcflow(reader.slave_fd, TCOON);
    // A paused terminal takes nothing; a full pipe had room for a few
    // reports before it filled.
    std::string out = read_until(reader.read_fd, [] { return true; });
    if (!terminal) {
      EXPECT_EQ(out.rfind(swap_line, 0), 0u) << out;
    }
    if (!out.empty()) {
      EXPECT_EQ(out.back(), '\n') << out;
    }
  }
}

// A screenshot into a FIFO whose reader never reads holds neither the
// window nor the end: a close takes the window away at once, a signal ends
// the run as ever, both with the log's shutdown row.
TEST_F(main_loop_test, a_screenshot_nobody_reads_holds_nothing_up) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "window closed" : "SIGTERM");
    std::string dir = make_temp_dir();
    std::string fifo = dir + "/shot.png", log = dir + "/f.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    RunOptions ro;
    ro.display = shared_xvfb().display();
    ro.args = {"--screenshot", fifo, "--logging", log};
    Program p(ro);
    unsigned long w = wait_for_window(o.d, window_name, 20);
    ASSERT_NE(w, 0u);
    sleep_s(3.5);  // the settle delay, the capture, and a pipe full of PNG
    ASSERT_TRUE(p.running());
    if (close) send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
    RunResult r = close ? p.wait() : p.stop(SIGTERM);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(find_window(o.d, window_name), 0u);
    EXPECT_EQ(count_of(read_file(log), ",pagetrace,shutdown,,,"), 1u);
    ::close(reader);
  }
}

namespace {

// The CPU time the process has used, in clock ticks; -1 once it is gone.
long cpu_ticks(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream rest(stat.substr(end + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// True once the process has used no CPU for a while: the input it was sent
// is all taken in.
bool goes_idle(pid_t pid, double timeout_s) {
  long last = -2;
  int still = 0;
  return eventually([&] {
    long now = cpu_ticks(pid);
    still = now == last ? still + 1 : 0;
    last = now;
    return still >= 8;
  }, timeout_s);
}

}  // namespace

// Ten thousand characters typed into the "Top:" entry are taken in as fast
// as short texts are, and the window then closes at once with the log's
// shutdown row.
TEST_F(main_loop_test, a_long_top_entry_leaves_the_window_answering) {
  CounterFixtures f = still_counters();
  RunOptions o = f.run_with(PAGETRACE_BIN);
  o.args.insert(o.args.end(), {"--logging", f.dir + "/f.csv", "--interval", "60"});
  Program p(o);
  unsigned long w = wait_for_window(this->o.d, window_name, 20);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(p.prints(swap_line));
  ASSERT_TRUE(click_at(this->o.d, w, 100, 562));  // the entry
  ASSERT_TRUE(goes_idle(p.child.pid, 20));
  std::vector<unsigned> field = window_pixels(this->o.d, w, 70, 545, 60, 34);
  unsigned key = XKeysymToKeycode(this->o.d, XStringToKeysym("1"));
  for (int i = 0; i < 10000; ++i) {
    XTestFakeKeyEvent(this->o.d, key, True, CurrentTime);
    XTestFakeKeyEvent(this->o.d, key, False, CurrentTime);
    if (i % 500 == 0) XSync(this->o.d, False);
  }
  XSync(this->o.d, False);
  ASSERT_TRUE(goes_idle(p.child.pid, 20));
  EXPECT_NE(window_pixels(this->o.d, w, 70, 545, 60, 34), field);  // typed
  send_wm_protocol(this->o.d, w, "WM_DELETE_WINDOW");
  RunResult r = p.wait();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(log_closed(f));
}
