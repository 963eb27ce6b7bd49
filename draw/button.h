// Push button: pressed state, rounded hit test, click action.
#pragma once

#include <functional>

#include <X11/Xlib.h>

#include "draw/widget.h"

struct Button {
  Widget head;
  bool pressed = false;
  Rgb disabled_colour{140, 140, 140};
  std::function<void()> on_click;  // may be empty
};

void button_create(Button& button, Display* display, int screen, Window window,
                   GC gc, StyleSet* styles, int x, int y, int width,
                   int height);
// ---- behaviour (no drawing; true = the event was taken)
bool button_press(Button& button, int px, int py, int pointer_button);
bool button_release(Button& button, int px, int py, int pointer_button);
bool button_key(Button& button, KeySym keysym);
// True when the pointer at (px, py) changes the button's look: never, as
// a held button keeps its pressed face wherever the pointer goes (the
// release decides whether it clicks) and nothing shows a hover.
bool button_motion(const Button& button, int px, int py);
// ---- drawing
void button_paint(const Button& button, PaintList& list);
