// The common head of every widget record, and the label.
//
// Widgets are plain records whose first member is a Widget named `head`;
// there is no inheritance. Each kind has kind_create(record, display,
// screen, window, gc, styles, x, y, width, height), kind_paint(record, list),
// which lists what it paints without sending anything (see draw/paint.h),
// and kind_draw(record), which paints that list straight away.
#pragma once

#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/canvas.h"
#include "draw/edges.h"
#include "draw/paint.h"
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
// The set's Style for w, read without changing the set (find_style repairs
// an out-of-range current index); none without a set.
Style widget_style_now(const Widget& w);
// What w paints with: that Style, a disabled widget's text in `disabled`.
// The set's own Style is never changed.
Style widget_style(const Widget& w, Rgb disabled);
// Paints `list` on w's canvas and flushes: kind_draw for every kind.
void widget_paint_now(const Widget& w, const PaintList& list);

struct Label {
  Widget head;
  Rgb disabled_colour{140, 140, 140};
  // Set: an enabled label's text in text_colour instead of the style's.
  bool has_text_colour = false;
  Rgb text_colour{0, 0, 0};
};

void label_create(Label& label, Display* display, int screen, Window window,
                  GC gc, StyleSet* styles, int x, int y, int width, int height);
std::vector<std::string> label_lines(const Label& label, const Style& style);
void label_paint(const Label& label, PaintList& list);
