// The drawing caches: every answer the drawing code would otherwise ask the
// server for or work out again on each frame (fonts, colours, text widths,
// the smooth boxes' images, the screen's pixel packing, the graph's
// formatted values), kept in one record from the first time it is found.
// Only the main thread draws, so none of it is locked; the worker thread's
// screenshot reads the last frame through shell/screenshot and reaches
// nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

#include "draw/shapes.h"
#include "draw/visual_channels.h"

// Fonts by display and name. Uncached fonts (TESSERA_NO_CACHE) are kept
// too: styles are copied freely, so nothing could tell when one is no
// longer in use, and every font lives until the process ends.
struct FontCache {
  std::map<std::pair<Display*, std::string>, XFontStruct*> loaded;
  std::vector<XFontStruct*> uncached;
};

// Pixels by display, screen and 0xRRGGBB colour.
using ColourCache = std::map<std::tuple<Display*, int, unsigned>, unsigned long>;

// Text widths by font and text, with the key built in a buffer kept from
// call to call (layout measures hundreds of strings a frame, and a hit then
// allocates nothing), and the bytes of every text measured, hits included.
struct TextWidthCache {
  std::unordered_map<std::string, int> widths;
  std::string key;
  size_t bytes_given = 0;  // what layout makes it walk (a hit hashes its whole key)
};
// A width's key: the font id in decimal, a NUL, then the text.
std::string text_width_key(Font font_id, const std::string& text);

// A rasterized smooth box (draw/box_image.cpp).
struct BoxImage;

// What a box's image is made from.
struct BoxImageKey {
  BoxParams params;
  CornersOver corners = CornersOver::window;
  bool operator==(const BoxImageKey&) const = default;
};

// Every field of box_params_fields takes part, as in the comparison.
struct BoxImageKeyHash {
  size_t operator()(const BoxImageKey& k) const {
    size_t h = 1469598103934665603ull;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull; };
    auto field = [&mix](const auto& v) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<T, Rgb>) {
        for (int c : {v.r, v.g, v.b}) mix(std::hash<int>{}(c));
      } else {
        mix(std::hash<T>{}(v));
      }
    };
    std::apply([&](const auto&... v) { (field(v), ...); }, box_params_fields(k.params));
    mix(static_cast<size_t>(k.corners));
    return h;
  }
};

// Shared, so that a frame's boxes keep their images while a later box of
// the same frame empties the cache.
using BoxImageCache =
    std::unordered_map<BoxImageKey, std::shared_ptr<const BoxImage>, BoxImageKeyHash>;

// The last values the graph formatted, by their bits, each in the slot
// the top bits of a hash of them choose.
struct FormattedValue {
  uint64_t bits = 0;
  std::string text;  // never empty once filled
};
constexpr int formatted_slot_bits = 6;

struct DrawCaches {
  FontCache fonts;
  ColourCache colours;
  TextWidthCache text_widths;
  BoxImageCache box_images;
  PixelPacking packing;  // of the last display's default visual
  FormattedValue formatted[1 << formatted_slot_bits];
};

// The one record, made on first use and never destroyed: loaded fonts live
// until the process ends, and a cache torn down by the static destructors
// would drop the last pointers to them while the process is still exiting
// (LeakSanitizer would then report every font).
DrawCaches& draw_caches();
