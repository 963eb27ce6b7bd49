#include "app/context.h"

#include "app/table_model.h"
#include "draw/render_mode.h"
#include "draw/shapes.h"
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
    kSelftest{540, 545, 165, 34}, kSummary{20, 600, 920, 28};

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
  entry_set_text(e, "20");
  e.placeholder = "";
}

void clear_area(const Rect& r) {
  XClearArea(app.display, app.window, r.x, r.y,
             static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
             False);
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
}

// A smooth box blends its shadow into what is already on the window, and
// the shadows fall outside the widgets, where nothing repaints. Drawn over
// the last frame's shadow, every redraw would darken it again until it was
// solid black. So with the rounded look the window is cleared everywhere
// except under the title, graph, table and buttons, which paint themselves
// completely or never change and so never flicker. A width or height of 0
// reaches the window's edge, however large the window is.
static void clear_shadow_ground() {
  static const Rect ground[] = {
      {0, 0, 0, 12},    {0, 12, 20, 26},   {940, 12, 0, 26},
      {0, 38, 0, 62},   {0, 100, 20, 190}, {940, 100, 0, 190},
      {0, 290, 0, 10},  {0, 300, 20, 230}, {940, 300, 0, 230},
      {0, 530, 0, 15},  {0, 545, 150, 34}, {250, 545, 10, 34},
      {340, 545, 10, 34}, {530, 545, 10, 34}, {705, 545, 0, 34},
      {0, 579, 0, 0}};
  for (const Rect& r : ground) clear_area(r);
}

namespace {

// What the last full redraw drew from, and whether the window still shows
// that frame.
struct ShownFrame {
  DrawnState state;
  bool current = false;
};
ShownFrame shown;

DrawnState window_drawn_state() {
  DrawnState s;
  look_drawn_state(app.styles, s);
  label_drawn_state(app.title_label, s);
  label_drawn_state(app.status_label, s);
  label_drawn_state(app.counters_label, s);
  graph_drawn_state(app.history_graph, s);
  list_drawn_state(app.sample_table, s);
  label_drawn_state(app.top_label, s);
  entry_drawn_state(app.top_entry, s);
  for (const Button* b : {&app.refresh_button, &app.stop_button,
                          &app.example_button, &app.selftest_button})
    button_drawn_state(*b, s);
  label_drawn_state(app.summary_label, s);
  return s;
}

void draw_frame() {
  if (rounded_look_active()) clear_shadow_ground();
  // Only these four change their text between frames without filling
  // their whole rectangle; every other widget paints its own background.
  clear_area(kStatus);
  clear_area(kCounters);
  clear_area(kSummary);
  clear_area(kTopEntry);
  label_draw(app.title_label);
  label_draw(app.status_label);
  label_draw(app.counters_label);
  graph_draw(app.history_graph);
  list_draw(app.sample_table);
  label_draw(app.top_label);
  entry_draw(app.top_entry);
  button_draw(app.refresh_button);
  button_draw(app.stop_button);
  button_draw(app.example_button);
  button_draw(app.selftest_button);
  label_draw(app.summary_label);
  XFlush(app.display);
  capture_snapshot(app.display, app.window);
}

}  // namespace

void frame_invalidate() { shown.current = false; }

// Pointer motion away from the graph, a key nothing takes and the like end
// here without a request to the server. The state is taken after drawing,
// since drawing itself settles some of it (the graph's value-label band).
void redraw_all() {
  if (shown.current && window_drawn_state().bytes == shown.state.bytes) return;
  draw_frame();
  shown.state = window_drawn_state();
  shown.current = true;
}
