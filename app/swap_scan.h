// Who holds the swap, and whose memory grows: Name:, RssAnon: and VmSwap:
// of every /proc/PID/status, read by passes over the process list, each
// spread over short slices so that no slice holds the window up. Processes
// of one name are one group: a browser's content processes, a build's
// compilers.
//
// A pass runs only when something has moved since the last one began: the
// swap counters, the compressed pools' counters, or meminfo's swap sizes
// (which catch processes that end or free their swap, and swapon or
// swapoff). In between, only the processes shown are read again, once a
// second; one of them that ended or shrank asks for a pass, so that the
// next-largest is found.
//
//   at each sample:  swap_scan_observe(scan, use, motion)
//   between samples: swap_scan_wait(scan) seconds on, swap_scan_step(scan)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/compressed_swap.h"
#include "shell/clock.h"

// ---- swap in use: /proc/meminfo

enum class SwapUse { unknown, unused, used };
// used when SwapTotal: is above SwapFree:; unknown without both as numbers.
SwapUse swap_use_of(const MeminfoSwap& m);
SwapUse swap_use_parse(const char* text);
SwapUse swap_use_read(const std::string& path);

// ---- one process

struct SwapUser {
  std::string name;  // Name: as the kernel writes it (escapes and all)
  uint64_t kb = 0;   // VmSwap:, in kB (KiB)
  int pid = 0;
};

// False without a Name: line or a decimal VmSwap: (kernel threads, zombies).
bool proc_status_parse(const char* text, SwapUser& out);

// One process as a pass saw it. Its footprint, the anonymous memory it
// has in RAM and in swap, is what grows when it allocates, wherever the
// kernel puts the pages.
struct ProcFootprint {
  int pid = 0;
  std::string name;
  uint64_t swap_kb = 0;     // VmSwap:
  uint64_t anon_kb = 0;     // RssAnon:
  bool anon_known = false;  // a decimal RssAnon: (kernels since 4.5)
};
// Name:, VmSwap: and RssAnon: of a status text; false as proc_status_parse.
bool proc_footprint_parse(const char* text, ProcFootprint& out);

// A Name: as the window's Latin-1 core font can draw it: the kernel's
// escapes ("\\" and "\n") undone, then decoded as UTF-8; U+0020-U+007E
// and U+00A0-U+00FF become their Latin-1 byte, and every other code point,
// control character, invalid byte or character cut by the kernel's 15-byte
// limit one "?".
std::string process_name_for_font(const std::string& name);

constexpr size_t swap_users_shown = 3;

// A process followed from pass to pass. Its statm, kept open, tells in one
// short read (a quarter of a status file's cost) whether its anonymous
// memory moved: a process gains swap only from anonymous memory it has,
// and loses it only by taking pages back in, so its status, which says how
// much, is read again only then.
struct ProcWatch {
  int pid = 0;
  int statm_fd = -1;
  bool have = false;        // its status was read (`last`, `anon_pages`)
  bool counted = false;     // and it had a VmSwap: (no kernel thread)
  uint64_t anon_pages = 0;  // statm's resident less shared, before that read
  ProcFootprint last{};
};

// ---- groups: the processes of one raw Name:

// Those holding swap: VmSwap: summed over the members that hold any.
struct SwapGroup {
  std::string name;  // Name: as the kernel writes it
  uint64_t kb = 0;   // the members' VmSwap:, summed
  int count = 1;     // members with VmSwap: above 0
  std::vector<int> pids{};  // those members, which the scan reads again
};

// Those whose footprint (RssAnon: + VmSwap:) grows, in KB/s between the
// starts of the last two passes.
struct GrowingGroup {
  std::string name;
  double kb_per_s = 0;
  int count = 1;  // members with a footprint above 0
};

constexpr size_t growing_groups_shown = 2;
// Slower growth is a process settling in, not the cause of the swapping.
constexpr double growing_min_kb_per_s = 1024;
// Passes further apart than this compare memory across too long a time
// to say who grows now; the later one is a new baseline.
constexpr double growing_max_gap_s = 30;

// The groups holding the most swap, largest first (equal sizes by name),
// at most swap_users_shown of them.
std::vector<SwapGroup> swap_groups_of(const std::vector<ProcFootprint>& procs);
// The groups whose footprint grew by at least growing_min_kb_per_s from
// `before` to `now`, `dt` seconds apart, fastest first, at most
// growing_groups_shown. Both lists are sorted by pid. A process is the same
// one when pid and name agree; one new since `before` counts from 0, one
// that ended counts with its last footprint and so adds nothing.
std::vector<GrowingGroup> growing_groups_of(const std::vector<ProcFootprint>& before,
                                            const std::vector<ProcFootprint>& now,
                                            double dt);

// ---- the scan

// Everything whose change means pages moved or swap was freed: pswpin,
// pswpout, zswpin, zswpout, zram's sectors read and written, SwapTotal:
// and SwapFree:. Equal values since a pass began: nobody's swap changed.
using SwapMotion = std::array<uint64_t, 8>;

// While pages move, passes follow each other as fast as their share of a
// CPU allows, at least a second apart; no further apart than max_spacing_s
// (the list stays fresh) unless that would take more than max_share.
struct SwapScanBudget {
  double max_step_s = 0.004;   // a slice reads no more once it took this long
  double step_gap_s = 0.02;    // between the slices of a pass
  double cpu_share = 0.0015;   // passes spaced to keep the scan's average
  double max_share = 0.0025;   // what keeping the list fresh may cost at most
  double min_spacing_s = 1.0;  // between the starts of two passes
  double max_spacing_s = 4.5;
  double refresh_s = 0.9;      // the entries shown are read again (a tick)
};
// Seconds from the start of a pass that cost `cost_s` to the next one.
double swap_scan_spacing(const SwapScanBudget& b, double cost_s);

struct SwapScan {
  std::string proc_root = "/proc";
  SwapScanBudget budget;
  double (*clock)() = monotonic_seconds;  // tests substitute their own
  // what the last sample told
  SwapUse use = SwapUse::unknown;
  SwapMotion motion{};
  // the pass under way (a copy made during one would share its directory)
  int root_fd = -1;  // proc_root, open from the first pass on
  bool passing = false;
  bool listing = false;   // the directory is not through yet
  std::vector<int> pids;  // listed so far; those from `next` on not yet read
  size_t next = 0;
  std::vector<ProcFootprint> seen;  // read so far
  double pass_start = 0, pass_cost_s = 0, next_step_at = 0;
  SwapMotion pass_motion{};  // motion when the last pass began
  bool pass_wanted = true;   // no pass yet, or a shown entry ended or shrank
  // the last complete pass, its entries kept up to date
  bool done = false;      // one has completed (or swap was seen unused)
  bool listable = true;   // false: proc_root could not be listed
  std::vector<SwapGroup> top;  // at most swap_users_shown, largest first
  // Growth needs pages moving; it is measured from the last pass's list.
  bool pages_moving = false;  // the last sample's counters differed from the one before
  std::vector<GrowingGroup> growing;
  std::vector<ProcFootprint> last_seen;  // by pid
  double last_pass_start = 0;
  bool baseline = false;  // last_seen is a completed pass's
  std::vector<char> text;  // a status file's text, kept for the next
  // Processes followed (by pid): the last pass's, and those this pass has
  // reached; the statm descriptors open, and how many may be.
  std::vector<ProcWatch> watched, watching;
  int statm_fds = 0, statm_fd_budget = -1;
  std::vector<std::pair<int, int>> shown_fds;  // pid, status descriptor: the groups shown
  bool full_pass = true;  // every status read, whatever statm says
  double last_pass_cost_s = 0;
  double usual_pass_cost_s = -1;  // of the last pass that was not a full one
  double next_pass_at = 0;  // clock time the next pass may start
  double refreshed_at = -1e18;
  int passes = 0;  // completed, for tests and benchmarks
};

// A sample's news: whether swap is in use and the motion counters. With
// swap unused nobody is read and the list is empty at once; otherwise the
// entries shown are read again (at most once a refresh_s). True when the
// list shown changed.
bool swap_scan_observe(SwapScan& scan, SwapUse use, const SwapMotion& motion);
// Seconds until the next slice is due (0 or less: now); infinite when no
// pass is under way or wanted.
double swap_scan_wait(const SwapScan& scan);
// Runs the slice that is due, if one is: starts a pass when one is due,
// lists and reads until the slice's time is up, and publishes the pass when
// the list is through. Unreadable entries (a process that ended, hidepid)
// are skipped silently. True when the list shown changed.
bool swap_scan_step(SwapScan& scan);
// Closes the directory the scan keeps open.
void swap_scan_close(SwapScan& scan);
