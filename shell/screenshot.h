// Reading the window back and writing it as a PNG with stored deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

// A screenshot buffer is written in full right after allocation, so zero
// filling it first would only double the memory traffic of a large capture.
template <class T>
struct uninitialised_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  uninitialised_allocator() = default;
  template <class U>
  uninitialised_allocator(const uninitialised_allocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<uint8_t, uninitialised_allocator<uint8_t>>;

// ---- PNG encoder (pure)
// Exact size of the PNG file for a width x height RGB image.
size_t png_encoded_size(int width, int height);
// The complete PNG file for rows of width*3 RGB bytes, top to bottom.
ByteBuffer png_encode(int width, int height, const uint8_t* rgb);
uint32_t png_crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
uint32_t png_adler32(const uint8_t* data, size_t n, uint32_t adler = 1);

// ---- files (I/O: result + message)
// A write that waits for a slow reader gives up (and fails) once
// give_up_fd turns readable.
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error, int give_up_fd = -1);

// ---- capture; the caller holds the display lock
// The window's pixels, width * 3 RGB bytes a row, top to bottom.
struct WindowPicture {
  int width = 0, height = 0;
  ByteBuffer rgb;
};
bool capture_window_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error);
// capture_window_picture, then write_png.
bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error);
