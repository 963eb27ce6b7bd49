// Reads the kernel's cumulative swap counters and the configured swap size.
//
// Both readers go line by line through a 256-byte buffer, so a line longer
// than 255 bytes arrives in pieces and each piece is matched as if it were a
// line of its own. The kernel never writes such lines; the rule only keeps
// the readers' behaviour fixed for any input.
#include "app/counters.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/files.h"

int32_t page_kb_factor = 4;

int32_t page_kb_factor_for(long page_size) {
  // Below 1 KB a page would give a factor of 0 and every rate would read 0.
  if (page_size < 1024) return 4;
  long kb = page_size / 1024;
  return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
}

namespace {

constexpr size_t kLineBuffer = 256;

// The kernel builds a /proc file's text afresh, summing over every CPU, for
// each read; stdio's default buffer there is 1 KiB, a handful of reads per
// /proc/vmstat. A buffer that holds the whole file takes it in one.
constexpr size_t kProcBuffer = 16384;

// Unsigned decimal after optional blanks, up to the first non-digit (none
// gives 0). False when the digits do not fit 64 bits: the counter is then
// not known, and a saturated or wrapped value would turn into a huge or
// negative rate at the next delta.
bool parse_counter(const char* text, uint64_t& value) {
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    unsigned digit = static_cast<unsigned>(*text - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// One matched counter line: counts it and stores the value when it fits.
// An overflowing value leaves the field as it was and spoils the read.
void take_counter(const char* text, uint64_t& field, int& seen,
                  bool& overflow) {
  ++seen;
  uint64_t v = 0;
  if (parse_counter(text, v))
    field = v;
  else
    overflow = true;
}

}  // namespace

// Neither the open nor a read waits (a FIFO put in the file's place gives
// nothing and so fails). An unopenable file leaves `out` as it was. Once the file is open both
// counters restart from 0, so a failed read (a line missing, repeated, or
// too large to fit) may hold one parsed value; a repeated line overwrites
// the earlier value.
int read_swap_counters_from(const std::string& path, SwapCounters& out) {
  FILE* f = open_for_reading(path);
  if (!f) return -1;
  char buffer[kProcBuffer];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  out.pswpin = 0;
  out.pswpout = 0;
  // Counted per name: one line repeated with the other missing is two
  // matches too, and must not pass for a full reading.
  int seen_in = 0, seen_out = 0;
  bool overflow = false;
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "pswpin ", 7) == 0)
      take_counter(line + 7, out.pswpin, seen_in, overflow);
    else if (std::strncmp(line, "pswpout ", 8) == 0)
      take_counter(line + 8, out.pswpout, seen_out, overflow);
  }
  std::fclose(f);
  return (seen_in == 1 && seen_out == 1 && !overflow) ? 0 : -1;
}

int read_swap_counters(SwapCounters& out) {
  return read_swap_counters_from("/proc/vmstat", out);
}

int32_t read_swap_total_kb_from(const std::string& path) {
  FILE* f = open_for_reading(path);
  if (!f) return -1;
  char buffer[kProcBuffer];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  char line[kLineBuffer];
  int32_t result = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "SwapTotal:", 10) != 0) continue;
    // strtoll saturates instead of overflowing; a size beyond 32 bits is
    // clamped so it can never come out as 0 ("no swap") or negative.
    long long kb = std::strtoll(line + 10, nullptr, 10);
    if (kb > INT32_MAX) kb = INT32_MAX;
    if (kb < INT32_MIN) kb = INT32_MIN;
    result = static_cast<int32_t>(kb);
    break;
  }
  std::fclose(f);
  return result;
}

int32_t read_swap_total_kb() {
  return read_swap_total_kb_from("/proc/meminfo");
}
