// Keeps X protocol errors from ending the process.
//
// Xlib's default error handler prints the error and exits. A request that
// fails for reasons outside our control (XGetImage of a window that is partly
// off-screen, a pixmap the server cannot allocate) must come back as a
// failure to its caller instead: with this handler installed, XGetImage
// returns no image and the caller takes its own fallback path.
#pragma once

#include <X11/Xlib.h>

// Installs the handler; call once, right after XOpenDisplay.
void x_errors_install();
