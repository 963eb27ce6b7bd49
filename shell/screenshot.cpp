// The window read back from the server, and our own PNG writer: the image
// goes into a valid zlib stream of stored (uncompressed) deflate blocks, so
// no compression library is needed and every PNG reader accepts the file.
#include "shell/screenshot.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include "shell/event_log.h"

namespace {

constexpr size_t max_stored_block = 65535;  // LEN is a 16-bit field
constexpr uint32_t adler_modulus = 65521;   // largest prime below 2^16
// Fixed bytes: signature 8, IHDR 25, IDAT framing 12, zlib header 2,
// Adler-32 4, IEND 12.
constexpr size_t png_fixed_overhead = 63;
constexpr size_t stored_block_header = 5;

// ---- CRC-32 (reflected 0xEDB88320), sixteen bytes per step
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (int s = 1; s < 16; ++s)
    for (uint32_t i = 0; i < 256; ++i)
      t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

inline uint32_t load_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

uint32_t crc_update(uint32_t c, const uint8_t* p, size_t n) {
  const auto& t = crc_tables;
  for (; n >= 16; n -= 16, p += 16) {
    uint32_t a = load_le32(p) ^ c, b = load_le32(p + 4);
    uint32_t d = load_le32(p + 8), e = load_le32(p + 12);
    c = t[15][a & 0xff] ^ t[14][(a >> 8) & 0xff] ^ t[13][(a >> 16) & 0xff] ^
        t[12][a >> 24] ^ t[11][b & 0xff] ^ t[10][(b >> 8) & 0xff] ^
        t[9][(b >> 16) & 0xff] ^ t[8][b >> 24] ^ t[7][d & 0xff] ^
        t[6][(d >> 8) & 0xff] ^ t[5][(d >> 16) & 0xff] ^ t[4][d >> 24] ^
        t[3][e & 0xff] ^ t[2][(e >> 8) & 0xff] ^ t[1][(e >> 16) & 0xff] ^
        t[0][e >> 24];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xff] ^ (c >> 8);
  return c;
}

// ---- Adler-32 with the modulo deferred over long runs.
// Sixteen independent lanes: lane i sums the bytes at positions i, i + 16, ...
// (a) and the running total of those sums (b), which are plain vector adds.
// Over a run of 16 * m bytes each byte's weight in s2 is its distance from
// the run's end, which the lanes give back as 16 * b[i] + (16 - i) * a[i].
// A run of at most 5552 bytes keeps every lane below 2^32.
constexpr size_t adler_lanes = 16;
constexpr size_t adler_run = 5552;  // a multiple of 16

void adler_lanes_run(uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t k) {
  uint32_t a[adler_lanes] = {}, b[adler_lanes] = {};
  for (size_t g = 0; g < k; g += adler_lanes)
    for (size_t i = 0; i < adler_lanes; ++i) {
      b[i] += a[i];
      a[i] += p[g + i];
    }
  uint64_t sum = 0, weighted = 0;
  for (size_t i = 0; i < adler_lanes; ++i) {
    sum += a[i];
    weighted += adler_lanes * uint64_t(b[i]) + (adler_lanes - i) * uint64_t(a[i]);
  }
  s2 = uint32_t((s2 + uint64_t(k) * s1 + weighted) % adler_modulus);
  s1 = uint32_t((s1 + sum) % adler_modulus);
}

void adler_update(uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t n) {
  while (n >= adler_lanes) {
    size_t k = n < adler_run ? n - n % adler_lanes : adler_run;
    adler_lanes_run(s1, s2, p, k);
    p += k;
    n -= k;
  }
  for (; n > 0; --n, ++p) {
    s1 = (s1 + *p) % adler_modulus;
    s2 = (s2 + s1) % adler_modulus;
  }
}

// ---- byte writers
inline uint8_t* put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
  return p + 4;
}

inline uint8_t* put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  return p + 2;
}

// IEND has no data and comes with a null pointer, which memcpy must never
// be given, not even for zero bytes.
inline uint8_t* put_bytes(uint8_t* p, const void* src, size_t n) {
  if (n > 0) std::memcpy(p, src, n);
  return p + n;
}

size_t raw_length(int width, int height) {
  return size_t(height) * (1 + 3 * size_t(width));
}

size_t stored_block_count(size_t raw) {
  // An empty stream still needs one (empty) final block.
  return raw == 0 ? 1 : (raw + max_stored_block - 1) / max_stored_block;
}

// A whole chunk: length (data only), type, data, CRC-32 of type + data.
uint8_t* put_small_chunk(uint8_t* p, const char* type, const uint8_t* data,
                         uint32_t n) {
  uint8_t* typed = put_be32(p, n);
  p = put_bytes(typed, type, 4);
  p = put_bytes(p, data, n);
  return put_be32(p, png_crc32(typed, 4 + size_t(n)));
}

uint8_t* put_ihdr(uint8_t* p, int width, int height) {
  uint8_t d[13];
  put_be32(d, uint32_t(width));
  put_be32(d + 4, uint32_t(height));
  d[8] = 8;   // bit depth
  d[9] = 2;   // colour type: truecolour RGB
  d[10] = 0;  // compression method: deflate
  d[11] = 0;  // filter method: adaptive, every row uses filter type 0
  d[12] = 0;  // interlace: none
  return put_small_chunk(p, "IHDR", d, 13);
}

// Walks the raw image data (a filter-type byte 0, then the RGB bytes, per
// row) and copies any stretch of it straight into the output.
struct RawCursor {
  const uint8_t* rgb;
  size_t row_bytes;  // 3 * width
  size_t row = 0;
  size_t column = 0;  // position inside the row's 1 + row_bytes bytes
};

uint8_t* raw_copy(RawCursor& c, uint8_t* p, size_t n) {
  while (n > 0) {
    if (c.column == 0) {
      *p++ = 0;  // filter type: none
      c.column = 1;
      --n;
      continue;
    }
    size_t left = c.row_bytes + 1 - c.column;
    size_t k = n < left ? n : left;
    p = put_bytes(p, c.rgb + c.row * c.row_bytes + (c.column - 1), k);
    c.column += k;
    n -= k;
    if (c.column == c.row_bytes + 1) {
      c.column = 0;
      ++c.row;
    }
  }
  return p;
}

// The IDAT data: zlib header, stored blocks, Adler-32. Each block is
// checksummed right after it is built, while it is still in the cache.
uint8_t* put_zlib_stream(uint8_t* p, RawCursor& raw, size_t raw_len,
                         uint32_t& crc) {
  p[0] = 0x78;  // CMF: deflate, 32 KB window
  p[1] = 0x01;  // FLG: no dictionary, fastest level; 0x7801 % 31 == 0
  crc = crc_update(crc, p, 2);
  p += 2;
  uint32_t s1 = 1, s2 = 0;
  size_t blocks = stored_block_count(raw_len);
  for (size_t i = 0; i < blocks; ++i) {
    size_t len = i + 1 < blocks ? max_stored_block : raw_len - i * max_stored_block;
    uint8_t* block = p;
    *p++ = i + 1 < blocks ? 0x00 : 0x01;  // BFINAL bit, BTYPE 00 = stored
    p = put_le16(p, uint32_t(len));           // LEN
    p = put_le16(p, ~uint32_t(len) & 0xffff);  // NLEN
    uint8_t* data = p;
    p = raw_copy(raw, p, len);
    adler_update(s1, s2, data, len);
    crc = crc_update(crc, block, stored_block_header + len);
  }
  uint8_t* tail = p;
  p = put_be32(p, s2 << 16 | s1);  // Adler-32 of the raw data
  crc = crc_update(crc, tail, 4);
  return p;
}

uint8_t* put_idat(uint8_t* p, int width, int height, const uint8_t* rgb) {
  size_t raw_len = raw_length(width, height);
  size_t zlib_len = 2 + raw_len + stored_block_header * stored_block_count(raw_len) + 4;
  p = put_be32(p, uint32_t(zlib_len));
  uint8_t* type = p;
  p = put_bytes(p, "IDAT", 4);
  uint32_t crc = crc_update(0xffffffffu, type, 4);
  RawCursor raw{rgb, 3 * size_t(width)};
  p = put_zlib_stream(p, raw, raw_len, crc);
  return put_be32(p, ~crc);
}

}  // namespace

uint32_t png_crc32(const uint8_t* data, size_t n, uint32_t crc) {
  return ~crc_update(~crc, data, n);
}

uint32_t png_adler32(const uint8_t* data, size_t n, uint32_t adler) {
  uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  adler_update(s1, s2, data, n);
  return s2 << 16 | s1;
}

size_t png_encoded_size(int width, int height) {
  size_t raw = raw_length(width, height);
  return png_fixed_overhead + raw + stored_block_header * stored_block_count(raw);
}

ByteBuffer png_encode(int width, int height, const uint8_t* rgb) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ByteBuffer out(png_encoded_size(width, height));
  uint8_t* p = put_bytes(out.data(), signature, 8);
  p = put_ihdr(p, width, height);
  p = put_idat(p, width, height, rgb);
  p = put_small_chunk(p, "IEND", nullptr, 0);
  assert(size_t(p - out.data()) == out.size());
  (void)p;
  return out;
}

// ---- files
namespace {

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// A sibling of the target, so the final rename stays on one file system.
int open_temporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// An existing target we may not write to stays as it is, as it would with
// a plain open for writing.
bool target_writable(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

// The file appears under its name only once every byte is on disk, so a
// failure never leaves a truncated PNG nor spoils an earlier screenshot.
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error) {
  error = "cannot write screenshot " + path;
  make_parent_dirs(path);
  if (!target_writable(path)) return false;
  std::string temp;
  int fd = open_temporary(path, temp);
  if (fd < 0) return false;
  bool ok;
  {
    ByteBuffer png = png_encode(width, height, rgb);
    ok = write_all(fd, png.data(), png.size());
  }
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  error.clear();
  return true;
}

// ---- capture
namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t capture_pause_us = 300000;

bool host_is_little_endian() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// How the window's pixel values map to colours.
struct PixelFormat {
  bool rrggbb = true;  // 24/32-bit TrueColor: the value is 0xRRGGBB
  Colormap colormap = None;
};

PixelFormat pixel_format_of(const XWindowAttributes& attrs) {
  PixelFormat f;
  const Visual* v = attrs.visual;
  if (!v) return f;
  f.rrggbb = v->c_class == TrueColor && attrs.depth >= 24 &&
             v->red_mask == 0xff0000 && v->green_mask == 0xff00 &&
             v->blue_mask == 0xff;
  f.colormap = attrs.colormap != None ? attrs.colormap
                                      : DefaultColormapOfScreen(attrs.screen);
  return f;
}

// Pixels are taken as 0xRRGGBB (24/32-bit TrueColor). Returns whether any
// channel is non-zero.
bool image_to_rgb(XImage* image, int width, int height, uint8_t* rgb) {
  bool direct = image->bits_per_pixel == 32 &&
                (image->byte_order == LSBFirst) == host_is_little_endian();
  uint8_t any = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        image->data + size_t(y) * size_t(image->bytes_per_line));
    uint8_t* out = rgb + size_t(y) * 3 * size_t(width);
    for (int x = 0; x < width; ++x, out += 3) {
      unsigned long v;
      if (direct) {
        uint32_t w;
        std::memcpy(&w, row + x, 4);
        v = w;
      } else {
        v = XGetPixel(image, x, y);
      }
      out[0] = uint8_t(v >> 16);
      out[1] = uint8_t(v >> 8);
      out[2] = uint8_t(v);
      any |= out[0] | out[1] | out[2];
    }
  }
  return any != 0;
}

// Any other visual (16-bit TrueColor, 8-bit PseudoColor, grey scales) says
// what a value shows only through the colormap: each distinct value is
// asked of the server once, in requests well inside the core protocol's
// request size.
bool image_to_rgb_via_colormap(Display* display, Colormap colormap,
                               XImage* image, int width, int height,
                               uint8_t* rgb) {
  std::unordered_map<unsigned long, size_t> cell_of;
  std::vector<XColor> cells;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long v = XGetPixel(image, x, y);
      if (cell_of.emplace(v, cells.size()).second) {
        XColor c{};
        c.pixel = v;
        cells.push_back(c);
      }
    }
  constexpr size_t per_request = 4096;
  for (size_t i = 0; i < cells.size(); i += per_request)
    XQueryColors(display, colormap, cells.data() + i,
                 int(std::min(per_request, cells.size() - i)));
  uint8_t any = 0;
  uint8_t* out = rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, out += 3) {
      const XColor& c = cells[cell_of[XGetPixel(image, x, y)]];
      out[0] = uint8_t(c.red >> 8);
      out[1] = uint8_t(c.green >> 8);
      out[2] = uint8_t(c.blue >> 8);
      any |= out[0] | out[1] | out[2];
    }
  return any != 0;
}

// One attempt: false with the message when the server gave no image.
bool capture_once(Display* display, Window window, const PixelFormat& format,
                  int width, int height, ByteBuffer& rgb, bool& has_content,
                  std::string& error) {
  XSync(display, False);
  usleep(capture_pause_us);
  XImage* image = XGetImage(display, window, 0, 0, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  if (!image) {
    error = "XGetImage failed";
    return false;
  }
  rgb.resize(size_t(width) * size_t(height) * 3);
  has_content = format.rrggbb
                    ? image_to_rgb(image, width, height, rgb.data())
                    : image_to_rgb_via_colormap(display, format.colormap, image,
                                                width, height, rgb.data());
  XDestroyImage(image);
  return true;
}

}  // namespace

bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error) {
  XWindowAttributes attrs{};
  int width = 0, height = 0;
  PixelFormat format;
  if (XGetWindowAttributes(display, window, &attrs)) {
    width = attrs.width;
    height = attrs.height;
    format = pixel_format_of(attrs);
  }
  ByteBuffer rgb;
  bool has_content = false;
  for (int attempt = 0; attempt < capture_attempts && !has_content; ++attempt)
    if (!capture_once(display, window, format, width, height, rgb, has_content,
                      error))
      return false;
  if (!has_content) {
    error = "screenshot is solid black after retries";
    return false;
  }
  return write_png(path, width, height, rgb.data(), error);
}
