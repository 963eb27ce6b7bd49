// The pressure line's readings, the spread-out process scan and the line's
// text.
//
// The files here are small and read whole with one open and a few reads
// into a buffer on the stack: a /proc/PID/status read is most of a scan's
// cost, and a pass makes a thousand of them.
#include "app/pressure.h"
#include "app/pressure_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the file whole, up to cap - 1 bytes, and ends the text with a NUL.
// False when it cannot be opened or read: a file that vanished, or PSI
// switched off, whose files are there but refuse every read. Neither the
// open nor a read waits: a FIFO in the file's place gives nothing.
bool small_file_read(const char* path, char* buf, size_t cap) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  size_t len = 0;
  ssize_t n = 0;
  while (len + 1 < cap && (n = ::read(fd, buf + len, cap - 1 - len)) > 0)
    len += static_cast<size_t>(n);
  ::close(fd);
  buf[len] = '\0';
  return n >= 0;
}

// What follows `key` on the first line that starts with it, or nullptr.
const char* line_after(const char* text, const char* key) {
  size_t key_len = std::strlen(key);
  for (const char* line = text; *line;) {
    if (std::strncmp(line, key, key_len) == 0) return line + key_len;
    const char* eol = std::strchr(line, '\n');
    if (!eol) break;
    line = eol + 1;
  }
  return nullptr;
}

bool line_value(const char* text, const char* key, uint64_t& value) {
  const char* at = line_after(text, key);
  return at && decimal_field_parse(at, value) == DecimalField::ok;
}

// The total= field of one pressure line ("avg10=0.00 ... total=N").
bool stall_total(const char* line, uint64_t& us) {
  if (!line) return false;
  std::string_view rest(line, std::strcspn(line, "\n"));
  for (size_t at = rest.find("total="); at != std::string_view::npos;
       at = rest.find("total=", at + 1))
    if (at == 0 || rest[at - 1] == ' ')
      return decimal_field_parse(line + at + 6, us) == DecimalField::ok;
  return false;
}

}  // namespace

PressureReading pressure_parse(const char* text) {
  PressureReading r;
  r.readable = stall_total(line_after(text, "some "), r.some_us);
  r.has_full = r.readable && stall_total(line_after(text, "full "), r.full_us);
  return r;
}

PressureReading pressure_read(const std::string& path) {
  char text[1024];
  if (!small_file_read(path.c_str(), text, sizeof text)) return {};
  return pressure_parse(text);
}

double pressure_share(uint64_t prev_us, uint64_t cur_us, double dt) {
  if (!(dt > 0) || cur_us < prev_us) return 0;
  double pct = static_cast<double>(cur_us - prev_us) / (dt * 1e6) * 100.0;
  // The totals and our clock are read a moment apart, so a fully stalled
  // interval may come out a hair above 100.
  return std::min(pct, 100.0);
}

SwapUse swap_use_parse(const char* text) {
  uint64_t total = 0, free = 0;
  if (!line_value(text, "SwapTotal:", total) ||
      !line_value(text, "SwapFree:", free))
    return SwapUse::unknown;
  return total > free ? SwapUse::used : SwapUse::unused;
}

SwapUse swap_use_read(const std::string& path) {
  char text[16384];
  if (!small_file_read(path.c_str(), text, sizeof text)) return SwapUse::unknown;
  return swap_use_parse(text);
}

bool proc_status_parse(const char* text, SwapUser& out) {
  const char* name = line_after(text, "Name:");
  uint64_t kb = 0;
  if (!name || !line_value(text, "VmSwap:", kb)) return false;
  if (*name == '\t') ++name;  // the kernel's separator, not the name's
  out.name.assign(name, std::strcspn(name, "\n"));
  out.kb = kb;
  return true;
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

void leaders_offer(std::vector<SwapUser>& leaders, const SwapUser& u) {
  auto at = std::upper_bound(leaders.begin(), leaders.end(), u, ranks_before);
  if (static_cast<size_t>(at - leaders.begin()) >= swap_users_shown) return;
  leaders.insert(at, u);
  if (leaders.size() > swap_users_shown) leaders.pop_back();
}

// Listing the processes is itself a cost: the kernel makes up each entry
// of /proc as it is read, about 2 us apiece, so 1,000 processes in one read
// of the directory (readdir takes 32 KiB at a time) would hold one tick up
// for 2 ms. The directory stays open over the pass and is read a small
// chunk at a time instead, between the status reads.
constexpr size_t kListChunk = 2048;

// The numeric entries of the next chunk go to the queue: one per process
// (threads are listed only under their process's task/). False once the
// directory is through; it is then closed.
bool swap_scan_list_some(SwapScan& s) {
  if (s.dir_fd < 0) return false;
  alignas(8) char buf[kListChunk];
  ssize_t n = ::getdents64(s.dir_fd, buf, sizeof buf);
  if (n <= 0) {
    ::close(s.dir_fd);
    s.dir_fd = -1;
    return false;
  }
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const dirent64*>(buf + at);
    at += e->d_reclen;
    size_t len = std::strlen(e->d_name);
    if (len == 0 || len > 9 || std::strspn(e->d_name, "0123456789") != len)
      continue;
    s.pids.push_back(static_cast<int>(std::strtol(e->d_name, nullptr, 10)));
  }
  return true;
}

void swap_scan_read_one(SwapScan& s, int pid) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%d/status", s.proc_root.c_str(), pid);
  char text[8192];
  SwapUser user;
  if (!small_file_read(path, text, sizeof text)) return;
  if (!proc_status_parse(text, user) || user.kb == 0) return;
  user.pid = pid;
  leaders_offer(s.leaders, user);
}

// Nobody to find (swap unused) or no list to go through: the result is
// known at once, and looked at again only after the idle spacing.
void swap_scan_publish_empty(SwapScan& s, double now, bool listable) {
  s.done = true;
  s.listable = listable;
  s.top.clear();
  s.next_pass_at = now + s.budget.idle_recheck_s;
}

// Swap that cannot be told in use or not (meminfo unreadable) is looked for.
bool swap_scan_begin(SwapScan& s, double now) {
  if (now < s.next_pass_at) return false;
  if (swap_use_read(s.meminfo) == SwapUse::unused) {
    swap_scan_publish_empty(s, now, true);
    return false;
  }
  s.dir_fd = ::open(s.proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.dir_fd < 0) {
    swap_scan_publish_empty(s, now, false);
    return false;
  }
  s.passing = true;
  s.pids.clear();
  s.next = 0;
  s.leaders.clear();
  s.pass_start = now;
  s.pass_cost_s = 0;
  return true;
}

// A pass costs what its steps took; the next one starts late enough that
// the scan's average stays within its share of a CPU.
void swap_scan_finish(SwapScan& s) {
  s.passing = false;
  s.done = true;
  s.listable = true;
  s.top = s.leaders;
  s.last_pass_cost_s = s.pass_cost_s;
  double spacing = std::max(s.budget.min_spacing_s,
                            s.pass_cost_s / s.budget.cpu_share);
  s.next_pass_at = s.pass_start + spacing;
}

}  // namespace

void swap_scan_step(SwapScan& s) {
  double t0 = s.clock();
  if (!s.passing && !swap_scan_begin(s, t0)) return;
  for (int reads = 0; reads < s.budget.max_reads;) {
    if (s.next < s.pids.size()) {
      swap_scan_read_one(s, s.pids[s.next++]);
      ++reads;
    } else if (!swap_scan_list_some(s)) {
      break;
    }
    if (s.clock() - t0 >= s.budget.max_step_s) break;
  }
  s.pass_cost_s += s.clock() - t0;
  if (s.next >= s.pids.size() && s.dir_fd < 0) swap_scan_finish(s);
}

// ---- the line

std::string swap_size_text(uint64_t kb) {
  static const char* const units[] = {"KB", "MB", "GB"};
  size_t u = 0;
  uint64_t tenths = kb < 1024 ? kb * 10 : 10240;  // exact in KB
  for (uint64_t div = 1024; tenths >= 10240 && u < 2; div *= 1024) {
    ++u;
    // Tenths of this unit, rounded half up, without overflowing kb * 10.
    tenths = kb / div * 10 + (kb % div * 10 + div / 2) / div;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%llu %s",
                static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10), units[u]);
  return text;
}

namespace {

std::string stall_part(const PressureLine& l) {
  if (l.stall == PressureLine::Stall::measuring) return "pressure: measuring";
  if (l.stall == PressureLine::Stall::unavailable) return "pressure: n/a";
  char text[96];
  if (l.full_known)
    std::snprintf(text, sizeof text, "pressure: some %.1f%% full %.1f%%",
                  l.some_pct, l.full_pct);
  else
    std::snprintf(text, sizeof text, "pressure: some %.1f%% full n/a",
                  l.some_pct);
  return text;
}

std::string zswap_part(const PressureLine& l) {
  if (l.zswap == PressureLine::Zswap::absent) return "";
  if (l.zswap == PressureLine::Zswap::measuring) return "zswap measuring";
  char text[96];
  std::snprintf(text, sizeof text, "zswap in %.1f out %.1f KB/s",
                l.zswap_in_kbs, l.zswap_out_kbs);
  return text;
}

// With the first `n` processes of a known, non-empty list.
std::string users_part(const PressureLine& l, size_t n) {
  if (l.users == PressureLine::Users::measuring) return "most in swap: measuring";
  if (l.users == PressureLine::Users::unavailable) return "most in swap: n/a";
  if (l.top.empty()) return "most in swap: none";
  std::string text = "most in swap: ";
  for (size_t i = 0; i < n && i < l.top.size(); ++i) {
    if (i > 0) text += ", ";
    text += l.top[i].name + " " + swap_size_text(l.top[i].kb);
  }
  return text;
}

std::string parts_join(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a + b;
  return a + " | " + b;
}

const char* const example_text = "pressure: not sampled for example data";

// The text if it fits; else it loses trailing bytes until they and "..."
// fit, or they alone when not even "..." does.
std::string text_cut(std::string s, int max_width,
                     const std::function<int(const std::string&)>& measure) {
  if (max_width <= 0) return "";
  if (measure(s) <= max_width) return s;
  const std::string ellipsis = "...";
  std::string tail = measure(ellipsis) <= max_width ? ellipsis : "";
  while (!s.empty() && measure(s + tail) > max_width) s.pop_back();
  return s + tail;
}

}  // namespace

std::string pressure_line_text(const PressureLine& l) {
  if (l.example) return example_text;
  return parts_join(parts_join(stall_part(l), zswap_part(l)),
                    users_part(l, l.top.size()));
}

std::string pressure_line_fit(
    const PressureLine& l, int max_width,
    const std::function<int(const std::string&)>& measure) {
  if (l.example) return text_cut(example_text, max_width, measure);
  // A word in place of a list ("none", "measuring") stays whole; a list
  // loses its entries from the end, and the part goes only with the last.
  std::string head = parts_join(stall_part(l), zswap_part(l));
  size_t n = l.users == PressureLine::Users::known ? l.top.size() : 0;
  for (;; --n) {
    std::string text = parts_join(head, users_part(l, n));
    if (measure(text) <= max_width) return text;
    if (n <= 1) break;
  }
  return text_cut(head, max_width, measure);
}

std::string caption_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// ---- per sample

namespace {

void line_stall_update(PressureLine& l, const PressureReading& prev,
                       const PressureReading& cur, double dt) {
  if (!cur.readable) {
    l.stall = PressureLine::Stall::unavailable;
  } else if (!prev.readable) {
    l.stall = PressureLine::Stall::measuring;
  } else {
    l.stall = PressureLine::Stall::known;
    l.some_pct = pressure_share(prev.some_us, cur.some_us, dt);
    l.full_known = prev.has_full && cur.has_full;
    l.full_pct = l.full_known ? pressure_share(prev.full_us, cur.full_us, dt) : 0;
  }
}

void line_zswap_update(PressureLine& l, const ZswapCounters& prev,
                       const ZswapCounters& cur, double dt, int32_t kb_per_page) {
  if (!cur.present) {
    l.zswap = PressureLine::Zswap::absent;
  } else if (!prev.present) {
    l.zswap = PressureLine::Zswap::measuring;
  } else {
    l.zswap = PressureLine::Zswap::known;
    l.zswap_in_kbs = swap_rate(prev.zswpin, cur.zswpin, dt, kb_per_page);
    l.zswap_out_kbs = swap_rate(prev.zswpout, cur.zswpout, dt, kb_per_page);
  }
}

void line_users_update(PressureLine& l, const SwapScan& s) {
  if (!s.done)
    l.users = PressureLine::Users::measuring;
  else if (!s.listable)
    l.users = PressureLine::Users::unavailable;
  else
    l.users = PressureLine::Users::known;
  l.top = s.top;
}

}  // namespace

void pressure_watch_start(PressureWatch& w, const ZswapCounters& zswap,
                          double now) {
  w.prev = pressure_read(w.pressure_path);
  w.prev_zswap = zswap;
  w.prev_time = now;
  PressureLine& l = w.line;
  l.example = false;
  l.stall = w.prev.readable ? PressureLine::Stall::measuring
                            : PressureLine::Stall::unavailable;
  l.zswap = zswap.present ? PressureLine::Zswap::measuring
                          : PressureLine::Zswap::absent;
  line_users_update(l, w.scan);
}

void pressure_watch_sample(PressureWatch& w, const ZswapCounters& zswap,
                           double now, int32_t kb_per_page) {
  PressureReading cur = pressure_read(w.pressure_path);
  double dt = now - w.prev_time;
  line_stall_update(w.line, w.prev, cur, dt);
  line_zswap_update(w.line, w.prev_zswap, zswap, dt, kb_per_page);
  w.prev = cur;
  w.prev_zswap = zswap;
  w.prev_time = now;
  swap_scan_step(w.scan);
  line_users_update(w.line, w.scan);
}

void pressure_watch_example(PressureWatch& w) { w.line.example = true; }
