// The bytes of everything a drawing reads, gathered so that a frame can be
// compared with the one on screen without drawing it: two equal states
// draw the same pixels. Every widget kind appends its own fields with
// kind_drawn_state; a field left out would let a visible change go
// undrawn, while a field put in that the drawing ignores only costs a
// redraw, so each kind puts in every field except its callbacks.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/rgb.h"

struct DrawnState {
  std::string bytes;
};

// Scalars only (numbers, enums, pointers, flags), never whole records, so
// that padding bytes never reach the comparison.
template <class T>
  requires std::is_scalar_v<T>
void drawn_add(DrawnState& s, T value) {
  s.bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void drawn_add(DrawnState& s, const std::string& text) {
  drawn_add(s, text.size());  // keeps "ab"+"c" apart from "a"+"bc"
  s.bytes += text;
}

inline void drawn_add(DrawnState& s, Rgb c) {
  drawn_add(s, c.r);
  drawn_add(s, c.g);
  drawn_add(s, c.b);
}

template <class T>
void drawn_add(DrawnState& s, const std::vector<T>& items) {
  drawn_add(s, items.size());
  for (const T& item : items) drawn_add(s, item);
}

template <class... T>
void drawn_add_all(DrawnState& s, const T&... fields) {
  (drawn_add(s, fields), ...);
}
