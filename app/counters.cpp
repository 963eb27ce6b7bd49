// Reads the kernel's cumulative swap counters and the configured swap size.
//
// Both readers take the whole file, which is unreadable when it goes on
// past kernel_text_bound, then go line by line through a 256-byte buffer,
// so a line longer than 255 bytes arrives in pieces and each piece is
// matched as if it were a line of its own. The kernel never writes such
// lines; the rule only keeps the readers' behaviour fixed for any input.
#include "app/counters.h"

#include <climits>
#include <cstring>

#include "shell/files.h"

int32_t page_kb_factor_for(long page_size) {
  // Below 1 KB a page would give a factor of 0 and every rate would read 0.
  if (page_size < 1024) return 4;
  long kb = page_size / 1024;
  return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
}

namespace {

constexpr size_t kLineBuffer = 256;

// One matched counter line: counts it and stores the value when it is a
// decimal number that fits. Any other value leaves the field as it was and
// spoils the read.
void take_counter(const char* text, uint64_t& field, int& seen, bool& bad) {
  ++seen;
  uint64_t v = 0;
  if (decimal_field_parse(text, v) == DecimalField::ok)
    field = v;
  else
    bad = true;
}

bool field_end(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Blanks, then digits up to a blank or the line's end. The kernel writes
// nothing else there, so anything else is a file that is not what it seems
// (a fixture, a filter in between) and its value is not known; a 0 in its
// place would turn into the whole counter at the next delta. A value past
// 64 bits is not known either: saturated or wrapped, it would give a huge or
// negative rate.
DecimalField decimal_field_parse(const char* text, uint64_t& value) {
  while (*text == ' ' || *text == '\t') ++text;
  if (field_end(*text)) return DecimalField::not_decimal;
  uint64_t v = 0;
  bool too_large = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    unsigned digit = static_cast<unsigned>(*text - '0');
    if (v > (UINT64_MAX - digit) / 10) too_large = true;
    v = v * 10 + digit;
  }
  if (!field_end(*text)) return DecimalField::not_decimal;
  if (too_large) return DecimalField::too_large;
  value = v;
  return DecimalField::ok;
}

namespace {

// Two counter lines of one file, "<in> N" and "<out> N" at a line's start:
// a reading holds them only when each came exactly once, counted per name
// (one line repeated with the other missing is two matches too, and must
// not pass for a whole reading), and both values were decimal numbers.
struct CounterLines {
  const char* in_name;   // with its blank: "pswpin "
  const char* out_name;
  uint64_t* in;
  uint64_t* out;
  int seen_in = 0, seen_out = 0;
  bool bad = false;
};

bool counter_lines_take(CounterLines& c, const char* line) {
  size_t in_len = std::strlen(c.in_name), out_len = std::strlen(c.out_name);
  if (std::strncmp(line, c.in_name, in_len) == 0)
    take_counter(line + in_len, *c.in, c.seen_in, c.bad);
  else if (std::strncmp(line, c.out_name, out_len) == 0)
    take_counter(line + out_len, *c.out, c.seen_out, c.bad);
  else
    return false;
  return true;
}

bool counter_lines_whole(const CounterLines& c) {
  return c.seen_in == 1 && c.seen_out == 1 && !c.bad;
}

}  // namespace

// Neither the open nor a read waits (a FIFO put in the file's place gives
// nothing and so fails), and a file that goes on past the bound (a device
// without an end) fails. An unopenable file leaves `out` and `zswap` as
// they were. Once the file is open all four counters restart from 0, so a
// failed read (a line missing, repeated, or with a value that is no number
// or too large to fit) may hold one parsed value; a repeated line
// overwrites the earlier value. The zswap lines decide only zswap.present.
int read_vmstat_counters_from(const std::string& path, SwapCounters& out,
                              ZswapCounters& zswap) {
  std::string text;
  SmallText got = small_text_read(path, kernel_text_bound, text);
  if (got == SmallText::unopenable) return -1;
  out = SwapCounters{};
  zswap = ZswapCounters{};
  CounterLines swap{"pswpin ", "pswpout ", &out.pswpin, &out.pswpout};
  CounterLines z{"zswpin ", "zswpout ", &zswap.zswpin, &zswap.zswpout};
  char line[kLineBuffer];
  for (size_t at = 0; text_line_next(text, at, line, sizeof line);)
    if (!counter_lines_take(swap, line)) counter_lines_take(z, line);
  zswap.present = counter_lines_whole(z);
  return got == SmallText::read && counter_lines_whole(swap) ? 0 : -1;
}

int read_vmstat_counters(SwapCounters& out, ZswapCounters& zswap) {
  return read_vmstat_counters_from("/proc/vmstat", out, zswap);
}

int read_vmstat(VmstatReading& out) {
  return read_vmstat_counters(out.swap, out.zswap);
}

int read_swap_counters_from(const std::string& path, SwapCounters& out) {
  ZswapCounters unused;
  return read_vmstat_counters_from(path, out, unused);
}

int read_swap_counters(SwapCounters& out) {
  return read_swap_counters_from("/proc/vmstat", out);
}

namespace {

// The size after "SwapTotal:" (the " kB" after it ends the number). One that
// is no decimal number is not known (-1), never 0, "no swap"; a size beyond
// 32 bits is clamped so it can never come out as 0 or negative either.
int32_t swap_size_kb(const char* text) {
  uint64_t kb = 0;
  DecimalField d = decimal_field_parse(text, kb);
  if (d == DecimalField::not_decimal) return -1;
  if (d == DecimalField::too_large || kb > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(kb);
}

}  // namespace

int32_t read_swap_total_kb_from(const std::string& path) {
  std::string text;
  if (small_text_read(path, kernel_text_bound, text) != SmallText::read)
    return -1;
  char line[kLineBuffer];
  for (size_t at = 0; text_line_next(text, at, line, sizeof line);)
    if (std::strncmp(line, "SwapTotal:", 10) == 0) return swap_size_kb(line + 10);
  return -1;
}

int32_t read_swap_total_kb() {
  return read_swap_total_kb_from("/proc/meminfo");
}

// No swap device moves 2^31 pages (8 TiB of 4 KiB pages) in one tick, so a
// larger step across a wrap means the counter was reset (a restored
// checkpoint, another machine's counters) and its drop says nothing.
constexpr uint64_t largest_wrapped_step = uint64_t(1) << 31;

uint64_t counter_step(uint64_t prev, uint64_t cur) {
  if (cur >= prev) return cur - prev;
  uint64_t step = cur - prev;  // modulo 2^64
  if (prev <= UINT32_MAX) step = (step & UINT32_MAX);  // modulo 2^32
  return step < largest_wrapped_step ? step : 0;
}

double swap_rate(uint64_t prev, uint64_t cur, double dt, int32_t kb_per_page) {
  if (!(dt > 0)) return 0;
  uint64_t delta = counter_step(prev, cur);
  return static_cast<double>(delta) / dt * static_cast<double>(kb_per_page);
}
