// A scratch directory for one benchmark binary's files, removed when the
// binary ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchscratch {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/pagetrace-bench-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) path = d;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& bench_dir() {
  static ScratchDir dir;
  static const std::string path = dir.path.empty() ? "/tmp" : dir.path;
  return path;
}

}  // namespace benchscratch
