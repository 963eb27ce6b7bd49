#include "app/context.h"
#include "app/context_testing.h"

#include <malloc.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "app/table_model.h"
#include "draw/damage.h"
#include "draw/frame.h"
#include "draw/visual_channels.h"
#include "shell/themes.h"

namespace {

// The pressure line's label; of all the widgets only its right edge moves,
// with the window's width (pressure_label_follow_width).
constexpr PartPlace pressure_place{20, 636, 920, 26};
// What the fixed layout leaves of the default window on its right.
constexpr int right_margin = 20;

void make_label(MainWindow& ui, Label& label, const PartPlace& r, const char* text) {
  label_create(label, ui.display, ui.screen, ui.window, ui.gc, &ui.styles,
               r.x, r.y, r.width, r.height);
  label.head.text = text;
}

void make_button(MainWindow& ui, Button& button, const PartPlace& r,
                 const char* text) {
  button_create(button, ui.display, ui.screen, ui.window, ui.gc, &ui.styles,
                r.x, r.y, r.width, r.height);
  button.head.text = text;
}

void make_graph(MainWindow& ui, Graph& g, const PartPlace& r) {
  graph_create(g, ui.display, ui.screen, ui.window, ui.gc, &ui.styles, r.x,
               r.y, r.width, r.height);
  graph_clear_series(g);
  g.view_start = 0;
  g.view_count = 0;
}

void make_table(MainWindow& ui, ListView& t, const PartPlace& r) {
  list_create(t, ui.display, ui.screen, ui.window, ui.gc, &ui.styles, r.x,
              r.y, r.width, r.height);
  t.background_colour = theme_colour_or(slot_surface, t.background_colour);
  t.selection_colour = theme_colour_or(slot_selection, t.selection_colour);
  t.grid_colour = theme_colour_or(slot_border, t.grid_colour);
  t.disabled_colour = theme_colour_or(slot_text, t.disabled_colour);
  // The demonstration rows stay until the first rebuild, which comes
  // before anything is drawn.
  sample_table_set_columns(t);
}

void make_entry(MainWindow& ui, Entry& e, const PartPlace& r) {
  entry_create(e, ui.display, ui.screen, ui.window, ui.gc, &ui.styles, r.x,
               r.y, r.width, r.height);
  e.face_colour = theme_colour_or(slot_surface, e.face_colour);
  entry_set_text(e, std::to_string(initial_row_limit));
  e.placeholder = "";
}

void make_part(MainWindow& ui, const WindowPart& part) {
  const PartPlace& r = part.place;
  std::visit(overloaded{[&](Label* l) { make_label(ui, *l, r, part.text); },
                        [&](Graph* g) { make_graph(ui, *g, r); },
                        [&](ListView* t) { make_table(ui, *t, r); },
                        [&](Entry* e) { make_entry(ui, *e, r); },
                        [&](Button* b) { make_button(ui, *b, r, part.text); }},
             part.widget);
}

void paint_part(const WindowPart& part, PaintList& list) {
  std::visit(overloaded{[&](Label* l) { label_paint(*l, list); },
                        [&](Graph* g) { graph_paint(*g, list); },
                        [&](ListView* t) { list_paint(*t, list); },
                        [&](Entry* e) { entry_paint(*e, list); },
                        [&](Button* b) { button_paint(*b, list); }},
             part.widget);
}

}  // namespace

// The window's widgets, each once, in painting order, with the places of
// its fixed layout (laid out for the default 960 x 680 window) and their
// first texts.
WindowParts window_parts(MainWindow& ui) {
  return {{
      {&ui.title_label, {20, 12, 920, 26}, "pagetrace -- swap in/out history graph"},
      {&ui.status_label, {20, 40, 920, 26}, "starting live watch..."},
      {&ui.counters_label, {20, 68, 920, 26}, ""},
      {&ui.history_graph, {20, 100, 920, 190}, ""},
      {&ui.sample_table, {20, 300, 920, 230}, ""},
      {&ui.top_label, {20, 545, 45, 34}, "Top:"},
      {&ui.top_entry, {70, 545, 60, 34}, ""},
      {&ui.refresh_button, {150, 545, 100, 34}, "Refresh"},
      {&ui.stop_button, {260, 545, 80, 34}, "Stop"},
      {&ui.example_button, {350, 545, 180, 34}, "Show example data"},
      {&ui.selftest_button, {540, 545, 165, 34}, "Run selftest"},
      {&ui.summary_label, {20, 600, 920, 28}, ""},
      {&ui.pressure_label, pressure_place, "pressure: measuring"},
  }};
}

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
void build_styles(MainWindow& ui) {
  StyleSet& set = ui.styles;
  styles_clear(set);
  set.display = ui.display;
  set.window = ui.window;
  set.screen = ui.screen;
  set.gc = ui.gc;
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

void create_widgets(MainWindow& ui, TableModel& table) {
  frame_invalidate(ui);
  ui.frame_background = window_background_pixel(ui.display, ui.screen);
  for (const WindowPart& part : window_parts(ui)) make_part(ui, part);
  // The window starts with the model's first row limit, which its entry
  // shows.
  table.row_limit = initial_row_limit;
  // A window created wide (--geometry, --fullscreen) has had no
  // ConfigureNotify to say so.
  XWindowAttributes attr;
  if (XGetWindowAttributes(ui.display, ui.window, &attr))
    pressure_label_follow_width(ui, attr.width);
}

bool pressure_label_follow_width(MainWindow& ui, int window_width) {
  int x1 = std::max(pressure_place.x + pressure_place.width,
                    window_width - right_margin);
  Widget& head = ui.pressure_label.head;
  if (head.x1 == x1) return false;
  head.x1 = x1;
  return true;
}

namespace {

// Past the edge of any window.
constexpr int kFar = 1 << 15;

}  // namespace

// The ground goes under all of the window but what the widgets' lists say
// they paint whole (the graph, the table, the buttons). The smooth boxes'
// shadows fall there and on the labels, blended over the ground.
void window_paint(MainWindow& ui, PaintList& list) {
  for (const WindowPart& part : window_parts(ui)) paint_part(part, list);
  paint_ground(list, {0, 0, kFar, kFar});
}

void frame_invalidate(MainWindow& ui) { ui.shown.current = false; }

// An event taken that changes nothing drawn (the release that ends a
// selection drag, say) ends here without a request to the server: its
// list is the last one; a motion that changes nothing never comes here. A live
// tick draws the graph, the table and the lines whose text changed, and
// leaves the rest as it is.
void redraw_all(MainWindow& ui) {
  // The worker's screenshot reads the kept frame between frames only.
  XLockDisplay(ui.display);
  PaintList now;
  now.items.reserve(ui.shown.items.size());
  window_paint(ui, now);
  FrameTarget target{ui.display, ui.window, ui.gc, ui.frame_background};
  if (frame_paint(ui.shown, target, now)) {
    ui.heap_trim_due = true;
  } else if (ui.heap_trim_due) {
    // A whole frame is rare (start-up, a resize, a new look), and the
    // smooth boxes' composed images leave hundreds of KiB of freed
    // scratch in the heap. Its pages go back at the next partial frame,
    // not on the way to the first picture.
    malloc_trim(0);
    ui.heap_trim_due = false;
  }
  XUnlockDisplay(ui.display);
}
