// The event log's header check on a file whose content is the input. Opening
// must either refuse and leave the file byte for byte as it was, or accept
// and only ever add after the original bytes.
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "shell/event_log.h"

namespace {

const std::vector<std::string> columns = {"mem_available_kb", "mem_free_kb",
                                          "swap_free_kb"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzsupport::scratch_dir() + "/log.csv";
  const std::string header = event_log_expected_header(columns);
  fuzzsupport::write_file(path, data, size);
  const std::string before(reinterpret_cast<const char*>(data), size);
  std::string error;
  bool opened = false;
  {
    EventLog log;
    opened = event_log_open(log, path, "pagetrace", columns, error);
    FUZZ_CHECK(opened == (log.fd >= 0));
    // Closed by hand: the destructor would append a shutdown row.
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
  }
  const std::string after = fuzzsupport::read_file(path);
  if (!opened) {
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(error.rfind("logging file " + path + " exists with different header '", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(after.compare(0, before.size(), before) == 0);
  if (before.empty()) {
    FUZZ_CHECK(after == header + "\n");
  } else {
    // Accepted only with our header as the first line; rows then start on a
    // fresh line.
    FUZZ_CHECK(before.compare(0, header.size(), header) == 0);
    FUZZ_CHECK(after.back() == '\n');
    FUZZ_CHECK(after.size() <= before.size() + 1);
  }
  return 0;
}
