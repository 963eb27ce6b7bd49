// Painting of the history graph: background, value grid, series, time axis,
// frame, legend and the hover crosshair with its readout.
#include <algorithm>
#include "draw/render_mode.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "draw/boxes.h"
#include "draw/clip.h"
#include "draw/styles.h"
#include "widgets/graph.h"

namespace {

struct Painter {
  Canvas c;
  const Style& st;

  void fg(unsigned long pixel) const { XSetForeground(c.display, c.gc, pixel); }
  void line(int xa, int ya, int xb, int yb) const {
    if (!canvas_meets(c, stroke_request_bounds(c.display, c.gc, xa, ya, xb, yb)))
      return;
    XDrawLine(c.display, c.drawable, c.gc, graph_coordinate(xa), graph_coordinate(ya),
              graph_coordinate(xb), graph_coordinate(yb));
  }
  void width(int w) const {
    XGCValues v;
    v.line_width = w;
    XChangeGC(c.display, c.gc, GCLineWidth, &v);
  }
  void dashed(bool on) const {
    XGCValues v;
    v.line_style = on ? LineOnOffDash : LineSolid;
    XChangeGC(c.display, c.gc, GCLineStyle, &v);
  }
  void text(int x, int y, const std::string& s) const {
    if (!st.font || s.empty()) return;
    XSetFont(c.display, c.gc, st.font->fid);
    fg(st.pixels[role_text]);
    if (!canvas_meets(c, text_request_bounds(st.font, x, y, s))) return;
    XDrawString(c.display, c.drawable, c.gc, graph_coordinate(x), graph_coordinate(y), s.data(),
                static_cast<int>(s.size()));
  }
};

struct Frame {
  double lo = 0, hi = 1;
  int first = 0, last = 0;
  GraphPlot p;
  unsigned long bg = 0, grid = 0, axis = 0;
};

void draw_line_series(const Graph& g, const Painter& pt, const Frame& f,
                      const GraphSeries& s, unsigned long pixel) {
  std::vector<XPoint> pts = graph_line_points(g, s, f.first, f.last, f.lo, f.hi);
  if (pts.size() < 2) return;
  pt.fg(pixel);
  pt.width(2);
  XDrawLines(pt.c.display, pt.c.drawable, pt.c.gc, pts.data(), static_cast<int>(pts.size()),
             CoordModeOrigin);
  pt.width(1);
}

void draw_candle_series(const Graph& g, const Painter& pt, const Frame& f,
                        const GraphSeries& s, unsigned long up,
                        unsigned long down) {
  double step = graph_x_step(g);
  int bw = std::max(1, static_cast<int>(std::clamp(step * 0.6, 0.0, 1e6)));
  int tl = std::max(1, static_cast<int>(std::clamp(step * 0.35, 0.0, 1e6)));
  int end = std::min(f.last, static_cast<int>(s.candles.size()));
  for (int i = std::max(f.first, 0); i < end; ++i) {
    const Candle& c = s.candles[i];
    if (!candle_finite(c)) continue;
    auto y = [&](double v) { return graph_value_y(g, v, f.lo, f.hi); };
    int x = graph_index_x(g, i);
    pt.fg(c.close >= c.open ? up : down);
    pt.line(x, y(c.high), x, y(c.low));
    if (s.series_kind == SeriesKind::OhlcBars) {
      pt.line(x - tl, y(c.open), x, y(c.open));
      pt.line(x, y(c.close), x + tl, y(c.close));
      continue;
    }
    int top = y(std::max(c.open, c.close));
    int h = std::max(1, y(std::min(c.open, c.close)) - top);
    XFillRectangle(pt.c.display, pt.c.drawable, pt.c.gc, graph_coordinate(x - (bw >> 1)),
                   graph_coordinate(top), static_cast<unsigned>(std::min(bw, SHRT_MAX)),
                   static_cast<unsigned>(std::min(h, SHRT_MAX)));
  }
}

void draw_series(const Graph& g, const Painter& pt, const Frame& f) {
  for (const GraphSeries& s : g.series_list) {
    unsigned long line = alloc_colour(pt.c.display, g.head.screen, s.colour);
    unsigned long up = alloc_colour(pt.c.display, g.head.screen, s.up_colour);
    unsigned long down = alloc_colour(pt.c.display, g.head.screen, s.down_colour);
    if (s.series_kind == SeriesKind::Line)
      draw_line_series(g, pt, f, s, line);
    else
      draw_candle_series(g, pt, f, s, up, down);
  }
}

void draw_grid(const Graph& g, const Painter& pt, const Frame& f,
               const std::vector<double>& ticks) {
  for (double t : ticks) {
    int y = graph_value_y(g, t, f.lo, f.hi);
    pt.fg(f.grid);
    pt.line(f.p.px, y, f.p.px + f.p.pw, y);
    std::string label = format_value(t);
    pt.text(f.p.px - text_width(pt.st.font, label) - 6, y + 4, label);
  }
}

void draw_time_axis(const Graph& g, const Painter& pt, const Frame& f) {
  int base = f.p.py + f.p.ph;
  pt.fg(f.axis);
  pt.line(f.p.px, base, f.p.px + f.p.pw, base);
  for (int idx : graph_label_slots(g, f.p, f.first, f.last)) {
    int x = graph_index_x(g, idx);
    pt.fg(f.axis);
    pt.line(x, base, x, base + 4);
    const std::string& label = g.x_labels[idx];
    pt.text(x - text_width(pt.st.font, label) / 2, base + 16, label);
  }
}

void draw_legend(const Graph& g, const Painter& pt, const Frame& f) {
  int k = 0;
  for (const GraphSeries& s : g.series_list) {
    int ly = g.head.y0 + 22 + 16 * k++;
    pt.fg(alloc_colour(pt.c.display, g.head.screen, s.colour));
    pt.width(2);
    pt.line(f.p.px + 8, ly - 4, f.p.px + 26, ly - 4);
    pt.width(1);
    pt.text(f.p.px + 32, ly, graph_legend_text(s));
  }
}

void draw_crosshair(const Graph& g, const Painter& pt, const Frame& f) {
  const GraphPlot& p = f.p;
  int hx = g.hover_x, hy = g.hover_y;
  if (!g.hovering || hx < p.px || hx > p.px + p.pw || hy < p.py ||
      hy > p.py + p.ph)
    return;
  pt.dashed(true);
  pt.fg(f.axis);
  pt.line(hx, p.py, hx, p.py + p.ph);
  pt.line(p.px, hy, p.px + p.pw, hy);
  pt.dashed(false);
  GraphReadout r = graph_readout_place(g, p, f.lo, f.hi, pt.st.font);
  unsigned bw = static_cast<unsigned>(r.width);
  pt.fg(f.bg);
  XFillRectangle(pt.c.display, pt.c.drawable, pt.c.gc, graph_coordinate(r.x),
                 graph_coordinate(r.y), bw, 16);
  pt.fg(f.axis);
  XDrawRectangle(pt.c.display, pt.c.drawable, pt.c.gc, graph_coordinate(r.x),
                 graph_coordinate(r.y), bw, 16);
  pt.text(r.text_x, r.baseline, r.text);
}

void draw_border(const Graph& g, const Painter& pt) {
  pt.fg(pt.st.pixels[role_frame]);
  if (last_fill_smooth) {
    last_fill_smooth = false;  // the smooth box already drew its edge
    return;
  }
  const Widget& w = g.head;
  XDrawRectangle(pt.c.display, pt.c.drawable, pt.c.gc, graph_coordinate(w.x0),
                 graph_coordinate(w.y0), static_cast<unsigned>(std::max(0, w.x1 - w.x0)),
                 static_cast<unsigned>(std::max(0, w.y1 - w.y0)));
}

}  // namespace

namespace {

std::string format_value_afresh(double x) {
  char buf[400];  // "%.2f" of the largest double needs about 313 bytes
  std::snprintf(buf, sizeof buf, "%.2f", x);
  std::string s = buf;
  std::replace(s.begin(), s.end(), ',', '.');  // whatever the C locale says
  if (s.find('.') == std::string::npos) return s;  // inf, nan
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A value that rounds to zero is zero, whichever side it came from.
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

// The same few tick values are formatted several times a frame, for the
// label band, the labels and the element list, and again every frame:
// the last ones are kept by their bits.
std::string format_value(double x) {
  struct Slot {
    uint64_t bits = 0;
    std::string text;  // never empty once filled
  };
  thread_local Slot slots[64];
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  Slot& slot = slots[(bits ^ (bits >> 29) ^ (bits >> 47)) % 64];
  if (slot.text.empty() || slot.bits != bits) slot = {bits, format_value_afresh(x)};
  return slot.text;
}

double nice_step(double span) {
  double raw = span / 6;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  double r = raw / p;
  if (r < 1.5) return p;
  if (r < 3.5) return 2 * p;
  if (r < 7.5) return 5 * p;
  return 10 * p;
}

std::vector<double> graph_ticks(double lo, double hi) {
  std::vector<double> ticks;
  double step = nice_step(hi - lo);
  // A span lost to rounding (a flat series of huge values) gives a step of 0
  // or one too small to move t: stop instead of adding forever.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) ||
      !(step > 0))
    return ticks;
  for (double t = std::ceil(lo / step) * step; t <= hi;) {
    ticks.push_back(t);
    double next = t + step;
    if (!(next > t)) break;
    t = next;
  }
  return ticks;
}

int graph_margin_for(const Graph& g, int widest_label) {
  int margin = std::max(g.min_left_margin, widest_label + 14);
  int third = (g.head.x1 - g.head.x0) / 3;
  if (third < margin) margin = std::max(g.min_left_margin, third);
  return margin;
}

int graph_margin_for_ticks(const Graph& g, const XFontStruct* font,
                           const std::vector<double>& ticks) {
  int widest = 0;
  for (double t : ticks) widest = std::max(widest, text_width(font, format_value(t)));
  return graph_margin_for(g, widest);
}

std::vector<XPoint> graph_line_points(const Graph& g, const GraphSeries& s,
                                      int first, int last, double lo,
                                      double hi) {
  std::vector<XPoint> pts;
  int end = std::min(last, static_cast<int>(s.values.size()));
  for (int i = std::max(first, 0); i < end; ++i) {
    double v = s.values[i];
    if (!std::isfinite(v)) continue;  // no position to give it
    pts.push_back({graph_coordinate(graph_index_x(g, i)),
                   graph_coordinate(graph_value_y(g, v, lo, hi))});
  }
  return pts;
}

std::vector<int> graph_label_slots(const Graph& g, const GraphPlot& p,
                                   int first, int last) {
  std::vector<int> slots;
  int stride = graph_label_stride(p.pw, graph_visible_count(g));
  if (stride <= 0) return slots;
  int labels = static_cast<int>(g.x_labels.size());
  for (int idx = first; idx < last; idx += stride)
    if (idx >= 0 && idx < labels) slots.push_back(idx);
  return slots;
}

int graph_label_stride(int pw, double visible) {
  int n = pw < 180 ? 1 : pw / 90;
  double stride = std::ceil(visible / n);
  if (!(stride >= 1)) return 0;
  return static_cast<int>(std::min(stride, 1e9));
}

std::string graph_legend_text(const GraphSeries& s) {
  bool line = s.series_kind == SeriesKind::Line;
  if (line && !s.values.empty())
    return s.name + " " + format_value(s.values.back());
  if (!line && !s.candles.empty())
    return s.name + " " + format_value(s.candles.back().close);
  return s.name;
}

GraphReadout graph_readout_place(const Graph& g, const GraphPlot& p, double lo,
                                 double hi, const XFontStruct* font) {
  int hx = g.hover_x, hy = g.hover_y;
  double at = std::floor((hx - p.px) / graph_x_step(g) + g.view_start);
  int idx = std::isfinite(at) ? static_cast<int>(std::clamp(at, -1e9, 1e9)) : -1;
  double value = hi - double(hy - (g.head.y0 + 6)) / p.ph * (hi - lo);
  GraphReadout r;
  r.text = graph_readout_text(g, idx, value);
  int tw = text_width(font, r.text);
  r.x = std::min(hx + 12, p.px + p.pw - tw - 10);
  r.y = g.head.y0 + 12;
  r.width = std::clamp(tw + 8, 0, SHRT_MAX);
  r.text_x = r.x + 4;
  r.baseline = g.head.y0 + 24;
  return r;
}

std::string graph_readout_text(const Graph& g, int idx, double value) {
  std::string t;
  if (idx >= 0 && idx < static_cast<int>(g.x_labels.size())) t = g.x_labels[idx];
  t += "  v=" + format_value(value);
  for (const GraphSeries& s : g.series_list) {
    if (s.series_kind == SeriesKind::Line) {
      if (idx >= 0 && idx < static_cast<int>(s.values.size()))
        t += "  " + s.name + " " + format_value(s.values[idx]);
      continue;
    }
    if (idx < 0 || idx >= static_cast<int>(s.candles.size())) continue;
    const Candle& c = s.candles[idx];
    t += "  O " + format_value(c.open) + " H " + format_value(c.high) +
         " L " + format_value(c.low) + " C " + format_value(c.close);
  }
  return t;
}

void graph_draw(Graph& g) {
  Widget& w = g.head;
  if (!w.visible) return;
  Style st = w.styles ? find_style(*w.styles, w.style_name) : Style{};
  Painter pt{widget_canvas(w), st};
  Frame f;
  f.bg = alloc_colour(w.display, w.screen, g.background_colour);
  f.grid = alloc_colour(w.display, w.screen, g.grid_colour);
  f.axis = alloc_colour(w.display, w.screen, g.axis_colour);
  pt.fg(f.bg);
  fill_box(widget_canvas(w), st,
           BoxFill{Edges{w.x0, w.y0, w.x1, w.y1}, g.background_colour, true, 1.0, true});
  std::tie(f.lo, f.hi) = graph_y_range(g);
  std::vector<double> ticks = graph_ticks(f.lo, f.hi);
  g.left_margin = graph_margin_for_ticks(g, st.font, ticks);
  f.p = graph_plot(g);
  graph_visible_range(g, f.first, f.last);
  // The GC is shared: whatever line width the last widget of the previous
  // frame left (a focused entry's frame is 2 wide) must not reach the
  // grid, or the same state would draw its grid one row off.
  pt.width(1);
  draw_grid(g, pt, f, ticks);
  // Slots cut by the plot's edges still draw their whole line piece or
  // candle; zoomed in, those reach far into the label band and past the
  // widget.
  widget_clip(w, graph_plot_edges(f.p));
  draw_series(g, pt, f);
  widget_unclip(w);
  // Zoomed in, the slots at the plot's ends put their ticks and labels
  // past the widget's sides, where no frame of the graph clears them.
  widget_clip(w, Edges{w.x0, w.y0, w.x1, w.y1});
  draw_time_axis(g, pt, f);
  widget_unclip(w);
  pt.fg(f.axis);
  XDrawRectangle(w.display, frame_drawable(w.window), w.gc, graph_coordinate(f.p.px), graph_coordinate(f.p.py),
                 static_cast<unsigned>(std::max(0, f.p.pw)),
                 static_cast<unsigned>(std::max(0, f.p.ph)));
  draw_legend(g, pt, f);
  draw_crosshair(g, pt, f);
  draw_border(g, pt);
  XFlush(w.display);
}
