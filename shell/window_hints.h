// What a window tells the desktop about itself beyond its name: whose it
// is, so docks and task bars can tie it to its launcher, icon and process.
#pragma once

#include <X11/Xlib.h>

// WM_CLASS (instance `name`, class `class_name`), _NET_WM_PID (`pid`) and
// WM_CLIENT_MACHINE (this host's name, as XSetWMProperties writes it). Set
// before the window is mapped, so the window manager sees them at once.
void window_hints_set_identity(Display* d, Window w, const char* name,
                               const char* class_name, long pid);

