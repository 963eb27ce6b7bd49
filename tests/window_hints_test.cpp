// What the window tells docks and task bars about itself: its class, its
// process and host, read back from the real program with xprop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support.h"

using namespace testsupport;

namespace {

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::string hex_id(unsigned long w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", w);
  return buf;
}

// xprop's own rendering of the named properties of window w.
RunResult xprop(unsigned long w, const std::vector<std::string>& names) {
  RunOptions o;
  o.program = tool_path("xprop");
  o.args = {"-id", hex_id(w)};
  o.args.insert(o.args.end(), names.begin(), names.end());
  o.display = shared_xvfb().display();
  o.timeout_s = 20;
  return run(o);
}

// The value of `key` in the desktop entry, or "".
std::string desktop_entry_value(const std::string& key) {
  std::string entry =
      read_file(PAGETRACE_SOURCE_DIR "/dist/io.github.pagetrace.desktop");
  for (const std::string& line : lines_of(entry))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

}  // namespace

// A dock ties the window to its launcher by WM_CLASS, which must be the
// desktop entry's StartupWMClass, and to its process by pid and host.
TEST(window_hints_test, main_window_names_its_class_process_and_host) {
  ASSERT_TRUE(shared_xvfb().ok());
  Observer o;
  ASSERT_NE(o.d, nullptr);
  RunOptions gui;
  gui.display = shared_xvfb().display();
  Program p(gui);
  unsigned long w = wait_for_window(o.d, "pagetrace - quadrille", 20);
  ASSERT_NE(w, 0u);
  RunResult r = xprop(w, {"WM_CLASS", "_NET_WM_PID", "WM_CLIENT_MACHINE", "WM_NAME"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "WM_CLASS(STRING) = \"pagetrace\", \"Pagetrace\"\n"
                   "_NET_WM_PID(CARDINAL) = " + std::to_string(p.child.pid) + "\n"
                   "WM_CLIENT_MACHINE(STRING) = \"" + host_name() + "\"\n"
                   "WM_NAME(STRING) = \"pagetrace - quadrille\"\n");
  EXPECT_EQ(desktop_entry_value("StartupWMClass"), "Pagetrace");
  EXPECT_TRUE(p.running());
}
