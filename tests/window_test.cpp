// The real binary's main window on the private X server: geometry, name,
// background, screenshots of it, and how the process ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support.h"

using namespace testsupport;

namespace {

RunOptions gui(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  o.display = shared_xvfb().display();
  return o;
}

// The mapped top-level window named "pagetrace - quadrille", or 0.
Window find_main_window(Display* d) {
  Window root_ret, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a{};
    if (XFetchName(d, children[i], &name) && name &&
        std::strcmp(name, "pagetrace - quadrille") == 0 &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

Window wait_for_main_window(const Observer& o) {
  Window w = 0;
  eventually([&] { return (w = find_main_window(o.d)) != 0; }, 20);
  return w;
}

int shutdown_rows(const std::string& log) {
  std::istringstream in(read_file(log));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find(",pagetrace,shutdown,,,") != std::string::npos;
  return n;
}

// Every pixel of rows y0.. of the decoded image equals the colour.
int pixels_differing(const std::vector<unsigned char>& rgb, int w, int h, int y0,
                     unsigned colour) {
  int wrong = 0;
  for (int y = y0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      wrong += (unsigned(p[0]) << 16 | p[1] << 8 | p[2]) != colour;
    }
  return wrong;
}

}  // namespace

TEST(window_test, geometry_name_and_close_protocol) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    std::vector<std::string> args;
    int x, y, w, h;
  };
  const Case cases[] = {{{}, 20, 20, 960, 680},
                        {{"--geometry", "1200x800"}, 20, 20, 1200, 800},
                        {{"--fullscreen"}, 0, 0, 1278, 1022}};
  Observer o;
  ASSERT_NE(o.d, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "default" : c.args[0]);
    std::string log = make_temp_dir() + "/a.csv";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--logging", log});
    Child child = spawn(gui(args));
    Window w = wait_for_main_window(o);
    ASSERT_NE(w, 0u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(o.d, w, &a));
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(a.width, c.w);
    EXPECT_EQ(a.height, c.h);
    EXPECT_EQ(a.border_width, 1);
    EXPECT_EQ(a.all_event_masks, 0x22804D);  // we select nothing ourselves
    Atom* protocols = nullptr;
    int n = 0;
    ASSERT_TRUE(XGetWMProtocols(o.d, w, &protocols, &n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(protocols[0], XInternAtom(o.d, "WM_DELETE_WINDOW", False));
    XFree(protocols);
    send_wm_protocol(o.d, w, "WM_DELETE_WINDOW");
    RunResult r = wait_child(child, 10);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(shutdown_rows(log), 1);
  }
}

TEST(window_test, ctrl_c_without_logging_takes_the_default_action) {
  ASSERT_TRUE(shared_xvfb().ok());
  Observer o;
  ASSERT_NE(o.d, nullptr);
  Child child = spawn(gui({}));
  ASSERT_NE(wait_for_main_window(o), 0u);
  RunResult r = stop_child(child, SIGINT, 10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT);
}

// Below the widgets' rectangles the window shows its bare background.
TEST(window_test, screenshot_shows_the_window_and_reports) {
  ASSERT_TRUE(shared_xvfb().ok());
  struct Case {
    std::vector<std::string> args;
    int w, h;
    unsigned background;
    std::string err_prefix;
  };
  const Case cases[] = {
      {{}, 960, 680, 0xffffff, "screenshot written to "},
      {{"--geometry", "1200x800", "--theme", "nord"}, 1200, 800, 0x2e3440,
       "screenshot written to "},
      {{"--quiet"}, 960, 680, 0xffffff, ""},
  };
  for (const Case& c : cases) {
    std::string png = make_temp_dir() + "/new/dirs/shot.png";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--screenshot", png});
    SCOPED_TRACE(args[0]);
    RunResult r = run(gui(args));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err_prefix.empty() ? "" : c.err_prefix + png + "\n");
    EXPECT_EQ(r.out.find("error"), std::string::npos);
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(decode_png(png, w, h, rgb));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(pixels_differing(rgb, w, h, 660, c.background), 0);
  }
}

TEST(window_test, unusable_log_exits_2_before_the_window_appears) {
  ASSERT_TRUE(shared_xvfb().ok());
  std::string log = make_temp_dir() + "/a.csv";
  write_file(log, "timestamp,app,event\n");
  RunResult r = run(gui({"--logging", log}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("error: logging file " + log + " exists with different header", 0), 0u)
      << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(read_file(log), "timestamp,app,event\n");
}
