// The PNG file built from the RGB rows: signature, IHDR, one IDAT chunk
// holding a zlib stream of stored deflate blocks, IEND. The CRC-32 and the
// Adler-32 are taken on the way, each piece read once while it is still in
// the cache.
#include "shell/png.h"
#include "shell/png_testing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t max_stored_block = 65535;  // LEN is a 16-bit field
constexpr uint32_t adler_modulus = 65521;   // largest prime below 2^16
// Fixed bytes: signature 8, IHDR 25, IDAT framing 12, zlib header 2,
// Adler-32 4, IEND 12.
constexpr size_t png_fixed_overhead = 63;
constexpr size_t stored_block_header = 5;

// ---- CRC-32: reflected polynomial 0xEDB88320
// The plain way, one table lookup per byte: the whole of it on other CPUs,
// and the short pieces and tails everywhere.
using CrcTable = std::array<uint32_t, 256>;

constexpr CrcTable make_crc_table() {
  CrcTable t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr CrcTable crc_table = make_crc_table();

// Takes and gives the register before the final complement.
uint32_t crc_update_plain(uint32_t c, const uint8_t* p, size_t n) {
  for (; n > 0; --n, ++p) c = crc_table[(c ^ *p) & 0xff] ^ (c >> 8);
  return c;
}

// Where the CPU has it, carry-less multiplication folds 64 bytes per step
// (the method of Gopal, Ozturk et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", with the constants for the reflected
// polynomial), about thirty times the plain loop's speed: over the largest
// window's 100 MB the plain loop alone takes longer than writing the file.
// Takes and gives the register like crc_update_plain; n is at least 64 and
// a multiple of 16.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PT_X86_CHECKSUMS 1  // and the AVX2 Adler-32 below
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
#ifdef PT_X86_CHECKSUMS
  if (n >= 64 && cpu_has_clmul()) {
    size_t k = n & ~size_t(15);
    c = crc_fold_clmul(c, p, k);
    p += k;
    n -= k;
  }
#endif
  return crc_update_plain(c, p, n);
}

// ---- Adler-32: sums modulo 65521
// The plain way, both sums reduced once per run: 5552 bytes of 0xff from
// sums just below the modulus is the longest run that keeps s2 below 2^32.
constexpr size_t adler_run = 5552;

void adler_update_plain(uint32_t& s1, uint32_t& s2, const uint8_t* p,
                        size_t n) {
  while (n > 0) {
    size_t k = std::min(n, adler_run);
    n -= k;
    for (; k > 0; --k, ++p) {
      s1 += *p;
      s2 += s1;
    }
    s1 %= adler_modulus;
    s2 %= adler_modulus;
  }
}

// Where the CPU has AVX2, the same sums 32 bytes per step, about ten times
// the plain loop's speed: SAD adds the bytes, multiply-add weighs them 32
// down to 1 within the step, and the sum of the steps before each step
// gives the weight of whole steps. No lane comes near 2^32 within a run of
// adler_run bytes or fewer; the lanes are added up in 64 bits.
#ifdef PT_X86_CHECKSUMS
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
#ifdef PT_X86_CHECKSUMS
  if (n >= adler_wide && cpu_has_avx2()) {
    while (n >= adler_wide) {
      size_t steps = std::min(n / adler_wide, adler_wide_run);
      adler_wide_run_avx2(s1, s2, p, steps);
      p += steps * adler_wide;
      n -= steps * adler_wide;
    }
  }
#endif
  adler_update_plain(s1, s2, p, n);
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

// ---- the file, in order
// Where the file goes, and how much of it has gone.
struct PngOut {
  PngSink put = nullptr;
  void* context = nullptr;
  size_t written = 0;
};

void emit(PngOut& out, const uint8_t* p, size_t n) {
  if (n == 0) return;
  out.put(out.context, p, n);
  out.written += n;
}

const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A chunk whose data is short enough to be built whole (IHDR, IEND).
void write_png_chunk(PngOut& out, const char* type, const uint8_t* data,
                     uint32_t n) {
  assert(n <= 13);
  uint8_t chunk[12 + 13];
  uint8_t* typed = put_be32(chunk, n);  // length, counting the data only
  uint8_t* p = put_bytes(typed, type, 4);
  p = put_bytes(p, data, n);
  p = put_be32(p, png_crc32(typed, 4 + size_t(n)));  // CRC of type + data
  emit(out, chunk, size_t(p - chunk));
}

void write_ihdr(PngOut& out, int width, int height) {
  uint8_t d[13];
  put_be32(d, uint32_t(width));
  put_be32(d + 4, uint32_t(height));
  d[8] = 8;   // bit depth
  d[9] = 2;   // colour type: truecolour RGB
  d[10] = 0;  // compression method: deflate
  d[11] = 0;  // filter method: adaptive, every row uses filter type 0
  d[12] = 0;  // interlace: none
  write_png_chunk(out, "IHDR", d, 13);
}

// The IDAT chunk on its way out. Its data is streamed, so the chunk's CRC
// runs along from the type on, beside the Adler-32 of the raw data.
struct IdatStream {
  PngOut* out = nullptr;
  uint32_t crc = 0xffffffffu;  // the register, before the final complement
  uint32_t s1 = 1, s2 = 0;     // the Adler-32 sums
  const uint8_t* rgb = nullptr;
  size_t row_bytes = 0;
  // The next raw byte: its row, and its place among the row's 1 + row_bytes.
  size_t row = 0, column = 0;
};

void idat_put(IdatStream& s, const uint8_t* p, size_t n) {
  s.crc = crc_update(s.crc, p, n);
  emit(*s.out, p, n);
}

void idat_put_raw(IdatStream& s, const uint8_t* p, size_t n) {
  adler_update(s.s1, s.s2, p, n);
  idat_put(s, p, n);
}

// The next len bytes of raw data. Each row is its filter-type byte and its
// RGB bytes, which go out straight from the caller's rows.
void idat_put_raw_run(IdatStream& s, size_t len) {
  static const uint8_t filter_none = 0;
  while (len > 0) {
    if (s.column == 0) {
      idat_put_raw(s, &filter_none, 1);
      s.column = 1;
      --len;
      continue;
    }
    size_t k = std::min(len, s.row_bytes + 1 - s.column);
    idat_put_raw(s, s.rgb + s.row * s.row_bytes + (s.column - 1), k);
    s.column += k;
    len -= k;
    if (s.column == s.row_bytes + 1) {
      s.column = 0;
      ++s.row;
    }
  }
}

// The raw data cut into stored blocks; every block but the last is full.
void idat_put_stored_blocks(IdatStream& s, size_t raw_len) {
  size_t blocks = stored_block_count(raw_len);
  for (size_t i = 0; i < blocks; ++i) {
    bool last = i + 1 == blocks;
    size_t len = last ? raw_len - i * max_stored_block : max_stored_block;
    uint8_t block[stored_block_header];
    block[0] = last ? 0x01 : 0x00;  // BFINAL bit, BTYPE 00 = stored
    uint8_t* p = put_le16(block + 1, uint32_t(len));  // LEN
    put_le16(p, ~uint32_t(len) & 0xffff);              // NLEN
    idat_put(s, block, sizeof block);
    idat_put_raw_run(s, len);
  }
}

// One IDAT chunk whatever its size: length, type, the zlib stream (header,
// stored blocks, Adler-32), then the chunk's CRC.
void write_idat(PngOut& out, int width, int height, const uint8_t* rgb) {
  size_t raw_len = raw_length(width, height);
  size_t zlib_len =
      2 + raw_len + stored_block_header * stored_block_count(raw_len) + 4;
  uint8_t head[10];
  uint8_t* p = put_be32(head, uint32_t(zlib_len));  // length, data only
  p = put_bytes(p, "IDAT", 4);
  p[0] = 0x78;  // CMF: deflate, 32 KB window
  p[1] = 0x01;  // FLG: no dictionary, fastest level; 0x7801 % 31 == 0
  IdatStream s;
  s.out = &out;
  s.rgb = rgb;
  s.row_bytes = 3 * size_t(width);
  s.crc = crc_update(s.crc, head + 4, 6);
  emit(out, head, sizeof head);
  idat_put_stored_blocks(s, raw_len);
  uint8_t tail[8];
  put_be32(tail, s.s2 << 16 | s.s1);  // Adler-32 of the raw data
  s.crc = crc_update(s.crc, tail, 4);
  put_be32(tail + 4, ~s.crc);  // CRC of type + data
  emit(out, tail, sizeof tail);
}

void put_in_memory(void* context, const uint8_t* bytes, size_t n) {
  uint8_t*& at = *static_cast<uint8_t**>(context);
  at = put_bytes(at, bytes, n);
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

void png_encode_to(int width, int height, const uint8_t* rgb, PngSink put,
                   void* context) {
  PngOut out;
  out.put = put;
  out.context = context;
  emit(out, png_signature, sizeof png_signature);
  write_ihdr(out, width, height);
  write_idat(out, width, height, rgb);
  write_png_chunk(out, "IEND", nullptr, 0);
  assert(out.written == png_encoded_size(width, height));
}

ByteBuffer png_encode(int width, int height, const uint8_t* rgb) {
  ByteBuffer file(png_encoded_size(width, height));
  uint8_t* at = file.data();
  png_encode_to(width, height, rgb, put_in_memory, &at);
  assert(size_t(at - file.data()) == file.size());
  return file;
}
