// The live sampler on counter readings and a clock the tests control: rates,
// the state changes of the three actions, and every console and window text
// they produce.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/reports.h"
#include "app/sampler.h"
#include "app/verdict_colour.h"
#include "tests/app_window.h"

using apptest::bar;
using apptest::captured;
using apptest::fake;

namespace {

class sampler_test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::fresh_app());
    apptest::use_fake_sources();
    app.sources.page_kb_factor = 4;
  }
  void TearDown() override { app.sources = CounterSources{}; }

  std::string status() { return app.ui.status_label.head.text; }
  std::string counters() { return app.ui.counters_label.head.text; }
  std::string summary() { return app.ui.summary_label.head.text; }
};

}  // namespace

TEST_F(sampler_test, swap_rate_cases) {
  // A rate is pages * factor / seconds, and zero or negative time gives 0. An increase counts at
  // any size. After a decrease, the step across the 2^64 or 2^32 boundary counts only if it is
  // below 2^31: from 4294967290 to 5 is 6 + 5 = 11 pages, or 44 KB/s. A previous value too large
  // for 32 bits, such as 5000000000, cannot be a 32-bit wrap.
  struct Case {
    uint64_t prev, cur;
    double dt;
    int32_t factor;
    double rate;
  } cases[] = {
      {0, 250, 1.0, 4, 1000.0},
      {1000, 1000, 1.0, 4, 0.0},
      {UINT64_MAX - 1, 3, 1.0, 4, 20.0},  // wrapped: a step of 5 pages
      {UINT64_MAX, 0, 0.5, 4, 8.0},
      {0, 250, 0.0, 4, 0.0},
      {0, 250, -1.0, 4, 0.0},
      {0, 100, 2.0, 64, 3200.0},
      {0, UINT64_MAX, 1.0, 1, 18446744073709551615.0},  // unsigned, not -1
      {UINT64_MAX, 5, 1.0, 4, 24.0},                   // past 2^64: 6 pages
      // A 32-bit counter wraps at 2^32.
      {4294967290u, 5, 1.0, 4, 44.0},
      {UINT32_MAX, 0, 1.0, 4, 4.0},
      {(1ull << 31) + 60, 50, 1.0, 1, 2147483638.0},  // a drop just past 2^31
      // Any other decrease is a reset: no step can be known, the rate is 0.
      {1000, 10, 1.0, 4, 0.0},
      {(1ull << 31) + 50, 50, 1.0, 1, 0.0},  // a drop of 2^31 exactly
      {5000000000ull, 10, 1.0, 4, 0.0},
      {1ull << 63, 10, 1.0, 4, 0.0},
      {UINT64_MAX - (1ull << 31) + 2, 0, 1.0, 1, 2147483647.0},  // a wrap
      {UINT64_MAX - (1ull << 31) + 1, 0, 1.0, 1, 0.0},  // 2^31 on: a reset
  };
  for (const Case& c : cases)
    EXPECT_EQ(swap_rate(c.prev, c.cur, c.dt, c.factor), c.rate)
        << c.prev << " -> " << c.cur << " in " << c.dt;
}

TEST_F(sampler_test, start_texts_for_each_swap_size) {
  struct Case {
    int32_t total;
    const char* out;
    const char* status;
    const char* counters;
  } cases[] = {
      {1024, "swap total: 1024 kB\n", "watching live...",
       "swap total: 1024 kB | cumulative pswpin=7 pswpout=9"},
      {0,
       "note: no swap configured (SwapTotal 0) — rates will stay 0; use "
       "--mock to preview the graph\n",
       "watching live... (no swap configured - rates will be 0)",
       "swap total: 0 kB (no swap configured) | cumulative pswpin=7 pswpout=9"},
      {-1, "", "watching live...", "cumulative pswpin=7 pswpout=9"},
  };
  for (const Case& c : cases) {
    fake.total_kb = c.total;
    fake.counters = {7, 9};
    EXPECT_EQ(captured(start_live_watch), c.out);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(counters(), c.counters);
    EXPECT_TRUE(app.sampler.live);
    EXPECT_TRUE(app.history.live);
    EXPECT_EQ(app.sampler.start_time, fake.now);
    EXPECT_EQ(app.sampler.last_sample_time, fake.now);
    EXPECT_EQ(app.history.sample_count, 0);
    EXPECT_EQ(summary(), "(no samples yet)");
    EXPECT_EQ(app.ui.sample_table.columns.size(), 6u);
    EXPECT_TRUE(app.ui.sample_table.rows.empty());
  }
}

TEST_F(sampler_test, start_with_unreadable_counters) {
  const int32_t totals[] = {0, -1, 512};
  const char* lines[] = {
      "swap total: 0 kB (no swap configured) | cumulative: (no data yet)",
      "cumulative: (no data yet)",
      "swap total: 512 kB | cumulative: (no data yet)"};
  for (int i = 0; i < 3; ++i) {
    captured(load_example_data);  // the previous history was "mock"
    fake.rc = -1;
    fake.total_kb = totals[i];
    EXPECT_EQ(captured(start_live_watch),
              "pagetrace: /proc/vmstat unreadable and --mock not given; "
              "nothing to graph\n");
    EXPECT_EQ(status(), "/proc/vmstat not available");
    EXPECT_EQ(counters(), lines[i]);
    EXPECT_FALSE(app.sampler.live);
    EXPECT_FALSE(app.sampler.counters_valid);
    EXPECT_FALSE(app.history.live);
    EXPECT_EQ(app.history.sample_count, 0);
    EXPECT_EQ(summary(), "(no samples yet)");
  }
}

TEST_F(sampler_test, ticks_turn_counter_deltas_into_rates) {
  fake.counters = {1000, 2000};
  captured(start_live_watch);
  fake.now += 1.0;
  fake.counters = {1250, 2010};
  EXPECT_EQ(captured(sample_tick),
            "t=   1.0s  in    1000.0 KB/s " + bar(24) + "  out     40.0 KB/s " +
                bar(1) + "\n");
  EXPECT_EQ(status(), "sample 1: in 1000.0 KB/s out 40.0 KB/s");
  EXPECT_EQ(counters(), "swap total: 1024 kB | cumulative pswpin=1250 pswpout=2010");
  EXPECT_EQ(summary(), "live: 1 samples; mean swap-in 1000.0 KB/s; mean swap-out 40.0 KB/s");
  ASSERT_EQ(app.ui.sample_table.rows.size(), 1u);
  EXPECT_EQ(app.ui.sample_table.rows[0][0], "1");
  EXPECT_EQ(app.ui.sample_table.rows[0][1], "1.0");

  // A late tick averages over the measured time; the bars keep the
  // largest rate seen so far (1000) as their scale.
  fake.now += 2.5;
  fake.counters = {1375, 2010};
  EXPECT_EQ(captured(sample_tick),
            "t=   3.5s  in     200.0 KB/s " + bar(5) + "  out      0.0 KB/s " +
                bar(0) + "\n");
  // No time between two readings: rates 0, but still a sample.
  fake.counters = {1500, 2100};
  EXPECT_EQ(captured(sample_tick),
            "t=   3.5s  in       0.0 KB/s " + bar(0) + "  out      0.0 KB/s " +
                bar(0) + "\n");
  EXPECT_EQ(app.history.sample_count, 3);
  EXPECT_EQ(app.history.records[2].index, 3);
  EXPECT_EQ(counters(), "swap total: 1024 kB | cumulative pswpin=1500 pswpout=2100");
}

TEST_F(sampler_test, wrapped_counter_gives_its_small_step) {
  // Ten steps lead from this value to 0 and 15 more to the next reading: 25 pages, or 100 KB/s.
  fake.counters = {UINT64_MAX - 9, 5};
  captured(start_live_watch);
  fake.now += 1.0;
  fake.counters = {15, 5};  // 25 pages on, past 2^64 - 1
  captured(sample_tick);
  ASSERT_EQ(app.history.sample_count, 1);
  EXPECT_EQ(app.history.in_rates[0], 100.0);
  EXPECT_EQ(app.history.out_rates[0], 0.0);
}

// A counter that goes back (1000 -> 10) was reset: that sample's rate is 0
// and the next one counts from the new reading.
TEST_F(sampler_test, reset_counter_restarts_from_the_new_reading) {
  fake.counters = {1000, 2000};
  captured(start_live_watch);
  fake.now += 1.0;
  fake.counters = {10, 2010};
  captured(sample_tick);
  fake.now += 1.0;
  // 35 - 10 = 25 pages, or 100 KB/s. This holds because the tick that saw the reset still stored
  // 10 as its previous reading; keeping 1000 would make this a second reset.
  fake.counters = {35, 2010};
  captured(sample_tick);
  ASSERT_EQ(app.history.sample_count, 2);
  const auto& in = app.history.in_rates;
  const auto& out = app.history.out_rates;
  EXPECT_EQ(std::vector<double>(in.begin(), in.end()), (std::vector<double>{0.0, 100.0}));
  // The two counters are judged separately: the reset of one leaves the 10 pages of the other, 40
  // KB/s, in the same sample.
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{40.0, 0.0}));
  EXPECT_EQ(app.history.max_rate, 100.0);
  EXPECT_EQ(counters(), "swap total: 1024 kB | cumulative pswpin=35 pswpout=2010");
}

// Due times stay on whole seconds from the start of the watch: a late
// sample does not push the next one back, and seconds that passed while the
// program could not run are skipped, not made up.
TEST_F(sampler_test, samples_fall_due_on_whole_seconds_from_the_start) {
  struct Case {
    double due, now, next;
  } cases[] = {
      {101.0, 101.0, 102.0},    // on time
      {101.0, 101.004, 102.0},  // a few ms late
      {101.0, 101.999, 102.0},
      {103.0, 105.5, 106.0},    // stopped from 102.9 to 105.5
      {103.0, 106.0, 107.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(sample_next_due(100.0, c.due, c.now), c.next);
  }
  // A clock that reads a hair before the whole second still moves on.
  EXPECT_EQ(sample_next_due(0.1, 3.1, 3.0999999999999996), 4.1);

  EXPECT_FALSE(sample_due(app.sampler, fake.now));
  captured(start_live_watch);
  EXPECT_FALSE(sample_due(app.sampler, fake.now + 0.999));
  EXPECT_EQ(sample_wait(app.sampler, fake.now + 0.25), 0.75);
  EXPECT_TRUE(sample_due(app.sampler, fake.now + 1.0));
  fake.now += 1.02;
  captured(sample_tick);
  EXPECT_EQ(app.sampler.next_sample_time, 102.0);
  fake.now = 105.5;
  captured(sample_tick);
  EXPECT_EQ(app.sampler.next_sample_time, 106.0);
  EXPECT_EQ(app.history.sample_count, 2);
  captured(stop_live_watch);
  EXPECT_FALSE(sample_due(app.sampler, 200.0));
  EXPECT_GT(sample_wait(app.sampler, 200.0), 1e300);
}

TEST_F(sampler_test, lost_counters_stop_and_keep_the_history) {
  captured(start_live_watch);
  fake.now += 1.0;
  captured(sample_tick);
  double last = app.sampler.last_sample_time;
  fake.now += 1.0;
  fake.rc = -1;
  EXPECT_EQ(captured(sample_tick), "pagetrace: lost /proc/vmstat; stopping\n");
  EXPECT_EQ(status(), "/proc/vmstat went away");
  EXPECT_FALSE(app.sampler.live);
  EXPECT_TRUE(app.history.live);
  EXPECT_EQ(app.sampler.last_sample_time, last);
  EXPECT_EQ(app.history.sample_count, 1);
  EXPECT_EQ(app.ui.sample_table.rows.size(), 1u);
  EXPECT_EQ(summary(), "live: 1 samples; mean swap-in 0.0 KB/s; mean swap-out 0.0 KB/s");
  // Stopped already: "Stop" does nothing.
  EXPECT_EQ(captured(stop_live_watch), "");
}

TEST_F(sampler_test, bars_scale_to_the_largest_rate_so_far) {
  EXPECT_EQ(captured([] { add_sample(app.history, app.sampler, 0, 0, 0.25); }),
            "t=   0.2s  in       0.0 KB/s " + bar(0) + "  out      0.0 KB/s " +
                bar(0) + "\n");
  EXPECT_EQ(captured([] { add_sample(app.history, app.sampler, 10, 0, 1); }),
            "t=   1.0s  in      10.0 KB/s " + bar(24) + "  out      0.0 KB/s " +
                bar(0) + "\n");
  EXPECT_EQ(captured([] { add_sample(app.history, app.sampler, 5, 20, 2); }),
            "t=   2.0s  in       5.0 KB/s " + bar(6) + "  out     20.0 KB/s " +
                bar(24) + "\n");
  EXPECT_EQ(captured([] { add_sample(app.history, app.sampler, 15, 1, 12345.678); }),
            "t=12345.7s  in      15.0 KB/s " + bar(18) + "  out      1.0 KB/s " +
                bar(1) + "\n");
  EXPECT_EQ(app.sampler.said.status, "sample 4: in 15.0 KB/s out 1.0 KB/s");
  EXPECT_EQ(app.history.records.size(), 4u);
  EXPECT_EQ(app.history.in_rates.size(), 4u);
  EXPECT_EQ(app.history.out_rates.size(), 4u);
}

TEST_F(sampler_test, stop_messages) {
  // Live but no tick yet: the message alone, no history report.
  captured(start_live_watch);
  EXPECT_EQ(captured(stop_live_watch), "pagetrace: stopped after 0 samples\n");
  EXPECT_EQ(status(), "stopped");
  EXPECT_EQ(summary(), "pagetrace: stopped after 0 samples");
  EXPECT_FALSE(app.sampler.live);

  captured(start_live_watch);
  const SwapCounters steps[] = {{30, 0}, {60, 15}};
  for (const SwapCounters& c : steps) {
    fake.now += 1.0;
    fake.counters = c;
    captured(sample_tick);
  }
  std::string out = captured(stop_live_watch);
  EXPECT_EQ(out,
            "history:\n"
            "swap-in  ▁▁  min 120.0  max 120.0 KB/s\n"
            "swap-out ▁█  min 0.0  max 60.0 KB/s\n"
            "mean swap-in 120.0 KB/s, mean swap-out 30.0 KB/s over 2 samples\n"
            "pagetrace: stopped after 2 samples; mean swap-in 120.0 KB/s, "
            "mean swap-out 30.0 KB/s\n");
  EXPECT_EQ(status(), "stopped");
  EXPECT_EQ(summary(),
            "pagetrace: stopped after 2 samples; mean swap-in 120.0 KB/s, "
            "mean swap-out 30.0 KB/s");
  EXPECT_EQ(app.history.sample_count, 2);
  // A second press does nothing at all.
  app.ui.status_label.head.text = "unchanged";
  EXPECT_EQ(captured(stop_live_watch), "");
  EXPECT_EQ(status(), "unchanged");
}

TEST_F(sampler_test, example_data_console_and_texts) {
  captured(start_live_watch);
  fake.now += 1.0;
  captured(sample_tick);
  std::string out = captured(load_example_data);
  const int in_bars[] = {24, 24, 24, 19, 11, 7, 12, 20, 24, 16};
  const int out_bars[] = {12, 12, 8, 5, 4, 7, 10, 11, 7, 5};
  std::string expect;
  for (int i = 0; i < 10; ++i) {
    char head[64], mid[64];
    std::snprintf(head, sizeof head, "t=%6.1fs  in  %8.1f KB/s ", i + 1.0,
                  example_in_rates[static_cast<size_t>(i)]);
    std::snprintf(mid, sizeof mid, "  out %8.1f KB/s ",
                  example_out_rates[static_cast<size_t>(i)]);
    expect += head + bar(in_bars[i]) + mid + bar(out_bars[i]) + "\n";
  }
  expect +=
      "history:\n"
      "swap-in  ▄▇█▆▂▁▃▆█▅  min 60.0  max 210.0 KB/s\n"
      "swap-out ▄▇▅▂▁▄▇█▄▃  min 30.0  max 95.0 KB/s\n"
      "mean swap-in 143.0 KB/s, mean swap-out 63.0 KB/s over 10 samples\n"
      "example: ok (10 samples, synthetic swap sequence)\n";
  EXPECT_EQ(out, expect);
  const std::string first_line =
      "t=   1.0s  in     120.0 KB/s ########################  out     "
      "60.0 KB/s ############............\n";
  EXPECT_EQ(out.substr(0, first_line.size()), first_line);
  EXPECT_FALSE(app.sampler.live);
  EXPECT_FALSE(app.history.live);
  EXPECT_FALSE(app.sampler.counters_valid);
  EXPECT_EQ(status(), "mock data (10 samples)");
  EXPECT_EQ(counters(), "mock data (synthetic rates, no live counters)");
  EXPECT_EQ(summary(),
            "mock: 10 samples; mean swap-in 143.0 KB/s; mean swap-out 63.0 KB/s");
  EXPECT_EQ(app.history.sample_count, 10);
  EXPECT_EQ(app.history.records[9].t_s, 10.0);
  EXPECT_EQ(app.ui.sample_table.rows.size(), 10u);
  // Nothing is live any more, so "Stop" has nothing to stop.
  EXPECT_EQ(captured(stop_live_watch), "");
}

TEST_F(sampler_test, refresh_restarts_from_a_new_baseline) {
  captured(start_live_watch);
  for (int i = 0; i < 3; ++i) {
    fake.now += 1.0;
    fake.counters.pswpin += 10;
    captured(sample_tick);
  }
  // Half a second off the old watch's whole seconds, so the t= 1.0s below can only be counted from
  // the new start.
  fake.now += 0.5;
  double restart = fake.now;
  captured(start_live_watch);  // "Refresh"
  EXPECT_EQ(app.history.sample_count, 0);
  EXPECT_TRUE(app.history.records.empty());
  EXPECT_EQ(app.history.max_rate, 0);
  EXPECT_EQ(app.sampler.start_time, restart);
  fake.now += 1.0;
  fake.counters.pswpin += 1;
  // One page since the new baseline is 4 KB/s and fills the bar. The old maximum of 40 KB/s would
  // have left it at 2 cells, so this also shows that the scale was reset.
  EXPECT_EQ(captured(sample_tick),
            "t=   1.0s  in       4.0 KB/s " + bar(24) + "  out      0.0 KB/s " +
                bar(0) + "\n");
  EXPECT_EQ(app.history.records[0].index, 1);
}

TEST_F(sampler_test, counters_line_forms) {
  struct Case {
    bool valid;
    int32_t total;
    const char* line;
  } cases[] = {
      {true, 0, "swap total: 0 kB (no swap configured) | cumulative pswpin=18446744073709551615 pswpout=3"},
      {true, -1, "cumulative pswpin=18446744073709551615 pswpout=3"},
      {true, 2147483647, "swap total: 2147483647 kB | cumulative pswpin=18446744073709551615 pswpout=3"},
      {false, 0, "swap total: 0 kB (no swap configured) | cumulative: (no data yet)"},
      {false, -1, "cumulative: (no data yet)"},
      {false, 8, "swap total: 8 kB | cumulative: (no data yet)"},
  };
  for (const Case& c : cases) {
    app.sampler.counters_valid = c.valid;
    app.sampler.swap_total_kb = c.total;
    app.sampler.shown_counters = {UINT64_MAX, 3};
    app.sampler.prev_counters = {1, 1};
    EXPECT_EQ(counters_text(app.sampler), c.line);
  }
}

TEST_F(sampler_test, real_proc_files_give_a_live_watch) {
  app.sources = CounterSources{};
  SwapCounters probe;
  if (read_swap_counters(probe) != 0) GTEST_SKIP() << "no /proc/vmstat here";
  captured(start_live_watch);
  EXPECT_TRUE(app.sampler.live);
  EXPECT_TRUE(app.sampler.counters_valid);
  std::string out = captured(sample_tick);
  EXPECT_EQ(out.substr(0, 2), "t=");
  EXPECT_EQ(app.history.sample_count, 1);
  EXPECT_GE(app.history.in_rates[0], 0);
  EXPECT_GE(app.history.records[0].t_s, 0);
}

namespace {

// The pressure line's files in `dir`: the pressure file the test writes,
// swap unused, no zram, zswap switched on; no process in the /proc there.
void watch_fixture_files(const std::string& dir) {
  testsupport::write_file(dir + "/meminfo",
                          "SwapTotal:       1024 kB\nSwapFree:        1024 kB\n");
  testsupport::write_file(dir + "/enabled", "Y\n");
  app.pressure = PressureWatch{};
  app.pressure.pressure_path = dir + "/pressure";
  app.pressure.sources.meminfo = dir + "/meminfo";
  app.pressure.sources.swaps = dir + "/no-swaps";
  app.pressure.sources.zswap_enabled = dir + "/enabled";
  app.pressure.scan.proc_root = dir;
}

}  // namespace

// The pressure line follows the samples: measuring until the second
// reading, then the stall shares of the interval; frozen by Stop; a word
// of its own for the example data.
TEST_F(sampler_test, pressure_line_follows_the_samples) {
  std::string dir = testsupport::make_temp_dir();
  auto pressure = [&](int some_us, int full_us) {
    testsupport::write_file(
        dir + "/pressure",
        "some avg10=0.00 avg60=0.00 avg300=0.00 total=" + std::to_string(some_us) +
            "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=" +
            std::to_string(full_us) + "\n");
  };
  watch_fixture_files(dir);
  auto line = [] { return app.ui.pressure_label.head.text; };
  pressure(1000000, 400000);
  fake.zswap = ZswapCounters{100, 200, true};
  captured(start_live_watch);
  // Swap unused: nobody to look for, known at once.
  EXPECT_EQ(line(), "pressure: measuring | zswap measuring | most in swap: none");
  pressure(1250000, 500000);
  fake.zswap = ZswapCounters{356, 200, true};  // 256 pages of 4 KB in
  fake.now += 1.0;
  captured(sample_tick);
  const char* shown =
      "pressure: some 25.0% full 10.0% | zswap in 1024.0 out 0.0 KB/s | "
      "most in swap: none";
  EXPECT_EQ(line(), shown);
  pressure(9000000, 9000000);
  captured(stop_live_watch);
  EXPECT_EQ(line(), shown);
  fake.zswap = ZswapCounters{};  // a vmstat without them: no zswap part
  captured(start_live_watch);
  pressure(9250000, 9000000);
  fake.now += 1.0;
  captured(sample_tick);
  EXPECT_EQ(line(), "pressure: some 25.0% full 0.0% | most in swap: none");
  captured(load_example_data);
  EXPECT_EQ(line(), "pressure: not sampled for example data");
}

// The line as the model leaves it, shown by Stop: a verdict in the look's
// verdict colour, an easing episode in the calm text colour.
TEST_F(sampler_test, verdict_colour_and_easing) {
  const struct {
    bool easing, coloured;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    captured(start_live_watch);
    app.pressure.line.thrashing = true;
    app.pressure.line.easing = c.easing;
    captured(stop_live_watch);
    EXPECT_EQ(app.ui.pressure_label.has_text_colour, c.coloured) << c.easing;
    EXPECT_EQ(app.ui.pressure_label.text_colour, verdict_colour(app.ui.verdict)) << c.easing;
  }
}

// The verdict through the sampler: three samples of 10 % "full" raise the
// urgency hint and colour the line; Stop takes the hint back and keeps the
// line as it was; the example data take the colour too.
TEST_F(sampler_test, verdict_calls_and_stop_and_example_data_answer) {
  std::string dir = testsupport::make_temp_dir();
  long long full_us = 0;
  auto stall = [&](long long add_us) {
    full_us += add_us;
    testsupport::write_file(dir + "/pressure",
                            "some total=" + std::to_string(full_us) +
                                "\nfull total=" + std::to_string(full_us) + "\n");
  };
  watch_fixture_files(dir);
  std::remove((dir + "/enabled").c_str());
  auto red = [] { return app.ui.pressure_label.has_text_colour; };
  stall(0);
  captured(start_live_watch);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(apptest::window_urgent()) << i;
    EXPECT_FALSE(red()) << i;
    stall(200000);  // 20 % of the second
    fake.now += 1.0;
    captured(sample_tick);
  }
  EXPECT_TRUE(apptest::window_urgent());
  EXPECT_TRUE(red());
  EXPECT_EQ(app.ui.pressure_label.head.text.rfind("pressure: thrashing, some 20.0% full 20.0%", 0),
            0u) << app.ui.pressure_label.head.text;
  captured(stop_live_watch);
  EXPECT_FALSE(apptest::window_urgent());
  EXPECT_TRUE(red());  // frozen with the rest of the line
  captured(load_example_data);
  EXPECT_FALSE(red());
  EXPECT_FALSE(apptest::window_urgent());
}

// The swap-full forecast through the sampler: from the tenth sample, while
// SwapFree: falls; Stop, lost counters and the example data take it away.
TEST_F(sampler_test, stop_lost_counters_and_example_data_remove_the_forecast) {
  std::string dir = testsupport::make_temp_dir();
  watch_fixture_files(dir);
  testsupport::write_file(dir + "/pressure", "some total=0\nfull total=0\n");
  auto line = [] { return app.ui.pressure_label.head.text; };
  auto watch_ten_samples = [&] {
    captured(start_live_watch);
    for (int free_kb = 1000; free_kb >= 910; free_kb -= 10) {
      testsupport::write_file(dir + "/meminfo", "SwapTotal:       1024 kB\nSwapFree:        " +
                                                    std::to_string(free_kb) + " kB\n");
      fake.now += 1.0;
      captured(sample_tick);
    }
  };
  const std::string head = "pressure: some 0.0% full 0.0%";
  watch_ten_samples();
  // 90 kB in 9 s: 910 kB left at 10 kB/s.
  EXPECT_EQ(line(), head + " | swap full in ~2 min | most in swap: none");
  captured(stop_live_watch);
  EXPECT_EQ(line(), head + " | most in swap: none");
  watch_ten_samples();
  fake.rc = -1;
  fake.now += 1.0;
  captured(sample_tick);
  EXPECT_EQ(line(), head + " | most in swap: none");
  fake.rc = 0;
  watch_ten_samples();
  EXPECT_EQ(line(), head + " | swap full in ~2 min | most in swap: none");
  captured(load_example_data);
  EXPECT_EQ(line(), "pressure: not sampled for example data");
  EXPECT_FALSE(app.pressure.line.swap_full_shown);
}
