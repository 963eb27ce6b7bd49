#include "app/reports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/counters.h"
#include "app/history.h"
#include "shell/console_out.h"

const std::vector<double> example_in_rates = {120, 180, 200, 160, 90,
                                              60,  100, 170, 210, 140};
const std::vector<double> example_out_rates = {60, 90, 70, 40, 30,
                                               55, 85, 95, 60, 45};

namespace {

constexpr int kBarWidth = 24;
// Eight glyphs of three UTF-8 bytes each, lowest first.
constexpr const char kBlockGlyphs[] = "▁▂▃▄▅▆▇█";

constexpr int kTopLevel = 7;  // eight glyphs

// The glyph level of a scaled value: 0..top, truncated toward zero; 0 for
// NaN and anything not above 0. Clamps in floating point before the
// conversion, so a value far outside the range can never overflow it.
int clamped_level(double level, int top) {
  if (!(level > 0)) return 0;
  if (level >= top) return top;
  return static_cast<int>(level);
}

}  // namespace

int sparkline_level(double value, double lo, double hi) {
  if (!(hi - lo > 0)) return 0;
  return clamped_level((value - lo) / (hi - lo) * kTopLevel + 0.5, kTopLevel);
}

std::string rate_bar(double value, double max) {
  int filled = 0;
  if (max > 0) filled = clamped_level(value / max * kBarWidth + 0.5, kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  return bar;
}

std::string mean_rates_text(double in_mean, double out_mean,
                            const char* between) {
  // Room for two of the longest doubles (309 digits each) and a separator.
  char text[1024];
  std::snprintf(text, sizeof text,
                "mean swap-in %.1f KB/s%smean swap-out %.1f KB/s", in_mean,
                between, out_mean);
  return text;
}

template <class Rates>
void print_block_sparkline(const Rates& values, int count, const char* name) {
  console_out_print("%-8s ", name);
  count = std::min(count, static_cast<int>(values.size()));
  if (count <= 0) {
    console_out_print("(no samples)\n");
    return;
  }
  auto end = values.begin() + count;
  double lo = *std::min_element(values.begin(), end);
  double hi = *std::max_element(values.begin(), end);
  for (auto it = values.begin(); it != end; ++it)
    console_out_print("%.3s", kBlockGlyphs + 3 * sparkline_level(*it, lo, hi));
  console_out_print("  min %.1f  max %.1f KB/s\n", lo, hi);
}

namespace {

template <class Rates>
double sum_of(const Rates& values, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n && i < values.size(); ++i) s += values[i];
  return s;
}

}  // namespace

template <class Rates>
void print_history_report(const Rates& in_rates, const Rates& out_rates) {
  long n = static_cast<long>(in_rates.size());
  if (n <= 0) return;
  console_out_print("history:\n");
  print_block_sparkline(in_rates, static_cast<int>(std::min<long>(n, INT32_MAX)),
                        "swap-in");
  print_block_sparkline(out_rates, static_cast<int>(std::min<long>(n, INT32_MAX)),
                        "swap-out");
  std::string means = mean_rates_text(sum_of(in_rates, in_rates.size()) / n,
                                      sum_of(out_rates, in_rates.size()) / n, ", ");
  console_out_print("%s over %ld samples\n", means.c_str(), n);
  console_out_flush();
}

template void print_block_sparkline(const std::vector<double>&, int,
                                    const char*);
template void print_block_sparkline(const RateList&, int, const char*);
template void print_history_report(const std::vector<double>&,
                                   const std::vector<double>&);
template void print_history_report(const RateList&, const RateList&);

namespace {

void print_selftest_sources(const CounterSources& sources) {
  VmstatReading vmstat;
  int r = sources.read_counters(vmstat);
  const SwapCounters& reading = vmstat.swap;
  int32_t total = sources.read_total_kb();
  console_out_print("real /proc/vmstat: %s (pswpin=%llu pswpout=%llu)\n",
              r == 0 ? "readable" : "unavailable",
              static_cast<unsigned long long>(reading.pswpin),
              static_cast<unsigned long long>(reading.pswpout));
  if (total < 0) {
    console_out_print("SwapTotal: unknown (/proc/meminfo unreadable)\n");
    return;
  }
  console_out_print("SwapTotal: %ld kB%s\n", static_cast<long>(total),
              total == 0 ? " (no swap configured — live rates will be 0)" : "");
}

void print_selftest_bars() {
  console_out_print("mock history (KB/s):\n");
  double m = std::max(
      *std::max_element(example_in_rates.begin(), example_in_rates.end()),
      *std::max_element(example_out_rates.begin(), example_out_rates.end()));
  for (size_t i = 0; i < example_in_rates.size(); ++i) {
    double in = example_in_rates[i], out = example_out_rates[i];
    console_out_print("  #%02d in  %7.1f ", static_cast<int>(i + 1), in);
    console_out_print("%s", rate_bar(in, m).c_str());
    console_out_print("  out %7.1f ", out);
    console_out_print("%s\n", rate_bar(out, m).c_str());
  }
}

}  // namespace

void selftest_print(const CounterSources& sources) {
  console_out_print("pagetrace --selftest\n");
  print_selftest_sources(sources);
  print_selftest_bars();
  print_block_sparkline(example_in_rates, 10, "swap-in");
  print_block_sparkline(example_out_rates, 10, "swap-out");
  console_out_print("SELFTEST OK\n");
  console_out_flush();
}
