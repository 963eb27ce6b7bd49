#include "draw/render_mode.h"

#include <algorithm>

#include "shell/options.h"

Snapshot snapshot;

namespace {

GC copy_gc(Display* display) {
  return DefaultGC(display, DefaultScreen(display));
}

void copy_whole(Display* display, Drawable from, Drawable to) {
  XCopyArea(display, from, to, copy_gc(display), 0, 0,
            static_cast<unsigned>(snapshot.width),
            static_cast<unsigned>(snapshot.height), 0, 0);
}

// Dirty mode repaints only the exposed rectangle, clipped to the copy.
void copy_clipped(Display* display, Window window, int x, int y, int w,
                  int h) {
  int left = std::max(x, 0), right = std::min(snapshot.width, x + w);
  int top = std::max(y, 0), bottom = std::min(snapshot.height, y + h);
  if (left >= right || top >= bottom) return;
  XCopyArea(display, snapshot.pixmap, window, copy_gc(display), left, top,
            static_cast<unsigned>(right - left),
            static_cast<unsigned>(bottom - top), left, top);
}

}  // namespace

bool present_from_snapshot(Display* display, Window window, int x, int y,
                           int width, int height) {
  snapshot.exposed_once = true;
  RenderMode mode = render_mode();
  if (mode == RenderMode::immediate) return false;
  if (!snapshot.valid || !snapshot.pixmap || window != snapshot.window)
    return false;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr)) return false;
  if (attr.width != snapshot.width || attr.height != snapshot.height) {
    snapshot.valid = false;
    return false;
  }
  if (mode == RenderMode::dirty && width > 0 && height > 0)
    copy_clipped(display, window, x, y, width, height);
  else
    copy_whole(display, snapshot.pixmap, window);
  XFlush(display);
  return true;
}

void capture_snapshot(Display* display, Window window) {
  // Before the first Expose nothing has been shown that is worth keeping.
  if (render_mode() == RenderMode::immediate || !snapshot.exposed_once) return;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr)) return;
  if (attr.map_state != IsViewable) return;
  if (window != snapshot.window) {
    snapshot.valid = false;
    snapshot.window = window;
  }
  if (snapshot.pixmap && snapshot.width == attr.width &&
      snapshot.height == attr.height) {
    copy_whole(display, window, snapshot.pixmap);
    snapshot.valid = true;
    return;
  }
  if (snapshot.pixmap) XFreePixmap(display, snapshot.pixmap);
  snapshot.width = attr.width;
  snapshot.height = attr.height;
  snapshot.pixmap = XCreatePixmap(display, window,
                                  static_cast<unsigned>(attr.width),
                                  static_cast<unsigned>(attr.height),
                                  static_cast<unsigned>(attr.depth));
  copy_whole(display, window, snapshot.pixmap);
  snapshot.valid = true;
}
