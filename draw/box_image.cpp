// The box image cache: each image rasterized once, stored row by row in a
// compact form, shared with the frames that place it, and the cache
// emptied whole when it grows past its bound.
#include "draw/box_image.h"

#include <algorithm>
#include <vector>

#include "draw/caches.h"
#include "shell/themes.h"

// One row of a cached image. Most of a row is one colour (the face of the
// box, or the shadow above and below it), so the row keeps that run as one
// word and only the words left and right of it.
struct BoxRow {
  size_t offset = 0;         // of the row's first stored word
  int run_x0 = 0, run_x1 = 0;  // the run's columns, empty when equal
  uint32_t run_word = 0;
};

// A rasterized box, stored row by row as above; every pixel of the
// rasterizer's output can be had back exactly. Rectangles are in image
// coordinates.
struct BoxImage {
  int out_w = 0, out_h = 0, pad = 0;
  std::vector<BoxRow> rows;
  std::vector<uint32_t> words;
  // Rows whose runs are opaque: blending leaves those pixels as they are
  // whatever lies beneath, so they are filled rather than composed.
  Edges core;
  Edges seen;  // bounds of the pixels that are not fully transparent
};

namespace {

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
Edges find_opaque_core(const BoxImage& b) {
  int cy = b.out_h / 2;
  if (b.out_h <= 0 || !opaque_run(b.rows[static_cast<size_t>(cy)])) return {};
  int y0 = cy, y1 = cy + 1;
  while (y0 > 0 && opaque_run(b.rows[static_cast<size_t>(y0 - 1)])) --y0;
  while (y1 < b.out_h && opaque_run(b.rows[static_cast<size_t>(y1)])) ++y1;
  int x0 = 0, x1 = b.out_w;
  for (int y = y0; y < y1; ++y) {
    x0 = std::max(x0, b.rows[static_cast<size_t>(y)].run_x0);
    x1 = std::min(x1, b.rows[static_cast<size_t>(y)].run_x1);
  }
  return Edges{x0, y0, x1, y1};
}

// Widens the bounds of the image's visible pixels by those of row y.
void widen_seen(Edges& seen, const uint32_t* row, int w, int y) {
  int lo = 0, hi = w;
  while (lo < w && row[lo] >> 24 == 0) ++lo;
  if (lo == w) return;
  while (row[hi - 1] >> 24 == 0) --hi;
  if (edges_empty(seen)) seen = Edges{lo, y, hi, y + 1};
  seen.x0 = std::min(seen.x0, lo);
  seen.x1 = std::max(seen.x1, hi);
  seen.y1 = y + 1;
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

// Whether row `row`, with run `r`, stores the same words as the row above;
// then it shares them (r.offset is set to theirs). Down the straight sides
// of a box, every row's edges are alike and only the run's colour changes.
bool row_repeats(const BoxImage& b, BoxRow& r, const uint32_t* row) {
  if (b.rows.empty()) return false;
  const BoxRow& above = b.rows.back();
  if (above.run_x0 != r.run_x0 || above.run_x1 != r.run_x1) return false;
  const uint32_t* stored = b.words.data() + above.offset;
  size_t left = static_cast<size_t>(r.run_x0);
  if (!std::equal(row, row + left, stored) ||
      !std::equal(row + r.run_x1, row + b.out_w, stored + left))
    return false;
  r.offset = above.offset;
  return true;
}

// Rasterized row by row straight into the compact form: the whole image
// is never held.
BoxImage compact_image(const BoxImageKey& key) {
  const BoxParams& p = key.params;
  BoxImage b;
  b.pad = box_pad(p);
  b.out_w = p.width + 2 * b.pad;
  b.out_h = p.height + 2 * b.pad;
  b.rows.reserve(static_cast<size_t>(b.out_h));
  std::vector<uint32_t> grounded;
  rasterize_box_alpha_rows(p, [&](const uint32_t* row) {
    int y = static_cast<int>(b.rows.size());
    if (key.corners == CornersOver::backdrop)
      row = on_backdrop(p, b.pad, y, row, grounded);
    BoxRow r = row_run(row, b.out_w);
    if (!row_repeats(b, r, row)) {
      r.offset = b.words.size();
      b.words.insert(b.words.end(), row, row + r.run_x0);
      b.words.insert(b.words.end(), row + r.run_x1, row + b.out_w);
    }
    widen_seen(b.seen, row, b.out_w, y);
    b.rows.push_back(r);
  });
  b.words.shrink_to_fit();
  b.core = find_opaque_core(b);
  return b;
}

std::shared_ptr<const BoxImage> cached_box_image(const BoxImageKey& key) {
  BoxImageCache& cache = draw_caches().box_images;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto image = std::make_shared<const BoxImage>(compact_image(key));
  // Clearing whole keeps the bound without per-entry bookkeeping; the few
  // boxes of a redraw come back after one rasterization each.
  if (cache.size() > cache_limit) cache.clear();
  return cache.emplace(key, std::move(image)).first->second;
}

bool visual_takes_smooth(Display* display) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  return visual && visual->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24 &&
         packing_usable(screen_packing(display));
}

// Boxes two pixels or less across, and screens without the channels to
// blend in, take the plain form.
bool smooth_fits(Display* display, const Edges& e) {
  return display && e.x1 - e.x0 > 2 && e.y1 - e.y0 > 2 && visual_takes_smooth(display);
}

}  // namespace

const PixelPacking& screen_packing(Display* display) {
  PixelPacking& packing = draw_caches().packing;
  VisualChannels v = screen_channels(display, DefaultScreen(display));
  if (!packing_fits(packing, v)) packing = pixel_packing(v);
  return packing;
}

BoxParams smooth_params(const BoxSpec& box) {
  BoxParams p;
  p.width = box.rect.x1 - box.rect.x0;
  p.height = box.rect.y1 - box.rect.y0;
  p.radius = std::min(box.radius, std::min(p.width, p.height) / 2);
  p.border = rounded_style.border_width;
  p.shadow_dy = rounded_style.shadow_offset_y;
  p.shadow_blur = rounded_style.shadow_blur;
  p.shadow_alpha = box.strength * rounded_style.shadow_opacity;
  p.top = box.top;
  p.bottom = box.bottom;
  p.border_colour = box.border;
  p.backdrop = box.backdrop ? *box.backdrop : rounded_style.background;
  return p;
}

// On a 24-bit screen the image may change only the pixels it does not
// leave fully transparent (a fully transparent word gives back the pixel
// beneath with its bits above 24 cleared, which there is the pixel
// itself), elsewhere its whole area.
PlacedImage placed_image(Display* display, const BoxSpec& box, CornersOver corners) {
  PlacedImage placed;
  if (!smooth_fits(display, box.rect)) return placed;
  placed.image = cached_box_image(BoxImageKey{smooth_params(box), corners});
  const BoxImage& img = *placed.image;
  placed.ox = box.rect.x0 - img.pad;
  placed.oy = box.rect.y0 - img.pad;
  auto at = [&](const Edges& c) {
    return Edges{placed.ox + c.x0, placed.oy + c.y0, placed.ox + c.x1, placed.oy + c.y1};
  };
  placed.reach = at(img.seen);
  if (DefaultDepth(display, DefaultScreen(display)) != 24)
    placed.reach = {placed.ox, placed.oy, placed.ox + img.out_w, placed.oy + img.out_h};
  placed.core = at(img.core);
  return placed;
}

uint32_t placed_word(const PlacedImage& placed, int x, int y) {
  const BoxImage& img = *placed.image;
  int col = x - placed.ox, row = y - placed.oy;
  if (col < 0 || row < 0 || col >= img.out_w || row >= img.out_h) return 0;
  const BoxRow& r = img.rows[static_cast<size_t>(row)];
  if (col < r.run_x0) return img.words[r.offset + static_cast<size_t>(col)];
  if (col < r.run_x1) return r.run_word;
  return img.words[r.offset + static_cast<size_t>(col - (r.run_x1 - r.run_x0))];
}

void placed_core_fill(const Canvas& canvas, const PlacedImage& placed,
                      const Edges& k) {
  const BoxImage& img = *placed.image;
  XGCValues saved;
  XGetGCValues(canvas.display, canvas.gc, GCForeground, &saved);
  const PixelPacking& packing = screen_packing(canvas.display);
  auto colour = [&](int y) {
    return img.rows[static_cast<size_t>(y - placed.oy)].run_word & 0xffffff;
  };
  for (int y = k.y0; y < k.y1;) {
    uint32_t c = colour(y);
    int end = y + 1;
    while (end < k.y1 && colour(end) == c) ++end;
    XSetForeground(canvas.display, canvas.gc, packed_pixel(packing, c));
    XFillRectangle(canvas.display, canvas.drawable, canvas.gc, k.x0, y,
                   static_cast<unsigned>(k.x1 - k.x0),
                   static_cast<unsigned>(end - y));
    y = end;
  }
  XSetForeground(canvas.display, canvas.gc, saved.foreground);
}
