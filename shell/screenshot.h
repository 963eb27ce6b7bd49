// Reading the window back and writing it as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include <X11/Xlib.h>

// ---- files (I/O: result + message)
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error);

// ---- capture; the caller holds the display lock
bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error);
