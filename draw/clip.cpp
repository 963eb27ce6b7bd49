#include "draw/clip.h"

#include <algorithm>
#include <climits>

#include "draw/styles.h"

namespace {

std::vector<Edges>& clip_areas() {
  static std::vector<Edges> areas;
  return areas;
}

// Coordinates travel as 16-bit values; the parts beyond never show.
XRectangle to_rectangle(const Edges& e) {
  auto pin = [](int v) { return std::clamp(v, SHRT_MIN, SHRT_MAX); };
  int x0 = pin(e.x0), y0 = pin(e.y0), x1 = pin(e.x1), y1 = pin(e.y1);
  XRectangle r;
  r.x = static_cast<short>(x0);
  r.y = static_cast<short>(y0);
  r.width = static_cast<unsigned short>(std::clamp(x1 - x0, 0, USHRT_MAX));
  r.height = static_cast<unsigned short>(std::clamp(y1 - y0, 0, USHRT_MAX));
  return r;
}

// An empty list still clips: to nothing.
void set_rectangles(Display* display, GC gc, const std::vector<Edges>& areas) {
  std::vector<XRectangle> rects;
  for (const Edges& e : areas)
    if (!edges_empty(e)) rects.push_back(to_rectangle(e));
  XSetClipRectangles(display, gc, 0, 0, rects.data(),
                     static_cast<int>(rects.size()), Unsorted);
}

}  // namespace

void frame_clip_set(Display* display, GC gc, const std::vector<Edges>& areas) {
  clip_areas() = areas;
  set_rectangles(display, gc, areas);
}

// Through the GC cache rather than XSetClipMask, which sends at once: the
// change then travels with the next request drawn with gc, and the flush
// that ends a frame has nothing left to wake the server for.
void frame_clip_clear(Display* display, GC gc) {
  clip_areas().clear();
  XGCValues v;
  v.clip_mask = None;
  XChangeGC(display, gc, GCClipMask, &v);
}

Edges frame_clip_cut(const Edges& e) {
  if (clip_areas().empty()) return e;
  Edges cut;
  for (const Edges& a : clip_areas()) cut = edges_union(cut, edges_intersect(a, e));
  return cut;
}

bool frame_clip_meets(const Edges& e) {
  if (clip_areas().empty()) return true;
  return std::any_of(clip_areas().begin(), clip_areas().end(),
                     [&e](const Edges& a) { return edges_meet(a, e); });
}

Edges stroke_request_bounds(Display* display, GC gc, int xa, int ya, int xb, int yb) {
  XGCValues v;
  v.line_width = 1;
  XGetGCValues(display, gc, GCLineWidth, &v);
  int pad = std::max(v.line_width, 1) + 2;  // projecting caps reach half a width
  return {std::min(xa, xb) - pad, std::min(ya, yb) - pad,
          std::max(xa, xb) + pad + 1, std::max(ya, yb) + pad + 1};
}

Edges text_request_bounds(const XFontStruct* font, int x, int y, const std::string& s) {
  int width = text_width(font, s);
  if (!font) return {x - 64, y - 64, x + width + 64, y + 64};
  // A glyph's ink may start left of its origin and end right of its
  // advance; a whole glyph's width of margin on each side holds both.
  int wide = std::max({int{font->max_bounds.width}, int{font->max_bounds.rbearing},
                       -int{font->min_bounds.lbearing}}) + 2;
  return {x - wide, y - font->max_bounds.ascent - 2, x + width + wide,
          y + font->max_bounds.descent + 2};
}

void gc_clip_within(Display* display, GC gc, const Edges& area) {
  std::vector<Edges> within;
  if (clip_areas().empty()) within.push_back(area);
  for (const Edges& a : clip_areas()) within.push_back(edges_intersect(a, area));
  set_rectangles(display, gc, within);
}

void gc_clip_restore(Display* display, GC gc) {
  if (clip_areas().empty()) {
    XSetClipMask(display, gc, None);
    return;
  }
  set_rectangles(display, gc, clip_areas());
}
