// Reading the window back and writing it as a PNG with stored deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <X11/Xlib.h>

// ---- PNG encoder (pure)
// Exact size of the PNG file for a width x height RGB image.
size_t png_encoded_size(int width, int height);
// The complete PNG file for rows of width*3 RGB bytes, top to bottom.
std::vector<uint8_t> png_encode(int width, int height, const uint8_t* rgb);
uint32_t png_crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
uint32_t png_adler32(const uint8_t* data, size_t n, uint32_t adler = 1);

// ---- files (I/O: result + message)
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error);

// ---- capture; the caller holds the display lock
bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error);
