// The private X server every GUI test relies on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tests/support.h"

using namespace testsupport;

TEST(support_test, private_xvfb_accepts_connections) {
  Xvfb& x = shared_xvfb();
  ASSERT_TRUE(x.ok()) << "Xvfb did not report a display number";
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DefaultDepth(d, DefaultScreen(d)), 24);
  XCloseDisplay(d);
}

TEST(support_test, no_display_means_cannot_open_display) {
  RunResult r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pagetrace: cannot open display\n");
  EXPECT_EQ(r.out, "");
}
