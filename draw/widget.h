// The common head of every widget record, and the label.
//
// Widgets are plain records whose first member is a Widget named `head`;
// there is no inheritance. Each kind has kind_create(record, display,
// screen, window, gc, styles, x, y, width, height) and kind_draw(record).
#pragma once

#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/canvas.h"
#include "draw/damage.h"
#include "draw/drawn_state.h"
#include "draw/edges.h"
#include "draw/styles.h"

struct Widget {
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  GC gc = nullptr;
  StyleSet* styles = nullptr;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // edges; size is x1 - x0, y1 - y0
  std::string kind;  // "GtkLabel", "GtkButton", "GtkEntry", "XGraph", "TListView"
  std::string text;
  std::string style_name;  // empty: the set's current Style
  bool visible = true;
  bool enabled = true;
  bool focused = false;
};

void widget_init(Widget& w, Display* display, int screen, Window window, GC gc,
                 StyleSet* styles, int x, int y, int width, int height,
                 const char* kind, const char* text);
// Pointer inside the widget's drawn shape: the rounded test with the radius
// of a box of the widget's size (font height 0: a hit does not depend on
// the text), a plain rectangle test when the rounded look is off.
bool widget_hit(const Widget& w, int px, int py);
// What w paints on: during a frame the snapshot (see frame_drawable).
Canvas widget_canvas(const Widget& w);
// The head fields every kind's drawing reads (see draw/drawn_state.h).
void widget_drawn_state(const Widget& w, DrawnState& s);
// What all widgets draw with besides their own fields: the style set and
// the rounded look.
void look_drawn_state(const StyleSet& set, DrawnState& s);
// The Style w's next drawing takes, read without changing the set (see
// find_style), and its bytes with the look's for a drawn state.
Style widget_style_now(const Widget& w);
void widget_style_drawn_state(DrawnState& s, const Widget& w, const Style& st);
// The Style w draws with. A disabled widget gets a copy whose text is in
// `disabled`; the set's own Style is never changed.
Style widget_style(const Widget& w, Rgb disabled);

// Keeps what w's GC draws inside `area` (and the frame's clip) until
// widget_unclip. The GC is shared by every widget, so each clip must be
// undone before the widget's drawing ends.
void widget_clip(const Widget& w, const Edges& area);
void widget_unclip(const Widget& w);

struct Label {
  Widget head;
  Rgb disabled_colour{140, 140, 140};
};

void label_create(Label& label, Display* display, int screen, Window window,
                  GC gc, StyleSet* styles, int x, int y, int width, int height);
std::vector<std::string> label_lines(const Label& label, const Style& style);
void label_draw(Label& label);
void label_drawn_state(const Label& label, DrawnState& s);
// Every pixel label_draw may change lies inside this; its right edge is
// label_touch_limit, past any window.
constexpr int label_touch_limit = 1 << 15;
Edges label_touched(const Label& label);
// What label_draw paints, line by line (see draw/damage.h).
void label_elements(const Label& label, std::vector<DrawnElement>& out);
