// Styled boxes: smooth (rasterized, cached, blended) or plain core requests.
#pragma once

#include <cstddef>

#include <X11/Xlib.h>

#include "draw/edges.h"
#include "draw/shapes.h"
#include "draw/styles.h"

// One-shot flags read by the next frame step (see boxes.cpp).
extern bool last_fill_smooth;
extern bool smooth_frame_pending;
extern int smooth_frame_rect[4];

// ---- smooth box; false means "draw it another way"
bool draw_smooth_box(Display* display, Drawable drawable, GC gc, int x0,
                     int y0, int x1, int y1, int radius, Rgb top, Rgb bottom,
                     Rgb border, double strength, const Rgb* backdrop);

// ---- styled boxes; none of them flushes
void fill_box(Display* display, Drawable drawable, GC gc, const Style& style,
              Rgb colour, bool smooth, double strength, int x0, int y0,
              int x1, int y1, bool adopt_style_face);
void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style,
                int x0, int y0, int x1, int y1);
void fill_styled_box(Display* display, Drawable drawable, GC gc,
                     const Style& style, int x0, int y0, int x1, int y1);
void stroke_styled_box(Display* display, Drawable drawable, GC gc,
                       const Style& style, int x0, int y0, int x1, int y1);
void draw_button_face(Display* display, Drawable drawable, GC gc,
                      const Style& style, int x0, int y0, int x1, int y1);

// ---- where the smooth boxes drawn since the reset put pixels: the bounds
// of their visible pixels (shadows included), empty when there were none
void box_reach_reset();
Edges box_reach();
