// The colour channels of a screen's visual: where red, green and blue sit
// in a pixel value, and the pixel a TrueColor visual gives a colour.
//
// On a TrueColor visual every pixel value is fixed by the visual alone, so
// the pixel that XAllocColor would return can be computed here without a
// round trip to the server; other visuals must still ask.
#pragma once

#include <X11/Xlib.h>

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
