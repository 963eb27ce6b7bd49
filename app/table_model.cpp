#include "app/table_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "app/reports.h"

namespace {

constexpr size_t kGraphWindow = 120;
constexpr int kLabelSpacing = 10;
constexpr int kRowLimitMin = 1, kRowLimitMax = 100;
constexpr size_t kSparkWindow = 16;
constexpr char kRamp[] = ".:-=+*#@";

std::vector<double> last_values(const RateList& values) {
  size_t first = values.size() > kGraphWindow ? values.size() - kGraphWindow : 0;
  return std::vector<double>(values.begin() + static_cast<long>(first),
                             values.end());
}

void rebuild_graph(Graph& g, const SampleHistory& h) {
  graph_clear_series(g);
  g.view_start = 0;
  g.view_count = 0;
  graph_add_series(g, "swap-in KB/s", swap_in_colour,
                   last_values(h.in_rates));
  graph_add_series(g, "swap-out KB/s", swap_out_colour,
                   last_values(h.out_rates));
  g.x_labels = history_x_labels(h.in_rates.size());
}

// Each cell is formatted into a 64-byte buffer.
template <class T>
std::string format_cell(const char* format, T value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The table's columns, each with the cell it shows for the sample at
// position i of the history: the headers and the rows come from this one
// list, so they always have the same columns in the same order.
struct SampleColumn {
  const char* name;
  int width;
  std::string (*cell)(const SampleHistory& h, size_t i);
};

// One history, one position: what every cell reads.
using Samples = const SampleHistory&;

const SampleColumn sample_columns[] = {
    {"SAMPLE", 70,
     [](Samples h, size_t i) { return format_cell("%ld", long{h.records[i].index}); }},
    {"T(s)", 70, [](Samples h, size_t i) { return format_cell("%.1f", h.records[i].t_s); }},
    {"IN KB/s", 120,
     [](Samples h, size_t i) { return format_cell("%.1f", h.records[i].in_kbs); }},
    {"OUT KB/s", 120,
     [](Samples h, size_t i) { return format_cell("%.1f", h.records[i].out_kbs); }},
    {"SPARK-IN", 160,
     [](Samples h, size_t i) { return ramp_sparkline(h.in_rates, static_cast<int>(i)); }},
    {"SPARK-OUT", 160,
     [](Samples h, size_t i) { return ramp_sparkline(h.out_rates, static_cast<int>(i)); }},
};

std::vector<std::string> table_row(const SampleHistory& h, size_t i) {
  std::vector<std::string> cells;
  cells.reserve(std::size(sample_columns));
  for (const SampleColumn& c : sample_columns) cells.push_back(c.cell(h, i));
  return cells;
}

void rebuild_table(ListView& t, const SampleHistory& h, const TableModel& model) {
  list_clear(t);
  sample_table_set_columns(t);
  size_t top = static_cast<size_t>(model.row_limit);
  size_t n = h.records.size();
  size_t first = top < n ? n - top : 0;
  for (size_t i = first; i < n; ++i) list_add_row(t, table_row(h, i));
}

}  // namespace

void sample_table_set_columns(ListView& table) {
  list_clear_columns(table);
  for (const SampleColumn& c : sample_columns) list_add_column(table, c.name, c.width);
}

void table_row_limit_take(TableModel& table, const std::string& top_text) {
  table.row_limit = parse_row_limit(top_text);
}

int parse_row_limit(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // Anything beyond the upper limit clamps the same way, so the value
  // saturates there instead of overflowing on a long run of digits.
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), 1000L);
  if (negative) value = -value;
  return static_cast<int>(std::clamp(value, long{kRowLimitMin},
                                     long{kRowLimitMax}));
}

std::vector<std::string> history_x_labels(size_t n) {
  size_t first = n < kGraphWindow ? 0 : n - kGraphWindow;
  std::vector<std::string> labels;
  labels.reserve(std::min(n, kGraphWindow));
  for (size_t j = 0; j < n && j < kGraphWindow; ++j) {
    size_t p = first + j;
    labels.push_back(p % kLabelSpacing == 0 ? std::to_string(p) + "s" : "");
  }
  return labels;
}

std::string summary_text(const SampleHistory& h) {
  if (h.sample_count == 0) return "(no samples yet)";
  char buf[1024];
  std::string means = mean_rates_text(h.in_sum / h.sample_count,
                                      h.out_sum / h.sample_count, "; ");
  std::snprintf(buf, sizeof buf, "%s: %ld samples; %s",
                h.live ? "live" : "mock",
                static_cast<long>(h.sample_count), means.c_str());
  return buf;
}

template <class Rates>
std::string ramp_sparkline(const Rates& rates, int end) {
  if (rates.empty() || end < 0) return "";
  size_t last = std::min(static_cast<size_t>(end), rates.size() - 1);
  size_t start = last >= kSparkWindow - 1 ? last - (kSparkWindow - 1) : 0;
  double lo = rates[start], hi = rates[start];
  for (size_t i = start; i <= last; ++i) {
    lo = std::min(lo, rates[i]);
    hi = std::max(hi, rates[i]);
  }
  std::string out;
  for (size_t i = start; i <= last; ++i)
    out += kRamp[sparkline_level(rates[i], lo, hi)];
  return out;
}

template std::string ramp_sparkline(const std::vector<double>&, int);
template std::string ramp_sparkline(const RateList&, int);

void rebuild_views(MainWindow& ui, const SampleHistory& history,
                   const TableModel& table) {
  rebuild_graph(ui.history_graph, history);
  rebuild_table(ui.sample_table, history, table);
  ui.summary_label.head.text = summary_text(history);
}
