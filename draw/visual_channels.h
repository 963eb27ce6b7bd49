// The colour channels of a screen's visual: where red, green and blue sit
// in a pixel value, and the pixel a TrueColor visual gives a colour.
//
// On a TrueColor visual every pixel value is fixed by the visual alone, so
// the pixel that XAllocColor would return can be computed here without a
// round trip to the server; other visuals must still ask.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

struct ChannelMask {
  unsigned long mask = 0;  // the channel's bits in a pixel value
  int shift = 0;           // position of its lowest bit
  int bits = 0;            // width; 0 for an empty mask
};

struct VisualChannels {
  bool true_colour = false;
  ChannelMask red, green, blue;
  int bits_per_rgb = 0;     // significant bits of a colour value per channel
  unsigned long alpha = 0;  // bits a 32-plane visual sets in every pixel
};

ChannelMask channel_mask(unsigned long mask);
VisualChannels visual_channels(const Visual* visual, int depth);
// The default visual of the screen: the one its default colormap is for.
// Read from the connection's set-up data, no request.
VisualChannels screen_channels(Display* display, int screen);
// The pixel the server returns from AllocColor on the visual's colormap for
// these 16-bit channel values: it rounds each value to the visual's colour
// bits, then takes the nearest of the channel's evenly spread levels.
// Only for a true_colour visual.
unsigned long true_colour_pixel(const VisualChannels& v, unsigned short red,
                                unsigned short green, unsigned short blue);

// One channel of PixelPacking: the channel's bits for each 8-bit value, as
// alloc_colour asks for it, and the 8-bit value each level shows, as the
// server's colormap gives it back.
struct ChannelTable {
  ChannelMask mask;
  uint32_t bits_of[256] = {};
  std::vector<uint8_t> value_of;  // indexed by level
};

// Pixel values of a TrueColor visual of up to 32 planes and the 0xRRGGBB
// words of 8-bit channels, both ways. Each 8-bit value comes back from its
// own pixel unchanged when every channel has at least 8 bits.
struct PixelPacking {
  // Red in bits 16..23, green 8..15, blue 0..7 and nothing else: the words
  // are the pixels, and no table is looked at.
  bool rrggbb = false;
  uint32_t colour_bits = 0;  // red | green | blue
  uint32_t alpha = 0;
  int bits_per_rgb = 0;
  ChannelTable red, green, blue;
};

// Without tables (not usable) unless the visual is true_colour with no
// channel wider than 16 bits.
PixelPacking pixel_packing(const VisualChannels& v);
inline bool packing_usable(const PixelPacking& p) {
  return !p.red.value_of.empty();
}
// Whether a packing made for v would come out the same.
bool packing_fits(const PixelPacking& p, const VisualChannels& v);

inline uint32_t packed_pixel(const PixelPacking& p, uint32_t rgb) {
  if (p.rrggbb) return rgb & 0xffffff;
  return p.red.bits_of[(rgb >> 16) & 0xff] | p.green.bits_of[(rgb >> 8) & 0xff] |
         p.blue.bits_of[rgb & 0xff] | p.alpha;
}

inline uint32_t unpacked_rgb(const PixelPacking& p, uint32_t pixel) {
  if (p.rrggbb) return pixel & 0xffffff;
  auto value = [pixel](const ChannelTable& c) {
    return uint32_t{c.value_of[(pixel & c.mask.mask) >> c.mask.shift]};
  };
  return value(p.red) << 16 | value(p.green) << 8 | value(p.blue);
}

// The pixel with whatever it holds outside the colour channels replaced:
// what a fully transparent pixel leaves of the one beneath.
inline uint32_t kept_pixel(const PixelPacking& p, uint32_t pixel) {
  return (pixel & p.colour_bits) | p.alpha;
}
