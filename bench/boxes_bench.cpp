// The smooth look's boxes as the themed main window draws them: the
// rasterizer on a cache miss, and a cached box blended onto the window.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/app_window.h"
#include "draw/boxes.h"
#include "draw/shapes.h"
#include "tests/box_pixels.h"
#include "tests/boxes_alone.h"
#include "tests/draw_alone.h"

namespace {

// A smooth box of the window as its widget's styled box makes it, and
// whether it is a widget's own face (its corners over the backdrop).
struct RealBox {
  std::string name;
  int x0, y0, w, h;
  int radius;
  Rgb top, bottom, border;
  double strength;
  bool face = true;
};

Rgb face_top(Rgb c) { return lighten(c, rounded_style.highlight); }
Rgb face_bottom(Rgb c) { return darken(c, rounded_style.shade); }

// Buttons keep the small corner whatever their size.
int button_radius(int w, int h, int font_h) {
  int b = std::min(std::max(rounded_style.corner_radius, font_h), 40);
  int r = static_cast<int>(std::lround(b * rounded_style.small_radius_factor));
  return std::max(std::min(r, std::min(w, h) / 2), 0);
}

// Every smooth box of the themed window: graph background, the six table
// header panels (three sizes), the "Top:" entry and the four buttons.
std::vector<RealBox> real_boxes() {
  const Style& st = app.ui.styles.styles[static_cast<size_t>(app.ui.styles.current)];
  int fh = font_height(st.font);
  Rgb face = st.colours[role_face], frame = st.colours[role_frame];
  const Graph& g = app.ui.history_graph;
  const ListView& t = app.ui.sample_table;
  const Entry& e = app.ui.top_entry;
  std::vector<RealBox> boxes;
  Rgb bg = g.background_colour;
  int gw = g.head.x1 - g.head.x0, gh = g.head.y1 - g.head.y0;
  boxes.push_back({"graph_920x190", g.head.x0, g.head.y0, gw, gh,
                   corner_radius_for(gw, gh, fh), face_top(bg),
                   face_bottom(bg), frame, 1.0});
  int cx = t.head.x0 + 2;
  int hh = t.header_height - 1;
  for (const ListColumn& c : t.columns) {
    std::string name =
        "header_" + std::to_string(c.width) + "x" + std::to_string(hh);
    boxes.push_back({name, cx, t.head.y0 + 1, c.width, hh,
                     corner_radius_for(c.width, hh, fh), face_top(face),
                     face_bottom(face), frame, 1.0, false});
    cx += c.width;
  }
  int ew = e.head.x1 - e.head.x0, eh = e.head.y1 - e.head.y0;
  boxes.push_back({"entry_60x34", e.head.x0, e.head.y0, ew, eh,
                   corner_radius_for(ew, eh, fh), face_top(e.face_colour),
                   face_bottom(e.face_colour), frame, 0.5});
  const Button* buttons[] = {&app.ui.refresh_button, &app.ui.stop_button,
                             &app.ui.example_button, &app.ui.selftest_button};
  const char* names[] = {"button_100x34", "button_80x34", "button_180x34",
                         "button_165x34"};
  for (int i = 0; i < 4; ++i) {
    const Widget& b = buttons[i]->head;
    int w = b.x1 - b.x0, h = b.y1 - b.y0;
    boxes.push_back({names[i], b.x0, b.y0, w, h, button_radius(w, h, fh),
                     face_top(face), face_bottom(face), frame, 1.0});
  }
  return boxes;
}

BoxSpec spec_of(const RealBox& b) {
  return BoxSpec{Edges{b.x0, b.y0, b.x0 + b.w, b.y0 + b.h}, b.radius, b.top,
                 b.bottom, b.border, b.strength, nullptr};
}

bool draw(const RealBox& b) {
  auto draw_box = b.face ? draw_smooth_face : draw_smooth_box;
  return draw_box(Canvas{app.ui.display, app.ui.window, app.ui.gc}, spec_of(b));
}

// The list above must be the window's whole set: after drawing exactly
// these boxes, a full redraw may not rasterize anything new.
const std::vector<RealBox>& checked_boxes() {
  static std::vector<RealBox> boxes = [] {
    benchapp::start_app(true);
    std::vector<RealBox> list = real_boxes();
    box_image_cache_clear();
    for (const RealBox& b : list) draw(b);
    size_t known = box_image_cache_size();
    frame_invalidate(app.ui);
    redraw_all(app.ui);
    if (box_image_cache_size() != known) {
      std::fprintf(stderr, "bench: the window draws boxes not listed here\n");
      std::exit(1);
    }
    return list;
  }();
  return boxes;
}

void BM_rasterize_box_alpha(benchmark::State& state) {
  const RealBox& b = checked_boxes()[static_cast<size_t>(state.range(0))];
  BoxParams p = smooth_params(spec_of(b));
  for (auto _ : state) {
    BoxPixels px = rasterize_box_alpha(p);
    benchmark::DoNotOptimize(px.pixels.data());
  }
  state.SetLabel(b.name);
  state.counters["pixels"] = static_cast<double>((b.w + 2 * box_pad(p)) *
                                                 (b.h + 2 * box_pad(p)));
}

// A cache hit: the image composed on the client over the canvas's ground
// alone, and put; the final XSync waits until the server has put it.
void BM_draw_smooth_box_warm(benchmark::State& state) {
  const RealBox& b = checked_boxes()[static_cast<size_t>(state.range(0))];
  benchapp::start_app(true);
  draw(b);
  size_t cached = box_image_cache_size();
  benchx::CpuSplit cpu;
  for (auto _ : state) {
    draw(b);
    XSync(app.ui.display, False);
  }
  cpu.report(state);
  if (box_image_cache_size() != cached) state.SkipWithError("cache miss");
  state.SetLabel(b.name);
}

void all_boxes(benchmark::internal::Benchmark* bm) {
  // graph, headers 70/70/120/120/160/160, entry, four buttons: the first of
  // each size.
  for (int i : {0, 1, 3, 5, 7, 8, 9, 10, 11}) bm->Arg(i);
}

BENCHMARK(BM_rasterize_box_alpha)->Apply(all_boxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_draw_smooth_box_warm)->Apply(all_boxes)->Unit(benchmark::kMicrosecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
