// The kernel's swap counters (/proc/vmstat) and swap size (/proc/meminfo).
#pragma once

#include <cstdint>
#include <string>

#include "shell/clock.h"

struct SwapCounters {
  uint64_t pswpin = 0;   // cumulative pages swapped in since boot
  uint64_t pswpout = 0;  // cumulative pages swapped out since boot
};

// The compressed swap pool's own counters: pages stored in it and loaded
// back from it are not counted in pswpin and pswpout at all.
struct ZswapCounters {
  uint64_t zswpin = 0;   // cumulative pages loaded back from the pool
  uint64_t zswpout = 0;  // cumulative pages stored into it
  bool present = false;  // both lines came, once each, with decimal values
};

// The swap counters and, from the same read of /proc/vmstat, the zswap
// ones: the kernel sums every counter over every CPU for each read.
struct VmstatReading {
  SwapCounters swap;
  ZswapCounters zswap;
};

// The factor for a page size in bytes (4 unless it is 1024 or more).
int32_t page_kb_factor_for(long page_size);

// How a /proc field's value read: a decimal number, something else, or a
// decimal number past 64 bits.
enum class DecimalField { ok, not_decimal, too_large };
// The value at `text`: blanks, then decimal digits ending at a blank, a line
// end or the text's end. `value` is written only when ok.
DecimalField decimal_field_parse(const char* text, uint64_t& value);

// 0 on success, -1 on failure (see the .cpp for what "out" holds then).
int read_swap_counters(SwapCounters& out);
int read_swap_counters_from(const std::string& path, SwapCounters& out);
// The same reading, with the zswap counters from the same read of the file:
// the kernel sums every counter over every CPU for each read. The result
// is read_swap_counters's; the zswap lines only decide zswap.present.
int read_vmstat_counters(SwapCounters& out, ZswapCounters& zswap);
int read_vmstat_counters_from(const std::string& path, SwapCounters& out,
                              ZswapCounters& zswap);
// The live reading of /proc/vmstat, as read_vmstat_counters.
int read_vmstat(VmstatReading& out);
// Swap size in kB, 0 for no swap, -1 when not available.
int32_t read_swap_total_kb();
int32_t read_swap_total_kb_from(const std::string& path);

// Pages a counter moved from prev to cur. A decrease is a wrap, whose small
// true step is kept, only when that step stays below 2^31 pages: modulo
// 2^32 when both readings fit 32 bits (a 32-bit kernel's counters), else
// modulo 2^64. Any other decrease is a reset and moves 0 pages; the new
// reading is then the baseline for the next step.
uint64_t counter_step(uint64_t prev, uint64_t cur);
// KB/s for a counter that went from prev to cur in dt seconds.
double swap_rate(uint64_t prev, uint64_t cur, double dt, int32_t kb_per_page);

// Where the sampler and the self-test take their readings and the time;
// tests substitute their own. The vmstat reading holds the swap counters
// and the zswap counters the pressure line takes.
struct CounterSources {
  int (*read_counters)(VmstatReading&) = read_vmstat;
  int32_t (*read_total_kb)() = read_swap_total_kb;
  double (*now)() = monotonic_seconds;
  // Kilobytes per memory page; 4 until set from the page size at start-up.
  int32_t page_kb_factor = 4;
};
