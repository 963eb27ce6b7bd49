// The views rebuilt from the history: the graph's two series and time
// labels, the sample table with its text sparklines, and the summary line.
#pragma once

#include <string>
#include <vector>

#include "app/history.h"
#include "app/main_window.h"
#include "app/series_colours.h"
#include "draw/styles.h"

// How many of the newest samples the table shows is a number of the
// model's own; the "Top:" entry shows it at the start, and its text, once
// edited, sets it.
constexpr int initial_row_limit = 20;
struct TableModel {
  int row_limit = initial_row_limit;  // samples the table shows, 1..100
};

// Rebuilds the window's history graph, sample table and summary line from
// the history; does not draw.
void rebuild_views(MainWindow& ui, const SampleHistory& history,
                   const TableModel& table);
// Up to 16 ramp characters for rates[end-15 .. end], scaled to that window;
// rates is the history's RateList or a std::vector<double>.
template <class Rates = std::vector<double>>
std::string ramp_sparkline(const Rates& rates, int end);

// Replaces the sample table's columns with the six the history fills.
void sample_table_set_columns(ListView& table);

// The row limit from the entry's text (see parse_row_limit); the table
// shows it at the next rebuild.
void table_row_limit_take(TableModel& table, const std::string& top_text);

// ---- the pieces of the rebuild (pure)
// The "Top:" text as a row count: a decimal integer after optional blanks
// and a sign, up to the first non-digit (none gives 0), clamped to 1..100.
int parse_row_limit(const std::string& text);
// One x-axis label per graph point for a history of n samples.
std::vector<std::string> history_x_labels(size_t n);
// The summary line for a history.
std::string summary_text(const SampleHistory& history);
