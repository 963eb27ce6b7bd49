// The frame's clip. A redraw of only some areas of the window keeps every
// request drawn with the shared GC inside them, so that a widget drawn
// again in full changes no pixel outside; the boxes read back only what
// lies inside. Without a clip everything is drawn as usual.
#pragma once

#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/edges.h"

// ---- the frame's clip on the shared GC
void frame_clip_set(Display* display, GC gc, const std::vector<Edges>& areas);
void frame_clip_clear(Display* display, GC gc);
// The bounds of the part of `e` inside the clip: `e` itself without one.
Edges frame_clip_cut(const Edges& e);

// ---- requests the clip would empty are not sent
// A widget asks before each request whose pixels it can bound: without
// a clip always true. The GC changes around a request it skips are made
// all the same, so the GC ends as a whole frame leaves it.
bool frame_clip_meets(const Edges& e);
// Every pixel that a line from (xa, ya) to (xb, yb), or the outline of the
// rectangle with those corners, drawn with gc's line width may set.
Edges stroke_request_bounds(Display* display, GC gc, int xa, int ya, int xb, int yb);
// Every pixel the string drawn at baseline (x, y) may set.
Edges text_request_bounds(const XFontStruct* font, int x, int y, const std::string& s);

// ---- a widget's own clip inside the frame's
// Keeps what gc draws inside `area` and the frame's clip, until
// gc_clip_restore puts the frame's clip back.
void gc_clip_within(Display* display, GC gc, const Edges& area);
void gc_clip_restore(Display* display, GC gc);
