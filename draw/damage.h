// Which parts of a frame must be drawn again, when the window still shows
// the last frame and only some parts of it changed. Pure arithmetic.
//
// A part is one widget's drawing, with the areas it clears first. It
// touches its own area and, with the rounded look, the bounds of its
// boxes' shadows, which fall on the ground and on its neighbours. Every
// drawing step changes each pixel from its own value alone, so a pixel
// touched by no changed part comes out as it was; a pixel touched by one
// comes out right when every part that touches it is drawn again, in the
// frame's order, after the same clears.
#pragma once

#include <vector>

#include "draw/edges.h"

struct PartArea {
  Edges own;    // the widget's own pixels and the areas cleared for it
  Edges reach;  // its boxes' shadows; empty when it drew none
};

// True when the two parts touch a pixel in common.
bool part_areas_meet(const PartArea& a, const PartArea& b);

// Every changed part, and every part that shares a pixel with a part drawn
// again, however long the chain; `changed` has one flag per part.
std::vector<bool> parts_to_redraw(const std::vector<PartArea>& parts,
                                  const std::vector<bool>& changed);
