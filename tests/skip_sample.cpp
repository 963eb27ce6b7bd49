// Tests that skip, as the suite's do, for the test of the list of skips
// that CI prints: its reports are written by GoogleTest itself.
#include <gtest/gtest.h>

TEST(skip_sample, gives_a_reason) { GTEST_SKIP() << "no 30-bit Xvfb"; }

TEST(skip_sample, gives_a_reason_with_markup) {
  GTEST_SKIP() << "mount --bind <a> & \"b\" failed: \nunshare: not permitted\n";
}

TEST(skip_sample, gives_none) { GTEST_SKIP(); }

TEST(skip_sample, runs) { SUCCEED(); }
