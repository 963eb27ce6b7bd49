// Our own PNG writer for truecolour RGB pictures: the rows go into a valid
// zlib stream of stored (uncompressed) deflate blocks, so no compression
// library is needed and every PNG reader accepts the file. Pure: nothing
// here touches a file or the X server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/byte_buffer.h"


// Exact size of the PNG file for a width x height RGB image.
size_t png_encoded_size(int width, int height);

// Receives the file's bytes in order, n > 0 at a time. The bytes live only
// during the call; long pieces point straight into the caller's RGB rows.
using PngSink = void (*)(void* context, const uint8_t* bytes, size_t n);

// The complete PNG file for rows of width*3 RGB bytes, top to bottom, handed
// to `put` piece by piece: nothing of the file's size is held here.
void png_encode_to(int width, int height, const uint8_t* rgb, PngSink put,
                   void* context);

// The running CRC-32 the format prescribes (reflected polynomial
// 0xEDB88320), from the initial value on unless a previous result is passed
// in.
uint32_t png_crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
