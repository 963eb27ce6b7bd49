// A few rectangles for many: the damage of a frame in boxes cheap to clip,
// clear and copy. Pure arithmetic.
#pragma once

#include <vector>

#include "draw/edges.h"

// Adds `b` to a short list of boxes, joined to a box it would make little
// bigger than the two apart: a separate box costs a clip rectangle that
// every request is cut against, a clear and a copy.
void boxes_add(std::vector<Edges>& boxes, Edges b);
// The pixels of `areas` in rectangles that do not overlap (a GC's clip
// rectangles must not, and a pixel is then cleared and copied once).
std::vector<Edges> edges_disjoint(const std::vector<Edges>& areas);
// The pixels of `all` outside every one of `holes`, in rectangles that do
// not overlap.
std::vector<Edges> edges_outside(const Edges& all, const std::vector<Edges>& holes);
