#include "draw/boxes.h"
#include "draw/boxes_testing.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "draw/clip.h"
#include "draw/visual_channels.h"
#include "shell/themes.h"

namespace {

// What shows through the pixels of a box's own rectangle that its image
// does not cover opaquely: the anti-aliased corners.
//
// A widget's face lies on the window's ground, which its backdrop colour
// stands for; it must not blend over itself from the last frame, which
// would darken the corners a little more on every redraw. A panel lies on
// a face its widget has just painted, and blends over that.
enum class Beneath { window, backdrop };

struct BoxKey {
  BoxParams params;
  Beneath beneath = Beneath::window;
  bool operator==(const BoxKey& o) const {
    return params == o.params && beneath == o.beneath;
  }
};

// Every field takes part, so boxes that differ only in, say, the shadow
// strength never share an image.
struct BoxKeyHash {
  size_t operator()(const BoxKey& k) const {
    const BoxParams& p = k.params;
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
    mix(static_cast<size_t>(k.beneath));
    return h;
  }
};

// The largest rectangle of an image, in image coordinates, whose pixels are
// all fully opaque: blending leaves them as they are whatever lies beneath,
// so they need not be read back. Empty when x0 >= x1.
struct OpaqueCore {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One row of a cached image. Most of a row is one colour (the face of the
// box, or the shadow above and below it), so the row keeps that run as one
// word and only the words left and right of it.
struct BoxRow {
  size_t offset = 0;         // of the row's first stored word
  int run_x0 = 0, run_x1 = 0;  // the run's columns, empty when equal
  uint32_t run_word = 0;
};

// A rasterized box, stored row by row as above; every pixel of the
// rasterizer's output can be had back exactly.
struct BoxImage {
  int out_w = 0, out_h = 0, pad = 0;
  std::vector<BoxRow> rows;
  std::vector<uint32_t> words;
  OpaqueCore core;  // rows of the core are runs of opaque words
  OpaqueCore solid;  // every pixel opaque: what lies beneath never shows
  OpaqueCore seen;  // bounds of the pixels that are not fully transparent
};

using BoxImageCache = std::unordered_map<BoxKey, BoxImage, BoxKeyHash>;

BoxImageCache& box_image_cache() {
  static BoxImageCache cache;
  return cache;
}

constexpr size_t cache_limit = 1024;

// Shorter runs cost more to keep apart than they save.
constexpr int min_run = 8;

// The run of equal words through the middle column of a row.
BoxRow row_run(const uint32_t* row, int w) {
  BoxRow r;
  int c = w / 2, lo = c, hi = c + 1;
  while (lo > 0 && row[lo - 1] == row[c]) --lo;
  while (hi < w && row[hi] == row[c]) ++hi;
  if (hi - lo < min_run) lo = hi = c;
  r.run_x0 = lo;
  r.run_x1 = hi;
  r.run_word = row[c];
  return r;
}

bool opaque_run(const BoxRow& r) {
  return r.run_x0 < r.run_x1 && r.run_word >> 24 == 255;
}

// Rows through the middle whose runs are opaque, narrowed to the columns
// every one of those runs covers.
OpaqueCore find_opaque_core(const BoxImage& b) {
  OpaqueCore c;
  int cy = b.out_h / 2;
  if (b.out_h <= 0 || !opaque_run(b.rows[static_cast<size_t>(cy)])) return c;
  int y0 = cy, y1 = cy + 1;
  while (y0 > 0 && opaque_run(b.rows[static_cast<size_t>(y0 - 1)])) --y0;
  while (y1 < b.out_h && opaque_run(b.rows[static_cast<size_t>(y1)])) ++y1;
  int x0 = 0, x1 = b.out_w;
  for (int y = y0; y < y1; ++y) {
    x0 = std::max(x0, b.rows[static_cast<size_t>(y)].run_x0);
    x1 = std::min(x1, b.rows[static_cast<size_t>(y)].run_x1);
  }
  return OpaqueCore{x0, y0, x1, y1};
}

// Widens the bounds of the image's visible pixels by those of row y.
void widen_seen(OpaqueCore& seen, const uint32_t* row, int w, int y) {
  int lo = 0, hi = w;
  while (lo < w && row[lo] >> 24 == 0) ++lo;
  if (lo == w) return;
  while (row[hi - 1] >> 24 == 0) --hi;
  if (seen.x0 >= seen.x1) seen = OpaqueCore{lo, y, hi, y + 1};
  seen.x0 = std::min(seen.x0, lo);
  seen.x1 = std::max(seen.x1, hi);
  seen.y1 = y + 1;
}

// The cached word s over the colour e, both with 8-bit channels.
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

// The cached word s over the pixel e read back from the screen, as a pixel
// of the screen's visual. The channels are blended in 8 bits, the colours
// the words and the styles are made of.
inline uint32_t blend_pixel(uint32_t s, uint32_t e, const PixelPacking& p) {
  uint32_t a = s >> 24;
  if (a == 255) return packed_pixel(p, s);
  if (a == 0) return kept_pixel(p, e);
  return packed_pixel(p, blend_word(s, unpacked_rgb(p, e)));
}

// The packing of the default visual, made again only when a display with
// another layout comes along.
const PixelPacking& screen_packing(Display* display) {
  static PixelPacking packing;
  VisualChannels v = screen_channels(display, DefaultScreen(display));
  if (!packing_fits(packing, v)) packing = pixel_packing(v);
  return packing;
}

// The pixels of row `y` of the image that fall inside the box's own
// rectangle, made opaque by blending them over the backdrop now, once,
// as they would be blended over a window showing its ground.
const uint32_t* on_backdrop(const BoxParams& p, int pad, int y,
                            const uint32_t* row, std::vector<uint32_t>& out) {
  if (y < pad || y >= pad + p.height) return row;
  out.assign(row, row + p.width + 2 * pad);
  uint32_t ground = static_cast<uint32_t>(p.backdrop.r << 16 |
                                          p.backdrop.g << 8 | p.backdrop.b);
  for (int x = pad; x < pad + p.width; ++x)
    out[static_cast<size_t>(x)] =
        0xff000000u | blend_word(out[static_cast<size_t>(x)], ground);
  return out.data();
}

// Rasterized row by row straight into the compact form: the whole image
// is never held.
BoxImage compact_image(const BoxKey& key) {
  const BoxParams& p = key.params;
  BoxImage b;
  b.pad = box_pad(p);
  b.out_w = p.width + 2 * b.pad;
  b.out_h = p.height + 2 * b.pad;
  b.rows.reserve(static_cast<size_t>(b.out_h));
  std::vector<uint32_t> grounded;
  rasterize_box_alpha_rows(p, [&](const uint32_t* row) {
    int y = static_cast<int>(b.rows.size());
    if (key.beneath == Beneath::backdrop)
      row = on_backdrop(p, b.pad, y, row, grounded);
    BoxRow r = row_run(row, b.out_w);
    r.offset = b.words.size();
    b.words.insert(b.words.end(), row, row + r.run_x0);
    b.words.insert(b.words.end(), row + r.run_x1, row + b.out_w);
    widen_seen(b.seen, row, b.out_w, y);
    b.rows.push_back(r);
  });
  b.words.shrink_to_fit();
  b.core = find_opaque_core(b);
  b.solid = b.core;
  if (key.beneath == Beneath::backdrop)  // its own rectangle, corners and all
    b.solid = OpaqueCore{b.pad, b.pad, b.pad + p.width, b.pad + p.height};
  return b;
}

const BoxImage& cached_box_image(const BoxKey& key) {
  BoxImageCache& cache = box_image_cache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  BoxImage image = compact_image(key);
  // Clearing whole keeps the bound without per-entry bookkeeping; the few
  // boxes of a redraw come back after one rasterization each.
  if (cache.size() > cache_limit) cache.clear();
  return cache.emplace(key, std::move(image)).first->second;
}

// Image columns [x0, x1) of row y: straight from the store when they lie
// on one side of the run, otherwise composed in scratch.
const uint32_t* source_span(const BoxImage& img, int y, int x0, int x1,
                            std::vector<uint32_t>& scratch) {
  const BoxRow& r = img.rows[static_cast<size_t>(y)];
  const uint32_t* stored = img.words.data() + r.offset;
  size_t run = static_cast<size_t>(r.run_x1 - r.run_x0);
  if (x1 <= r.run_x0) return stored + x0;
  if (x0 >= r.run_x1) return stored + (static_cast<size_t>(x0) - run);
  if (scratch.size() < static_cast<size_t>(x1 - x0))
    scratch.resize(static_cast<size_t>(x1 - x0));
  uint32_t* out = scratch.data();
  int a = std::max(x0, r.run_x0), b = std::min(x1, r.run_x1);
  out = std::copy(stored + x0, stored + a, out);
  out = std::fill_n(out, b - a, r.run_word);
  if (x1 > r.run_x1)
    std::copy(stored + (static_cast<size_t>(b) - run),
              stored + (static_cast<size_t>(x1) - run), out);
  return scratch.data();
}

bool visual_takes_smooth(Display* display) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  return visual && visual->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24 &&
         packing_usable(screen_packing(display));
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

// Wraps pixel words in an image of the root visual and puts it; the
// caller keeps ownership of the words.
bool put_words(const Canvas& canvas, uint32_t* words, int w, int h, int x,
               int y) {
  int screen = DefaultScreen(canvas.display);
  XImage* image =
      XCreateImage(canvas.display, DefaultVisual(canvas.display, screen),
                   DefaultDepth(canvas.display, screen), ZPixmap, 0,
                   reinterpret_cast<char*>(words), w, h, 32, 0);
  if (!image) return false;
  image->byte_order = LSBFirst;
  XPutImage(canvas.display, canvas.drawable, canvas.gc, image, 0, 0, x, y, w,
            h);
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

// A rectangle in window coordinates, [x0, x1) x [y0, y1).
using Area = Edges;

long pixels_of(const Area& a) {
  return edges_empty(a) ? 0 : long(a.x1 - a.x0) * (a.y1 - a.y0);
}

// A part of the drawable read back: `live` holds `read`; only `put`, inside
// it, needs blending and putting back.
struct Part {
  Area read, put;
  XImage* live = nullptr;
};

// Blends the cached image, whose top-left pixel is at (ox, oy), over the
// pixels of the part's put area, in place.
void blend_into(const BoxImage& img, const Part& part, int ox, int oy,
                const PixelPacking& packing) {
  static std::vector<uint32_t> scratch;
  XImage* live = part.live;
  bool direct = live->bits_per_pixel == 32 && live->byte_order == LSBFirst;
  int c0 = part.put.x0 - part.read.x0, w = part.put.x1 - part.put.x0;
  for (int y = part.put.y0; y < part.put.y1; ++y) {
    const uint32_t* src = source_span(img, y - oy, part.put.x0 - ox,
                                      part.put.x1 - ox, scratch);
    int row = y - part.read.y0;
    if (direct) {
      char* line = live->data + static_cast<size_t>(row) * live->bytes_per_line +
                   4 * static_cast<size_t>(c0);
      for (int col = 0; col < w; ++col) {
        uint32_t e;
        std::memcpy(&e, line + 4 * static_cast<size_t>(col), 4);
        e = blend_pixel(src[col], e, packing);
        std::memcpy(line + 4 * static_cast<size_t>(col), &e, 4);
      }
      continue;
    }
    for (int col = 0; col < w; ++col) {
      uint32_t s = src[col];
      uint32_t e = s >> 24 == 255 ? 0
                                  : static_cast<uint32_t>(
                                        XGetPixel(live, c0 + col, row));
      XPutPixel(live, c0 + col, row, blend_pixel(s, e, packing));
    }
  }
}

// Puts the part's blended put area back. The result is handed over in the
// root visual's depth: a drawable of another depth refuses it as it would
// any image of that depth.
void put_part(const Canvas& canvas, const Part& part) {
  const Area& a = part.put;
  int sx = a.x0 - part.read.x0, sy = a.y0 - part.read.y0;
  int w = a.x1 - a.x0, h = a.y1 - a.y0;
  if (part.live->depth ==
      DefaultDepth(canvas.display, DefaultScreen(canvas.display))) {
    XPutImage(canvas.display, canvas.drawable, canvas.gc, part.live, sx, sy,
              a.x0, a.y0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    return;
  }
  std::vector<uint32_t> words(static_cast<size_t>(w) * h);
  const PixelPacking& packing = screen_packing(canvas.display);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      words[static_cast<size_t>(row) * w + col] = kept_pixel(
          packing, static_cast<uint32_t>(XGetPixel(part.live, sx + col, sy + row)));
  put_words(canvas, words.data(), w, h, a.x0, a.y0);
}

void free_parts(Part* parts, int n) {
  for (int i = 0; i < n; ++i)
    if (parts[i].live) XDestroyImage(parts[i].live);
}

// An image of the area made here instead of read back, for an area the
// box covers opaquely: blending it gives the box's own pixels whatever it
// holds. Null when it cannot be made (the caller reads instead).
XImage* blank_image(Display* display, const Area& a, unsigned depth) {
  size_t w = static_cast<size_t>(a.x1 - a.x0), h = static_cast<size_t>(a.y1 - a.y0);
  if (depth != 24) return nullptr;  // 32-bit words only, as the server's
  char* data = static_cast<char*>(std::calloc(w * h, 4));
  if (!data) return nullptr;
  XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                               depth, ZPixmap, 0, data, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
  if (!image) std::free(data);
  return image;
}

// Reads every non-empty part, in order, stopping at the first the server
// refuses or that comes back in another depth than expected; false then,
// with nothing left allocated. A part inside `solid` is not read.
bool read_parts(const Canvas& canvas, Part* parts, int n, unsigned depth,
                const Area& solid) {
  for (int i = 0; i < n; ++i) {
    const Area& a = parts[i].read;
    if (edges_empty(a)) continue;
    parts[i].live = edges_within(a, solid)
                        ? blank_image(canvas.display, a, depth)
                        : nullptr;
    if (!parts[i].live)
      parts[i].live =
          XGetImage(canvas.display, canvas.drawable, a.x0, a.y0,
                    static_cast<unsigned>(a.x1 - a.x0),
                    static_cast<unsigned>(a.y1 - a.y0), AllPlanes, ZPixmap);
    XImage* live = parts[i].live;
    if (live && static_cast<unsigned>(live->depth) == depth) continue;
    free_parts(parts, i + 1);
    return false;
  }
  return true;
}

// Blends each part read back over what the drawable holds there and puts
// it back where it came from.
bool blend_parts(const Canvas& canvas, const BoxImage& img, int ox, int oy,
                 Part* parts, int n, unsigned depth) {
  const OpaqueCore& k = img.solid;
  Area solid{ox + k.x0, oy + k.y0, ox + k.x1, oy + k.y1};
  if (!read_parts(canvas, parts, n, depth, solid)) return false;
  for (int i = 0; i < n; ++i) {
    if (!parts[i].live || edges_empty(parts[i].put)) continue;
    blend_into(img, parts[i], ox, oy, screen_packing(canvas.display));
    put_part(canvas, parts[i]);
  }
  free_parts(parts, n);
  return true;
}

// The opaque core in window coordinates, kept at least one pixel inside
// every edge of the area read, so that the bands around it hold all four
// corners of that area.
Area core_inside(const BoxImage& img, int ox, int oy, const Area& area) {
  Area k{std::max(ox + img.core.x0, area.x0 + 1),
         std::max(oy + img.core.y0, area.y0 + 1),
         std::min(ox + img.core.x1, area.x1 - 1),
         std::min(oy + img.core.y1, area.y1 - 1)};
  return k;
}

// The part of `all` that blending can change. A fully transparent pixel
// gives back the pixel beneath with its bits above 24 cleared: on a 24-bit
// drawable that is the pixel itself, so only the visible bounds count.
Area changing_area(Display* display, const BoxImage& img, int ox, int oy,
                   const Area& all, unsigned depth) {
  if (depth != 24 || DefaultDepth(display, DefaultScreen(display)) != 24)
    return all;
  const OpaqueCore& v = img.seen;
  return edges_intersect(all, {ox + v.x0, oy + v.y0, ox + v.x1, oy + v.y1});
}

// Below this many opaque pixels one read of the whole area is cheaper than
// four reads around them.
constexpr long min_core_pixels = 16384;

// Filling a rectangle paints the pixel values an image of that one value
// would: the same when the GC fills solid, which is all this program uses.
bool gc_fills_solid(Display* display, GC gc) {
  XGCValues v;
  return XGetGCValues(display, gc, GCFillStyle, &v) &&
         v.fill_style == FillSolid;
}

// Each row of the core is one opaque colour: rows of equal colour are
// filled as one rectangle. The GC's foreground is given back.
void fill_core(const Canvas& canvas, const BoxImage& img, int oy,
               const Area& k) {
  XGCValues saved;
  XGetGCValues(canvas.display, canvas.gc, GCForeground, &saved);
  const PixelPacking& packing = screen_packing(canvas.display);
  for (int y = k.y0; y < k.y1;) {
    uint32_t c = img.rows[static_cast<size_t>(y - oy)].run_word & 0xffffff;
    int end = y + 1;
    while (end < k.y1 &&
           (img.rows[static_cast<size_t>(end - oy)].run_word & 0xffffff) == c)
      ++end;
    XSetForeground(canvas.display, canvas.gc, packed_pixel(packing, c));
    XFillRectangle(canvas.display, canvas.drawable, canvas.gc, k.x0, y,
                   static_cast<unsigned>(k.x1 - k.x0),
                   static_cast<unsigned>(end - y));
    y = end;
  }
  XSetForeground(canvas.display, canvas.gc, saved.foreground);
}

// Large boxes are read in four bands around their opaque core: left and
// right of it the whole height of `read`, above and below it the width of
// the core. Only what can change is blended and put back.
bool blend_banded(const Canvas& canvas, const BoxImage& img, int ox, int oy,
                  const Area& read, const Area& change, const Area& k,
                  unsigned depth) {
  Area reads[4] = {{read.x0, read.y0, k.x0, read.y1},
                   {k.x1, read.y0, read.x1, read.y1},
                   {k.x0, read.y0, k.x1, k.y0},
                   {k.x0, k.y1, k.x1, read.y1}};
  Part parts[4];
  for (int i = 0; i < 4; ++i) {
    parts[i].read = reads[i];
    parts[i].put = edges_intersect(reads[i], change);
  }
  if (!blend_parts(canvas, img, ox, oy, parts, 4, depth)) return false;
  fill_core(canvas, img, oy, k);
  return true;
}

}  // namespace

bool box_reads_whole_image = false;

namespace {

// Blends the visible area `all` of the image onto the drawable; false when
// the server refuses to give back what lies beneath.
//
// Only the pixels that blending can change are read. Where that smaller
// read succeeds and one of the whole area would fail (part of the area off
// the screen), the caller's next step would blend the part on the screen,
// which holds every pixel that changes: the same pixels either way.
bool blend_change(const Canvas& canvas, const BoxImage& img, int ox, int oy,
                  const Area& all, const Area& change, unsigned depth) {
  Area read = box_reads_whole_image ? all : change;
  if (edges_empty(read)) return true;
  Area k = core_inside(img, ox, oy, read);
  if (pixels_of(k) >= min_core_pixels &&
      gc_fills_solid(canvas.display, canvas.gc))
    return blend_banded(canvas, img, ox, oy, read, change, k, depth);
  Part whole;
  whole.read = read;
  whole.put = change;
  return blend_parts(canvas, img, ox, oy, &whole, 1, depth);
}

bool blend_area(const Canvas& canvas, const BoxImage& img, int ox, int oy,
                const Area& all, unsigned depth) {
  Area change = changing_area(canvas.display, img, ox, oy, all, depth);
  // Under a frame's clip the GC keeps the puts inside it; what lies
  // outside need not be read or blended.
  if (!blend_change(canvas, img, ox, oy, canvas_cut(canvas, all),
                    canvas_cut(canvas, change), depth))
    return false;
  return true;
}

// The drawable whose geometry was asked for last, as the server gave it.
struct KnownDrawable {
  Display* display = nullptr;
  Drawable drawable = 0;
  int width = 0, height = 0;
  unsigned depth = 0;
};

KnownDrawable& known_drawable() {
  static KnownDrawable known;
  return known;
}

// Spares the geometry query when the image ends inside the last known size
// on the right and at the bottom, so that only the window's own left and
// top edges clip it. That size may be stale (a window manager may have
// resized the window since), which changes nothing: if the window grew,
// the query would clip nothing either; if it shrank, the reads either fail,
// and the caller asks for the geometry and starts over, or they reach no
// further than the window's border, which the reads may include and
// drawing never changes. False means "ask the server".
bool blend_on_known_drawable(const Canvas& canvas, const BoxImage& img, int ox,
                             int oy) {
  const KnownDrawable& known = known_drawable();
  if (known.display != canvas.display || known.drawable != canvas.drawable)
    return false;
  if (ox + img.out_w > known.width || oy + img.out_h > known.height)
    return false;
  Area all{std::max(ox, 0), std::max(oy, 0), ox + img.out_w, oy + img.out_h};
  // Wholly outside: let the query say whether the canvas.drawable still exists.
  if (edges_empty(all)) return false;
  return blend_area(canvas, img, ox, oy, all, known.depth);
}

// The part of a window that lies on its screen, in the window's own
// coordinates; empty when that cannot be told (a pixmap, say).
Area on_screen(Display* display, Drawable drawable, Window root) {
  int rx = 0, ry = 0;
  Window child;
  if (!XTranslateCoordinates(display, drawable, root, 0, 0, &rx, &ry, &child))
    return Area{0, 0, 0, 0};
  for (int s = 0; s < ScreenCount(display); ++s)
    if (RootWindow(display, s) == root)
      return Area{-rx, -ry, DisplayWidth(display, s) - rx,
                  DisplayHeight(display, s) - ry};
  return Area{0, 0, 0, 0};
}

// Puts the image of `key` with the box's top-left corner at (x0, y0).
bool put_box(const Canvas& canvas, const BoxKey& key, int x0, int y0) {
  const BoxImage& img = cached_box_image(key);
  int ox = x0 - img.pad, oy = y0 - img.pad;
  if (blend_on_known_drawable(canvas, img, ox, oy)) return true;

  KnownDrawable& known = known_drawable();
  Window root;
  int gx, gy;
  unsigned gw, gh, gborder, gdepth;
  if (!XGetGeometry(canvas.display, canvas.drawable, &root, &gx, &gy, &gw, &gh,
                    &gborder, &gdepth))
    return false;
  known = KnownDrawable{canvas.display, canvas.drawable, static_cast<int>(gw),
                        static_cast<int>(gh), gdepth};
  Area all{std::max(ox, 0), std::max(oy, 0),
           std::min(static_cast<int>(gw), ox + img.out_w),
           std::min(static_cast<int>(gh), oy + img.out_h)};
  if (edges_empty(all)) return true;
  if (blend_area(canvas, img, ox, oy, all, gdepth)) return true;
  known = KnownDrawable{};  // reads fail there: the next box asks again
  // Drawn straight into a window (the immediate mode), a window partly off
  // the screen can be read only where it shows; what lies off the screen
  // keeps no pixels to blend over or to change, and is drawn again when it
  // is exposed. Frames kept in a pixmap never come here.
  Area shown =
      edges_intersect(all, on_screen(canvas.display, canvas.drawable, root));
  if (edges_empty(shown)) return true;
  return blend_area(canvas, img, ox, oy, shown, gdepth);
}

// Boxes two pixels or less across, and screens without the channels to
// blend in, take the plain form.
bool smooth_fits(Display* display, const Edges& e) {
  return display && e.x1 - e.x0 > 2 && e.y1 - e.y0 > 2 && visual_takes_smooth(display);
}

bool smooth_box(const Canvas& canvas, const BoxSpec& box, Beneath beneath) {
  const Edges& e = box.rect;
  int w = e.x1 - e.x0, h = e.y1 - e.y0;
  if (!smooth_fits(canvas.display, e)) return false;
  BoxParams p = smooth_params(w, h, box.radius, box.top, box.bottom, box.border,
                              box.strength, box.backdrop);
  return put_box(canvas, BoxKey{p, beneath}, e.x0, e.y0);
}

Rgb face_top(Rgb base) { return lighten(base, rounded_style.highlight); }
Rgb face_bottom(Rgb base) { return darken(base, rounded_style.shade); }

// The smooth box of a face in `base`, shaded from top to bottom.
BoxSpec face_spec(const Edges& rect, int radius, Rgb base, Rgb border,
                  double strength) {
  Rgb top = face_top(base), bottom = face_bottom(base);
  return BoxSpec{rect, radius, top, bottom, border, strength, nullptr};
}

int styled_radius(const Style& style, const Edges& e) {
  return corner_radius_for(e.x1 - e.x0, e.y1 - e.y0, font_height(style.font));
}

bool smooth_styled(const Style& style) {
  return rounded_look_active() && style.has_colours;
}

// ---- the smooth form of each styled box, for its drawing and its bounds

BoxSpec fill_box_spec(const Style& style, const BoxFill& fill) {
  Rgb colour = fill.colour;
  if (fill.adopt_style_face && style.has_colours &&
      colour == Rgb{255, 255, 255})
    colour = style.colours[role_face];
  Rgb border = style.has_colours ? style.colours[role_frame]
                                 : darken(colour, 0.22);
  return face_spec(fill.rect, styled_radius(style, fill.rect), colour, border,
                   fill.strength);
}

BoxSpec panel_spec(const Style& style, const Edges& e) {
  return face_spec(e, styled_radius(style, e), style.colours[role_face],
                   style.colours[role_frame], 1.0);
}

// A framed box's face: its shadow at half strength.
BoxSpec framed_spec(const Style& style, const Edges& e) {
  return face_spec(e, styled_radius(style, e), style.colours[role_face],
                   style.colours[role_frame], 0.5);
}

// Buttons keep the small corner whatever their size.
BoxSpec button_spec(const Style& style, const Edges& e) {
  int w = e.x1 - e.x0, h = e.y1 - e.y0;
  int b = std::min(std::max(rounded_style.corner_radius, font_height(style.font)), 40);
  int radius = static_cast<int>(std::lround(b * rounded_style.small_radius_factor));
  radius = std::max(std::min(radius, std::min(w, h) / 2), 0);
  return face_spec(e, radius, style.colours[role_face], style.colours[role_frame], 1.0);
}

// The pixels a smooth box would change: on a 24-bit screen those its image
// does not leave fully transparent (see changing_area), else its whole
// image; none where it would not be drawn smooth.
Edges smooth_reach(Display* display, const BoxSpec& box, Beneath beneath) {
  const Edges& e = box.rect;
  int w = e.x1 - e.x0, h = e.y1 - e.y0;
  if (!smooth_fits(display, e)) return {};
  BoxParams p = smooth_params(w, h, box.radius, box.top, box.bottom, box.border,
                              box.strength, box.backdrop);
  const BoxImage& img = cached_box_image(BoxKey{p, beneath});
  int ox = e.x0 - img.pad, oy = e.y0 - img.pad;
  if (DefaultDepth(display, DefaultScreen(display)) != 24)
    return {ox, oy, ox + img.out_w, oy + img.out_h};
  const OpaqueCore& v = img.seen;
  return {ox + v.x0, oy + v.y0, ox + v.x1, oy + v.y1};
}

void draw_quarter_arcs(const Canvas& canvas, const Edges& e, int r,
                       bool filled) {
  auto arc = filled ? XFillArc : XDrawArc;
  unsigned d = static_cast<unsigned>(2 * r);
  Display* dpy = canvas.display;
  arc(dpy, canvas.drawable, canvas.gc, e.x0, e.y0, d, d, 90 * 64, 90 * 64);
  arc(dpy, canvas.drawable, canvas.gc, e.x1 - 2 * r, e.y0, d, d, 0, 90 * 64);
  arc(dpy, canvas.drawable, canvas.gc, e.x1 - 2 * r, e.y1 - 2 * r, d, d,
      270 * 64, 90 * 64);
  arc(dpy, canvas.drawable, canvas.gc, e.x0, e.y1 - 2 * r, d, d, 180 * 64,
      90 * 64);
}

void fill_rect(const Canvas& canvas, const Edges& e) {
  XFillRectangle(canvas.display, canvas.drawable, canvas.gc, e.x0, e.y0,
                 static_cast<unsigned>(e.x1 - e.x0),
                 static_cast<unsigned>(e.y1 - e.y0));
}

void draw_rounded_outline(const Canvas& canvas, const Edges& e, int r) {
  Display* dpy = canvas.display;
  XDrawLine(dpy, canvas.drawable, canvas.gc, e.x0 + r, e.y0, e.x1 - r, e.y0);
  XDrawLine(dpy, canvas.drawable, canvas.gc, e.x1, e.y0 + r, e.x1, e.y1 - r);
  XDrawLine(dpy, canvas.drawable, canvas.gc, e.x0, e.y0 + r, e.x0, e.y1 - r);
  XDrawLine(dpy, canvas.drawable, canvas.gc, e.x0 + r, e.y1, e.x1 - r, e.y1);
  draw_quarter_arcs(canvas, e, r, false);
}

}  // namespace

bool draw_smooth_box(const Canvas& canvas, const BoxSpec& box) {
  return smooth_box(canvas, box, Beneath::window);
}

bool draw_smooth_face(const Canvas& canvas, const BoxSpec& box) {
  return smooth_box(canvas, box, Beneath::backdrop);
}

bool fill_box_smooth(Display* display, const BoxFill& fill) {
  return rounded_look_active() && fill.smooth && smooth_fits(display, fill.rect);
}

bool fill_box(const Canvas& canvas, const Style& style, const BoxFill& fill) {
  if (!rounded_look_active() || !fill.smooth) {
    fill_rect(canvas, fill.rect);
    return false;
  }
  if (smooth_box(canvas, fill_box_spec(style, fill), Beneath::backdrop)) return true;
  fill_rect(canvas, fill.rect);
  return false;
}

void draw_panel(const Canvas& canvas, const Style& style, const Edges& e) {
  if (smooth_styled(style) &&
      smooth_box(canvas, panel_spec(style, e), Beneath::window))
    return;
  draw_framed_box(canvas, style, style, e);
}

bool fill_styled_box(const Canvas& canvas, const Style& style, const Edges& e) {
  int w = e.x1 - e.x0, h = e.y1 - e.y0;
  if (smooth_styled(style) &&
      smooth_box(canvas, framed_spec(style, e), Beneath::backdrop))
    return true;
  XSetForeground(canvas.display, canvas.gc, style.pixels[role_face]);
  if (!canvas_meets(canvas, {e.x0 - 1, e.y0 - 1, e.x1 + 2, e.y1 + 2})) return false;
  int r = style.arc_radius;
  if (r > 0 && 2 * r < std::min(w, h)) {
    fill_rect(canvas, {e.x0 + r, e.y0, e.x1 - r, e.y1});
    fill_rect(canvas, {e.x0, e.y0 + r, e.x1, e.y1 - r});
    draw_quarter_arcs(canvas, e, r, true);
    return false;
  }
  fill_rect(canvas, e);
  return false;
}

void stroke_styled_box(const Canvas& canvas, const Style& style, const Edges& e,
                       bool after_smooth_fill) {
  // The smooth box already drew a one-pixel border band.
  if (after_smooth_fill && style.line_width < 2) return;
  XSetForeground(canvas.display, canvas.gc, style.pixels[role_frame]);
  XGCValues values;
  values.line_width = style.line_width;
  XChangeGC(canvas.display, canvas.gc, GCLineWidth, &values);
  if (!canvas_meets(canvas, stroke_bounds(e.x0, e.y0, e.x1, e.y1, style.line_width)))
    return;
  int r = style.arc_radius;
  if (r <= 0) {
    XDrawRectangle(canvas.display, canvas.drawable, canvas.gc, e.x0, e.y0,
                   static_cast<unsigned>(e.x1 - e.x0),
                   static_cast<unsigned>(e.y1 - e.y0));
    return;
  }
  draw_rounded_outline(canvas, e, r);
}

void draw_framed_box(const Canvas& canvas, const Style& face,
                     const Style& frame, const Edges& e) {
  bool smooth = fill_styled_box(canvas, face, e);
  stroke_styled_box(canvas, frame, e, smooth);
}

void draw_button_face(const Canvas& canvas, const Style& style,
                      const Edges& e) {
  if (smooth_styled(style) &&
      smooth_box(canvas, button_spec(style, e), Beneath::backdrop))
    return;
  draw_framed_box(canvas, style, style, e);
}

void styled_box_draw(const Canvas& canvas, const StyledBox& b) {
  switch (b.kind) {
    case StyledBox::fill: fill_box(canvas, b.style, b.area); break;
    case StyledBox::panel: draw_panel(canvas, b.style, b.area.rect); break;
    case StyledBox::framed:
      draw_framed_box(canvas, b.style, b.frame_style, b.area.rect);
      break;
    case StyledBox::button: draw_button_face(canvas, b.style, b.area.rect); break;
  }
}

// The plain form reaches past the box as its outline does; the smooth one
// as far as its image's visible pixels. A panel or button whose smooth form
// fails falls back to a framed face of the same box, at half the shadow's
// strength and with the same or a larger corner, which shows no pixel
// outside those; its image is not made for the bounds alone.
Edges styled_box_bounds(Display* display, const StyledBox& b) {
  const Edges& e = b.area.rect;
  Edges plain = stroke_bounds(e.x0, e.y0, e.x1, e.y1,
                              std::max(b.style.line_width, b.frame_style.line_width));
  if (!rounded_look_active()) return plain;
  Edges smooth;
  switch (b.kind) {
    case StyledBox::fill:
      if (b.area.smooth)
        smooth = smooth_reach(display, fill_box_spec(b.style, b.area), Beneath::backdrop);
      break;
    case StyledBox::panel:
      if (smooth_styled(b.style))
        smooth = smooth_reach(display, panel_spec(b.style, e), Beneath::window);
      break;
    case StyledBox::framed:
      if (smooth_styled(b.style))
        smooth = smooth_reach(display, framed_spec(b.style, e), Beneath::backdrop);
      break;
    case StyledBox::button:
      if (smooth_styled(b.style))
        smooth = smooth_reach(display, button_spec(b.style, e), Beneath::backdrop);
      break;
  }
  return edges_union(plain, smooth);
}

size_t box_image_cache_size() { return box_image_cache().size(); }
void box_image_cache_clear() { box_image_cache().clear(); }
