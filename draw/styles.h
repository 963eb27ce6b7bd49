// Named drawing styles, and fonts, colours and text widths through the
// drawing caches (draw/caches.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "shell/rgb.h"

// Colour roles: index into Style::pixels and Style::colours.
enum StyleRole { role_face = 0, role_pressed = 1, role_frame = 2, role_text = 3 };

struct Style {
  unsigned long pixels[4] = {0, 0, 0, 0};
  Rgb colours[4] = {};
  int has_colours = 0;  // 1 for every Style built by add_style
  int arc_radius = 0;   // plain-box corner radius
  int line_width = 1;   // plain-box frame width
  XFontStruct* font = nullptr;
  std::string name;
};

struct StyleSet {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int current = 0;
};

// ---- styles
void add_style(StyleSet& set, const std::string& name, Rgb face, Rgb pressed,
               Rgb frame, Rgb text, int arc_radius, int line_width,
               const std::string& font_name);
Style find_style(StyleSet& set, const std::string& name);
void styles_clear(StyleSet& set);
int font_height(const XFontStruct* font);  // ascent + descent, 0 without
// The line add_style prints when no font at all could be loaded.
std::string font_failure_message(const std::string& font_name);

// ---- cached X resources
XFontStruct* load_font(Display* display, const std::string& name);
unsigned long alloc_colour(Display* display, int screen, int r, int g, int b);
unsigned long alloc_colour(Display* display, int screen, Rgb c);
int text_width(const XFontStruct* font, const std::string& text);
// text_width(font, text) <= limit, told without measuring when the text is
// short enough for that to hold whatever its glyphs.
bool text_width_at_most(const XFontStruct* font, const std::string& text, int limit);

// ---- cache switch
bool caches_disabled();  // TESSERA_NO_CACHE, read once
