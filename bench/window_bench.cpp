// The main window's frame and tick costs: a full redraw of the real window,
// one live tick at growing history lengths, and the memory a retained
// sample takes.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/context_testing.h"
#include "app/table_model.h"
#include "bench/app_window.h"
#include "draw/boxes.h"
#include "tests/draw_alone.h"

namespace {

// The window of one look with two minutes of samples, drawn and on the
// server.
void start_with_full_graph(bool themed) {
  benchapp::start_app(themed);
  benchapp::fill_history(120);
  rebuild_views(app.ui, app.history, app.table);
  redraw_all(app.ui);
  XSync(app.ui.display, False);
}

// A full redraw as after an input event; XSync so that the server's share
// of the frame is inside the measured time.
void BM_redraw_all(benchmark::State& state) {
  bool themed = state.range(0) != 0;
  start_with_full_graph(themed);
  for (auto _ : state) {
    frame_invalidate(app.ui);  // the same state would not be drawn again
    redraw_all(app.ui);
    XSync(app.ui.display, False);
  }
  state.SetLabel(themed ? "themed" : "unthemed");
  state.counters["rows"] = static_cast<double>(app.ui.sample_table.rows.size());
}

// The pointer moving over the graph, as the loop handles it: the crosshair
// and its readout follow, drawn as a partial frame; the history as after
// two minutes of samples.
void BM_hover_frame(benchmark::State& state) {
  bool themed = state.range(0) != 0;
  start_with_full_graph(themed);
  int x = 300;
  benchx::CpuSplit cpu;
  for (auto _ : state) {
    x = x == 300 ? 600 : 300;
    graph_motion(app.ui.history_graph, x, 190);
    redraw_all(app.ui);
    XSync(app.ui.display, False);
  }
  cpu.report(state);
  state.SetLabel(themed ? "themed" : "unthemed");
}

// An event taken that changes nothing on the screen (the release that
// ends a selection drag, say): every widget lists what it paints and the
// list equals the last frame's, so nothing is sent. The client's whole
// cost of it; a motion that changes nothing is not listed at all.
void BM_unchanged_frame(benchmark::State& state) {
  bool themed = state.range(0) != 0;
  start_with_full_graph(themed);
  unsigned long before = XNextRequest(app.ui.display);
  size_t measured = text_width_bytes_given();
  for (auto _ : state) redraw_all(app.ui);
  state.counters["requests"] = static_cast<double>(XNextRequest(app.ui.display) - before);
  PaintList frame;
  window_paint(app.ui, frame);
  state.counters["items"] = static_cast<double>(frame.items.size());
  state.counters["text_bytes"] = benchmark::Counter(
      static_cast<double>(text_width_bytes_given() - measured),
      benchmark::Counter::kAvgIterations);
  state.SetLabel(themed ? "themed" : "unthemed");
}

// sample_tick reads the counters, appends the sample, prints its line,
// rebuilds the views and redraws the window.
void BM_live_tick(benchmark::State& state) {
  long n = state.range(0);
  bool themed = state.range(1) != 0;
  benchapp::start_app(themed);
  benchapp::fill_history(n - 1);
  benchapp::advance_counters();
  sample_tick(app);
  XSync(app.ui.display, False);
  // Ticks lengthen the history; it is cut back to n samples before it has
  // grown by a tenth (or by ten samples for the shortest one).
  long limit = n + std::max(n / 10, 10L);
  double total = 0;
  double requests = 0;  // sent by the ticks
  benchx::CpuSplit cpu;
  for (auto _ : state) {
    if (app.history.sample_count >= limit) {
      state.PauseTiming();
      app.history = SampleHistory{};
      benchapp::fill_history(n - 1);
      state.ResumeTiming();
    }
    total += app.history.sample_count + 1;
    benchapp::advance_counters();
    unsigned long sent = XNextRequest(app.ui.display);
    sample_tick(app);
    requests += static_cast<double>(XNextRequest(app.ui.display) - sent);
    XSync(app.ui.display, False);
  }
  cpu.report(state);
  state.SetLabel(themed ? "themed" : "unthemed");
  state.counters["mean_history"] = total / static_cast<double>(state.iterations());
  state.counters["requests"] = requests / static_cast<double>(state.iterations());
}

// A tick of a quiet system: no swap traffic, the history past the graph's
// window, so that only the numbers that move are drawn again.
void BM_quiet_tick(benchmark::State& state) {
  bool themed = state.range(0) != 0;
  benchapp::start_app(themed);
  for (int i = 0; i < 200; ++i) {
    benchapp::fake.now += 1.0;
    sample_tick(app);
  }
  XSync(app.ui.display, False);
  benchx::CpuSplit cpu;
  for (auto _ : state) {
    benchapp::fake.now += 1.0;
    sample_tick(app);
    XSync(app.ui.display, False);
  }
  cpu.report(state);
  state.SetLabel(themed ? "themed" : "unthemed");
}

// The model half of a tick alone, where a cost growing with the history
// would show first.
void BM_rebuild_views(benchmark::State& state) {
  benchapp::start_app(false);
  benchapp::fill_history(state.range(0));
  for (auto _ : state) rebuild_views(app.ui, app.history, app.table);
  state.counters["history"] = static_cast<double>(app.history.sample_count);
}

size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Heap bytes per retained sample after a long live run (vector growth
// slack included).
void BM_memory_per_sample(benchmark::State& state) {
  long n = state.range(0);
  benchapp::start_app(false);
  double per_sample = 0;
  for (auto _ : state) {
    app.history = SampleHistory{};
    size_t before = heap_in_use();
    benchapp::fill_history(n);
    per_sample = static_cast<double>(heap_in_use() - before) / n;
  }
  app.history = SampleHistory{};
  state.counters["bytes_per_sample"] = per_sample;
  state.counters["element_bytes"] =
      static_cast<double>(sizeof(Sample) + 2 * sizeof(double));
}

// VmHWM or VmRSS of this process in KiB.
long status_kb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  size_t n = std::strlen(field);
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::atol(line + n + 1);
  if (f) std::fclose(f);
  return kb;
}

// Resets the peak RSS to the current RSS, so VmHWM afterwards is the
// highest point of what follows.
void reset_peak_rss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return;
  std::fputs("5", f);
  std::fclose(f);
}

// The slowest of kTicks live ticks taken one by one while the history
// crosses n samples, where a doubling container reallocates, and how far
// the resident size rose above where it started on the way.
void BM_worst_tick(benchmark::State& state) {
  constexpr long kTicks = 64;
  long n = state.range(0);
  benchapp::start_app(false);
  for (auto _ : state) {
    app.history = SampleHistory{};
    benchapp::fill_history_quietly(n - kTicks / 2);
    benchapp::advance_counters();
    sample_tick(app);
    XSync(app.ui.display, False);
    reset_peak_rss();
    long rss0 = status_kb("VmRSS:");
    std::vector<double> ms;
    for (long i = 0; i < kTicks; ++i) {
      benchapp::advance_counters();
      auto t0 = std::chrono::steady_clock::now();
      sample_tick(app);
      XSync(app.ui.display, False);
      ms.push_back(std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["worst_ms"] = ms.back();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["rss_rise_MiB"] =
        static_cast<double>(status_kb("VmHWM:") - rss0) / 1024.0;
  }
  app.history = SampleHistory{};
  malloc_trim(0);
}

BENCHMARK(BM_redraw_all)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hover_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_unchanged_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_live_tick)
    ->ArgsProduct({{10, 10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_quiet_tick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rebuild_views)
    ->Arg(10)->Arg(10000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memory_per_sample)->Arg(1000000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worst_tick)->Arg(1 << 20)->Arg(1 << 24)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
