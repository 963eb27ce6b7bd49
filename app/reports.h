// Console reports: the per-sample rate bar, block-glyph sparklines, the
// history report and the self-test's report.
#pragma once

#include <string>
#include <vector>

// The fixed example sequence; position k is example sample k + 1.
extern const std::vector<double> example_in_rates;   // swap-in KB/s
extern const std::vector<double> example_out_rates;  // swap-out KB/s

// The glyph of value in a sparkline scaled to [lo, hi]: its place from lo
// (0) to hi (7), halves rounded up; 0 for a flat range and for NaN. Both
// sparklines, the console's blocks and the table's ramp, take it from here.
int sparkline_level(double value, double lo, double hi);
// 24 characters: '#' for the share of value in max, '.' for the rest.
std::string rate_bar(double value, double max);
// "mean swap-in X KB/s", `between`, "mean swap-out Y KB/s": the means'
// one wording, which the history report, the stop message and the summary
// share, each with its own separator.
std::string mean_rates_text(double in_mean, double out_mean,
                            const char* between);
// The rate sequences take either the history's lists (RateList) or a plain
// std::vector<double>.
// One line "name     glyphs  min .. max .. KB/s" over values[0..count).
template <class Rates = std::vector<double>>
void print_block_sparkline(const Rates& values, int count, const char* name);
// "history:" block with both sparklines and the means; nothing when empty.
template <class Rates = std::vector<double>>
void print_history_report(const Rates& in_rates, const Rates& out_rates);
// The "Run selftest" report: the sources' readings, the example's bars and
// sparklines, "SELFTEST OK".
struct CounterSources;
void selftest_print(const CounterSources& sources);
