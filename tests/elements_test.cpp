// What the graph and the table draw, element by element: the text bounds,
// which changes damage which part, and on the private X server that a
// frame drawn over the last one clipped to its damage is the fresh frame.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/table_model.h"
#include "draw/clip.h"
#include "draw/damage.h"
#include "draw/damage_testing.h"
#include "draw/text.h"
#include "shell/themes.h"
#include "tests/x_fixture.h"
#include "widgets/graph.h"
#include "widgets/list_view.h"

namespace {

using xfixture::TestWindow;

// One glyph shape for every byte, without a server. The ids stay clear of
// the server's, which key the shared text-width cache too.
XFontStruct fake_font(Font fid, short width, short lbearing, short rbearing,
                      short ascent, short descent) {
  XFontStruct f{};
  f.fid = fid;
  f.min_char_or_byte2 = 0;
  f.max_char_or_byte2 = 255;
  f.min_bounds = XCharStruct{lbearing, rbearing, width, ascent, descent, 0};
  f.max_bounds = f.min_bounds;
  f.ascent = ascent;
  f.descent = descent;
  return f;
}

// A style set of one style with a 6-wide fake font, for tests without X.
StyleSet& fake_styles() {
  static XFontStruct font = fake_font(0x7f000010, 6, 0, 6, 10, 3);
  static StyleSet set = [] {
    StyleSet s;
    Style st;
    st.font = &font;
    st.has_colours = 1;
    st.name = "default";
    s.styles.push_back(st);
    return s;
  }();
  return set;
}

// ---- the application's two views, at the application's places

constexpr int graph_x = 20, graph_y = 100, graph_w = 920, graph_h = 190;
constexpr int table_x = 20, table_y = 300, table_w = 920, table_h = 230;

std::vector<double> last_120(const std::vector<double>& v) {
  size_t first = v.size() > 120 ? v.size() - 120 : 0;
  return {v.begin() + static_cast<long>(first), v.end()};
}

// As the application rebuilds it from the rate histories.
Graph history_graph(StyleSet& set, Display* d, Window w, GC gc,
                    const std::vector<double>& in,
                    const std::vector<double>& out) {
  Graph g;
  graph_create(g, d, d ? DefaultScreen(d) : 0, w, gc, &set, graph_x, graph_y,
               graph_w, graph_h);
  graph_clear_series(g);
  g.view_start = 0;
  g.view_count = 0;
  graph_add_series(g, "swap-in KB/s", Rgb{200, 30, 30}, last_120(in));
  graph_add_series(g, "swap-out KB/s", Rgb{30, 120, 200}, last_120(out));
  g.x_labels = history_x_labels(in.size());
  return g;
}

Graph history_graph(const std::vector<double>& in,
                    const std::vector<double>& out) {
  return history_graph(fake_styles(), nullptr, 0, nullptr, in, out);
}

// The last `shown` samples of the rate histories as table rows.
ListView sample_table(StyleSet& set, Display* d, Window w, GC gc,
                      const std::vector<double>& in,
                      const std::vector<double>& out, size_t shown = 20) {
  ListView l;
  list_create(l, d, d ? DefaultScreen(d) : 0, w, gc, &set, table_x, table_y,
              table_w, table_h);
  list_clear(l);
  sample_table_set_columns(l);
  size_t first = in.size() > shown ? in.size() - shown : 0;
  for (size_t i = first; i < in.size(); ++i) {
    char buf[4][32];
    std::snprintf(buf[0], sizeof buf[0], "%zu", i);
    std::snprintf(buf[1], sizeof buf[1], "%.1f", 0.5 * static_cast<double>(i));
    std::snprintf(buf[2], sizeof buf[2], "%.1f", in[i]);
    std::snprintf(buf[3], sizeof buf[3], "%.1f", out[i]);
    int end = static_cast<int>(i);
    list_add_row(l, {buf[0], buf[1], buf[2], buf[3], ramp_sparkline(in, end),
                     ramp_sparkline(out, end)});
  }
  return l;
}

ListView sample_table(const std::vector<double>& in,
                      const std::vector<double>& out) {
  return sample_table(fake_styles(), nullptr, 0, nullptr, in, out);
}

ElementDamage graph_damage(const Graph& a, const Graph& b) {
  std::vector<DrawnElement> ea, eb;
  graph_elements(a, ea);
  graph_elements(b, eb);
  return elements_damage(ea, eb);
}

ElementDamage list_damage(const ListView& a, const ListView& b) {
  std::vector<DrawnElement> ea, eb;
  list_elements(a, ea);
  list_elements(b, eb);
  return elements_damage(ea, eb);
}

std::vector<double> zeros(size_t n) { return std::vector<double>(n, 0.0); }

// Keys are unique, and only the whole has an empty box.
void expect_well_formed(const std::vector<DrawnElement>& e) {
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e[0].key, 0u);
  EXPECT_TRUE(edges_empty(e[0].box));
  std::set<uint64_t> keys;
  for (const DrawnElement& x : e) {
    EXPECT_TRUE(keys.insert(x.key).second) << "key " << x.key;
    if (x.key != 0) {
      EXPECT_FALSE(edges_empty(x.box)) << "key " << x.key;
    }
  }
}

}  // namespace

// ---- text bounds

TEST(elements_test, text_ink_edges_table) {
  XFontStruct plain = fake_font(0x7f000001, 7, 0, 7, 10, 3);
  XFontStruct leaning = fake_font(0x7f000002, 7, -2, 9, 10, 2);
  leaning.max_bounds.ascent = 12;  // a glyph above the font's ascent
  leaning.descent = 4;             // and a font descent below every glyph
  XFontStruct backwards = fake_font(0x7f000003, -7, 0, 7, 10, 3);
  struct {
    const XFontStruct* font;
    const char* s;
    Edges want;
  } cases[] = {
      {nullptr, "abc", {}},
      {&plain, "", {}},
      {&plain, "abc", {10, 10, 38, 23}},
      {&leaning, "abc", {8, 8, 40, 24}},
      {&backwards, "abc", {-11, 10, 38, 23}},
  };
  for (auto& c : cases)
    EXPECT_EQ(text_ink_edges(c.font, 10, 20, c.s), c.want) << c.s;
}

// ---- the graph

TEST(elements_test, graph_elements_are_well_formed) {
  Graph g = history_graph(zeros(50), zeros(50));
  std::vector<DrawnElement> e;
  graph_elements(g, e);
  expect_well_formed(e);
  // Pieces of two series, the labelled slots' ticks, two legend entries.
  EXPECT_GT(e.size(), 2u * 49u + 2u);
  Graph demo;  // the demo's candles and its moving average
  graph_create(demo, nullptr, 0, 0, nullptr, &fake_styles(), 20, 20, 920, 190);
  graph_elements(demo, e);
  expect_well_formed(e);
  demo.head.visible = false;
  graph_elements(demo, e);
  EXPECT_EQ(e.size(), 1u);
}

// The draw replaces the margin before it places anything.
TEST(elements_test, graph_elements_ignore_the_stored_margin) {
  std::vector<double> big = {0, 5e7, 1e8};
  Graph a = history_graph(big, big);
  Graph b = a;
  b.left_margin = 300;
  std::vector<DrawnElement> ea, eb;
  graph_elements(a, ea);
  graph_elements(b, eb);
  ASSERT_EQ(ea.size(), eb.size());
  for (size_t i = 0; i < ea.size(); ++i) {
    EXPECT_EQ(ea[i].state, eb[i].state);
    EXPECT_EQ(ea[i].box, eb[i].box);
  }
}

TEST(elements_test, graph_new_sample_moving_every_point_covers_the_plot) {
  std::vector<double> in, out;
  for (int i = 0; i < 41; ++i) {
    in.push_back(50 + 40 * std::sin(i * 0.7));
    out.push_back(50 + 40 * std::cos(i * 0.3));
  }
  std::vector<double> in40(in.begin(), in.end() - 1);
  std::vector<double> out40(out.begin(), out.end() - 1);
  Graph a = history_graph(in40, out40), b = history_graph(in, out);
  ElementDamage d = graph_damage(a, b);
  Edges plot = graph_plot_edges(graph_plot(b));
  EXPECT_TRUE(d.whole || edges_within(plot, edges_bounds(d.boxes)));
}

// Swap rates are mostly zero: a growing flat history moves its line and
// its time labels sideways, and leaves the grid and legend alone.
TEST(elements_test, graph_flat_history_growing_damages_a_strip) {
  for (size_t n : {2u, 40u, 119u}) {
    Graph a = history_graph(zeros(n), zeros(n));
    Graph b = history_graph(zeros(n + 1), zeros(n + 1));
    ElementDamage d = graph_damage(a, b);
    EXPECT_FALSE(d.whole) << n;
    auto [lo, hi] = graph_y_range(b);
    int line = graph_value_y(b, 0, lo, hi);
    EXPECT_GE(edges_bounds(d.boxes).y0, line - 12) << n;
    EXPECT_LE(edges_bounds(d.boxes).y1, graph_y + graph_h + 8) << n;
  }
  // Past 120 samples the window slides: only the labels move.
  Graph a = history_graph(zeros(130), zeros(130));
  Graph b = history_graph(zeros(131), zeros(131));
  ElementDamage d = graph_damage(a, b);
  EXPECT_FALSE(d.whole);
  GraphPlot p = graph_plot(b);
  EXPECT_GE(edges_bounds(d.boxes).y0, p.py + p.ph - 2);
  EXPECT_FALSE(edges_empty(edges_bounds(d.boxes)));
}

TEST(elements_test, graph_style_view_and_hover_changes_are_whole) {
  struct {
    const char* what;
    std::function<void(Graph&)> change;
  } cases[] = {
      {"series colour", [](Graph& g) { g.series_list[0].colour = {1, 2, 3}; }},
      {"grid colour", [](Graph& g) { g.grid_colour = {1, 2, 3}; }},
      {"background", [](Graph& g) { g.background_colour = {1, 2, 3}; }},
      {"zoom", [](Graph& g) { graph_zoom(g, 0.8, 0.5); }},
      {"pan", [](Graph& g) {
         g.view_count = 20;
         g.view_start = 3;
       }},
      {"value range", [](Graph& g) { g.series_list[0].values[10] = 1000; }},
      {"focus", [](Graph& g) { g.head.focused = true; }},
      {"geometry", [](Graph& g) { g.head.x1 -= 1; }},
      {"style", [](Graph& g) { g.head.style_name = "other"; }},
  };
  std::vector<double> v;
  for (int i = 0; i < 60; ++i) v.push_back(i % 7);
  for (auto& c : cases) {
    Graph a = history_graph(v, v), b = a;
    c.change(b);
    EXPECT_TRUE(graph_damage(a, b).whole) << c.what;
  }
}

// The crosshair coming, moving and going damages its two lines and its
// readout where they were and are, far less than the plot.
TEST(elements_test, graph_crosshair_damages_its_lines_and_readout) {
  std::vector<double> v;
  for (int i = 0; i < 60; ++i) v.push_back(i % 7);
  Graph base = history_graph(v, v);
  GraphPlot p = graph_plot(base);
  long plot = long(p.pw) * p.ph;
  const int moves[][2] = {{300, 150}, {301, 150}, {301, 180}, {600, 120}, {5, 5}};
  Graph a = base;
  for (const auto& m : moves) {
    Graph b = a;
    graph_motion(b, m[0], m[1]);
    ElementDamage d = graph_damage(a, b);
    EXPECT_FALSE(d.whole) << m[0] << "," << m[1];
    long area = 0;
    for (const Edges& e : edges_disjoint(d.boxes))
      area += long(e.x1 - e.x0) * (e.y1 - e.y0);
    EXPECT_LT(area, plot / 3) << m[0] << "," << m[1];
    a = b;
  }
}

TEST(elements_test, graph_pointer_outside_the_plot_damages_nothing) {
  Graph a = history_graph(zeros(30), zeros(30)), b = a;
  graph_motion(a, 5, 5);
  graph_motion(b, 30, 280);  // in the widget's corner, below the plot
  ElementDamage d = graph_damage(a, b);
  EXPECT_FALSE(d.whole);
  EXPECT_TRUE(edges_empty(edges_bounds(d.boxes)));
}

// ---- the table

namespace {

int row_top(int i) { return table_y + 20 + 18 * i + 2; }

}  // namespace

TEST(elements_test, table_elements_are_well_formed) {
  std::vector<double> v(40, 1.5);
  ListView l = sample_table(v, v);
  std::vector<DrawnElement> e;
  list_elements(l, e);
  expect_well_formed(e);
  int vis = list_visible_rows(l);
  EXPECT_EQ(e.size(), 1u + vis * (1u + 6u));  // bands and six cells each
  for (ListViewMode m : {ListViewMode::Icons, ListViewMode::List,
                         ListViewMode::LargeList}) {
    l.view_mode = m;
    list_elements(l, e);
    EXPECT_EQ(e.size(), 1u);
  }
}

// New samples shift every row up; with steady rates only the sample
// number and time columns read differently.
TEST(elements_test, table_shift_damages_only_the_changed_columns) {
  std::vector<double> v(60, 12.5);
  std::vector<double> v59(59, 12.5);
  ListView a = sample_table(v59, v59), b = sample_table(v, v);
  ElementDamage d = list_damage(a, b);
  EXPECT_FALSE(d.whole);
  EXPECT_GE(edges_bounds(d.boxes).x0, table_x + 2);
  EXPECT_LE(edges_bounds(d.boxes).x1, table_x + 2 + 70 + 70);
  EXPECT_GE(edges_bounds(d.boxes).y0, row_top(0) - 13);
}

TEST(elements_test, table_selection_damages_both_bands) {
  std::vector<double> v(60, 12.5);
  ListView a = sample_table(v, v), b = a;
  a.selected = 2;
  b.selected = 5;
  ElementDamage d = list_damage(a, b);
  EXPECT_FALSE(d.whole);
  EXPECT_LE(edges_bounds(d.boxes).y0, row_top(2));
  EXPECT_GE(edges_bounds(d.boxes).y1, row_top(6));
  EXPECT_GT(edges_bounds(d.boxes).y0, row_top(1));
  EXPECT_LT(edges_bounds(d.boxes).y1, row_top(7));
  EXPECT_LE(edges_bounds(d.boxes).x0, table_x + 2);
  EXPECT_GE(edges_bounds(d.boxes).x1, table_x + table_w - 2);
}

TEST(elements_test, table_structure_changes_are_whole) {
  struct {
    const char* what;
    std::function<void(ListView&)> change;
  } cases[] = {
      {"column width", [](ListView& l) { l.columns[1].width = 71; }},
      {"column name", [](ListView& l) { l.columns[0].name = "N"; }},
      {"no columns", [](ListView& l) { list_clear_columns(l); }},
      {"layout", [](ListView& l) { l.view_mode = ListViewMode::List; }},
      {"scroll", [](ListView& l) { l.top_row = 1; }},
      {"selection colour", [](ListView& l) { l.selection_colour = {1, 2, 3}; }},
      {"grid colour", [](ListView& l) { l.grid_colour = {1, 2, 3}; }},
      {"disabled", [](ListView& l) { l.head.enabled = false; }},
      {"row height", [](ListView& l) { l.row_height = 19; }},
      {"height", [](ListView& l) { l.head.y1 += 18; }},
  };
  std::vector<double> v(40, 3);
  for (auto& c : cases) {
    ListView a = sample_table(v, v), b = a;
    c.change(b);
    EXPECT_TRUE(list_damage(a, b).whole) << c.what;
  }
  ListView a = sample_table(v, v), b = a;  // a row beyond the shown ones
  b.rows.back()[0] = "changed";
  ElementDamage d = list_damage(a, b);
  EXPECT_FALSE(d.whole);
  EXPECT_TRUE(edges_empty(edges_bounds(d.boxes)));
}

// ---- on the server: a clipped redraw over the last frame is exact

namespace {

constexpr unsigned long ground = 0x808080;  // widget_window_open's

// The graph above the table, as in the application's window.
TestWindow& canvas() {
  static TestWindow t = [] {
    TestWindow t;
    if (!xfixture::widget_window_open(t, 960, 560)) t.d = nullptr;
    return t;
  }();
  return t;
}

xfixture::Pixels whole_window() {
  TestWindow& t = canvas();
  return xfixture::grab(t, 0, 0, t.width, t.height);
}

std::string first_difference(const xfixture::Pixels& got,
                             const xfixture::Pixels& want, const Edges& box) {
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (got.word(x, y) != want.word(x, y)) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "(%d, %d) is %06x, fresh %06x; damage [%d,%d)x[%d,%d)",
                      x, y, got.word(x, y), want.word(x, y), box.x0, box.x1,
                      box.y0, box.y1);
        return buf;
      }
  return "";
}

struct Redraw {
  bool whole = false;
  bool changed = false;  // the two states draw differently
};

// Draws `before`, then `after` over it with the frame clipped to their
// damage (the ground cleared there first), and compares the window with
// `after` drawn alone on fresh ground.
template <class W>
Redraw expect_clipped_redraw_exact(
    W before, W after, void (*draw)(W&),
    void (*elements)(const W&, std::vector<DrawnElement>&)) {
  TestWindow& t = canvas();
  std::vector<DrawnElement> ea, eb;
  elements(before, ea);
  elements(after, eb);
  ElementDamage d = elements_damage(ea, eb);
  Edges box = d.whole ? Edges{0, 0, t.width, t.height} : edges_bounds(d.boxes);
  std::vector<Edges> clip = d.whole ? std::vector<Edges>{box} : edges_disjoint(d.boxes);
  W fresh = after;
  xfixture::test_window_fill(t, ground);
  draw(fresh);
  xfixture::Pixels want = whole_window();
  xfixture::test_window_fill(t, ground);
  draw(before);
  xfixture::Pixels old = whole_window();
  frame_clip_set(t.d, t.gc, clip);
  XSetForeground(t.d, t.gc, ground);
  XFillRectangle(t.d, t.w, t.gc, 0, 0, t.width, t.height);
  draw(after);
  frame_clip_clear(t.d, t.gc);
  xfixture::Pixels got = whole_window();
  EXPECT_TRUE(got.ok() && want.ok());
  EXPECT_EQ(first_difference(got, want, box), "");
  return {d.whole, old.words != want.words};
}

Redraw graph_redraw(const Graph& a, const Graph& b) {
  return expect_clipped_redraw_exact<Graph>(a, b, graph_draw, graph_elements);
}

Redraw table_redraw(const ListView& a, const ListView& b) {
  return expect_clipped_redraw_exact<ListView>(a, b, list_draw, list_elements);
}

// The history one sample earlier.
std::vector<double> without_last(const std::vector<double>& v) {
  return {v.begin(), v.end() - 1};
}

// Mostly idle swap with bursts, as the sampler sees it.
std::vector<double> rates(std::mt19937& rng, size_t n) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v;
  for (size_t i = 0; i < n; ++i) v.push_back(u(rng) < 0.5 ? 0 : 600 * u(rng));
  return v;
}

// Every pair in the plain look and in the rounded one.
class elements_x_test : public xfixture::DrawTest,
                        public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    current_theme = nullptr;
    rounded_style = RoundedStyle{};
    rounded_style.enabled = GetParam();
    ASSERT_NE(canvas().d, nullptr);
  }
  void TearDown() override { current_theme = saved_theme_; }
  const Theme* saved_theme_ = current_theme;
  xfixture::ErrorWatch watch_;
};

Graph x_graph(const std::vector<double>& in, const std::vector<double>& out) {
  TestWindow& t = canvas();
  return history_graph(t.set, t.d, t.w, t.gc, in, out);
}

ListView x_table(const std::vector<double>& in, const std::vector<double>& out,
                 size_t shown = 20) {
  TestWindow& t = canvas();
  return sample_table(t.set, t.d, t.w, t.gc, in, out, shown);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(looks, elements_x_test,
                         ::testing::Values(false, true),
                         [](const auto& look) {
                           return look.param ? "rounded" : "plain";
                         });

TEST_P(elements_x_test, text_ink_stays_inside_its_edges) {
  TestWindow& t = canvas();
  for (const char* name : {"fixed", xfixture::fixed_13}) {
    XFontStruct* font = load_font(t.d, name);
    ASSERT_NE(font, nullptr);
    XSetFont(t.d, t.gc, font->fid);
    for (const char* s : {"Wg|_", "0s", "swap-in KB/s 12.5", "@#$%&jpqy"}) {
      xfixture::test_window_fill(t, 0xffffff);
      XSetForeground(t.d, t.gc, 0);
      XDrawString(t.d, t.w, t.gc, 40, 60, s, static_cast<int>(strlen(s)));
      Edges box = text_ink_edges(font, 40, 60, s);
      xfixture::Pixels p = xfixture::grab(t, 0, 0, 400, 120);
      ASSERT_TRUE(p.ok());
      int ink = 0, outside = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          if (p.word(x, y) == 0xffffff) continue;
          ++ink;
          outside += !edges_within(Edges{x, y, x + 1, y + 1}, box);
        }
      EXPECT_GT(ink, 0) << name << " " << s;
      EXPECT_EQ(outside, 0) << name << " " << s;
    }
  }
}

TEST_P(elements_x_test, graph_flat_history_growing) {
  for (size_t n : {2u, 3u, 17u, 60u, 118u, 119u, 120u, 121u, 135u}) {
    Redraw r = graph_redraw(x_graph(zeros(n), zeros(n)),
                            x_graph(zeros(n + 1), zeros(n + 1)));
    EXPECT_FALSE(r.whole) << n;
    EXPECT_TRUE(r.changed) << n;
  }
}

TEST_P(elements_x_test, graph_varying_history_growing) {
  std::mt19937 rng(7);
  int partial = 0;
  for (int pair = 0; pair < 16; ++pair) {
    size_t n = std::uniform_int_distribution<size_t>(2, 150)(rng);
    std::vector<double> in = rates(rng, n + 1), out = rates(rng, n + 1);
    if (pair % 4 == 0) in[n / 2] = std::numeric_limits<double>::quiet_NaN();
    Redraw r = graph_redraw(x_graph(without_last(in), without_last(out)),
                            x_graph(in, out));
    partial += !r.whole;
  }
  EXPECT_GT(partial, 0);
}

// A steady window: one sample redrawn (a late correction) moves two pieces.
TEST_P(elements_x_test, graph_one_sample_changes) {
  std::mt19937 rng(11);
  for (int pair = 0; pair < 12; ++pair) {
    std::vector<double> in = rates(rng, 120), out = rates(rng, 120);
    in[0] = 0;
    in[1] = 700;  // pins the value range
    Graph a = x_graph(in, out);
    // The newest sample also rewrites its legend entry, far to the left.
    std::uniform_int_distribution<size_t> slot(2, 119);
    size_t i = pair < 2 ? 119 : slot(rng);
    in[i] = 650 * std::uniform_real_distribution<double>(0, 1)(rng);
    Graph b = x_graph(in, out);
    graph_motion(a, 25, 105);  // the pointer rests outside the plot
    graph_motion(b, 25, 105);
    Redraw r = graph_redraw(a, b);
    EXPECT_FALSE(r.whole);
  }
}

TEST_P(elements_x_test, graph_candles_and_bars_change) {
  TestWindow& t = canvas();
  std::mt19937 rng(5);
  for (SeriesKind kind : {SeriesKind::Candles, SeriesKind::OhlcBars}) {
    int changed = 0;
    for (int pair = 0; pair < 6; ++pair) {
      Graph a;
      graph_create(a, t.d, t.scr, t.w, t.gc, &t.set, graph_x, graph_y, graph_w,
                   graph_h);
      a.series_list[0].series_kind = kind;
      Graph b = a;
      std::vector<Candle>& c = b.series_list[0].candles;
      size_t i = std::uniform_int_distribution<size_t>(1, c.size() - 2)(rng);
      if (pair % 2)
        std::swap(c[i].open, c[i].close);  // the other colour, other ticks
      else
        c[i].close = c[i].open + (c[i].close - c[i].open) * 0.25;
      changed += graph_redraw(a, b).changed;
    }
    EXPECT_GE(changed, 4);
    Graph a;  // zoomed in, the slot cut by the plot's left edge
    graph_create(a, t.d, t.scr, t.w, t.gc, &t.set, graph_x, graph_y, graph_w,
                 graph_h);
    a.series_list[0].series_kind = kind;
    a.view_start = 10.5;
    a.view_count = 12;
    Graph b = a;
    b.series_list[0].candles[10].close += 0.5;
    b.series_list[1].values[10] += 0.3;
    graph_redraw(a, b);
  }
}

TEST_P(elements_x_test, graph_pointer_moves) {
  std::vector<double> v = {0, 40, 10, 80, 5, 60};
  Graph a = x_graph(v, v), b = a;
  graph_motion(a, 25, 105);
  graph_motion(b, 30, 280);  // both outside the plot: nothing to draw
  EXPECT_FALSE(graph_redraw(a, b).whole);
  // The crosshair comes, moves along each axis and across, and goes; each
  // frame drawn only where it damages is the frame drawn whole.
  const int moves[][2] = {{400, 200}, {401, 200}, {401, 150}, {120, 260},
                          {900, 110}, {30, 280}};
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m[0]) + "," + std::to_string(m[1]));
    a = b;
    graph_motion(b, m[0], m[1]);
    Redraw r = graph_redraw(a, b);
    EXPECT_FALSE(r.whole);
    EXPECT_TRUE(r.changed);
  }
}

TEST_P(elements_x_test, table_rows_shifting) {
  std::mt19937 rng(3);
  int partial = 0;
  for (int pair = 0; pair < 12; ++pair) {
    size_t n = std::uniform_int_distribution<size_t>(0, 40)(rng);
    std::vector<double> in = rates(rng, n + 1), out = rates(rng, n + 1);
    if (pair % 3 == 0) std::fill(in.begin(), in.end(), 0.0);
    size_t shown = pair % 2 ? 20 : 5;  // more rows than fit, or fewer
    ListView a = x_table(without_last(in), without_last(out), shown);
    ListView b = x_table(in, out, shown);
    Redraw r = table_redraw(a, b);
    partial += !r.whole;
  }
  EXPECT_EQ(partial, 12);
}

TEST_P(elements_x_test, table_selection_and_styles) {
  std::mt19937 rng(9);
  std::vector<double> in = rates(rng, 30), out = rates(rng, 30);
  for (int pair = 0; pair < 8; ++pair) {
    ListView a = x_table(in, out), b = a;
    a.selected = std::uniform_int_distribution<int>(0, 12)(rng);
    b.selected = std::uniform_int_distribution<int>(0, 12)(rng);
    if (pair % 2) b.rows[static_cast<size_t>(b.selected)][4] = "@@@@@@@@";
    EXPECT_FALSE(table_redraw(a, b).whole);
  }
  // A frame three wide reaches further past each grid line.
  TestWindow& t = canvas();
  if (find_style(t.set, "wide").name != "wide")
    add_style(t.set, "wide", {240, 240, 240}, {200, 200, 200}, {0, 0, 0},
              {0, 0, 0}, 0, 3, xfixture::fixed_13);
  ListView a = x_table(in, out), b = a;
  a.head.style_name = b.head.style_name = "wide";
  a.selected = 3;
  b.selected = 4;
  b.rows[7][2] = "12345.6";
  EXPECT_FALSE(table_redraw(a, b).whole);
  for (size_t n : {0u, 3u}) {  // a row comes, under its wide grid line
    std::vector<double> in_a(in.begin(), in.begin() + static_cast<long>(n));
    std::vector<double> in_b(in.begin(), in.begin() + static_cast<long>(n + 1));
    ListView grown_a = x_table(in_a, in_a), grown_b = x_table(in_b, in_b);
    grown_a.head.style_name = grown_b.head.style_name = "wide";
    EXPECT_FALSE(table_redraw(grown_a, grown_b).whole);
  }
  // A cell shortened to a narrow column: its first digit still shows.
  a = x_table(in, out);
  a.columns[2].width = 34;
  a.rows[5][2] = "377.7";
  b = a;
  b.rows[5][2] = "977.7";
  EXPECT_FALSE(table_redraw(a, b).whole);
}
