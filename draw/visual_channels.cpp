#include "draw/visual_channels.h"

#include <bit>

namespace {

// The colour value of a channel's level i of n, as the server fills its
// TrueColor colormap: i spread over 0..65535, then rounded to the colour
// bits like any requested value.
unsigned long level_value(unsigned long i, unsigned long top, int bits_per_rgb) {
  unsigned long lim = (1ul << bits_per_rgb) - 1;
  return (((i * 65535) / top) >> (16 - bits_per_rgb)) * 65535 / lim;
}

// The level whose value is nearest to the requested one; the first of two
// equally near, as the server's search keeps the first minimum.
unsigned long nearest_level(const ChannelMask& c, int bits_per_rgb,
                            unsigned short value) {
  unsigned long lim = (1ul << bits_per_rgb) - 1;
  long want = static_cast<long>(
      (static_cast<unsigned long>(value >> (16 - bits_per_rgb)) * 65535) / lim);
  unsigned long top = c.mask >> c.shift;
  if (top == 0) return 0;
  // When the colour bits equal the channel width the levels are exactly
  // the rounded values, and the search would find the value's top bits.
  if (c.bits == bits_per_rgb) return static_cast<unsigned long>(value) >> (16 - c.bits);
  unsigned long best = 0;
  long best_d = -1;
  for (unsigned long i = 0; i <= top; ++i) {
    long d = static_cast<long>(level_value(i, top, bits_per_rgb)) - want;
    if (best_d < 0 || d * d < best_d) {
      best = i;
      best_d = d * d;
    }
  }
  return best;
}

void fill_channel_table(ChannelTable& t, const ChannelMask& c,
                        int bits_per_rgb) {
  t.mask = c;
  // As alloc_colour asks: a plain shift, so 255 is 0xff00.
  for (unsigned v = 0; v < 256; ++v)
    t.bits_of[v] = static_cast<uint32_t>(
        nearest_level(c, bits_per_rgb, static_cast<unsigned short>(v << 8))
        << c.shift);
  unsigned long top = c.mask >> c.shift;
  t.value_of.resize(top + 1);
  for (unsigned long i = 0; i <= top; ++i)
    t.value_of[i] = static_cast<uint8_t>(level_value(i, top, bits_per_rgb) >> 8);
}

}  // namespace

ChannelMask channel_mask(unsigned long mask) {
  ChannelMask c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

VisualChannels visual_channels(const Visual* visual, int depth) {
  VisualChannels v;
  if (!visual) return v;
  v.red = channel_mask(visual->red_mask);
  v.green = channel_mask(visual->green_mask);
  v.blue = channel_mask(visual->blue_mask);
  v.bits_per_rgb = visual->bits_per_rgb;
  unsigned long rgb = visual->red_mask | visual->green_mask | visual->blue_mask;
  if (depth >= 32) v.alpha = 0xfffffffful & ~rgb;
  v.true_colour = visual->c_class == TrueColor && v.bits_per_rgb >= 1 &&
                  v.bits_per_rgb <= 16 && v.red.bits && v.green.bits &&
                  v.blue.bits;
  return v;
}

VisualChannels screen_channels(Display* display, int screen) {
  return visual_channels(DefaultVisual(display, screen),
                         DefaultDepth(display, screen));
}

unsigned long true_colour_pixel(const VisualChannels& v, unsigned short red,
                                unsigned short green, unsigned short blue) {
  return nearest_level(v.red, v.bits_per_rgb, red) << v.red.shift |
         nearest_level(v.green, v.bits_per_rgb, green) << v.green.shift |
         nearest_level(v.blue, v.bits_per_rgb, blue) << v.blue.shift | v.alpha;
}

PixelPacking pixel_packing(const VisualChannels& v) {
  PixelPacking p;
  if (!v.true_colour || v.red.bits > 16 || v.green.bits > 16 || v.blue.bits > 16)
    return p;
  p.colour_bits = static_cast<uint32_t>(v.red.mask | v.green.mask | v.blue.mask);
  p.alpha = static_cast<uint32_t>(v.alpha);
  p.bits_per_rgb = v.bits_per_rgb;
  p.rrggbb = v.red.mask == 0xff0000 && v.green.mask == 0xff00 &&
             v.blue.mask == 0xff && v.alpha == 0 && v.bits_per_rgb == 8;
  fill_channel_table(p.red, v.red, v.bits_per_rgb);
  fill_channel_table(p.green, v.green, v.bits_per_rgb);
  fill_channel_table(p.blue, v.blue, v.bits_per_rgb);
  return p;
}

bool packing_fits(const PixelPacking& p, const VisualChannels& v) {
  return packing_usable(p) && p.red.mask.mask == v.red.mask &&
         p.green.mask.mask == v.green.mask && p.blue.mask.mask == v.blue.mask &&
         p.alpha == v.alpha && p.bits_per_rgb == v.bits_per_rgb;
}
