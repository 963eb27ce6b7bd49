#include "draw/button.h"

#include <utility>

#include "draw/boxes.h"
#include "draw/shapes.h"
#include "draw/text.h"

namespace {

constexpr KeySym key_return = 0xff0d;
constexpr KeySym key_space = 0x20;

bool button_hit(const Button& button, int px, int py) {
  return widget_hit(button.head, px, py);
}

void button_activate(Button& button) {
  if (button.on_click) button.on_click();
}

}  // namespace

void button_create(Button& button, Display* display, int screen, Window window,
                   GC gc, StyleSet* styles, int x, int y, int width,
                   int height) {
  widget_init(button.head, display, screen, window, gc, styles, x, y, width,
              height, "GtkButton", "Button");
  button.pressed = false;
  button.disabled_colour = Rgb{140, 140, 140};
  button.on_click = nullptr;
}

bool button_press(Button& button, int px, int py, int pointer_button) {
  if (!button.head.visible) return false;
  if (!button_hit(button, px, py)) return false;
  if (!button.head.enabled || pointer_button != 1) return false;
  button.head.focused = true;
  button.pressed = true;
  return true;
}

bool button_release(Button& button, int px, int py, int pointer_button) {
  if (!button.pressed || pointer_button != 1) return false;
  button.pressed = false;
  if (!button.head.visible) return true;
  // Released outside: the press is abandoned without activating.
  if (!button_hit(button, px, py)) return true;
  button_activate(button);
  return true;
}

bool button_motion(const Button&, int, int) { return false; }

bool button_key(Button& button, KeySym keysym) {
  if (!button.head.focused || !button.head.enabled) return false;
  if (keysym != key_return && keysym != key_space) return false;
  button_activate(button);
  return true;
}

void button_paint(const Button& button, PaintList& list) {
  const Widget& w = button.head;
  if (!w.visible || !w.styles) return;
  Style style = widget_style(w, button.disabled_colour);
  if (button.pressed) {
    // Both the plain fill (pixel) and the smooth gradient (colour) must see
    // the pressed face.
    std::swap(style.pixels[role_face], style.pixels[role_pressed]);
    style.colours[role_face] = style.colours[role_pressed];
  }
  Edges box{w.x0, w.y0, w.x1, w.y1};
  paint_box(list, w.display, StyledBox{StyledBox::button, style, Style{}, BoxFill{box, {}}});
  paint_covers(list, box);  // its face, or its image over what lies beneath
  paint_centered_text(list, style, box, w.text);
  // The focus ring is one pixel wide, whatever the GC held before.
  if (w.focused)
    paint_rectangle(list, style.pixels[role_frame], 1, w.x0 + 3, w.y0 + 3,
                    w.x1 - w.x0 - 6, w.y1 - w.y0 - 6);
}

