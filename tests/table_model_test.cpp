// The views rebuilt from the history: graph series and time labels, table
// columns and rows with their ramp sparklines, the "Top:" row limit and the
// summary line. Nothing here draws, so no X server is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/context.h"
#include "app/reports.h"
#include "app/sampler.h"
#include "app/table_model.h"
#include "tests/app_state.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Widgets as records only: rebuilding touches their data, never the server.
void fresh_views(const std::string& top_text = "20") {
  app.history = SampleHistory{};
  app.sampler = SamplerState{};
  app.ui.history_graph = Graph{};
  app.ui.sample_table = ListView{};
  app.ui.summary_label = Label{};
  table_row_limit_take(app.table, top_text);
}

void add_quietly(const std::vector<double>& in, const std::vector<double>& out) {
  CaptureStdout();
  for (size_t i = 0; i < in.size(); ++i)
    add_sample(app.history, app.sampler, in[i], out[i], static_cast<double>(i + 1));
  GetCapturedStdout();
}

void add_ramp(int n) {
  std::vector<double> in, out;
  for (int i = 0; i < n; ++i) {
    in.push_back(i);
    out.push_back(2.0 * i);
  }
  add_quietly(in, out);
}

std::string ramp_of(const std::vector<int>& levels) {
  std::string s;
  for (int l : levels) s += ".:-=+*#@"[l];
  return s;
}

}  // namespace

TEST(table_model_test, ramp_sparkline_cases) {
  const std::vector<double>& in = example_in_rates;
  const std::vector<double>& out = example_out_rates;
  EXPECT_EQ(ramp_sparkline(in, 0), ".");
  EXPECT_EQ(ramp_sparkline(out, 0), ".");
  EXPECT_EQ(ramp_sparkline(in, 1), ".@");
  EXPECT_EQ(ramp_sparkline(out, 1), ".@");
  EXPECT_EQ(ramp_sparkline(in, 9), ramp_of({3, 6, 7, 5, 1, 0, 2, 5, 7, 4}));
  EXPECT_EQ(ramp_sparkline(out, 9), ramp_of({3, 6, 4, 1, 0, 3, 6, 7, 3, 2}));
  EXPECT_EQ(ramp_sparkline({4, 4, 4, 4}, 3), "....");
  // Each window is scaled on its own: 0..20, positions 5..20 are shown.
  std::vector<double> ramp;
  for (int i = 0; i <= 30; ++i) ramp.push_back(i);
  std::string w = ramp_sparkline(ramp, 20);
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(w.front(), '.');
  EXPECT_EQ(w.back(), '@');
  EXPECT_EQ(ramp_sparkline(ramp, 15).size(), 16u);
  EXPECT_EQ(ramp_sparkline(ramp, 14).size(), 15u);
  // A spike ahead of the window does not flatten it.
  std::vector<double> spike = {1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(ramp_sparkline(spike, 16).front(), '.');
}

TEST(table_model_test, row_limit_parse) {
  struct Case {
    const char* text;
    int rows;
  } cases[] = {{"0", 1},      {"-5", 1},     {"abc", 1},    {"", 1},
               {"100", 100},  {"250", 100},  {"20", 20},    {"1", 1},
               {"99", 99},    {"101", 100},  {"  7", 7},    {"+7", 7},
               {"7x3", 7},    {"- 7", 1},    {"\t12", 12},  {"007", 7},
               {"99999999999999999999999999999999", 100},
               {"-99999999999999999999999999999999", 1},
               {"00000000000000000000000000000042", 42}};
  for (const Case& c : cases)
    EXPECT_EQ(parse_row_limit(c.text), c.rows) << '"' << c.text << '"';
}

TEST(table_model_test, x_labels) {
  EXPECT_TRUE(history_x_labels(0).empty());
  EXPECT_EQ(history_x_labels(5),
            (std::vector<std::string>{"0s", "", "", "", ""}));
  for (size_t n : {size_t{119}, size_t{120}, size_t{130}, size_t{1000000}}) {
    std::vector<std::string> labels = history_x_labels(n);
    size_t first = n < 120 ? 0 : n - 120;
    ASSERT_EQ(labels.size(), std::min<size_t>(n, 120)) << n;
    for (size_t j = 0; j < labels.size(); ++j) {
      size_t p = first + j;
      EXPECT_EQ(labels[j], p % 10 == 0 ? std::to_string(p) + "s" : "")
          << n << " " << j;
    }
  }
  std::vector<std::string> l130 = history_x_labels(130);
  EXPECT_EQ(l130.front(), "10s");
  EXPECT_EQ(l130[10], "20s");
  EXPECT_EQ(l130[110], "120s");
  EXPECT_EQ(l130.back(), "");
}

TEST(table_model_test, empty_history) {
  fresh_views();
  // The constructor's demonstration content must not survive a rebuild.
  app.ui.history_graph.series_list.resize(3);
  app.ui.sample_table.rows = {{"demo"}};
  rebuild_views(app.ui, app.history, app.table);
  const Graph& g = app.ui.history_graph;
  ASSERT_EQ(g.series_list.size(), 2u);
  EXPECT_TRUE(g.series_list[0].values.empty());
  EXPECT_TRUE(g.series_list[1].values.empty());
  EXPECT_TRUE(g.x_labels.empty());
  EXPECT_EQ(app.ui.sample_table.columns.size(), 6u);
  EXPECT_TRUE(app.ui.sample_table.rows.empty());
  EXPECT_EQ(app.ui.summary_label.head.text, "(no samples yet)");
}

TEST(table_model_test, example_rows_and_series) {
  fresh_views();
  add_quietly(example_in_rates, example_out_rates);
  app.ui.history_graph.view_start = 4;
  app.ui.history_graph.view_count = 3;
  app.ui.sample_table.selected = 5;
  app.ui.sample_table.top_row = 2;
  rebuild_views(app.ui, app.history, app.table);

  const Graph& g = app.ui.history_graph;
  ASSERT_EQ(g.series_list.size(), 2u);
  EXPECT_EQ(g.series_list[0].name, "swap-in KB/s");
  EXPECT_EQ(g.series_list[0].colour, (Rgb{200, 30, 30}));
  EXPECT_EQ(g.series_list[0].series_kind, SeriesKind::Line);
  EXPECT_EQ(g.series_list[0].values, example_in_rates);
  EXPECT_EQ(g.series_list[1].name, "swap-out KB/s");
  EXPECT_EQ(g.series_list[1].colour, (Rgb{30, 120, 200}));
  EXPECT_EQ(g.series_list[1].values, example_out_rates);
  EXPECT_EQ(g.view_start, 0);
  EXPECT_EQ(g.view_count, 0);
  EXPECT_EQ(g.x_labels.size(), 10u);

  const ListView& t = app.ui.sample_table;
  const char* names[] = {"SAMPLE", "T(s)", "IN KB/s", "OUT KB/s", "SPARK-IN",
                         "SPARK-OUT"};
  const int widths[] = {70, 70, 120, 120, 160, 160};
  ASSERT_EQ(t.columns.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(t.columns[k].name, names[k]);
    EXPECT_EQ(t.columns[k].width, widths[k]);
  }
  EXPECT_EQ(t.selected, 0);
  EXPECT_EQ(t.top_row, 0);
  ASSERT_EQ(t.rows.size(), 10u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1", "1.0", "120.0", "60.0",
                                                 ".", "."}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"2", "2.0", "180.0", "90.0",
                                                 ".@", ".@"}));
  EXPECT_EQ(t.rows[9],
            (std::vector<std::string>{"10", "10.0", "140.0", "45.0",
                                      ramp_of({3, 6, 7, 5, 1, 0, 2, 5, 7, 4}),
                                      ramp_of({3, 6, 4, 1, 0, 3, 6, 7, 3, 2})}));
  EXPECT_EQ(app.ui.summary_label.head.text,
            "mock: 10 samples; mean swap-in 143.0 KB/s; mean swap-out 63.0 KB/s");
}

TEST(table_model_test, long_history_shows_last_120_and_last_top_rows) {
  fresh_views();
  add_ramp(130);
  rebuild_views(app.ui, app.history, app.table);
  const Graph& g = app.ui.history_graph;
  ASSERT_EQ(g.series_list[0].values.size(), 120u);
  EXPECT_EQ(g.series_list[0].values.front(), 10);  // sample 11
  EXPECT_EQ(g.series_list[0].values.back(), 129);  // sample 130
  EXPECT_EQ(g.series_list[1].values.front(), 20);
  EXPECT_EQ(g.x_labels, history_x_labels(130));

  struct Case {
    const char* top;
    size_t rows;
  } cases[] = {{"20", 20}, {"0", 1}, {"-5", 1}, {"abc", 1},
               {"100", 100}, {"250", 100}, {"999999999999999999999999", 100}};
  for (const Case& c : cases) {
    table_row_limit_take(app.table, c.top);
    rebuild_views(app.ui, app.history, app.table);
    const auto& rows = app.ui.sample_table.rows;
    ASSERT_EQ(rows.size(), c.rows) << c.top;
    EXPECT_EQ(rows.back()[0], "130") << c.top;
    EXPECT_EQ(rows.front()[0], std::to_string(130 - c.rows + 1)) << c.top;
    EXPECT_EQ(rows.back()[4].size(), 16u);
  }
  // Fewer samples than the limit: all of them, oldest first.
  fresh_views("100");
  add_ramp(3);
  rebuild_views(app.ui, app.history, app.table);
  ASSERT_EQ(app.ui.sample_table.rows.size(), 3u);
  EXPECT_EQ(app.ui.sample_table.rows[0][0], "1");
}

TEST(table_model_test, summary_texts) {
  struct Case {
    bool live;
    std::vector<double> in, out;
    const char* text;
  } cases[] = {
      {true, {}, {}, "(no samples yet)"},
      {false, {}, {}, "(no samples yet)"},
      {true, {1, 2}, {0, 0.25}, "live: 2 samples; mean swap-in 1.5 KB/s; mean swap-out 0.1 KB/s"},
      {false, {1000.04}, {3}, "mock: 1 samples; mean swap-in 1000.0 KB/s; mean swap-out 3.0 KB/s"},
  };
  for (const Case& c : cases) {
    fresh_views();
    app.history.live = c.live;
    add_quietly(c.in, c.out);
    rebuild_views(app.ui, app.history, app.table);
    EXPECT_EQ(app.ui.summary_label.head.text, c.text);
  }
}

TEST(table_model_test, running_sums_match_a_fresh_sum) {
  fresh_views();
  std::vector<double> in, out;
  for (int i = 0; i < 1000; ++i) {
    in.push_back(0.1 * i + 1e-7 * (i % 7));
    out.push_back(1.0 / (i + 1));
  }
  add_quietly(in, out);
  double si = 0, so = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    si += in[i];
    so += out[i];
  }
  EXPECT_EQ(app.history.in_sum, si);
  EXPECT_EQ(app.history.out_sum, so);
  EXPECT_EQ(app.history.max_rate, in.back());
}
