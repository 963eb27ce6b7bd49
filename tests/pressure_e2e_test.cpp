// The pressure line of the real program, on fixture files bound over the
// kernel's in a mount namespace of its own: a zram device and a process
// name drawn as the window's font can show them, and a thrashing episode
// that colours the line (in the plain look and a dark theme) and calls for
// attention with the urgency hint.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/pressure.h"
#include "app/verdict_colour.h"
#include "tests/app_window.h"
#include "tests/draw_alone.h"
#include "tests/support.h"

using namespace testsupport;

namespace {

const char* const window_name = "pagetrace - quadrille";
// The pressure line's label in the window.
constexpr int band_x = 20, band_y = 636, band_w = 920, band_h = 26;
constexpr unsigned swap_in_red = 0xc81e1e;

const char* const vmstat = "nr_free_pages 1\npswpin 100\npswpout 200\n";
const char* const meminfo_used =
    "MemTotal: 8000000 kB\nSwapTotal: 2097148 kB\nSwapFree: 1000000 kB\n";
const char* const meminfo_unused =
    "MemTotal: 8000000 kB\nSwapTotal: 2097148 kB\nSwapFree: 2097148 kB\n";

std::string pressure_text(double some_s, double full_s) {
  auto us = [](double s) { return std::to_string(static_cast<long long>(s * 1e6)); };
  return "some avg10=0.00 avg60=0.00 avg300=0.00 total=" + us(some_s) +
         "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=" + us(full_s) + "\n";
}

// The files the line reads besides vmstat and meminfo, in their places;
// the zswap switch only where the kernel has the module.
void bind_line_sources(CounterFixtures& f, const std::string& pressure,
                       const std::string& swaps) {
  f.bind("/proc/pressure/memory", pressure);
  f.bind("/proc/swaps", swaps);
  if (file_exists("/sys/module/zswap/parameters/enabled"))
    f.bind("/sys/module/zswap/parameters/enabled", "N\n");
}

std::string why_not(const CounterFixtures& f) {
  if (!file_exists("/proc/pressure/memory")) return "no /proc/pressure/memory here";
  return f.unavailable();
}

std::vector<unsigned> band(Observer& o, unsigned long w) {
  return window_pixels(o.d, w, band_x, band_y, band_w, band_h);
}

bool has_colour(const std::vector<unsigned>& px, unsigned colour) {
  for (unsigned p : px)
    if (p == colour) return true;
  return false;
}

bool urgent(Observer& o, unsigned long w) {
  XWMHints* h = XGetWMHints(o.d, w);
  bool u = h && (h->flags & XUrgencyHint);
  if (h) XFree(h);
  return u;
}

// The band as the window draws a given line: the program's own widgets,
// built in this process on the same server.
std::vector<unsigned> band_drawn(const std::string& line) {
  if (!apptest::fresh_app()) return {};
  XClearArea(app.ui.display, app.ui.window, band_x, band_y, band_w, band_h, False);
  app.ui.pressure_label.head.text = caption_escape(line);
  label_draw(app.ui.pressure_label);
  XSync(app.ui.display, False);
  return window_pixels(app.ui.display, app.ui.window, band_x, band_y, band_w, band_h);
}

void make_dir(const std::string& path) { mkdir(path.c_str(), 0755); }

// The stall totals of the bound pressure file, written in place as the
// kernel's grow: each write adds `share` of the time since the last one.
struct Stalls {
  std::string path;
  double start = now_s(), full = 0.5;
  void add(double share) {
    double t = now_s();
    full += (t - start) * share;
    start = t;
    std::FILE* out = std::fopen(path.c_str(), "r+");
    if (!out) return;
    std::string text = pressure_text(1 + full, full);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
};

std::set<unsigned> colours_of(const std::vector<unsigned>& px) {
  return {px.begin(), px.end()};
}

}  // namespace

// A zram swap device and a swapper whose name is UTF-8: the line shows the
// device's part from its own files, and the name in Latin-1 with "?" for
// what the font lacks, pixel for pixel as the label draws that text.
TEST(pressure_e2e_test, zram_part_and_a_name_the_font_can_show) {
  ASSERT_TRUE(shared_xvfb().ok());
  CounterFixtures f(vmstat, meminfo_used);
  std::string proc = f.dir + "/proc", block = f.dir + "/block";
  // A /proc of one process: the files bound over it first, then the rest.
  make_dir(proc);
  make_dir(proc + "/4242");
  make_dir(proc + "/pressure");
  for (const char* name : {"/vmstat", "/meminfo", "/swaps", "/pressure/memory"})
    write_file(proc + name, "");
  write_file(proc + "/4242/status",
             "Name:\ta\xc3\xb1o-\xce\xba\nUmask:\t0022\nState:\tS (sleeping)\n"
             "VmSwap:\t    2048 kB\nThreads:\t1\n");
  // The program's own entries (the sanitizers read its maps and tasks)
  // stay the kernel's: the real /proc is bound aside first and linked to,
  // its pid's entry by a start script that then becomes the program.
  std::string real = f.dir + "/realproc";
  make_dir(real);
  for (const char* link : {"/self", "/thread-self"})
    ASSERT_EQ(symlink((real + link).c_str(), (proc + link).c_str()), 0);
  f.binds.insert(f.binds.begin(), {{"/proc", real}, {proc, "/proc"}});
  std::string start = f.dir + "/start.sh";
  write_file(start, "#!/bin/sh\nln -s " + real + "/$$ /proc/$$ && exec \"$@\"\n");
  make_dir(block);
  make_dir(block + "/zram0");
  write_file(block + "/zram0/stat", "5 0 40 0 9 0 72 0 0 0 0 0 0 0 0 0 0\n");
  write_file(block + "/zram0/mm_stat", "268435456 50000000 69206016 0 69206016 0 0 0\n");
  bind_line_sources(f, pressure_text(1, 0.5),
                    "Filename Type Size Used Priority\n/dev/zram0 partition 4194300 0 100\n");
  f.bind_dir(block, "/sys/block");
  if (std::string why = why_not(f); !why.empty()) GTEST_SKIP() << why;
  const std::string line =
      "pressure: some 0.0% full 0.0% | zram in 0.0 out 0.0 KB/s, 256.0 MB in 66.0 MB"
      " | most in swap: a\xf1o-? 2.0 MB";
  std::vector<unsigned> expected = band_drawn(line);
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(expected, band_drawn("pressure: measuring"));
  Observer o;
  RunOptions run = f.run_with("/bin/sh");
  run.args.insert(run.args.end(), {start, PAGETRACE_BIN});
  Program p(run);
  unsigned long w = wait_for_window(o.d, window_name, 20);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(eventually([&] { return band(o, w) == expected; }, 15)) << p.out();
  send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
  RunResult r = wait_child(p.child, 10);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Three samples of 10 % "full" or more: the line turns swap-in red and the
// urgency hint goes up; the focus takes the hint back, not the colour; ten
// calm samples take the colour back, and the hint stays down.
TEST(pressure_e2e_test, thrashing_colours_the_line_and_calls_once) {
  ASSERT_TRUE(shared_xvfb().ok());
  CounterFixtures f(vmstat, meminfo_unused);
  bind_line_sources(f, pressure_text(1, 0.5), "Filename Type Size Used Priority\n");
  if (std::string why = why_not(f); !why.empty()) GTEST_SKIP() << why;
  std::string pressure = f.binds[2].first;
  Observer o;
  Program p(f.run_with(PAGETRACE_BIN));
  unsigned long w = wait_for_window(o.d, window_name, 20);
  ASSERT_NE(w, 0u);
  // Stalls for 40 % of the time from now on.
  Stalls stalls{pressure};
  auto stall = [&](double share) { stalls.add(share); };
  EXPECT_FALSE(urgent(o, w));
  EXPECT_FALSE(has_colour(band(o, w), swap_in_red));
  ASSERT_TRUE(eventually([&] {
    stall(0.4);
    return urgent(o, w) && has_colour(band(o, w), swap_in_red);
  }, 20)) << p.out();
  XSetInputFocus(o.d, w, RevertToParent, CurrentTime);
  XSync(o.d, False);
  EXPECT_TRUE(eventually([&] {
    stall(0.4);
    return !urgent(o, w);
  }, 10));
  EXPECT_TRUE(has_colour(band(o, w), swap_in_red));
  EXPECT_TRUE(eventually([&] {
    stall(0);
    return !has_colour(band(o, w), swap_in_red);
  }, 25));
  EXPECT_FALSE(urgent(o, w));
  send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
  EXPECT_EQ(wait_child(p.child, 10).status, 0);
}

// In a dark theme the verdict is drawn in the colour worked out for that
// theme's ground, pixel for pixel: before it the band holds the ground and
// the calm text colour, during it the ground and the verdict colour, and
// nothing else.
TEST(pressure_e2e_test, thrashing_in_a_dark_theme_draws_the_verdict_colour) {
  ASSERT_TRUE(shared_xvfb().ok());
  CounterFixtures f(vmstat, meminfo_unused);
  bind_line_sources(f, pressure_text(1, 0.5), "Filename Type Size Used Priority\n");
  if (std::string why = why_not(f); !why.empty()) GTEST_SKIP() << why;
  VerdictLook look = verdict_look_for(find_theme("nord"));
  VerdictChoice verdict = verdict_choose(look);
  ASSERT_NE(verdict.colour, look.start);  // nord's own red reads too faintly
  const std::set<unsigned> calm{xfixture::rgb_word(look.background), xfixture::rgb_word(look.calm_text)};
  const std::set<unsigned> alarm{xfixture::rgb_word(look.background), xfixture::rgb_word(verdict.colour)};
  Stalls stalls{f.binds[2].first};
  Observer o;
  RunOptions run = f.run_with(PAGETRACE_BIN);
  run.args.insert(run.args.end(), {"--theme", "nord"});
  Program p(run);
  unsigned long w = wait_for_window(o.d, window_name, 20);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(eventually([&] { return colours_of(band(o, w)) == calm; }, 10)) << p.out();
  EXPECT_TRUE(eventually([&] {
    stalls.add(0.4);
    return colours_of(band(o, w)) == alarm;
  }, 20)) << p.out();
  send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
  EXPECT_EQ(wait_child(p.child, 10).status, 0);
}
