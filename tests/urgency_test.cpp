// The main window's call for attention: raised once, cleared once, and
// nothing sent to the server while it is already as asked.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "app/context.h"
#include "app/urgency.h"
#include "tests/app_window.h"

TEST(urgency_test, raised_once_and_cleared_once) {
  ASSERT_TRUE(apptest::open_window());
  struct Step {
    const char* what;
    void (*act)(Urgency&, Display*, Window);
    bool urgent;
    bool sent;  // any request reached the server
  };
  const Step steps[] = {
      {"cleared before any raise", urgency_clear, false, false},
      {"raised", urgency_raise, true, true},
      {"raised again", urgency_raise, true, false},
      {"cleared", urgency_clear, false, true},
      {"cleared again", urgency_clear, false, false},
      {"raised after the clear", urgency_raise, true, true},
      {"cleared at the end", urgency_clear, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    unsigned long before = XNextRequest(app.ui.display);
    s.act(app.ui.urgency, app.ui.display, app.ui.window);
    EXPECT_EQ(XNextRequest(app.ui.display) != before, s.sent);
    EXPECT_EQ(app.ui.urgency.raised, s.urgent);
    EXPECT_EQ(apptest::window_urgent(), s.urgent);
  }
}
