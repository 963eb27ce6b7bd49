#include "app/context.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

#include "app/table_model.h"
#include "draw/boxes.h"
#include "draw/clip.h"
#include "draw/damage.h"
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
  entry_set_text(e, "20");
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

// A smooth box blends its shadow into what the frame already holds, and
// the shadows fall outside the widgets, where nothing repaints. Drawn over
// the last frame's shadow, every redraw would darken it again until it was
// solid black. So with the rounded look the frame is cleared everywhere
// except under the title, graph, table and buttons, which paint themselves
// completely or never change and so never flicker. A width or height of 0
// reaches the window's edge, however large the window is.
constexpr Rect kGround[] = {
    {0, 0, 0, 12},    {0, 12, 20, 26},   {940, 12, 0, 26},
    {0, 38, 0, 62},   {0, 100, 20, 190}, {940, 100, 0, 190},
    {0, 290, 0, 10},  {0, 300, 20, 230}, {940, 300, 0, 230},
    {0, 530, 0, 15},  {0, 545, 150, 34}, {250, 545, 10, 34},
    {340, 545, 10, 34}, {530, 545, 10, 34}, {705, 545, 0, 34},
    {0, 579, 0, 0}};

// Past the edge of any window: where a rectangle above reaches "the edge".
constexpr int kFar = label_touch_limit;

Edges ground_edges(const Rect& r) {
  return {r.x, r.y, r.width ? r.x + r.width : kFar,
          r.height ? r.y + r.height : kFar};
}

void clear_edges(const Edges& e) {
  frame_clear(app.display, app.window, e, frame_background);
}

// ---- the frame's parts, in the order they are drawn

// One widget's drawing. Only four widgets change their text between frames
// without filling their whole rectangle, so their rectangles are cleared
// before anything is drawn; every other widget paints its own background.
struct FramePart {
  void (*draw)();
  void (*drawn_state)(DrawnState&);
  Edges (*touched)();  // its pixels, shadows aside
  const Widget& (*head)();
  bool cleared;
  // What it draws, element by element, for the widgets that can tell which
  // of their pixels a change reaches; null: any change reaches them all.
  void (*elements)(std::vector<DrawnElement>&);
};

// Besides its rectangle a widget may draw its frame a pixel or two outside
// it, and a caption or readout past its sides; its rows, a little taller,
// hold all of that.
Edges rows_of(const Widget& w) { return {-kFar, w.y0 - 2, kFar, w.y1 + 2}; }

Edges head_edges(const Widget& w) { return {w.x0, w.y0, w.x1, w.y1}; }

#define LABEL_PART(label, cleared)                                   \
  FramePart {                                                         \
    [] { label_draw(label); },                                        \
        [](DrawnState& s) { label_drawn_state(label, s); },           \
        [] { return label_touched(label); },                          \
        []() -> const Widget& { return label.head; }, cleared,        \
        [](std::vector<DrawnElement>& e) { label_elements(label, e); } \
  }
#define WIDGET_PART(kind, widget, cleared, elements)                  \
  FramePart {                                                         \
    [] { kind##_draw(widget); },                                      \
        [](DrawnState& s) { kind##_drawn_state(widget, s); },         \
        [] { return rows_of(widget.head); },                          \
        []() -> const Widget& { return widget.head; }, cleared, elements \
  }

const FramePart kParts[] = {
    LABEL_PART(app.title_label, false),
    LABEL_PART(app.status_label, true),
    LABEL_PART(app.counters_label, true),
    WIDGET_PART(graph, app.history_graph, false,
                [](std::vector<DrawnElement>& e) {
                  graph_elements(app.history_graph, e);
                }),
    WIDGET_PART(list, app.sample_table, false,
                [](std::vector<DrawnElement>& e) {
                  list_elements(app.sample_table, e);
                }),
    LABEL_PART(app.top_label, false),
    WIDGET_PART(entry, app.top_entry, true, nullptr),
    WIDGET_PART(button, app.refresh_button, false, nullptr),
    WIDGET_PART(button, app.stop_button, false, nullptr),
    WIDGET_PART(button, app.example_button, false, nullptr),
    WIDGET_PART(button, app.selftest_button, false, nullptr),
    LABEL_PART(app.summary_label, true),
    LABEL_PART(app.pressure_label, true),
};
constexpr size_t kPartCount = sizeof kParts / sizeof kParts[0];

#undef LABEL_PART
#undef WIDGET_PART

// The shared GC and the boxes' one-shot flags as a part left them: a part
// drawn after one that was skipped starts from what the skipped one would
// have left, as in a whole frame.
struct DrawingState {
  XGCValues gc{};
  unsigned long mask = 0;
  bool fill_smooth = false, frame_pending = false;
  int frame_rect[4] = {0, 0, 0, 0};
};

DrawingState drawing_state_now() {
  DrawingState d;
  const unsigned long all =
      GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth |
      GCLineStyle | GCCapStyle | GCJoinStyle | GCFillStyle | GCFillRule |
      GCArcMode | GCSubwindowMode | GCGraphicsExposures | GCTileStipXOrigin |
      GCTileStipYOrigin | GCClipXOrigin | GCClipYOrigin | GCDashOffset;
  if (XGetGCValues(app.display, app.gc, all | GCFont, &d.gc)) d.mask = all;
  // A font the client never set comes back as an invalid id.
  if (d.mask && (d.gc.font >> 29) == 0) d.mask |= GCFont;
  d.fill_smooth = last_fill_smooth;
  d.frame_pending = smooth_frame_pending;
  std::copy(smooth_frame_rect, smooth_frame_rect + 4, d.frame_rect);
  return d;
}

void drawing_state_restore(DrawingState d) {
  if (d.mask) XChangeGC(app.display, app.gc, d.mask, &d.gc);
  last_fill_smooth = d.fill_smooth;
  smooth_frame_pending = d.frame_pending;
  std::copy(d.frame_rect, d.frame_rect + 4, smooth_frame_rect);
}

// What a part drew last time: from what, where, its elements, and what it
// left behind.
struct PartRecord {
  DrawnState drawn;
  PartArea area;
  std::vector<DrawnElement> elements;
  DrawingState after;
};

// What the last frame drew from, and whether the window still shows it.
struct ShownFrame {
  DrawnState look;
  PartRecord parts[kPartCount];
  bool current = false;
  bool heap_trim_due = false;  // a whole frame left its scratch behind
};
ShownFrame shown;

DrawnState look_now() {
  DrawnState s;
  look_drawn_state(app.styles, s);
  return s;
}

DrawnState part_state_now(size_t i) {
  DrawnState s;
  kParts[i].drawn_state(s);
  return s;
}

// Draws part i and notes what it drew from (taken after drawing, since
// drawing itself settles some of it: the graph's value-label band), where
// its boxes reached and the state it left.
// Its elements are taken afresh unless the caller already has them.
void draw_part(size_t i, std::vector<DrawnElement>* elements = nullptr) {
  box_reach_reset();
  kParts[i].draw();
  PartRecord& r = shown.parts[i];
  r.drawn = part_state_now(i);
  r.area = PartArea{kParts[i].touched(), box_reach()};
  if (elements) {
    // An unchanged part hands in the list it already keeps.
    if (elements != &r.elements) r.elements = std::move(*elements);
  } else {
    r.elements.clear();
    if (kParts[i].elements) kParts[i].elements(r.elements);
  }
  r.after = drawing_state_now();
}

void draw_whole_frame() {
  frame_clear_all(app.display, app.window, frame_background);
  if (rounded_look_active())
    for (const Rect& g : kGround) clear_edges(ground_edges(g));
  for (const FramePart& p : kParts)
    if (p.cleared) clear_edges(head_edges(p.head()));
  for (size_t i = 0; i < kPartCount; ++i) draw_part(i);
  frame_show(app.display, app.window, nullptr);
  XFlush(app.display);
  shown.heap_trim_due = true;
}

// The pixels a changed part may paint differently: the bounds of its
// elements that changed or, when it cannot tell, where it drew last time
// and would draw now; true for the second. `now` gets its elements.
bool part_damage(size_t i, std::vector<Edges>& damage,
                 std::vector<DrawnElement>& now) {
  const PartRecord& r = shown.parts[i];
  if (kParts[i].elements) {
    kParts[i].elements(now);
    ElementDamage d = elements_damage(r.elements, now);
    if (!d.whole) {
      damage.insert(damage.end(), d.boxes.begin(), d.boxes.end());
      return false;
    }
  }
  damage.push_back(edges_union(r.area.own, kParts[i].touched()));
  if (!edges_empty(r.area.reach)) damage.push_back(r.area.reach);
  return true;
}

void clear_within(const Edges& e, const std::vector<Edges>& damage) {
  for (const Edges& d : damage) clear_edges(edges_intersect(e, d));
}

// The steps of a whole frame kept inside the damage by the frame's clip:
// the ground and the cleared rectangles cleared there, then every part
// with a pixel there drawn in the frame's order. Each drawing step changes
// a pixel from its own value alone, so inside the damage the pixels come
// out as a whole frame's, and outside it nothing changes. False when a
// part that changed as a whole reached further than it was taken to: the
// caller draws the whole frame.
bool draw_parts(const std::vector<bool>& changed, const std::vector<bool>& whole,
                const std::vector<Edges>& damage,
                std::vector<std::vector<DrawnElement>>& elements) {
  std::vector<bool> redraw(kPartCount);
  for (size_t i = 0; i < kPartCount; ++i)
    redraw[i] = changed[i] || part_area_meets(shown.parts[i].area, damage);
  frame_clip_set(app.display, app.gc, damage);
  if (rounded_look_active())
    for (const Rect& g : kGround) clear_within(ground_edges(g), damage);
  for (size_t i = 0; i < kPartCount; ++i)
    if (redraw[i] && kParts[i].cleared) clear_within(head_edges(kParts[i].head()), damage);
  bool within = true;
  for (size_t i = 0; i < kPartCount; ++i) {
    if (!redraw[i]) continue;
    PartArea before = shown.parts[i].area;
    before.own = edges_union(before.own, kParts[i].touched());
    drawing_state_restore(shown.parts[(i + kPartCount - 1) % kPartCount].after);
    // An unchanged part draws the elements it drew last time.
    if (changed[i]) draw_part(i, kParts[i].elements ? &elements[i] : nullptr);
    else draw_part(i, &shown.parts[i].elements);
    const PartArea& now = shown.parts[i].area;
    within = within && (!whole[i] || (edges_within(now.own, before.own) &&
                                      edges_within(now.reach, before.reach)));
  }
  frame_clip_clear(app.display, app.gc);
  drawing_state_restore(shown.parts[kPartCount - 1].after);
  return within;
}

// Only the pixels that changed, when the frame drawn last is still there to
// draw over; false when the whole frame is needed.
bool draw_changed_parts() {
  if (!shown.current || look_now().bytes != shown.look.bytes) return false;
  std::vector<bool> changed(kPartCount), whole(kPartCount);
  std::vector<Edges> damage;
  std::vector<std::vector<DrawnElement>> elements(kPartCount);
  for (size_t i = 0; i < kPartCount; ++i) {
    changed[i] = part_state_now(i).bytes != shown.parts[i].drawn.bytes;
    if (changed[i]) whole[i] = part_damage(i, damage, elements[i]);
  }
  damage = edges_disjoint(damage);
  if (std::none_of(changed.begin(), changed.end(), [](bool c) { return c; })) {
    frame_show(app.display, app.window, &damage);  // nothing to show
    return true;
  }
  if (!draw_parts(changed, whole, damage, elements)) return false;
  frame_show(app.display, app.window, &damage);
  XFlush(app.display);
  return true;
}

}  // namespace

void frame_invalidate() { shown.current = false; }

// Pointer motion away from the graph, a key nothing takes and the like end
// here without a request to the server; a live tick draws the graph, the
// table and the lines whose text changed, and leaves the rest as it is.
void redraw_all() {
  // The worker's screenshot reads the kept frame between frames only.
  XLockDisplay(app.display);
  bool whole = false;
  frame_begin(app.display, app.window, whole);
  if (whole) shown.current = false;
  if (draw_changed_parts()) {
    // A whole frame is rare (start-up, a resize, a new look), and the
    // smooth boxes' read-backs and blends leave hundreds of KiB of freed
    // scratch in the heap. Its pages go back at the next partial frame,
    // not on the way to the first picture.
    if (shown.heap_trim_due) malloc_trim(0);
    shown.heap_trim_due = false;
  } else {
    draw_whole_frame();
    shown.look = look_now();
    shown.current = true;
  }
  XUnlockDisplay(app.display);
}
