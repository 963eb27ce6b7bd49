// The main window's event loop: button actions, samples taken when they
// are due whatever input arrives, and the fixed order in which events are
// offered to the widgets.
#pragma once

#include <X11/Xlib.h>

#include "app/context.h"

// Sets on_click of the four buttons to the sampler's actions on `app`.
void bind_button_actions(AppContext& app);

// What one event asks of the loop. `destroyed`: another client destroyed
// the main window, which nothing can draw on or close any more.
enum class Dispatch { ignore, redraw, close, destroyed };

// Offers one event to the widgets of `app`'s window; runs button actions, and fits
// the pressure line to a new window width, which show what they change
// themselves; otherwise never calls redraw_all (the loop does, on
// Dispatch::redraw).
Dispatch dispatch_event(AppContext& app, XEvent& event);

// Takes the next event of the display's queue (waiting for one when it is
// empty). A pointer motion stands for the whole run of motions queued right
// behind it on the same window with the same buttons held, and comes with
// the last one's position: the widgets use only where the pointer is (a
// drag pans from where it began), so the run's end has the effect the whole
// run would have had, for one frame.
void take_next_event(Display* display, XEvent& event);

// Returns only when the window is closed (Dispatch::close) or destroyed
// (Dispatch::destroyed). After a motion it reads nothing for a few
// milliseconds, so that the motions behind it are read and taken together.
Dispatch run_event_loop(AppContext& app);
