#include "draw/widget.h"
#include "draw/render_mode.h"

#include <algorithm>
#include <cmath>

#include "draw/shapes.h"
#include "draw/text.h"
#include "shell/themes.h"

void widget_init(Widget& w, Display* display, int screen, Window window, GC gc,
                 StyleSet* styles, int x, int y, int width, int height,
                 const char* kind, const char* text) {
  w.display = display;
  w.screen = screen;
  w.window = window;
  w.gc = gc;
  w.styles = styles;
  w.x0 = x;
  w.y0 = y;
  w.x1 = x + width;
  w.y1 = y + height;
  w.kind = kind;
  w.text = text;
  w.style_name.clear();
  w.visible = true;
  w.enabled = true;
  w.focused = false;
}

bool widget_hit(const Widget& w, int px, int py) {
  int r = corner_radius_for(w.x1 - w.x0, w.y1 - w.y0, 0);
  return hit_test_rounded(px, py, w.x0, w.y0, w.x1, w.y1, r);
}

// Drawn alone (kind_draw, for tests and benchmarks), a widget lies on a
// window that shows white, as their windows do.
Canvas widget_canvas(const Widget& w) {
  return Canvas{w.display, frame_drawable(w.window), w.gc, nullptr,
                w.display ? WhitePixel(w.display, w.screen) : 0};
}

Style widget_style_now(const Widget& w) {
  if (!w.styles) return Style{};
  const StyleSet& set = *w.styles;
  if (!w.style_name.empty())
    for (const Style& s : set.styles)
      if (s.name == w.style_name) return s;
  if (set.styles.empty()) return Style{};
  int n = static_cast<int>(set.styles.size());
  return set.styles[set.current >= 0 && set.current < n ? set.current : 0];
}

Style widget_style(const Widget& w, Rgb disabled) {
  Style style = widget_style_now(w);
  if (!w.enabled && w.styles) {
    style.colours[role_text] = disabled;
    style.pixels[role_text] =
        alloc_colour(w.styles->display, w.styles->screen, disabled);
  }
  return style;
}

void widget_paint_now(const Widget& w, const PaintList& list) {
  if (!w.visible) return;  // nothing painted, nothing to flush
  paint_run(widget_canvas(w), list);
  XFlush(w.display);
}

void label_create(Label& label, Display* display, int screen, Window window,
                  GC gc, StyleSet* styles, int x, int y, int width,
                  int height) {
  widget_init(label.head, display, screen, window, gc, styles, x, y, width,
              height, "GtkLabel", "Label");
  label.disabled_colour = theme_colour_or(slot_muted, Rgb{140, 140, 140});
}

// '&' marks a mnemonic in the toolkit's caption syntax; "&&" is a literal
// ampersand. Mnemonics are not underlined here, only removed.
std::vector<std::string> label_lines(const Label& label, const Style&) {
  const std::string& text = label.head.text;
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      line += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;
    line += text[++i];  // "&&" keeps one '&', "&x" keeps the 'x'
  }
  return {line};
}

namespace {

// Where each line of a label goes: the top of line i is t + a * i; lines
// that would end below the label are not drawn.
struct LabelLayout {
  std::vector<std::string> lines;
  XFontStruct* font = nullptr;
  int a = 14, t = 0, x = 0;
};

LabelLayout label_layout(const Label& label, const Style& style) {
  const Widget& w = label.head;
  LabelLayout l;
  l.lines = label_lines(label, style);
  l.font = style.font;
  if (l.font) l.a = l.font->ascent + l.font->descent + 2;
  int n = static_cast<int>(l.lines.size());
  l.t = w.y0 + static_cast<int>(std::trunc((w.y1 - w.y0 - l.a * n) * 0.5));
  l.x = w.x0 + text_inset(style);  // left-aligned: every line at the inset
  return l;
}

}  // namespace

void label_paint(const Label& label, PaintList& list) {
  const Widget& w = label.head;
  if (!w.visible || !w.styles) return;
  Style style = widget_style(w, label.disabled_colour);
  if (label.has_text_colour && w.enabled)
    style.pixels[role_text] = alloc_colour(w.display, w.screen, label.text_colour);
  LabelLayout l = label_layout(label, style);
  for (size_t i = 0; i < l.lines.size(); ++i) {
    int d = l.t + l.a * static_cast<int>(i);
    if (d + l.a > w.y1) break;
    if (!l.font) continue;
    paint_text(list, style.pixels[role_text], l.font, l.x, d + l.font->ascent,
               l.lines[i]);
  }
}
