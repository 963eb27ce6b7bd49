// The main window's part of the program's state: its X handles and styles,
// its thirteen widgets, the frame it shows, and its call for attention.
// Functions that work on the window take this record; app/context.h makes
// and draws it.
#pragma once

#include <X11/Xlib.h>

#include "app/urgency.h"
#include "app/verdict_colour.h"
#include "draw/button.h"
#include "draw/frame.h"
#include "draw/styles.h"
#include "draw/widget.h"
#include "widgets/entry.h"
#include "widgets/graph.h"
#include "widgets/list_view.h"

struct MainWindow {
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  StyleSet styles;
  Atom wm_delete_atom = 0;

  Label title_label, status_label, counters_label;
  Graph history_graph;
  ListView sample_table;
  Label top_label;
  Entry top_entry;
  Button refresh_button, stop_button, example_button, selftest_button;
  Label summary_label;
  // Below the summary: memory stall times, zswap traffic, the top swappers.
  Label pressure_label;

  // The frame the window shows (see draw/frame.h), and the background a
  // frame drawn into the snapshot clears to: taken with the widgets, since
  // the window gets it from the same look.
  ShownFrame shown;
  unsigned long frame_background = 0;
  bool heap_trim_due = false;  // a whole frame left its scratch behind
  VerdictMemo verdict;         // the pressure line's alarm colour
  Urgency urgency;             // the window's call for attention
};
