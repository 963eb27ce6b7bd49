// Named drawing styles, and fonts, colours and text widths through their
// caches (draw/caches.h). Widgets look up their style, allocate colours and
// measure text on every redraw, so each of these is a server round trip or
// a glyph walk only the first time.
#include "draw/styles.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/caches.h"
#include "draw/visual_channels.h"
#include "shell/console_out.h"

namespace {

// Bounded by clearing it whole; see text_width.
constexpr size_t text_width_cache_limit = 8192;

unsigned pack_colour(int r, int g, int b) {
  return static_cast<unsigned>(r & 0xff) << 16 |
         static_cast<unsigned>(g & 0xff) << 8 | static_cast<unsigned>(b & 0xff);
}

XFontStruct* load_style_font(Display* display, const std::string& name) {
  XFontStruct* font = load_font(display, name);
  if (!font) font = load_font(display, "fixed");
  if (!font) font = load_font(display, "helvetica");
  return font;
}

}  // namespace

bool caches_disabled() {
  static const bool disabled = [] {
    const char* v = std::getenv("TESSERA_NO_CACHE");
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0);
  }();
  return disabled;
}

std::string font_failure_message(const std::string& font_name) {
  std::string msg = "Failed to load any font (tried: ";
  if (!font_name.empty()) msg += font_name + ", ";
  return msg + "fixed, helvetica)\n";
}

void add_style(StyleSet& set, const std::string& name, Rgb face, Rgb pressed,
               Rgb frame, Rgb text, int arc_radius, int line_width,
               const std::string& font_name) {
  Style style;
  const Rgb colours[4] = {face, pressed, frame, text};
  for (int i = 0; i < 4; ++i) {
    style.colours[i] = colours[i];
    style.pixels[i] = alloc_colour(set.display, set.screen, colours[i]);
  }
  style.has_colours = 1;
  style.arc_radius = arc_radius;
  style.line_width = line_width;
  style.font = load_style_font(set.display, font_name);
  if (!style.font) {
    console_out_print("%s", font_failure_message(font_name).c_str());
    console_out_flush();
    return;
  }
  style.name = name;
  set.styles.push_back(style);
}

Style find_style(StyleSet& set, const std::string& name) {
  if (!name.empty()) {
    for (const Style& s : set.styles)
      if (s.name == name) return s;
  }
  if (set.styles.empty()) return Style{};
  if (set.current < 0 || set.current >= static_cast<int>(set.styles.size()))
    set.current = 0;
  return set.styles[set.current];
}

void styles_clear(StyleSet& set) { set.styles.clear(); }

int font_height(const XFontStruct* font) {
  return font ? font->ascent + font->descent : 0;
}

XFontStruct* load_font(Display* display, const std::string& name) {
  if (name.empty()) return nullptr;
  bool cached = !caches_disabled();
  FontCache& fonts = draw_caches().fonts;
  if (cached) {
    auto it = fonts.loaded.find({display, name});
    if (it != fonts.loaded.end()) return it->second;
  }
  XFontStruct* font = XLoadQueryFont(display, name.c_str());
  // A failed load is not remembered: the server is asked again next time.
  if (font && cached) fonts.loaded[{display, name}] = font;
  if (font && !cached) fonts.uncached.push_back(font);
  return font;
}

unsigned long alloc_colour(Display* display, int screen, int r, int g, int b) {
  bool cached = !caches_disabled();
  ColourCache& colours = draw_caches().colours;
  ColourCache::key_type key{display, screen, pack_colour(r, g, b)};
  if (cached) {
    auto it = colours.find(key);
    if (it != colours.end()) return it->second;
  }
  XColor c;
  std::memset(&c, 0, sizeof c);
  // A plain shift, so 255 asks for 0xff00; the pixels depend on it.
  c.red = static_cast<unsigned short>(r << 8);
  c.green = static_cast<unsigned short>(g << 8);
  c.blue = static_cast<unsigned short>(b << 8);
  c.flags = DoRed | DoGreen | DoBlue;
  // A TrueColor visual fixes every pixel value, so the allocation cannot
  // fail and needs no round trip; without the caches every colour is asked
  // for, as the switch promises.
  VisualChannels v = screen_channels(display, screen);
  if (cached && v.true_colour)
    c.pixel = true_colour_pixel(v, c.red, c.green, c.blue);
  else if (!XAllocColor(display, DefaultColormap(display, screen), &c))
    return BlackPixel(display, screen);
  if (cached) colours[key] = c.pixel;
  return c.pixel;
}

unsigned long alloc_colour(Display* display, int screen, Rgb c) {
  return alloc_colour(display, screen, c.r, c.g, c.b);
}

namespace {

void text_width_key_into(std::string& key, Font font_id, const std::string& text) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, font_id).ptr;
  key.assign(digits, end);
  key.push_back('\0');
  key.append(text);
}

}  // namespace

std::string text_width_key(Font font_id, const std::string& text) {
  std::string key;
  text_width_key_into(key, font_id, text);
  return key;
}

int text_width(const XFontStruct* font, const std::string& text) {
  TextWidthCache& cache = draw_caches().text_widths;
  cache.bytes_given += text.size();
  if (!font) return 8 * static_cast<int>(text.size());
  auto measure = [&] {
    return XTextWidth(const_cast<XFontStruct*>(font), text.data(),
                      static_cast<int>(text.size()));
  };
  if (caches_disabled()) return measure();
  text_width_key_into(cache.key, font->fid, text);
  auto it = cache.widths.find(cache.key);
  if (it != cache.widths.end()) return it->second;
  int width = measure();
  if (cache.widths.size() > text_width_cache_limit) cache.widths.clear();
  cache.widths.emplace(cache.key, width);
  return width;
}

// A text's width is at most its length times the widest glyph's, unless
// a glyph steps backwards.
bool text_width_at_most(const XFontStruct* font, const std::string& text, int limit) {
  if (font && font->min_bounds.width >= 0) {
    long long widest = font->max_bounds.width;
    if (static_cast<long long>(text.size()) * widest <= limit) return true;
  }
  return text_width(font, text) <= limit;
}
