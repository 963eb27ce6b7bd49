// What the history graph paints, as a paint list: background, value grid,
// series, time axis, frame, legend and the hover crosshair with its readout.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "draw/boxes.h"
#include "draw/caches.h"
#include "draw/styles.h"
#include "widgets/graph.h"

namespace {

// What the graph paints with: its list, its style and the pixels of its
// colours. Coordinates are pinned to 16 bits as they are sent.
struct Painter {
  PaintList& list;
  const Style& st;
  unsigned long bg = 0, grid = 0, axis = 0;

  void line(unsigned long pixel, int width, int xa, int ya, int xb, int yb,
            bool dashed = false) const {
    paint_line(list, pixel, width, dashed, graph_coordinate(xa), graph_coordinate(ya),
               graph_coordinate(xb), graph_coordinate(yb));
  }
  void text(int x, int y, const std::string& s) const {
    paint_text(list, st.pixels[role_text], st.font, graph_coordinate(x),
               graph_coordinate(y), s);
  }
  void rectangle(unsigned long pixel, int x, int y, int w, int h) const {
    paint_rectangle(list, pixel, 1, graph_coordinate(x), graph_coordinate(y),
                    std::clamp(w, 0, SHRT_MAX), std::clamp(h, 0, SHRT_MAX));
  }
};

struct Frame {
  double lo = 0, hi = 1;
  int first = 0, last = 0;
  GraphPlot p;
  GraphScale scale;
};

void add_candle_series(const Graph& g, const Painter& pt, const Frame& f,
                       const GraphSeries& s) {
  const Widget& w = g.head;
  unsigned long up = alloc_colour(w.display, w.screen, s.up_colour);
  unsigned long down = alloc_colour(w.display, w.screen, s.down_colour);
  double step = f.scale.step;
  int bw = std::max(1, static_cast<int>(std::clamp(step * 0.6, 0.0, 1e6)));
  int tl = std::max(1, static_cast<int>(std::clamp(step * 0.35, 0.0, 1e6)));
  int end = std::min(f.last, static_cast<int>(s.candles.size()));
  for (int i = std::max(f.first, 0); i < end; ++i) {
    const Candle& c = s.candles[i];
    if (!candle_finite(c)) continue;
    auto y = [&](double v) { return scale_value_y(f.scale, v, f.lo, f.hi); };
    int x = scale_index_x(f.scale, i);
    unsigned long px = c.close >= c.open ? up : down;
    pt.line(px, 1, x, y(c.high), x, y(c.low));
    if (s.series_kind == SeriesKind::OhlcBars) {
      pt.line(px, 1, x - tl, y(c.open), x, y(c.open));
      pt.line(px, 1, x, y(c.close), x + tl, y(c.close));
      continue;
    }
    int top = y(std::max(c.open, c.close));
    int h = std::max(1, y(std::min(c.open, c.close)) - top);
    int bx = graph_coordinate(x - (bw >> 1)), by = graph_coordinate(top);
    paint_fill(pt.list, px, {bx, by, bx + std::min(bw, SHRT_MAX), by + std::min(h, SHRT_MAX)});
  }
}

void add_series(const Graph& g, const Painter& pt, const Frame& f) {
  const Widget& w = g.head;
  for (const GraphSeries& s : g.series_list) {
    if (s.series_kind != SeriesKind::Line) {
      add_candle_series(g, pt, f, s);
      continue;
    }
    paint_lines(pt.list, alloc_colour(w.display, w.screen, s.colour), 2,
                graph_line_points(g, f.p, s, f.first, f.last, f.lo, f.hi));
  }
}

void add_grid(const Painter& pt, const Frame& f,
              const std::vector<double>& ticks) {
  for (double t : ticks) {
    int y = scale_value_y(f.scale, t, f.lo, f.hi);
    pt.line(pt.grid, 1, f.p.px, y, f.p.px + f.p.pw, y);
    std::string label = format_value(t);
    pt.text(f.p.px - text_width(pt.st.font, label) - 6, y + 4, label);
  }
}

void add_time_axis(const Graph& g, const Painter& pt, const Frame& f) {
  int base = f.p.py + f.p.ph;
  pt.line(pt.axis, 1, f.p.px, base, f.p.px + f.p.pw, base);
  for (int idx : graph_label_slots(g, f.p, f.first, f.last)) {
    int x = scale_index_x(f.scale, idx);
    pt.line(pt.axis, 1, x, base, x, base + 4);
    const std::string& label = g.x_labels[idx];
    pt.text(x - text_width(pt.st.font, label) / 2, base + 16, label);
  }
}

void add_legend(const Graph& g, const Painter& pt, const Frame& f) {
  const Widget& w = g.head;
  int k = 0;
  for (const GraphSeries& s : g.series_list) {
    int ly = w.y0 + 22 + 16 * k++;
    pt.line(alloc_colour(w.display, w.screen, s.colour), 2, f.p.px + 8, ly - 4,
            f.p.px + 26, ly - 4);
    pt.text(f.p.px + 32, ly, graph_legend_text(s));
  }
}

void add_crosshair(const Graph& g, const Painter& pt, const Frame& f) {
  const GraphPlot& p = f.p;
  int hx = g.hover_x, hy = g.hover_y;
  if (!graph_hover_shown(g, p)) return;
  pt.line(pt.axis, 1, hx, p.py, hx, p.py + p.ph, true);
  pt.line(pt.axis, 1, p.px, hy, p.px + p.pw, hy, true);
  GraphReadout r = graph_readout_place(g, p, f.lo, f.hi, pt.st.font);
  int bx = graph_coordinate(r.x), by = graph_coordinate(r.y);
  paint_fill(pt.list, pt.bg, {bx, by, bx + r.width, by + 16});
  pt.rectangle(pt.axis, bx, by, r.width, 16);
  pt.text(r.text_x, r.baseline, r.text);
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

// The same few tick values are formatted twice a frame, for the label
// band and the labels, and again on every event, which lists the window
// anew: the last ones are kept by their bits.
std::string format_value(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  uint64_t hash = bits * 0x9e3779b97f4a7c15ull;
  FormattedValue& slot = draw_caches().formatted[hash >> (64 - formatted_slot_bits)];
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

std::vector<XPoint> graph_line_points(const Graph& g, const GraphPlot& p,
                                      const GraphSeries& s,
                                      int first, int last, double lo,
                                      double hi) {
  std::vector<XPoint> pts;
  int end = std::min(last, static_cast<int>(s.values.size()));
  GraphScale scale = graph_scale(g, p);
  pts.reserve(static_cast<size_t>(std::max(end - std::max(first, 0), 0)));
  for (int i = std::max(first, 0); i < end; ++i) {
    double v = s.values[i];
    if (!std::isfinite(v)) continue;  // no position to give it
    pts.push_back({graph_coordinate(scale_index_x(scale, i)),
                   graph_coordinate(scale_value_y(scale, v, lo, hi))});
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
  double at = std::floor((hx - p.px) / graph_x_step(g, p) + g.view_start);
  int idx = std::isfinite(at) ? static_cast<int>(std::clamp(at, -1e9, 1e9)) : -1;
  // The inverse of scale_value_y: measured from the plot's own top.
  double value = hi - double(hy - p.py) / p.ph * (hi - lo);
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

void graph_paint(const Graph& g, PaintList& list) {
  const Widget& w = g.head;
  if (!w.visible) return;
  Style st = widget_style_now(w);  // a disabled graph keeps its colours
  Painter pt{list, st, alloc_colour(w.display, w.screen, g.background_colour),
             alloc_colour(w.display, w.screen, g.grid_colour),
             alloc_colour(w.display, w.screen, g.axis_colour)};
  Edges box{w.x0, w.y0, w.x1, w.y1};
  BoxFill face{box, g.background_colour, true, 1.0, true};
  bool smooth = paint_box(list, w.display, StyledBox{StyledBox::fill, st, Style{}, face}, pt.bg);
  paint_covers(list, box);
  GraphLayout layout = graph_layout(g, st.font);
  Frame f;
  f.lo = layout.lo;
  f.hi = layout.hi;
  f.p = layout.plot;
  f.scale = graph_scale(g, f.p);
  graph_visible_range(g, f.first, f.last);
  add_grid(pt, f, layout.ticks);
  // Slots cut by the plot's edges still draw their whole line piece or
  // candle; zoomed in, those reach far into the label band and past the
  // widget.
  paint_clip(list, graph_plot_edges(f.p));
  add_series(g, pt, f);
  // Zoomed in, the slots at the plot's ends put their ticks and labels
  // past the widget's sides, where no frame of the graph clears them.
  paint_clip(list, box);
  add_time_axis(g, pt, f);
  paint_unclip(list);
  pt.rectangle(pt.axis, f.p.px, f.p.py, std::max(0, f.p.pw), std::max(0, f.p.ph));
  add_legend(g, pt, f);
  add_crosshair(g, pt, f);
  // A smooth face draws its own edge.
  if (!smooth)
    pt.rectangle(st.pixels[role_frame], w.x0, w.y0, std::max(0, w.x1 - w.x0),
                 std::max(0, w.y1 - w.y0));
}

void graph_draw(Graph& g) {
  PaintList list;
  graph_paint(g, list);
  widget_paint_now(g.head, list);
}
