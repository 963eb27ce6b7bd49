// The pressure line: whether tasks stall waiting for memory (the kernel's
// pressure stall times), the swap traffic that the compressed pool (zswap)
// hides from the swap counters, and the processes holding the most swap.
//
// Per live sample the sampler hands over its vmstat reading and the time:
//   start:  pressure_watch_start(w, zswap, now)   with the baseline reading
//   tick:   pressure_watch_sample(w, zswap, now, page_kb_factor)
//   example data: pressure_watch_example(w)
//   Stop, lost counters: nothing; the line keeps the last live values.
// and shows pressure_line_fit(w.line, width, measure) after each of them,
// through caption_escape for a Label, measured with the label's font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/counters.h"
#include "app/sampler.h"

// ---- stall time: /proc/pressure/memory

struct PressureReading {
  bool readable = false;  // a "some" line with a decimal total= was read
  bool has_full = false;  // and a "full" line with one
  uint64_t some_us = 0;   // stall time since boot of at least one task
  uint64_t full_us = 0;   // stall time since boot of all non-idle tasks
};

// `text` ends with a NUL. Lines start "some " or "full "; only total= counts.
PressureReading pressure_parse(const char* text);
// Not readable when the file cannot be read (no PSI in the kernel, psi=0).
PressureReading pressure_read(const std::string& path);

// The share of `dt` seconds that the stall time grew by, in percent, 0 to
// 100 (0 when dt is not positive or the total went back).
double pressure_share(uint64_t prev_us, uint64_t cur_us, double dt);

// ---- swap in use: /proc/meminfo

enum class SwapUse { unknown, unused, used };
// used when SwapTotal: is above SwapFree:; unknown without both as numbers.
SwapUse swap_use_parse(const char* text);
SwapUse swap_use_read(const std::string& path);

// ---- who holds the swap: VmSwap: and Name: of /proc/PID/status

struct SwapUser {
  std::string name;  // Name: as the kernel writes it
  uint64_t kb = 0;   // VmSwap:, in kB (KiB)
  int pid = 0;
};

// False without a Name: line or a decimal VmSwap: (kernel threads, zombies).
bool proc_status_parse(const char* text, SwapUser& out);

constexpr size_t swap_users_shown = 3;

// What one step and the passes may cost.
struct SwapScanBudget {
  int max_reads = 64;          // status files read in one step at most
  double max_step_s = 0.0008;  // a step reads no more once it took this long
  double cpu_share = 0.001;    // passes spaced to keep the scan's average
  double min_spacing_s = 1.0;  // between the starts of two passes
  double idle_recheck_s = 10;  // meminfo looked at again while swap is unused
};

// A scan of the process list spread over the ticks: each step reads a slice
// of the status files; a pass, once complete, is what the line shows.
struct SwapScan {
  std::string proc_root = "/proc";
  std::string meminfo = "/proc/meminfo";
  SwapScanBudget budget;
  double (*clock)() = monotonic_seconds;  // tests substitute their own
  // the pass under way (a copy made now would share the open directory)
  bool passing = false;
  int dir_fd = -1;        // proc_root, open while it is being listed
  std::vector<int> pids;  // listed so far; those from `next` on not yet read
  size_t next = 0;
  std::vector<SwapUser> leaders;  // the largest so far, largest first
  double pass_start = 0, pass_cost_s = 0;
  // the last complete pass
  bool done = false;      // one has completed (or swap was seen unused)
  bool listable = true;   // false: proc_root could not be listed
  std::vector<SwapUser> top;  // at most swap_users_shown, largest first
  double last_pass_cost_s = 0;
  double next_pass_at = 0;  // clock time the next pass may start
};

// One tick's slice: starts a pass when one is due (reading meminfo first:
// with no swap in use there is nobody to find), lists and reads up to the
// budget, and publishes the pass when the list is through. Unreadable
// entries (a process that ended, hidepid) are skipped silently.
void swap_scan_step(SwapScan& scan);

// ---- the line

struct PressureLine {
  bool example = false;  // example data: nothing was sampled
  enum class Stall { measuring, unavailable, known } stall = Stall::measuring;
  double some_pct = 0, full_pct = 0;
  bool full_known = false;
  enum class Zswap { absent, measuring, known } zswap = Zswap::absent;
  double zswap_in_kbs = 0, zswap_out_kbs = 0;
  enum class Users { measuring, unavailable, known } users = Users::measuring;
  std::vector<SwapUser> top;  // largest first; empty and known: "none"
};

// A swap size in kB as "512.0 KB", "1.5 MB", "2.0 GB" (units of 1024, one
// decimal rounded half up; the next unit from 1024.0 of this one on).
std::string swap_size_text(uint64_t kb);
// The line as wide as `measure` says fits in max_width: process entries
// dropped from the end, then the process part, then the text cut with "...".
std::string pressure_line_fit(const PressureLine& line, int max_width,
                              const std::function<int(const std::string&)>& measure);
// A Label reads '&' as a mnemonic mark; a process name may hold one.
std::string caption_escape(const std::string& text);

// ---- per sample

struct PressureWatch {
  std::string pressure_path = "/proc/pressure/memory";
  PressureReading prev;      // the last reading, which the next is taken
  ZswapCounters prev_zswap;  // against, and its time (the sampler's clock)
  double prev_time = 0;
  SwapScan scan;
  PressureLine line;  // what the line shows now
};

// The baseline with the sampler's: the line measures until the first tick.
// The scan and its last pass carry over.
void pressure_watch_start(PressureWatch& w, const ZswapCounters& zswap,
                          double now);
// One tick: the stall shares and zswap rates over the time since the last
// reading, and a slice of the scan.
void pressure_watch_sample(PressureWatch& w, const ZswapCounters& zswap,
                           double now, int32_t kb_per_page);
void pressure_watch_example(PressureWatch& w);
