// Presentation by render mode. In the dirty and retained modes every frame
// is drawn into a server-side pixmap of the window's size, the snapshot, and
// the window only ever receives copies of it: the changed areas after a
// frame, the exposed rectangle (dirty) or the whole window (retained) on an
// Expose. The snapshot therefore always holds the complete last frame,
// whether the window was covered, partly off the screen or unmapped while
// it was drawn. In the immediate mode every Expose is a whole redraw, and
// frames are drawn straight into the window, unless a screenshot is asked
// for: then they too go through the snapshot, which the screenshot reads.
#pragma once

#include <vector>

#include <X11/Xlib.h>

#include "draw/edges.h"

struct Snapshot {
  Window window = 0;
  Pixmap pixmap = 0;
  int width = 0, height = 0;
  bool valid = false;         // the pixmap holds a complete frame
  bool exposed_once = false;
  bool drawing = false;       // between frame_begin and frame_show
};

// The snapshot, and what outlives each one.
struct Presentation {
  Snapshot snapshot;
  // The display the pixmap and the GC were made on; a pixmap of another
  // connection (a closed one, in tests) is never touched.
  Display* display = nullptr;
  // Copies and fills of the snapshot, with graphics exposures off: the
  // pixmap is always there to copy from. One GC serves every pixmap of a
  // display's depth, so it is made once for the display; another display
  // (the last one may be closed) gets its own.
  GC gc = nullptr;
};

extern Presentation presentation;

// True when the area was repainted from the snapshot; false when the caller
// must draw the whole frame (no snapshot yet, the immediate mode, or the
// window's size changed, which the next frame_begin follows).
bool present_from_snapshot(Display* display, Window window, int x, int y,
                           int width, int height);

// The window's size, from its ConfigureNotify: a snapshot of another size
// no longer holds a frame of it, and the next frame_begin makes one of the
// new size (drawn whole). The old pixmap stays until then, so that a
// screenshot between the two still reads a complete frame.
void snapshot_follow_size(Window window, int width, int height);

// Starts a frame of `window`. Sets `whole` when the frame must be drawn
// whole because the snapshot is new (the first frame, or the window's size
// changed); a whole frame then starts from frame_clear_all.
void frame_begin(Display* display, Window window, bool& whole);
// The drawable that drawing meant for `window` goes to: the snapshot
// during a frame that keeps one, else the window itself.
Drawable frame_drawable(Window window);
// Clears `area` of the frame to the window's background pixel.
void frame_clear(Display* display, Window window, const Edges& area,
                 unsigned long background);
// A whole frame starts from the bare background everywhere, as on a window
// that was just exposed; drawn into the window, the window keeps what it
// shows.
void frame_clear_all(Display* display, Window window, unsigned long background);
// Ends the frame: copies `areas` of the snapshot (all of it when null) to
// the window. Nothing is copied when the frame was drawn into the window.
void frame_show(Display* display, Window window, const std::vector<Edges>* areas);
