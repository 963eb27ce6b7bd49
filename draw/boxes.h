// Styled boxes: smooth (rasterized, cached, blended) or plain core requests.
#pragma once

#include <cstddef>

#include <X11/Xlib.h>

#include "draw/canvas.h"
#include "draw/edges.h"
#include "draw/shapes.h"
#include "draw/styles.h"

// One-shot flags read by the next frame step (see boxes.cpp).
extern bool last_fill_smooth;
extern bool smooth_frame_pending;
extern int smooth_frame_rect[4];

// A smooth box's own geometry and colours: the box by its edges, the corner
// radius asked for (the box's size may cut it), the gradient from top to
// bottom, the border, the shadow's share of the theme's opacity, and what
// lies beneath (none: the theme's background).
struct BoxSpec {
  Edges rect;
  int radius = 0;
  Rgb top, bottom, border;
  double strength = 1.0;
  const Rgb* backdrop = nullptr;
};

// ---- smooth box; false means "draw it another way"
bool draw_smooth_box(const Canvas& canvas, const BoxSpec& box);

// A filled widget background: in the smooth look a face in `colour` (the
// Style's face instead of white when adopt_style_face), else a plain
// rectangle in the GC's foreground.
struct BoxFill {
  Edges rect;
  Rgb colour;
  bool smooth = true;
  double strength = 1.0;
  bool adopt_style_face = false;
};

// ---- styled boxes; none of them flushes
void fill_box(const Canvas& canvas, const Style& style, const BoxFill& fill);
void draw_panel(const Canvas& canvas, const Style& style, const Edges& box);
void fill_styled_box(const Canvas& canvas, const Style& style,
                     const Edges& box);
void stroke_styled_box(const Canvas& canvas, const Style& style,
                       const Edges& box);
void draw_button_face(const Canvas& canvas, const Style& style,
                      const Edges& box);

// ---- where the smooth boxes drawn since the reset put pixels: the bounds
// of their visible pixels (shadows included), empty when there were none
void box_reach_reset();
Edges box_reach();
