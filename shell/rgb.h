// The one colour type shared by themes, styles and widgets.
#pragma once

struct Rgb {
  int r = 0, g = 0, b = 0;  // each 0..255
};

inline bool operator==(const Rgb& a, const Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}
