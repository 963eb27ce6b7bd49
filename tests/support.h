// Shared helpers for every test binary: a private X server, running the real
// pagetrace binary with captured output, temporary directories, PNG decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct _XDisplay;  // Xlib's Display, without pulling its macros in here

// Set in an AddressSanitizer build, whose shadow memory rules out valgrind
// and any limit on the address space.
#if defined(__SANITIZE_ADDRESS__)
#define PT_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PT_ASAN_BUILD 1
#endif
#endif

namespace testsupport {

// ---- running programs
struct RunResult {
  int status = -1;        // exit status, or -1 when killed by a signal
  int signal = 0;         // terminating signal, 0 when it exited
  bool timed_out = false; // killed by us after the timeout
  std::string out, err;
};

struct RunOptions {
  std::vector<std::string> args;                          // without argv[0]
  std::vector<std::pair<std::string, std::string>> env;   // added/overridden
  std::vector<std::string> unset;                         // removed
  std::string display;      // DISPLAY for the child; empty: DISPLAY unset
  double timeout_s = 30.0;  // SIGKILL after this long
  std::string program;      // empty: the pagetrace binary under test
};

// The child always starts without DISPLAY and TESSERA_* from our own
// environment, so a developer's desktop settings never leak into a test.
RunResult run(const RunOptions& opt);
// Where PATH finds the program `name` (for RunOptions::program, which is
// not searched); /usr/bin/name when it finds none.
std::string tool_path(const std::string& name);

// A child left running (e.g. the GUI) with its output going to files.
struct Child {
  pid_t pid = -1;
  std::string out_path, err_path;
};
Child spawn(const RunOptions& opt);
// As spawn, with standard output on out_fd (a pipe the test reads, say);
// out_path stays empty.
Child spawn_with_stdout(const RunOptions& opt, int out_fd);
// Waits up to timeout_s; kills it with SIGKILL when it does not end.
RunResult wait_child(Child& c, double timeout_s);
// Sends sig, then waits as above.
RunResult stop_child(Child& c, int sig, double timeout_s);

// The program under test, spawned; killed when the test ends early.
struct Program {
  Child child;
  explicit Program(const RunOptions& o) : child(spawn(o)) {}
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  std::string out() const;
  bool running() const;
  // Waits until stdout holds `text`.
  bool prints(const std::string& text, double timeout_s = 20) const;
  // Waits until stdout holds `marker` at or after `from`; returns what
  // came after `from`.
  std::string output_after(size_t from, const std::string& marker,
                           double timeout_s = 20) const;
  // As output_after, until the whole line that starts with `prefix`.
  std::string line_after(size_t from, const std::string& prefix,
                         double timeout_s = 20) const;
  RunResult stop(int sig) { return stop_child(child, sig, 20); }
  RunResult wait() { return wait_child(child, 20); }
};

// Fixture files in place of the kernel's counter files (/proc/vmstat and
// /proc/meminfo) for a program run in a mount namespace of its own, so
// nothing else sees them.
struct CounterFixtures {
  std::string dir;
  std::string wrapper, vmstat, meminfo;
  std::vector<std::pair<std::string, std::string>> binds;  // fixture, target
  CounterFixtures(const std::string& vmstat_text,
                  const std::string& meminfo_text);
  // One more file in place of `target` (which must exist), holding `text`;
  // returns the fixture's path, for the test to rewrite in place.
  std::string bind(const std::string& target, const std::string& text);
  // A directory of the test's own in place of `target` (/sys/block, say).
  void bind_dir(const std::string& fixture_dir, const std::string& target);
  // Runs `program` with the fixtures in place; args and display are the
  // caller's to add (o.args after the program, o.display).
  RunOptions run_with(const std::string& program) const;
  // Why the fixtures cannot stand in for the kernel's files here, or "".
  std::string unavailable() const;
};

// ---- a private X server
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1280x1024x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }
  bool ok() const { return !display_.empty(); }
  void kill_server();  // for tests of a lost connection
 private:
  pid_t pid_ = -1;
  std::string display_;
};

// One 24-bit server per test binary, started on first use, stopped at exit.
Xvfb& shared_xvfb();

// ---- files
std::string make_temp_dir();                 // fresh directory under /tmp
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// The names in a directory, without those starting with '.'.
std::vector<std::string> dir_entries(const std::string& dir);
// What fd has for reading now, taken without waiting for more.
std::string read_ready(int fd);
// The text cut at its line feeds, which are left out.
std::vector<std::string> lines_of(const std::string& text);

// Decodes a PNG with libpng into 8-bit RGB; false when it cannot be read.
bool decode_png(const std::string& path, int& width, int& height,
                std::vector<unsigned char>& rgb);
// n bytes from a seeded Mersenne twister: test pictures that show channel
// order and position errors.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed);

// ---- the real window, driven with real input
// xdotool fakes pointer and keys through the XTEST extension, so the events
// reach the program as a user's devices would deliver them. Windows are X
// window ids; coordinates are window coordinates.
// The mapped window with this name, or 0 (a top-level window, or one a
// window manager has put into its frame).
unsigned long find_window(_XDisplay* d, const std::string& name);
unsigned long wait_for_window(_XDisplay* d, const std::string& name,
                              double timeout_s);
// Runs xdotool on the shared server; true when it exited 0.
bool xdotool(const std::vector<std::string>& args);
// The xdotool words that put the pointer at window point (x, y).
std::vector<std::string> pointer_to(_XDisplay* d, unsigned long window, int x,
                                    int y);
// The pointer to window point (x, y) through XTEST on the observer's own
// connection, at once and without a process per move; flushed.
bool fake_motion(_XDisplay* d, unsigned long window, int x, int y);
// A press (or release) of the pointer button where the pointer is, as above.
bool fake_button(_XDisplay* d, unsigned button, bool press);
// Pointer to (x, y), then one click of the pointer button.
bool click_at(_XDisplay* d, unsigned long window, int x, int y, int button = 1);
// Key presses by keysym name ("End", "BackSpace", "3", "plus").
bool press_keys(const std::vector<std::string>& keysyms);
// WM_PROTOCOLS as a window manager sends it, first data word the atom.
void send_wm_protocol(_XDisplay* d, unsigned long window,
                      const std::string& protocol);
// 0xRRGGBB of the window's pixels in the rectangle, row by row; empty when
// the window cannot be read.
std::vector<unsigned> window_pixels(_XDisplay* d, unsigned long window, int x,
                                    int y, int width, int height);
unsigned window_pixel(_XDisplay* d, unsigned long window, int x, int y);

// A second client on a server (the shared one unless named): it finds,
// reads and talks to the program's window. X errors are made harmless, so
// a window that goes away must not end the test.
struct Observer {
  _XDisplay* d = nullptr;
  Observer();
  explicit Observer(const std::string& display);
  ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
};

// Polls until pred() is true or timeout_s passes; returns pred().
template <class Pred>
bool eventually(Pred pred, double timeout_s);
void sleep_s(double s);
double now_s();

template <class Pred>
bool eventually(Pred pred, double timeout_s) {
  double end = now_s() + timeout_s;
  while (now_s() < end) {
    if (pred()) return true;
    sleep_s(0.02);
  }
  return pred();
}

}  // namespace testsupport
