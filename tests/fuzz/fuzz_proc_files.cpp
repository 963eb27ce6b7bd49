// The /proc/vmstat and /proc/meminfo readers and the memory-metric reader on
// arbitrary file contents, each checked against the line rules it follows:
// lines go through a 256-byte buffer, so a longer line arrives in pieces.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/counters.h"
#include "fuzz_support.h"
#include "shell/event_log.h"

namespace {

// The pieces fgets hands over: up to 255 bytes, ending after a line feed.
std::vector<std::string> pieces(const uint8_t* data, size_t size) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    cur += char(data[i]);
    if (data[i] == '\n' || cur.size() == 255) {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// As the reader sees a piece: a C string, ending at the first NUL.
std::string as_c_string(const std::string& piece) {
  return piece.substr(0, std::strlen(piece.c_str()));
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Digits after blanks; false when they do not fit 64 bits.
bool counter_value(const std::string& text, uint64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  unsigned __int128 v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + unsigned(text[i] - '0');
    if (v > UINT64_MAX) return false;
  }
  value = uint64_t(v);
  return true;
}

void check_counters(const std::string& path, const std::vector<std::string>& lines) {
  int seen_in = 0, seen_out = 0;
  bool overflow = false;
  uint64_t in = 0, out = 0;
  for (const std::string& raw : lines) {
    std::string line = as_c_string(raw);
    if (starts_with(line, "pswpin ")) {
      ++seen_in;
      overflow |= !counter_value(line.substr(7), in);
    } else if (starts_with(line, "pswpout ")) {
      ++seen_out;
      overflow |= !counter_value(line.substr(8), out);
    }
  }
  SwapCounters got;
  got.pswpin = got.pswpout = 12345;  // any stale reading
  int rc = read_swap_counters_from(path, got);
  bool ok = seen_in == 1 && seen_out == 1 && !overflow;
  FUZZ_CHECK(rc == (ok ? 0 : -1));
  if (ok) FUZZ_CHECK(got.pswpin == in && got.pswpout == out);
}

void check_swap_total(const std::string& path, const std::vector<std::string>& lines) {
  int32_t expected = -1;
  for (const std::string& raw : lines) {
    std::string line = as_c_string(raw);
    if (!starts_with(line, "SwapTotal:")) continue;
    errno = 0;
    long long kb = std::strtoll(line.c_str() + 10, nullptr, 10);
    expected = int32_t(kb > INT32_MAX ? INT32_MAX : (kb < INT32_MIN ? INT32_MIN : kb));
    break;
  }
  FUZZ_CHECK(read_swap_total_kb_from(path) == expected);
}

// Decimal text a long can hold: optional minus, digits, no leading zero.
bool is_decimal_long(const std::string& s) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && std::to_string(v) == s;
}

void check_metrics(const std::string& path, const uint8_t* data, size_t size) {
  std::vector<std::string> got = read_memory_metrics_from(path);
  FUZZ_CHECK(got.size() == 3);
  static const char* const keys[3] = {"MemAvailable:", "MemFree:", "SwapFree:"};
  std::string text(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 3; ++i) {
    FUZZ_CHECK(is_decimal_long(got[i]));
    // A value comes only from a line holding its key and the colon.
    if (text.find(keys[i]) == std::string::npos) FUZZ_CHECK(got[i] == "0");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzsupport::scratch_dir() + "/proc-file";
  fuzzsupport::write_file(path, data, size);
  std::vector<std::string> lines = pieces(data, size);
  check_counters(path, lines);
  check_swap_total(path, lines);
  check_metrics(path, data, size);
  return 0;
}
