// The PNG encoder byte by byte: the checksums against bit-at-a-time
// references, the worked example, the stored-block edges and files pinned
// whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/png.h"
#include "shell/png_testing.h"
#include "tests/support.h"

using namespace testsupport;

namespace {

// Bit-at-a-time references, independent of the table-driven code.
uint32_t reference_crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

uint32_t reference_adler(const std::vector<uint8_t>& d) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : d) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> raw_rows(int w, int h, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + size_t(y) * w * 3,
               rgb.begin() + size_t(y + 1) * w * 3);
  }
  return raw;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits a file into chunks, checking every length and CRC on the way.
std::vector<Chunk> parse_chunks(const ByteBuffer& png) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(png.size() >= 8 && std::equal(sig, sig + 8, png.begin()));
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t len = be32(&png[at]);
    EXPECT_LE(at + 12 + len, png.size());
    if (at + 12 + len > png.size()) break;
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + len)};
    EXPECT_EQ(be32(&png[at + 8 + len]), reference_crc(&png[at + 4], 4 + len))
        << c.type;
    chunks.push_back(c);
    at += 12 + len;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

}  // namespace

TEST(png_test, checksums_match_published_check_values) {
  const std::string digits = "123456789";
  auto* p = reinterpret_cast<const uint8_t*>(digits.data());
  EXPECT_EQ(png_crc32(p, 9), 0xCBF43926u);
  const std::string wiki = "Wikipedia";
  EXPECT_EQ(png_adler32(reinterpret_cast<const uint8_t*>(wiki.data()), 9),
            0x11E60398u);
  // Running values continue across any split, including long runs of 0xff
  // where a missed modulo would overflow.
  std::vector<uint8_t> big(200000, 0xff);
  for (size_t i = 0; i < big.size(); i += 7) big[i] = uint8_t(i);
  for (size_t split : {size_t(0), size_t(1), size_t(15), size_t(5552), size_t(77777)}) {
    uint32_t c = png_crc32(big.data() + split, big.size() - split,
                           png_crc32(big.data(), split));
    uint32_t a = png_adler32(big.data() + split, big.size() - split,
                             png_adler32(big.data(), split));
    EXPECT_EQ(c, reference_crc(big.data(), big.size())) << split;
    EXPECT_EQ(a, reference_adler(big)) << split;
  }
}

// Long runs take other paths than short ones: every length up to several
// of the widest steps, at every offset, agrees with the bit-at-a-time
// references.
TEST(png_test, checksums_agree_with_the_references_at_every_length) {
  std::vector<uint8_t> data = random_bytes(700 * 3, 99);
  for (size_t start = 0; start < 40; ++start)
    for (size_t n = 0; n + start <= 600; ++n) {
      const uint8_t* p = data.data() + start;
      ASSERT_EQ(png_crc32(p, n), reference_crc(p, n))
          << "offset " << start << " length " << n;
      ASSERT_EQ(png_adler32(p, n),
                reference_adler(std::vector<uint8_t>(p, p + n)))
          << "offset " << start << " length " << n;
    }
}

TEST(png_test, two_pixel_image_gives_the_worked_example_bytes) {
  const uint8_t rgb[6] = {0xFF, 0, 0, 0, 0xFF, 0};
  ByteBuffer png = png_encode(2, 1, rgb);
  ASSERT_EQ(png.size(), png_encoded_size(2, 1));
  std::vector<Chunk> chunks = parse_chunks(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[1].data,
            (std::vector<uint8_t>{0x78, 0x01, 0x01, 0x07, 0x00, 0xF8, 0xFF, 0x00, 0xFF,
                                  0x00, 0x00, 0x00, 0xFF, 0x00, 0x07, 0xFF, 0x01, 0xFF}));
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());
  // 63 fixed bytes, 7 raw bytes, one 5-byte block header.
  EXPECT_EQ(png.size(), 75u);
}

// Raw lengths 65535, 65536 and 90150 (a 200 x 150 window).
TEST(png_test, stored_blocks_split_at_65535_raw_bytes) {
  struct Case {
    int w, h;
    std::vector<size_t> blocks;
  };
  const Case cases[] = {{28, 771, {65535}}, {85, 256, {65535, 1}},
                        {200, 150, {65535, 24615}}, {1, 1, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint8_t> rgb = random_bytes(size_t(c.w) * c.h * 3, unsigned(c.w * c.h));
    std::vector<uint8_t> raw = raw_rows(c.w, c.h, rgb);
    ByteBuffer png = png_encode(c.w, c.h, rgb.data());
    EXPECT_EQ(png.size(), png_encoded_size(c.w, c.h));
    EXPECT_EQ(png.size(), 63 + raw.size() + 5 * c.blocks.size());
    std::vector<Chunk> chunks = parse_chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    const std::vector<uint8_t>& z = chunks[1].data;
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    size_t at = 2, raw_at = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      size_t len = c.blocks[i];
      ASSERT_LE(at + 5 + len, z.size());
      EXPECT_EQ(z[at], i + 1 == c.blocks.size() ? 1 : 0);
      EXPECT_EQ(z[at + 1] | z[at + 2] << 8, int(len));
      EXPECT_EQ(z[at + 3] | z[at + 4] << 8, int(~len & 0xffff));
      EXPECT_TRUE(std::equal(z.begin() + at + 5, z.begin() + at + 5 + len,
                             raw.begin() + raw_at));
      at += 5 + len;
      raw_at += len;
    }
    EXPECT_EQ(raw_at, raw.size());
    ASSERT_EQ(at + 4, z.size());
    EXPECT_EQ(be32(&z[at]), reference_adler(raw));
  }
}

// The whole file of the worked example, byte for byte.
TEST(png_test, two_pixel_file_is_pinned_byte_for_byte) {
  const uint8_t rgb[6] = {0xFF, 0, 0, 0, 0xFF, 0};
  const std::vector<uint8_t> expected = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,  // signature
      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,  // IHDR
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x7B, 0x40, 0xE8, 0xDD,
      0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54,  // IDAT
      0x78, 0x01, 0x01, 0x07, 0x00, 0xF8, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
      0xFF, 0x00, 0x07, 0xFF, 0x01, 0xFF, 0xC5, 0x0E, 0xE2, 0x6A,
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  ByteBuffer png = png_encode(2, 1, rgb);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.end()), expected);
}

// A fixed 200 x 150 pattern (two stored blocks) pinned by the length and
// the CRC-32 of its whole file, as an independent zlib computed them.
TEST(png_test, two_block_file_is_pinned_by_length_and_crc) {
  const int w = 200, h = 150;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) rgb.push_back(uint8_t((i * 7) ^ (y * 13)));
  ByteBuffer png = png_encode(w, h, rgb.data());
  EXPECT_EQ(png.size(), 90223u);
  EXPECT_EQ(reference_crc(png.data(), png.size()), 0xF217CEF6u);
}

// The streamed form hands out the very bytes of the in-memory one, in
// pieces that are never empty.
TEST(png_test, pieces_make_up_the_same_file) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {85, 256}, {200, 150}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb =
        random_bytes(size_t(s[0]) * s[1] * 3, unsigned(s[0] * s[1]));
    struct Collected {
      std::vector<uint8_t> bytes;
      size_t empty = 0;
    } got;
    png_encode_to(s[0], s[1], rgb.data(),
                  [](void* c, const uint8_t* p, size_t n) {
                    auto& to = *static_cast<Collected*>(c);
                    to.empty += n == 0;
                    to.bytes.insert(to.bytes.end(), p, p + n);
                  },
                  &got);
    ByteBuffer whole = png_encode(s[0], s[1], rgb.data());
    EXPECT_EQ(got.bytes, std::vector<uint8_t>(whole.begin(), whole.end()))
        << s[0] << "x" << s[1];
    EXPECT_EQ(got.empty, 0u);
  }
}
