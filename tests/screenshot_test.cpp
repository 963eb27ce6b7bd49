// The PNG writer byte by byte, its files decoded by libpng, and captures of
// real windows on the private X server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <X11/Xlib.h>

#include "shell/screenshot.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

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

std::vector<uint8_t> random_rgb(int w, int h, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (auto& v : rgb) v = uint8_t(gen());
  return rgb;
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

TEST(screenshot_test, checksums_match_published_check_values) {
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
TEST(screenshot_test, checksums_agree_with_the_references_at_every_length) {
  std::vector<uint8_t> data = random_rgb(700, 1, 99);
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

TEST(screenshot_test, two_pixel_image_gives_the_worked_example_bytes) {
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
TEST(screenshot_test, stored_blocks_split_at_65535_raw_bytes) {
  struct Case {
    int w, h;
    std::vector<size_t> blocks;
  };
  const Case cases[] = {{28, 771, {65535}}, {85, 256, {65535, 1}},
                        {200, 150, {65535, 24615}}, {1, 1, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint8_t> rgb = random_rgb(c.w, c.h, unsigned(c.w * c.h));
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

TEST(screenshot_test, written_files_decode_to_the_same_pixels) {
  std::string dir = make_temp_dir();
  const int sizes[][2] = {{1, 1}, {3, 2}, {200, 150}, {641, 479}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb = random_rgb(s[0], s[1], unsigned(s[0] + 7 * s[1]));
    std::string path = dir + "/sub/dir/" + std::to_string(s[0]) + ".png";
    std::string error = "stale";
    ASSERT_TRUE(write_png(path, s[0], s[1], rgb.data(), error)) << error;
    EXPECT_EQ(error, "");
    int w = 0, h = 0;
    std::vector<unsigned char> back;
    ASSERT_TRUE(decode_png(path, w, h, back)) << path;
    EXPECT_EQ(w, s[0]);
    EXPECT_EQ(h, s[1]);
    EXPECT_TRUE(back == rgb) << path;
  }
}

TEST(screenshot_test, unopenable_path_reports_and_creates_nothing) {
  std::string dir = make_temp_dir();
  write_file(dir + "/plain", "x");
  const uint8_t rgb[3] = {1, 2, 3};
  for (std::string path : {dir + "/plain/shot.png", dir + "/"}) {
    std::string error;
    EXPECT_FALSE(write_png(path, 1, 1, rgb, error));
    EXPECT_EQ(error, "cannot write screenshot " + path);
  }
  EXPECT_EQ(read_file(dir + "/plain"), "x");
}

// A write that fails half way (here: the file size limit) is a failure. A
// file the write created goes again; an existing one stays the same file,
// written in place (so what it held is gone).
TEST(screenshot_test, failed_write_is_reported_and_leaves_no_new_file) {
  std::string dir = make_temp_dir();
  std::string old_path = dir + "/old.png", new_path = dir + "/new.png";
  write_file(old_path, "previous screenshot");
  struct stat before{};
  ASSERT_EQ(stat(old_path.c_str(), &before), 0);
  std::vector<uint8_t> rgb = random_rgb(200, 150, 1);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string old_error, new_error;
  bool old_ok = write_png(old_path, 200, 150, rgb.data(), old_error);
  bool new_ok = write_png(new_path, 200, 150, rgb.data(), new_error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(old_ok);
  EXPECT_EQ(old_error, "cannot write screenshot " + old_path);
  EXPECT_FALSE(new_ok);
  EXPECT_EQ(new_error, "cannot write screenshot " + new_path);
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"old.png"});
  struct stat after{};
  ASSERT_EQ(stat(old_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// ---- captures of real windows
namespace {

struct TestWindow {
  Display* display = nullptr;
  Window window = 0;
};

// On a connection of its own, mapped.
TestWindow open_window(int x, int y, int w, int h, unsigned long background) {
  TestWindow t;
  t.display = xfixture::open_display(shared_xvfb().display());
  if (!t.display) return t;
  t.window = xfixture::make_window(t.display, x, y, w, h, background);
  xfixture::map_and_wait(t.display, t.window);
  return t;
}

void close_window(TestWindow& t) {
  if (!t.display) return;
  XDestroyWindow(t.display, t.window);
  XCloseDisplay(t.display);
}

// Coloured bands and a checkerboard corner, so both channel order and
// position errors show.
uint32_t expected_pixel(int x, int y) {
  if (x < 16 && y < 16) return ((x ^ y) & 1) ? 0x123456 : 0xfedcba;
  static const uint32_t bands[] = {0xff0000, 0x00ff00, 0x0000ff, 0x808080, 0x010203};
  return bands[(x / 40) % 5] ^ uint32_t(y);
}

void draw_pattern(TestWindow& t, int w, int h) {
  GC gc = XCreateGC(t.display, t.window, 0, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      XSetForeground(t.display, gc, expected_pixel(x, y));
      XDrawPoint(t.display, t.window, gc, x, y);
    }
  XFreeGC(t.display, gc);
}

}  // namespace

TEST(screenshot_test, capture_matches_what_was_drawn) {
  ASSERT_TRUE(shared_xvfb().ok());
  const int w = 200, h = 150;
  TestWindow t = open_window(100, 100, w, h, 0xffffff);
  ASSERT_NE(t.display, nullptr);
  draw_pattern(t, w, h);
  std::string path = make_temp_dir() + "/a/b/shot.png";
  std::string error;
  bool ok = capture_window_png(t.display, t.window, path, error);
  close_window(t);
  ASSERT_TRUE(ok) << error;
  int dw = 0, dh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(decode_png(path, dw, dh, rgb));
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      uint32_t got = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
      wrong += got != expected_pixel(x, y);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(screenshot_test, failed_captures_write_no_file) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    int x, y;
    const char* message;
  };
  // A black window; a window hanging off the screen's right and bottom
  // edge; one whose first rows are on the screen and only its last are not.
  const Case cases[] = {{300, 300, "screenshot is solid black after retries"},
                        {1200, 950, "XGetImage failed"},
                        {100, 950, "XGetImage failed"}};
  for (const Case& c : cases) {
    TestWindow t = open_window(c.x, c.y, 160, 120, 0x000000);
    ASSERT_NE(t.display, nullptr);
    std::string path = make_temp_dir() + "/shot.png";
    std::string error;
    EXPECT_FALSE(capture_window_png(t.display, t.window, path, error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(file_exists(path));
    // The connection survives a refused request.
    XWindowAttributes attrs;
    EXPECT_NE(XGetWindowAttributes(t.display, t.window, &attrs), 0);
    close_window(t);
  }
}
