#include "draw/render_mode.h"

#include "shell/options.h"

Snapshot snapshot;

namespace {

GC copy_gc(Display* display) {
  GC gc = DefaultGC(display, DefaultScreen(display));
  XSetGraphicsExposures(display, gc, True);  // the copies' reports
  return gc;
}

// Copies `area` of one drawable to the same place in the other, cut to
// the snapshot's size.
void copy_edges(Display* display, Drawable from, Drawable to,
                const Edges& area) {
  Edges e = edges_intersect(area, Edges{0, 0, snapshot.width, snapshot.height});
  if (edges_empty(e)) return;
  XCopyArea(display, from, to, copy_gc(display), e.x0, e.y0,
            static_cast<unsigned>(e.x1 - e.x0),
            static_cast<unsigned>(e.y1 - e.y0), e.x0, e.y0);
}

void copy_whole(Display* display, Drawable from, Drawable to) {
  copy_edges(display, from, to, Edges{0, 0, snapshot.width, snapshot.height});
}

// The server answers each copy into the snapshot with one NoExpose when it
// took every pixel, and with GraphicsExpose events for the parts it could
// not take: off the screen, covered by another window, or not mapped. Those
// parts of the snapshot keep an older frame.
Bool is_copy_report(Display*, XEvent* ev, XPointer pixmap) {
  Drawable p = *reinterpret_cast<Pixmap*>(pixmap);
  return (ev->type == NoExpose && ev->xnoexpose.drawable == p) ||
         (ev->type == GraphicsExpose && ev->xgraphicsexpose.drawable == p);
}

// Takes the reports on the copies into the snapshot that have come in out
// of the queue, where they would only wake the event loop; false when a
// copy fell short.
bool take_copy_reports(Display* display) {
  XEvent ev;
  bool complete = true;
  while (XCheckIfEvent(display, &ev, is_copy_report,
                       reinterpret_cast<XPointer>(&snapshot.pixmap)))
    complete = complete && ev.type == NoExpose;
  return complete;
}

}  // namespace

void snapshot_note_report(const XEvent& ev) {
  XEvent copy = ev;
  if (is_copy_report(nullptr, &copy, reinterpret_cast<XPointer>(&snapshot.pixmap)) &&
      ev.type == GraphicsExpose)
    snapshot.valid = false;
}

bool present_from_snapshot(Display* display, Window window, int x, int y,
                           int width, int height) {
  snapshot.exposed_once = true;
  RenderMode mode = render_mode();
  if (mode == RenderMode::immediate) return false;
  if (!snapshot.valid || !snapshot.pixmap || window != snapshot.window)
    return false;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr)) return false;
  // The round trip brought every report on the copies made so far.
  if (!take_copy_reports(display)) snapshot.valid = false;
  if (!snapshot.valid) return false;
  if (attr.width != snapshot.width || attr.height != snapshot.height) {
    snapshot.valid = false;
    return false;
  }
  if (mode == RenderMode::dirty && width > 0 && height > 0)
    copy_edges(display, snapshot.pixmap, window,  // only the exposed part
               Edges{x, y, x + width, y + height});
  else
    copy_whole(display, snapshot.pixmap, window);
  XFlush(display);
  return true;
}

void capture_snapshot(Display* display, Window window,
                      const std::vector<Edges>* areas) {
  // Before the first Expose nothing has been shown that is worth keeping.
  if (render_mode() == RenderMode::immediate || !snapshot.exposed_once) return;
  bool refreshed = snapshot.pixmap && window == snapshot.window;
  if (refreshed && !take_copy_reports(display)) snapshot.valid = false;
  if (refreshed && areas && snapshot.valid) {
    // Only the areas that changed since the last copy, and no round trip:
    // the reports on these copies are taken when they have come in, by the
    // next capture, the event loop or present_from_snapshot, which does
    // not present before it has seen them.
    for (const Edges& a : *areas) copy_edges(display, window, snapshot.pixmap, a);
    return;
  }
  // Copied before the attributes are asked for: their reply brings the
  // server's report on the copy with it, so knowing whether the copy took
  // the whole frame costs no round trip of its own.
  if (refreshed) copy_whole(display, window, snapshot.pixmap);
  XWindowAttributes attr;
  bool known = XGetWindowAttributes(display, window, &attr);
  bool complete = take_copy_reports(display);
  if (!known) return;
  if (attr.map_state != IsViewable) {
    // The frame just drawn reached no pixels; the copy holds an older one.
    if (window == snapshot.window) snapshot.valid = false;
    return;
  }
  if (window != snapshot.window) {
    snapshot.valid = false;
    snapshot.window = window;
  }
  if (refreshed && snapshot.width == attr.width &&
      snapshot.height == attr.height) {
    snapshot.valid = complete;
    return;
  }
  if (snapshot.pixmap) XFreePixmap(display, snapshot.pixmap);
  snapshot.width = attr.width;
  snapshot.height = attr.height;
  snapshot.pixmap = XCreatePixmap(display, window,
                                  static_cast<unsigned>(attr.width),
                                  static_cast<unsigned>(attr.height),
                                  static_cast<unsigned>(attr.depth));
  snapshot.valid = false;
  copy_whole(display, window, snapshot.pixmap);
  XSync(display, False);  // a new copy is rare: wait for its report
  snapshot.valid = take_copy_reports(display);
}
