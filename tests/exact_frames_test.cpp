// The whole main window, grabbed from the private X server: the same state
// gives the same picture however many frames came before it, wherever the
// window has been, and no widget draws outside its own rectangle.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/context_testing.h"
#include "app/event_loop.h"
#include "app/sampler.h"
#include "app/table_model.h"
#include "draw/boxes.h"
#include "draw/paint.h"
#include "draw/render_mode.h"
#include "draw/shapes.h"
#include "shell/options.h"
#include "tests/app_window.h"
#include "tests/scoped.h"

namespace {

constexpr int kWidth = 960, kHeight = 680;
constexpr RenderMode kModes[] = {RenderMode::immediate, RenderMode::dirty,
                                 RenderMode::retained};

const char* mode_name(RenderMode m) {
  return m == RenderMode::immediate ? "immediate"
         : m == RenderMode::dirty   ? "dirty"
                                    : "retained";
}

// The window as main builds it for `theme` (none: the plain look), showing
// the example data, in render mode `mode`.
struct ShownWindow {
  scoped::LookGuard look{false};
  RenderMode saved_mode = render_mode();

  ShownWindow(const Theme* theme, RenderMode mode) {
    if (!apptest::open_window()) return;
    XSelectInput(app.ui.display, app.ui.window, StructureNotifyMask | ExposureMask);
    apptest::show_in_look(theme, mode);
    bind_button_actions(app);
    apptest::captured(load_example_data);
    drain_events();
  }
  ~ShownWindow() {
    current_theme = nullptr;
    render_mode() = saved_mode;
    XMoveWindow(app.ui.display, app.ui.window, 20, 20);
    XSync(app.ui.display, False);
  }

  // Hands every queued event of the window, and every report on a copy
  // into the snapshot, to the loop's dispatch, as the loop does; another
  // window's events are not the program's.
  void drain_events() {
    XSync(app.ui.display, False);
    XEvent ev;
    while (XPending(app.ui.display)) {
      XNextEvent(app.ui.display, &ev);
      bool ours = ev.xany.window == app.ui.window || ev.type == NoExpose ||
                  ev.type == GraphicsExpose;
      if (ours && dispatch_event(app, ev) == Dispatch::redraw) redraw_all(app.ui);
    }
  }
};

// One pointer motion at (x, y), handled as the event loop handles it, but
// always drawn: a frame the window already shows would be skipped, and the
// point here is that drawing it again gives the same pixels.
void move_pointer(int x, int y) {
  XEvent ev{};
  ev.type = MotionNotify;
  ev.xmotion.display = app.ui.display;
  ev.xmotion.window = app.ui.window;
  ev.xmotion.x = x;
  ev.xmotion.y = y;
  ev.xmotion.same_screen = True;
  dispatch_event(app, ev);
  frame_invalidate(app.ui);
  redraw_all(app.ui);
}

xfixture::Pixels whole_window() {
  return xfixture::grab(app.ui.display, app.ui.window, 0, 0, kWidth, kHeight);
}

// Pixels of [x0, x1) x [y0, y1) that differ between a and b.
int differing(const xfixture::Pixels& a, const xfixture::Pixels& b, int x0,
              int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += a.word(x, y) != b.word(x, y);
  return n;
}

int differing(const xfixture::Pixels& a, const xfixture::Pixels& b) {
  return differing(a, b, 0, 0, kWidth, kHeight);
}

bool moved_to(int x, int y) {
  XMoveWindow(app.ui.display, app.ui.window, x, y);
  XSync(app.ui.display, False);
  XWindowAttributes attr;
  return XGetWindowAttributes(app.ui.display, app.ui.window, &attr) &&
         attr.x == x && attr.y == y;
}

// Far from the graph, the entry and the buttons: over the bare window.
constexpr int kParkX = 950, kParkY = 660;

// One event handled as the loop handles it: the dispatch, then the frame it
// asks for (skipped when the window already shows it).
void handle(XEvent ev) {
  ev.xany.display = app.ui.display;
  ev.xany.window = app.ui.window;
  if (dispatch_event(app, ev) == Dispatch::redraw) redraw_all(app.ui);
}

// A click into the entry and a digit typed: the field, its frame and caret
// change, low in the window.
void type_into_entry() {
  XEvent ev{};
  ev.type = ButtonPress;
  ev.xbutton.x = 100;
  ev.xbutton.y = 562;
  ev.xbutton.button = 1;
  handle(ev);
  ev.type = ButtonRelease;
  handle(ev);
  ev = XEvent{};
  ev.type = KeyPress;
  ev.xkey.keycode = XKeysymToKeycode(app.ui.display, XK_5);
  handle(ev);
}

// Ways for a window to lose part of what it shows for a while, and to get
// it back.
struct Absence {
  const char* what;
  std::function<void()> leave, come_back;
};

Window cover = 0;

const Absence kAbsences[] = {
    {"partly off the screen", [] { ASSERT_TRUE(moved_to(700, 600)); },
     [] { ASSERT_TRUE(moved_to(20, 20)); }},
    {"unmapped",
     [] {
       XUnmapWindow(app.ui.display, app.ui.window);
       XSync(app.ui.display, False);
     },
     [] {  // no window manager: mapped at once, with the window's own events
       XMapWindow(app.ui.display, app.ui.window);
       XSync(app.ui.display, False);
     }},
    {"covered",
     [] {
       cover = xfixture::make_window(app.ui.display, 60, 300, 400, 400,
                                     BlackPixel(app.ui.display, app.ui.screen));
       xfixture::map_and_wait(app.ui.display, cover);
     },
     [] {
       XDestroyWindow(app.ui.display, cover);
       XSync(app.ui.display, False);
     }},
};

}  // namespace

// Every theme takes the rounded look; the corners and shadows of the graph,
// the buttons and the entry are drawn anew on each frame, never over the
// last one.
TEST(exact_frames_test, repeated_redraws_repeat_the_first_frame) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  for (int t = 0; t < theme_count; ++t) {
    for (RenderMode mode : kModes) {
      // The long run once per theme, each mode in turn; a short one for
      // the other modes.
      int motions = mode == kModes[t % 3] ? 300 : 3;
      SCOPED_TRACE(std::string(theme_catalogue[t].id) + " " + mode_name(mode) +
                   " " + std::to_string(motions));
      ShownWindow shown(&theme_catalogue[t], mode);
      ASSERT_TRUE(rounded_look_active());
      move_pointer(kParkX, kParkY);
      xfixture::Pixels first = whole_window();
      ASSERT_TRUE(first.ok());
      for (int i = 1; i < motions; ++i) move_pointer(kParkX, kParkY);
      EXPECT_EQ(differing(whole_window(), first), 0);
    }
  }
}

// Partly off the screen, the part still showing is drawn as it would be on
// the screen; back on it, the window is the one that never left.
TEST(exact_frames_test, window_partly_off_the_screen_comes_back_unchanged) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  const Theme* nord = find_theme("nord");
  ASSERT_NE(nord, nullptr);
  for (RenderMode mode : kModes) {
    SCOPED_TRACE(mode_name(mode));
    ShownWindow shown(nord, mode);
    ASSERT_TRUE(moved_to(20, 20));
    shown.drain_events();
    move_pointer(kParkX, kParkY);
    xfixture::Pixels never_left = whole_window();
    ASSERT_TRUE(never_left.ok());

    // At (700, 600) on the 1280x1024 screen, the window's top-left part
    // shows, inside its one-pixel border.
    ASSERT_TRUE(moved_to(700, 600));
    shown.drain_events();
    move_pointer(kParkX, kParkY);
    move_pointer(kParkX, kParkY);
    int shown_w = 1280 - 701, shown_h = 1024 - 601;
    xfixture::Pixels showing =
        xfixture::grab(app.ui.display, app.ui.window, 0, 0, shown_w, shown_h);
    ASSERT_TRUE(showing.ok());
    EXPECT_EQ(differing(showing, never_left, 0, 0, shown_w, shown_h), 0);

    ASSERT_TRUE(moved_to(20, 20));
    shown.drain_events();
    EXPECT_EQ(differing(whole_window(), never_left), 0);
  }
}

// What changes while part of the window cannot be seen or copied must not
// come back from an older snapshot when the window shows again.
TEST(exact_frames_test, changes_made_while_hidden_show_when_the_window_does) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  for (const Theme* theme : {static_cast<const Theme*>(nullptr),
                             find_theme("nord")}) {
    for (RenderMode mode : kModes) {
      xfixture::Pixels never_left;
      {
        ShownWindow shown(theme, mode);
        type_into_entry();
        shown.drain_events();
        never_left = whole_window();
        ASSERT_TRUE(never_left.ok());
      }
      for (const Absence& away : kAbsences) {
        SCOPED_TRACE(std::string(theme ? theme->id : "plain") + " " +
                     mode_name(mode) + " " + away.what);
        ShownWindow shown(theme, mode);
        away.leave();
        shown.drain_events();
        type_into_entry();
        shown.drain_events();
        away.come_back();
        shown.drain_events();
        EXPECT_EQ(differing(whole_window(), never_left), 0);
      }
    }
  }
}

namespace {

// A run of changes a user makes, each shown as the loop shows it. In the
// reference run every frame is drawn whole; otherwise a redraw draws only
// the parts that changed and those sharing pixels with them.
bool whole_frames = false;

void show() {
  if (whole_frames) frame_invalidate(app.ui);
  redraw_all(app.ui);
}

void event_shown(XEvent ev) {
  ev.xany.display = app.ui.display;
  ev.xany.window = app.ui.window;
  if (dispatch_event(app, ev) == Dispatch::redraw) show();
}

// A pointer event at (x, y); for a press or release, of `button`.
void pointer_event(int type, int x, int y, unsigned button = Button1) {
  XEvent ev{};
  ev.type = type;
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  ev.xbutton.button = button;
  ev.xbutton.same_screen = True;
  event_shown(ev);
}

void key_event(KeySym key) {
  XEvent ev{};
  ev.type = KeyPress;
  ev.xkey.keycode = XKeysymToKeycode(app.ui.display, key);
  event_shown(ev);
}

double sample_time = 0;

void new_sample(double in_kbs) {
  double t = ++sample_time;
  apptest::captured([in_kbs, t] {
    add_sample(app.history, app.sampler, in_kbs, in_kbs / 3, t);
    rebuild_views(app.ui, app.history, app.table);
  });
  show();
}

struct Change {
  const char* what;
  std::function<void()> make;
};

const Change kChanges[] = {
    {"a sample", [] { new_sample(40); }},
    {"the pointer over the graph", [] { pointer_event(MotionNotify, 400, 180); }},
    {"a larger sample", [] { new_sample(900); }},
    {"the pointer parked", [] { pointer_event(MotionNotify, kParkX, kParkY); }},
    {"the status line", [] {
       app.ui.status_label.head.text = "a status line long enough to run past "
                                    "the label's right edge and on beyond it, "
                                    "out of the window altogether: ...........";
       show();
     }},
    {"a table row selected", [] {
       pointer_event(ButtonPress, 200, 380);
       pointer_event(ButtonRelease, 200, 380);
     }},
    {"the selection moved", [] { key_event(XK_Down); }},
    {"Stop held down", [] { pointer_event(ButtonPress, 300, 562); }},
    {"Stop let go outside", [] { pointer_event(ButtonRelease, 900, 660); }},
    {"a digit in the entry", [] { type_into_entry(); }},
    {"the counters line", [] {
       app.ui.counters_label.head.text = "pswpin 1 pswpout 2";
       show();
     }},
    {"a sample with the entry focused", [] { new_sample(5); }},
    {"nothing", [] { show(); }},
};

// The window after each of `steps` changes, from the pointer parked over
// the bare window; step(i) makes change i.
std::vector<xfixture::Pixels> frames_after(
    const Theme* theme, RenderMode mode, bool whole, size_t steps,
    const std::function<void(size_t)>& step) {
  whole_frames = whole;
  sample_time = 1000;
  ShownWindow shown(theme, mode);
  pointer_event(MotionNotify, kParkX, kParkY);
  std::vector<xfixture::Pixels> frames;
  for (size_t i = 0; i < steps; ++i) {
    SCOPED_TRACE(i);
    step(i);
    XSync(app.ui.display, False);
    frames.push_back(whole_window());
    // Exposures are served from the snapshot: it holds the same frame.
    if (!whole && mode != RenderMode::immediate && presentation.snapshot.valid) {
      xfixture::Pixels kept =
          xfixture::grab(app.ui.display, presentation.snapshot.pixmap, 0, 0, kWidth, kHeight);
      EXPECT_EQ(differing(kept, frames.back()), 0);
    }
  }
  whole_frames = false;
  return frames;
}

// The window after each change of the run.
std::vector<xfixture::Pixels> run_changes(const Theme* theme, RenderMode mode,
                                          bool whole) {
  return frames_after(theme, mode, whole, std::size(kChanges),
                      [](size_t i) { kChanges[i].make(); });
}

}  // namespace

// Drawing only what changed, with whatever shares pixels with it, leaves the
// window as a whole frame would, in both looks, every theme and every mode.
TEST(exact_frames_test, frames_of_changed_parts_match_whole_frames) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  std::vector<const Theme*> looks = {nullptr};
  for (int t = 0; t < theme_count; ++t) looks.push_back(&theme_catalogue[t]);
  for (size_t l = 0; l < looks.size(); ++l) {
    // Every mode for the plain look and the first theme, one each after.
    for (RenderMode mode : kModes) {
      if (l > 1 && mode != kModes[l % 3]) continue;
      SCOPED_TRACE(std::string(looks[l] ? looks[l]->id : "plain") + " " +
                   mode_name(mode));
      std::vector<xfixture::Pixels> parts = run_changes(looks[l], mode, false);
      std::vector<xfixture::Pixels> whole = run_changes(looks[l], mode, true);
      ASSERT_EQ(parts.size(), whole.size());
      for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(kChanges[i].what);
        ASSERT_TRUE(parts[i].ok() && whole[i].ok());
        EXPECT_EQ(differing(parts[i], whole[i]), 0);
      }
    }
  }
}

namespace {

// Every XGetImage of this binary goes through here (it is linked with
// --wrap=XGetImage): the count tells whether a frame asked the server for
// pixels.
long images_read = 0;

}  // namespace

extern "C" XImage* __real_XGetImage(Display*, Drawable, int, int, unsigned,
                                    unsigned, unsigned long, int);
extern "C" XImage* __wrap_XGetImage(Display* d, Drawable drawable, int x, int y,
                                    unsigned w, unsigned h, unsigned long planes,
                                    int format) {
  ++images_read;
  return __real_XGetImage(d, drawable, x, y, w, h, planes, format);
}

// No frame reads a pixel back from the server, in any look or mode: the
// whole run of changes, the window partly off the screen, unmapped and
// covered, and shown again.
TEST(exact_frames_test, frames_read_no_pixel_from_the_server) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  std::vector<const Theme*> looks = {nullptr};
  for (int t = 0; t < theme_count; ++t) looks.push_back(&theme_catalogue[t]);
  for (const Theme* look : looks) {
    for (RenderMode mode : kModes) {
      SCOPED_TRACE(std::string(look ? look->id : "plain") + " " + mode_name(mode));
      long before = images_read;
      sample_time = 1000;
      {
        ShownWindow shown(look, mode);
        for (const Change& c : kChanges) c.make();
        for (const Absence& away : kAbsences) {
          away.leave();
          shown.drain_events();
          new_sample(70);
          away.come_back();
          shown.drain_events();
        }
      }
      EXPECT_EQ(images_read - before, 0);
    }
  }
}

namespace {

// Presses and releases of any mouse button at (x, y).
void click_event(int x, int y, unsigned button) {
  pointer_event(ButtonPress, x, y, button);
  pointer_event(ButtonRelease, x, y, button);
}

// One change picked by r: pointer motions anywhere, clicks, wheel turns
// and drags on the graph, the table and the entry, keys, new samples. The
// buttons are only pressed and let go elsewhere, so that no action starts.
void random_change(unsigned r) {
  unsigned what = r % 8, a = (r / 8) % 1000, b = (r / 8000) % 1000;
  int x = static_cast<int>(a * kWidth / 1000), y = static_cast<int>(b * kHeight / 1000);
  static const KeySym keys[] = {XK_Down, XK_Up, XK_Home, XK_End, XK_plus,
                                XK_minus, XK_Left, XK_Right, XK_3, XK_BackSpace,
                                XK_r, XK_Page_Down};
  switch (what) {
    case 0: pointer_event(MotionNotify, x, y); break;
    case 1: click_event(20 + x * 920 / kWidth, 100 + y * 190 / kHeight,
                        Button4 + a % 2); break;  // wheel on the graph
    case 2: click_event(20 + x * 920 / kWidth, 300 + y * 230 / kHeight,
                        Button1); break;          // a table row
    case 3: key_event(keys[a % (sizeof keys / sizeof keys[0])]); break;
    case 4: new_sample(a * 3.0); break;
    case 5: click_event(70 + a % 60, 545 + b % 34, Button1 + b % 3); break;
    case 6:  // a drag across the graph
      pointer_event(ButtonPress, 20 + a * 920 / 1000, 200);
      pointer_event(MotionNotify, 20 + b * 920 / 1000, 210);
      pointer_event(ButtonRelease, 20 + b * 920 / 1000, 210);
      break;
    default:
      pointer_event(ButtonPress, 150 + a * 555 / 1000, 562);
      pointer_event(ButtonRelease, kParkX, kParkY);
  }
}

// A seeded walk of random changes; each call starts the same walk.
std::function<void(size_t)> random_walk() {
  return [state = 12345u](size_t) mutable {
    state = state * 1103515245u + 12345u;
    random_change(state >> 4);
  };
}

// Runs the changes of a fresh make_steps() for each look in the retained
// mode, once drawing what changed and once whole frames, and compares the
// windows step by step.
void expect_whole_frames(std::initializer_list<const Theme*> looks, size_t steps,
                         const std::function<std::function<void(size_t)>()>& make_steps) {
  for (const Theme* theme : looks) {
    SCOPED_TRACE(theme ? theme->id : "plain");
    std::vector<xfixture::Pixels> parts =
        frames_after(theme, RenderMode::retained, false, steps, make_steps());
    std::vector<xfixture::Pixels> whole =
        frames_after(theme, RenderMode::retained, true, steps, make_steps());
    for (size_t i = 0; i < steps; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(parts[i].ok() && whole[i].ok());
      ASSERT_EQ(differing(parts[i], whole[i]), 0);
    }
  }
}

}  // namespace

// A long walk of changes of every kind, compared frame by frame.
TEST(exact_frames_test, a_random_walk_of_changes_matches_whole_frames) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  expect_whole_frames({nullptr, find_theme("nord"), find_theme("github-light")},
                      150, random_walk);
}

namespace {

// A 4 x 4 mark in a colour no frame of the window has, to tell which
// pixels a redraw left alone.
constexpr unsigned long kMark = 0x123456;

void put_mark(int x, int y) {
  XSetForeground(app.ui.display, app.ui.gc, kMark);
  XFillRectangle(app.ui.display, app.ui.window, app.ui.gc, x, y, 4, 4);
}

bool mark_kept(int x, int y) {
  return xfixture::grab(app.ui.display, app.ui.window, x, y, 1, 1).word(0, 0) == kMark;
}

// `body` in a shown window of the retained mode, plain and themed, with
// the pointer parked outside every widget.
void in_plain_and_themed_window(const std::function<void()>& body) {
  for (const Theme* theme : {static_cast<const Theme*>(nullptr),
                             find_theme("nord")}) {
    SCOPED_TRACE(theme ? theme->id : "plain");
    ShownWindow shown(theme, RenderMode::retained);
    pointer_event(MotionNotify, kParkX, kParkY);
    body();
  }
}

// Mostly quiet samples, past the graph's 120-sample window, now and then a
// burst, the pointer over the graph or a row picked.
void quiet_step(size_t i) {
  if (i % 37 == 5) pointer_event(MotionNotify, 300 + static_cast<int>(i), 200);
  else if (i % 37 == 6) pointer_event(MotionNotify, kParkX, kParkY);
  else if (i % 53 == 20) click_event(200, 400, Button1);
  else new_sample(i % 41 == 40 ? 700 : 0);
}

}  // namespace

// A long quiet spell, where a tick changes few pixels: the frames drawn
// from what changed are the whole frames.
TEST(exact_frames_test, a_quiet_spell_matches_whole_frames) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  expect_whole_frames({nullptr, find_theme("nord")}, 140,
                      [] { return std::function<void(size_t)>(quiet_step); });
}

// A quiet sample changes only the numbers that moved: a mark in the graph
// above its flat series and one at the right end of the table's rows
// outlive it.
TEST(exact_frames_test, a_quiet_sample_draws_only_what_moved) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  in_plain_and_themed_window([] {
    for (int i = 0; i < 130; ++i) new_sample(0);
    put_mark(600, 160);
    put_mark(900, 400);
    new_sample(0);
    XSync(app.ui.display, False);
    for (auto [x, y] : {std::pair{600, 160}, std::pair{900, 400}})
      EXPECT_TRUE(mark_kept(x, y)) << x << "," << y;
  });
}

// A change low in the window leaves the graph alone: a mark put on it
// outlives the redraw, and a whole frame paints it over.
TEST(exact_frames_test, parts_far_from_a_change_are_not_drawn_again) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  in_plain_and_themed_window([] {
    xfixture::Pixels before = whole_window();
    put_mark(900, 150);
    type_into_entry();
    XSync(app.ui.display, False);
    EXPECT_TRUE(mark_kept(900, 150));
    frame_invalidate(app.ui);
    redraw_all(app.ui);
    XSync(app.ui.display, False);
    EXPECT_EQ(differing(whole_window(), before, 0, 0, kWidth, 300), 0);
  });
}

// Zoomed in, the series run past both ends of the plot. Drawn once in their
// own colours and once in the graph's background colour, the window may
// differ only inside the plot rectangle.
TEST(exact_frames_test, zoomed_series_stay_inside_the_plot) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  ShownWindow shown(nullptr, RenderMode::immediate);
  Graph& g = app.ui.history_graph;
  g.head.focused = true;
  ASSERT_TRUE(graph_key(g, XK_plus));
  ASSERT_TRUE(graph_key(g, XK_plus));
  auto frame = [] {
    XClearWindow(app.ui.display, app.ui.window);
    frame_invalidate(app.ui);  // as an exposure of the whole window would
    redraw_all(app.ui);
    return whole_window();
  };
  xfixture::Pixels coloured = frame();
  for (GraphSeries& s : g.series_list) s.colour = g.background_colour;
  xfixture::Pixels hidden = frame();
  ASSERT_TRUE(coloured.ok() && hidden.ok());
  GraphPlot p = graph_plot(g);
  // The plot, frame included, is [px, px + pw] x [py, py + ph].
  int inside = differing(coloured, hidden, p.px, p.py, p.px + p.pw + 1,
                         p.py + p.ph + 1);
  EXPECT_GT(inside, 0);  // the lines are there
  EXPECT_EQ(differing(coloured, hidden), inside);
}

// A hover draws the table again where the graph's shadow meets it, from
// what the table drew last time; the next sample then draws only what the
// sample changed, as it does when the pointer never came by.
TEST(exact_frames_test, a_sample_after_a_hover_draws_what_it_draws_without) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  auto requests_of_a_sample = [](bool hover) {
    sample_time = 1000;
    ShownWindow shown(find_theme("nord"), RenderMode::retained);
    pointer_event(MotionNotify, kParkX, kParkY);
    if (hover) {
      pointer_event(MotionNotify, 400, 180);
      pointer_event(MotionNotify, kParkX, kParkY);
    }
    unsigned long before = XNextRequest(app.ui.display);
    new_sample(0);
    return XNextRequest(app.ui.display) - before;
  };
  // The GC the hover left may spare or cost a change or two; a table drawn
  // whole costs about a hundred requests more.
  EXPECT_LE(requests_of_a_sample(true), requests_of_a_sample(false) + 2);
}

// A button's focus ring is one pixel wide, whatever the entry's frame left
// on the GC before it: a focused Stop looks the same whether the entry has
// the focus too or not.
TEST(exact_frames_test, a_focus_ring_is_the_same_whoever_else_has_the_focus) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  for (const Theme* theme : {static_cast<const Theme*>(nullptr), find_theme("nord")}) {
    SCOPED_TRACE(theme ? theme->id : "plain");
    auto stop_shown = [theme](bool entry_focused) {
      ShownWindow shown(theme, RenderMode::retained);
      pointer_event(MotionNotify, kParkX, kParkY);
      if (entry_focused) type_into_entry();
      pointer_event(ButtonPress, 300, 562);  // focused, let go outside
      pointer_event(ButtonRelease, kParkX, kParkY);
      XSync(app.ui.display, False);
      return xfixture::grab(app.ui.display, app.ui.window, 0, 0, kWidth, kHeight);
    };
    xfixture::Pixels alone = stop_shown(false), with_entry = stop_shown(true);
    ASSERT_TRUE(alone.ok() && with_entry.ok());
    EXPECT_EQ(differing(alone, with_entry, 260, 545, 341, 580), 0);
  }
}

namespace {

constexpr unsigned long kGround = 0x5a3c1e;  // no widget paints it

// One item painted alone on a pixmap of kGround through a fresh GC, which
// `prepare` may put in any state first; the pixmap's pixels after it.
xfixture::Pixels paint_alone(Pixmap pm, const PaintItem& it,
                             const std::function<void(GC)>& prepare) {
  Display* d = app.ui.display;
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XSetForeground(d, gc, kGround);
  XFillRectangle(d, pm, gc, 0, 0, kWidth, kHeight);
  prepare(gc);
  PaintList one;
  one.items.push_back(it);
  paint_run(Canvas{d, pm, gc, nullptr, kGround}, one);
  XFreeGC(d, gc);
  return xfixture::grab(d, pm, 0, 0, kWidth, kHeight);
}

// A GC in a state no item asks for: another colour, font, line and clip.
void scramble(GC gc) {
  Display* d = app.ui.display;
  XGCValues v;
  v.foreground = 0xabcdef;
  v.background = 0x123456;
  v.line_width = 9;
  v.line_style = LineDoubleDash;
  v.cap_style = CapProjecting;
  v.join_style = JoinRound;
  XChangeGC(d, gc, GCForeground | GCBackground | GCLineWidth | GCLineStyle |
                       GCCapStyle | GCJoinStyle, &v);
  if (XFontStruct* f = load_font(d, "fixed")) XSetFont(d, gc, f->fid);
  XRectangle far{900, 600, 10, 10};
  XSetClipRectangles(d, gc, 0, 0, &far, 1, Unsorted);
}

// Every item of the window's frame, painted alone, changes pixels only
// inside its bounds, and the same pixels from a scrambled GC as from a
// fresh one: it carries every value its painting reads.
void expect_items_self_contained() {
  PaintList frame;
  window_paint(app.ui, frame);
  Pixmap pm = XCreatePixmap(app.ui.display, app.ui.window, kWidth, kHeight,
                            unsigned(DefaultDepth(app.ui.display, app.ui.screen)));
  size_t checked = 0;
  for (const PaintItem& it : frame.items) {
    if (it.op == PaintOp::clear) continue;
    SCOPED_TRACE(checked);
    xfixture::Pixels fresh = paint_alone(pm, it, [](GC) {});
    xfixture::Pixels scrambled = paint_alone(pm, it, scramble);
    ASSERT_TRUE(fresh.ok() && scrambled.ok());
    EXPECT_EQ(differing(fresh, scrambled), 0) << "op " << int(it.op);
    Edges b = edges_intersect(it.bounds, {0, 0, kWidth, kHeight});
    int inside = 0, all = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        bool changed = fresh.word(x, y) != (kGround & 0xffffff);
        all += changed;
        inside += changed && x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
      }
    EXPECT_EQ(inside, all) << "op " << int(it.op) << " painted outside its bounds";
    ++checked;
  }
  XFreePixmap(app.ui.display, pm);
  EXPECT_GT(checked, 60u);
}

}  // namespace

TEST(exact_frames_test, every_item_carries_what_it_paints_with) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  for (const Theme* theme : {static_cast<const Theme*>(nullptr), find_theme("nord")}) {
    SCOPED_TRACE(theme ? theme->id : "plain");
    ShownWindow shown(theme, RenderMode::retained);
    {
      SCOPED_TRACE("example data");
      expect_items_self_contained();
    }
    // Everything at once: zoomed, hovered, a row picked, the entry focused
    // with a digit typed, Stop held down.
    Graph& g = app.ui.history_graph;
    g.head.focused = true;
    ASSERT_TRUE(graph_key(g, XK_plus));
    pointer_event(MotionNotify, 400, 180);
    click_event(200, 380, Button1);
    type_into_entry();
    pointer_event(MotionNotify, 400, 180);
    pointer_event(ButtonPress, 300, 562);
    SCOPED_TRACE("everything at once");
    expect_items_self_contained();
  }
}
