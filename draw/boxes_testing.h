// What tests and benchmarks reach into the styled boxes with; the program
// itself never calls these.
#pragma once

#include <cstddef>

#include <X11/Xlib.h>

#include "draw/boxes.h"

// A widget's own face, which lies on the window's ground: as
// draw_smooth_box, but where the image does not cover the box's own
// rectangle opaquely (the anti-aliased corners) it shows over the backdrop,
// never over what the last frame left there.
bool draw_smooth_face(const Canvas& canvas, const BoxSpec& box);

// Reads back, under every smooth box, its whole image area instead of only
// the pixels that blending can change, as frames were once drawn; off
// unless a comparison of the two asks for it.
extern bool box_reads_whole_image;

// ---- image cache introspection
size_t box_image_cache_size();
void box_image_cache_clear();
