// A window's frames. A frame is the whole window's paint list (see
// draw/paint.h); it is painted whole, or, while the window still shows the
// last frame, only inside the areas where the two lists differ, with every
// item that touches them, in the frame's order, over the cleared ground.
// The pixels come out as a whole frame's would.
#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "draw/paint.h"
#include "shell/themes.h"

// What the window shows: the last frame's items and the look they were
// painted in, which the items do not carry (the smooth boxes read it).
struct ShownFrame {
  std::vector<PaintItem> items;
  bool rounded = false;
  RoundedStyle look;
  bool current = false;  // the window still shows them
};

struct FrameTarget {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  unsigned long background = 0;  // what clear items clear to
};

// Paints `now` and makes it the shown frame; true when it was drawn whole.
// A frame whose list equals the last one's sends nothing.
//
// Clear items come first in a list; drawn into the window (the immediate
// mode, when no screenshot is asked for) only they are cleared, so that
// what paints all of its rectangle never flickers. Drawn into the snapshot,
// a whole frame starts from the bare background, and a partial one from
// the background over its damage.
bool frame_paint(ShownFrame& shown, const FrameTarget& target, PaintList& now);
