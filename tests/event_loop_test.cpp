// Which widget gets an event, in which order, and what the loop is told to
// do with it; events are built by hand and handed to the dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "app/context.h"
#include "app/event_loop.h"
#include "app/reports.h"
#include "app/sampler.h"
#include "app/table_model.h"
#include "app/urgency.h"
#include "draw/render_mode.h"
#include "shell/options.h"
#include "shell/screenshot.h"
#include "tests/app_window.h"
#include "tests/draw_alone.h"
#include "tests/scoped.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A fresh window with three samples and every widget unfocused.
bool fresh() {
  if (!apptest::fresh_app()) return false;
  apptest::use_fake_sources();
  app.ui.wm_delete_atom = XInternAtom(app.ui.display, "WM_DELETE_WINDOW", False);
  CaptureStdout();
  for (int i = 1; i <= 3; ++i) add_sample(app.history, app.sampler, 10.0 * i, 5.0 * i, i);
  GetCapturedStdout();
  rebuild_views(app.ui, app.history, app.table);
  return true;
}

XEvent key(KeySym sym) {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.display = app.ui.display;
  e.xkey.window = app.ui.window;
  e.xkey.keycode = XKeysymToKeycode(app.ui.display, sym);
  return e;
}

XEvent pointer(int type, int x, int y, unsigned button = 0) {
  XEvent e{};
  e.type = type;
  if (type == MotionNotify) {
    e.xmotion.x = x;
    e.xmotion.y = y;
  } else {
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
  }
  return e;
}

XEvent client_message(Atom first_word, Atom type) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(first_word);
  return e;
}

}  // namespace

// Each button's click runs its own action on the state record: what each
// action alone leaves on the status line tells them apart.
TEST(event_loop_test, buttons_are_bound_to_their_actions) {
  ASSERT_TRUE(fresh());
  bind_button_actions(app);
  const std::pair<Button*, const char*> bound[] = {
      {&app.ui.refresh_button, "watching live..."},
      {&app.ui.stop_button, "stopped"},
      {&app.ui.example_button, "mock data (10 samples)"},
      {&app.ui.selftest_button, "selftest: PASS"}};
  apptest::use_fake_sources();
  for (const auto& [button, status] : bound) {
    SCOPED_TRACE(button->head.text);
    ASSERT_TRUE(button->on_click);
    apptest::captured(button->on_click);
    EXPECT_EQ(app.ui.status_label.head.text, status);
  }
}

// The snapshot copies raise NoExpose; redrawing on it (or on any event
// without a handler) would never let the loop rest.
TEST(event_loop_test, unhandled_event_types_are_ignored) {
  ASSERT_TRUE(fresh());
  const int handled[] = {KeyPress, ButtonPress, ButtonRelease, MotionNotify,
                         Expose, ClientMessage};
  for (int type = KeyPress; type < LASTEvent; ++type) {
    if (std::find(std::begin(handled), std::end(handled), type) != std::end(handled))
      continue;
    XEvent e{};
    e.type = type;
    EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore) << "event type " << type;
  }
}

TEST(event_loop_test, only_wm_delete_window_closes) {
  ASSERT_TRUE(fresh());
  Atom protocols = XInternAtom(app.ui.display, "WM_PROTOCOLS", False);
  Atom focus = XInternAtom(app.ui.display, "WM_TAKE_FOCUS", False);
  XEvent e = client_message(app.ui.wm_delete_atom, protocols);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::close);
  e = client_message(app.ui.wm_delete_atom, focus);  // the type is not compared
  EXPECT_EQ(dispatch_event(app, e), Dispatch::close);
  e = client_message(focus, protocols);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
}

TEST(event_loop_test, only_the_main_window_destroyed_ends_the_loop) {
  ASSERT_TRUE(fresh());
  XEvent e{};
  e.type = DestroyNotify;
  e.xdestroywindow.event = e.xdestroywindow.window = app.ui.window;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::destroyed);
  e.xdestroywindow.window = app.ui.window + 1;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
}

namespace {

XEvent focus_in(Window w) {
  XEvent e{};
  e.xfocus.type = FocusIn;
  e.xfocus.display = app.ui.display;
  e.xfocus.window = w;
  e.xfocus.mode = NotifyNormal;
  e.xfocus.detail = NotifyNonlinear;
  return e;
}

}  // namespace

// The user has come to the window: its call for attention is answered,
// and nothing on it changes.
TEST(event_loop_test, focus_in_of_the_window_clears_the_urgency_hint) {
  ASSERT_TRUE(fresh());
  urgency_raise(app.ui.urgency, app.ui.display, app.ui.window);
  XEvent e = focus_in(app.ui.window + 1);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  EXPECT_TRUE(apptest::window_urgent());
  e.xfocus.type = FocusOut;
  e.xfocus.window = app.ui.window;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  EXPECT_TRUE(apptest::window_urgent());
  e = focus_in(app.ui.window);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  EXPECT_FALSE(apptest::window_urgent());
  EXPECT_FALSE(app.ui.urgency.raised);
  // While the window has the focus there is nobody to call; once it lost
  // the focus there is again.
  urgency_raise(app.ui.urgency, app.ui.display, app.ui.window);
  EXPECT_FALSE(apptest::window_urgent());
  e.xfocus.type = FocusOut;
  e.xfocus.detail = NotifyInferior;  // to a window inside ours: still ours
  dispatch_event(app, e);
  urgency_raise(app.ui.urgency, app.ui.display, app.ui.window);
  EXPECT_FALSE(apptest::window_urgent());
  e.xfocus.detail = NotifyNonlinear;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  urgency_raise(app.ui.urgency, app.ui.display, app.ui.window);
  EXPECT_TRUE(apptest::window_urgent());
  urgency_clear(app.ui.urgency, app.ui.display, app.ui.window);
}

TEST(event_loop_test, expose_without_a_snapshot_redraws) {
  ASSERT_TRUE(fresh());
  presentation.snapshot = Snapshot{};
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.width = 10;
  e.xexpose.height = 10;
  e.xexpose.count = 3;  // every Expose is served, whatever its count
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
}

// The entry takes Return first and the table is rebuilt at once; the first
// focused button then still activates, the later one does not.
TEST(event_loop_test, return_reaches_entry_then_first_focused_button) {
  ASSERT_TRUE(fresh());
  app.ui.top_entry.head.focused = true;
  app.ui.refresh_button.head.focused = true;
  app.ui.stop_button.head.focused = true;
  list_clear(app.ui.sample_table);
  size_t rows_seen = 99;
  int refresh_clicks = 0, stop_clicks = 0;
  app.ui.refresh_button.on_click = [&] {
    ++refresh_clicks;
    rows_seen = app.ui.sample_table.rows.size();
  };
  app.ui.stop_button.on_click = [&] { ++stop_clicks; };
  XEvent e = key(XK_Return);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_EQ(refresh_clicks, 1);
  EXPECT_EQ(stop_clicks, 0);
  EXPECT_EQ(rows_seen, 3u);
}

TEST(event_loop_test, typed_digit_edits_the_entry_and_rebuilds_the_table) {
  ASSERT_TRUE(fresh());
  app.ui.top_entry.head.focused = true;
  entry_set_text(app.ui.top_entry, "");
  app.ui.top_entry.caret = app.ui.top_entry.anchor = 0;
  app.ui.history_graph.head.focused = true;  // the key stops at the entry
  XEvent e = key(XK_2);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_EQ(app.ui.top_entry.head.text, "2");
  EXPECT_EQ(app.table.row_limit, 2);
  EXPECT_EQ(app.ui.sample_table.rows.size(), 2u);
}

TEST(event_loop_test, keys_go_to_the_graph_before_the_table) {
  ASSERT_TRUE(fresh());
  app.ui.history_graph.head.focused = true;
  app.ui.sample_table.head.focused = true;
  XEvent e = key(XK_Right);
  app.ui.history_graph.view_count = 2;  // zoomed in, so Right pans
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_GT(app.ui.history_graph.view_start, 0.0);
  EXPECT_EQ(app.ui.sample_table.selected, 0);
  app.ui.history_graph.head.focused = false;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_EQ(app.ui.sample_table.selected, 1);
  e = key(XK_a);  // nobody wants it
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
}

TEST(event_loop_test, presses_focus_what_they_hit) {
  ASSERT_TRUE(fresh());
  XEvent e = pointer(ButtonPress, 200, 562, 1);  // "Refresh"
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_TRUE(app.ui.refresh_button.pressed);
  EXPECT_FALSE(app.ui.top_entry.head.focused);
  // Button 3 in the graph focuses it but is not taken.
  e = pointer(ButtonPress, 480, 195, 3);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  EXPECT_TRUE(app.ui.history_graph.head.focused);
  e = pointer(ButtonPress, 100, 322 + 18 + 9, 1);  // table row 1
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_EQ(app.ui.sample_table.selected, 1);
  e = pointer(ButtonPress, 945, 660, 1);  // bare window
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
}

TEST(event_loop_test, releases_end_a_click_a_selection_or_a_drag) {
  ASSERT_TRUE(fresh());
  int clicks = 0;
  app.ui.refresh_button.on_click = [&] { ++clicks; };
  XEvent press = pointer(ButtonPress, 200, 562, 1);
  dispatch_event(app, press);
  XEvent release = pointer(ButtonRelease, 200, 562, 1);
  EXPECT_EQ(dispatch_event(app, release), Dispatch::redraw);
  EXPECT_EQ(clicks, 1);

  app.ui.top_entry.selecting = true;
  app.ui.history_graph.dragging = true;
  release = pointer(ButtonRelease, 10, 10, 3);
  EXPECT_EQ(dispatch_event(app, release), Dispatch::ignore);
  EXPECT_TRUE(app.ui.top_entry.selecting);
  release = pointer(ButtonRelease, 10, 10, 1);
  EXPECT_EQ(dispatch_event(app, release), Dispatch::redraw);
  EXPECT_FALSE(app.ui.top_entry.selecting);
  EXPECT_TRUE(app.ui.history_graph.dragging);  // the entry came first
  EXPECT_EQ(dispatch_event(app, release), Dispatch::redraw);
  EXPECT_FALSE(app.ui.history_graph.dragging);
  EXPECT_EQ(dispatch_event(app, release), Dispatch::ignore);
}

TEST(event_loop_test, motion_drags_the_entry_selection_or_hovers_the_graph) {
  ASSERT_TRUE(fresh());
  app.ui.top_entry.head.focused = true;
  app.ui.top_entry.caret = app.ui.top_entry.anchor = 0;
  app.ui.top_entry.selecting = true;
  XEvent e = pointer(MotionNotify, 128, 195);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_EQ(app.ui.top_entry.caret, 2);
  EXPECT_EQ(app.ui.top_entry.anchor, 0);
  EXPECT_FALSE(app.ui.history_graph.hovering);
  app.ui.top_entry.selecting = false;
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_TRUE(app.ui.history_graph.hovering);
  e = pointer(MotionNotify, 945, 660);  // the crosshair goes
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  e = pointer(MotionNotify, 940, 670);  // nothing shows the pointer there
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);
  EXPECT_EQ(app.ui.history_graph.hover_x, 940);
}

// A button held down keeps its face whatever the pointer does, and the
// graph's crosshair goes on following the pointer meanwhile, as it does
// whenever no selection or pan is being dragged.
TEST(event_loop_test, a_held_button_leaves_the_motions_to_the_graph) {
  ASSERT_TRUE(fresh());
  XEvent e = pointer(ButtonPress, 200, 562, 1);  // "Refresh"
  ASSERT_EQ(dispatch_event(app, e), Dispatch::redraw);
  e = pointer(MotionNotify, 210, 562);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::ignore);  // the held face keeps still
  e = pointer(MotionNotify, 300, 200);
  EXPECT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_TRUE(app.ui.history_graph.hovering);
  EXPECT_TRUE(app.ui.refresh_button.pressed);
  e = pointer(ButtonRelease, 900, 660, 1);
  ASSERT_EQ(dispatch_event(app, e), Dispatch::redraw);
  EXPECT_FALSE(app.ui.refresh_button.pressed);
}

namespace {

// The window's lists built for events: the loop lists the window only for
// an event whose dispatch asks for a frame.
int lists_built = 0;

// The loop's handling of one event: the dispatch, then the redraw it asks
// for.
void handle(XEvent e) {
  if (dispatch_event(app, e) != Dispatch::redraw) return;
  ++lists_built;
  redraw_all(app.ui);
}

xfixture::Pixels whole_window() {
  XSync(app.ui.display, False);
  return xfixture::grab(app.ui.display, app.ui.window, 0, 0, 960, 680);
}

struct FrameCase {
  const char* what;
  std::function<void()> act;
  bool drawn;  // the window is drawn again (any request reaches the server)
  bool listed = false;  // handled as an event, it had the window listed
};

// The window holds exactly what a forced full redraw of the same state
// draws.
void expect_as_drawn_afresh() {
  xfixture::Pixels shown = whole_window();
  frame_invalidate(app.ui);
  redraw_all(app.ui);
  xfixture::Pixels full = whole_window();
  ASSERT_TRUE(shown.ok() && full.ok());
  EXPECT_TRUE(shown.words == full.words);
}

// Runs the cases in order; after each, the window must hold exactly what a
// forced full redraw of the same state draws.
void expect_frames(const std::vector<FrameCase>& cases) {
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned long before = XNextRequest(app.ui.display);
    int lists_before = lists_built;
    CaptureStdout();
    c.act();
    GetCapturedStdout();
    EXPECT_EQ(XNextRequest(app.ui.display) != before, c.drawn);
    EXPECT_EQ(lists_built != lists_before, c.listed);
    expect_as_drawn_afresh();
  }
}

XEvent expose() {
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.width = 960;
  e.xexpose.height = 680;
  return e;
}

}  // namespace

// Motion that changes nothing visible costs no drawing at all, and the
// window is not even listed to find that out; everything a user can see
// still repaints at once.
TEST(event_loop_test, unchanged_frames_are_skipped_and_match_a_full_redraw) {
  RenderMode saved = render_mode();
  render_mode() = RenderMode::immediate;  // every Expose asks for a redraw
  for (bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "themed" : "plain");
    scoped::LookGuard look(themed);
    ASSERT_TRUE(fresh());
    if (themed) {
      current_theme = &theme_catalogue[6];
      rounded_style.background = current_theme->colors[slot_background];
      build_styles(app.ui);
      create_widgets(app.ui, app.table);
      rebuild_views(app.ui, app.history, app.table);
    }
    auto ev = [](XEvent e) { return [e] { handle(e); }; };
    expect_frames({
        {"first frame", [] { redraw_all(app.ui); }, true},
        {"pressure band motion", ev(pointer(MotionNotify, 400, 649)), false},
        {"margin motion", ev(pointer(MotionNotify, 400, 671)), false},
        {"more margin motion", ev(pointer(MotionNotify, 405, 675)), false},
        {"over the buttons and the table", ev(pointer(MotionNotify, 200, 400)), false},
        {"over the value labels", ev(pointer(MotionNotify, 40, 200)), false},
        {"onto the graph", ev(pointer(MotionNotify, 300, 200)), true, true},
        {"same graph point", ev(pointer(MotionNotify, 300, 200)), false},
        {"along the graph", ev(pointer(MotionNotify, 310, 200)), true, true},
        {"off the graph", ev(pointer(MotionNotify, 400, 655)), true, true},
        {"press Refresh", ev(pointer(ButtonPress, 200, 562, 1)), true, true},
        {"held, over the graph", ev(pointer(MotionNotify, 300, 200)), true, true},
        {"release Refresh", ev(pointer(ButtonRelease, 200, 562, 1)), true, true},
        {"off the graph again", ev(pointer(MotionNotify, 400, 655)), true, true},
        {"a key nothing takes", ev(key(XK_x)), false},
        {"the window gets the focus", ev(focus_in(app.ui.window)), false},
        {"press the entry", ev(pointer(ButtonPress, 100, 562, 1)), true, true},
        {"drag within the same byte", ev(pointer(MotionNotify, 101, 562)), false},
        {"drag to the text's start", ev(pointer(MotionNotify, 72, 562)), true, true},
        {"drag on, over the graph", ev(pointer(MotionNotify, 60, 200)), false},
        {"release the entry", ev(pointer(ButtonRelease, 72, 562, 1)), false, true},
        {"type a digit", ev(key(XK_5)), true, true},
        {"exposure", ev(expose()), true, true},
        {"start watching", [] { start_live_watch(app); }, true},
        {"a tick", [] {
           apptest::fake.now += 1;
           sample_tick(app);
         }, true},
        {"margin motion after the tick", ev(pointer(MotionNotify, 400, 671)),
         false},
        {"pressure band motion after the tick",
         ev(pointer(MotionNotify, 405, 649)), false},
    });
    current_theme = nullptr;
  }
  render_mode() = saved;
}

namespace {

// A hover, then a drag of a zoomed graph: pointer events as the server
// delivers them from the mouse, queued faster than the loop takes them.
struct Sweep {
  std::vector<int> hover_xs, drag_xs;
  int y = 195;
};

Sweep sweep_of(int hovers, int drags) {
  Sweep s;
  for (int i = 0; i < hovers; ++i) s.hover_xs.push_back(300 + 40 * (i % 2));
  for (int i = 0; i < drags; ++i) s.drag_xs.push_back(300 + 40 * (i % 2));
  s.hover_xs.push_back(470);
  s.drag_xs.push_back(420);
  return s;
}

// Sends the sweep from another client through XTEST and waits until all of
// it is in the application's queue.
void queue_sweep(const Sweep& s) {
  testsupport::Observer o;
  ASSERT_NE(o.d, nullptr);
  ASSERT_TRUE(testsupport::fake_motion(o.d, app.ui.window, 480, s.y));
  XSync(o.d, False);
  XSync(app.ui.display, True);  // what came before is not the test's
  for (int x : s.hover_xs) testsupport::fake_motion(o.d, app.ui.window, x, s.y);
  testsupport::fake_button(o.d, 1, true);
  for (int x : s.drag_xs) testsupport::fake_motion(o.d, app.ui.window, x, s.y);
  testsupport::fake_button(o.d, 1, false);
  XSync(o.d, False);
  XSync(app.ui.display, False);
}

XEvent next_handled() {
  XEvent e{};
  take_next_event(app.ui.display, e);
  handle(e);
  return e;
}

}  // namespace

namespace {

// Sends the motions from another client through XTEST, then handles what
// reaches the window as the loop does, until its queue is empty.
void sweep_and_handle(const std::vector<std::pair<int, int>>& path) {
  testsupport::Observer o;
  ASSERT_NE(o.d, nullptr);
  for (auto [x, y] : path) ASSERT_TRUE(testsupport::fake_motion(o.d, app.ui.window, x, y));
  XSync(o.d, False);
  XSync(app.ui.display, False);
  while (XPending(app.ui.display)) next_handled();
}

}  // namespace

// However the motions of a sweep are taken together, the frame after the
// last one shows the crosshair where that one left it, or none off the
// plot; a sweep that only crosses the graph on its way lists nothing.
TEST(event_loop_test, a_sweep_ends_with_the_crosshair_at_its_last_position) {
  ASSERT_TRUE(fresh());
  redraw_all(app.ui);
  XSelectInput(app.ui.display, app.ui.window, PointerMotionMask);
  XSync(app.ui.display, True);  // what came before is not the test's
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> path;
    bool listed;
  } sweeps[] = {
      {"across the plot, ending on it",
       {{400, 671}, {300, 200}, {500, 180}, {700, 220}, {650, 210}}, true},
      {"on over the plot", {{660, 210}, {700, 150}, {720, 160}}, true},
      {"from the plot down to the margin",
       {{600, 200}, {600, 400}, {600, 671}}, true},
      {"over the plot's edges", {{76, 106}, {932, 106}, {932, 264}}, true},
      {"off its right edge", {{933, 264}, {936, 250}}, true},
      {"from the band over the plot to the margin",
       {{400, 649}, {400, 200}, {410, 672}}, false},
  };
  for (const auto& sweep : sweeps) {
    SCOPED_TRACE(sweep.what);
    int lists_before = lists_built;
    sweep_and_handle(sweep.path);
    EXPECT_EQ(lists_built != lists_before, sweep.listed);
    EXPECT_EQ(app.ui.history_graph.hover_x, sweep.path.back().first);
    EXPECT_EQ(app.ui.history_graph.hover_y, sweep.path.back().second);
    expect_as_drawn_afresh();
  }
  XSelectInput(app.ui.display, app.ui.window, NoEventMask);
}

// Motions queued behind each other are handled as one, at the last
// position: after a sweep of 2000 the crosshair is at the pointer with the
// next frame, and a drag pans exactly as far as it would motion by motion.
// A press or a release between them is handled in its place.
TEST(event_loop_test, queued_motions_are_handled_as_one) {
  ASSERT_TRUE(fresh());
  CaptureStdout();
  for (int i = 4; i <= 60; ++i) add_sample(app.history, app.sampler, i, i, i);
  GetCapturedStdout();
  rebuild_views(app.ui, app.history, app.table);
  Graph& g = app.ui.history_graph;
  graph_zoom(g, 0.25, 0.5);
  XSelectInput(app.ui.display, app.ui.window,
               PointerMotionMask | ButtonPressMask | ButtonReleaseMask);
  const Sweep s = sweep_of(10, 2000);
  queue_sweep(s);

  XEvent e = next_handled();
  ASSERT_EQ(e.type, MotionNotify);
  EXPECT_TRUE(g.hovering);
  EXPECT_EQ(g.hover_x, s.hover_xs.back());
  EXPECT_EQ(g.hover_y, s.y);
  expect_as_drawn_afresh();
  EXPECT_EQ(next_handled().type, ButtonPress);
  ASSERT_TRUE(g.dragging);
  Graph motion_by_motion = g;
  for (int x : s.drag_xs) graph_motion(motion_by_motion, x, s.y);

  e = next_handled();
  ASSERT_EQ(e.type, MotionNotify);
  EXPECT_EQ(g.hover_x, s.drag_xs.back());
  EXPECT_EQ(g.view_start, motion_by_motion.view_start);
  EXPECT_NE(g.view_start, g.drag_view_start);
  expect_as_drawn_afresh();
  EXPECT_EQ(next_handled().type, ButtonRelease);
  EXPECT_FALSE(g.dragging);
  EXPECT_EQ(XPending(app.ui.display), 0);
  XSelectInput(app.ui.display, app.ui.window, NoEventMask);
}

namespace {

constexpr int kHeight = 680;
// The pressure line's label below the summary.
constexpr int kBandX = 20, kBandY = 636, kBandH = 26;

// A line that the 940 px label of the default window has to cut.
PressureLine line_too_long_for_960() {
  PressureLine l;
  l.stall = PressureLine::Stall::known;
  l.some_pct = 25;
  l.full_pct = 10;
  l.full_known = true;
  l.zswap = {CompressedPart::State::known, 1024, 0, false, 0, 0};
  l.zram = {CompressedPart::State::known, 2048, 512, false, 0, 0};
  l.users = PressureLine::Users::known;
  l.top = {{"cc1plus", 2097152, 16}, {"firefox", 1048576, 1}, {"Xorg", 524288, 1}};
  return l;
}

// The line's label text with every part: fitted to a width nothing reaches.
std::string whole_line(const PressureLine& l) {
  return caption_escape(pressure_line_fit(
      l, 1 << 20, [](const std::string& s) { return int(s.size()); }));
}

// Every event the server has for the window, handled as the loop does.
void drain_window_events() {
  XSync(app.ui.display, False);
  while (XPending(app.ui.display)) {
    XEvent e;
    XNextEvent(app.ui.display, &e);
    if (e.xany.window == app.ui.window) handle(e);
  }
}

void resize_to(int width) {
  XResizeWindow(app.ui.display, app.ui.window, unsigned(width), kHeight);
  drain_window_events();
}

xfixture::Pixels window_of(int width) {
  XSync(app.ui.display, False);
  return xfixture::grab(app.ui.display, app.ui.window, 0, 0, width, kHeight);
}

// The main window as main shows it, plain or in a theme, in `mode`, with
// the window's structure and exposures selected; at (-1, -1), so that one
// 1280 px wide lies wholly on the 1280x1024 screen, inside its border.
// Undone, 960 px wide at (20, 20) again, when it goes.
struct WideWindowCase {
  scoped::LookGuard look{false};
  RenderMode saved_mode = render_mode();
  bool ok = false;

  WideWindowCase(const Theme* theme, RenderMode mode) {
    if (!fresh()) return;
    apptest::show_in_look(theme, mode);
    rebuild_views(app.ui, app.history, app.table);
    XSelectInput(app.ui.display, app.ui.window, StructureNotifyMask | ExposureMask);
    XMoveWindow(app.ui.display, app.ui.window, -1, -1);
    drain_window_events();
    app.pressure.line = line_too_long_for_960();
    sampler_refit_line(app);
    ok = true;
  }
  ~WideWindowCase() {
    XMoveResizeWindow(app.ui.display, app.ui.window, 20, 20, 960, kHeight);
    XSelectInput(app.ui.display, app.ui.window, NoEventMask);
    XSync(app.ui.display, True);  // the events of the window's return
    snapshot_follow_size(app.ui.window, 960, kHeight);
    current_theme = nullptr;
    render_mode() = saved_mode;
    app.pressure = PressureWatch{};
  }
};

// Pixels of the wide frame that differ from the 960 px one outside the
// band, and from the bare window right of it.
int off_the_fixed_layout(const xfixture::Pixels& wide,
                         const xfixture::Pixels& narrow, int band_x1,
                         uint32_t background) {
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < wide.width; ++x) {
      bool in_band = x >= kBandX && x < band_x1 && y >= kBandY && y < kBandY + kBandH;
      if (in_band) continue;
      uint32_t want = x < narrow.width ? narrow.word(x, y) : background;
      off += wide.word(x, y) != want;
    }
  return off;
}

}  // namespace

// Only the pressure line stretches: made 1280 px wide, the window gives its
// label all but the last 20 px, the line shows what did not fit at 960, in
// the pixels the label draws alone at that width; everything else keeps
// its place and pixels, the new room is bare, and an exposure there is
// repainted. Made 960 wide again, the window is the same as before.
TEST(event_loop_test, a_wider_window_gives_only_the_pressure_line_more_room) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  const std::pair<const char*, RenderMode> modes[] = {
      {"immediate", RenderMode::immediate},
      {"dirty", RenderMode::dirty},
      {"retained", RenderMode::retained}};
  for (const char* look : {"plain", "nord"})
    for (auto [mode_name, mode] : modes) {
      SCOPED_TRACE(std::string(look) + " " + mode_name);
      const Theme* theme = look == std::string("plain") ? nullptr : find_theme(look);
      WideWindowCase shown(theme, mode);
      ASSERT_TRUE(shown.ok);
      const Label& label = app.ui.pressure_label;
      const std::string all = whole_line(app.pressure.line);
      const std::string at_960 = label.head.text;
      EXPECT_EQ(label.head.x1, 940);
      EXPECT_LT(at_960.size(), all.size());
      xfixture::Pixels narrow = window_of(960);
      ASSERT_TRUE(narrow.ok());

      resize_to(1280);
      EXPECT_EQ(label.head.x1, 1260);
      EXPECT_EQ(label.head.text, all);
      xfixture::Pixels wide = window_of(1280);
      ASSERT_TRUE(wide.ok());
      uint32_t bare = uint32_t(window_background_pixel(app.ui.display, app.ui.screen));
      EXPECT_EQ(off_the_fixed_layout(wide, narrow, 1260, bare), 0);

      // An exposure across the old edge and the band.
      Window cover = xfixture::make_window(app.ui.display, 900, 600, 300, 80,
                                           BlackPixel(app.ui.display, app.ui.screen));
      xfixture::map_and_wait(app.ui.display, cover);
      XDestroyWindow(app.ui.display, cover);
      drain_window_events();
      EXPECT_TRUE(window_of(1280).words == wide.words);

      // The label drawn alone over the bare band.
      XClearArea(app.ui.display, app.ui.window, kBandX, kBandY, 1260 - kBandX, kBandH, False);
      label_draw(app.ui.pressure_label);
      xfixture::Pixels alone = window_of(1280);
      ASSERT_TRUE(alone.ok());
      EXPECT_TRUE(alone.words == wide.words);
      frame_invalidate(app.ui);

      resize_to(960);
      EXPECT_EQ(label.head.x1, 940);
      EXPECT_EQ(label.head.text, at_960);
      EXPECT_TRUE(window_of(960).words == narrow.words);
    }
}

// A window that is already wide when the widgets are made (--geometry,
// fullscreen) has the wide label from the start.
TEST(event_loop_test, widgets_made_on_a_wide_window_have_the_wide_label) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  WideWindowCase shown(nullptr, RenderMode::retained);
  ASSERT_TRUE(shown.ok);
  for (int width : {1280, 700, 960}) {
    SCOPED_TRACE(width);
    XResizeWindow(app.ui.display, app.ui.window, unsigned(width), kHeight);
    XSync(app.ui.display, True);
    create_widgets(app.ui, app.table);
    EXPECT_EQ(app.ui.pressure_label.head.x1, std::max(940, width - 20));
  }
}

// Resized while unmapped, where no exposure follows, the window keeps a
// whole frame of its new size at once: a screenshot then is the whole wide
// window, as it shows when mapped again.
TEST(event_loop_test, a_window_resized_while_unmapped_keeps_its_whole_frame) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  for (RenderMode mode : {RenderMode::dirty, RenderMode::retained}) {
    SCOPED_TRACE(mode == RenderMode::dirty ? "dirty" : "retained");
    WideWindowCase shown(nullptr, mode);
    ASSERT_TRUE(shown.ok);
    XUnmapWindow(app.ui.display, app.ui.window);
    drain_window_events();
    resize_to(1280);
    WindowPicture picture;
    std::string error;
    ASSERT_TRUE(capture_window_picture(app.ui.display, app.ui.window, picture, error))
        << error;
    XMapWindow(app.ui.display, app.ui.window);
    drain_window_events();
    xfixture::Pixels mapped = window_of(1280);
    ASSERT_TRUE(mapped.ok());
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, kHeight);
    int off = 0;
    for (size_t i = 0; i < mapped.words.size(); ++i) {
      const uint8_t* p = &picture.rgb[3 * i];
      off += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != mapped.words[i];
    }
    EXPECT_EQ(off, 0);
  }
}
