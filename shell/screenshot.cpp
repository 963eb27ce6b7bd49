// The window read back from the server, and our own PNG writer: the image
// goes into a valid zlib stream of stored (uncompressed) deflate blocks, so
// no compression library is needed and every PNG reader accepts the file.
#include "shell/screenshot.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <X11/Xutil.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "shell/event_log.h"
#include "shell/files.h"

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

uint32_t crc_update_tables(uint32_t c, const uint8_t* p, size_t n) {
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

// Carry-less multiplication folds 64 bytes per step (the method of Gopal,
// Ozturk et al., "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ", with the constants for the reflected polynomial). Takes and
// gives the register before the final complement, like crc_update_tables;
// n is at least 64 and a multiple of 16.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PT_CRC_CLMUL 1  // and the AVX2 Adler-32 below
#define PT_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

PT_CLMUL_TARGET inline __m128i load128(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the two halves of k, added to next.
PT_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

PT_CLMUL_TARGET uint32_t crc_fold_clmul(uint32_t crc, const uint8_t* p,
                                        size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  auto load = load128;
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, load(p));
  // 128 bits to 64, then Barrett reduction to 32.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00),
                     _mm_srli_si128(x1, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool cpu_has_clmul() {
  static const bool has =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

uint32_t crc_update(uint32_t c, const uint8_t* p, size_t n) {
#ifdef PT_CRC_CLMUL
  if (n >= 64 && cpu_has_clmul()) {
    size_t k = n & ~size_t(15);
    c = crc_fold_clmul(c, p, k);
    p += k;
    n -= k;
  }
#endif
  return crc_update_tables(c, p, n);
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

// The same sums 32 bytes per step: SAD adds the bytes, multiply-add weighs
// them 32 down to 1 within the step, and the sum of the steps before each
// step gives the weight of whole steps. No lane comes near 2^32 within a
// run; the lanes are added up in 64 bits.
#ifdef PT_CRC_CLMUL
constexpr size_t adler_wide = 32;
constexpr size_t adler_wide_run = adler_run / adler_wide;  // steps per run

__attribute__((target("avx2"))) uint64_t sum_lanes(__m256i v) {
  alignas(32) uint32_t lane[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), v);
  uint64_t sum = 0;
  for (uint32_t x : lane) sum += x;
  return sum;
}

__attribute__((target("avx2"))) void adler_wide_run_avx2(
    uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t steps) {
  const __m256i taps = _mm256_setr_epi8(
      32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
      14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
  __m256i before = zero, sums = zero, weighted = zero;
  for (size_t i = 0; i < steps; ++i, p += adler_wide) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    before = _mm256_add_epi32(before, sums);
    sums = _mm256_add_epi32(sums, _mm256_sad_epu8(b, zero));
    weighted = _mm256_add_epi32(
        weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(b, taps), ones));
  }
  uint64_t n = steps * adler_wide;
  s2 = uint32_t((s2 + n * s1 + adler_wide * sum_lanes(before) +
                 sum_lanes(weighted)) % adler_modulus);
  s1 = uint32_t((s1 + sum_lanes(sums)) % adler_modulus);
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void adler_update(uint32_t& s1, uint32_t& s2, const uint8_t* p, size_t n) {
#ifdef PT_CRC_CLMUL
  if (n >= adler_wide && cpu_has_avx2()) {
    while (n >= adler_wide) {
      size_t steps = std::min(n / adler_wide, adler_wide_run);
      adler_wide_run_avx2(s1, s2, p, steps);
      p += steps * adler_wide;
      n -= steps * adler_wide;
    }
  }
#endif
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

// The file from the IDAT chunk on, in pieces handed to `put` in order
// (pointer and length; a piece lives only during the call). Long pieces
// point straight into the RGB rows, so nothing is copied before it is
// stored; the checksums are taken on the way, each piece read once while
// `put` still finds it in the cache.
template <class Put>
void put_idat_pieces(int width, int height, const uint8_t* rgb, Put&& put) {
  static const uint8_t filter_none = 0;
  size_t row_bytes = 3 * size_t(width);
  size_t raw_len = raw_length(width, height);
  size_t blocks = stored_block_count(raw_len);
  uint8_t head[10];  // IDAT length and type, zlib header
  uint8_t* p = put_be32(head, uint32_t(2 + raw_len +
                                       stored_block_header * blocks + 4));
  p = put_bytes(p, "IDAT", 4);
  p[0] = 0x78;  // CMF: deflate, 32 KB window
  p[1] = 0x01;  // FLG: no dictionary, fastest level; 0x7801 % 31 == 0
  uint32_t crc = crc_update(0xffffffffu, head + 4, 6);
  put(head, sizeof head);
  uint32_t s1 = 1, s2 = 0;
  auto raw = [&](const uint8_t* q, size_t n) {
    adler_update(s1, s2, q, n);
    crc = crc_update(crc, q, n);
    put(q, n);
  };
  size_t row = 0, column = 0;  // position inside the row's 1 + row_bytes
  for (size_t i = 0; i < blocks; ++i) {
    size_t len = i + 1 < blocks ? max_stored_block : raw_len - i * max_stored_block;
    uint8_t block[stored_block_header];
    block[0] = i + 1 < blocks ? 0x00 : 0x01;  // BFINAL bit, BTYPE 00 = stored
    put_le16(put_le16(block + 1, uint32_t(len)), ~uint32_t(len) & 0xffff);
    crc = crc_update(crc, block, sizeof block);
    put(block, sizeof block);
    while (len > 0) {
      if (column == 0) {
        raw(&filter_none, 1);
        column = 1;
        --len;
        continue;
      }
      size_t k = std::min(len, row_bytes + 1 - column);
      raw(rgb + row * row_bytes + (column - 1), k);
      column += k;
      len -= k;
      if (column == row_bytes + 1) {
        column = 0;
        ++row;
      }
    }
  }
  uint8_t tail[8 + 12];
  put_be32(tail, s2 << 16 | s1);  // Adler-32 of the raw data
  crc = crc_update(crc, tail, 4);
  uint8_t* q = put_be32(tail + 4, ~crc);
  put_small_chunk(q, "IEND", nullptr, 0);
  put(tail, sizeof tail);
}

const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Signature and IHDR: the first 33 bytes of every file.
size_t put_png_head(uint8_t* p, int width, int height) {
  uint8_t* end = put_ihdr(put_bytes(p, png_signature, 8), width, height);
  return size_t(end - p);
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
  ByteBuffer out(png_encoded_size(width, height));
  uint8_t* p = out.data() + put_png_head(out.data(), width, height);
  put_idat_pieces(width, height, rgb, [&p](const uint8_t* q, size_t n) {
    p = put_bytes(p, q, n);
  });
  assert(size_t(p - out.data()) == out.size());
  return out;
}

// ---- files
namespace {

// Until the descriptor takes more, or give_up_fd turns readable: false then.
bool wait_writable(int fd, int give_up_fd) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {give_up_fd, POLLIN, 0}};
  int r;
  while ((r = ::poll(fds, 2, -1)) < 0 && errno == EINTR) {
  }
  return r > 0 && !(fds[1].revents & POLLIN);
}

bool writev_all(int fd, iovec* iov, int n, int give_up_fd) {
  while (n > 0) {
    ssize_t w = ::writev(fd, iov, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_writable(fd, give_up_fd))
      continue;
    if (w <= 0) return false;
    size_t done = size_t(w);
    for (; n > 0 && done >= iov->iov_len; ++iov, --n) done -= iov->iov_len;
    if (n > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + done;
      iov->iov_len -= done;
    }
  }
  return true;
}

#if defined(IOV_MAX) && IOV_MAX < 1024
constexpr int gather_pieces = IOV_MAX;
#else
constexpr int gather_pieces = 1024;
#endif
constexpr size_t gather_bytes = size_t(1) << 20;
constexpr size_t gather_small = 64;  // shorter pieces are copied

// Collects the file's pieces and writes each megabyte or so with one
// writev: the rows go from the caller's buffer into the file with no copy
// of ours, and no buffer of the file's size is ever held. The encoder's
// short pieces live only during the call, so they are copied aside.
struct GatherWriter {
  int fd = -1;
  int give_up_fd = -1;
  bool ok = true;
  iovec iov[gather_pieces];
  int count = 0;
  size_t bytes = 0;
  uint8_t small[4096];
  size_t small_used = 0;
};

void gather_flush(GatherWriter& g) {
  if (g.ok && g.count > 0) g.ok = writev_all(g.fd, g.iov, g.count, g.give_up_fd);
  g.count = 0;
  g.bytes = 0;
  g.small_used = 0;
}

void gather_put(GatherWriter& g, const uint8_t* p, size_t n) {
  bool copy = n < gather_small;
  if (g.count == gather_pieces || g.bytes >= gather_bytes ||
      (copy && g.small_used + n > sizeof g.small))
    gather_flush(g);
  if (copy) {
    uint8_t* to = g.small + g.small_used;
    put_bytes(to, p, n);
    g.small_used += n;
    p = to;
  }
  g.iov[g.count++] = iovec{const_cast<uint8_t*>(p), n};
  g.bytes += n;
}

// The file goes out piece by piece straight from the RGB rows, so nothing
// of its size is held beside the picture.
bool png_stream(int fd, int give_up_fd, int width, int height,
                const uint8_t* rgb) {
  SigpipeGuard reader_may_leave;
  auto out = std::make_unique<GatherWriter>();
  out->fd = fd;
  out->give_up_fd = give_up_fd;
  uint8_t head[33];
  gather_put(*out, head, put_png_head(head, width, height));
  put_idat_pieces(width, height, rgb, [&out](const uint8_t* q, size_t n) {
    gather_put(*out, q, n);
  });
  gather_flush(*out);
  return out->ok;
}

}  // namespace

// Written in place, into whatever the path names: a file, a symlink's
// target, a FIFO, a device. A FIFO without a reader fails at once rather
// than waiting for one to come; the descriptor stays non-blocking, so a
// reader that takes its time is waited for in poll, which give_up_fd cuts
// short. A failed write is reported; a file this call created is removed
// again, an existing one has been truncated.
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error, int give_up_fd) {
  error = "cannot write screenshot " + path;
  make_parent_dirs(path);
  bool created = false;
  int fd = open_for_writing(path, O_TRUNC, 0666, created);
  if (fd < 0) return false;
  bool ok = png_stream(fd, give_up_fd, width, height, rgb);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    if (created) ::unlink(path.c_str());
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

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// Rows read back per request: a band's image (and the reply Xlib copies
// it from) is all that is held beside the picture.
constexpr int capture_band_rows = 64;

// One attempt: false with the message when the server gave no image. The
// window is read in bands of rows; the bands together succeed exactly when
// one request for the whole window would, and any band refused fails the
// attempt. At least one request is made, even for an empty window.
bool capture_once(Display* display, Window window, const PixelFormat& format,
                  int width, int height, ByteBuffer& rgb, bool& has_content,
                  std::string& error) {
  XSync(display, False);
  usleep(capture_pause_us);
  rgb.resize(size_t(width) * size_t(height) * 3);
  has_content = false;
  int y0 = 0;
  do {
    int rows = std::min(capture_band_rows, height - y0);
    // Held so that running out of memory while converting frees it too.
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, window, 0, y0, unsigned(width), unsigned(rows),
                  AllPlanes, ZPixmap));
    if (!image) {
      error = "XGetImage failed";
      return false;
    }
    uint8_t* out = rgb.data() + size_t(y0) * 3 * size_t(width);
    bool band_content =
        format.rrggbb ? image_to_rgb(image.get(), width, rows, out)
                      : image_to_rgb_via_colormap(display, format.colormap,
                                                  image.get(), width, rows, out);
    has_content = has_content || band_content;
    y0 += rows;
  } while (y0 < height);
  return true;
}

}  // namespace

static bool capture_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error) {
  XWindowAttributes attrs{};
  int width = 0, height = 0;
  PixelFormat format;
  if (XGetWindowAttributes(display, window, &attrs)) {
    width = attrs.width;
    height = attrs.height;
    format = pixel_format_of(attrs);
  }
  ByteBuffer& rgb = picture.rgb;
  bool has_content = false;
  for (int attempt = 0; attempt < capture_attempts && !has_content; ++attempt)
    if (!capture_once(display, window, format, width, height, rgb, has_content,
                      error))
      return false;
  if (!has_content) {
    error = "screenshot is solid black after retries";
    return false;
  }
  picture.width = width;
  picture.height = height;
  return true;
}

// The picture, the server's bands and the encoder all take memory in
// proportion to the window; when the process may not have that much, the
// screenshot fails like any other instead of ending the process.
bool capture_window_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error) {
  try {
    return capture_picture(display, window, picture, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the screenshot";
    return false;
  }
}

bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error) {
  WindowPicture picture;
  if (!capture_window_picture(display, window, picture, error)) return false;
  try {
    return write_png(path, picture.width, picture.height, picture.rgb.data(),
                     error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the screenshot";
    return false;
  }
}
