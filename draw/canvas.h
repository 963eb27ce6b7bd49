// Where painting goes: the connection, the drawable a frame is drawn into,
// the shared GC, and the frame's clip that every request is kept inside.
// Drawing code takes one of these instead of the handles, so that what it
// paints on is said once.
#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "draw/clip.h"
#include "draw/edges.h"

struct Canvas {
  Display* display = nullptr;
  Drawable drawable = 0;
  GC gc = nullptr;
  // The areas of a frame drawn again only in part; null: everywhere.
  const std::vector<Edges>* clip = nullptr;
  // What the drawable shows where nothing is painted: the window's
  // background, which a frame clears to. The smooth boxes blend over it.
  unsigned long ground = 0;
};

inline bool canvas_meets(const Canvas& c, const Edges& e) {
  return c.clip ? areas_meet(*c.clip, e) : !edges_empty(e);
}
inline Edges canvas_cut(const Canvas& c, const Edges& e) {
  return c.clip ? areas_cut(*c.clip, e) : e;
}
