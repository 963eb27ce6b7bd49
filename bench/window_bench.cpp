// The main window's frame and tick costs: a full redraw of the real window,
// one live tick at growing history lengths, and the memory a retained
// sample takes.
#include <malloc.h>

#include <algorithm>

#include <benchmark/benchmark.h>

#include "app/table_model.h"
#include "bench/app_window.h"

namespace {

// A full redraw as after an input event; XSync so that the server's share
// of the frame is inside the measured time.
void BM_redraw_all(benchmark::State& state) {
  bool themed = state.range(0) != 0;
  benchapp::start_app(themed);
  benchapp::fill_history(120);
  rebuild_views();
  redraw_all();
  XSync(app.display, False);
  for (auto _ : state) {
    redraw_all();
    XSync(app.display, False);
  }
  state.SetLabel(themed ? "themed" : "unthemed");
  state.counters["rows"] = static_cast<double>(app.sample_table.rows.size());
}

// sample_tick reads the counters, appends the sample, prints its line,
// rebuilds the views and redraws the window.
void BM_live_tick(benchmark::State& state) {
  long n = state.range(0);
  bool themed = state.range(1) != 0;
  benchapp::start_app(themed);
  benchapp::fill_history(n - 1);
  benchapp::advance_counters();
  sample_tick();
  XSync(app.display, False);
  // Ticks lengthen the history; it is cut back to n samples before it has
  // grown by a tenth (or by ten samples for the shortest one).
  long limit = n + std::max(n / 10, 10L);
  double total = 0;
  for (auto _ : state) {
    if (app.history.sample_count >= limit) {
      state.PauseTiming();
      reset_history();
      benchapp::fill_history(n - 1);
      state.ResumeTiming();
    }
    total += app.history.sample_count + 1;
    benchapp::advance_counters();
    sample_tick();
    XSync(app.display, False);
  }
  state.SetLabel(themed ? "themed" : "unthemed");
  state.counters["mean_history"] = total / static_cast<double>(state.iterations());
}

// The model half of a tick alone, where a cost growing with the history
// would show first.
void BM_rebuild_views(benchmark::State& state) {
  benchapp::start_app(false);
  benchapp::fill_history(state.range(0));
  for (auto _ : state) rebuild_views();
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
    reset_history();
    size_t before = heap_in_use();
    benchapp::fill_history(n);
    per_sample = static_cast<double>(heap_in_use() - before) / n;
  }
  reset_history();
  state.counters["bytes_per_sample"] = per_sample;
  state.counters["element_bytes"] =
      static_cast<double>(sizeof(Sample) + 2 * sizeof(double));
}

BENCHMARK(BM_redraw_all)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_live_tick)
    ->ArgsProduct({{10, 10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rebuild_views)
    ->Arg(10)->Arg(10000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memory_per_sample)->Arg(1000000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
