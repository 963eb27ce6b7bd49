// The pressure line: its readings from fixture files, the spread-out process
// scan over a fixture /proc tree, every text the line can show, and the
// scan against a real process with swap where the machine allows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <optional>
#include <tuple>
#include <utility>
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

SwapScan fixture_scan(const ProcTree& tree) {
  SwapScan s;
  s.proc_root = tree.root;
  s.clock = fake_clock;
  s.budget.max_step_s = 1e9;
  return s;
}

// What a sample tells the scan: swap in use, and the counters that move.
SwapMotion moved(uint64_t pages) { return SwapMotion{pages, pages}; }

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

// A watch over fixture files in `dir` (pressure, meminfo, swaps, the zswap
// switch, a /sys/block of its own) and a fixture /proc.
PressureWatch fixture_watch(const std::string& dir, const ProcTree& tree) {
  PressureWatch w;
  w.pressure_path = dir + "/pressure";
  w.sources.meminfo = dir + "/meminfo";
  w.sources.swaps = dir + "/swaps";
  w.sources.sys_block = dir + "/block";
  w.sources.zswap_enabled = dir + "/zswap_enabled";
  w.scan.proc_root = tree.root;
  w.scan.clock = fake_clock;
  fake_tick = 0;
  return w;
}

// The zram devices a reading summed, by number.
std::vector<int> device_numbers(const ZramReading& r) {
  std::vector<int> numbers;
  for (const ZramDevice& d : r.devices) numbers.push_back(d.number);
  return numbers;
}

// Runs the slice that is due at `at`.
void step_at(SwapScan& s, double at) {
  fake_now = at;
  swap_scan_step(s);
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

TEST(pressure_test, line_texts) {
  using S = PressureLine::Stall;
  using Z = CompressedPart::State;
  using U = PressureLine::Users;
  const std::vector<SwapGroup> three = {
      {"firefox", 1572864, 1}, {"Web Content", 1536, 1}, {"postgres", 512, 1}};
  const struct {
    const char* what;
    PressureLine line;
    const char* text;
  } cases[] = {
      {"start", {false, S::measuring, 0, 0, false, {Z::measuring, 0, 0}, U::measuring, {}, {}},
       "pressure: measuring | zswap measuring | most in swap: measuring"},
      {"all_known", {false, S::known, 25, 10, true, {Z::known, 1000, 200}, U::known, three, {}},
       "pressure: some 25.0% full 10.0% | zswap in 1000.0 out 200.0 KB/s | "
       "most in swap: firefox 1.5 GB, Web Content 1.5 MB, postgres 512.0 KB"},
      {"full_missing", {false, S::known, 5.04, 0, false, {Z::absent, 0, 0}, U::known, {}, {}},
       "pressure: some 5.0% full n/a | most in swap: none"},
      {"no_psi", {false, S::unavailable, 0, 0, false, {Z::known, 0.06, 12.26}, U::known,
                  {three[1]}, {}},
       "pressure: n/a | zswap in 0.1 out 12.3 KB/s | most in swap: Web Content 1.5 MB"},
      {"proc_unlistable", {false, S::known, 100, 99.96, true, {Z::absent, 0, 0},
                           U::unavailable, {}, {}},
       "pressure: some 100.0% full 100.0% | most in swap: n/a"},
      {"example", {true, S::known, 25, 10, true, {Z::known, 1, 2}, U::known, three, {}},
       "pressure: not sampled for example data"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pressure_line_text(c.line), c.text) << c.what;
}

TEST(pressure_test, fitting_the_line) {
  PressureLine l;
  l.stall = PressureLine::Stall::known;
  l.some_pct = 25;
  l.full_known = true;
  l.users = PressureLine::Users::known;
  l.top = {{"firefox", 1572864, 1}, {"Xorg", 1536, 1}, {"postgres", 512, 1}};
  PressureLine none = l;
  none.top.clear();
  PressureLine example = l;
  example.example = true;
  // Ten pixels a byte: widths are tenfold lengths.
  auto measure = [](const std::string& s) { return int(s.size()) * 10; };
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

// Groups of one raw name: several members show their count after the
// name as the font draws it, "\xd7" being the Latin-1 multiplication sign;
// a group of one reads as a single process. The growing groups: at least
// 1,024 KB/s, the two largest, per second in the units of the sizes.
TEST(pressure_test, group_texts) {
  auto line = [](std::vector<SwapGroup> top, std::vector<GrowingGroup> growing) {
    PressureLine l;
    l.stall = PressureLine::Stall::unavailable;
    l.users = PressureLine::Users::known;
    l.top = std::move(top);
    l.growing = std::move(growing);
    return pressure_line_text(l);
  };
  const std::string head = "pressure: n/a | ";
  const struct {
    const char* what;
    std::string text, expected;
  } cases[] = {
      {"groups", line({{"chrome", 1468006, 12}, {"Xorg", 317440, 1}}, {}),
       head + "most in swap: chrome \xd7" "12 1.4 GB, Xorg 310.0 MB"},
      {"name_for_the_font", line({{"a\xc3\xb1o-\xce\xba", 2048, 3}}, {}),
       head + "most in swap: a\xf1o-? \xd7" "3 2.0 MB"},
      {"count_below_two", line({{"x", 1, 0}, {"y", 1, 1}}, {}),
       head + "most in swap: x 1.0 KB, y 1.0 KB"},
      {"growing", line({}, {{"cc1plus", 123289.6, 16}}),
       head + "growing: cc1plus \xd7" "16 +120.4 MB/s | most in swap: none"},
      {"two_of_three_largest_first",
       line({{"a", 1024, 1}}, {{"ld", 1024, 1}, {"cc1plus", 1048525, 16}, {"as", 2048, 2}}),
       head + "growing: cc1plus \xd7" "16 +1.0 GB/s, as \xd7" "2 +2.0 MB/s | "
              "most in swap: a 1.0 MB"},
      {"under_the_floor", line({}, {{"slow", 1023.99, 1}, {"ok", 1048524, 1}}),
       head + "growing: ok +1023.9 MB/s | most in swap: none"},
      {"none_growing_enough", line({}, {{"slow", 1023.99, 4}}),
       head + "most in swap: none"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
  // The sign is the one Latin-1 byte, never UTF-8's two.
  std::string text = line({{"chrome", 1, 12}}, {});
  EXPECT_EQ(text.find("\xc3\x97"), std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(text[text.find(" 1.0 KB") - 3]), 0xd7u);
}

// The compressed swap's parts, in their order (pressure, zswap, zram, most
// in swap), and the verdict's word.
TEST(pressure_test, line_texts_with_compressed_swap) {
  auto line = [](const std::function<void(PressureLine&)>& set) {
    PressureLine l;
    l.stall = PressureLine::Stall::known;
    l.some_pct = 32.5;
    l.full_pct = 32.5;
    l.full_known = true;
    l.users = PressureLine::Users::known;
    l.top = {{"a\xc3\xb1o-\xce\xba", 2048, 1}};
    set(l);
    return pressure_line_text(l);
  };
  using C = CompressedPart::State;
  auto zswap = [](PressureLine& l) { l.zswap = {C::known, 1, 2, true, 122880, 38400}; };
  auto zram = [](PressureLine& l) { l.zram = {C::known, 1536, 3072, true, 262144, 67584}; };
  const std::string head = "pressure: some 32.5% full 32.5%";
  const std::string users = "most in swap: a\xf1o-? 2.0 MB";
  const struct {
    const char* what;
    std::string text, expected;
  } cases[] = {
      {"zram", line(zram),
       head + " | zram in 1536.0 out 3072.0 KB/s, 256.0 MB in 66.0 MB | " + users},
      {"zswap_and_zram", line([&](PressureLine& l) { zswap(l); zram(l); }),
       head + " | zswap in 1.0 out 2.0 KB/s, 120.0 MB in 37.5 MB | zram in 1536.0 out "
              "3072.0 KB/s, 256.0 MB in 66.0 MB | " + users},
      {"no_pools", line([&](PressureLine& l) {
         zswap(l);
         zram(l);
         l.zswap.pool_known = l.zram.pool_known = false;
       }),
       head + " | zswap in 1.0 out 2.0 KB/s | zram in 1536.0 out 3072.0 KB/s | " + users},
      {"zram_measuring", line([](PressureLine& l) { l.zram.state = C::measuring; }),
       head + " | zram measuring | " + users},
      {"zram_na", line([](PressureLine& l) { l.zram.state = C::unavailable; }),
       head + " | zram n/a | " + users},
      {"thrashing", line([](PressureLine& l) { l.thrashing = true; }),
       "pressure: thrashing, some 32.5% full 32.5% | " + users},
      {"no_verdict_without_full", line([](PressureLine& l) {
         l.thrashing = true;
         l.full_known = false;
       }),
       "pressure: some 32.5% full n/a | " + users},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

namespace {

// A line with every part: the pressure, the forecast, zswap and zram with
// their pools, two growing groups and three groups most in swap.
PressureLine line_with_every_part() {
  PressureLine l;
  l.stall = PressureLine::Stall::known;
  l.some_pct = 1;
  l.full_known = true;
  l.swap_full_shown = true;
  l.swap_full_s = 300;
  l.zswap = {CompressedPart::State::known, 0, 0, true, 2048, 1024};
  l.zram = {CompressedPart::State::known, 0, 0, true, 4096, 1024};
  l.growing = {{"cc1plus", 123289.6, 16}, {"ld", 1024, 1}};
  l.users = PressureLine::Users::known;
  l.top = {{"a", 3, 1}, {"b", 2, 2}, {"c\xce\xba", 1, 1}};  // cκ is drawn "c?"
  return l;
}

}  // namespace

// Fitting, a byte a pixel, at each part's edge: a width just wide enough
// for the parts up to it in the order they are kept, and one pixel less.
// A part that does not fit is skipped and the later ones are still tried;
// an entry needs the one before it; the display order is the line's own.
TEST(pressure_test, fitting_keeps_what_fits) {
  PressureLine l = line_with_every_part();
  auto measure = [](const std::string& s) { return int(s.size()); };
  const std::string p = "pressure: some 1.0% full 0.0%", sf = " | swap full in ~5 min";
  const std::string zs = " | zswap in 0.0 out 0.0 KB/s", zsp = ", 2.0 MB in 1.0 MB";
  const std::string zr = " | zram in 0.0 out 0.0 KB/s", zrp = ", 4.0 MB in 1.0 MB";
  const std::string g1 = " | growing: cc1plus \xd7" "16 +120.4 MB/s", g2 = ", ld +1.0 MB/s";
  const std::string u1 = " | most in swap: a 3.0 KB", u2 = ", b \xd7" "2 2.0 KB",
                    u3 = ", c? 1.0 KB";
  const std::string all = p + sf + zs + zsp + zr + zrp + g1 + g2 + u1 + u2 + u3;
  EXPECT_EQ(pressure_line_text(l), all);
  // The keep order: p sf zs zr g1 u1 zsp zrp u2 u3 g2.
  const std::string upto_u1 = p + sf + zs + zr + g1 + u1;
  const std::string upto_zrp = p + sf + zs + zsp + zr + zrp + g1 + u1;
  const struct {
    const char* what;
    std::string edge;  // the width is this text's less `short_by`
    int short_by;
    std::string text;
  } cases[] = {
      {"pressure_cut", p, 1, p.substr(0, p.size() - 4) + "..."},
      {"pressure", p, 0, p},
      {"swap_full_skipped", p + sf, 1, p},
      {"swap_full", p + sf, 0, p + sf},
      {"zswap_skipped_zram_tried", p + sf + zs, 1, p + sf + zr},
      {"zswap", p + sf + zs, 0, p + sf + zs},
      {"zram_skipped_an_entry_tried", p + sf + zs + zr, 1, p + sf + zs + u1},
      {"zram", p + sf + zs + zr, 0, p + sf + zs + zr},
      {"growing_skipped", p + sf + zs + zr + g1, 1, p + sf + zs + zr + u1},
      {"growing", p + sf + zs + zr + g1, 0, p + sf + zs + zr + g1},
      {"entry_skipped_a_pool_tried", upto_u1, 1, p + sf + zs + zsp + zr + g1},
      {"entry", upto_u1, 0, upto_u1},
      {"zswap_pool_skipped", p + sf + zs + zsp + zr + g1 + u1, 1, upto_u1 + u2},
      {"zswap_pool", p + sf + zs + zsp + zr + g1 + u1, 0, p + sf + zs + zsp + zr + g1 + u1},
      {"zram_pool_skipped", upto_zrp, 1, p + sf + zs + zsp + zr + g1 + u1 + u2},
      {"zram_pool", upto_zrp, 0, upto_zrp},
      {"third_entry_needs_the_second", upto_zrp + u2, 1, upto_zrp},
      {"second_entry", upto_zrp + u2, 0, upto_zrp + u2},
      {"third_entry_skipped", upto_zrp + u2 + u3, 1, upto_zrp + u2},
      {"third_entry", upto_zrp + u2 + u3, 0, upto_zrp + u2 + u3},
      {"second_growing_skipped", all, 1, upto_zrp + u2 + u3},
      {"all", all, 0, all},
  };
  for (const auto& c : cases) {
    int width = int(c.edge.size()) - c.short_by;
    EXPECT_EQ(pressure_line_fit(l, width, measure), c.text) << c.what << " at " << width;
  }
}

// A thrashing machine's line at two widths, six pixels a glyph: at 940 px
// the zram pool does not fit beside the first group, and the second group,
// tried after it, does; at 1,240 px all of it fits.
TEST(pressure_test, fitting_at_two_widths) {
  PressureLine l;
  l.stall = PressureLine::Stall::known;
  l.some_pct = 61.5;
  l.full_pct = 32;
  l.full_known = true;
  l.thrashing = true;
  l.zram = {CompressedPart::State::known, 18432, 40960, true, 2015232, 524288};
  l.growing = {{"pthogD", 98304, 1}};
  l.users = PressureLine::Users::known;
  l.top = {{"pthogA", 217702, 1}, {"pthogB", 197632, 1}, {"pthogC", 104858, 1}};
  auto measure = [](const std::string& s) { return int(s.size()) * 6; };
  const std::string head = "pressure: thrashing, some 61.5% full 32.0% | zram in 18432.0 out "
                           "40960.0 KB/s";
  const std::string users = " | growing: pthogD +96.0 MB/s | most in swap: pthogA 212.6 MB, "
                            "pthogB 193.0 MB";
  EXPECT_EQ(pressure_line_fit(l, 940, measure), head + users);
  EXPECT_EQ(pressure_line_fit(l, 1240, measure),
            head + ", 1.9 GB in 512.0 MB" + users + ", pthogC 102.4 MB");
}

// Each ampersand is doubled on its own, so a pair becomes four. Process names are free text and
// may hold them.
TEST(pressure_test, caption_keeps_ampersands) {
  EXPECT_EQ(caption_escape("most in swap: a&b 1.0 KB, && 2.0 KB"),
            "most in swap: a&&b 1.0 KB, &&&& 2.0 KB");
}

// Names as the window's Latin-1 core font draws them.
TEST(pressure_test, names_for_the_font) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"firefox", "firefox"},
      {"a\xc3\xb1o-\xce\xba", "a\xf1o-?"},         // año-κ: ñ is Latin-1, κ is not
      {"caf\xc3\xa9", "caf\xe9"},
      {"\xc2\xa0\xc3\xbf", "\xa0\xff"},             // U+00A0 and U+00FF: the ends
      {"\xc4\x80", "?"},                             // U+0100: past Latin-1
      {"\xc5\x81ukasz", "?ukasz"},                   // Łukasz, not "Aukasz"
      {"\xc5\xbf", "?"},                             // U+017F
      {"\xc2\x9f", "?"},                             // a C1 control
      {"\xc2\x80x", "?x"},
      {"a\\\\b", "a\\b"},                            // the kernel's "\\"
      {"a\\nb", "a?b"},                              // its "\n": a line feed
      {"a\\tb", "a\\tb"},                            // no other escape
      {"tab\there", "tab?here"},
      {"\x7f", "?"},
      {"\xff\xfe", "??"},                            // invalid bytes, one each
      {"\xc0\xaf", "??"},                            // an overlong form
      {"\xed\xa0\x80", "???"},                       // a surrogate
      {"\xf4\x90\x80\x80", "????"},                  // past U+10FFFF
      {"abcdefghijkl\xe2\x82", "abcdefghijkl?"},     // cut by the 15-byte limit
      {"\xf0\x9f\x98", "?"},
      {"\xe2\x82x", "?x"},                           // cut in the middle
      {"\xf0\x9f\x98\x80!", "?!"},                   // an emoji: one character
      {"a&b", "a&b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(process_name_for_font(c.name), c.shown) << c.name;
  // Every two-byte character, U+0080 to U+07FF: its own Latin-1 byte from
  // U+00A0 to U+00FF, one "?" otherwise.
  for (int cp = 0x80; cp < 0x800; ++cp) {
    std::string name{char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
    std::string want = cp >= 0xA0 && cp <= 0xFF ? std::string(1, char(cp)) : "?";
    ASSERT_EQ(process_name_for_font(name), want) << std::hex << cp;
  }
  // Exhaustively over two-byte names: one "?" or one byte per character,
  // never more glyphs than bytes, and plain ASCII kept.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      std::string name{char(a), char(b)};
      std::string shown = process_name_for_font(name);
      ASSERT_LE(shown.size(), 2u) << a << " " << b;
      ASSERT_GE(shown.size(), 1u) << a << " " << b;
      if (a >= 0x20 && a < 0x7f && a != '\\') {
        ASSERT_EQ(shown[0], char(a));
      }
    }
}

TEST(pressure_test, compressed_swap_files) {
  MeminfoSwap m = meminfo_swap_parse(
      "SwapTotal: 100 kB\nSwapFree: 40 kB\nZswap:  38400 kB\nZswapped: 122880 kB\n");
  EXPECT_TRUE(m.swap_known);
  EXPECT_EQ(m.swap_total_kb, 100u);
  EXPECT_EQ(m.swap_free_kb, 40u);
  EXPECT_TRUE(m.zswap_known);
  EXPECT_EQ(m.zswap_kb, 38400u);
  EXPECT_EQ(m.zswapped_kb, 122880u);
  EXPECT_FALSE(meminfo_swap_parse("SwapTotal: 1 kB\nSwapFree: 1 kB\nZswap: 5 kB\n").zswap_known);
  EXPECT_FALSE(meminfo_swap_parse("Zswap: x kB\nZswapped: 5 kB\n").zswap_known);
  EXPECT_FALSE(meminfo_swap_read(fresh_dir() + "/absent").swap_known);

  const char* swaps =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
      "/dev/zram0                              partition\t4194300\t\t0\t\t100\n"
      "/swapfile                               file\t\t131068\t\t0\t\t-2\n"
      "/dev/zram12 partition 10 0 5\n/dev/zram partition 1 0 1\n"
      "/dev/zram3x partition 1 0 1\n/dev/zramfoo partition 1 0 1\n/dev/zram7";
  EXPECT_EQ(zram_swaps_parse(swaps), (std::vector<int>{0, 12, 7}));
  EXPECT_TRUE(zram_swaps_parse("").empty());
  EXPECT_TRUE(zram_swaps_parse("pswpin\n/dev").empty());  // lines shorter than the prefix
  EXPECT_EQ(zram_swaps_parse("x\n/dev/zram9"), std::vector<int>{9});

  const struct {
    const char* text;
    bool ok;
    uint64_t a, b;
  } stats[] = {
      {"  122904 0  983232  60  151722 0 1213776 80 0 140 140 0 0 0 0 0 0\n", true,
       983232, 1213776},
      {"1 2 3 4 5 6 7\n", true, 3, 7},
      {"1 2 3 4 5 6\n", false, 0, 0},
      {"1 2 x 4 5 6 7\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : stats) {
    uint64_t rd = 0, wr = 0;
    ASSERT_EQ(zram_stat_parse(c.text, rd, wr), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rd, c.a);
      EXPECT_EQ(wr, c.b);
    }
  }
  uint64_t orig = 0, used = 0;
  ASSERT_TRUE(zram_mm_stat_parse(
      "123731968  2195418  2412544        0  2412544     1024        0        0        0\n",
      orig, used));
  EXPECT_EQ(orig, 123731968u);
  EXPECT_EQ(used, 2412544u);
  EXPECT_FALSE(zram_mm_stat_parse("1 2\n", orig, used));

  std::string dir = fresh_dir();
  const struct {
    const char* text;
    bool on;
  } switches[] = {{"Y\n", true}, {"N\n", false}, {"", false}, {"yes", true}};
  for (const auto& c : switches) {
    write_file(dir + "/enabled", c.text);
    EXPECT_EQ(zswap_enabled_read(dir + "/enabled"), c.on) << c.text;
  }
  EXPECT_FALSE(zswap_enabled_read(dir + "/absent"));
}

// zram devices as /proc/swaps lists them and /sys/block has them: summed,
// a device that went away left out, one whose numbers cannot be read "n/a".
TEST(pressure_test, zram_devices_summed) {
  std::string dir = fresh_dir();
  SwapSources src;
  src.swaps = dir + "/swaps";
  src.sys_block = dir + "/block";
  auto device = [&](int n, const std::string& stat, std::optional<std::string> mm) {
    std::string d = src.sys_block + "/zram" + std::to_string(n);
    mkdir(src.sys_block.c_str(), 0755);
    mkdir(d.c_str(), 0755);
    write_file(d + "/stat", stat);
    if (mm) write_file(d + "/mm_stat", *mm);
  };
  using S = ZramReading::State;
  // Each reading twice: once afresh, once through files kept open from the
  // last reading, which must agree whatever the files did meanwhile.
  ZramFiles files;
  auto read = [&](const SwapSources& from) {
    ZramReading fresh = zram_read(from), kept = zram_read(from, files);
    EXPECT_EQ(fresh.state, kept.state);
    EXPECT_EQ(device_numbers(fresh), device_numbers(kept));
    EXPECT_EQ(fresh.sectors_read, kept.sectors_read);
    EXPECT_EQ(fresh.orig_bytes, kept.orig_bytes);
    return kept;
  };
  EXPECT_EQ(read(src).state, S::absent);  // no /proc/swaps at all
  write_file(src.swaps, "Filename Type Size Used Priority\n/dev/zram0 partition 8 0 100\n"
                        "/dev/zram1 partition 8 0 100\n/dev/zram2 partition 8 0 9\n");
  EXPECT_EQ(read(src).state, S::absent);  // listed, none in /sys/block
  device(0, "1 0 100 0 2 0 200 0 0 0 0\n", "1048576 100 4096 0 0 0 0\n");
  device(1, "1 0 10 0 2 0 20 0 0 0 0\n", "2048 100 1024 0 0 0 0\n");
  ZramReading r = read(src);
  EXPECT_EQ(r.state, S::known);
  EXPECT_EQ(device_numbers(r), (std::vector<int>{0, 1}));
  EXPECT_EQ(r.sectors_read, 110u);
  EXPECT_EQ(r.sectors_written, 220u);
  EXPECT_TRUE(r.pool_known);
  EXPECT_EQ(r.orig_bytes, 1050624u);
  EXPECT_EQ(r.used_bytes, 5120u);
  device(2, "1 0 1 0 2 0 2 0 0 0 0\n", std::nullopt);  // a kernel without mm_stat
  r = read(src);
  EXPECT_EQ(r.state, S::known);
  EXPECT_FALSE(r.pool_known);
  device(2, "garbage\n", std::nullopt);
  EXPECT_EQ(read(src).state, S::unreadable);
  device(2, "1 0 1 0 2 0 2 0 0 0 0\n", "1 2\n");
  EXPECT_EQ(read(src).state, S::unreadable);
  // Devices no longer listed give their files back.
  write_file(src.swaps, "Filename Type Size Used Priority\n/dev/zram0 partition 8 0 100\n");
  EXPECT_EQ(read(src).state, S::known);
  ASSERT_EQ(files.devices.size(), 1u);
  EXPECT_GE(files.devices[0].stat_fd, 0);
  zram_files_close(files);
  EXPECT_TRUE(files.devices.empty());
}

// Sources that never end (/dev/zero), are FIFOs without a writer, are
// directories or are missing: a part left out or "n/a", never a number
// made up, and never a wait.
TEST(pressure_test, bad_sources_give_no_numbers) {
  std::string dir = fresh_dir();
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir((dir + "/block").c_str(), 0755);
  mkdir((dir + "/block/zram0").c_str(), 0755);
  const std::string listed = "Filename Type Size Used Priority\n/dev/zram0 partition 8 0 1\n";
  write_file(dir + "/swaps", listed);
  SwapSources src;
  src.swaps = dir + "/swaps";
  src.sys_block = dir + "/block";
  using S = ZramReading::State;
  const struct {
    const char* what;
    std::string stat_target;  // what zram0/stat is a link to
    S state;
  } stats[] = {
      {"endless", "/dev/zero", S::unreadable},
      {"fifo", fifo, S::unreadable},
      {"directory", dir, S::unreadable},
      {"missing", dir + "/absent", S::unreadable},
  };
  for (const auto& c : stats) {
    std::string stat = dir + "/block/zram0/stat";
    std::remove(stat.c_str());
    ASSERT_EQ(symlink(c.stat_target.c_str(), stat.c_str()), 0);
    EXPECT_EQ(zram_read(src).state, c.state) << c.what;
  }
  for (const std::string& bad : {std::string("/dev/zero"), fifo, dir, dir + "/absent"}) {
    SCOPED_TRACE(bad);
    src.swaps = bad;
    // A list past its bound may hold zram devices; the others hold none.
    EXPECT_EQ(zram_read(src).state, bad == "/dev/zero" ? S::unreadable : S::absent);
    EXPECT_FALSE(meminfo_swap_read(bad).swap_known);
    EXPECT_FALSE(meminfo_swap_read(bad).zswap_known);
    EXPECT_FALSE(zswap_enabled_read(bad));
    EXPECT_FALSE(pressure_read(bad).readable);
  }
}

namespace {

// The zram part of a line ("zram ..."), or "" when it has none.
std::string zram_part(const std::string& line) {
  size_t at = line.find(" | zram ");
  if (at == std::string::npos) return "";
  size_t end = line.find(" | ", at + 3);
  return line.substr(at + 3, end == std::string::npos ? end : end - at - 3);
}

std::string zram_stat_text(uint64_t rd, uint64_t wr) {
  return "1 0 " + std::to_string(rd) + " 0 1 0 " + std::to_string(wr) + " 0 0 0 0\n";
}

std::string zram_swaps(const std::vector<int>& devices) {
  std::string text = "Filename Type Size Used Priority\n";
  for (int n : devices) text += "/dev/zram" + std::to_string(n) + " partition 8 0 100\n";
  return text;
}

// A /proc/swaps of exactly `bytes` bytes (at least 200): the heading, swap
// files with long paths, and zram0 last, padded as the kernel pads names.
std::string swaps_of_size(size_t bytes) {
  const std::string head = "Filename Type Size Used Priority\n";
  const std::string filler = "/" + std::string(114, 'p') + " file 8 0 -2\n";  // 128
  std::string text = head;
  while (text.size() + filler.size() + 64 <= bytes) text += filler;
  const std::string rest = " partition 8 0 100\n";
  return text + "/dev/zram0" + std::string(bytes - text.size() - 10 - rest.size(), ' ') + rest;
}

}  // namespace

// zram's sector counters are 64-bit and never wrap: one that falls was
// reset (the device reset and swapped on again), whatever the sum over the
// devices does. That sample measures; the next has rates from the new
// readings.
TEST(pressure_test, zram_counters_that_fall_are_a_reset) {
  ProcTree tree;
  std::string dir = fresh_dir();
  PressureWatch w = fixture_watch(dir, tree);
  mkdir((dir + "/block").c_str(), 0755);
  struct Sectors {
    uint64_t rd, wr;
  };
  const struct {
    const char* what;
    std::vector<Sectors> devices;  // zram0, zram1...: listed, with their stat
    const char* zram;
  } steps[] = {
      {"the start", {{0, 0}}, "zram measuring"},
      {"past 2^31 sectors", {{3000000000, 2000000000}},
       "zram in 1500000000.0 out 1000000000.0 KB/s"},
      {"reset", {{1000, 2000}}, "zram measuring"},
      {"from the reset on", {{3000, 2400}}, "zram in 1000.0 out 200.0 KB/s"},
      {"a second device", {{3000, 2400}, {10000, 10000}}, "zram measuring"},
      {"one reset, the sum still rising", {{100, 0}, {20000, 20000}}, "zram measuring"},
      {"both on from there", {{300, 200}, {20200, 20400}}, "zram in 200.0 out 300.0 KB/s"},
  };
  double now = 10;
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    std::vector<int> listed;
    for (size_t n = 0; n < st.devices.size(); ++n) {
      std::string d = dir + "/block/zram" + std::to_string(n);
      mkdir(d.c_str(), 0755);
      write_file(d + "/stat", zram_stat_text(st.devices[n].rd, st.devices[n].wr));
      listed.push_back(int(n));
    }
    write_file(w.sources.swaps, zram_swaps(listed));
    VmstatReading v;
    fake_now = now;
    if (&st == steps) pressure_watch_start(w, v, now);
    else pressure_watch_sample(w, v, now, 4);
    EXPECT_EQ(zram_part(pressure_line_text(w.line)), st.zram);
    now += 1;
  }
}

// /proc/swaps read as the counter files are, up to 64 KiB ("zram n/a"
// past it), each device counted once however often it is listed, and sums
// that would pass 2^64 held there: a pool that large is no pool the
// kernel has, so its tail is left out.
TEST(pressure_test, zram_swaps_list_cases) {
  const uint64_t big = uint64_t(1) << 63;
  const std::string gib_pool = "1073741824 50000000 67108864 0 67108864 0 0 0\n";
  const std::string huge_pool = std::to_string(big + 1) + " 1 " + std::to_string(big) + " 0\n";
  const struct {
    const char* what;
    std::string swaps;
    std::vector<int> devices;  // in /sys/block; each reads `from` sectors
    uint64_t from;             // (and writes half that) at the start, then
    std::string mm_stat;       // 2048 more (1024) a second later
    uint64_t sum_read;         // the sectors read, summed, then
    const char* zram;
  } cases[] = {
      {"one device", zram_swaps({0}), {0}, 0, gib_pool, 2048,
       "zram in 1024.0 out 512.0 KB/s, 1.0 GB in 64.0 MB"},
      {"listed past 8 KiB", swaps_of_size(20000), {0}, 0, gib_pool, 2048,
       "zram in 1024.0 out 512.0 KB/s, 1.0 GB in 64.0 MB"},
      {"64 KiB", swaps_of_size(65536), {0}, 0, gib_pool, 2048,
       "zram in 1024.0 out 512.0 KB/s, 1.0 GB in 64.0 MB"},
      {"past 64 KiB", swaps_of_size(65537), {0}, 0, gib_pool, 0, "zram n/a"},
      {"listed twice", zram_swaps({0, 0}), {0}, 0, gib_pool, 2048,
       "zram in 1024.0 out 512.0 KB/s, 1.0 GB in 64.0 MB"},
      {"two spellings of one", zram_swaps({0}) + "/dev/zram00 partition 8 0 1\n", {0}, 0,
       gib_pool, 2048, "zram in 1024.0 out 512.0 KB/s, 1.0 GB in 64.0 MB"},
      {"two devices", zram_swaps({0, 1}), {0, 1}, 0, gib_pool, 4096,
       "zram in 2048.0 out 1024.0 KB/s, 2.0 GB in 128.0 MB"},
      {"sums past 2^64", zram_swaps({0, 1}), {0, 1}, big, huge_pool, UINT64_MAX,
       "zram in 2048.0 out 1024.0 KB/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcTree tree;
    std::string dir = fresh_dir();
    PressureWatch w = fixture_watch(dir, tree);
    mkdir((dir + "/block").c_str(), 0755);
    write_file(w.sources.swaps, c.swaps);
    auto stat_at = [&](uint64_t rd) {
      for (int n : c.devices) {
        std::string d = dir + "/block/zram" + std::to_string(n);
        mkdir(d.c_str(), 0755);
        write_file(d + "/stat", zram_stat_text(rd, rd / 2));
        write_file(d + "/mm_stat", c.mm_stat);
      }
    };
    VmstatReading v;
    stat_at(c.from);
    fake_now = 10;
    pressure_watch_start(w, v, 10);
    stat_at(c.from + 2048);
    fake_now = 11;
    pressure_watch_sample(w, v, 11, 4);
    EXPECT_EQ(zram_part(pressure_line_text(w.line)), c.zram);
    EXPECT_EQ(zram_read(w.sources).sectors_read, c.sum_read);
  }
}

// The verdict: three samples at or above 10 % "full" begin it, ten below
// 5 % in a row end it; a missing full share ends it at once. In between, a
// sample under 5 % is easing, one at 5 % or more is not.
TEST(pressure_test, verdict_cases) {
  using C = VerdictChange;
  const struct {
    const char* what;
    std::vector<double> fulls;  // a negative share: no full line
    C last;
    bool thrashing, easing;
  } cases[] = {
      {"three_high", {10, 12, 50}, C::began, true, false},
      {"two_high", {10, 12}, C::none, false, false},
      {"broken_run", {50, 50, 9.9, 50, 50}, C::none, false, false},
      {"stays", {10, 10, 10, 4, 4, 4, 4, 4, 4, 4, 4, 4}, C::none, true, true},
      {"ten_low", {10, 10, 10, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, C::ended, false, false},
      {"low_run_broken", {10, 10, 10, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4}, C::none,
       true, true},
      {"at_the_end_level", {10, 10, 10, 4, 5}, C::none, true, false},
      {"just_under_it", {10, 10, 10, 4.99}, C::none, true, true},
      {"low_before_the_episode", {4, 4, 10, 10, 10}, C::began, true, false},
      {"no_full_line", {10, 10, 10, -1}, C::ended, false, false},
      {"again", {10, 10, 10, -1, 10, 10, 10}, C::began, true, false},
  };
  for (const auto& c : cases) {
    PressureVerdict v;
    C last = C::none;
    for (double f : c.fulls) last = verdict_update(v, f >= 0, f);
    EXPECT_EQ(last, c.last) << c.what;
    EXPECT_EQ(v.thrashing, c.thrashing) << c.what;
    EXPECT_EQ(verdict_easing(v), c.easing) << c.what;
  }
}

// An episode through a watch over fixture files: "thrashing" from the third
// high sample, "easing" on each sample under 5 %, "thrashing" again at 5 %
// or more, and the plain line from the tenth low sample in a row on.
TEST(pressure_test, watch_through_an_episode) {
  ProcTree tree;
  std::string dir = fresh_dir();
  PressureWatch w = fixture_watch(dir, tree);
  write_file(w.sources.meminfo, meminfo_unused);
  uint64_t total_us = 0;
  auto at = [&](double pct) {
    total_us += uint64_t(pct * 10000);
    write_file(w.pressure_path, pressure_text(total_us, total_us));
  };
  at(0);
  pressure_watch_start(w, VmstatReading{}, 0);
  const std::string users = " | most in swap: none";
  auto text = [&](const char* word, const char* pct) {
    return std::string("pressure: ") + word + "some " + pct + "% full " + pct + "%" + users;
  };
  const struct {
    double pct;
    int repeat;
    std::string text;
  } steps[] = {
      {20, 2, text("", "20.0")},
      {20, 1, text("thrashing, ", "20.0")},
      {4, 1, text("easing, ", "4.0")},
      {5, 1, text("thrashing, ", "5.0")},
      {0, 9, text("easing, ", "0.0")},
      {0, 1, text("", "0.0")},
      {20, 1, text("", "20.0")},
  };
  double now = 0;
  for (const auto& st : steps)
    for (int i = 0; i < st.repeat; ++i) {
      at(st.pct);
      pressure_watch_sample(w, VmstatReading{}, now += 1, 4);
      EXPECT_EQ(pressure_line_text(w.line), st.text) << now;
      EXPECT_EQ(w.line.easing, st.text.find("easing") != std::string::npos) << now;
    }
}

namespace {

std::string meminfo_swap(uint64_t total_kb, uint64_t free_kb) {
  return "MemTotal:  8000000 kB\nSwapTotal:  " + std::to_string(total_kb) +
         " kB\nSwapFree:   " + std::to_string(free_kb) + " kB\nZswap: 0 kB\n";
}

// `n` samples' meminfo, SwapFree: falling by `step` a sample to `last`.
std::vector<std::string> swap_falling(int n, uint64_t last, uint64_t step,
                                      uint64_t total_kb = 2097148) {
  std::vector<std::string> texts;
  for (int i = n - 1; i >= 0; --i) texts.push_back(meminfo_swap(total_kb, last + step * i));
  return texts;
}

std::vector<std::string> operator+(std::vector<std::string> a,
                                   const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// When swap will be full, through meminfo's parser: SwapFree: 29 samples
// back (or the oldest, from the tenth sample on) against now, over the time
// between them; shown within the hour while SwapFree: falls, rounded up, in
// seconds under a minute.
TEST(pressure_test, swap_full_forecast_cases) {
  const std::string garbled = "SwapTotal:  2097148 kB\nSwapFree:   12x kB\n";
  const std::string no_free = "SwapTotal:  2097148 kB\n";
  // Ten samples a second apart falling 10 kB a second: the time to full is
  // SwapFree: now over 10 kB/s.
  auto ten = [](uint64_t last) { return swap_falling(10, last, 10); };
  // Forty samples: 500 kB a second to sample 11, a fall of 2,610 kB to
  // sample 12, then 10 kB a second.
  std::vector<std::string> forty = swap_falling(11, 4090, 500) + swap_falling(29, 1200, 10);
  std::vector<std::string> rising = ten(500);
  std::reverse(rising.begin(), rising.end());
  const struct {
    const char* what;
    std::vector<std::string> meminfo;  // one a sample
    std::vector<double> times;         // none: 1, 2, 3 ...
    const char* part;                  // "" for none
  } cases[] = {
      {"nine_samples", swap_falling(9, 100, 10), {}, ""},
      {"tenth_sample", ten(120), {}, "swap full in ~12 s"},
      {"a_minute", ten(600), {}, "swap full in ~1 min"},
      {"just_under_a_minute", ten(599), {}, "swap full in ~60 s"},
      {"just_over_a_minute", ten(601), {}, "swap full in ~2 min"},
      {"an_hour", ten(36000), {}, "swap full in ~60 min"},
      {"past_the_hour", ten(36001), {}, ""},
      {"under_a_second", ten(1), {}, "swap full in ~1 s"},
      {"full", ten(0), {}, "swap full in ~0 s"},
      // (4090 - 1200) kB over 29 s: sample 11 is 29 back from sample 40.
      {"thirty_samples_back", forty, {}, "swap full in ~13 s"},
      {"time_between_them", ten(600), {1, 2, 3, 4, 5, 6, 7, 8, 9, 19}, "swap full in ~2 min"},
      {"flat", swap_falling(12, 500, 0), {}, ""},
      {"rising", rising, {}, ""},
      {"stopped_falling", ten(600) + swap_falling(1, 600, 0), {}, ""},
      {"falling_again", ten(600) + swap_falling(2, 590, 10), {}, "swap full in ~2 min"},
      {"risen_then_falling", swap_falling(9, 600, 0) + swap_falling(1, 700, 0) +
                                 swap_falling(1, 650, 0), {}, ""},
      {"garbled_now", ten(600) + std::vector<std::string>{garbled}, {}, ""},
      {"garbled_restarts", swap_falling(3, 700, 10) + std::vector<std::string>{garbled} +
                               swap_falling(9, 600, 10), {}, ""},
      {"garbled_restarted", swap_falling(3, 700, 10) + std::vector<std::string>{garbled} +
                                ten(600), {}, "swap full in ~1 min"},
      {"no_swap_free", ten(600) + std::vector<std::string>{no_free}, {}, ""},
      {"empty", std::vector<std::string>(12, ""), {}, ""},
      {"no_swap", swap_falling(12, 0, 0, 0), {}, ""},
      {"free_above_total", swap_falling(12, 2000, 10, 1000), {}, ""},
      // swapon at sample 5: the window starts again there.
      {"total_changed", swap_falling(4, 5000, 10) + swap_falling(9, 600, 10, 3000000), {}, ""},
      {"total_changed_ten_on", swap_falling(4, 5000, 10) + swap_falling(10, 600, 10, 3000000),
       {}, "swap full in ~1 min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SwapForecast f;
    for (size_t i = 0; i < c.meminfo.size(); ++i)
      swap_forecast_add(f, meminfo_swap_parse(c.meminfo[i].c_str()),
                        c.times.empty() ? double(i + 1) : c.times[i]);
    PressureLine l;
    l.stall = PressureLine::Stall::unavailable;
    std::optional<double> s = swap_forecast_full_in(f);
    l.swap_full_shown = s.has_value();
    l.swap_full_s = s.value_or(0);
    std::string part = *c.part ? std::string(" | ") + c.part : "";
    EXPECT_EQ(pressure_line_text(l), "pressure: n/a" + part + " | most in swap: measuring");
  }
}

// The forecast through a watch over fixture files: right after the
// pressure part, from the tenth sample after the start; Stop and the
// example data take it away, and a new start waits ten samples again.
TEST(pressure_test, watch_forecasts_swap_full) {
  ProcTree tree;
  std::string dir = fresh_dir();
  PressureWatch w = fixture_watch(dir, tree);
  write_file(w.sources.zswap_enabled, "Y\n");
  write_file(w.pressure_path, pressure_text(0, 0));
  std::vector<std::string> meminfo = swap_falling(22, 1000, 1000);
  auto at = [&](size_t i) {
    write_file(w.sources.meminfo, meminfo[i]);
    VmstatReading v;
    v.zswap = ZswapCounters{0, 0, true};
    return v;
  };
  const std::string p = "pressure: some 0.0% full 0.0%";
  const std::string rest = " | zswap in 0.0 out 0.0 KB/s | most in swap: none";
  pressure_watch_start(w, at(0), 0);
  for (size_t i = 1; i <= 9; ++i) {
    pressure_watch_sample(w, at(i), double(i), 4);
    EXPECT_EQ(pressure_line_text(w.line), p + rest) << i;
  }
  pressure_watch_sample(w, at(10), 10, 4);  // 12,000 kB left at 1,000 kB/s
  EXPECT_EQ(pressure_line_text(w.line), p + " | swap full in ~12 s" + rest);
  pressure_watch_stop(w);
  EXPECT_EQ(pressure_line_text(w.line), p + rest);
  pressure_watch_start(w, at(11), 11);
  for (size_t i = 12; i <= 20; ++i) pressure_watch_sample(w, at(i), double(i), 4);
  EXPECT_EQ(pressure_line_text(w.line), p + rest);  // nine samples since
  pressure_watch_sample(w, at(20), 21, 4);
  EXPECT_EQ(pressure_line_text(w.line), p + rest);  // and it stopped falling
  pressure_watch_sample(w, at(21), 22, 4);  // 9,000 kB over 10 s, 1,000 left
  EXPECT_EQ(pressure_line_text(w.line), p + " | swap full in ~2 s" + rest);
  pressure_watch_example(w);
  EXPECT_FALSE(w.line.swap_full_shown);
}

// The scan's list: the three largest by VmSwap, ties by name; nobody with
// nothing in swap; unreadable or foreign entries left out without a word.
TEST(pressure_test, scan_lists_the_largest_readable) {
  ProcTree tree;
  tree.add_user(10, "small", 100);
  tree.add_user(11, "zeta", 4096);
  tree.add_user(12, "alpha", 4096);
  tree.add_user(13, "big", 8192);
  tree.add_user(14, "idle", 0);
  tree.add_unreadable();
  SwapScan s = fixture_scan(tree);
  fake_now = 100;
  fake_tick = 0;
  EXPECT_EQ(users_of(s), "most in swap: measuring");
  swap_scan_observe(s, SwapUse::used, moved(1));
  EXPECT_TRUE(swap_scan_step(s));
  EXPECT_EQ(users_of(s), "most in swap: big 8.0 MB, alpha 4.0 MB, zeta 4.0 MB");

  SwapScan absent = fixture_scan(tree);
  absent.proc_root = tree.root + "/none";
  swap_scan_observe(absent, SwapUse::unknown, moved(1));
  swap_scan_step(absent);
  EXPECT_EQ(users_of(absent), "most in swap: n/a");
  // Swap unused: nobody is read, and the answer is there at once.
  SwapScan unused = fixture_scan(tree);
  EXPECT_TRUE(swap_scan_observe(unused, SwapUse::unused, moved(1)));
  EXPECT_FALSE(swap_scan_step(unused));
  EXPECT_EQ(users_of(unused), "most in swap: none");
  EXPECT_EQ(unused.passes, 0);
}

// A pass goes by slices of a time budget, a gap apart; until it is through
// the line shows the last complete pass.
TEST(pressure_test, scan_spreads_a_pass_over_slices) {
  ProcTree tree;
  for (int pid = 1; pid <= 7; ++pid) tree.add_user(pid, "p" + std::to_string(pid), pid);
  SwapScan s = fixture_scan(tree);
  s.budget.max_step_s = 0.0025;  // each clock reading moves 1 ms on: 3 reads
  s.budget.step_gap_s = 0.02;
  fake_tick = 0.001;
  fake_now = 100;
  swap_scan_observe(s, SwapUse::used, moved(1));
  int slices = 0;
  for (double at = 100; s.passes == 0 && slices < 20; at += 0.03, ++slices) {
    EXPECT_EQ(users_of(s), "most in swap: measuring") << slices;
    step_at(s, at);
    if (s.passes > 0) break;
    // The gap: a slice asked for at once reads nothing.
    size_t read = s.next;
    EXPECT_GT(swap_scan_wait(s), 0.015);
    step_at(s, at + 0.01);
    EXPECT_EQ(s.next, read);
  }
  EXPECT_EQ(slices, 2);  // the third slice (index 2) completes the pass
  EXPECT_EQ(users_of(s), "most in swap: p7 7.0 KB, p6 6.0 KB, p5 5.0 KB");
  EXPECT_TRUE(std::isinf(swap_scan_wait(s)));
}

// No pass while nothing has moved since the last one began; moved counters
// or a changed SwapFree: start one, no sooner than the spacing allows:
// the pass's cost over the CPU share, and at least a second.
TEST(pressure_test, scan_rests_until_something_moves) {
  ProcTree tree;
  tree.add_user(1, "first", 10);
  SwapScan s = fixture_scan(tree);
  fake_now = 100;
  fake_tick = 0.002;  // each clock reading: the pass costs 4 ms
  swap_scan_observe(s, SwapUse::used, moved(1));
  step_at(s, 100);
  ASSERT_EQ(users_of(s), "most in swap: first 10.0 KB");
  EXPECT_GT(s.last_pass_cost_s, 0);
  fake_tick = 0;
  tree.add_user(2, "second", 20);
  const struct {
    double at;
    SwapMotion motion;
    const char* users;
    int passes;
  } steps[] = {
      {101.0, moved(1), "most in swap: first 10.0 KB", 1},  // still
      {200.0, moved(1), "most in swap: first 10.0 KB", 1},  // still, long after
      {201.0, moved(2), "most in swap: second 20.0 KB, first 10.0 KB", 2},
      {201.5, SwapMotion{2, 2, 0, 0, 0, 0, 0, 7}, "most in swap: second 20.0 KB, first 10.0 KB", 2},
      {202.0, SwapMotion{2, 2, 0, 0, 0, 0, 0, 7}, "most in swap: second 20.0 KB, first 10.0 KB", 3},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.at);
    fake_now = st.at;
    swap_scan_observe(s, SwapUse::used, st.motion);
    if (st.passes == s.passes) {
      EXPECT_TRUE(std::isinf(swap_scan_wait(s)) || swap_scan_wait(s) > 0);
    }
    swap_scan_step(s);
    EXPECT_EQ(users_of(s), st.users);
    EXPECT_EQ(s.passes, st.passes);
  }
  // The spacing: a 150 ms pass at a 0.25 % share at most waits 60 s.
  fake_tick = 0.05;
  swap_scan_observe(s, SwapUse::used, moved(3));
  step_at(s, 300);
  fake_tick = 0;
  EXPECT_NEAR(s.next_pass_at, 300 + s.last_pass_cost_s / 0.0025, 1e-6);
  swap_scan_observe(s, SwapUse::used, moved(4));
  step_at(s, s.next_pass_at - 0.01);
  EXPECT_EQ(s.passes, 4);
  step_at(s, s.next_pass_at);
  EXPECT_EQ(s.passes, 5);
}

// How far apart passes start, by their cost: as their 0.15 % share of a
// CPU allows, at least a second, at most 4.5 s unless that costs over 0.25 %.
TEST(pressure_test, pass_spacing_cases) {
  const SwapScanBudget b;
  const struct {
    double cost_s, spacing_s;
  } cases[] = {
      {0, 1},          {0.0015, 1},     {0.003, 2},   {0.006, 4},
      {0.00675, 4.5},  {0.01, 4.5},     {0.01125, 4.5},  // 0.25 % at 4.5 s
      {0.0125, 5},     {0.025, 10},     {0.070, 28},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(swap_scan_spacing(b, c.cost_s), c.spacing_s, 1e-9) << c.cost_s;
}

// Between passes the entries shown are read again once a refresh apart:
// sizes up to date and the order redone; one that ended (or whose pid now
// has another name) or shrank goes and asks for a pass, which finds the
// next-largest even though no counter moved.
TEST(pressure_test, shown_entries_stay_fresh) {
  ProcTree tree;
  tree.add_user(1, "a", 300);
  tree.add_user(2, "b", 200);
  tree.add_user(3, "c", 100);
  tree.add_user(4, "d", 50);
  SwapScan s = fixture_scan(tree);
  fake_now = 100;
  fake_tick = 0;
  swap_scan_observe(s, SwapUse::used, moved(1));
  step_at(s, 100);
  ASSERT_EQ(users_of(s), "most in swap: a 300.0 KB, b 200.0 KB, c 100.0 KB");
  tree.add_user(3, "c", 400);  // grew: no pass needed
  const struct {
    double at;
    std::function<void()> change;
    const char* after_observe;
    const char* after_step;
    int passes;
  } steps[] = {
      {100.5, [] {}, "most in swap: a 300.0 KB, b 200.0 KB, c 100.0 KB",
       "most in swap: a 300.0 KB, b 200.0 KB, c 100.0 KB", 1},  // not a second yet
      {101.0, [] {}, "most in swap: c 400.0 KB, a 300.0 KB, b 200.0 KB",
       "most in swap: c 400.0 KB, a 300.0 KB, b 200.0 KB", 1},
      {102.0, [&] { std::remove((tree.root + "/1/status").c_str()); },
       "most in swap: c 400.0 KB, b 200.0 KB",
       "most in swap: c 400.0 KB, b 200.0 KB, d 50.0 KB", 2},
      {103.0, [&] { tree.add_user(2, "other", 200); },  // pid taken again
       "most in swap: c 400.0 KB, d 50.0 KB",
       "most in swap: c 400.0 KB, other 200.0 KB, d 50.0 KB", 3},
      {104.0, [&] { tree.add_user(3, "c", 10); },  // shrank
       "most in swap: other 200.0 KB, d 50.0 KB, c 10.0 KB",
       "most in swap: other 200.0 KB, d 50.0 KB, c 10.0 KB", 4},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.at);
    st.change();
    fake_now = st.at;
    swap_scan_observe(s, SwapUse::used, moved(1));
    EXPECT_EQ(users_of(s), st.after_observe);
    swap_scan_step(s);
    EXPECT_EQ(users_of(s), st.after_step);
    EXPECT_EQ(s.passes, st.passes);
  }
}

// A status text with RssAnon: (nullopt: a kernel before 4.5, or a line
// that gives no number when `anon_text` says so) before VmSwap:, and as
// many supplementary groups as `groups` (an LDAP user's can run to many
// hundreds of bytes).
std::string footprint_status(const std::string& name, uint64_t swap_kb,
                             std::optional<uint64_t> anon_kb, int groups = 0,
                             const char* anon_text = nullptr) {
  std::string text = "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nGroups:\t";
  for (int i = 0; i < groups; ++i) text += std::to_string(1000000000 + i) + " ";
  // The lines a kernel writes between them, as 6.1 does.
  text += "\nNStgid:\t7\nNSpid:\t7\nNSpgid:\t7\nNSsid:\t7\nVmPeak:\t  123456 kB\n"
          "VmSize:\t  123456 kB\nVmLck:\t       0 kB\nVmPin:\t       0 kB\n"
          "VmHWM:\t    9999 kB\nVmRSS:\t    9999 kB\n";
  if (anon_text) text += std::string("RssAnon:\t") + anon_text + "\n";
  else if (anon_kb) text += "RssAnon:\t" + std::to_string(*anon_kb) + " kB\n";
  text += "RssFile:\t    1000 kB\nRssShmem:\t       0 kB\nVmData:\t    5000 kB\n"
          "VmStk:\t     132 kB\nVmExe:\t     100 kB\nVmLib:\t    2000 kB\n"
          "VmPTE:\t      64 kB\n";
  return text + "VmSwap:\t" + std::to_string(swap_kb) + " kB\nThreads:\t1\n";
}

ProcFootprint footprint_of_text(int pid, const std::string& text) {
  ProcFootprint p;
  EXPECT_TRUE(proc_footprint_parse(text.c_str(), p)) << text;
  p.pid = pid;
  return p;
}

std::string groups_text(const std::vector<SwapGroup>& groups) {
  std::string text;
  for (const SwapGroup& g : groups)
    text += g.name + " x" + std::to_string(g.count) + " " + std::to_string(g.kb) + "; ";
  return text;
}

std::string growing_text(const std::vector<GrowingGroup>& groups) {
  std::string text;
  char rate[32];
  for (const GrowingGroup& g : groups) {
    std::snprintf(rate, sizeof rate, "%.1f", g.kb_per_s);
    text += g.name + " x" + std::to_string(g.count) + " +" + rate + "; ";
  }
  return text;
}

// A scan of the tree after its first pass, at clock time 100.
SwapScan scan_after_a_pass(const ProcTree& tree) {
  SwapScan s = fixture_scan(tree);
  fake_now = 100;
  fake_tick = 0;
  swap_scan_observe(s, SwapUse::used, moved(1));
  swap_scan_step(s);
  return s;
}

// Processes of one name are one group: their swap summed, counted by the
// members holding any; the largest three, equal sizes by name.
TEST(pressure_test, swap_groups_cases) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, uint64_t>> procs;  // name, VmSwap
    const char* groups;
  } cases[] = {
      {"one", {{"a", 10}}, "a x1 10; "},
      {"summed", {{"cc1plus", 10}, {"ld", 15}, {"cc1plus", 20}}, "cc1plus x2 30; ld x1 15; "},
      {"holding_none_is_no_member", {{"web", 0}, {"web", 7}, {"x", 0}}, "web x1 7; "},
      {"ties_by_name", {{"b", 5}, {"a", 5}, {"c", 5}, {"d", 5}}, "a x1 5; b x1 5; c x1 5; "},
      {"a_group_outranks_its_members", {{"big", 40}, {"w", 15}, {"w", 15}, {"w", 15}, {"s", 1}},
       "w x3 45; big x1 40; s x1 1; "},
      {"names_are_raw", {{"a b", 1}, {"a", 2}}, "a x1 2; a b x1 1; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ProcFootprint> procs;
    int pid = 1;
    for (auto [name, kb] : c.procs)
      procs.push_back(footprint_of_text(pid++, footprint_status(name, kb, 100)));
    EXPECT_EQ(groups_text(swap_groups_of(procs)), c.groups);
  }
}

// Growth is a group's footprint (RssAnon + VmSwap) now less at the last
// pass, per second; a process new since then counts from 0, one that
// ended adds nothing, and only groups growing by 1,024 KB/s show.
TEST(pressure_test, growth_cases) {
  using P = std::tuple<int, const char*, uint64_t, std::optional<uint64_t>>;  // pid, name, swap, anon
  const struct {
    const char* what;
    std::vector<P> before, now;
    double dt;
    const char* growing;
  } cases[] = {
      {"grows", {{1, "hog", 0, 1000}}, {{1, "hog", 5000, 6120}}, 5, "hog x1 +2024.0; "},
      {"new_counts_from_zero", {}, {{2, "cc1plus", 0, 2048}}, 1, "cc1plus x1 +2048.0; "},
      {"ended_adds_nothing", {{1, "cc1plus", 0, 90000}, {2, "cc1plus", 0, 1000}},
       {{2, "cc1plus", 0, 3048}}, 2, "cc1plus x1 +1024.0; "},
      {"a_group", {{1, "cc1plus", 0, 500}, {3, "cc1plus", 0, 500}},
       {{1, "cc1plus", 0, 1500}, {3, "cc1plus", 0, 1500}, {4, "cc1plus", 0, 1000}}, 1,
       "cc1plus x3 +3000.0; "},
      {"swapped_out_is_no_growth", {{1, "idle", 0, 8000}}, {{1, "idle", 8000, 0}}, 1, ""},
      {"shrinking", {{1, "s", 9000, 9000}}, {{1, "s", 100, 100}}, 1, ""},
      {"under_the_threshold", {{1, "slow", 0, 0}}, {{1, "slow", 0, 1023}}, 1, ""},
      {"pid_taken_by_another_name", {{1, "old", 0, 50000}}, {{1, "new", 0, 2000}}, 1,
       "new x1 +2000.0; "},
      {"missing_rss_anon", {{1, "k", 0, std::nullopt}}, {{1, "k", 5000, std::nullopt}}, 1, ""},
      {"rss_anon_again_counts_from_zero", {{1, "k", 0, std::nullopt}}, {{1, "k", 0, 4096}}, 2,
       "k x1 +2048.0; "},
      {"two_fastest", {}, {{1, "a", 0, 2000}, {2, "b", 0, 3000}, {3, "c", 0, 4000}}, 1,
       "c x1 +4000.0; b x1 +3000.0; "},
      {"no_time", {}, {{1, "a", 0, 2000}}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = [](const std::vector<P>& ps) {
      std::vector<ProcFootprint> out;
      for (auto [pid, name, swap, anon] : ps)
        out.push_back(footprint_of_text(pid, footprint_status(name, swap, anon)));
      return out;
    };
    EXPECT_EQ(growing_text(growing_groups_of(list(c.before), list(c.now), c.dt)), c.growing);
  }
}

// RssAnon: read through the real parser: garbled or missing lines give no
// footprint, never a guess; the name and swap are still read.
TEST(pressure_test, footprint_status_cases) {
  const struct {
    const char* what;
    std::string text;
    bool anon_known;
    uint64_t anon_kb;
  } cases[] = {
      {"both", footprint_status("a", 7, 300), true, 300},
      {"missing", footprint_status("a", 7, std::nullopt), false, 0},
      {"garbled", footprint_status("a", 7, std::nullopt, 0, "12x kB"), false, 0},
      {"empty", footprint_status("a", 7, std::nullopt, 0, ""), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcFootprint p = footprint_of_text(1, c.text);
    EXPECT_EQ(p.swap_kb, 7u);
    EXPECT_EQ(p.anon_known, c.anon_known);
    EXPECT_EQ(p.anon_kb, c.anon_kb);
  }
}

// A status file whose Groups: line pushes VmSwap: past the first 2 KiB
// (160 ten-digit ids) is read on to it: its process is named.
TEST(pressure_test, status_past_its_first_two_kilobytes) {
  ProcTree tree;
  tree.add(1, footprint_status("ldapuser", 117 * 1024, 10, 160));
  ASSERT_GT(footprint_status("ldapuser", 117 * 1024, 10, 160).find("VmSwap"), 2048u);
  tree.add_user(2, "small", 10);
  SwapScan s = scan_after_a_pass(tree);
  EXPECT_EQ(users_of(s), "most in swap: ldapuser 117.0 MB, small 10.0 KB");
  // And the shown entry is read to it again between passes.
  fake_now = 102;
  swap_scan_observe(s, SwapUse::used, moved(1));
  EXPECT_EQ(users_of(s), "most in swap: ldapuser 117.0 MB, small 10.0 KB");
  EXPECT_EQ(s.passes, 1);
}

// Through passes: the first only sets the baseline; the next, while pages
// move, names who grew; a sample in which no page moved takes it away at
// once, and a pass more than 30 s after the last starts a new baseline.
TEST(pressure_test, scan_names_who_grows) {
  ProcTree tree;
  tree.add(1, footprint_status("idle", 4000, 100));
  tree.add(2, footprint_status("cc1plus", 0, 1000));
  SwapScan s = scan_after_a_pass(tree);
  EXPECT_EQ(growing_text(s.growing), "");  // a baseline
  tree.add(2, footprint_status("cc1plus", 0, 11000));
  tree.add(3, footprint_status("cc1plus", 0, 5000));
  tree.add(1, footprint_status("idle", 4100, 0));
  fake_now = 105;
  swap_scan_observe(s, SwapUse::used, moved(2));
  swap_scan_step(s);
  EXPECT_EQ(growing_text(s.growing), "cc1plus x2 +3000.0; ");
  EXPECT_EQ(groups_text(s.top), "idle x1 4100; ");
  // No page moved in this sample: no growth shown, whatever the pass said.
  fake_now = 106;
  EXPECT_TRUE(swap_scan_observe(s, SwapUse::used, moved(2)));
  EXPECT_EQ(growing_text(s.growing), "");
  // Moving again, but the last pass is 39 s old: a new baseline.
  tree.add(2, footprint_status("cc1plus", 0, 99000));
  fake_now = 144;
  swap_scan_observe(s, SwapUse::used, moved(3));
  swap_scan_step(s);
  EXPECT_EQ(s.passes, 3);
  EXPECT_EQ(growing_text(s.growing), "");
  tree.add(2, footprint_status("cc1plus", 0, 109000));
  fake_now = 149;
  swap_scan_observe(s, SwapUse::used, moved(4));
  swap_scan_step(s);
  EXPECT_EQ(growing_text(s.growing), "cc1plus x2 +2000.0; ");
  // A pass that finds nobody growing takes the part away.
  fake_now = 154;
  swap_scan_observe(s, SwapUse::used, moved(5));
  swap_scan_step(s);
  EXPECT_EQ(s.passes, 5);
  EXPECT_EQ(growing_text(s.growing), "");
}

// Between full passes a process whose statm (resident less shared) has not
// moved is not read again: its status, changed behind the scan's back
// here, shows only once statm moves, at the full read every ten passes,
// or at once for a process on the line.
TEST(pressure_test, statm_spares_the_status_reads) {
  ProcTree tree;
  auto statm = [&](int pid, int resident) {
    write_file(tree.root + "/" + std::to_string(pid) + "/statm",
               "9000 " + std::to_string(resident) + " 100 10 0 500 0\n");
  };
  for (int pid = 1; pid <= 5; ++pid) {
    tree.add_user(pid, "p" + std::to_string(pid), 100 * pid);
    statm(pid, 1000);
  }
  SwapScan s = scan_after_a_pass(tree);  // the first pass reads every status
  ASSERT_EQ(groups_text(s.top), "p5 x1 500; p4 x1 400; p3 x1 300; ");
  tree.add_user(1, "p1", 450);  // behind statm's back
  tree.add_user(5, "p5", 550);  // shown: read again anyway
  auto pass_at = [&](double at) {
    fake_now = at;
    swap_scan_observe(s, SwapUse::used, moved(uint64_t(at)));
    swap_scan_step(s);
    return groups_text(s.top);
  };
  EXPECT_EQ(pass_at(102), "p5 x1 550; p4 x1 400; p3 x1 300; ");
  statm(1, 900);  // a page of it went out: now it is read
  EXPECT_EQ(pass_at(104), "p5 x1 550; p1 x1 450; p4 x1 400; ");
  tree.add_user(2, "p2", 500);
  for (double at = 106; s.passes < 10; at += 2)
    EXPECT_EQ(pass_at(at), "p5 x1 550; p1 x1 450; p4 x1 400; ") << s.passes;
  fake_tick = 0.001;  // the full pass costs time, the usual ones took none:
  EXPECT_EQ(pass_at(200), "p5 x1 550; p2 x1 500; p1 x1 450; ");  // ten after the first: full
  fake_tick = 0;
  EXPECT_GT(s.last_pass_cost_s, 0.005);
  EXPECT_NEAR(s.next_pass_at - s.pass_start, 1.0, 1e-9);  // spaced as the usual ones
  EXPECT_EQ(s.statm_fds, 5);
  swap_scan_close(s);
  EXPECT_EQ(s.statm_fds, 0);
}

// A shown group is read again with all its members: a member that ended
// leaves the group smaller and asks for a pass.
TEST(pressure_test, shown_groups_read_with_their_members) {
  ProcTree tree;
  for (int pid = 1; pid <= 3; ++pid) tree.add_user(pid, "chrome", 1000);
  tree.add_user(4, "Xorg", 2000);
  SwapScan s = scan_after_a_pass(tree);
  ASSERT_EQ(groups_text(s.top), "chrome x3 3000; Xorg x1 2000; ");
  tree.add_user(2, "chrome", 1500);
  fake_now = 101;
  EXPECT_TRUE(swap_scan_observe(s, SwapUse::used, moved(1)));
  EXPECT_EQ(groups_text(s.top), "chrome x3 3500; Xorg x1 2000; ");
  EXPECT_TRUE(std::isinf(swap_scan_wait(s)));  // grew: no pass wanted
  tree.add(3, status_text("bash", 5));          // pid 3 is another program now
  fake_now = 102;
  EXPECT_TRUE(swap_scan_observe(s, SwapUse::used, moved(1)));
  EXPECT_EQ(groups_text(s.top), "chrome x2 2500; Xorg x1 2000; ");
  EXPECT_FALSE(std::isinf(swap_scan_wait(s)));
}

// The first pass over a thousand real processes: sleepers of the test's
// own, listed and read by one pass that the budget does not cut short.
TEST(pressure_test, first_pass_over_a_thousand_processes) {
  std::vector<pid_t> sleepers;
  for (int i = 0; i < 1000; ++i) {
    pid_t p = fork();
    if (p == 0) {
      for (;;) pause();
    }
    if (p > 0) sleepers.push_back(p);
  }
  SwapScan s;
  s.clock = fake_clock;
  fake_now = 100;
  fake_tick = 0;
  s.budget.max_step_s = 1;
  swap_scan_observe(s, SwapUse::used, moved(1));
  swap_scan_step(s);
  size_t listed = s.pids.size();
  for (pid_t p : sleepers) kill(p, SIGKILL);
  for (pid_t p : sleepers) waitpid(p, nullptr, 0);
  swap_scan_close(s);
  EXPECT_EQ(s.passes, 1);
  EXPECT_GE(listed, sleepers.size());
  EXPECT_EQ(s.root_fd, -1);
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
  PressureWatch w = fixture_watch(dir, tree);
  write_file(w.sources.zswap_enabled, "Y\n");
  const std::string swap = "pswpin 1\npswpout 2\n";
  const std::string top =
      "most in swap: firefox 1.5 GB, Web Content 1.5 MB, postgres 512.0 KB";
  enum Action { start, sample, example };
  const struct {
    Action action;
    double now;
    std::optional<std::string> pressure;
    std::string vmstat;
    const char* meminfo;
    std::string text;
  } steps[] = {
      {start, 10, pressure_text(1000, 500), swap + "zswpin 100\nzswpout 200\n",
       meminfo_used, "pressure: measuring | zswap measuring | " + top},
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
    write_file(w.sources.meminfo, st.meminfo);
    VmstatReading v;
    ASSERT_EQ(read_vmstat_counters_from(dir + "/vmstat", v.swap, v.zswap), 0);
    fake_now = st.now;
    if (st.action == start) pressure_watch_start(w, v, st.now);
    if (st.action == sample) pressure_watch_sample(w, v, st.now, 4);
    if (st.action == example) pressure_watch_example(w);
    EXPECT_EQ(pressure_line_text(w.line), st.text);
  }
}

// zswap only when it is there, zram told apart, the verdict, through a
// watch over fixture files.
TEST(pressure_test, watch_tells_compressed_swap_apart) {
  ProcTree tree;
  std::string dir = fresh_dir();
  PressureWatch w = fixture_watch(dir, tree);
  std::string zram0 = dir + "/block/zram0";
  mkdir((dir + "/block").c_str(), 0755);
  mkdir(zram0.c_str(), 0755);
  const std::string swaps = "Filename Type Size Used Priority\n/dev/zram0 partition 8 0 100\n";
  auto zstat = [](int rd, int wr) {
    return "1 0 " + std::to_string(rd) + " 0 1 0 " + std::to_string(wr) + " 0 0 0 0\n";
  };
  const std::string mm = "268435456 50000000 69206016 0 69206016 0 0 0\n";
  const std::string pool = "Zswap: 38400 kB\nZswapped: 122880 kB\n";
  enum Action { start, sample };
  const struct {
    Action action;
    double now;
    uint64_t full_us;
    const char* zswap_on;
    uint64_t zswpout;
    std::string meminfo_extra, swaps, stat, mm_stat;
    std::string text;
  } steps[] = {
      {start, 10, 0, "N\n", 5, "", swaps, zstat(0, 0), mm,
       "pressure: measuring | zram measuring | most in swap: none"},
      {sample, 11, 200000, "N\n", 5, "", swaps, zstat(3072, 6144), mm,
       "pressure: some 0.0% full 20.0% | zram in 1536.0 out 3072.0 KB/s, "
       "256.0 MB in 66.0 MB | most in swap: none"},
      {sample, 12, 400000, "N\n", 6, "", swaps, zstat(3072, 6144), mm,  // zswap moved
       "pressure: some 0.0% full 20.0% | zswap in 0.0 out 4.0 KB/s | zram in 0.0 "
       "out 0.0 KB/s, 256.0 MB in 66.0 MB | most in swap: none"},
      {sample, 13, 600000, "N\n", 6, pool, swaps, zstat(0, 0), "",  // reset, no mm_stat
       "pressure: thrashing, some 0.0% full 20.0% | zswap in 0.0 out 0.0 KB/s, "
       "120.0 MB in 37.5 MB | zram measuring | most in swap: none"},
      {sample, 14, 600000, "N\n", 6, pool, swaps, "garbage\n", mm,
       "pressure: easing, some 0.0% full 0.0% | zswap in 0.0 out 0.0 KB/s, "
       "120.0 MB in 37.5 MB | zram n/a | most in swap: none"},
      {sample, 15, 600000, "N\n", 6, pool, "", "", "",  // the device went away
       "pressure: easing, some 0.0% full 0.0% | zswap in 0.0 out 0.0 KB/s, "
       "120.0 MB in 37.5 MB | most in swap: none"},
      {start, 16, 600000, "N\n", 6, "", "", "", "",  // nothing moved, none held
       "pressure: measuring | most in swap: none"},
      {sample, 17, 600000, "Y\n", 6, "", "", "", "",  // switched on
       "pressure: some 0.0% full 0.0% | zswap in 0.0 out 0.0 KB/s | most in swap: none"},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.now);
    write_file(w.pressure_path, pressure_text(0, st.full_us));
    write_file(w.sources.zswap_enabled, st.zswap_on);
    write_file(w.sources.meminfo, std::string(meminfo_unused) + st.meminfo_extra);
    write_file(w.sources.swaps, st.swaps);
    if (st.stat.empty()) {
      std::remove((zram0 + "/stat").c_str());
      std::remove((zram0 + "/mm_stat").c_str());
      rmdir(zram0.c_str());
    } else {
      write_file(zram0 + "/stat", st.stat);
      if (st.mm_stat.empty()) std::remove((zram0 + "/mm_stat").c_str());
      else write_file(zram0 + "/mm_stat", st.mm_stat);
    }
    VmstatReading v;
    v.zswap = ZswapCounters{0, st.zswpout, true};
    fake_now = st.now;
    if (st.action == start) pressure_watch_start(w, v, st.now);
    if (st.action == sample) pressure_watch_sample(w, v, st.now, 4);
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
// does not compress to nothing, says so, and sleeps until killed; a
// SIGUSR1 has it read some of that memory back.
[[noreturn]] void swapper_main(int go_fd, int ready_fd) {
  prctl(PR_SET_NAME, swapper_name);
  char c;
  if (read(go_fd, &c, 1) != 1) _exit(1);
  void* mem = mmap(nullptr, touched_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) _exit(1);
  auto* words = static_cast<uint32_t*>(mem);
  for (size_t i = 0; i < touched_bytes / 4; ++i) words[i] = uint32_t(i * 2654435761u);
  if (write(ready_fd, "r", 1) != 1) _exit(1);
  // SIGUSR1: read a quarter of it back in, from swap.
  signal(SIGUSR1, [](int) {});
  for (volatile uint32_t sum = 0;; ) {
    pause();
    for (size_t i = 0; i < touched_bytes / 16; i += 1024) sum = sum + words[i];
  }
}

constexpr const char* grower_name = "pt-grower";
constexpr size_t grower_bytes = 96u << 20;

// A hog: once in its cgroup, it touches 4 MiB of new memory every 250 ms
// (16 MiB/s) until it has 96 MiB, more than its cgroup's limit holds, so
// that its pages go out to swap while it grows; then it sleeps.
[[noreturn]] void grower_main(int go_fd, int ready_fd) {
  prctl(PR_SET_NAME, grower_name);
  char c;
  if (read(go_fd, &c, 1) != 1) _exit(1);
  void* mem = mmap(nullptr, grower_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED || write(ready_fd, "r", 1) != 1) _exit(1);
  auto* words = static_cast<uint32_t*>(mem);
  for (size_t done = 0; done < grower_bytes; done += 4u << 20) {
    for (size_t i = done / 4; i < (done + (4u << 20)) / 4; ++i)
      words[i] = uint32_t(i * 2654435761u);
    usleep(250000);
  }
  for (;;) pause();
}

// Where the swap goes: a swap file of the test's own, or the machine's
// zram0 device (when it is there and unused), at a priority above any
// other swap so that the pages go to it.
enum class SwapKind { file, zram };

// A fixed path, so that a run cut short (an abort, a kill) leaves nothing
// that the next run does not find and switch off.
constexpr const char* test_swapfile = "/var/tmp/pagetrace-test.swap";
constexpr const char* zram_dev = "/dev/zram0";
constexpr const char* zram_sys = "/sys/block/zram0";

bool listed_in_proc_swaps(const std::string& path) {
  std::string swaps = testsupport::read_file("/proc/swaps");
  return swaps.find(path + " ") != std::string::npos ||
         swaps.find(path + "\t") != std::string::npos;
}

// swapoff may fail for a moment while pages come back in; a swap area left
// on would stay on the machine, so it is tried again and a failure told.
bool swap_off(const std::string& path) {
  for (int i = 0; i < 50; ++i) {
    if (swapoff(path.c_str()) == 0 || !listed_in_proc_swaps(path)) return true;
    usleep(100000);
  }
  ADD_FAILURE() << "swapoff " << path << " failed: " << std::strerror(errno);
  return false;
}

// A swap file an earlier run left behind: off and gone.
void remove_left_swapfile() {
  if (listed_in_proc_swaps(test_swapfile)) swap_off(test_swapfile);
  unlink(test_swapfile);
}

struct RealSwap {
  SwapKind kind;
  void (*child_main)(int, int);
  std::string area, cgroup, why;
  pid_t child = -1;
  bool swap_on = false;

  explicit RealSwap(SwapKind k = SwapKind::file, void (*main)(int, int) = swapper_main)
      : kind(k), child_main(main) {
    why = set_up();
  }
  ~RealSwap() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    for (int i = 0; !cgroup.empty() && rmdir(cgroup.c_str()) != 0 && i < 50; ++i)
      usleep(20000);
    bool off = !swap_on || swap_off(area);
    if (kind == SwapKind::file) unlink(test_swapfile);
    if (kind == SwapKind::zram && swap_on && off &&
        !write_text(std::string(zram_sys) + "/reset", "1"))
      ADD_FAILURE() << "cannot reset " << zram_sys;
  }

  std::string set_up() {
    if (geteuid() != 0) return "needs root for swapon and a memory cgroup";
    std::string parent, limit;
    if (!memory_cgroup_parent(parent, limit)) return "no memory cgroup controller";
    std::string why = kind == SwapKind::file ? swap_file_on() : zram_on();
    if (!why.empty()) return why;
    cgroup = parent + "/pagetrace-test-" + std::to_string(getpid());
    if (mkdir(cgroup.c_str(), 0755) != 0) {
      cgroup.clear();
      return "cannot make a memory cgroup: " + std::string(std::strerror(errno));
    }
    if (!write_text(cgroup + "/" + limit, std::to_string(16u << 20)))
      return "cannot limit the cgroup's memory";
    return start_child();
  }

  std::string swap_on_area(int flags) {
    testsupport::RunOptions o;
    o.program = "/sbin/mkswap";
    o.args = {area};
    if (testsupport::run(o).status != 0) return "mkswap failed";
    if (swapon(area.c_str(), flags) != 0)
      return "swapon refused: " + std::string(std::strerror(errno));
    swap_on = true;
    return "";
  }

  std::string swap_file_on() {
    remove_left_swapfile();
    area = test_swapfile;
    int fd = open(area.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool made = fd >= 0 && posix_fallocate(fd, 0, 128 << 20) == 0;
    if (fd >= 0) close(fd);
    if (!made) return "cannot make a swap file";
    return swap_on_area(0);
  }

  std::string zram_on() {
    area = zram_dev;
    std::string size = testsupport::read_file(std::string(zram_sys) + "/disksize");
    if (size.empty() || access(zram_dev, F_OK) != 0) return "no zram0 device here";
    if (std::strtoull(size.c_str(), nullptr, 10) != 0 || listed_in_proc_swaps(zram_dev))
      return "zram0 is in use by the machine";
    if (!write_text(std::string(zram_sys) + "/disksize", std::to_string(96u << 20)))
      return "cannot size zram0";
    swap_on = false;
    std::string why = swap_on_area(SWAP_FLAG_PREFER | (32000 & SWAP_FLAG_PRIO_MASK));
    if (!why.empty()) write_text(std::string(zram_sys) + "/reset", "1");
    return why;
  }

  std::string start_child() {
    int go[2], ready[2];
    if (pipe(go) != 0 || pipe(ready) != 0) return "no pipes";
    child = fork();
    if (child == 0) child_main(go[0], ready[1]);
    close(go[0]);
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

// How many other processes hold clearly more swap than `kb` (a walk of the
// test's own): with three of them the child cannot be on the line.
int processes_holding_more(pid_t child, uint64_t kb) {
  int n = 0;
  for (const std::string& e : testsupport::dir_entries("/proc")) {
    if (e.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::atoi(e.c_str());
    if (pid != child && vmswap_kb(pid) > kb + kb / 10) ++n;
  }
  return n;
}

}  // namespace

// The scan over the real /proc finds the child with most of its memory in
// swap, and the line names it.
TEST(pressure_test, real_process_with_swap) {
  RealSwap real;
  if (!real.why.empty()) GTEST_SKIP() << real.why;
  uint64_t kb = vmswap_kb(real.child);
  if (kb < 8192) GTEST_SKIP() << "the kernel swapped out only " << kb << " kB";
  if (int n = processes_holding_more(real.child, kb); n >= 3)
    GTEST_SKIP() << n << " other processes hold more swap than the test's child";
  EXPECT_EQ(swap_use_read("/proc/meminfo"), SwapUse::used);
  PressureWatch w;
  w.scan.budget.step_gap_s = 0;  // the slices back to back
  VmstatReading v;
  read_vmstat(v);
  pressure_watch_start(w, v, monotonic_seconds());
  for (int slice = 0; slice < 100000 && !w.scan.done; ++slice)
    pressure_watch_scan(w);
  ASSERT_TRUE(w.scan.done);
  const SwapGroup* found = nullptr;
  for (const SwapGroup& g : w.scan.top)
    if (std::find(g.pids.begin(), g.pids.end(), real.child) != g.pids.end()) found = &g;
  ASSERT_NE(found, nullptr) << pressure_line_text(w.line);
  EXPECT_EQ(found->name, swapper_name);
  EXPECT_GE(found->kb, kb / 2);
  EXPECT_NE(pressure_line_text(w.line).find("most in swap: "), std::string::npos);
  EXPECT_NE(pressure_line_text(w.line).find(std::string(swapper_name) + " "),
            std::string::npos)
      << pressure_line_text(w.line);
}

// A hog growing in a memory-limited cgroup, its pages going out to real
// swap as it grows, is named growing while it grows: the scan over the
// real /proc, with the samples a second apart.
TEST(pressure_test, real_hog_named_growing) {
  RealSwap real(SwapKind::file, grower_main);
  if (!real.why.empty()) GTEST_SKIP() << real.why;
  PressureWatch w;
  w.scan.budget.step_gap_s = 0;
  // Passes a second apart however many processes the machine runs: what
  // is tested is the naming, not the spacing.
  w.scan.budget.cpu_share = w.scan.budget.max_share = 1;
  VmstatReading v;
  read_vmstat(v);
  double now = monotonic_seconds();
  pressure_watch_start(w, v, now);
  std::string seen, crowded;
  for (int tick = 0; tick < 5 && seen.empty(); ++tick) {
    for (double until = now + 1; (now = monotonic_seconds()) < until;) {
      pressure_watch_scan(w);
      usleep(10000);
    }
    read_vmstat(v);
    pressure_watch_sample(w, v, now, 4);
    std::string text = pressure_line_text(w.line);
    size_t part = text.find("growing: ");
    if (part != std::string::npos &&
        text.find(std::string(grower_name) + " +", part) != std::string::npos)
      seen = text;
    else if (w.line.growing.size() == growing_groups_shown)
      crowded = text;  // a busy machine: the two fastest are others
  }
  if (seen.empty() && !crowded.empty())
    GTEST_SKIP() << "two other groups grew faster than the hog: " << crowded;
  EXPECT_NE(seen, "") << "never named growing; the line: " << pressure_line_text(w.line);
}

// On a real zram device: its traffic and pool on the line, read from the
// kernel's own files, and the process in it named.
TEST(pressure_test, real_zram_device) {
  RealSwap real(SwapKind::zram);
  if (!real.why.empty()) GTEST_SKIP() << real.why;
  uint64_t kb = vmswap_kb(real.child);
  if (kb < 8192) GTEST_SKIP() << "the kernel swapped out only " << kb << " kB";
  if (int n = processes_holding_more(real.child, kb); n >= 3)
    GTEST_SKIP() << n << " other processes hold more swap than the test's child";
  ZramReading z = zram_read(SwapSources{});
  ASSERT_EQ(z.state, ZramReading::State::known);
  EXPECT_EQ(device_numbers(z), std::vector<int>{0});
  EXPECT_GE(z.sectors_written * 512 / 1024, kb / 2);  // the pages went there
  ASSERT_TRUE(z.pool_known);
  EXPECT_GE(z.orig_bytes / 1024, kb / 2);
  EXPECT_GT(z.used_bytes, 0u);  // the child's pattern hardly compresses
  PressureWatch w;
  w.scan.budget.step_gap_s = 0;
  VmstatReading v;
  read_vmstat(v);
  pressure_watch_start(w, v, monotonic_seconds());
  for (int slice = 0; slice < 100000 && !w.scan.done; ++slice) pressure_watch_scan(w);
  // The child reads a part of its memory back: traffic in the next interval.
  kill(real.child, SIGUSR1);
  usleep(300000);
  read_vmstat(v);
  pressure_watch_sample(w, v, monotonic_seconds(), CounterSources{}.page_kb_factor);
  std::string text = pressure_line_text(w.line);
  EXPECT_EQ(w.line.zram.state, CompressedPart::State::known) << text;
  EXPECT_GT(w.line.zram.in_kbs, 0) << text;
  EXPECT_NE(text.find(" | zram in "), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(swapper_name) + " "), std::string::npos) << text;
}
