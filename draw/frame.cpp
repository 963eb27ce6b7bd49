#include "draw/frame.h"

#include "draw/damage.h"
#include "draw/render_mode.h"
#include "draw/shapes.h"

namespace {

bool look_changed(const ShownFrame& shown) {
  return shown.rounded != rounded_look_active() ||
         !(shown.look == rounded_style);
}

// The clear items, cut to `within` when given.
void run_clears(const FrameTarget& t, const PaintList& list,
                const std::vector<Edges>* within) {
  for (const PaintItem& it : list.items) {
    if (it.op != PaintOp::clear) continue;
    if (!within) {
      frame_clear(t.display, t.window, it.rect, t.background);
      continue;
    }
    for (const Edges& d : *within)
      frame_clear(t.display, t.window, edges_intersect(it.rect, d), t.background);
  }
}

// Drawn into the window only the clear items are cleared; into the
// snapshot, a whole frame starts from the bare background and a partial
// one from the background over its damage.
void paint_frame(const FrameTarget& t, const PaintList& now,
                 const std::vector<Edges>* damage) {
  Canvas c{t.display, frame_drawable(t.window), t.gc, damage, t.background};
  if (c.drawable == t.window) run_clears(t, now, damage);
  else if (!damage) frame_clear_all(t.display, t.window, t.background);
  else
    for (const Edges& d : *damage) frame_clear(t.display, t.window, d, t.background);
  paint_run(c, now);
  frame_show(t.display, t.window, damage);
  XFlush(t.display);
}

}  // namespace

bool frame_paint(ShownFrame& shown, const FrameTarget& target, PaintList& now) {
  bool whole = !shown.current || look_changed(shown);
  frame_begin(target.display, target.window, whole);
  if (whole) {
    paint_frame(target, now, nullptr);
  } else {
    std::vector<Edges> damage = edges_disjoint(paint_damage(shown.items, now.items));
    if (damage.empty())
      frame_show(target.display, target.window, &damage);  // nothing to show
    else
      paint_frame(target, now, &damage);
  }
  shown.items = std::move(now.items);
  shown.rounded = rounded_look_active();
  shown.look = rounded_style;
  shown.current = true;
  return whole;
}
