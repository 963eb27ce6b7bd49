// The main window's twelve widgets: rectangles, texts, theme colours, and
// what a full redraw puts on the screen of the private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/context.h"
#include "app/context_testing.h"
#include "app/sampler.h"
#include "draw/damage.h"
#include "draw/render_mode.h"
#include "shell/options.h"
#include "shell/themes.h"
#include "tests/app_window.h"
#include "tests/scoped.h"

using apptest::pixel_at;

namespace {

struct Expect {
  const Widget* head;
  const char* kind;
  int x, y, w, h;
  const char* text;
};

void expect_rect(const Expect& e) {
  const Widget& w = *e.head;
  EXPECT_EQ(w.kind, e.kind) << e.text;
  EXPECT_EQ(w.x0, e.x) << e.text;
  EXPECT_EQ(w.y0, e.y) << e.text;
  EXPECT_EQ(w.x1 - w.x0, e.w) << e.text;
  EXPECT_EQ(w.y1 - w.y0, e.h) << e.text;
  EXPECT_EQ(w.text, e.text);
  EXPECT_EQ(w.display, app.ui.display);
  EXPECT_EQ(w.window, app.ui.window);
  EXPECT_EQ(w.styles, &app.ui.styles);
}

// Dark text pixels anywhere in a row band of the window.
int dark_pixels(int x0, int x1, int y0, int y1) {
  std::vector<uint32_t> px =
      xfixture::read_pixels(app.ui.display, app.ui.window, x0, y0, x1 - x0, y1 - y0);
  if (px.empty()) return -1;
  int n = 0;
  for (uint32_t p : px) n += (p & 0xff) < 100;
  return n;
}

std::string quiet_start() { return apptest::captured(start_live_watch); }

}  // namespace

TEST(context_test, twelve_widgets_at_their_places) {
  ASSERT_TRUE(apptest::fresh_app());
  const Expect widgets[] = {
      {&app.ui.title_label.head, "GtkLabel", 20, 12, 920, 26,
       "pagetrace -- swap in/out history graph"},
      {&app.ui.status_label.head, "GtkLabel", 20, 40, 920, 26,
       "starting live watch..."},
      {&app.ui.counters_label.head, "GtkLabel", 20, 68, 920, 26, ""},
      {&app.ui.history_graph.head, "XGraph", 20, 100, 920, 190, "Graph"},
      {&app.ui.sample_table.head, "TListView", 20, 300, 920, 230, "TListView"},
      {&app.ui.top_label.head, "GtkLabel", 20, 545, 45, 34, "Top:"},
      {&app.ui.top_entry.head, "GtkEntry", 70, 545, 60, 34, "20"},
      {&app.ui.refresh_button.head, "GtkButton", 150, 545, 100, 34, "Refresh"},
      {&app.ui.stop_button.head, "GtkButton", 260, 545, 80, 34, "Stop"},
      {&app.ui.example_button.head, "GtkButton", 350, 545, 180, 34,
       "Show example data"},
      {&app.ui.selftest_button.head, "GtkButton", 540, 545, 165, 34,
       "Run selftest"},
      {&app.ui.summary_label.head, "GtkLabel", 20, 600, 920, 28, ""},
  };
  for (const Expect& e : widgets) expect_rect(e);

  EXPECT_TRUE(app.ui.history_graph.series_list.empty());
  EXPECT_EQ(app.ui.history_graph.view_start, 0);
  EXPECT_EQ(app.ui.history_graph.view_count, 0);
  const char* names[] = {"SAMPLE", "T(s)", "IN KB/s", "OUT KB/s", "SPARK-IN",
                         "SPARK-OUT"};
  const int widths[] = {70, 70, 120, 120, 160, 160};
  ASSERT_EQ(app.ui.sample_table.columns.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(app.ui.sample_table.columns[k].name, names[k]);
    EXPECT_EQ(app.ui.sample_table.columns[k].width, widths[k]);
  }
  EXPECT_EQ(app.ui.top_entry.placeholder, "");
  EXPECT_EQ(app.ui.top_entry.caret, 2);
  EXPECT_FALSE(app.ui.refresh_button.on_click);
  // Without a theme the constructors' colours stay.
  EXPECT_EQ(app.ui.history_graph.background_colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(app.ui.sample_table.background_colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(app.ui.top_entry.face_colour, (Rgb{255, 255, 255}));
}

TEST(context_test, theme_colours) {
  ASSERT_TRUE(apptest::open_window());
  for (int i = 0; i < theme_count; ++i) {
    const Theme& t = theme_catalogue[i];
    current_theme = &t;
    build_styles(app.ui);
    create_widgets(app.ui, app.table);
    const Rgb* c = t.colors;
    EXPECT_EQ(app.ui.history_graph.background_colour, c[slot_background]) << t.id;
    EXPECT_EQ(app.ui.history_graph.grid_colour, c[slot_border]) << t.id;
    EXPECT_EQ(app.ui.history_graph.axis_colour, c[slot_muted]) << t.id;
    EXPECT_EQ(app.ui.sample_table.background_colour, c[slot_surface]) << t.id;
    EXPECT_EQ(app.ui.sample_table.selection_colour, c[slot_selection]) << t.id;
    EXPECT_EQ(app.ui.sample_table.grid_colour, c[slot_border]) << t.id;
    EXPECT_EQ(app.ui.sample_table.disabled_colour, c[slot_text]) << t.id;
    EXPECT_EQ(app.ui.top_entry.face_colour, c[slot_surface]) << t.id;
  }
  current_theme = nullptr;
}

TEST(context_test, first_frame_shows_table_header_and_buttons) {
  ASSERT_TRUE(apptest::fresh_app());
  apptest::use_fake_sources();
  quiet_start();
  const Rgb face{225, 225, 225}, white{255, 255, 255};
  // One header panel per column, right of its caption.
  int x = 22;
  for (const ListColumn& c : app.ui.sample_table.columns) {
    x += c.width;
    EXPECT_EQ(pixel_at(x - 4, 310), face) << c.name;
  }
  EXPECT_GT(dark_pixels(22, 92, 302, 319), 0) << "no SAMPLE caption";
  // The demonstration rows are gone before the first frame.
  EXPECT_EQ(pixel_at(400, 400), white);
  EXPECT_EQ(dark_pixels(22, 938, 322, 528), 0);
  for (const Button* b : {&app.ui.refresh_button, &app.ui.stop_button,
                          &app.ui.example_button, &app.ui.selftest_button}) {
    EXPECT_EQ(pixel_at(b->head.x0 + 6, 562), face) << b->head.text;
    EXPECT_EQ(pixel_at(b->head.x0 + 6, 548), face) << b->head.text;
    EXPECT_GT(dark_pixels(b->head.x0 + 8, b->head.x1 - 8, 550, 575), 0)
        << b->head.text;
  }
  EXPECT_EQ(pixel_at(145, 562), white);
  EXPECT_GT(dark_pixels(20, 940, 12, 38), 0) << "title";
  EXPECT_GT(dark_pixels(20, 940, 40, 66), 0) << "status";
  EXPECT_GT(dark_pixels(20, 940, 68, 94), 0) << "counters";
  EXPECT_GT(dark_pixels(20, 940, 600, 628), 0) << "summary";
  EXPECT_GT(dark_pixels(20, 65, 545, 579), 0) << "Top:";
  EXPECT_GT(dark_pixels(72, 128, 547, 577), 0) << "entry text";
  app.sources = CounterSources{};
}

TEST(context_test, redraw_clears_the_changing_lines) {
  ASSERT_TRUE(apptest::fresh_app());
  apptest::use_fake_sources();
  quiet_start();
  std::string wide(100, 'W');
  app.ui.status_label.head.text = wide;
  app.ui.counters_label.head.text = wide;
  app.ui.summary_label.head.text = wide;
  app.ui.top_entry.head.text = "88888888";
  redraw_all(app.ui);
  EXPECT_GT(dark_pixels(200, 700, 40, 66), 0);
  app.ui.status_label.head.text = "W";
  app.ui.counters_label.head.text = "";
  app.ui.summary_label.head.text = "W";
  entry_set_text(app.ui.top_entry, "");
  redraw_all(app.ui);
  // Nothing of the longer texts is left behind.
  EXPECT_EQ(dark_pixels(60, 940, 40, 66), 0);
  EXPECT_EQ(dark_pixels(20, 940, 68, 94), 0);
  EXPECT_EQ(dark_pixels(60, 940, 600, 628), 0);
  app.sources = CounterSources{};
}

TEST(context_test, example_rows_on_screen) {
  ASSERT_TRUE(apptest::fresh_app());
  apptest::use_fake_sources();
  quiet_start();
  apptest::captured(load_example_data);
  const int body = 300 + 20 + 2, rh = 18;
  for (int r = 0; r < 10; ++r)
    EXPECT_GT(dark_pixels(22, 92, body + r * rh, body + (r + 1) * rh), 0) << r;
  EXPECT_EQ(dark_pixels(22, 938, body + 10 * rh + 1, 528), 0);
  app.sources = CounterSources{};
}

TEST(context_test, themed_table_and_entry_faces) {
  ASSERT_TRUE(apptest::fresh_app());
  const Theme* t = &theme_catalogue[0];
  current_theme = t;
  build_styles(app.ui);
  create_widgets(app.ui, app.table);
  apptest::use_fake_sources();
  quiet_start();
  EXPECT_EQ(pixel_at(400, 450), t->colors[slot_surface]);
  EXPECT_EQ(pixel_at(60, 310), t->colors[slot_surface]);  // default face
  current_theme = nullptr;
  app.sources = CounterSources{};
}

// Shadows and rounded corners blend into what lies under them; a frame
// drawn over the previous one must not darken them further.
TEST(context_test, themed_frames_do_not_accumulate_shadows) {
  ASSERT_TRUE(apptest::fresh_app());
  scoped::LookGuard look(true);
  const Theme* t = &theme_catalogue[6];  // nord
  current_theme = t;
  rounded_style.background = t->colors[slot_background];
  build_styles(app.ui);
  create_widgets(app.ui, app.table);
  apptest::use_fake_sources();
  quiet_start();
  // Below and beside the buttons, beside the graph, at a button corner.
  const int spots[][2] = {{200, 583}, {200, 590}, {145, 560}, {10, 200},
                          {150, 545}, {945, 150}};
  std::vector<Rgb> first;
  for (const auto& s : spots) first.push_back(pixel_at(s[0], s[1]));
  for (int i = 0; i < 40; ++i) {
    frame_invalidate(app.ui);  // really draw the unchanged frame again
    redraw_all(app.ui);
  }
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(pixel_at(spots[i][0], spots[i][1]), first[i])
        << spots[i][0] << "," << spots[i][1];
  // The shadow is really there: darker than the bare window, not black.
  Rgb under = pixel_at(200, 583), bare = pixel_at(955, 675);
  EXPECT_LT(under.r + under.g + under.b, bare.r + bare.g + bare.b);
  EXPECT_GT(under.r + under.g + under.b, 0);
  current_theme = nullptr;
  app.sources = CounterSources{};
}

TEST(context_test, retained_snapshot_holds_the_finished_frame) {
  ASSERT_TRUE(apptest::fresh_app());
  apptest::use_fake_sources();
  RenderMode saved = render_mode();
  render_mode() = RenderMode::retained;
  presentation.snapshot.exposed_once = true;
  quiet_start();
  ASSERT_TRUE(presentation.snapshot.valid);
  ASSERT_NE(presentation.snapshot.pixmap, 0u);
  xfixture::Pixels frame =
      xfixture::grab(app.ui.display, presentation.snapshot.pixmap, 0, 0, 960, 680);
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame.word(60, 310), 0xe1e1e1u);
  EXPECT_EQ(frame.word(400, 400), 0xffffffu);
  render_mode() = saved;
  app.sources = CounterSources{};
}

// The pressure line in the band below the summary, in its label's text
// colour, in the plain look and a theme; nothing of it past the label.
TEST(context_test, pressure_line_drawn_below_the_summary) {
  for (const Theme* theme : {static_cast<const Theme*>(nullptr), find_theme("nord")}) {
    SCOPED_TRACE(theme ? theme->id : "plain");
    ASSERT_TRUE(apptest::fresh_app());
    current_theme = theme;
    apply_theme_style(theme);
    XSetWindowBackground(app.ui.display, app.ui.window,
                         window_background_pixel(app.ui.display, app.ui.screen));
    XClearWindow(app.ui.display, app.ui.window);
    build_styles(app.ui);
    create_widgets(app.ui, app.table);
    apptest::use_fake_sources();
    quiet_start();
    apptest::captured(load_example_data);
    frame_invalidate(app.ui);
    redraw_all(app.ui);
    EXPECT_EQ(app.ui.pressure_label.head.text, "pressure: not sampled for example data");
    Style st = widget_style_now(app.ui.pressure_label.head);
    Rgb ink = st.colours[role_text];
    xfixture::Pixels band = xfixture::grab(app.ui.display, app.ui.window, 0, 630, 960, 40);
    ASSERT_TRUE(band.ok());
    EXPECT_GT(band.count(ink, 20, 6, 940, 32), 50);
    EXPECT_EQ(band.count(ink, 0, 0, 20, 40) + band.count(ink, 940, 0, 960, 40), 0);
    current_theme = nullptr;
    apply_theme_style(nullptr);
    app.sources = CounterSources{};
  }
}

// The table holds every widget of the window once; the ground lies under
// all of the window but the widgets whose lists say they paint their whole
// rectangle: the graph, the table and the buttons.
TEST(context_test, one_table_of_widgets_and_the_ground_their_lists_leave) {
  ASSERT_TRUE(apptest::fresh_app());
  std::vector<const Widget*> heads;
  for (const WindowPart& p : window_parts(app.ui))
    heads.push_back(std::visit([](auto* w) -> const Widget* { return &w->head; }, p.widget));
  const std::vector<const Widget*> all = {
      &app.ui.title_label.head,    &app.ui.status_label.head,   &app.ui.counters_label.head,
      &app.ui.history_graph.head,  &app.ui.sample_table.head,   &app.ui.top_label.head,
      &app.ui.top_entry.head,      &app.ui.refresh_button.head, &app.ui.stop_button.head,
      &app.ui.example_button.head, &app.ui.selftest_button.head, &app.ui.summary_label.head,
      &app.ui.pressure_label.head};
  EXPECT_EQ(heads, all);
  PaintList list;
  window_paint(app.ui, list);
  std::vector<Edges> ground;
  for (const PaintItem& it : list.items) {
    if (it.op != PaintOp::clear) break;  // the ground comes first
    ground.push_back(it.rect);
  }
  ASSERT_FALSE(ground.empty());
  for (const PaintItem& it : list.items)
    if (it.op == PaintOp::clear) {
      EXPECT_TRUE(std::find(ground.begin(), ground.end(), it.rect) != ground.end());
    }
  const Widget* whole[] = {&app.ui.history_graph.head, &app.ui.sample_table.head,
                           &app.ui.refresh_button.head, &app.ui.stop_button.head,
                           &app.ui.example_button.head, &app.ui.selftest_button.head};
  for (const Widget* w : all) {
    Edges r{w->x0, w->y0, w->x1, w->y1};
    bool covered = std::find(std::begin(whole), std::end(whole), w) != std::end(whole);
    bool meets = false;
    for (const Edges& g : ground) meets |= edges_meet(g, r);
    EXPECT_EQ(meets, !covered) << w->text;
    if (!covered) {
      EXPECT_TRUE(edges_outside(r, ground).empty()) << w->text;
    }
  }
}
