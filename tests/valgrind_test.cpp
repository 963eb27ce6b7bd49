// A short GUI session of the real binary under valgrind's memcheck: start,
// example data, self-test, close. Memcheck must report no errors and no
// definitely lost blocks, with and without the logging worker thread.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <X11/Xlib.h>

#include "tests/support.h"

using namespace testsupport;

// An AddressSanitizer build cannot run under valgrind: both replace malloc
// and claim the same shadow address range (PT_ASAN_BUILD).

namespace {

const char* const window_name = "pagetrace - quadrille";
const char* const example_done =
    "example: ok (10 samples, synthetic swap sequence)\n";
const char* const selftest_done = "SELFTEST OK\n";
// Centres of the "Show example data" and "Run selftest" buttons.
constexpr int example_x = 350 + 180 / 2, example_y = 545 + 34 / 2;
constexpr int selftest_x = 540 + 165 / 2, selftest_y = 545 + 34 / 2;
// Everything under memcheck runs many times slower than natively.
constexpr double slow_wait_s = 60;

std::string valgrind_path() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/valgrind").c_str(), X_OK) == 0)
      return dir + "/valgrind";
  return "";
}

std::vector<std::string> memcheck_args(const std::string& log_path) {
  std::vector<std::string> args{
      "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
      "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
      "--track-origins=yes", "--log-file=" + log_path};
  // Reports from inside libX11, libxcb or ld.so themselves, should a system
  // library ever need one; our own code gets none.
  std::string supp = PAGETRACE_SOURCE_DIR "/tests/valgrind.supp";
  if (file_exists(supp)) args.push_back("--suppressions=" + supp);
  args.push_back(PAGETRACE_BIN);
  return args;
}

// The byte counts of every "definitely lost" line that are not zero.
std::vector<std::string> definite_losses(const std::string& log) {
  static const std::regex lost_re(R"(definitely lost: ([0-9,]+) bytes)");
  std::vector<std::string> found;
  for (std::sregex_iterator it(log.begin(), log.end(), lost_re), end;
       it != end; ++it)
    if ((*it)[1] != "0") found.push_back((*it)[1]);
  return found;
}

// Header, then complete rows, the last of them the only shutdown row.
void expect_closed_log(const std::string& text) {
  static const std::regex row_re(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,pagetrace,(sample,\d+,\d+,\d+|shutdown,,,))");
  std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "timestamp,app,event,mem_available_kb,mem_free_kb,swap_free_kb");
  int shutdowns = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], row_re)) << lines[i];
    shutdowns += lines[i].find(",pagetrace,shutdown,") != std::string::npos;
  }
  EXPECT_EQ(shutdowns, 1) << text;
  EXPECT_NE(lines.back().find(",pagetrace,shutdown,,,"), std::string::npos) << text;
}

}  // namespace

TEST(valgrind_test, gui_session_has_no_memory_errors_or_definite_leaks) {
#ifdef PT_ASAN_BUILD
  GTEST_SKIP() << "memcheck cannot run an AddressSanitizer build";
#endif
  const std::string valgrind = valgrind_path();
  ASSERT_NE(valgrind, "") << "valgrind not found on PATH";
  ASSERT_TRUE(shared_xvfb().ok());
  Observer o;
  ASSERT_NE(o.d, nullptr);
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "with --logging" : "without logging");
    const std::string dir = make_temp_dir();
    const std::string vg_log = dir + "/memcheck.log", csv = dir + "/log.csv";
    RunOptions opt;
    opt.program = valgrind;
    opt.args = memcheck_args(vg_log);
    if (logging) opt.args.insert(opt.args.end(), {"--logging", csv});
    opt.display = shared_xvfb().display();
    Program p(opt);

    unsigned long w = wait_for_window(o.d, window_name, slow_wait_s);
    ASSERT_NE(w, 0u) << read_file(vg_log);
    ASSERT_TRUE(click_at(o.d, w, example_x, example_y));
    ASSERT_TRUE(p.prints(example_done, slow_wait_s)) << read_file(p.child.out_path);
    ASSERT_TRUE(click_at(o.d, w, selftest_x, selftest_y));
    ASSERT_TRUE(p.prints(selftest_done, slow_wait_s)) << read_file(p.child.out_path);
    send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
    RunResult r = wait_child(p.child, slow_wait_s);

    const std::string report = read_file(vg_log);
    ASSERT_NE(report.find("Memcheck, a memory error detector"), std::string::npos)
        << report;
    // The leak check ran to its end: a summary, or nothing left to check.
    EXPECT_TRUE(report.find("LEAK SUMMARY:") != std::string::npos ||
                report.find("All heap blocks were freed") != std::string::npos)
        << report;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << report;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos)
        << report;
    EXPECT_TRUE(definite_losses(report).empty()) << report;
    if (logging) expect_closed_log(read_file(csv));
  }
}
