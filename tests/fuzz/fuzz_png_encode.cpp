// The PNG encoder on random sizes and pixels. The file is taken apart by a
// reader written here from the PNG and zlib formats (stored deflate blocks
// only, which is all the encoder writes) and compared with the input pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "shell/png.h"
#include "shell/png_testing.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bit by bit, independent of the encoder's table-driven version.
uint32_t slow_crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

uint32_t slow_adler32(const uint8_t* p, size_t n) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

struct Chunk {
  const uint8_t* data;
  uint32_t length;
  char type[5];
};

// One chunk at *pos with its CRC checked; advances pos.
Chunk read_chunk(const ByteBuffer& png, size_t& pos) {
  FUZZ_CHECK(pos + 12 <= png.size());
  Chunk c{nullptr, be32(&png[pos]), {}};
  FUZZ_CHECK(pos + 12 + c.length <= png.size());
  std::memcpy(c.type, &png[pos + 4], 4);
  c.data = &png[pos + 8];
  FUZZ_CHECK(be32(c.data + c.length) == slow_crc32(&png[pos + 4], 4 + c.length));
  pos += 12 + c.length;
  return c;
}

// The raw image data inside the zlib stream of stored blocks.
std::vector<uint8_t> inflate_stored(const Chunk& idat) {
  const uint8_t* p = idat.data;
  size_t n = idat.length;
  FUZZ_CHECK(n >= 6 && p[0] == 0x78 && p[1] == 0x01);
  size_t pos = 2;
  std::vector<uint8_t> raw;
  for (bool last = false; !last;) {
    FUZZ_CHECK(pos + 5 <= n - 4);
    FUZZ_CHECK(p[pos] == 0x00 || p[pos] == 0x01);  // stored, BFINAL bit
    last = p[pos] == 0x01;
    uint32_t len = p[pos + 1] | uint32_t(p[pos + 2]) << 8;
    uint32_t nlen = p[pos + 3] | uint32_t(p[pos + 4]) << 8;
    FUZZ_CHECK((len ^ nlen) == 0xFFFF);
    FUZZ_CHECK(last || len == 65535);
    pos += 5;
    FUZZ_CHECK(pos + len <= n - 4);
    raw.insert(raw.end(), p + pos, p + pos + len);
    pos += len;
  }
  FUZZ_CHECK(pos + 4 == n);
  FUZZ_CHECK(be32(p + pos) == slow_adler32(raw.data(), raw.size()));
  return raw;
}

void check_png(const ByteBuffer& png, int w, int h, const std::vector<uint8_t>& rgb) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  FUZZ_CHECK(png.size() == png_encoded_size(w, h));
  FUZZ_CHECK(png.size() > 8 && std::memcmp(png.data(), signature, 8) == 0);
  size_t pos = 8;
  Chunk ihdr = read_chunk(png, pos);
  FUZZ_CHECK(std::strcmp(ihdr.type, "IHDR") == 0 && ihdr.length == 13);
  FUZZ_CHECK(be32(ihdr.data) == uint32_t(w) && be32(ihdr.data + 4) == uint32_t(h));
  static const uint8_t format[5] = {8, 2, 0, 0, 0};
  FUZZ_CHECK(std::memcmp(ihdr.data + 8, format, 5) == 0);
  Chunk idat = read_chunk(png, pos);
  FUZZ_CHECK(std::strcmp(idat.type, "IDAT") == 0);
  Chunk iend = read_chunk(png, pos);
  FUZZ_CHECK(std::strcmp(iend.type, "IEND") == 0 && iend.length == 0);
  FUZZ_CHECK(pos == png.size());
  std::vector<uint8_t> raw = inflate_stored(idat);
  size_t row = 1 + 3 * size_t(w);
  FUZZ_CHECK(raw.size() == size_t(h) * row);
  for (int y = 0; y < h; ++y) {
    FUZZ_CHECK(raw[y * row] == 0);  // filter type none
    FUZZ_CHECK(std::memcmp(&raw[y * row + 1], &rgb[y * 3 * size_t(w)], 3 * size_t(w)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Mostly small images; with the top bit of the first byte, wide ones whose
  // raw data spans several stored blocks.
  int w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  if (data[0] & 0x80) w = 1 + (data[1] | (data[3] & 0x07) << 8) % 1500;
  data += 4;
  size -= 4;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = size ? data[i % size] : 0;
  ByteBuffer png = png_encode(w, h, rgb.data());
  check_png(png, w, h, rgb);
  FUZZ_CHECK(png_crc32(rgb.data(), rgb.size()) == slow_crc32(rgb.data(), rgb.size()));
  FUZZ_CHECK(png_adler32(rgb.data(), rgb.size()) == slow_adler32(rgb.data(), rgb.size()));
  // Both checksums continue from an earlier value over a split buffer.
  size_t cut = size ? data[0] % (rgb.size() + 1) : 0;
  FUZZ_CHECK(png_crc32(rgb.data() + cut, rgb.size() - cut, png_crc32(rgb.data(), cut)) ==
             png_crc32(rgb.data(), rgb.size()));
  FUZZ_CHECK(png_adler32(rgb.data() + cut, rgb.size() - cut, png_adler32(rgb.data(), cut)) ==
             png_adler32(rgb.data(), rgb.size()));
  return 0;
}
