#include "draw/widget.h"
#include "draw/widget_testing.h"
#include "draw/render_mode.h"

#include <algorithm>
#include <cmath>

#include "draw/clip.h"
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

bool widget_contains(const Widget& w, int px, int py) {
  return px >= w.x0 && px <= w.x1 && py >= w.y0 && py <= w.y1;
}

bool widget_hit(const Widget& w, int px, int py) {
  int r = corner_radius_for(w.x1 - w.x0, w.y1 - w.y0, 0);
  return hit_test_rounded(px, py, w.x0, w.y0, w.x1, w.y1, r);
}

Canvas widget_canvas(const Widget& w) {
  return Canvas{w.display, frame_drawable(w.window), w.gc};
}

void widget_drawn_state(const Widget& w, DrawnState& s) {
  drawn_add_all(s, w.display, w.screen, w.window, w.gc, w.styles, w.x0, w.y0,
                w.x1, w.y1, w.kind, w.text, w.style_name, w.visible, w.enabled,
                w.focused);
}

void look_drawn_state(const StyleSet& set, DrawnState& s) {
  styles_drawn_state(set, s);
  const RoundedStyle& r = rounded_style;
  drawn_add_all(s, rounded_look_active(), r.large_radius_factor,
                r.small_radius_factor, r.text_inset_factor, r.corner_radius,
                r.border_width, r.shadow_offset_y, r.shadow_blur,
                r.shadow_opacity, r.highlight, r.shade, r.background);
}

// find_style without its repair of an out-of-range current index.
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

void widget_style_drawn_state(DrawnState& s, const Widget& w, const Style& st) {
  for (int k = 0; k < 4; ++k) drawn_add_all(s, st.pixels[k], st.colours[k]);
  drawn_add_all(s, st.has_colours, st.arc_radius, st.line_width, st.font,
                st.font ? st.font->fid : Font{0}, st.name);
  if (w.styles)
    look_drawn_state(*w.styles, s);
  else
    drawn_add(s, rounded_look_active());
}

Style widget_style(const Widget& w, Rgb disabled) {
  Style style = find_style(*w.styles, w.style_name);
  if (!w.enabled) {
    style.colours[role_text] = disabled;
    style.pixels[role_text] =
        alloc_colour(w.styles->display, w.styles->screen, disabled);
  }
  return style;
}

void label_drawn_state(const Label& label, DrawnState& s) {
  widget_drawn_state(label.head, s);
  drawn_add(s, label.disabled_colour);
}

void widget_clip(const Widget& w, const Edges& area) {
  gc_clip_within(w.display, w.gc, area);
}

void widget_unclip(const Widget& w) { gc_clip_restore(w.display, w.gc); }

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

void label_draw(Label& label) {
  Widget& w = label.head;
  if (!w.visible) return;
  Style style = widget_style(w, label.disabled_colour);
  LabelLayout l = label_layout(label, style);
  for (size_t i = 0; i < l.lines.size(); ++i) {
    int d = l.t + l.a * static_cast<int>(i);
    if (d + l.a > w.y1) break;
    const std::string& line = l.lines[i];
    if (!l.font || line.empty()) continue;
    XSetFont(w.display, w.gc, l.font->fid);
    XSetForeground(w.display, w.gc, style.pixels[role_text]);
    XDrawString(w.display, frame_drawable(w.window), w.gc, l.x, d + l.font->ascent,
                line.data(), static_cast<int>(line.size()));
  }
  XFlush(w.display);
}

// The text is not cut at the label's right edge, so its rows reach the
// window's; above and below, a glyph may stand out of the line by as much
// as the font's largest bounds say.
Edges label_touched(const Label& label) {
  const Widget& w = label.head;
  Edges e{w.x0, w.y0, label_touch_limit, w.y1};
  if (!w.visible || !w.styles) return e;
  LabelLayout l = label_layout(label, widget_style(w, label.disabled_colour));
  if (!l.font) return e;
  e.x0 = std::min(e.x0, l.x + std::min(0, static_cast<int>(l.font->min_bounds.lbearing)));
  for (size_t i = 0; i < l.lines.size(); ++i) {
    int d = l.t + l.a * static_cast<int>(i);
    if (d + l.a > w.y1) break;
    int base = d + l.font->ascent;
    e.y0 = std::min(e.y0, base - l.font->max_bounds.ascent);
    e.y1 = std::max(e.y1, base + l.font->max_bounds.descent);
  }
  return e;
}

// Each line on its own, with the bounds of its ink; where the lines go,
// and with what, is the rest.
void label_elements(const Label& label, std::vector<DrawnElement>& out) {
  const Widget& w = label.head;
  DrawnState rest;
  if (!w.visible || !w.styles) {
    label_drawn_state(label, rest);
    out.push_back({0, std::move(rest.bytes), {}});
    return;
  }
  LabelLayout l = label_layout(label, widget_style(w, label.disabled_colour));
  Widget shape = w;
  shape.text.clear();
  widget_drawn_state(shape, rest);
  drawn_add_all(rest, label.disabled_colour, l.lines.size());
  out.push_back({0, std::move(rest.bytes), {}});
  for (size_t i = 0; i < l.lines.size(); ++i) {
    int d = l.t + l.a * static_cast<int>(i);
    if (d + l.a > w.y1) break;
    if (!l.font || l.lines[i].empty()) continue;
    out.push_back({i + 1, l.lines[i],
                   text_ink_edges(l.font, l.x, d + l.font->ascent, l.lines[i])});
  }
}
