// The process scan. A status file costs the kernel about 12 us to make (it
// is built whole at the first read, however little is asked for), the
// listing about 1.5 us an entry: at 1,000 processes a pass is some 14 ms of
// CPU. The slices keep each piece under a few milliseconds, and the
// spacing keeps the passes' average within their share of a CPU while
// pages move; while nothing moves no pass runs at all.
#include "app/swap_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/counters.h"
#include "app/proc_text.h"
#include "shell/files.h"

SwapUse swap_use_of(const MeminfoSwap& m) {
  if (!m.swap_known) return SwapUse::unknown;
  return m.swap_total_kb > m.swap_free_kb ? SwapUse::used : SwapUse::unused;
}

SwapUse swap_use_parse(const char* text) {
  return swap_use_of(meminfo_swap_parse(text));
}

SwapUse swap_use_read(const std::string& path) {
  return swap_use_of(meminfo_swap_read(path));
}

namespace {

// Name: and VmSwap: of a status text, without copying the name.
bool status_fields(const char* text, std::string_view& name, uint64_t& kb) {
  const char* at = text_line_after(text, "Name:");
  if (!at || !text_line_value(text, "VmSwap:", kb)) return false;
  if (*at == '\t') ++at;  // the kernel's separator, not the name's
  name = std::string_view(at, std::strcspn(at, "\n"));
  return true;
}

}  // namespace

bool proc_status_parse(const char* text, SwapUser& out) {
  std::string_view name;
  uint64_t kb = 0;
  if (!status_fields(text, name, kb)) return false;
  out.name.assign(name);
  out.kb = kb;
  return true;
}

// ---- names

namespace {

// The kernel writes a backslash in a name as "\\" and a line feed as "\n".
std::string name_unescape(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 1 < name.size() &&
        (name[i + 1] == '\\' || name[i + 1] == 'n')) {
      out += name[++i] == 'n' ? '\n' : '\\';
    } else {
      out += name[i];
    }
  }
  return out;
}

// The length of the UTF-8 sequence a lead byte starts (0: no lead byte),
// and the range its second byte must lie in (no overlong forms, no
// surrogates, nothing past U+10FFFF).
int utf8_lead(unsigned char c, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) {
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    return 4;
  }
  return 0;
}

// One character at s[i]: its code point, or -1 for an invalid or cut
// sequence; `used` is how many bytes it took (the longest valid start of a
// sequence counts as one character, so a cut one gives one "?").
long utf8_next(const std::string& s, size_t i, size_t& used) {
  auto c = static_cast<unsigned char>(s[i]);
  used = 1;
  if (c < 0x80) return c;
  unsigned char lo, hi;
  int len = utf8_lead(c, lo, hi);
  if (len == 0) return -1;
  long cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k, lo = 0x80, hi = 0xBF) {
    if (i + used >= s.size()) return -1;
    auto b = static_cast<unsigned char>(s[i + used]);
    if (b < lo || b > hi) return -1;
    cp = (cp << 6) | (b & 0x3F);
    ++used;
  }
  return cp;
}

bool latin1_printable(long cp) {
  return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF);
}

}  // namespace

std::string process_name_for_font(const std::string& name) {
  std::string text = name_unescape(name), out;
  for (size_t i = 0, used = 0; i < text.size(); i += used) {
    long cp = utf8_next(text, i, used);
    out += latin1_printable(cp) ? static_cast<char>(cp) : '?';
  }
  return out;
}

// ---- the scan

namespace {

// Largest swap first; equal sizes by name, then pid, so that a pass over
// the same processes always lists them alike.
bool ranks_before(const SwapUser& a, const SwapUser& b) {
  if (a.kb != b.kb) return a.kb > b.kb;
  if (a.name != b.name) return a.name < b.name;
  return a.pid < b.pid;
}

// Whether a process of this size and name would enter the leaders; asked
// before the name is copied, so that most processes cost no allocation.
bool leaders_would_take(const std::vector<SwapUser>& leaders, uint64_t kb,
                        std::string_view name, int pid) {
  if (leaders.size() < swap_users_shown) return true;
  const SwapUser& last = leaders.back();
  if (kb != last.kb) return kb > last.kb;
  if (name != last.name) return name < last.name;
  return pid < last.pid;
}

void leaders_offer(std::vector<SwapUser>& leaders, SwapUser u) {
  auto at = std::upper_bound(leaders.begin(), leaders.end(), u, ranks_before);
  leaders.insert(at, std::move(u));
  if (leaders.size() > swap_users_shown) leaders.pop_back();
}

// "PID/status" relative to the open /proc, read with one read.
bool status_read(int root_fd, int pid, char* text, size_t cap) {
  char path[32];
  std::snprintf(path, sizeof path, "%d/status", pid);
  return small_file_read_at(root_fd, path, text, cap);
}

// VmSwap: stands about 1 KiB into a status file; the rest is not read.
constexpr size_t kStatusCap = 2048;

void scan_read_one(SwapScan& s, int pid) {
  char text[kStatusCap];
  std::string_view name;
  uint64_t kb = 0;
  if (!status_read(s.root_fd, pid, text, sizeof text)) return;
  if (!status_fields(text, name, kb) || kb == 0) return;
  if (!leaders_would_take(s.leaders, kb, name, pid)) return;
  leaders_offer(s.leaders, SwapUser{std::string(name), kb, pid});
}

// Listing is itself a cost: the kernel makes up each entry of /proc as it
// is read, so the directory is read a chunk at a time between the status
// reads. False once it is through.
constexpr size_t kListChunk = 2048;

bool scan_list_some(SwapScan& s) {
  if (!s.listing) return false;
  alignas(8) char buf[kListChunk];
  ssize_t n = ::getdents64(s.root_fd, buf, sizeof buf);
  if (n <= 0) {
    s.listing = false;
    return false;
  }
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const dirent64*>(buf + at);
    at += e->d_reclen;
    size_t len = std::strlen(e->d_name);
    // One entry per process: threads are listed only under its task/.
    if (len == 0 || len > 9 || std::strspn(e->d_name, "0123456789") != len)
      continue;
    s.pids.push_back(static_cast<int>(std::strtol(e->d_name, nullptr, 10)));
  }
  return true;
}

void scan_publish(SwapScan& s, std::vector<SwapUser> top, bool listable) {
  s.done = true;
  s.listable = listable;
  s.top = std::move(top);
}

void scan_abandon(SwapScan& s) {
  s.passing = false;
  s.listing = false;
}

// The directory stays open for the whole run; each pass reads it again
// from its start.
bool scan_begin(SwapScan& s, double now) {
  if (s.root_fd < 0)
    s.root_fd = ::open(s.proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  s.pass_start = now;
  s.pass_motion = s.motion;
  s.pass_wanted = false;
  if (s.root_fd < 0 || ::lseek(s.root_fd, 0, SEEK_SET) != 0) {
    scan_publish(s, {}, false);
    s.next_pass_at = now + s.budget.min_spacing_s;
    return false;
  }
  s.passing = s.listing = true;
  s.pids.clear();
  s.next = 0;
  s.leaders.clear();
  s.pass_cost_s = 0;
  return true;
}

// A pass costs what its slices took; the next one starts late enough that
// the passes' average stays within their share of a CPU.
void scan_finish(SwapScan& s) {
  s.passing = false;
  ++s.passes;
  scan_publish(s, s.leaders, true);
  s.refreshed_at = s.pass_start;  // its sizes are as fresh as a refresh's
  s.last_pass_cost_s = s.pass_cost_s;
  s.next_pass_at = s.pass_start + swap_scan_spacing(s.budget, s.pass_cost_s);
}

}  // namespace

// At 1,000 processes a pass costs about 14 ms: 4.5 s apart, 0.3 % of a
// CPU; at 5,000 (70 ms) the passes' share sets the spacing instead.
double swap_scan_spacing(const SwapScanBudget& b, double cost_s) {
  double by_share = cost_s / b.cpu_share;
  double fresh = std::max(std::min(by_share, b.max_spacing_s), cost_s / b.max_share);
  return std::max(b.min_spacing_s, fresh);
}

namespace {

bool scan_pass_wanted(const SwapScan& s) {
  if (s.use == SwapUse::unused) return false;
  return s.pass_wanted || s.motion != s.pass_motion;
}

// The entries shown, read again: sizes brought up to date, order redone.
// One that ended (its pid gone or taken by another name) or shrank is a
// sign that the next-largest may now be elsewhere.
bool scan_refresh_shown(SwapScan& s) {
  bool changed = false;
  std::vector<SwapUser> kept;
  for (const SwapUser& u : s.top) {
    char text[kStatusCap];
    std::string_view name;
    uint64_t kb = 0;
    bool alive = s.root_fd >= 0 && status_read(s.root_fd, u.pid, text, sizeof text) &&
                 status_fields(text, name, kb) && name == u.name && kb > 0;
    if (!alive || kb < u.kb) s.pass_wanted = true;
    if (alive) kept.push_back(SwapUser{u.name, kb, u.pid});
    changed = changed || !alive || kb != u.kb;
  }
  std::sort(kept.begin(), kept.end(), ranks_before);
  s.top = std::move(kept);
  return changed;
}

}  // namespace

bool swap_scan_observe(SwapScan& s, SwapUse use, const SwapMotion& motion) {
  s.use = use;
  s.motion = motion;
  if (use == SwapUse::unused) {
    // Nobody to find: the list is known at once, and a pass follows as
    // soon as swap is taken again (SwapFree: moves).
    scan_abandon(s);
    bool changed = !s.done || !s.listable || !s.top.empty();
    scan_publish(s, {}, true);
    s.pass_motion = motion;
    s.pass_wanted = false;
    return changed;
  }
  double now = s.clock();
  if (s.top.empty() || now - s.refreshed_at < s.budget.refresh_s) return false;
  s.refreshed_at = now;
  return scan_refresh_shown(s);
}

double swap_scan_wait(const SwapScan& s) {
  double now = s.clock();
  if (s.passing) return s.next_step_at - now;
  if (!scan_pass_wanted(s)) return std::numeric_limits<double>::infinity();
  return s.next_pass_at - now;
}

bool swap_scan_step(SwapScan& s) {
  double t0 = s.clock();
  if (!s.passing) {
    if (!scan_pass_wanted(s) || t0 < s.next_pass_at) return false;
    if (!scan_begin(s, t0)) return true;
  } else if (t0 < s.next_step_at) {
    return false;
  }
  double t = t0;
  while (t - t0 < s.budget.max_step_s) {
    if (s.next < s.pids.size())
      scan_read_one(s, s.pids[s.next++]);
    else if (!scan_list_some(s))
      break;
    t = s.clock();
  }
  s.pass_cost_s += t - t0;
  s.next_step_at = t + s.budget.step_gap_s;
  if (s.next < s.pids.size() || s.listing) return false;
  scan_finish(s);
  return true;
}

void swap_scan_close(SwapScan& s) {
  scan_abandon(s);
  if (s.root_fd >= 0) ::close(s.root_fd);
  s.root_fd = -1;
}
