// The history graph's drawing, thing by thing, so that a frame in which a
// few samples moved draws again only where they were and are: each line
// piece, candle, time label, legend entry, crosshair line and readout with
// the bounds of its pixels, and one whole for everything else. Positions
// are computed as graph_draw computes them, down to the 16-bit pinning of
// coordinates.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "draw/shapes.h"
#include "draw/text.h"
#include "widgets/graph.h"

namespace {

// Key 0 is the whole; the others hold their kind in the top four bits, a
// series index below 2^28 (more series than memory holds) and a slot.
constexpr uint64_t tag_piece = 1, tag_candle = 2, tag_label = 3, tag_legend = 4,
                   tag_crosshair = 5;

uint64_t key_of(uint64_t tag, size_t series, int slot) {
  return tag << 60 | uint64_t{series} << 32 | static_cast<uint32_t>(slot);
}

// What graph_draw computes before it paints: the value range, the margin
// it stores and the plot that follows from it.
struct Layout {
  Style st;
  double lo = 0, hi = 1;
  int first = 0, last = 0;
  GraphPlot p;
  Edges plot;  // where the series may draw
};

// The placing helpers read the stored margin, which the draw replaces
// before it places anything: when the next one differs they get a copy
// holding it.
const Graph& lay_out(const Graph& g, Layout& f, Graph& copy) {
  f.st = widget_style_now(g.head);
  std::tie(f.lo, f.hi) = graph_y_range(g);
  int margin = graph_margin_for_ticks(g, f.st.font, graph_ticks(f.lo, f.hi));
  const Graph* next = &g;
  if (g.left_margin != margin) {
    copy = g;
    copy.left_margin = margin;
    next = &copy;
  }
  f.p = graph_plot(*next);
  f.plot = graph_plot_edges(f.p);
  graph_visible_range(*next, f.first, f.last);
  return *next;
}

Edges around(int xa, int ya, int xb, int yb, int pad) {
  return {std::min(xa, xb) - pad, std::min(ya, yb) - pad,
          std::max(xa, xb) + pad + 1, std::max(ya, yb) + pad + 1};
}

// An element with nothing to draw is left out: its empty box would stand
// for the whole widget.
void push(std::vector<DrawnElement>& out, uint64_t key, DrawnState& s,
          const Edges& box) {
  if (!edges_empty(box)) out.push_back({key, std::move(s.bytes), box});
}

// One element per piece of the polyline draw_line_series sends. A piece
// two wide reaches 1 past its ends, a miter join up to 1 / sin(5.5 deg),
// about 10.4, past its point (sharper joins are bevelled); a join belongs
// to both pieces that meet there, so either one moving draws it again.
void add_line_pieces(const Graph& g, const Layout& f, size_t k,
                     std::vector<DrawnElement>& out) {
  std::vector<XPoint> pts =
      graph_line_points(g, g.series_list[k], f.first, f.last, f.lo, f.hi);
  for (size_t j = 0; j + 1 < pts.size(); ++j) {
    const XPoint& a = pts[j];
    const XPoint& b = pts[j + 1];
    DrawnState st;
    // Its colour is the whole's; eight bytes stay inside the string.
    drawn_add_all(st, a.x, a.y, b.x, b.y);
    Edges box = edges_intersect(around(a.x, a.y, b.x, b.y, 12), f.plot);
    push(out, key_of(tag_piece, k, static_cast<int>(j)), st, box);
  }
}

// The one-wide lines and the body of one candle or bar, as sent.
struct CandleMarks {
  DrawnState st;
  Edges box;
  void line(int xa, int ya, int xb, int yb) {
    short sxa = graph_coordinate(xa), sya = graph_coordinate(ya);
    short sxb = graph_coordinate(xb), syb = graph_coordinate(yb);
    drawn_add_all(st, sxa, sya, sxb, syb);
    box = edges_union(box, around(sxa, sya, sxb, syb, 2));
  }
  void body(int x, int y, int w, int h) {
    short sx = graph_coordinate(x), sy = graph_coordinate(y);
    int sw = std::min(w, SHRT_MAX), sh = std::min(h, SHRT_MAX);
    drawn_add_all(st, sx, sy, sw, sh);
    box = edges_union(box, Edges{sx - 2, sy - 2, sx + sw + 2, sy + sh + 2});
  }
};

void add_candles(const Graph& g, const Layout& f, size_t k,
                 std::vector<DrawnElement>& out) {
  const GraphSeries& s = g.series_list[k];
  double step = graph_x_step(g);
  int bw = std::max(1, static_cast<int>(std::clamp(step * 0.6, 0.0, 1e6)));
  int tl = std::max(1, static_cast<int>(std::clamp(step * 0.35, 0.0, 1e6)));
  int end = std::min(f.last, static_cast<int>(s.candles.size()));
  auto y = [&](double v) { return graph_value_y(g, v, f.lo, f.hi); };
  for (int i = std::max(f.first, 0); i < end; ++i) {
    const Candle& c = s.candles[i];
    if (!candle_finite(c)) continue;
    int x = graph_index_x(g, i);
    CandleMarks m;
    drawn_add(m.st, c.close >= c.open ? s.up_colour : s.down_colour);
    m.line(x, y(c.high), x, y(c.low));
    if (s.series_kind == SeriesKind::OhlcBars) {
      m.line(x - tl, y(c.open), x, y(c.open));
      m.line(x, y(c.close), x + tl, y(c.close));
    } else {
      int top = y(std::max(c.open, c.close));
      int h = std::max(1, y(std::min(c.open, c.close)) - top);
      m.body(x - (bw >> 1), top, bw, h);
    }
    push(out, key_of(tag_candle, k, i), m.st, edges_intersect(m.box, f.plot));
  }
}

// The tick of a slot is drawn even when its label is empty.
void add_time_labels(const Graph& g, const Layout& f,
                     std::vector<DrawnElement>& out) {
  int base = f.p.py + f.p.ph;
  for (int idx : graph_label_slots(g, f.p, f.first, f.last)) {
    int x = graph_index_x(g, idx);
    const std::string& label = g.x_labels[idx];
    short sx = graph_coordinate(x), sb = graph_coordinate(base), se = graph_coordinate(base + 4);
    short tx = graph_coordinate(x - text_width(f.st.font, label) / 2);
    short ty = graph_coordinate(base + 16);
    DrawnState st;
    drawn_add_all(st, sx, sb, se, tx, ty, label);
    Edges box = edges_union(around(sx, sb, sx, se, 2),
                            text_ink_edges(f.st.font, tx, ty, label));
    push(out, key_of(tag_label, 0, idx), st, box);
  }
}

void add_legend(const Graph& g, const Layout& f,
                std::vector<DrawnElement>& out) {
  int k = 0;
  for (const GraphSeries& s : g.series_list) {
    int ly = g.head.y0 + 22 + 16 * k;
    std::string text = graph_legend_text(s);
    short xa = graph_coordinate(f.p.px + 8), xb = graph_coordinate(f.p.px + 26);
    short sy = graph_coordinate(ly - 4);
    short tx = graph_coordinate(f.p.px + 32), ty = graph_coordinate(ly);
    DrawnState st;
    drawn_add_all(st, xa, xb, sy, tx, ty, text, s.colour);
    Edges box = edges_union(around(xa, sy, xb, sy, 3),
                            text_ink_edges(f.st.font, tx, ty, text));
    push(out, key_of(tag_legend, 0, k++), st, box);
  }
}

// The crosshair while the pointer is over the plot: its two dashed lines
// and its readout, each an element of its own, so that a pointer moving
// over the plot draws again only the lines and readouts it leaves and
// reaches, as draw_crosshair places them.
void add_crosshair(const Graph& g, const Layout& f, std::vector<DrawnElement>& out) {
  const GraphPlot& p = f.p;
  int hx = g.hover_x, hy = g.hover_y;
  if (!graph_hover_shown(g)) return;
  DrawnState across, down, readout;
  drawn_add(down, hx);
  push(out, key_of(tag_crosshair, 0, 0), down, around(hx, p.py, hx, p.py + p.ph, 1));
  drawn_add(across, hy);
  push(out, key_of(tag_crosshair, 0, 1), across, around(p.px, hy, p.px + p.pw, hy, 1));
  GraphReadout r = graph_readout_place(g, p, f.lo, f.hi, f.st.font);
  drawn_add_all(readout, r.x, r.y, r.width, r.text_x, r.baseline, r.text);
  int bx = graph_coordinate(r.x), by = graph_coordinate(r.y);
  Edges frame = around(bx, by, bx + r.width, by + 16, 1);
  push(out, key_of(tag_crosshair, 0, 2), readout,
       edges_union(frame, text_ink_edges(f.st.font, r.text_x, r.baseline, r.text)));
}

// Everything the finer elements leave out: the ground, grid and value
// labels, axis line, frames and crosshair, and what sets them.
DrawnState whole_state(const Graph& g, const Layout& f) {
  DrawnState s;
  widget_drawn_state(g.head, s);
  widget_style_drawn_state(s, g.head, f.st);
  drawn_add_all(s, g.background_colour, g.grid_colour, g.axis_colour, f.lo,
                f.hi, f.p.px, f.p.py, f.p.pw, f.p.ph, g.view_start,
                g.view_count, g.auto_range, g.fixed_min, g.fixed_max,
                g.min_left_margin, g.label_band, g.series_list.size());
  for (const GraphSeries& series : g.series_list)
    drawn_add_all(s, series.name, series.colour, series.series_kind,
                  series.up_colour, series.down_colour);
  return s;
}

}  // namespace

void graph_elements(const Graph& g, std::vector<DrawnElement>& out) {
  out.clear();
  if (!g.head.visible) {
    DrawnState s;
    widget_drawn_state(g.head, s);
    out.push_back({0, std::move(s.bytes), Edges{}});
    return;
  }
  Layout f;
  Graph copy;
  const Graph& next = lay_out(g, f, copy);
  out.push_back({0, whole_state(next, f).bytes, Edges{}});
  for (size_t k = 0; k < next.series_list.size(); ++k) {
    if (next.series_list[k].series_kind == SeriesKind::Line)
      add_line_pieces(next, f, k, out);
    else
      add_candles(next, f, k, out);
  }
  add_time_labels(next, f, out);
  add_legend(next, f, out);
  add_crosshair(next, f, out);
}
