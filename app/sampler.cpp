#include "app/sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/pressure.h"
#include "app/reports.h"
#include "app/table_model.h"
#include "app/urgency.h"
#include "app/verdict_colour.h"
#include "draw/styles.h"
#include "draw/text.h"
#include "shell/console_out.h"

namespace {

// A thrashing episode calls the user once, as it begins; its end, Stop and
// the example data take the call back (as the window's focus does).
void verdict_call(MainWindow& ui, VerdictChange change) {
  if (change == VerdictChange::began) urgency_raise(ui.urgency, ui.display, ui.window);
  if (change == VerdictChange::ended) urgency_clear(ui.urgency, ui.display, ui.window);
}

// Nobody watches the episode any more: Stop, lost counters, the example.
void call_off(MainWindow& ui) { urgency_clear(ui.urgency, ui.display, ui.window); }

// The verdict's colour: the whole line in the look's verdict colour, a red
// that reads on the look's ground (see app/verdict_colour.h).
void show_verdict(MainWindow& ui, const PressureLine& line) {
  Label& label = ui.pressure_label;
  // Easing reads in the calm colour: the alarm is for stalls going on.
  label.has_text_colour = line.thrashing && !line.easing && !line.example;
  label.text_colour = verdict_colour(ui.verdict);
}

// The pressure line as much of it as fits its label, measured in the font
// the label draws with.
void show_pressure_line(MainWindow& ui, const PressureLine& line) {
  Label& label = ui.pressure_label;
  Style st = widget_style_now(label.head);
  int width = label.head.x1 - label.head.x0 - 2 * text_inset(st);
  label.head.text = caption_escape(pressure_line_fit(
      line, width, [&](const std::string& s) { return text_width(st.font, s); }));
  show_verdict(ui, line);
}

// Each text the action set goes onto its label, once.
void show_text(std::optional<std::string>& said, Label& label) {
  if (!said) return;
  label.head.text = std::move(*said);
  said.reset();
}

void print_and_flush(const char* line) {
  console_out_print("%s", line);
  console_out_flush();
}

void announce_swap_total(int32_t total) {
  if (total == 0)
    console_out_print("note: no swap configured (SwapTotal 0) — rates will stay 0; "
                "use --mock to preview the graph\n");
  else if (total > 0)
    console_out_print("swap total: %ld kB\n", static_cast<long>(total));
  console_out_flush();
}

// The counters are unreadable: the watch cannot start.
void start_without_counters(SamplerState& s) {
  print_and_flush("pagetrace: /proc/vmstat unreadable and --mock not given; "
                  "nothing to graph\n");
  s.live = false;
  s.counters_valid = false;
  s.said.counters = counters_text(s);
  s.said.status = "/proc/vmstat not available";
}

}  // namespace

std::string counters_text(const SamplerState& s) {
  char size[128] = "";
  if (s.swap_total_kb == 0)
    std::snprintf(size, sizeof size, "swap total: 0 kB (no swap configured) | ");
  else if (s.swap_total_kb > 0)
    std::snprintf(size, sizeof size, "swap total: %ld kB | ",
                  static_cast<long>(s.swap_total_kb));
  char line[512];
  if (s.counters_valid)
    std::snprintf(line, sizeof line, "%scumulative pswpin=%llu pswpout=%llu",
                  size,
                  static_cast<unsigned long long>(s.shown_counters.pswpin),
                  static_cast<unsigned long long>(s.shown_counters.pswpout));
  else
    std::snprintf(line, sizeof line, "%scumulative: (no data yet)", size);
  return line;
}

void sampler_present(AppContext& app, History h) {
  MainWindow& ui = app.ui;
  SamplerTexts& said = app.sampler.said;
  show_text(said.status, ui.status_label);
  show_text(said.counters, ui.counters_label);
  show_pressure_line(ui, app.pressure.line);
  if (h == History::changed) rebuild_views(ui, app.history, app.table);
  show_text(said.summary, ui.summary_label);
  redraw_all(ui);
}

void start_live_watch(AppContext& app) {
  SamplerState& s = app.sampler;
  app.history = SampleHistory{};
  s.swap_total_kb = app.sources.read_total_kb();
  VmstatReading baseline;
  int rc = app.sources.read_counters(baseline);
  s.prev_counters = baseline.swap;
  if (rc != 0) {
    start_without_counters(s);
  } else {
    s.counters_valid = true;
    s.shown_counters = s.prev_counters;
    s.said.counters = counters_text(s);
    announce_swap_total(s.swap_total_kb);
    double now = app.sources.now();
    app.history.live = true;
    s.live = true;
    s.start_time = s.last_sample_time = now;
    s.next_sample_time = now + sample_period;
    verdict_call(app.ui, pressure_watch_start(app.pressure, baseline, now));
    s.said.status = s.swap_total_kb != 0
                        ? "watching live..."
                        : "watching live... (no swap configured - rates will be 0)";
  }
  sampler_present(app, History::changed);
}

void sample_tick(AppContext& app) {
  SamplerState& s = app.sampler;
  if (!s.live) return;
  double now = app.sources.now();
  double dt = now - s.last_sample_time;
  VmstatReading reading;
  const SwapCounters& cur = reading.swap;
  if (app.sources.read_counters(reading) != 0) {
    print_and_flush("pagetrace: lost /proc/vmstat; stopping\n");
    s.live = false;
    call_off(app.ui);
    pressure_watch_stop(app.pressure);
    s.said.status = "/proc/vmstat went away";
    sampler_present(app, History::changed);
    return;
  }
  s.last_sample_time = now;
  s.next_sample_time = sample_next_due(s.start_time, s.next_sample_time, now);
  int32_t kb = app.sources.page_kb_factor;
  double in = swap_rate(s.prev_counters.pswpin, cur.pswpin, dt, kb);
  double out = swap_rate(s.prev_counters.pswpout, cur.pswpout, dt, kb);
  s.counters_valid = true;
  s.prev_counters = s.shown_counters = cur;
  s.said.counters = counters_text(s);
  add_sample(app.history, s, in, out, now - s.start_time);
  verdict_call(app.ui, pressure_watch_sample(app.pressure, reading, now, kb));
  sampler_present(app, History::changed);
}

double pressure_scan_wait(const AppContext& app) {
  if (!app.sampler.live) return std::numeric_limits<double>::infinity();
  return swap_scan_wait(app.pressure.scan);
}

void pressure_scan_if_due(AppContext& app) {
  if (!app.sampler.live || !pressure_watch_scan(app.pressure)) return;
  sampler_present(app, History::kept);
}

void sampler_refit_line(AppContext& app) { sampler_present(app, History::kept); }

bool sample_due(const SamplerState& s, double now) {
  return s.live && now >= s.next_sample_time;
}

double sample_wait(const SamplerState& s, double now) {
  if (!s.live) return std::numeric_limits<double>::infinity();
  return s.next_sample_time - now;
}

// Never earlier than one period on: `now - start` may round just below
// the whole periods that made the sample due.
double sample_next_due(double start, double due, double now) {
  double periods = std::floor((now - start) / sample_period) + 1;
  return std::max(due + sample_period, start + periods * sample_period);
}

void add_sample(SampleHistory& h, SamplerState& s, double in_kbs,
                double out_kbs, double t_s) {
  history_append(h, in_kbs, out_kbs, t_s);
  int32_t index = h.sample_count;
  console_out_print("t=%6.1fs  in  %8.1f KB/s %s  out %8.1f KB/s %s\n", t_s, in_kbs,
              rate_bar(in_kbs, h.max_rate).c_str(), out_kbs,
              rate_bar(out_kbs, h.max_rate).c_str());
  console_out_flush();
  char status[512];
  std::snprintf(status, sizeof status, "sample %ld: in %.1f KB/s out %.1f KB/s",
                static_cast<long>(index), in_kbs, out_kbs);
  s.said.status = status;
}

namespace {

// "pagetrace: stopped after N samples; mean ...", which also stands in for
// the summary line.
std::string stop_message(const SampleHistory& h) {
  long n = static_cast<long>(h.in_rates.size());
  if (n <= 0) return "pagetrace: stopped after 0 samples";
  char message[1024];
  std::snprintf(message, sizeof message, "pagetrace: stopped after %ld samples; %s", n,
                mean_rates_text(h.in_sum / static_cast<double>(n),
                                h.out_sum / static_cast<double>(n), ", ")
                    .c_str());
  return message;
}

}  // namespace

void stop_live_watch(AppContext& app) {
  SamplerState& s = app.sampler;
  if (!s.live) return;
  s.live = false;
  const SampleHistory& h = app.history;
  print_history_report(h.in_rates, h.out_rates);
  std::string message = stop_message(h);
  console_out_print("%s\n", message.c_str());
  console_out_flush();
  call_off(app.ui);
  pressure_watch_stop(app.pressure);
  s.said.status = "stopped";
  // The stop message stands in for the summary, so the views are kept.
  s.said.summary = message;
  sampler_present(app, History::kept);
}

void load_example_data(AppContext& app) {
  SamplerState& s = app.sampler;
  s.live = false;
  app.history = SampleHistory{};
  s.counters_valid = false;
  s.said.counters = "mock data (synthetic rates, no live counters)";
  for (size_t i = 0; i < example_in_rates.size(); ++i)
    add_sample(app.history, s, example_in_rates[i], example_out_rates[i],
               static_cast<double>(i + 1));
  print_history_report(app.history.in_rates, app.history.out_rates);
  print_and_flush("example: ok (10 samples, synthetic swap sequence)\n");
  s.said.status = "mock data (10 samples)";
  pressure_watch_example(app.pressure);
  call_off(app.ui);
  sampler_present(app, History::changed);
}

void run_selftest(AppContext& app) {
  selftest_print(app.sources);
  app.sampler.said.status = "selftest: PASS";
  sampler_present(app, History::kept);
}
