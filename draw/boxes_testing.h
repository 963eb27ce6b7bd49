// What tests and benchmarks reach into the styled boxes with; the program
// itself never calls these. Each draws one box alone: a smooth image is
// composed over nothing but the canvas's ground.
#pragma once

#include <cstddef>

#include <X11/Xlib.h>

#include "draw/boxes.h"

// True when the box went smooth.
bool styled_box_draw(const Canvas& canvas, const StyledBox& box);

// ---- a smooth box by its spec; false means "draw it another way"
bool draw_smooth_box(const Canvas& canvas, const BoxSpec& box);
// A widget's own face, which lies on the window's ground: as
// draw_smooth_box, but where the image does not cover the box's own
// rectangle opaquely (the anti-aliased corners) it shows over the backdrop.
bool draw_smooth_face(const Canvas& canvas, const BoxSpec& box);

// ---- the styled boxes by kind; none of them flushes
// True when the face went smooth (its edge is then drawn).
bool fill_box(const Canvas& canvas, const Style& style, const BoxFill& fill);
void draw_panel(const Canvas& canvas, const Style& style, const Edges& box);
// A face in `face`'s colours with an outline in `frame`'s: the outline of a
// smooth face is its own border band unless `frame` asks for a wider one.
void draw_framed_box(const Canvas& canvas, const Style& face,
                     const Style& frame, const Edges& box);
void draw_button_face(const Canvas& canvas, const Style& style,
                      const Edges& box);
// The two halves of draw_framed_box: the fill tells whether it went smooth,
// and the stroke is then told so.
bool fill_styled_box(const Canvas& canvas, const Style& style,
                     const Edges& box);
void stroke_styled_box(const Canvas& canvas, const Style& style,
                       const Edges& box, bool after_smooth_fill = false);

// ---- image cache introspection
size_t box_image_cache_size();
void box_image_cache_clear();
