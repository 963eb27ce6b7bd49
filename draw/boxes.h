// Styled boxes: smooth (rasterized, cached, composed on the client) or
// plain core requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <X11/Xlib.h>

#include "draw/canvas.h"
#include "draw/edges.h"
#include "draw/shapes.h"
#include "draw/styles.h"
#include "draw/visual_channels.h"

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

// A rasterized smooth box, kept in the image cache.
struct BoxImage;

// A smooth box's image where it lies in the window.
struct PlacedImage {
  std::shared_ptr<const BoxImage> image;
  int ox = 0, oy = 0;  // the window pixel of the image's top-left word
  Edges reach;         // every pixel putting the image may change
  Edges core;          // rows each of one opaque colour: filled, never put
};

// The image's word (0xAARRGGBB) at window pixel (x, y); 0 outside it.
uint32_t placed_word(const PlacedImage& placed, int x, int y);
// Fills `area`, inside the core, with its rows' colours in as few
// rectangles as rows of one colour allow; the GC's foreground is kept.
void placed_core_fill(const Canvas& canvas, const PlacedImage& placed,
                      const Edges& area);

// The packing of the default visual, made again only when a display with
// another layout comes along.
const PixelPacking& screen_packing(Display* display);

// The word s over the colour e, both with 8-bit channels.
inline uint32_t blend_word(uint32_t s, uint32_t e) {
  uint32_t a = s >> 24;
  if (a == 255) return s & 0xffffff;
  if (a == 0) return e & 0xffffff;
  uint32_t na = 255 - a;
  uint32_t r = (((s >> 16) & 0xff) * a + ((e >> 16) & 0xff) * na) / 255;
  uint32_t g = (((s >> 8) & 0xff) * a + ((e >> 8) & 0xff) * na) / 255;
  uint32_t b = ((s & 0xff) * a + (e & 0xff) * na) / 255;
  return (r << 16) | (g << 8) | b;
}

// The word s over the pixel e of the screen's visual, as a pixel of that
// visual. The channels are blended in 8 bits, the colours the words and
// the styles are made of.
inline uint32_t blend_pixel(uint32_t s, uint32_t e, const PixelPacking& p) {
  uint32_t a = s >> 24;
  if (a == 255) return packed_pixel(p, s);
  if (a == 0) return kept_pixel(p, e);
  return packed_pixel(p, blend_word(s, unpacked_rgb(p, e)));
}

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

// One styled box as a value, to be drawn later or compared.
struct StyledBox {
  enum Kind : uint8_t { fill, panel, framed, button } kind = fill;
  Style style;        // fill, panel, button; framed: the face's
  Style frame_style;  // framed: the outline's
  BoxFill area;       // fill: all of it; the others: area.rect
};

// How a styled box is drawn on a display: its smooth image, when it takes
// the smooth form, and what the server draws of it: the whole plain form,
// or a wider outline stroked over the smooth face.
struct BoxForm {
  PlacedImage smooth;  // no image: the plain form
  bool outline = false;
};

// ---- the one place a box's kind decides its form; asks the server
// nothing (a smooth box's image is rasterized into the cache if missing)
BoxForm styled_box_form(Display* display, const StyledBox& box);
// Every pixel drawing the box in `form` may change.
Edges styled_box_bounds(const StyledBox& box, const BoxForm& form);
// Sends what the server draws of the box in `form`: the plain fill of a
// fill box in the GC's foreground, the others' plain faces and outlines.
// A smooth image is put by the caller (see draw/compose.h).
void styled_box_plain(const Canvas& canvas, const StyledBox& box,
                      const BoxForm& form);
