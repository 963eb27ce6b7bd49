#include "draw/clip.h"

#include <algorithm>
#include <climits>

namespace {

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

}  // namespace

// An empty list still clips: to nothing.
void gc_clip_set(Display* display, GC gc, const std::vector<Edges>& areas) {
  std::vector<XRectangle> rects;
  for (const Edges& e : areas)
    if (!edges_empty(e)) rects.push_back(to_rectangle(e));
  XSetClipRectangles(display, gc, 0, 0, rects.data(),
                     static_cast<int>(rects.size()), Unsorted);
}

// Through the GC cache rather than XSetClipMask, which sends at once: the
// change then travels with the next request drawn with gc, and a frame
// that ends with it has nothing left to wake the server for.
void gc_clip_none(Display* display, GC gc) {
  XGCValues v;
  v.clip_mask = None;
  XChangeGC(display, gc, GCClipMask, &v);
}

Edges stroke_bounds(int xa, int ya, int xb, int yb, int line_width) {
  int pad = std::max(line_width, 1) + 2;
  return {std::min(xa, xb) - pad, std::min(ya, yb) - pad,
          std::max(xa, xb) + pad + 1, std::max(ya, yb) + pad + 1};
}

Edges areas_cut(const std::vector<Edges>& areas, const Edges& e) {
  Edges cut;
  for (const Edges& a : areas) cut = edges_union(cut, edges_intersect(a, e));
  return cut;
}

bool areas_meet(const std::vector<Edges>& areas, const Edges& e) {
  return std::any_of(areas.begin(), areas.end(),
                     [&e](const Edges& a) { return edges_meet(a, e); });
}
