#include "draw/render_mode.h"

#include "shell/options.h"
#include "shell/screenshot.h"

// Static, as the one window is: Exposes, canvases and frames reach it by the window alone.
Presentation presentation;

namespace {

GC snapshot_gc(Display* display, Drawable on) {
  if (!presentation.gc) {
    XGCValues v;
    v.graphics_exposures = False;
    presentation.gc = XCreateGC(display, on, GCGraphicsExposures, &v);
  }
  return presentation.gc;
}

// A screenshot is the whole frame, which a covered window or one off the
// screen does not hold: asked for one, the immediate mode keeps its frames
// in the snapshot too, and only then.
bool keeps_snapshot() {
  return render_mode() != RenderMode::immediate ||
         !common_options.screenshot_path.empty();
}

// Copies `area` of one drawable to the same place in the other, cut to the
// snapshot's size.
void copy_edges(Display* display, Drawable from, Drawable to, const Edges& area) {
  const Snapshot& snapshot = presentation.snapshot;
  Edges e = edges_intersect(area, Edges{0, 0, snapshot.width, snapshot.height});
  if (edges_empty(e)) return;
  XCopyArea(display, from, to, snapshot_gc(display, snapshot.pixmap), e.x0, e.y0,
            static_cast<unsigned>(e.x1 - e.x0),
            static_cast<unsigned>(e.y1 - e.y0), e.x0, e.y0);
}

void forget_snapshot(Display* display) {
  Snapshot& snapshot = presentation.snapshot;
  if (presentation.display == display && snapshot.pixmap)
    XFreePixmap(display, snapshot.pixmap);
  if (presentation.display != display) presentation.gc = nullptr;
  bool exposed = snapshot.exposed_once;
  snapshot = Snapshot{};
  snapshot.exposed_once = exposed;
  presentation.display = display;
}

// A pixmap of the window's size and depth; false when the window cannot
// be asked for its geometry (the caller then draws into the window).
bool make_snapshot(Display* display, Window window) {
  Snapshot& snapshot = presentation.snapshot;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr)) return false;
  if (snapshot.pixmap && presentation.display == display &&
      snapshot.window == window && snapshot.width == attr.width &&
      snapshot.height == attr.height)
    return true;
  forget_snapshot(display);
  snapshot.window = window;
  snapshot.width = attr.width;
  snapshot.height = attr.height;
  snapshot.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(attr.width),
                                  static_cast<unsigned>(attr.height),
                                  static_cast<unsigned>(attr.depth));
  return true;
}

}  // namespace

bool present_from_snapshot(Display* display, Window window, int x, int y,
                           int width, int height) {
  Snapshot& snapshot = presentation.snapshot;
  snapshot.exposed_once = true;
  if (!keeps_snapshot()) return false;
  if (!snapshot.valid || !snapshot.pixmap || window != snapshot.window ||
      presentation.display != display)
    return false;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr)) return false;
  if (attr.width != snapshot.width || attr.height != snapshot.height) {
    snapshot.valid = false;  // the next frame makes a pixmap of the new size
    return false;
  }
  // The immediate mode keeps its frames for the screenshot alone; an
  // Expose still costs it a whole redraw.
  if (render_mode() == RenderMode::immediate) return false;
  if (render_mode() == RenderMode::dirty && width > 0 && height > 0)
    copy_edges(display, snapshot.pixmap, window,  // only the exposed part
               Edges{x, y, x + width, y + height});
  else
    copy_edges(display, snapshot.pixmap, window,
               Edges{0, 0, snapshot.width, snapshot.height});
  XFlush(display);
  return true;
}

void snapshot_follow_size(Window window, int width, int height) {
  Snapshot& snapshot = presentation.snapshot;
  if (window == snapshot.window &&
      (width != snapshot.width || height != snapshot.height))
    snapshot.valid = false;
}

void frame_begin(Display* display, Window window, bool& whole) {
  Snapshot& snapshot = presentation.snapshot;
  snapshot.drawing = false;
  if (!keeps_snapshot()) return;
  bool ready = snapshot.valid && snapshot.pixmap && snapshot.window == window &&
               presentation.display == display;
  if (!ready) {
    if (!make_snapshot(display, window)) return;
    whole = true;
  }
  snapshot.drawing = true;
}

Drawable frame_drawable(Window window) {
  const Snapshot& snapshot = presentation.snapshot;
  return snapshot.drawing && window == snapshot.window ? snapshot.pixmap : window;
}

void frame_clear(Display* display, Window window, const Edges& area,
                 unsigned long background) {
  const Snapshot& snapshot = presentation.snapshot;
  if (edges_empty(area)) return;  // a 0 would mean "to the window's edge"
  unsigned w = static_cast<unsigned>(area.x1 - area.x0);
  unsigned h = static_cast<unsigned>(area.y1 - area.y0);
  if (frame_drawable(window) == window) {
    XClearArea(display, window, area.x0, area.y0, w, h, False);
    return;
  }
  // Only windows have a background to clear to.
  GC gc = snapshot_gc(display, snapshot.pixmap);
  XSetForeground(display, gc, background);
  XFillRectangle(display, snapshot.pixmap, gc, area.x0, area.y0, w, h);
}

void frame_clear_all(Display* display, Window window, unsigned long background) {
  const Snapshot& snapshot = presentation.snapshot;
  if (frame_drawable(window) == window) return;
  frame_clear(display, window, Edges{0, 0, snapshot.width, snapshot.height},
              background);
}

void frame_show(Display* display, Window window,
                const std::vector<Edges>* areas) {
  Snapshot& snapshot = presentation.snapshot;
  if (frame_drawable(window) == window) return;
  snapshot.drawing = false;
  snapshot.valid = true;
  if (areas)
    for (const Edges& a : *areas) copy_edges(display, snapshot.pixmap, window, a);
  else
    copy_edges(display, snapshot.pixmap, window,
               Edges{0, 0, snapshot.width, snapshot.height});
  screenshot_source_set(window, snapshot.pixmap, snapshot.width, snapshot.height);
}
