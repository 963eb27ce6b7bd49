// Where painting goes: the connection, the drawable a frame is drawn into
// and the shared GC, with the frame's clip that every request is kept
// inside. Drawing code takes one of these instead of the three handles, so
// that what it paints on is said once.
#pragma once

#include <X11/Xlib.h>

#include "draw/clip.h"
#include "draw/edges.h"

struct Canvas {
  Display* display = nullptr;
  Drawable drawable = 0;
  GC gc = nullptr;
};

// ---- the frame's clip, as the canvas sees it
// The clip itself is one per process (draw/clip.h): it lives on the shared
// GC, which every canvas of a frame carries.
inline bool canvas_meets(const Canvas&, const Edges& e) {
  return frame_clip_meets(e);
}
inline Edges canvas_cut(const Canvas&, const Edges& e) {
  return frame_clip_cut(e);
}
