// Rounded-box geometry and the software rasterizer of the smooth look.
// Pure computation apart from reading rounded_style and TESSERA_ROUNDED.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>

#include "shell/rgb.h"

struct BoxParams {
  int width = 0, height = 0;
  int radius = 0;       // at most half the smaller side
  int border = 0;       // border band width, 0 = none
  int shadow_dy = 0;    // shadow displacement, positive = down
  int shadow_blur = 0;  // <= 0 acts as 1
  double shadow_alpha = 0;  // <= 0: no shadow
  Rgb top, bottom, border_colour;
  Rgb backdrop;  // what a face's corners are made opaque over (box_image)
};

// Every field a box's image is made from, once: the comparison and the box
// image cache's hash both walk this list, so a field added above and here
// is compared and hashed alike.
inline auto box_params_fields(const BoxParams& p) {
  return std::tie(p.width, p.height, p.radius, p.border, p.shadow_dy,
                  p.shadow_blur, p.shadow_alpha, p.top, p.bottom,
                  p.border_colour, p.backdrop);
}

inline bool operator==(const BoxParams& a, const BoxParams& b) {
  return box_params_fields(a) == box_params_fields(b);
}

// What shows through the pixels of a box's own rectangle that its image
// does not cover opaquely: the anti-aliased corners.
//
// A widget's face lies on the window's ground, which its backdrop colour
// stands for; it must not blend over itself from the last frame, which
// would darken the corners a little more on every redraw. A panel lies on
// a face its widget has just painted, and blends over that.
enum class CornersOver : uint8_t { window, backdrop };

// ---- geometry
bool rounded_look_active();
int corner_radius_for(int width, int height, int font_height);
bool hit_test_rounded(int px, int py, int x0, int y0, int x1, int y1,
                      int radius);
double signed_distance(double px, double py, double w, double h, double r);

// ---- colour steps (round half away from zero)
int lighten(int channel, double factor);
int darken(int channel, double factor);
Rgb lighten(Rgb c, double factor);
Rgb darken(Rgb c, double factor);

// ---- the rasterizer
int box_pad(const BoxParams& p);
// The box's image in words 0xAARRGGBB, out_w = width + 2 pad to a row and
// height + 2 pad rows, handed over a row at a time from the top (valid
// during the call): the whole image is never held. Box pixel (x, y) is
// word x + pad of row y + pad.
void rasterize_box_alpha_rows(
    const BoxParams& p, const std::function<void(const uint32_t*)>& row);
