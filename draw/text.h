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
// The baseline that centres a line of the font's ascent and descent in the
// band of `height` rows from `top`; rounded up the window, whichever side of
// zero the band's sum falls.
int centred_baseline(int top, int height, int ascent, int descent);

int text_inset(const Style& style);
std::string fit_text(const Style& style, const std::string& text,
                     int max_width);
// The text fitted into `box` and centred there, in the Style's text colour.
void paint_centered_text(PaintList& list, const Style& style, const Edges& box,
                         const std::string& text);
