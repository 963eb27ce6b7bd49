// The plain rectangle hit test, kept for tests: the program's own hits go
// through the drawn shape.
#pragma once

#include "draw/widget.h"

// Pointer inside the widget rectangle, both edges included.
bool widget_contains(const Widget& w, int px, int py);
