// pagetrace: live history of the system's swap traffic.
#include <cstdio>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "shell/options.h"

static const std::vector<std::string> metric_columns = {
    "mem_available_kb", "mem_free_kb", "swap_free_kb"};

int main(int argc, char** argv) {
  // The worker thread shares the display connection.
  XInitThreads();
  switch (parse_common_options(argc, argv, "pagetrace", "1.0.0",
                               "app options: none (GUI app; common options above)",
                               {}, metric_columns, common_options)) {
    case ParseOutcome::ExitSuccess: return 0;
    case ParseOutcome::ExitUsageError: return 2;
    case ParseOutcome::Continue: break;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("pagetrace: cannot open display\n", stderr);
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
