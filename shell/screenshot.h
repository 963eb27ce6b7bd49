// Reading the window's last frame back and writing it as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include <X11/Xlib.h>

#include "shell/png.h"

// ---- files (I/O: result + message)
// A write that waits for a slow reader gives up (and fails) once
// give_up_fd turns readable.
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error, int give_up_fd = -1);

// ---- where a window's last complete frame can be read: a drawable of the
// window's depth, width x height, that holds exactly what the window shows
// when nothing covers it. Set between frames under the display lock; a
// window with none has no picture to give.
void screenshot_source_set(Window window, Drawable frame, int width, int height);

// ---- capture; the caller holds the display lock
// The window's last frame, width * 3 RGB bytes a row, top to bottom.
struct WindowPicture {
  int width = 0, height = 0;
  ByteBuffer rgb;
};
bool capture_window_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error);
// capture_window_picture, then write_png.
bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error);
