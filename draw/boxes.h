// Styled boxes: smooth (rasterized, cached, blended) or plain core requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include <X11/Xlib.h>

#include "draw/canvas.h"
#include "draw/edges.h"
#include "draw/shapes.h"
#include "draw/styles.h"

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
  bool operator==(const BoxFill&) const = default;
};

// ---- styled boxes; none of them flushes
// True when the face went smooth (its edge is then drawn).
bool fill_box(const Canvas& canvas, const Style& style, const BoxFill& fill);
// Whether fill_box takes the smooth form for `fill` on this display, unless
// the server fails it; asks the server nothing.
bool fill_box_smooth(Display* display, const BoxFill& fill);
void draw_panel(const Canvas& canvas, const Style& style, const Edges& box);
// A face in `face`'s colours with an outline in `frame`'s: the outline of a
// smooth face is its own border band unless `frame` asks for a wider one.
void draw_framed_box(const Canvas& canvas, const Style& face,
                     const Style& frame, const Edges& box);
void draw_button_face(const Canvas& canvas, const Style& style,
                      const Edges& box);
// One of the styled boxes above as a value, to be drawn later or compared.
struct StyledBox {
  enum Kind : uint8_t { fill, panel, framed, button } kind = fill;
  Style style;        // fill, panel, button; framed: the face's
  Style frame_style;  // framed: the outline's
  BoxFill area;       // fill: all of it; the others: area.rect
};
void styled_box_draw(const Canvas& canvas, const StyledBox& box);
// Every pixel styled_box_draw may change on this display; asks the server
// nothing (a smooth box's image is rasterized into the cache if missing).
Edges styled_box_bounds(Display* display, const StyledBox& box);

// The two halves of draw_framed_box: the fill tells whether it went smooth,
// and the stroke is then told so.
bool fill_styled_box(const Canvas& canvas, const Style& style,
                     const Edges& box);
void stroke_styled_box(const Canvas& canvas, const Style& style,
                       const Edges& box, bool after_smooth_fill = false);
