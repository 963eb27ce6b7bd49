// Single-line text in a box: the side inset, shortening with "...", and
// centred placement. All measuring goes through the text-width cache.
#include "draw/text.h"

#include <algorithm>
#include <cmath>

#include "draw/shapes.h"
#include "shell/themes.h"

namespace {

const std::string ellipsis = "...";

}  // namespace

int floor_div(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int centred_baseline(int top, int height, int ascent, int descent) {
  return top + floor_div(height + ascent - descent, 2);
}

namespace {

// Drops trailing bytes until the text fits; may cut a UTF-8 sequence.
std::string trim_to_width(const XFontStruct* font, std::string s,
                          const std::string& tail, int max_width) {
  while (!s.empty() && text_width(font, s + tail) > max_width) s.pop_back();
  return s;
}

}  // namespace

int text_inset(const Style& style) {
  if (!rounded_look_active()) return 2;
  int b = std::min(std::max(rounded_style.corner_radius, font_height(style.font)),
                   40);
  long inset = std::lround(b * rounded_style.text_inset_factor);
  return static_cast<int>(std::max(2L, inset));
}

std::string fit_text(const Style& style, const std::string& text,
                     int max_width) {
  if (max_width <= 0) return "";
  const XFontStruct* font = style.font;
  if (text_width_at_most(font, text, max_width)) return text;
  if (max_width < text_width(font, ellipsis))
    return trim_to_width(font, text, "", max_width);
  return trim_to_width(font, text, ellipsis, max_width) + ellipsis;
}

void paint_centered_text(PaintList& list, const Style& style, const Edges& box,
                         const std::string& text) {
  if (!style.font || text.empty()) return;
  int inset = text_inset(style);
  int box_w = box.x1 - box.x0;
  std::string s = fit_text(style, text, box_w - 2 * inset);
  if (s.empty()) return;
  int w = text_width(style.font, s);
  int x = box.x0 + inset;
  if (box_w - w >= 0 && (box_w - w) / 2 >= inset) x = box.x0 + (box_w - w) / 2;
  int right = box.x1 - inset - w;
  if (right >= box.x0 + inset && x > right) x = right;
  int y = centred_baseline(box.y0, box.y1 - box.y0, style.font->ascent,
                           style.font->descent);
  paint_text(list, style.pixels[role_text], style.font, x, y, std::move(s));
}
