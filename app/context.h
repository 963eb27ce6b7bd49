// The program's one state record, which main owns and hands down: the
// window, the swap history, the table model, the sampler, the pressure
// watch and the counter sources. Functions take the part they work on.
// Also the window's set-up and drawing, on its part alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <X11/Xlib.h>

#include "app/counters.h"
#include "app/history.h"
#include "app/main_window.h"
#include "app/pressure.h"
#include "app/table_model.h"

// What the sampler's last action has to say on the window, until
// sampler_present puts it there; each text only when the action set one,
// so a label keeps what it shows otherwise.
struct SamplerTexts {
  std::optional<std::string> status, counters;
  std::optional<std::string> summary;  // in place of the history's, once
};

struct SamplerState {
  bool live = false;
  bool counters_valid = false;
  SwapCounters shown_counters;
  SwapCounters prev_counters;
  int32_t swap_total_kb = 0;
  double start_time = 0;        // monotonic seconds
  double last_sample_time = 0;  // monotonic seconds
  // When the next sample is due, monotonic seconds: whole periods after
  // start_time, so the time axis that counts samples as seconds holds.
  double next_sample_time = 0;
  SamplerTexts said;
};

// A sample goes counters (sources) -> sampler -> history -> table model ->
// window; a pressure reading goes sources and /proc -> pressure watch ->
// the pressure line -> window. Each step takes its part as a parameter.
struct AppContext {
  MainWindow ui;
  SampleHistory history;
  TableModel table;
  SamplerState sampler;
  PressureWatch pressure;
  CounterSources sources;
};

// ---- window set-up (main, tests and benchmarks build the window alike)
// The main window's input: keys, buttons, pointer motion, exposures, its
// structure, and the focus, which answers the window's urgency hint.
constexpr long main_event_mask = KeyPressMask | ButtonPressMask |
                                 ButtonReleaseMask | PointerMotionMask |
                                 ExposureMask | StructureNotifyMask |
                                 FocusChangeMask;  // 0x22804D
static_assert(main_event_mask == 0x22804D);
// The window background: the theme's background colour, else white.
unsigned long window_background_pixel(Display* display, int screen);
// Fills ui.styles with "default" and "dark" and makes "default" current.
void build_styles(MainWindow& ui);

// ---- window contents
// One widget of the window, its place and its first text. The table of them
// (window_parts) is the one list of the window's widgets: they are made,
// painted and handed input from it, in its order, which is painting order.
using WindowWidget = std::variant<Label*, Graph*, ListView*, Entry*, Button*>;
struct PartPlace {
  int x, y, width, height;
};
struct WindowPart {
  WindowWidget widget;
  PartPlace place;
  const char* text;
};
constexpr size_t window_part_count = 13;
using WindowParts = std::array<WindowPart, window_part_count>;
WindowParts window_parts(MainWindow& ui);
// Visits a WindowWidget with one lambda for each kind.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Spelled out: clang before 17 does not deduce an aggregate's arguments.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Makes the window's widgets anew; the "Top:" entry shows the table
// model's first row limit, to which the model goes back.
void create_widgets(MainWindow& ui, TableModel& table);
// The pressure line gets the room a wider window has: its label ends
// 20 px short of the window's right edge, never short of the fixed
// layout's 940. True when the label's edge moved.
bool pressure_label_follow_width(MainWindow& ui, int window_width);
// Brings the window up to date with its widgets: every widget lists what it
// paints, and while the window still shows the last frame only the areas
// where the lists differ are painted again, by every item that touches
// them, over the ground (see draw/frame.h); the pixels come out as a whole
// frame's would. Nothing changed, nothing is sent to the server. Otherwise
// the whole window is drawn.
void redraw_all(MainWindow& ui);
// The window no longer shows the last frame (an exposure that the snapshot
// did not repaint, new widgets); the next redraw_all draws in full.
void frame_invalidate(MainWindow& ui);
