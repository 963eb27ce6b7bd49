// Console reports: rate bars, block sparklines, the history report and the
// self-test, compared byte for byte.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "app/reports.h"
#include "tests/app_window.h"

using apptest::bar;
using apptest::captured;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {


// The eight block heights from lowest to full, indexed by sparkline level. Each is a string
// because a block character takes three bytes in UTF-8.
const char* const kGlyphs[8] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

// Builds the expected sparkline from levels written as numbers. Levels index the table directly,
// so they must stay in 0..7.
std::string glyphs(const std::vector<int>& levels) {
  std::string s;
  for (int l : levels) s += kGlyphs[l];
  return s;
}

// The range is 60..210, so one level spans 150/7, about 21.4 KB/s: 120 gives 60/150*7 = 2.8, drawn
// as level 3. The name is padded to eight columns and a space follows.
const std::string kInLine =
    "swap-in  " + glyphs({3, 6, 7, 5, 1, 0, 2, 5, 7, 4}) +
    "  min 60.0  max 210.0 KB/s\n";
// Scaled to its own range, 30..95, not to the swap-in range: 60 gives 30/65*7 = 3.23, level 3. The
// same height in the two lines therefore means different rates.
const std::string kOutLine =
    "swap-out " + glyphs({3, 6, 4, 1, 0, 3, 6, 7, 3, 2}) +
    "  min 30.0  max 95.0 KB/s\n";

// count is passed apart from v so that the tests can ask for fewer values than v holds, or for a
// negative number of them.
std::string sparkline_output(const std::vector<double>& v, int count,
                             const char* name) {
  return captured([&] { print_block_sparkline(v, count, name); });
}

}  // namespace

// A bar has 24 cells: 200 of 210 is 22.86 and fills 23, while 0.99 of 48 is 0.495 and fills none.
// A maximum of zero or below gives an empty bar, and a value above the maximum stops at 24.
TEST(reports_test, rate_bar_cases) {
  struct Case {
    double value, max;
    int filled;
  } cases[] = {{120, 210, 14}, {210, 210, 24}, {0, 210, 0},   {200, 210, 23},
               {60, 210, 7},   {5, 0, 0},      {5, -1, 0},    {0, 0, 0},
               {1, 48, 1},     {0.99, 48, 0},  {300, 210, 24}};
  for (const Case& c : cases)
    EXPECT_EQ(rate_bar(c.value, c.max), bar(c.filled))
        << c.value << " of " << c.max;
}

TEST(reports_test, rate_bar_rounds_half_up_at_every_step) {
  // value/max*24 exactly k + 0.5 lands on k + 1, just below stays at k.
  for (int k = 0; k < 24; ++k) {
    // With a maximum of 24 the value is itself the cell count, and k + 0.5 is exact in binary, so
    // a bar one cell short comes from the arithmetic in rate_bar and not from the input. The last
    // step, 23.5, must fill the bar.
    EXPECT_EQ(rate_bar(k + 0.5, 24), bar(k + 1)) << k;
    EXPECT_EQ(rate_bar(k + 0.49, 24), bar(k)) << k;
  }
}

// Both sparklines' glyph: the value's place in [lo, hi] on 0..7, halves
// up; nothing to scale (a flat or NaN range) and NaN give the lowest.
TEST(reports_test, sparkline_level_cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Worked places: 120 in 60..210 is 60/150*7 = 2.8, level 3; 0.25 in 0..1 is 1.75, level 2.
  // Values outside the range are held at 0 or 7, and an infinite bound counts as nothing to scale.
  struct { double value, lo, hi; int level; } cases[] = {
      {0, 0, 7, 0},    {7, 0, 7, 7},     {3, 0, 7, 3},     {3.49, 0, 7, 3},
      {3.5, 0, 7, 4},  {0.49, 0, 7, 0},  {60, 60, 210, 0}, {120, 60, 210, 3},
      {140, 60, 210, 4}, {210, 60, 210, 7}, {-5, 0, 7, 0}, {1e300, 0, 7, 7},
      {5, 5, 5, 0},    {nan, 0, 7, 0},   {3, nan, 7, 0},   {3, 0, inf, 0},
      {1, -inf, inf, 0}, {0.25, 0, 1, 2},  {0.75, 0, 1, 5},
  };
  for (auto& c : cases)
    EXPECT_EQ(sparkline_level(c.value, c.lo, c.hi), c.level)
        << c.value << " in " << c.lo << ".." << c.hi;
}

TEST(reports_test, block_sparkline_lines) {
  EXPECT_EQ(sparkline_output(example_in_rates, 10, "swap-in"), kInLine);
  EXPECT_EQ(sparkline_output(example_out_rates, 10, "swap-out"), kOutLine);
  EXPECT_EQ(sparkline_output({5, 5, 5}, 3, "x"),
            "x        " + glyphs({0, 0, 0}) + "  min 5.0  max 5.0 KB/s\n");
  // Without samples there is no minimum or maximum to print, so a fixed text replaces glyphs and
  // figures. A negative count is treated the same way, even when v has values.
  EXPECT_EQ(sparkline_output({}, 0, "swap-in"), "swap-in  (no samples)\n");
  EXPECT_EQ(sparkline_output({1, 2}, -3, "swap-out"),
            "swap-out (no samples)\n");
  // Only the first count values take part.
  EXPECT_EQ(sparkline_output({0, 7, 1000}, 2, "a"),
            "a        " + glyphs({0, 7}) + "  min 0.0  max 7.0 KB/s\n");
  // A name longer than eight characters is neither cut nor padded; one space still separates it
  // from the glyphs.
  EXPECT_EQ(sparkline_output({0, 1, 2, 3, 4, 5, 6, 7}, 8, "longername"),
            "longername " + glyphs({0, 1, 2, 3, 4, 5, 6, 7}) +
                "  min 0.0  max 7.0 KB/s\n");
}

// The two means, in the one wording the report, the stop message and the
// summary share; each puts its own separator between them.
TEST(reports_test, mean_rates_text_cases) {
  struct { double in, out; const char* between; const char* want; } cases[] = {
      {143, 63, ", ", "mean swap-in 143.0 KB/s, mean swap-out 63.0 KB/s"},
      {1.5, 0.125, "; ", "mean swap-in 1.5 KB/s; mean swap-out 0.1 KB/s"},
      {1000.04, 0, " | ", "mean swap-in 1000.0 KB/s | mean swap-out 0.0 KB/s"},
  };
  for (auto& c : cases)
    EXPECT_EQ(mean_rates_text(c.in, c.out, c.between), c.want) << c.want;
  // The largest means are written whole, 309 digits each.
  std::string huge = mean_rates_text(-1.7e308, 1.7e308, ", ");
  // The fixed text with the digits taken out. The full string must be longer by exactly two runs
  // of 309 digits, so a number cut short by a fixed buffer would show in the size.
  std::string frame = "mean swap-in -.0 KB/s, mean swap-out .0 KB/s";
  EXPECT_EQ(huge.size(), frame.size() + 2 * 309);
  EXPECT_EQ(huge.substr(0, 15), "mean swap-in -1");
  // The first ".0" starts after 13 characters of wording, the minus sign and 309 digits.
  EXPECT_EQ(huge.find(".0 KB/s, mean swap-out 1"), 13u + 1 + 309);
  EXPECT_EQ(huge.substr(huge.size() - 7), ".0 KB/s");
}

// An empty history prints nothing, not even the heading. Each capture is read before the next
// starts, since googletest allows one stdout capture at a time.
TEST(reports_test, history_report) {
  CaptureStdout();
  print_history_report({}, {});
  EXPECT_EQ(GetCapturedStdout(), "");

  CaptureStdout();
  print_history_report(example_in_rates, example_out_rates);
  EXPECT_EQ(GetCapturedStdout(),
            "history:\n" + kInLine + kOutLine +
                "mean swap-in 143.0 KB/s, mean swap-out 63.0 KB/s over 10 "
                "samples\n");

  CaptureStdout();
  print_history_report({3}, {0});
  EXPECT_EQ(GetCapturedStdout(),
            "history:\nswap-in  " + glyphs({0}) +
                "  min 3.0  max 3.0 KB/s\nswap-out " + glyphs({0}) +
                "  min 0.0  max 0.0 KB/s\n"
                "mean swap-in 3.0 KB/s, mean swap-out 0.0 KB/s over 1 "
                "samples\n");
}

namespace {

// Everything after the two source lines is fixed.
std::string selftest_tail() {
  std::string s = "mock history (KB/s):\n";
  // Both columns are drawn against the largest rate of the two series, 210. That is why the
  // highest swap-out rate, 95, fills only 95/210*24 = 10.86, or 11 cells, though it tops its own
  // sparkline below.
  const int in_bars[] = {14, 21, 23, 18, 10, 7, 11, 19, 24, 16};
  const int out_bars[] = {7, 10, 8, 5, 3, 6, 10, 11, 7, 5};
  for (int i = 0; i < 10; ++i) {
    char head[64], mid[64];
    std::snprintf(head, sizeof head, "  #%02d in  %7.1f ", i + 1,
                  example_in_rates[static_cast<size_t>(i)]);
    std::snprintf(mid, sizeof mid, "  out %7.1f ",
                  example_out_rates[static_cast<size_t>(i)]);
    s += head + bar(in_bars[i]) + mid + bar(out_bars[i]) + "\n";
  }
  return s + kInLine + kOutLine + "SELFTEST OK\n";
}

std::string run_captured_selftest() { return captured(run_selftest); }

}  // namespace

// The other tests build their expected bars with the bar helper; the literal text here would
// expose a mistake in the helper itself.
TEST(reports_test, selftest_bar_lines) {
  // The table of bars above, spelled out for its first and last line.
  std::string tail = selftest_tail();
  EXPECT_NE(tail.find("mock history (KB/s):\n"
                      "  #01 in    120.0 ##############..........  out    60.0 "
                      "#######.................\n"),
            std::string::npos);
  EXPECT_NE(tail.find("  #10 in    140.0 ################........  out    45.0 "
                      "#####...................\n"),
            std::string::npos);
}

TEST(reports_test, selftest_on_this_machine) {
  ASSERT_TRUE(apptest::fresh_app());
  // A marker text, so that the PASS checked below can only have been written by this run.
  app.ui.status_label.head.text = "before";
  std::string out = run_captured_selftest();
  EXPECT_EQ(app.ui.status_label.head.text, "selftest: PASS");
  size_t first = out.find('\n'), second = out.find('\n', first + 1),
         third = out.find('\n', second + 1);
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, first + 1), "pagetrace --selftest\n");
  std::string counters = out.substr(first + 1, second - first - 1);
  // The counts differ from machine to machine, so only their form is checked, but the file must be
  // readable here.
  EXPECT_TRUE(std::regex_match(
      counters, std::regex(R"(real /proc/vmstat: readable \(pswpin=[0-9]+ pswpout=[0-9]+\))")))
      << counters;
  // Read again after the run, so the comparison relies on the swap size staying the same in
  // between. A negative result means unknown, which is kept apart from a real 0.
  int32_t total = read_swap_total_kb();
  std::string expect_total =
      total < 0    ? "SwapTotal: unknown (/proc/meminfo unreadable)"
      : total == 0 ? "SwapTotal: 0 kB (no swap configured — live rates will be 0)"
                   : "SwapTotal: " + std::to_string(total) + " kB";
  EXPECT_EQ(out.substr(second + 1, third - second - 1), expect_total);
  EXPECT_EQ(out.substr(third + 1), selftest_tail());
}

TEST(reports_test, selftest_without_proc_files) {
  // head holds the two source lines expected for each fake reading. The cases cover failed reads,
  // the largest 64-bit counter, which must print unsigned, and the largest 32-bit total.
  struct Case {
    int rc;
    SwapCounters counters;
    int32_t total;
    std::string head;
  } cases[] = {
      {-1, {}, -1,
       "real /proc/vmstat: unavailable (pswpin=0 pswpout=0)\n"
       "SwapTotal: unknown (/proc/meminfo unreadable)\n"},
      {0, {18446744073709551615ull, 7}, 0,
       "real /proc/vmstat: readable (pswpin=18446744073709551615 pswpout=7)\n"
       "SwapTotal: 0 kB (no swap configured — live rates will be 0)\n"},
      {0, {1, 2}, 2147483647,
       "real /proc/vmstat: readable (pswpin=1 pswpout=2)\n"
       "SwapTotal: 2147483647 kB\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(apptest::fresh_app());
    apptest::use_fake_sources();
    apptest::fake.rc = c.rc;
    apptest::fake.counters = c.counters;
    apptest::fake.total_kb = c.total;
    EXPECT_EQ(run_captured_selftest(),
              "pagetrace --selftest\n" + c.head + selftest_tail());
    // Unreadable sources are reported but do not fail the self-test, which passes in all three
    // cases.
    EXPECT_EQ(app.ui.status_label.head.text, "selftest: PASS");
  }
}

TEST(reports_test, selftest_leaves_history_and_views_alone) {
  ASSERT_TRUE(apptest::fresh_app());
  apptest::use_fake_sources();
  captured(load_example_data);
  // Set after the example data are loaded, because loading writes the summary itself. A self-test
  // that refreshed the views would overwrite this text or the selection.
  app.ui.summary_label.head.text = "kept";
  app.ui.sample_table.selected = 3;
  run_captured_selftest();
  EXPECT_EQ(app.history.sample_count, 10);
  const RateList& in = app.history.in_rates;
  // The self-test prints the same example rates, so the sample count and the list are both
  // checked: appending them to the history would give 20 samples.
  EXPECT_EQ(std::vector<double>(in.begin(), in.end()), example_in_rates);
  EXPECT_EQ(app.ui.summary_label.head.text, "kept");
  EXPECT_EQ(app.ui.sample_table.selected, 3);
  EXPECT_FALSE(app.sampler.live);
}
