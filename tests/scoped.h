// Process state a test changes for a while: one environment variable, the
// rounded look, and scratch directories that go away with the test binary.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "shell/themes.h"
#include "tests/support.h"

namespace scoped {

// Sets (or with nullopt removes) one variable for the life of the object.
class Env {
 public:
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~Env() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps rounded_style for the life of the object, with TESSERA_ROUNDED
// removed so a developer's environment cannot decide the look.
struct LookGuard {
  RoundedStyle saved = rounded_style;
  LookGuard() { unsetenv("TESSERA_ROUNDED"); }
  explicit LookGuard(bool on) : LookGuard() { rounded_style.enabled = on; }
  ~LookGuard() {
    rounded_style = saved;
    unsetenv("TESSERA_ROUNDED");
  }
};

// A theme whose slot i holds {i, 2i, 3i}, so each colour tells its slot;
// it is the current theme for the life of the object.
struct NumberedTheme {
  Theme theme{"t", "T", "", false, {}};
  const Theme* saved = current_theme;
  NumberedTheme() {
    for (int i = 0; i < palette_slots; ++i) theme.colors[i] = {i, 2 * i, 3 * i};
    current_theme = &theme;
  }
  ~NumberedTheme() { current_theme = saved; }
  NumberedTheme(const NumberedTheme&) = delete;
  NumberedTheme& operator=(const NumberedTheme&) = delete;
};

// Every directory a test uses lives under one root that is removed when the
// test binary ends.
struct TempRoot {
  std::string path = testsupport::make_temp_dir();
  ~TempRoot() { std::filesystem::remove_all(path); }
};

// A new, empty directory under the binary's root.
inline std::string fresh_dir() {
  static TempRoot root;
  std::string tmpl = root.path + "/XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : root.path;
}

}  // namespace scoped
