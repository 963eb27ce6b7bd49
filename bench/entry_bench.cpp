// The "Top:" entry under the keyboard at short and very long texts: a key
// as the event loop handles it (the entry, the table's rebuild, the
// window's redraw), a caret step, and the entry's own frame. The field
// shows about eight characters, so none of these should care whether the
// text holds ten or ten thousand.
#include <malloc.h>

#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include "app/event_loop.h"
#include "app/table_model.h"
#include "bench/app_window.h"

namespace {

// The focused entry holding n digits, the caret at the end, on a window
// whose table shows rows (a digit text asks for the most).
void start_with_text(long n) {
  benchapp::start_app(false);
  benchapp::fill_history(120);
  std::string text;
  for (long i = 0; i < n; ++i) text += static_cast<char>('0' + i % 10);
  app.ui.top_entry.head.focused = true;
  entry_set_text(app.ui.top_entry, text);
  rebuild_views(app.ui, app.history, app.table);
  redraw_all(app.ui);
  XSync(app.ui.display, False);
}

// One key press through the loop's dispatch, drawn as the loop draws it.
void press(KeySym sym) {
  XEvent ev{};
  XKeyEvent& k = ev.xkey;
  k.type = KeyPress;
  k.display = app.ui.display;
  k.window = app.ui.window;
  k.keycode = XKeysymToKeycode(app.ui.display, sym);
  if (dispatch_event(app, ev) == Dispatch::redraw) redraw_all(app.ui);
}

// Two keys that leave the text as long as it was, pressed in turn.
void keys_in_turn(benchmark::State& state, KeySym first, KeySym second) {
  start_with_text(state.range(0));
  for (auto _ : state) {
    press(first);
    press(second);
    XSync(app.ui.display, False);
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.counters["length"] = static_cast<double>(app.ui.top_entry.head.text.size());
}

// A digit typed and taken back.
void BM_entry_type(benchmark::State& state) {
  keys_in_turn(state, XK_7, XK_BackSpace);
}

// The caret one step left and back.
void BM_entry_caret(benchmark::State& state) {
  keys_in_turn(state, XK_Left, XK_Right);
}

// The entry drawn alone, as a frame that reaches it draws it.
void BM_entry_draw(benchmark::State& state) {
  start_with_text(state.range(0));
  for (auto _ : state) {
    entry_draw(app.ui.top_entry);
    XSync(app.ui.display, False);
  }
}

size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A held key: n digits typed one by one into an empty field, each drawn;
// the time is for all of them, and the heap's growth is what the typing
// left behind.
void BM_entry_held_key(benchmark::State& state) {
  long n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    start_with_text(0);
    malloc_trim(0);
    size_t before = heap_in_use();
    state.ResumeTiming();
    for (long i = 0; i < n; ++i) press(XK_0 + static_cast<KeySym>(i % 10));
    XSync(app.ui.display, False);
    state.counters["heap_rise_MiB"] =
        static_cast<double>(heap_in_use() - before) / (1 << 20);
  }
}

BENCHMARK(BM_entry_type)->Arg(10)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_entry_caret)->Arg(10)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_entry_draw)->Arg(10)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_entry_held_key)->Arg(4000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
