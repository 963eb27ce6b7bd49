// What tests reach into the window's frames with; the program itself only
// calls redraw_all.
#pragma once

#include "app/main_window.h"
#include "draw/paint.h"

// The window's frame as redraw_all paints it: the ground, then every
// widget in the window's order.
void window_paint(MainWindow& ui, PaintList& list);
