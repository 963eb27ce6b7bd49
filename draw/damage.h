// Which pixels of a frame must be drawn again, when the window still shows
// the last frame and only some parts of it changed. Pure arithmetic.
//
// A part is one widget's drawing, with the areas it clears first. It
// touches its own area and, with the rounded look, the bounds of its
// boxes' shadows, which fall on the ground and on its neighbours. Every
// drawing step changes each pixel from its own value alone, so a frame
// drawn again only inside the damage, by every part that touches a pixel
// there, in the frame's order and after the same clears, comes out there
// as a whole frame would; outside it nothing needs to change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/edges.h"

struct PartArea {
  Edges own;    // the widget's own pixels and the areas cleared for it
  Edges reach;  // its boxes' shadows; empty when it drew none
};

// True when the part touches a pixel of one of the areas.
bool part_area_meets(const PartArea& part, const std::vector<Edges>& areas);

// ---- finer damage: what a widget draws, element by element
//
// One thing a widget draws: a line of a series, a cell's text. Two frames'
// elements with the same key are the same thing; when their states are
// equal they paint the same pixels, all inside `box`. An element with an
// empty box stands for the rest of the widget: when it differs, the whole
// widget must be drawn again.
struct DrawnElement {
  uint64_t key = 0;
  std::string state;  // the bytes of everything its pixels depend on
  Edges box;          // every pixel it may change
};

struct ElementDamage {
  bool whole = false;        // an element without a box changed
  std::vector<Edges> boxes;  // the elements that changed, came or went, in a
                             // few boxes
};

// What differs between a widget's last frame and the next one, by keys
// (each list holds a key at most once, in any order).
ElementDamage elements_damage(const std::vector<DrawnElement>& before,
                              const std::vector<DrawnElement>& now);

// ---- a few rectangles for many
// Adds `b` to a short list of boxes, joined to a box it would make little
// bigger than the two apart: a separate box costs a clip rectangle that
// every request is cut against, a clear and a copy.
void boxes_add(std::vector<Edges>& boxes, Edges b);
// The pixels of `areas` in rectangles that do not overlap (a GC's clip
// rectangles must not, and a pixel is then cleared and copied once).
std::vector<Edges> edges_disjoint(const std::vector<Edges>& areas);
