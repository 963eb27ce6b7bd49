// What tests and fuzzers check the encoder with; the program itself only
// streams its files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/byte_buffer.h"

// The complete file of png_encode_to in one buffer.
ByteBuffer png_encode(int width, int height, const uint8_t* rgb);

// Adler-32 from the initial value on unless a previous result is passed in.
uint32_t png_adler32(const uint8_t* data, size_t n, uint32_t adler = 1);
