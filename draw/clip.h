// Clipping on the shared GC. A frame drawn again only in some areas of the
// window keeps every request inside them, so that an item painted again in
// full changes no pixel outside; the boxes read back only what lies inside.
#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "draw/edges.h"

// Keeps what gc draws inside `areas` (an empty list: nothing at all).
void gc_clip_set(Display* display, GC gc, const std::vector<Edges>& areas);
// Lets gc draw everywhere again.
void gc_clip_none(Display* display, GC gc);

// The bounds of the part of `e` inside `areas`.
Edges areas_cut(const std::vector<Edges>& areas, const Edges& e);
bool areas_meet(const std::vector<Edges>& areas, const Edges& e);
