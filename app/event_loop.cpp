#include "app/event_loop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include <poll.h>

#include <X11/Xutil.h>

#include "app/context.h"
#include "app/sampler.h"
#include "app/table_model.h"
#include "app/urgency.h"
#include "draw/render_mode.h"
#include "shell/console_out.h"

namespace {

// Keys reach the widgets in ranks, each rank in the table's order: every
// entry sees the key; then the first button, or else the first other
// widget, that takes it has it.
enum class KeyRank { entry, button, other };

KeyRank key_rank(const WindowWidget& w) {
  if (std::holds_alternative<Entry*>(w)) return KeyRank::entry;
  if (std::holds_alternative<Button*>(w)) return KeyRank::button;
  return KeyRank::other;
}

bool part_key(const WindowWidget& w, KeySym keysym, const char* typed) {
  return std::visit(overloaded{[](Label*) { return false; },
                               [&](Graph* g) { return graph_key(*g, keysym); },
                               [&](ListView* t) { return list_move_selection(*t, keysym); },
                               [&](Entry* e) { return entry_key(*e, keysym, typed); },
                               [&](Button* b) { return button_key(*b, keysym); }},
                    w);
}

bool part_press(const WindowWidget& w, int x, int y, int b) {
  return std::visit(overloaded{[](Label*) { return false; },
                               [&](Graph* g) { return graph_press(*g, x, y, b); },
                               [&](ListView* t) { return list_press(*t, x, y, b); },
                               [&](Entry* e) { return entry_press(*e, x, y, b); },
                               [&](Button* bt) { return button_press(*bt, x, y, b); }},
                    w);
}

bool part_release(const WindowWidget& w, int x, int y, int b) {
  return std::visit(overloaded{[](Label*) { return false; },
                               [&](Graph* g) { return graph_release(*g, b); },
                               [](ListView*) { return false; },
                               [&](Entry* e) { return entry_release(*e, b); },
                               [&](Button* bt) { return button_release(*bt, x, y, b); }},
                    w);
}

// Holds the pointer since a press on it: a selection dragged, a pan. A
// button held down does not: its face keeps still, and the graph's
// crosshair goes on following the pointer meanwhile.
bool part_holds(const WindowWidget& w) {
  return std::visit(overloaded{[](Label*) { return false; },
                               [](Graph* g) { return g->dragging; },
                               [](ListView*) { return false; },
                               [](Entry* e) { return e->selecting; },
                               [](Button*) { return false; }},
                    w);
}

// True when the widget shows something else with the pointer at (x, y);
// nothing a label or the table shows follows the pointer.
bool part_motion(const WindowWidget& w, int x, int y) {
  return std::visit(overloaded{[](Label*) { return false; },
                               [&](Graph* g) { return graph_motion(*g, x, y); },
                               [](ListView*) { return false; },
                               [&](Entry* e) { return entry_drag_to(*e, x); },
                               [&](Button* b) { return button_motion(*b, x, y); }},
                    w);
}

Dispatch on_expose(MainWindow& ui, const XExposeEvent& e) {
  if (present_from_snapshot(ui.display, ui.window, e.x, e.y, e.width, e.height))
    return Dispatch::ignore;
  frame_invalidate(ui);  // the exposed area lost the frame
  return Dispatch::redraw;
}

// A move or a restack changes nothing drawn. A new size is a new snapshot;
// a new width may also give the pressure line more room, or take it back,
// which the sampler fits and shows. What a larger window newly shows
// arrives as an Expose.
Dispatch on_configure(AppContext& app, const XConfigureEvent& e) {
  if (e.window != app.ui.window) return Dispatch::ignore;
  snapshot_follow_size(e.window, e.width, e.height);
  if (pressure_label_follow_width(app.ui, e.width)) sampler_refit_line(app);
  return Dispatch::ignore;
}

Dispatch on_client_message(const MainWindow& ui, const XClientMessageEvent& e) {
  bool close = static_cast<Atom>(e.data.l[0]) == ui.wm_delete_atom;
  return close ? Dispatch::close : Dispatch::ignore;
}

// The window was selected for its structure events, so its own
// destruction arrives here whoever caused it.
Dispatch on_destroy(const MainWindow& ui, const XDestroyWindowEvent& e) {
  return e.window == ui.window ? Dispatch::destroyed : Dispatch::ignore;
}

// The user has come to the window: a raised urgency hint has done its
// work. Nothing on the window shows the focus.
Dispatch on_focus_in(MainWindow& ui, const XFocusChangeEvent& e) {
  if (e.window != ui.window) return Dispatch::ignore;
  ui.urgency.has_focus = true;
  urgency_clear(ui.urgency, ui.display, ui.window);
  return Dispatch::ignore;
}

// The focus going to a window inside ours is not the focus leaving it.
Dispatch on_focus_out(MainWindow& ui, const XFocusChangeEvent& e) {
  if (e.window == ui.window && e.detail != NotifyInferior) ui.urgency.has_focus = false;
  return Dispatch::ignore;
}

Dispatch on_key(AppContext& app, XKeyEvent& e) {
  char buffer[32];
  KeySym keysym = NoSymbol;
  int n = XLookupString(&e, buffer, 31, &keysym, nullptr);
  buffer[n > 0 ? n : 0] = '\0';
  bool taken = false;
  const WindowParts parts = window_parts(app.ui);
  for (const WindowPart& p : parts)
    if (key_rank(p.widget) == KeyRank::entry) taken |= part_key(p.widget, keysym, buffer);
  // An edited "Top:" value must show before anything else happens.
  if (taken) {
    table_row_limit_take(app.table, app.ui.top_entry.head.text);
    rebuild_views(app.ui, app.history, app.table);
  }
  // The buttons keep their focus, so Return or space still activates one
  // even while the entry takes the same key.
  for (const WindowPart& p : parts)
    if (key_rank(p.widget) == KeyRank::button && part_key(p.widget, keysym, buffer))
      return Dispatch::redraw;
  if (taken) return Dispatch::redraw;
  for (const WindowPart& p : parts)
    if (key_rank(p.widget) == KeyRank::other && part_key(p.widget, keysym, buffer))
      return Dispatch::redraw;
  return Dispatch::ignore;
}

Dispatch on_press(MainWindow& ui, const XButtonEvent& e) {
  // The widget under the pointer takes it; they do not overlap.
  int x = e.x, y = e.y, b = static_cast<int>(e.button);
  for (const WindowPart& p : window_parts(ui))
    if (part_press(p.widget, x, y, b)) return Dispatch::redraw;
  return Dispatch::ignore;
}

Dispatch on_release(MainWindow& ui, const XButtonEvent& e) {
  // The widget a press went to ends it; were two holding one, the one
  // painted later, on top, comes first.
  int b = static_cast<int>(e.button);
  const WindowParts parts = window_parts(ui);
  for (auto p = parts.rbegin(); p != parts.rend(); ++p)
    if (part_release(p->widget, e.x, e.y, b)) return Dispatch::redraw;
  return Dispatch::ignore;
}

// A widget that holds a drag has the motions to itself until the release;
// were two holding, the one on top, as for the release. Otherwise each
// widget says whether the pointer changed it: only the one under the
// pointer or the one it left can. Motion that changes nothing is not
// drawn, nor is the window listed to find that out.
Dispatch on_motion(MainWindow& ui, const XMotionEvent& e) {
  const WindowParts parts = window_parts(ui);
  for (auto p = parts.rbegin(); p != parts.rend(); ++p)
    if (part_holds(p->widget))
      return part_motion(p->widget, e.x, e.y) ? Dispatch::redraw : Dispatch::ignore;
  bool changed = false;
  for (const WindowPart& p : parts) changed |= part_motion(p.widget, e.x, e.y);
  return changed ? Dispatch::redraw : Dispatch::ignore;
}

// Runs the sample that is due, if one is, and the process scan's slice.
void sample_if_due(AppContext& app) {
  if (sample_due(app.sampler, app.sources.now())) sample_tick(app);
  pressure_scan_if_due(app);
}

// The poll timeout until the next sample (or scan slice) is due, rounded up so the wait
// never ends just before it; at most a second, as when nothing is due.
int wait_ms(double wait_s) {
  if (!(wait_s < 1.0)) return 1000;
  if (wait_s <= 0) return 0;
  return static_cast<int>(std::ceil(wait_s * 1000.0));
}

// Until input arrives, the next sample is due or standard output takes
// more of the lines it holds; a signal or a failed wait just goes round
// again.
void wait_for_input(const AppContext& app) {
  pollfd fds[2] = {{ConnectionNumber(app.ui.display), POLLIN, 0},
                   {console_out_pending_fd(), POLLOUT, 0}};
  int n = fds[1].fd < 0 ? 1 : 2;
  double wait_s = std::min(sample_wait(app.sampler, app.sources.now()),
                           pressure_scan_wait(app));
  if (poll(fds, nfds_t(n), wait_ms(wait_s)) > 0 &&
      fds[1].revents)
    console_out_write();
}

}  // namespace

void bind_button_actions(AppContext& app) {
  app.ui.refresh_button.on_click = [&app] { start_live_watch(app); };
  app.ui.stop_button.on_click = [&app] { stop_live_watch(app); };
  app.ui.example_button.on_click = [&app] { load_example_data(app); };
  app.ui.selftest_button.on_click = [&app] { run_selftest(app); };
}

// Every event not named here must not trigger a redraw, or the loop never
// rests.
Dispatch dispatch_event(AppContext& app, XEvent& event) {
  MainWindow& ui = app.ui;
  switch (event.type) {
    case Expose: return on_expose(ui, event.xexpose);
    case ConfigureNotify: return on_configure(app, event.xconfigure);
    case ClientMessage: return on_client_message(ui, event.xclient);
    case DestroyNotify: return on_destroy(ui, event.xdestroywindow);
    case FocusIn: return on_focus_in(ui, event.xfocus);
    case FocusOut: return on_focus_out(ui, event.xfocus);
    case KeyPress: return on_key(app, event.xkey);
    case ButtonPress: return on_press(ui, event.xbutton);
    case ButtonRelease: return on_release(ui, event.xbutton);
    case MotionNotify: return on_motion(ui, event.xmotion);
    default: return Dispatch::ignore;
  }
}

namespace {

// A press or a release between motions, or another window, ends the run:
// what a motion means depends on them.
bool continues_motion(const XMotionEvent& m, const XEvent& next) {
  return next.type == MotionNotify && next.xmotion.window == m.window &&
         next.xmotion.state == m.state;
}

}  // namespace

void take_next_event(Display* display, XEvent& event) {
  XNextEvent(display, &event);
  if (event.type != MotionNotify) return;
  XEvent next;
  while (XEventsQueued(display, QueuedAfterReading) > 0) {
    XPeekEvent(display, &next);
    if (!continues_motion(event.xmotion, next)) return;
    XNextEvent(display, &event);
  }
}

namespace {

// After a motion the loop leaves the connection alone for a moment. The
// server writes each motion as it makes it; read as they come, a fast
// sweep keeps the loop reading one motion at a time for as long as it
// lasts, whatever the motions change. Left to gather, they are read in
// bulk and taken as one (take_next_event), and a sweep over the graph
// draws at most one frame a pause. A key or a click right behind a motion
// waits at most as long: a quarter of a 60 Hz display's frame.
constexpr int motion_pause_ms = 4;

void let_motions_gather(Display* display, const XEvent& handled) {
  if (handled.type != MotionNotify) return;
  if (XEventsQueued(display, QueuedAlready) > 0) return;
  poll(nullptr, 0, motion_pause_ms);
}

}  // namespace

// A sample falls due between events too, so a steady stream of input
// never holds it back.
Dispatch run_event_loop(AppContext& app) {
  Display* display = app.ui.display;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      take_next_event(display, event);
      Dispatch d = dispatch_event(app, event);
      if (d == Dispatch::close || d == Dispatch::destroyed) return d;
      if (d == Dispatch::redraw) redraw_all(app.ui);
      let_motions_gather(display, event);
      sample_if_due(app);
    }
    sample_if_due(app);
    wait_for_input(app);
  }
}
