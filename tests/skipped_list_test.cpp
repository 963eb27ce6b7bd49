// The list of skipped tests that scripts/test.sh and scripts/sanitize.sh
// print after the suite, read from the reports GoogleTest writes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support.h"

using namespace testsupport;

namespace {

// Bash gets the script as an argument, so the script needs no execute bit.
RunResult list_skips(const std::string& dir) {
  RunOptions o;
  o.program = "/bin/bash";
  o.args = {std::string(PAGETRACE_SOURCE_DIR) + "/scripts/skipped.sh", dir};
  return run(o);
}

}  // namespace

TEST(skipped_list_test, names_each_skip_with_its_reason) {
  std::string dir = make_temp_dir() + "/results";
  RunOptions sample;
  sample.program = SKIP_SAMPLE_BIN;
  // The slash at the end makes GoogleTest treat the value as a directory, which it creates, and
  // name the report itself.
  sample.env = {{"GTEST_OUTPUT", "xml:" + dir + "/"}};
  RunResult ran = run(sample);
  // A skipped test is not a failure, so the sample must still exit with 0.
  ASSERT_EQ(ran.status, 0) << ran.out;
  RunResult r = list_skips(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The markup comes back unescaped, and the line break inside the reason is folded so that each
  // skip keeps to one line.
  EXPECT_EQ(r.out,
            "skipped tests (3):\n"
            "  skip_sample.gives_a_reason: no 30-bit Xvfb\n"
            "  skip_sample.gives_a_reason_with_markup: mount --bind <a> & \"b\" "
            "failed: unshare: not permitted\n"
            "  skip_sample.gives_none: (no reason given)\n");
}

TEST(skipped_list_test, says_when_nothing_skipped) {
  for (const std::string& dir : {make_temp_dir(), make_temp_dir() + "/absent"}) {
    SCOPED_TRACE(dir);
    RunResult r = list_skips(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "skipped tests: none\n");
  }
}
