// The pressure line: its readings from fixture files, the spread-out process
// scan over a fixture /proc tree, every text the line can show, and the
// scan against a real process with swap where the machine allows one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/pressure.h"
#include "app/pressure_testing.h"
#include "tests/scoped.h"
#include "tests/support.h"

using testsupport::write_file;

namespace {

using scoped::fresh_dir;

// A clock the tests set; each reading moves it on by `fake_tick`, which
// stands for the time a step's work takes.
double fake_now = 0;
double fake_tick = 0;
// Returns the time before moving it on, so the first reading is the value a test has set: from 100
// with a tick of 0.002 the readings run 100, 100.002, 100.004. Both variables outlive a test, so a
// test sets them before it steps a scan.
double fake_clock() {
  double t = fake_now;
  fake_now += fake_tick;
  return t;
}

// Only the totals vary. The averages are fixed and disagree with the shares the tests expect, so a
// reader that took avg10 instead of the growth of total would fail. Without a value for full, its
// line is left out altogether.
std::string pressure_text(uint64_t some, std::optional<uint64_t> full) {
  std::string text = "some avg10=1.00 avg60=0.50 avg300=0.10 total=" +
                     std::to_string(some) + "\n";
  if (full)
    text += "full avg10=0.40 avg60=0.20 avg300=0.05 total=" +
            std::to_string(*full) + "\n";
  return text;
}

// No value and zero are different cases: zero writes a VmSwap line that parses well, while no
// value leaves the line out, as in the status of a kernel thread.
std::string status_text(const std::string& name, std::optional<uint64_t> swap_kb) {
  std::string text = "Name:\t" + name +
                     "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t7\nPid:\t7\n";
  if (swap_kb)
    text += "VmRSS:\t    2048 kB\nVmSwap:\t" + std::to_string(*swap_kb) + " kB\n";
  return text + "Threads:\t1\nvoluntary_ctxt_switches:\t5\n";
}

// 2097148 - 1000000 = 1097148 kB are in use. The SwapCached line also starts with "Swap" and must
// not be taken for one of the other two.
const char* const meminfo_used =
    "MemTotal:  8000000 kB\nSwapCached:  0 kB\nSwapTotal:  2097148 kB\n"
    "SwapFree:   1000000 kB\n";
const char* const meminfo_unused =
    "MemTotal:  8000000 kB\nSwapTotal:  2097148 kB\nSwapFree:   2097148 kB\n";

// A /proc stand-in: one status file per process, and entries a real /proc
// may hold that are no process or no longer readable.
struct ProcTree {
  std::string root = fresh_dir();
  void add(int pid, const std::string& status) {
    std::string dir = root + "/" + std::to_string(pid);
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/status", status);
  }
  void add_user(int pid, const std::string& name, uint64_t kb) {
    add(pid, status_text(name, kb));
  }
  // None of these may reach the list. The entry "self" claims 999999 kB, so a scan that took a
  // name without digits for a process would show it among fixtures of a few thousand kB.
  void add_unreadable() {
    mkdir((root + "/90").c_str(), 0755);  // ended between listing and reading
    mkdir((root + "/91").c_str(), 0755);
    mkdir((root + "/91/status").c_str(), 0755);  // a read fails
    add(92, "Name:\tbroken\nVmSwap:\tabc kB\n");
    add(93, status_text("kthreadd", std::nullopt));  // no VmSwap at all
    mkdir((root + "/self").c_str(), 0755);
    write_file(root + "/self/status", status_text("self", 999999));
    write_file(root + "/94", "a file, not a process\n");
  }
};

// The huge time budget leaves only the number of reads to end a step. A test that wants slices by
// time sets its own budget afterwards.
SwapScan fixture_scan(const ProcTree& tree, const std::string& meminfo) {
  SwapScan s;
  s.proc_root = tree.root;
  s.meminfo = meminfo;
  s.clock = fake_clock;
  s.budget.max_step_s = 1e9;
  return s;
}

// Turns the state of a scan into the text a user would see, so tests compare words instead of
// fields. A scan that has not finished its first pass counts as measuring whatever else it holds,
// hence the check of done before listable. The stall part is fixed and then cut off.
std::string users_of(const SwapScan& s) {
  PressureLine l;
  l.stall = PressureLine::Stall::unavailable;
  l.users = !s.done ? PressureLine::Users::measuring
            : s.listable ? PressureLine::Users::known
                         : PressureLine::Users::unavailable;
  l.top = s.top;
  std::string text = pressure_line_text(l);
  return text.substr(text.find("most in swap"));
}

}  // namespace

// The line "some" decides whether the reading counts: without a valid total there the file is
// unreadable, even if "full" is fine. A bad "full" line costs only has_full. The key must match as
// a whole word, so "subtotal=7 total=9" gives 9.
TEST(pressure_test, pressure_file_cases) {
  const struct {
    const char* name;
    std::string text;
    bool readable, has_full;
    uint64_t some, full;
  } cases[] = {
      {"both", pressure_text(1234, 567), true, true, 1234, 567},
      {"some_only", pressure_text(1234, std::nullopt), true, false, 1234, 0},
      {"full_only", "full avg10=0.00 avg60=0.00 avg300=0.00 total=5\n", false, false, 0, 0},
      {"empty", "", false, false, 0, 0},
      {"no_total", "some avg10=0.00 avg60=0.00 avg300=0.00\n", false, false, 0, 0},
      {"letters", "some avg10=0.00 total=12ab\n", false, false, 0, 0},
      {"negative", "some total=-5\nfull total=5\n", false, false, 0, 0},
      {"bad_full", "some total=5\nfull total=x\n", true, false, 5, 0},
      {"subtotal_is_not_total", "some subtotal=7 total=9\n", true, false, 9, 0},
      {"max", "some total=18446744073709551615\n", true, false, UINT64_MAX, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PressureReading r = pressure_parse(c.text.c_str());
    EXPECT_EQ(r.readable, c.readable);
    EXPECT_EQ(r.has_full, c.has_full);
    // The zeros in the table for values that could not be read are fillers, so a number is
    // compared only where its flag promises one.
    if (c.readable) {
      EXPECT_EQ(r.some_us, c.some);
    }
    if (c.has_full) {
      EXPECT_EQ(r.full_us, c.full);
    }
  }
  EXPECT_FALSE(pressure_read(fresh_dir() + "/absent").readable);
}

// The share is the growth in microseconds over the elapsed time: 1000 to 251000 in 1 s is 0.25 s
// of stall, 25%. Growth of 1010000 in 1 s would be 101% and is held at 100. A total that went
// backwards, or a time step of zero or less, gives 0 instead of a wrapped or infinite value.
TEST(pressure_test, stall_share_cases) {
  const struct {
    uint64_t prev, cur;
    double dt, pct;
  } cases[] = {
      {1000, 251000, 1.0, 25.0}, {0, 100000, 2.0, 5.0}, {7, 7, 1.0, 0.0},
      {0, 1000000, 1.0, 100.0},  {0, 1010000, 1.0, 100.0},  // read apart
      {5000, 10, 1.0, 0.0},      {0, 500, 0.0, 0.0},        {0, 500, -1.0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(pressure_share(c.prev, c.cur, c.dt), c.pct)
        << c.prev << " -> " << c.cur << " in " << c.dt;
}

// A machine with no swap at all counts as unused, since total and free are both 0. A missing line
// or a number that does not parse is unknown, which is kept apart from unused.
TEST(pressure_test, swap_in_use_cases) {
  const struct {
    const char* name;
    const char* text;
    SwapUse use;
  } cases[] = {
      {"used", meminfo_used, SwapUse::used},
      {"unused", meminfo_unused, SwapUse::unused},
      {"no_swap", "SwapTotal: 0 kB\nSwapFree: 0 kB\n", SwapUse::unused},
      {"no_free_line", "SwapTotal: 10 kB\n", SwapUse::unknown},
      {"letters", "SwapTotal: 10 kB\nSwapFree: x kB\n", SwapUse::unknown},
      {"empty", "", SwapUse::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(swap_use_parse(c.text), c.use) << c.name;
  EXPECT_EQ(swap_use_read(fresh_dir() + "/absent"), SwapUse::unknown);
}

TEST(pressure_test, status_cases) {
  const struct {
    const char* what;
    std::string text;
    bool ok;
    const char* name;
    uint64_t kb;
  } cases[] = {
      {"swapped", status_text("firefox", 1536), true, "firefox", 1536},
      {"none_swapped", status_text("bash", 0), true, "bash", 0},
      {"blank_in_name", status_text("Web Content", 64), true, "Web Content", 64},
      {"kernel_thread", status_text("kthreadd", std::nullopt), false, "", 0},
      {"letters", "Name:\tx\nVmSwap:\t12abc kB\n", false, "", 0},
      {"no_name", "VmSwap:\t12 kB\n", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SwapUser u;
    // Stops the test on a mismatch, so the name and size below are compared only after a parse
    // that succeeded. After an expected failure the contents of u are not looked at.
    ASSERT_EQ(proc_status_parse(c.text.c_str(), u), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(u.name, c.name);
    EXPECT_EQ(u.kb, c.kb);
  }
}

// The unit is chosen by the rounded value, so "1024.0 MB" cannot appear: 1048524 kB is 1023.949 MB
// and stays at 1023.9, while 1048525 kB is 1023.9502 MB, would round to 1024.0 and becomes 1.0 GB.
// GB is the largest unit, so bigger sizes just grow in digits.
TEST(pressure_test, size_texts) {
  const struct {
    uint64_t kb;
    const char* text;
  } cases[] = {
      {1, "1.0 KB"},           {512, "512.0 KB"},
      {1023, "1023.0 KB"},     {1024, "1.0 MB"},
      {1536, "1.5 MB"},        {1075, "1.0 MB"},  // 1.0498
      {1076, "1.1 MB"},        {1048524, "1023.9 MB"},
      {1048525, "1.0 GB"},     {1572864, "1.5 GB"},
      {3221225472ull, "3072.0 GB"},
      {UINT64_MAX, "17592186044416.0 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(swap_size_text(c.kb), c.text) << c.kb;
}

// The lines are filled by position, so a new or moved field in PressureLine shifts the values
// here. An absent zswap drops its whole section, whereas missing pressure or users keep theirs
// with "n/a". The example flag overrides all other fields, even when they are filled.
TEST(pressure_test, line_texts) {
  using S = PressureLine::Stall;
  using Z = PressureLine::Zswap;
  using U = PressureLine::Users;
  const std::vector<SwapUser> three = {
      {"firefox", 1572864, 1}, {"Web Content", 1536, 2}, {"postgres", 512, 3}};
  const struct {
    const char* what;
    PressureLine line;
    const char* text;
  } cases[] = {
      {"start", {false, S::measuring, 0, 0, false, Z::measuring, 0, 0, U::measuring, {}},
       "pressure: measuring | zswap measuring | most in swap: measuring"},
      {"all_known", {false, S::known, 25, 10, true, Z::known, 1000, 200, U::known, three},
       "pressure: some 25.0% full 10.0% | zswap in 1000.0 out 200.0 KB/s | "
       "most in swap: firefox 1.5 GB, Web Content 1.5 MB, postgres 512.0 KB"},
      {"full_missing", {false, S::known, 5.04, 0, false, Z::absent, 0, 0, U::known, {}},
       "pressure: some 5.0% full n/a | most in swap: none"},
      {"no_psi", {false, S::unavailable, 0, 0, false, Z::known, 0.06, 12.26, U::known,
                  {three[1]}},
       "pressure: n/a | zswap in 0.1 out 12.3 KB/s | most in swap: Web Content 1.5 MB"},
      {"proc_unlistable", {false, S::known, 100, 99.96, true, Z::absent, 0, 0,
                           U::unavailable, {}},
       "pressure: some 100.0% full 100.0% | most in swap: n/a"},
      {"example", {true, S::known, 25, 10, true, Z::known, 1, 2, U::known, three},
       "pressure: not sampled for example data"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pressure_line_text(c.line), c.text) << c.what;
}

// Space is given up from the right: first the last users, then the whole users section, and only
// then is the head cut. The section is never left as a bare label without an entry or the word
// "none".
TEST(pressure_test, fitting_the_line) {
  PressureLine l;
  l.stall = PressureLine::Stall::known;
  l.some_pct = 25;
  l.full_known = true;
  l.users = PressureLine::Users::known;
  l.top = {{"firefox", 1572864, 1}, {"Xorg", 1536, 2}, {"postgres", 512, 3}};
  PressureLine none = l;
  none.top.clear();
  PressureLine example = l;
  example.example = true;
  // Ten pixels a byte: widths are tenfold lengths.
  auto measure = [](const std::string& s) { return int(s.size()) * 10; };
  // These are 30 bytes. The section label adds 17, firefox 14, Xorg with its comma 13 and postgres
  // with its comma 19, so the full line takes 93 bytes or 930 pixels and one less pixel column of
  // ten drops postgres. With one user it needs 610, hence the bare head at 600; with "none" it
  // needs 510. At 150 there is room for 12 bytes and three dots, at 25 not even for the dots.
  const std::string head = "pressure: some 25.0% full 0.0%";
  const struct {
    const char* what;
    const PressureLine& line;
    int width;
    std::string text;
  } cases[] = {
      {"all_fit", l, 2000,
       head + " | most in swap: firefox 1.5 GB, Xorg 1.5 MB, postgres 512.0 KB"},
      {"exactly", l, 930,
       head + " | most in swap: firefox 1.5 GB, Xorg 1.5 MB, postgres 512.0 KB"},
      {"two", l, 920, head + " | most in swap: firefox 1.5 GB, Xorg 1.5 MB"},
      {"one", l, 650, head + " | most in swap: firefox 1.5 GB"},
      {"no_entry", l, 600, head},
      {"word_goes_whole", none, 500, head},
      {"word_fits", none, 510, head + " | most in swap: none"},
      {"cut", l, 150, "pressure: so..."},
      {"below_ellipsis", l, 25, "pr"},
      {"nothing", l, 0, ""},
      {"example_fits", example, 1000, "pressure: not sampled for example data"},
      {"example_cut", example, 100, "pressur..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pressure_line_fit(c.line, c.width, measure), c.text) << c.what;
}

// Each ampersand is doubled on its own, so a pair becomes four. Process names are free text and
// may hold them.
TEST(pressure_test, caption_keeps_ampersands) {
  EXPECT_EQ(caption_escape("most in swap: a&b 1.0 KB, && 2.0 KB"),
            "most in swap: a&&b 1.0 KB, &&&& 2.0 KB");
}

// The scan's list: the three largest by VmSwap, ties by name; nobody with
// nothing in swap; unreadable or foreign entries left out without a word.
TEST(pressure_test, scan_lists_the_largest_readable) {
  ProcTree tree;
  tree.add_user(10, "small", 100);
  // The tie is added with zeta first and under the lower pid, so alpha coming out ahead can only
  // be the order by name. With big in front the two fill the list, and small falls off as the
  // fourth.
  tree.add_user(11, "zeta", 4096);
  tree.add_user(12, "alpha", 4096);
  tree.add_user(13, "big", 8192);
  tree.add_user(14, "idle", 0);
  tree.add_unreadable();
  std::string meminfo = fresh_dir() + "/meminfo";
  write_file(meminfo, meminfo_used);
  SwapScan s = fixture_scan(tree, meminfo);
  fake_now = 100;
  fake_tick = 0;
  swap_scan_step(s);
  EXPECT_EQ(users_of(s), "most in swap: big 8.0 MB, alpha 4.0 MB, zeta 4.0 MB");

  // A root that cannot be listed still ends the pass, but as "n/a" and not as "none": nothing is
  // known about the users.
  SwapScan absent = fixture_scan(tree, meminfo);
  absent.proc_root = tree.root + "/none";
  swap_scan_step(absent);
  EXPECT_EQ(users_of(absent), "most in swap: n/a");
}

// A pass goes by slices, a budget of reads or of time per step; until it
// is through the line shows the last complete pass.
TEST(pressure_test, scan_spreads_a_pass_over_the_steps) {
  ProcTree tree;
  // Each process has as many kB as its pid, so the expected top three is p7, p6, p5 in whatever
  // order the directory is listed.
  for (int pid = 1; pid <= 7; ++pid) tree.add_user(pid, "p" + std::to_string(pid), pid);
  std::string meminfo = fresh_dir() + "/meminfo";
  write_file(meminfo, meminfo_used);
  const struct {
    const char* what;
    int max_reads;
    double max_step_s, tick;
    int steps;  // to complete a pass of 7 reads
  } cases[] = {
      {"reads", 2, 1e9, 0, 4},
      {"time", 64, 0.0025, 0.001, 3},  // each read takes 1 ms: 3 a step
      {"one_step", 64, 1e9, 0, 1},
  };
  // By reads, 7 goes as 2 + 2 + 2 + 1, four steps. By time, a step has used 1, 2 and then 3 ms
  // after its reads and stops once past 2.5 ms, so 7 goes as 3 + 3 + 1. The clock is set anew for
  // each case because the ticks have moved it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SwapScan s = fixture_scan(tree, meminfo);
    s.budget.max_reads = c.max_reads;
    s.budget.max_step_s = c.max_step_s;
    fake_now = 100;
    fake_tick = c.tick;
    for (int i = 1; i < c.steps; ++i) {
      swap_scan_step(s);
      EXPECT_EQ(users_of(s), "most in swap: measuring") << "step " << i;
    }
    swap_scan_step(s);
    EXPECT_EQ(users_of(s), "most in swap: p7 7.0 KB, p6 6.0 KB, p5 5.0 KB");
  }
}

// Passes are spaced by a thousand times the last pass's cost (a tenth of a
// percent of a CPU), at least a second apart; with no swap in use nobody is
// read, and meminfo is looked at again only every ten seconds.
TEST(pressure_test, scan_spacing_follows_the_cost) {
  ProcTree tree;
  tree.add_user(1, "first", 10);
  std::string meminfo = fresh_dir() + "/meminfo";
  write_file(meminfo, meminfo_used);
  SwapScan s = fixture_scan(tree, meminfo);
  // The readings are 100, 100.002, 100.004 and 100.006, so the cost is 0.006 s and the spacing 6
  // s. It counts from the start of the pass, which makes 106.0 the first time a new one may run.
  fake_now = 100;
  fake_tick = 0.002;  // each of its four clock readings: the pass costs 6 ms
  swap_scan_step(s);
  ASSERT_EQ(users_of(s), "most in swap: first 10.0 KB");
  // Added after the first pass, so its name in the line proves that a new pass has run, and its
  // absence that the old result is still shown.
  tree.add_user(2, "second", 20);
  const struct {
    double at;
    const char* users;
  } steps[] = {
      {105.9, "most in swap: first 10.0 KB"},  // 6 s after the start: not yet
      {106.0, "most in swap: second 20.0 KB, first 10.0 KB"},
  };
  // From here a pass costs nothing, so the one-second minimum applies: after the pass at 106.0 the
  // next is due at 107.0.
  fake_tick = 0;
  for (const auto& st : steps) {
    fake_now = st.at;
    swap_scan_step(s);
    EXPECT_EQ(users_of(s), st.users) << st.at;
  }
  write_file(meminfo, meminfo_unused);
  // At 107.0 meminfo says unused and the list empties. The next look is due ten seconds later, so
  // at 116.9 the file already says used but is not read yet; at 117.0 it is, and the list returns
  // in the same step.
  const struct {
    double at;
    const char* meminfo;
    const char* users;
  } idle[] = {
      {107.0, meminfo_unused, "most in swap: none"},
      {116.9, meminfo_used, "most in swap: none"},
      {117.0, meminfo_used, "most in swap: second 20.0 KB, first 10.0 KB"},
  };
  for (const auto& st : idle) {
    write_file(meminfo, st.meminfo);
    fake_now = st.at;
    swap_scan_step(s);
    EXPECT_EQ(users_of(s), st.users) << st.at;
  }
}

// The whole line through a live watch on fixture files: the pressure file
// with growing totals, its full line missing, absent; vmstat with and
// without the zswap counters; swap in use, then not; example data.
TEST(pressure_test, watch_through_fixture_files) {
  ProcTree tree;
  tree.add_user(10, "firefox", 1572864);
  tree.add_user(11, "Web Content", 1536);
  tree.add_user(12, "postgres", 512);
  tree.add_user(13, "bash", 100);
  tree.add_unreadable();
  std::string dir = fresh_dir();
  PressureWatch w;
  w.pressure_path = dir + "/pressure";
  w.scan.proc_root = tree.root;
  w.scan.meminfo = dir + "/meminfo";
  w.scan.clock = fake_clock;
  fake_tick = 0;
  // These two counters are present in each step, while the zswap lines come and go. Without them
  // zswap counts as absent and its section disappears.
  const std::string swap = "pswpin 1\npswpout 2\n";
  const std::string top =
      "most in swap: firefox 1.5 GB, Web Content 1.5 MB, postgres 512.0 KB";
  enum Action { start, sample, example };
  // One watch runs through all rows, so each text depends on the rows before it. At 11, 250000 us
  // in 1 s is 25.0% and 250 pages of 4 KB are 1000.0 KB/s; at 13, 100000 us in 2 s is 5.0%. A
  // source that was missing needs one reading as a new base before it gives a rate, so zswap is
  // measuring at 14 and the pressure at 15. The start at 19 drops the old base as well.
  const struct {
    Action action;
    double now;
    std::optional<std::string> pressure;
    std::string vmstat;
    const char* meminfo;
    std::string text;
  } steps[] = {
      {start, 10, pressure_text(1000, 500), swap + "zswpin 100\nzswpout 200\n",
       meminfo_used, "pressure: measuring | zswap measuring | most in swap: measuring"},
      {sample, 11, pressure_text(251000, 100500), swap + "zswpin 350\nzswpout 250\n",
       meminfo_used,
       "pressure: some 25.0% full 10.0% | zswap in 1000.0 out 200.0 KB/s | " + top},
      {sample, 13, pressure_text(351000, std::nullopt), swap, meminfo_used,
       "pressure: some 5.0% full n/a | " + top},
      {sample, 14, std::nullopt, swap + "zswpin 350\nzswpout 250\n", meminfo_used,
       "pressure: n/a | zswap measuring | " + top},
      {sample, 15, pressure_text(351000, 0), swap + "zswpin 350\nzswpout 251\n",
       meminfo_used, "pressure: measuring | zswap in 0.0 out 4.0 KB/s | " + top},
      {sample, 17, pressure_text(371000, 2000), swap + "zswpin 350\nzswpout 251\n",
       meminfo_unused,
       "pressure: some 1.0% full 0.1% | zswap in 0.0 out 0.0 KB/s | most in swap: none"},
      {example, 18, pressure_text(371000, 2000), swap, meminfo_unused,
       "pressure: not sampled for example data"},
      {start, 19, pressure_text(371000, 2000), swap, meminfo_unused,
       "pressure: measuring | most in swap: none"},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.now);
    if (st.pressure) write_file(w.pressure_path, *st.pressure);
    else std::remove(w.pressure_path.c_str());
    write_file(dir + "/vmstat", st.vmstat);
    write_file(w.scan.meminfo, st.meminfo);
    // Fresh for each step, so counters missing from this step's vmstat cannot be left over from
    // the last one.
    SwapCounters counters;
    ZswapCounters zswap;
    ASSERT_EQ(read_vmstat_counters_from(dir + "/vmstat", counters, zswap), 0);
    fake_now = st.now;
    if (st.action == start) pressure_watch_start(w, zswap, st.now);
    // The page size in KB is fixed at 4 here, which keeps the expected rates the same on machines
    // with larger pages.
    if (st.action == sample) pressure_watch_sample(w, zswap, st.now, 4);
    if (st.action == example) pressure_watch_example(w);
    EXPECT_EQ(pressure_line_text(w.line), st.text);
  }
}

namespace {

// ---- a real process with swap: a swap file of the test's own and a child
// in a memory cgroup whose limit is far below what it touches. Needs root
// and the memory controller (cgroup v2 memory.max, or v1's limit).

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers, and the kernel refuses a bad value for a cgroup file only when the write
  // reaches it. Without the flush the refusal would come in the destructor, after the result was
  // returned.
  out.flush();
  return bool(out);
}

// The directory a memory cgroup of ours can be made in, and its limit file.
bool memory_cgroup_parent(std::string& dir, std::string& limit_file) {
  std::string v2 = "/sys/fs/cgroup";
  std::string controllers = testsupport::read_file(v2 + "/cgroup.controllers");
  if (controllers.find("memory") != std::string::npos) {
    // A child cgroup has memory.max only if its parent passes the controller on. The result is
    // ignored because a failure shows up later, when the limit cannot be written.
    write_text(v2 + "/cgroup.subtree_control", "+memory");
    dir = v2;
    limit_file = "memory.max";
    return true;
  }
  if (testsupport::file_exists("/sys/fs/cgroup/memory/memory.limit_in_bytes")) {
    dir = "/sys/fs/cgroup/memory";
    limit_file = "memory.limit_in_bytes";
    return true;
  }
  return false;
}

// 48 MiB against a limit of 16 MiB: about 32 MiB have to leave memory, and the swap file of 128
// MiB has ample room for them.
constexpr size_t touched_bytes = 48u << 20;
// Linux keeps at most 15 bytes of a process name. This one has 10, so it comes back from /proc
// unshortened and can be compared whole.
constexpr const char* swapper_name = "pt-swapper";

// The child: waits for its cgroup, touches its memory with a pattern that
// does not compress to nothing, says so, and sleeps until killed.
[[noreturn]] void swapper_main(int go_fd, int ready_fd) {
  prctl(PR_SET_NAME, swapper_name);
  char c;
  // Memory is charged to the cgroup a process is in when it touches it, so nothing may be touched
  // before the parent has moved the child and sent this byte.
  if (read(go_fd, &c, 1) != 1) _exit(1);
  void* mem = mmap(nullptr, touched_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) _exit(1);
  auto* words = static_cast<uint32_t*>(mem);
  // Writes each word, so every page is really backed by memory. The multiplier is odd, which makes
  // the low 32 bits differ for all 12582912 words, and no page is filled with one repeated value.
  for (size_t i = 0; i < touched_bytes / 4; ++i) words[i] = uint32_t(i * 2654435761u);
  if (write(ready_fd, "r", 1) != 1) _exit(1);
  for (;;) pause();
}

// Owns the swap file, the cgroup and the child. An empty why means all are ready; otherwise it
// holds the reason to skip. The constructor finishes even when setup stops halfway, so the
// destructor runs then too and uses the fields to tell which steps were done.
struct RealSwap {
  std::string swapfile, cgroup, why;
  pid_t child = -1;
  bool swap_on = false;

  RealSwap() { why = set_up(); }
  ~RealSwap() {
    // The child goes first, since a cgroup with a process in it cannot be removed, and its pages
    // in swap are dropped instead of being read back by swapoff. The check matters: with -1, kill
    // would signal every process it may reach.
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    // A killed process can hold its cgroup for a moment after it is reaped, so the removal is
    // tried again after 20 ms, up to 50 times, about one second in all.
    for (int i = 0; !cgroup.empty() && rmdir(cgroup.c_str()) != 0 && i < 50; ++i)
      usleep(20000);
    if (swap_on) swapoff(swapfile.c_str());
    if (!swapfile.empty()) unlink(swapfile.c_str());
  }

  // The order counts: swap must be on and the limit set before the child touches memory. Without
  // swap the limit would get it killed, and without the limit nothing would be pushed out.
  std::string set_up() {
    if (geteuid() != 0) return "needs root for swapon and a memory cgroup";
    std::string parent, limit;
    if (!memory_cgroup_parent(parent, limit)) return "no memory cgroup controller";
    if (std::string why = swap_file_on(); !why.empty()) return why;
    cgroup = parent + "/pagetrace-test-" + std::to_string(getpid());
    if (mkdir(cgroup.c_str(), 0755) != 0) {
      // Forgets the path so that the destructor does not remove a directory this object did not
      // make.
      cgroup.clear();
      return "cannot make a memory cgroup: " + std::string(std::strerror(errno));
    }
    if (!write_text(cgroup + "/" + limit, std::to_string(16u << 20)))
      return "cannot limit the cgroup's memory";
    return start_child();
  }

  std::string swap_file_on() {
    swapfile = fresh_dir() + "/swapfile";
    int fd = open(swapfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Reserves real blocks, because swapon refuses a file with holes, which is what merely setting
    // the length would leave.
    bool made = fd >= 0 && posix_fallocate(fd, 0, 128 << 20) == 0;
    if (fd >= 0) close(fd);
    if (!made) return "cannot make a swap file";
    testsupport::RunOptions o;
    o.program = "/sbin/mkswap";
    o.args = {swapfile};
    if (testsupport::run(o).status != 0) return "mkswap failed";
    if (swapon(swapfile.c_str(), 0) != 0)
      return "swapon refused: " + std::string(std::strerror(errno));
    swap_on = true;
    return "";
  }

  // One pipe tells the child to go, the other tells the parent that the memory is touched. The
  // child never comes back from swapper_main, so the rest runs in the parent alone.
  std::string start_child() {
    int go[2], ready[2];
    if (pipe(go) != 0 || pipe(ready) != 0) return "no pipes";
    child = fork();
    if (child == 0) swapper_main(go[0], ready[1]);
    close(go[0]);
    // With the parent's copy closed, the child holds the last write end. If it is killed, poll
    // wakes at once and the read returns 0, instead of the full 30 s going by.
    close(ready[1]);
    bool joined = write_text(cgroup + "/cgroup.procs", std::to_string(child));
    bool went = joined && write(go[1], "g", 1) == 1;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    bool ok = went && poll(&p, 1, 30000) == 1 && read(ready[0], &c, 1) == 1;
    close(go[1]);
    close(ready[0]);
    if (!joined) return "cannot move the child into the cgroup";
    return ok ? "" : "the child did not get its memory (killed by the limit?)";
  }
};

// Gives 0 both for a process with nothing in swap and for a status that does not parse; the caller
// skips the test in either case.
uint64_t vmswap_kb(pid_t pid) {
  SwapUser u;
  std::string text = testsupport::read_file("/proc/" + std::to_string(pid) + "/status");
  return proc_status_parse(text.c_str(), u) ? u.kb : 0;
}

}  // namespace

// The scan over the real /proc finds the child with most of its memory in
// swap, and the line names it.
TEST(pressure_test, real_process_with_swap) {
  RealSwap real;
  if (!real.why.empty()) GTEST_SKIP() << real.why;
  uint64_t kb = vmswap_kb(real.child);
  // How much goes out is up to the kernel, so under 8 MiB the test is skipped and not failed.
  if (kb < 8192) GTEST_SKIP() << "the kernel swapped out only " << kb << " kB";
  EXPECT_EQ(swap_use_read("/proc/meminfo"), SwapUse::used);
  PressureWatch w;
  ZswapCounters z;
  SwapCounters c;
  read_vmstat_counters(c, z);
  pressure_watch_start(w, z, monotonic_seconds());
  // Steps without sleeping until the first pass is through; the bound keeps a scan that never
  // finishes from hanging the test. The zswap counters are not read again, as no rate is checked
  // here.
  for (int tick = 0; tick < 1000 && !w.scan.done; ++tick)
    pressure_watch_sample(w, z, monotonic_seconds(), page_kb_factor);
  ASSERT_TRUE(w.scan.done);
  const SwapUser* found = nullptr;
  for (const SwapUser& u : w.scan.top)
    if (u.pid == real.child) found = &u;
  ASSERT_NE(found, nullptr) << pressure_line_text(w.line);
  EXPECT_EQ(found->name, swapper_name);
  // The kernel may bring pages back between the two readings, so half is enough: from 32768 kB at
  // first, 16384 would still pass.
  EXPECT_GE(found->kb, kb / 2);
  EXPECT_NE(pressure_line_text(w.line).find("most in swap: "), std::string::npos);
  EXPECT_NE(pressure_line_text(w.line).find(std::string(swapper_name) + " "),
            std::string::npos)
      << pressure_line_text(w.line);
}
