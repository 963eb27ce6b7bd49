// The window as users keep it on a desktop: the real program under a window
// manager (openbox), watching live while other clients' windows lie over it
// and it is moved partly off the screen and back again. Once it shows whole
// and stopped, it shows what a whole redraw of the same state draws.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/x_fixture.h"

namespace {

using testsupport::sleep_s;

bool has_property(Display* d, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, DefaultRootWindow(d), name, 0, 1, False,
                     AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  return type != None;
}

// Map requests that reach openbox while it is still starting are lost, so
// a probe window is asked for until openbox maps it.
bool manages_windows(Display* d) {
  Window probe = xfixture::make_window(d, 0, 0, 10, 10, 0);
  XSelectInput(d, probe, StructureNotifyMask);
  XEvent ev;
  bool mapped = false;
  for (int i = 0; i < 40 && !mapped; ++i) {
    XMapWindow(d, probe);
    mapped = testsupport::eventually(
        [&] { return XCheckTypedWindowEvent(d, probe, MapNotify, &ev); }, 0.25);
  }
  XDestroyWindow(d, probe);
  XSync(d, False);
  return mapped;
}

// openbox on the binary's private server, for as long as the binary runs.
struct WindowManager {
  testsupport::Child child;
  bool running = false;

  WindowManager() {
    testsupport::RunOptions o;
    o.program = "/usr/bin/openbox";
    o.display = testsupport::shared_xvfb().display();
    child = testsupport::spawn(o);
    // openbox names its check window on the root once it is set up.
    Display* d = xfixture::shared_display();
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    running = testsupport::eventually([&] { return has_property(d, check); }, 10.0) &&
              manages_windows(d);
  }
  ~WindowManager() {
    if (child.pid > 0) testsupport::stop_child(child, SIGTERM, 5.0);
  }
};

bool window_manager_runs() {
  static WindowManager wm;
  return wm.running;
}

// Other clients' windows (from x11-apps), where they ask to be; xeyes and
// xclock keep drawing while they lie over ours.
struct Covers {
  std::vector<testsupport::Child> clients;

  ~Covers() { close_all(); }
  void open(const char* program, const char* geometry) {
    testsupport::RunOptions o;
    o.program = std::string("/usr/bin/") + program;
    o.args = {"-geometry", geometry};
    o.display = testsupport::shared_xvfb().display();
    clients.push_back(testsupport::spawn(o));
  }
  // All at once, as when a user's session ends them.
  void close_all() {
    for (testsupport::Child& c : clients) kill(c.pid, SIGTERM);
    for (testsupport::Child& c : clients) testsupport::wait_child(c, 5.0);
    clients.clear();
  }
};

constexpr int kWidth = 960, kHeight = 680;

// The window's pixels once two reads in a row agree; empty when it cannot
// be read.
std::vector<unsigned> settled_pixels(Display* d, Window w) {
  std::vector<unsigned> last, now;
  for (int i = 0; i < 40; ++i) {
    sleep_s(0.1);
    now = testsupport::window_pixels(d, w, 0, 0, kWidth, kHeight);
    if (!now.empty() && now == last) break;
    last = now;
  }
  return now;
}

bool resize(Window w, int width, int height) {
  return testsupport::xdotool({"windowsize", std::to_string(w),
                               std::to_string(width), std::to_string(height)});
}

// The program has taken the Stop click: it prints its stop message just
// before it draws the stopped window. Until then the window may look
// settled while the click waits in a busy machine's queues.
bool stopped(const testsupport::Child& c) {
  for (int i = 0; i < 100; ++i) {
    if (testsupport::read_file(c.out_path).find("pagetrace: stopped after") !=
        std::string::npos)
      return true;
    sleep_s(0.1);
  }
  return false;
}

int differing(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Places of the window, most of them partly off the 1280x1024 screen.
constexpr int kPlaces[][2] = {{700, 600}, {-300, 100}, {20, 20},
                              {500, -200}, {100, 700}, {900, 300}};

// Moves the window among kPlaces a few dozen times with the covers over
// it, then back home; the covers go (one moved off, the rest closed) and
// the window is raised.
void hide_and_move(Window w) {
  Covers covers;
  covers.open("xlogo", "700x500+150+200");
  covers.open("xeyes", "300x200+50+50");
  covers.open("xclock", "200x200+700+400");
  sleep_s(1.0);
  for (int i = 0; i < 30; ++i) {
    const int* at = kPlaces[static_cast<size_t>(i) % std::size(kPlaces)];
    testsupport::xdotool({"windowmove", std::to_string(w), std::to_string(at[0]),
                          std::to_string(at[1])});
    sleep_s(0.3);
  }
  testsupport::xdotool({"windowmove", std::to_string(w), "20", "20"});
  sleep_s(0.3);
  covers.close_all();
  sleep_s(0.5);
  testsupport::xdotool({"windowraise", std::to_string(w)});
  sleep_s(0.5);
}

struct Look {
  const char* theme;  // nullptr: the plain look
  const char* mode;
};

// The stopped window after hide_and_move, and the same window after a
// resize there and back, which draws it whole.
void expect_whole_after_hiding(const Look& look) {
  Display* d = xfixture::shared_display();
  testsupport::RunOptions o;
  o.display = testsupport::shared_xvfb().display();
  if (look.theme) o.args = {"--theme", look.theme};
  o.args.insert(o.args.end(), {"--render-mode", look.mode});
  testsupport::Child c = testsupport::spawn(o);
  Window w = testsupport::wait_for_window(d, "pagetrace - quadrille", 10.0);
  ASSERT_NE(w, 0u);
  sleep_s(1.5);  // a sample or two drawn
  hide_and_move(w);
  ASSERT_TRUE(testsupport::xdotool(  // Stop
      {"mousemove", "--window", std::to_string(w), "300", "562", "click", "1"}));
  ASSERT_TRUE(stopped(c));
  ASSERT_TRUE(testsupport::xdotool({"mousemove", "1275", "1020"}));
  std::vector<unsigned> shown = settled_pixels(d, w);
  ASSERT_TRUE(resize(w, kWidth + 1, kHeight));
  sleep_s(0.3);
  ASSERT_TRUE(resize(w, kWidth, kHeight));
  std::vector<unsigned> whole = settled_pixels(d, w);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(differing(shown, whole), 0);
  testsupport::send_wm_protocol(d, w, "WM_DELETE_WINDOW");
  EXPECT_EQ(testsupport::wait_child(c, 10.0).status, 0);
}

}  // namespace

TEST(wm_frames_test, a_hidden_and_moved_window_comes_back_whole) {
  ASSERT_TRUE(testsupport::shared_xvfb().ok());
  ASSERT_TRUE(window_manager_runs());
  const Look looks[] = {{nullptr, "immediate"}, {nullptr, "dirty"},
                        {nullptr, "retained"},  {"dracula", "immediate"},
                        {"dracula", "dirty"},   {"dracula", "retained"},
                        {"github-light", "dirty"}, {"github-light", "retained"},
                        {"nord", "retained"}};
  for (const Look& look : looks) {
    SCOPED_TRACE(std::string(look.theme ? look.theme : "plain") + " " + look.mode);
    expect_whole_after_hiding(look);
  }
}
