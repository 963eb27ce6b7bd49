// The common option parser on argument vectors cut from the input at NUL
// bytes. The first byte picks the app's shape (with or without metric
// columns and app options), the rest are the arguments.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/options.h"
#include "shell/themes.h"

namespace {

constexpr size_t max_args = 64;

std::vector<std::string> split_at_nul(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (size_t i = 0; i < size && args.size() < max_args; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (args.size() < max_args) args.push_back(arg);
  return args;
}

// The parser writes these process-wide settings; each run starts afresh.
void reset_globals() {
  current_theme = nullptr;
  rounded_style = RoundedStyle{};
}

bool theme_in_catalogue(const Theme* t) {
  for (int i = 0; i < theme_count; ++i)
    if (t == &theme_catalogue[i]) return true;
  return false;
}

void check_continue(const CommonOptions& o) {
  FUZZ_CHECK((o.width == 0 && o.height == 0) ||
             (o.width >= 200 && o.width <= 7680 && o.height >= 150 &&
              o.height <= 4320));
  FUZZ_CHECK(std::isfinite(o.interval) && o.interval > 0);
  FUZZ_CHECK(o.theme == nullptr || theme_in_catalogue(o.theme));
  FUZZ_CHECK(current_theme == o.theme);
  FUZZ_CHECK(rounded_style.enabled == (o.theme != nullptr));
  int mode = int(o.render_mode);
  FUZZ_CHECK(mode >= 0 && mode <= 2);
  if (o.prerender) FUZZ_CHECK(o.render_mode == RenderMode::retained);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The environment fallbacks would make a run depend on the caller's shell.
  unsetenv("TESSERA_THEME");
  unsetenv("TESSERA_RENDER_MODE");
  unsetenv("TESSERA_ROUNDED");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t shape = data[0];
  std::vector<std::string> args = split_at_nul(data + 1, size - 1);
  args.insert(args.begin(), "pagetrace");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> columns;
  if (!(shape & 1)) columns = {"mem_available_kb", "mem_free_kb", "swap_free_kb"};
  std::vector<std::string> app_names;
  if (shape & 2) app_names = {"--top", "--rate="};
  reset_globals();
  CommonOptions out;
  ParseOutcome outcome;
  {
    fuzzsupport::QuietStdio quiet;
    outcome = parse_common_options(int(args.size()), argv.data(), "pagetrace",
                                   "1.0.0", "app options: none", app_names,
                                   columns, out);
  }
  if (outcome == ParseOutcome::Continue) check_continue(out);
  if (columns.empty() && outcome == ParseOutcome::Continue)
    FUZZ_CHECK(out.log_path.empty());
  return 0;
}
