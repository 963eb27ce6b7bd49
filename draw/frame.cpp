#include "draw/frame.h"

#include "draw/damage.h"
#include "draw/render_mode.h"
#include "draw/shapes.h"

namespace {

bool same_look(const RoundedStyle& a, const RoundedStyle& b) {
  return a.enabled == b.enabled && a.large_radius_factor == b.large_radius_factor &&
         a.small_radius_factor == b.small_radius_factor &&
         a.text_inset_factor == b.text_inset_factor &&
         a.corner_radius == b.corner_radius && a.border_width == b.border_width &&
         a.shadow_offset_y == b.shadow_offset_y && a.shadow_blur == b.shadow_blur &&
         a.shadow_opacity == b.shadow_opacity && a.highlight == b.highlight &&
         a.shade == b.shade && a.background == b.background;
}

bool look_changed(const ShownFrame& shown) {
  return shown.rounded != rounded_look_active() ||
         !same_look(shown.look, rounded_style);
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

void paint_whole(const FrameTarget& t, const PaintList& now) {
  Canvas c{t.display, frame_drawable(t.window), t.gc, nullptr};
  if (c.drawable == t.window) run_clears(t, now, nullptr);
  else frame_clear_all(t.display, t.window, t.background);
  paint_run(c, now);
  frame_show(t.display, t.window, nullptr);
  XFlush(t.display);
}

void paint_within(const FrameTarget& t, const PaintList& now,
                  const std::vector<Edges>& damage) {
  Canvas c{t.display, frame_drawable(t.window), t.gc, &damage};
  if (c.drawable == t.window) run_clears(t, now, &damage);
  else
    for (const Edges& d : damage) frame_clear(t.display, t.window, d, t.background);
  paint_run(c, now);
  frame_show(t.display, t.window, &damage);
  XFlush(t.display);
}

}  // namespace

bool frame_paint(ShownFrame& shown, const FrameTarget& target, PaintList& now) {
  bool whole = !shown.current || look_changed(shown);
  frame_begin(target.display, target.window, whole);
  if (whole) {
    paint_whole(target, now);
  } else {
    std::vector<Edges> damage = edges_disjoint(paint_damage(shown.items, now.items));
    if (damage.empty())
      frame_show(target.display, target.window, &damage);  // nothing to show
    else
      paint_within(target, now, damage);
  }
  shown.items = std::move(now.items);
  shown.rounded = rounded_look_active();
  shown.look = rounded_style;
  shown.current = true;
  return whole;
}
