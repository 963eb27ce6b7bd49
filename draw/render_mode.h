// Presentation by render mode: a server-side snapshot of the last complete
// frame serves Expose events in the dirty and retained modes.
#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "draw/edges.h"

struct Snapshot {
  Window window = 0;
  Pixmap pixmap = 0;
  int width = 0, height = 0;
  bool valid = false;
  bool exposed_once = false;
};

extern Snapshot snapshot;

// True when the area was repainted from the snapshot.
bool present_from_snapshot(Display* display, Window window, int x, int y,
                           int width, int height);
// Called at the end of every redraw. `areas`, when given, holds every pixel
// the redraw can have changed: a valid snapshot takes only those.
void capture_snapshot(Display* display, Window window,
                      const std::vector<Edges>* areas = nullptr);
// The server's report on a copy into the snapshot (a NoExpose or a
// GraphicsExpose on its pixmap), met by the event loop; any other event
// is ignored.
void snapshot_note_report(const XEvent& ev);
