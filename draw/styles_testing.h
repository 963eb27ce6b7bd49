// What tests and benchmarks learn about the text-width cache; the program
// itself never asks.
#pragma once

#include <cstddef>
#include <string>

#include <X11/Xlib.h>

#include "draw/styles.h"

size_t text_width_cache_size();
// The bytes of every text text_width has been given since the start, cache
// hits included (a hit hashes its whole key): what layout makes it walk.
size_t text_width_bytes_given();
std::string text_width_key(Font font_id, const std::string& text);
