#include "app/context.h"
#include "app/context_testing.h"

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/table_model.h"
#include "draw/damage.h"
#include "draw/frame.h"
#include "draw/visual_channels.h"
#include "shell/themes.h"

AppContext app;

namespace {

struct Rect {
  int x, y, width, height;
};

// The window's fixed layout, laid out for the default 960 x 680 window.
constexpr Rect kTitle{20, 12, 920, 26}, kStatus{20, 40, 920, 26},
    kCounters{20, 68, 920, 26}, kGraph{20, 100, 920, 190},
    kTable{20, 300, 920, 230}, kTopLabel{20, 545, 45, 34},
    kTopEntry{70, 545, 60, 34}, kRefresh{150, 545, 100, 34},
    kStop{260, 545, 80, 34}, kExample{350, 545, 180, 34},
    kSelftest{540, 545, 165, 34}, kSummary{20, 600, 920, 28},
    kPressure{20, 636, 920, 26};

// The window's background, which a frame drawn into the snapshot clears
// to; taken with the widgets, since the window gets it from the same look.
unsigned long frame_background = 0;

void make_label(Label& label, const Rect& r, const char* text) {
  label_create(label, app.display, app.screen, app.window, app.gc,
               &app.styles, r.x, r.y, r.width, r.height);
  label.head.text = text;
}

void make_button(Button& button, const Rect& r, const char* text) {
  button_create(button, app.display, app.screen, app.window, app.gc,
                &app.styles, r.x, r.y, r.width, r.height);
  button.head.text = text;
}

void make_graph() {
  Graph& g = app.history_graph;
  graph_create(g, app.display, app.screen, app.window, app.gc, &app.styles,
               kGraph.x, kGraph.y, kGraph.width, kGraph.height);
  graph_clear_series(g);
  g.view_start = 0;
  g.view_count = 0;
}

void make_table() {
  ListView& t = app.sample_table;
  list_create(t, app.display, app.screen, app.window, app.gc, &app.styles,
              kTable.x, kTable.y, kTable.width, kTable.height);
  t.background_colour = theme_colour_or(slot_surface, t.background_colour);
  t.selection_colour = theme_colour_or(slot_selection, t.selection_colour);
  t.grid_colour = theme_colour_or(slot_border, t.grid_colour);
  t.disabled_colour = theme_colour_or(slot_text, t.disabled_colour);
  // The demonstration rows stay until the first rebuild, which comes
  // before anything is drawn.
  sample_table_set_columns(t);
}

void make_entry() {
  Entry& e = app.top_entry;
  entry_create(e, app.display, app.screen, app.window, app.gc, &app.styles,
               kTopEntry.x, kTopEntry.y, kTopEntry.width, kTopEntry.height);
  e.face_colour = theme_colour_or(slot_surface, e.face_colour);
  // The window starts with the model's first row limit, and shows it.
  app.row_limit = initial_row_limit;
  entry_set_text(e, std::to_string(app.row_limit));
  e.placeholder = "";
}

}  // namespace

unsigned long window_background_pixel(Display* display, int screen) {
  const Theme* theme = current_theme;
  if (!theme) return WhitePixel(display, screen);
  const Rgb& bg = theme->colors[slot_background];
  XColor colour{};
  colour.red = static_cast<unsigned short>(bg.r * 257);
  colour.green = static_cast<unsigned short>(bg.g * 257);
  colour.blue = static_cast<unsigned short>(bg.b * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  VisualChannels v = screen_channels(display, screen);
  if (v.true_colour)  // the server's answer, without waiting for it
    return true_colour_pixel(v, colour.red, colour.green, colour.blue);
  if (XAllocColor(display, DefaultColormap(display, screen), &colour))
    return colour.pixel;
  return WhitePixel(display, screen);
}

// "default" stays at 0 when its fonts all failed to load and the set holds
// only "dark"; find_style then falls back to whatever is there.
void build_styles() {
  StyleSet& set = app.styles;
  styles_clear(set);
  set.display = app.display;
  set.window = app.window;
  set.screen = app.screen;
  set.gc = app.gc;
  set.current = 0;
  const char* font = "-misc-fixed-medium-r-normal--13-*";
  add_style(set, "default", theme_colour_or(slot_surface, {225, 225, 225}),
            theme_colour_or(slot_border, {120, 120, 120}),
            theme_colour_or(slot_text, {60, 60, 60}),
            theme_colour_or(slot_text, {20, 20, 20}), 6, 1, font);
  add_style(set, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200},
            {240, 240, 240}, 6, 1, font);
  for (size_t i = 0; i < set.styles.size(); ++i)
    if (set.styles[i].name == "default") {
      set.current = static_cast<int>(i);
      break;
    }
}

void create_widgets() {
  frame_invalidate();
  frame_background = window_background_pixel(app.display, app.screen);
  make_label(app.title_label, kTitle, "pagetrace -- swap in/out history graph");
  make_label(app.status_label, kStatus, "starting live watch...");
  make_label(app.counters_label, kCounters, "");
  make_graph();
  make_table();
  make_label(app.top_label, kTopLabel, "Top:");
  make_entry();
  make_button(app.refresh_button, kRefresh, "Refresh");
  make_button(app.stop_button, kStop, "Stop");
  make_button(app.example_button, kExample, "Show example data");
  make_button(app.selftest_button, kSelftest, "Run selftest");
  make_label(app.summary_label, kSummary, "");
  make_label(app.pressure_label, kPressure, "pressure: measuring");
}

namespace {

// Past the edge of any window.
constexpr int kFar = 1 << 15;

ShownFrame shown;
bool heap_trim_due = false;  // a whole frame left its scratch behind

// The ground: all of the window but the widgets that paint all of their
// rectangle (the graph, the table, the buttons). The smooth boxes' shadows
// fall there and on the labels, blended over the ground this lays.
void paint_ground(PaintList& list) {
  std::vector<Edges> covered;
  for (const Widget* w : {&app.history_graph.head, &app.sample_table.head,
                          &app.refresh_button.head, &app.stop_button.head,
                          &app.example_button.head, &app.selftest_button.head})
    if (w->visible) covered.push_back({w->x0, w->y0, w->x1, w->y1});
  for (const Edges& e : edges_outside({0, 0, kFar, kFar}, covered))
    paint_clear(list, e);
}

}  // namespace

void window_paint(PaintList& list) {
  paint_ground(list);
  for (const Label* l : {&app.title_label, &app.status_label, &app.counters_label}) {
    label_paint(*l, list);
  }
  graph_paint(app.history_graph, list);
  list_paint(app.sample_table, list);
  label_paint(app.top_label, list);
  entry_paint(app.top_entry, list);
  for (const Button* b : {&app.refresh_button, &app.stop_button,
                          &app.example_button, &app.selftest_button}) {
    button_paint(*b, list);
  }
  for (const Label* l : {&app.summary_label, &app.pressure_label}) {
    label_paint(*l, list);
  }
}

void frame_invalidate() { shown.current = false; }

// Pointer motion away from the graph, a key nothing takes and the like end
// here without a request to the server: their list is the last one. A live
// tick draws the graph, the table and the lines whose text changed, and
// leaves the rest as it is.
void redraw_all() {
  // The worker's screenshot reads the kept frame between frames only.
  XLockDisplay(app.display);
  PaintList now;
  now.items.reserve(shown.items.size());
  window_paint(now);
  FrameTarget target{app.display, app.window, app.gc, frame_background};
  if (frame_paint(shown, target, now)) {
    heap_trim_due = true;
  } else if (heap_trim_due) {
    // A whole frame is rare (start-up, a resize, a new look), and the
    // smooth boxes' composed images leave hundreds of KiB of freed
    // scratch in the heap. Its pages go back at the next partial frame,
    // not on the way to the first picture.
    malloc_trim(0);
    heap_trim_due = false;
  }
  XUnlockDisplay(app.display);
}
