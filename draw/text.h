// Single-line text in a box: inset, fitting with "...", centring.
#pragma once

#include <string>

#include <X11/Xlib.h>

#include "draw/edges.h"
#include "draw/paint.h"
#include "draw/styles.h"

// Integer division rounding toward minus infinity, for baselines that may
// lie above a box too low for its font.
int floor_div(int a, int b);

int text_inset(const Style& style);
std::string fit_text(const Style& style, const std::string& text,
                     int max_width);
// The text fitted into `box` and centred there, in the Style's text colour.
void paint_centered_text(PaintList& list, const Style& style, const Edges& box,
                         const std::string& text);
