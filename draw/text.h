// Single-line text in a box: inset, fitting with "...", centring.
#pragma once

#include <string>

#include <X11/Xlib.h>

#include "draw/styles.h"

int text_inset(const Style& style);
std::string fit_text(const Style& style, const std::string& text,
                     int max_width);
// Sets the GC font and foreground and leaves them set; does not flush.
void draw_centered_text(Display* display, Drawable drawable, GC gc,
                        const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text);
