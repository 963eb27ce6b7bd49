// What tests and benchmarks do with the drawing layer that the program
// never does: a widget drawn alone, at once, from its own paint list (the
// program paints its widgets only as items of the window's frame), the
// plain rectangle hit test (the program's hits go through the drawn
// shape), and a look into the drawing caches.
#pragma once

#include <cstddef>

#include "draw/button.h"
#include "draw/caches.h"
#include "draw/paint.h"
#include "draw/widget.h"

inline void label_draw(Label& label) {
  PaintList list;
  label_paint(label, list);
  widget_paint_now(label.head, list);
}

inline void button_draw(Button& button) {
  PaintList list;
  button_paint(button, list);
  widget_paint_now(button.head, list);
}

// Pointer inside the widget rectangle, both edges included.
inline bool widget_contains(const Widget& w, int px, int py) {
  return px >= w.x0 && px <= w.x1 && py >= w.y0 && py <= w.y1;
}

inline size_t text_width_cache_size() { return draw_caches().text_widths.widths.size(); }
// The bytes of every text text_width has been given since the start, cache
// hits included: what layout makes it walk.
inline size_t text_width_bytes_given() { return draw_caches().text_widths.bytes_given; }

inline size_t box_image_cache_size() { return draw_caches().box_images.size(); }
inline void box_image_cache_clear() { draw_caches().box_images.clear(); }
