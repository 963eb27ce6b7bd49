#include "draw/boxes.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "shell/themes.h"

bool last_fill_smooth = false;
bool smooth_frame_pending = false;
int smooth_frame_rect[4] = {0, 0, 0, 0};

namespace {

// Every field takes part, so boxes that differ only in, say, the shadow
// strength never share an image.
struct BoxParamsHash {
  size_t operator()(const BoxParams& p) const {
    size_t h = 1469598103934665603ull;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull; };
    const int ints[] = {p.width,        p.height,          p.radius,
                        p.border,       p.shadow_dy,       p.shadow_blur,
                        p.top.r,        p.top.g,           p.top.b,
                        p.bottom.r,     p.bottom.g,        p.bottom.b,
                        p.border_colour.r, p.border_colour.g, p.border_colour.b,
                        p.backdrop.r,   p.backdrop.g,      p.backdrop.b};
    for (int v : ints) mix(static_cast<size_t>(static_cast<unsigned>(v)));
    mix(std::hash<double>{}(p.shadow_alpha));
    return h;
  }
};

// The largest rectangle of an image, in image coordinates, whose pixels are
// all fully opaque: blending leaves them as they are whatever lies beneath,
// so they need not be read back. Empty when x0 >= x1.
struct OpaqueCore {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct BoxImage {
  BoxPixels px;
  OpaqueCore core;
};

using BoxImageCache = std::unordered_map<BoxParams, BoxImage, BoxParamsHash>;

BoxImageCache& box_image_cache() {
  static BoxImageCache cache;
  return cache;
}

constexpr size_t cache_limit = 1024;

bool opaque_at(const BoxPixels& b, int x, int y) {
  return b.pixels[static_cast<size_t>(y) * b.out_w + x] >> 24 == 255;
}

// Rows of the opaque run through the centre column, narrowed to the columns
// that are opaque in every one of those rows.
OpaqueCore find_opaque_core(const BoxPixels& b) {
  OpaqueCore c;
  int cx = b.out_w / 2, cy = b.out_h / 2;
  if (b.out_w <= 0 || b.out_h <= 0 || !opaque_at(b, cx, cy)) return c;
  int y0 = cy, y1 = cy + 1;
  while (y0 > 0 && opaque_at(b, cx, y0 - 1)) --y0;
  while (y1 < b.out_h && opaque_at(b, cx, y1)) ++y1;
  int x0 = 0, x1 = b.out_w;
  for (int y = y0; y < y1; ++y) {
    int l = cx, r = cx + 1;
    while (l > x0 && opaque_at(b, l - 1, y)) --l;
    while (r < x1 && opaque_at(b, r, y)) ++r;
    x0 = l;
    x1 = r;
  }
  return OpaqueCore{x0, y0, x1, y1};
}

const BoxImage& cached_box_image(const BoxParams& p) {
  BoxImageCache& cache = box_image_cache();
  auto it = cache.find(p);
  if (it != cache.end()) return it->second;
  BoxImage image;
  image.px = rasterize_box_alpha(p);
  image.core = find_opaque_core(image.px);
  // Clearing whole keeps the bound without per-entry bookkeeping; the few
  // boxes of a redraw come back after one rasterization each.
  if (cache.size() > cache_limit) cache.clear();
  return cache.emplace(p, std::move(image)).first->second;
}

// The blend result is reused from call to call: warm redraws then allocate
// nothing on our side of the connection.
std::vector<uint32_t>& blend_buffer(size_t words) {
  static std::vector<uint32_t> buffer;
  if (buffer.size() < words) buffer.resize(words);
  return buffer;
}

bool visual_takes_smooth(Display* display) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  return visual && visual->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24;
}

BoxParams smooth_params(int w, int h, int radius, Rgb top, Rgb bottom,
                        Rgb border, double strength, const Rgb* backdrop) {
  BoxParams p;
  p.width = w;
  p.height = h;
  p.radius = std::min(radius, std::min(w, h) / 2);
  p.border = rounded_style.border_width;
  p.shadow_dy = rounded_style.shadow_offset_y;
  p.shadow_blur = rounded_style.shadow_blur;
  p.shadow_alpha = strength * rounded_style.shadow_opacity;
  p.top = top;
  p.bottom = bottom;
  p.border_colour = border;
  p.backdrop = backdrop ? *backdrop : rounded_style.background;
  return p;
}

// Wraps 0xRRGGBB words in an image of the root visual and puts it; the
// caller keeps ownership of the words.
bool put_words(Display* display, Drawable drawable, GC gc, uint32_t* words,
               int w, int h, int x, int y) {
  int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               DefaultDepth(display, screen), ZPixmap, 0,
                               reinterpret_cast<char*>(words), w, h, 32, 0);
  if (!image) return false;
  image->byte_order = LSBFirst;
  XPutImage(display, drawable, gc, image, 0, 0, x, y, w, h);
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

inline uint32_t blend_word(uint32_t s, uint32_t e) {
  uint32_t a = s >> 24;
  if (a == 255) return s & 0xffffff;
  if (a == 0) return e & 0xffffff;
  uint32_t na = 255 - a;
  uint32_t r = (((s >> 16) & 0xff) * a + ((e >> 16) & 0xff) * na) / 255;
  uint32_t g = (((s >> 8) & 0xff) * a + ((e >> 8) & 0xff) * na) / 255;
  uint32_t b = ((s & 0xff) * a + (e & 0xff) * na) / 255;
  return (r << 16) | (g << 8) | b;
}

// A w x h rectangle of the result, whose top-left pixel is image pixel
// (sx, sy): the cached image over the pixels read back into `live`. Rows of
// out are stride words apart.
void blend_rows(const BoxPixels& img, XImage* live, int sx, int sy, int w,
                int h, uint32_t* out, size_t stride) {
  bool direct = live->bits_per_pixel == 32 && live->byte_order == LSBFirst;
  for (int row = 0; row < h; ++row) {
    const uint32_t* src = img.pixels.data() +
                          static_cast<size_t>(sy + row) * img.out_w + sx;
    uint32_t* dst = out + static_cast<size_t>(row) * stride;
    if (direct) {
      const char* line = live->data + static_cast<size_t>(row) *
                                          live->bytes_per_line;
      for (int col = 0; col < w; ++col) {
        uint32_t e;
        std::memcpy(&e, line + 4 * static_cast<size_t>(col), 4);
        dst[col] = blend_word(src[col], e);
      }
    } else {
      for (int col = 0; col < w; ++col) {
        uint32_t s = src[col];
        uint32_t a = s >> 24;
        dst[col] = a == 255 ? (s & 0xffffff)
                            : blend_word(s, static_cast<uint32_t>(
                                                XGetPixel(live, col, row)));
      }
    }
  }
}

// A rectangle in window coordinates, [x0, x1) x [y0, y1).
struct Area {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  long pixels() const { return empty() ? 0 : long(x1 - x0) * (y1 - y0); }
};

// Reads `part` of the drawable and blends it into out, which holds the
// whole area `all`; false when the server gives no image.
bool blend_part(Display* display, Drawable drawable, const BoxImage& img,
                int ox, int oy, const Area& all, const Area& part,
                uint32_t* out) {
  if (part.empty()) return true;
  XImage* live = XGetImage(display, drawable, part.x0, part.y0,
                           static_cast<unsigned>(part.x1 - part.x0),
                           static_cast<unsigned>(part.y1 - part.y0),
                           AllPlanes, ZPixmap);
  if (!live) return false;
  size_t stride = static_cast<size_t>(all.x1 - all.x0);
  uint32_t* dst = out + static_cast<size_t>(part.y0 - all.y0) * stride +
                  (part.x0 - all.x0);
  blend_rows(img.px, live, part.x0 - ox, part.y0 - oy, part.x1 - part.x0,
             part.y1 - part.y0, dst, stride);
  XDestroyImage(live);
  return true;
}

// The opaque core in window coordinates, kept at least one pixel inside
// every edge of `all` so that the parts read around it contain all four
// corners of `all`.
Area core_inside(const BoxImage& img, int ox, int oy, const Area& all) {
  Area k{std::max(ox + img.core.x0, all.x0 + 1),
         std::max(oy + img.core.y0, all.y0 + 1),
         std::min(ox + img.core.x1, all.x1 - 1),
         std::min(oy + img.core.y1, all.y1 - 1)};
  return k;
}

// Below this many opaque pixels one read of the whole area is cheaper than
// four reads around them.
constexpr long min_core_pixels = 16384;

// Fills out with the blended area. Large boxes are read as four bands
// around their opaque core: the bands hold the area's corners, and an
// image request succeeds exactly when its rectangle lies inside the
// drawable and on the screen, so the bands succeed exactly when one read
// of the whole area would.
bool blend_area(Display* display, Drawable drawable, const BoxImage& img,
                int ox, int oy, const Area& all, uint32_t* out) {
  Area k = core_inside(img, ox, oy, all);
  if (k.pixels() < min_core_pixels)
    return blend_part(display, drawable, img, ox, oy, all, all, out);
  size_t stride = static_cast<size_t>(all.x1 - all.x0);
  for (int y = k.y0; y < k.y1; ++y) {
    const uint32_t* src = img.px.pixels.data() +
                          static_cast<size_t>(y - oy) * img.px.out_w;
    uint32_t* dst = out + static_cast<size_t>(y - all.y0) * stride;
    for (int x = k.x0; x < k.x1; ++x) dst[x - all.x0] = src[x - ox] & 0xffffff;
  }
  return blend_part(display, drawable, img, ox, oy, all,
                    {all.x0, all.y0, all.x1, k.y0}, out) &&
         blend_part(display, drawable, img, ox, oy, all,
                    {all.x0, k.y0, k.x0, k.y1}, out) &&
         blend_part(display, drawable, img, ox, oy, all,
                    {k.x1, k.y0, all.x1, k.y1}, out) &&
         blend_part(display, drawable, img, ox, oy, all,
                    {all.x0, k.y1, all.x1, all.y1}, out);
}

// The live contents could not be read (for example, part of the area is
// off the screen): put the box composited onto its backdrop instead.
bool put_opaque(Display* display, Drawable drawable, GC gc,
                const BoxParams& p, int ox, int oy) {
  BoxPixels opaque = rasterize_box(p);
  return put_words(display, drawable, gc, opaque.pixels.data(), opaque.out_w,
                   opaque.out_h, ox, oy);
}

Rgb face_top(Rgb base) { return lighten(base, rounded_style.highlight); }
Rgb face_bottom(Rgb base) { return darken(base, rounded_style.shade); }

bool smooth_face(Display* display, Drawable drawable, GC gc, Rgb base,
                 Rgb border, double strength, int x0, int y0, int x1, int y1,
                 int radius) {
  return draw_smooth_box(display, drawable, gc, x0, y0, x1, y1, radius,
                         face_top(base), face_bottom(base), border, strength,
                         nullptr);
}

bool smooth_styled(const Style& style) {
  return rounded_look_active() && style.has_colours;
}

void draw_quarter_arcs(Display* display, Drawable drawable, GC gc, int x0,
                       int y0, int x1, int y1, int r, bool filled) {
  auto arc = filled ? XFillArc : XDrawArc;
  unsigned d = static_cast<unsigned>(2 * r);
  arc(display, drawable, gc, x0, y0, d, d, 90 * 64, 90 * 64);
  arc(display, drawable, gc, x1 - 2 * r, y0, d, d, 0, 90 * 64);
  arc(display, drawable, gc, x1 - 2 * r, y1 - 2 * r, d, d, 270 * 64, 90 * 64);
  arc(display, drawable, gc, x0, y1 - 2 * r, d, d, 180 * 64, 90 * 64);
}

void fill_rect(Display* display, Drawable drawable, GC gc, int x0, int y0,
               int x1, int y1) {
  XFillRectangle(display, drawable, gc, x0, y0,
                 static_cast<unsigned>(x1 - x0),
                 static_cast<unsigned>(y1 - y0));
}

}  // namespace

bool draw_smooth_box(Display* display, Drawable drawable, GC gc, int x0,
                     int y0, int x1, int y1, int radius, Rgb top, Rgb bottom,
                     Rgb border, double strength, const Rgb* backdrop) {
  int w = x1 - x0, h = y1 - y0;
  if (w <= 2 || h <= 2) return false;
  if (!visual_takes_smooth(display)) return false;
  BoxParams p = smooth_params(w, h, radius, top, bottom, border, strength,
                              backdrop);
  const BoxImage& img = cached_box_image(p);

  Window root;
  int gx, gy;
  unsigned gw, gh, gborder, gdepth;
  if (!XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &gborder,
                    &gdepth))
    return false;

  int ox = x0 - img.px.pad, oy = y0 - img.px.pad;
  Area all{std::max(ox, 0), std::max(oy, 0),
           std::min(static_cast<int>(gw), ox + img.px.out_w),
           std::min(static_cast<int>(gh), oy + img.px.out_h)};
  if (all.empty()) return true;
  int cw = all.x1 - all.x0, ch = all.y1 - all.y0;
  std::vector<uint32_t>& out = blend_buffer(static_cast<size_t>(cw) * ch);
  if (!blend_area(display, drawable, img, ox, oy, all, out.data()))
    return put_opaque(display, drawable, gc, p, ox, oy);
  return put_words(display, drawable, gc, out.data(), cw, ch, all.x0, all.y0);
}

void fill_box(Display* display, Drawable drawable, GC gc, const Style& style,
              Rgb colour, bool smooth, double strength, int x0, int y0,
              int x1, int y1, bool adopt_style_face) {
  last_fill_smooth = false;
  if (!rounded_look_active() || !smooth) {
    fill_rect(display, drawable, gc, x0, y0, x1, y1);
    return;
  }
  if (adopt_style_face && style.has_colours && colour == Rgb{255, 255, 255})
    colour = style.colours[role_face];
  Rgb border = style.has_colours ? style.colours[role_frame]
                                 : darken(colour, 0.22);
  int radius = corner_radius_for(x1 - x0, y1 - y0, font_height(style.font));
  if (smooth_face(display, drawable, gc, colour, border, strength, x0, y0, x1,
                  y1, radius)) {
    last_fill_smooth = true;
    return;
  }
  fill_rect(display, drawable, gc, x0, y0, x1, y1);
}

void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style,
                int x0, int y0, int x1, int y1) {
  if (smooth_styled(style)) {
    int radius = corner_radius_for(x1 - x0, y1 - y0, font_height(style.font));
    if (smooth_face(display, drawable, gc, style.colours[role_face],
                    style.colours[role_frame], 1.0, x0, y0, x1, y1, radius))
      return;
  }
  fill_styled_box(display, drawable, gc, style, x0, y0, x1, y1);
  stroke_styled_box(display, drawable, gc, style, x0, y0, x1, y1);
}

void fill_styled_box(Display* display, Drawable drawable, GC gc,
                     const Style& style, int x0, int y0, int x1, int y1) {
  int w = x1 - x0, h = y1 - y0;
  smooth_frame_rect[0] = x0;
  smooth_frame_rect[1] = y0;
  smooth_frame_rect[2] = x1;
  smooth_frame_rect[3] = y1;
  if (smooth_styled(style)) {
    int radius = corner_radius_for(w, h, font_height(style.font));
    if (smooth_face(display, drawable, gc, style.colours[role_face],
                    style.colours[role_frame], 0.5, x0, y0, x1, y1, radius)) {
      smooth_frame_pending = true;
      return;
    }
  }
  smooth_frame_pending = false;
  XSetForeground(display, gc, style.pixels[role_face]);
  int r = style.arc_radius;
  if (r > 0 && 2 * r < std::min(w, h)) {
    XFillRectangle(display, drawable, gc, x0 + r, y0,
                   static_cast<unsigned>(w - 2 * r), static_cast<unsigned>(h));
    XFillRectangle(display, drawable, gc, x0, y0 + r, static_cast<unsigned>(w),
                   static_cast<unsigned>(h - 2 * r));
    draw_quarter_arcs(display, drawable, gc, x0, y0, x1, y1, r, true);
    return;
  }
  fill_rect(display, drawable, gc, x0, y0, x1, y1);
}

void stroke_styled_box(Display* display, Drawable drawable, GC gc,
                       const Style& style, int x0, int y0, int x1, int y1) {
  bool same_box = smooth_frame_rect[0] == x0 && smooth_frame_rect[1] == y0 &&
                  smooth_frame_rect[2] == x1 && smooth_frame_rect[3] == y1;
  bool smooth_border = smooth_frame_pending && same_box;
  smooth_frame_pending = false;
  // The smooth box already drew a one-pixel border band.
  if (smooth_border && style.line_width < 2) return;

  XSetForeground(display, gc, style.pixels[role_frame]);
  XGCValues values;
  values.line_width = style.line_width;
  XChangeGC(display, gc, GCLineWidth, &values);
  int r = style.arc_radius;
  if (r <= 0) {
    XDrawRectangle(display, drawable, gc, x0, y0,
                   static_cast<unsigned>(x1 - x0),
                   static_cast<unsigned>(y1 - y0));
    return;
  }
  XDrawLine(display, drawable, gc, x0 + r, y0, x1 - r, y0);
  XDrawLine(display, drawable, gc, x1, y0 + r, x1, y1 - r);
  XDrawLine(display, drawable, gc, x0, y0 + r, x0, y1 - r);
  XDrawLine(display, drawable, gc, x0 + r, y1, x1 - r, y1);
  draw_quarter_arcs(display, drawable, gc, x0, y0, x1, y1, r, false);
}

void draw_button_face(Display* display, Drawable drawable, GC gc,
                      const Style& style, int x0, int y0, int x1, int y1) {
  if (smooth_styled(style)) {
    int w = x1 - x0, h = y1 - y0;
    int b = std::min(std::max(rounded_style.corner_radius,
                              font_height(style.font)), 40);
    // Buttons keep the small corner whatever their size.
    int radius = static_cast<int>(std::lround(b * rounded_style.small_radius_factor));
    radius = std::max(std::min(radius, std::min(w, h) / 2), 0);
    if (smooth_face(display, drawable, gc, style.colours[role_face],
                    style.colours[role_frame], 1.0, x0, y0, x1, y1, radius))
      return;
  }
  fill_styled_box(display, drawable, gc, style, x0, y0, x1, y1);
  stroke_styled_box(display, drawable, gc, style, x0, y0, x1, y1);
}

size_t box_image_cache_size() { return box_image_cache().size(); }
void box_image_cache_clear() { box_image_cache().clear(); }
