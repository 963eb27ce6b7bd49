/*
 * Starts programs for the tests, collects what they print, and drives and reads X windows. One
 * fork-and-exec helper serves both run, which blocks and reads the output through pipes, and
 * spawn, which sends it to files that Program can poll while the child lives. Children get a
 * rebuilt environment, so the caller's DISPLAY and TESSERA_ settings do not reach them. A spawned
 * child has to be reaped through wait_child or stop_child, which then set its pid to -1. The
 * default Xvfb and the list of temporary directories are shared by the process and last until it
 * exits.
 */
#include "tests/support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "shell/x_errors.h"

extern char** environ;

namespace testsupport {

// The monotonic clock is used because deadlines are built on it, and setting the system time must
// not move them.
double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Zero and negative times return at once; a negative value must not reach the unsigned argument of
// usleep.
void sleep_s(double s) {
  if (s > 0) usleep(static_cast<useconds_t>(s * 1e6));
}

// DISPLAY and TESSERA_ variables are never inherited. The unset list filters only inherited
// variables, so a name that is also in opt.env is still set.
static std::vector<std::string> child_env(const RunOptions& opt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    if (key == "DISPLAY" || key.rfind("TESSERA_", 0) == 0) continue;
    bool drop = false;
    for (const auto& u : opt.unset) drop = drop || u == key;
    // The inherited entry goes before the new one is added, since with two entries of one name the
    // child's lookup would decide which counts.
    for (const auto& p : opt.env) drop = drop || p.first == key;
    if (!drop) env.push_back(kv);
  }
  for (const auto& p : opt.env) env.push_back(p.first + "=" + p.second);
  if (!opt.display.empty()) env.push_back("DISPLAY=" + opt.display);
  return env;
}

// Forks and execs with stdout/stderr on the given descriptors.
static pid_t start(const RunOptions& opt, int out_fd, int err_fd) {
  std::string prog = opt.program.empty() ? PAGETRACE_BIN : opt.program;
  // The strings are built before the fork, and argv and envp only point into them, so env must not
  // change once envp is filled.
  std::vector<std::string> env = child_env(opt);
  std::vector<char*> argv{const_cast<char*>(prog.c_str())};
  for (const auto& a : opt.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Standard input is /dev/null, so a child that reads it sees end of file and does not wait on
    // a terminal.
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(prog.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers; exit would run remove_temp_dirs in the child and delete
    // directories the parent still uses. 127 is the shell's status for a command that was not
    // found.
    _exit(127);
  }
  return pid;
}

// Just one of the two fields is set; the other keeps its default, which tells a normal exit from
// death by a signal.
static void fill_status(RunResult& r, int wstatus) {
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
}

RunResult run(const RunOptions& opt) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = start(opt, out[1], err[1]);
  // The parent has to close its write ends, or the pipes would never report end of file while it
  // holds them open.
  close(out[1]);
  close(err[1]);
  RunResult r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  double end = now_s() + opt.timeout_s;
  int open_fds = 2;
  while (open_fds > 0) {
    // The deadline covers the whole loop, so the wait is worked out afresh each time: with a limit
    // of 20 s and 5 s gone, poll may wait 15000 ms.
    int left_ms = static_cast<int>((end - now_s()) * 1000);
    if (left_ms <= 0) {
      kill(pid, SIGKILL);
      r.timed_out = true;
      break;
    }
    if (poll(fds, 2, left_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe closed with nothing left in it may report only POLLHUP; it must still be read, so
      // that the zero result closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished stream no longer wakes the loop while
        // the other is still open.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // Only a timeout or a failed poll leaves descriptors open here.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  fill_status(r, wstatus);
  return r;
}

// Files take the place of pipes, so the child cannot block on a full pipe and its output can be
// read again and again while it runs.
Child spawn(const RunOptions& opt) {
  Child c;
  std::string dir = make_temp_dir();
  c.out_path = dir + "/stdout";
  c.err_path = dir + "/stderr";
  int out_fd = open(c.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err_fd = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  c.pid = start(opt, out_fd, err_fd);
  close(out_fd);
  close(err_fd);
  return c;
}

// The child gets a duplicate of out_fd; the caller's descriptor stays open and is the caller's to
// close. out_path stays empty, so wait_child reports no output.
Child spawn_with_stdout(const RunOptions& opt, int out_fd) {
  Child c;
  c.err_path = make_temp_dir() + "/stderr";
  int err_fd = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  c.pid = start(opt, out_fd, err_fd);
  close(err_fd);
  return c;
}

// Looks for the exit every 10 ms. After the deadline the child is killed and then waited for
// without a limit, so it is reaped either way.
RunResult wait_child(Child& c, double timeout_s) {
  RunResult r;
  int wstatus = 0;
  double end = now_s() + timeout_s;
  pid_t done = 0;
  while ((done = waitpid(c.pid, &wstatus, WNOHANG)) == 0 && now_s() < end)
    sleep_s(0.01);
  if (done == 0) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &wstatus, 0);
    r.timed_out = true;
  }
  fill_status(r, wstatus);
  r.out = read_file(c.out_path);
  r.err = read_file(c.err_path);
  // The number may be reused by the system once the child is reaped; -1 keeps ~Program from
  // signalling some other process.
  c.pid = -1;
  return r;
}

RunResult stop_child(Child& c, int sig, double timeout_s) {
  if (c.pid > 0) kill(c.pid, sig);
  return wait_child(c, timeout_s);
}

Program::~Program() {
  if (child.pid > 0) stop_child(child, SIGKILL, 5);
}

std::string Program::out() const { return read_file(child.out_path); }

bool Program::running() const {
  int ws = 0;
  // With WNOHANG a zero means the child has not exited yet; its pid or an error both count as not
  // running.
  return child.pid > 0 && waitpid(child.pid, &ws, WNOHANG) == 0;
}

bool Program::prints(const std::string& text, double timeout_s) const {
  return eventually([&] { return out().find(text) != std::string::npos; },
                    timeout_s);
}

// The search begins at byte offset from, so an earlier copy of the marker does not count. On a
// timeout the result is whatever has arrived since from, or an empty string if the output is
// shorter than that.
std::string Program::output_after(size_t from, const std::string& marker,
                                  double timeout_s) const {
  std::string text;
  eventually([&] {
    text = out();
    return text.size() >= from && text.find(marker, from) != std::string::npos;
  }, timeout_s);
  return text.size() >= from ? text.substr(from) : std::string();
}

// Waits until the line that holds the prefix has its newline, so a half-written line is not taken
// for a whole one. The result is everything after from, not just that line.
std::string Program::line_after(size_t from, const std::string& prefix,
                                double timeout_s) const {
  std::string text;
  eventually([&] {
    text = out();
    size_t at = text.size() >= from ? text.find(prefix, from) : std::string::npos;
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
  }, timeout_s);
  return text.size() >= from ? text.substr(from) : std::string();
}

// The bind mounts need a mount namespace: root gets one with -m, anyone
// else through a user namespace of their own. Pairs of fixture and target
// paths come first, then "--" and the program.
static const char* const fixture_wrapper =
    "#!/bin/sh\n"
    "# usage: wrapper FIXTURE TARGET [FIXTURE TARGET...] -- PROGRAM [ARGS...]\n"
    "if [ \"$(id -u)\" = 0 ]; then ns=-m; else ns=-rm; fi\n"
    "exec unshare $ns sh -c 'while [ \"$1\" != -- ]; do\n"
    "  mount --bind \"$1\" \"$2\" || exit 125; shift 2; done; shift; exec \"$@\"' sh \"$@\"\n";

// The three paths are built from dir, so dir has to be declared before them in the class.
CounterFixtures::CounterFixtures(const std::string& vmstat_text,
                                 const std::string& meminfo_text)
    : dir(make_temp_dir()),
      wrapper(dir + "/with-fixtures.sh"),
      vmstat(dir + "/vmstat"),
      meminfo(dir + "/meminfo") {
  write_file(wrapper, fixture_wrapper);
  write_file(vmstat, vmstat_text);
  write_file(meminfo, meminfo_text);
  binds = {{vmstat, "/proc/vmstat"}, {meminfo, "/proc/meminfo"}};
}

std::string CounterFixtures::bind(const std::string& target,
                                  const std::string& text) {
  // The number is the count of binds so far, so the first file made here is bind2, after the
  // constructor's two. The list only grows, which keeps the names distinct.
  std::string path = dir + "/bind" + std::to_string(binds.size());
  write_file(path, text);
  binds.emplace_back(path, target);
  return path;
}

void CounterFixtures::bind_dir(const std::string& fixture_dir,
                               const std::string& target) {
  binds.emplace_back(fixture_dir, target);
}

// The command becomes /bin/sh wrapper FIXTURE TARGET ... -- program. Arguments that a caller
// appends to args afterwards reach the program.
RunOptions CounterFixtures::run_with(const std::string& program) const {
  RunOptions o;
  o.display = shared_xvfb().display();
  o.program = "/bin/sh";
  o.args = {wrapper};
  for (const auto& [fixture, target] : binds) {
    o.args.push_back(fixture);
    o.args.push_back(target);
  }
  o.args.push_back("--");
  o.args.push_back(program);
  return o;
}

// Tries the real wrapper and mounts on /bin/true. An empty result means they work; otherwise the
// text gives the reason, with the wrapper's stderr.
std::string CounterFixtures::unavailable() const {
  RunResult probe = run(run_with("/bin/true"));
  if (probe.status == 0) return "";
  return "no private mount namespace here (unshare -m with mount --bind "
         "over /proc/vmstat failed): " + probe.err;
}

Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // The write end stays open across exec under the same number, which is how Xvfb can be told
    // where to write.
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
           screen.c_str(), "-nolisten", "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  // With the parent's copy closed, an Xvfb that dies early gives end of file at once and not a
  // wait of 20 s.
  close(fds[1]);
  std::string num;
  char ch;
  pollfd p{fds[0], POLLIN, 0};
  // Xvfb writes the display number followed by a newline once it listens.
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
    num += ch;
  close(fds[0]);
  // For "99" the display is ":99". With no digits read it stays empty, which is how a failed start
  // shows.
  if (!num.empty()) display_ = ":" + num;
}

// Setting pid_ to -1 keeps the destructor from signalling or waiting a second time.
void Xvfb::kill_server() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    // SIGTERM, unlike SIGKILL, lets the server remove its own socket and lock file.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Xvfb& shared_xvfb() {
  static Xvfb server;
  return server;
}

// A nonzero result from remove ends the walk of that directory.
static int remove_entry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

// Every directory a test made goes when the test binary exits.
static void remove_temp_dirs();
static std::vector<std::string>& temp_dirs() {
  static std::vector<std::string> dirs;
  // Registered after dirs is constructed: exit work runs in reverse order, so the handler still
  // finds the vector alive.
  static bool registered = (std::atexit(remove_temp_dirs), true);
  (void)registered;
  return dirs;
}
static void remove_temp_dirs() {
  // FTW_DEPTH visits a directory after its contents, since only an empty one can be removed;
  // FTW_PHYS removes links without following them.
  for (const auto& d : temp_dirs())
    nftw(d.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string make_temp_dir() {
  char tmpl[] = "/tmp/pagetrace-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  // The fallback /tmp is not put on the list, so it is never deleted at exit.
  if (!d) return "/tmp";
  temp_dirs().push_back(d);
  return d;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // The file is truncated in place and not replaced, so a bind mount made from it shows the new
  // bytes.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Names that start with a dot are left out, and the order is whatever readdir gives. A directory
// that cannot be opened gives an empty list.
std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string read_ready(int fd) {
  std::string got;
  char buf[4096];
  pollfd in{fd, POLLIN, 0};
  while (::poll(&in, 1, 0) > 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // At end of file poll goes on reporting the descriptor as ready, so this is what ends the loop
    // then.
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool decode_png(const std::string& path, int& width, int& height,
                std::vector<unsigned char>& rgb) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format is set between the two read steps because PNG_IMAGE_SIZE depends on it: three bytes
  // per pixel.
  img.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(img), 0);
  bool ok = png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  png_image_free(&img);
  return ok;
}

// The same seed gives the same bytes in every run, so a failing case can be repeated.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& v : bytes) v = uint8_t(gen());
  return bytes;
}

// ---- the real window, driven with real input

// Under a window manager a client's window is a child of the manager's
// frame, so the search goes down the whole tree.
static Window find_below(Display* d, Window parent, const std::string& name) {
  Window root_ret, parent_ret, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, parent, &root_ret, &parent_ret, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* got = nullptr;
    XWindowAttributes a{};
    // A matching name is not enough: IsViewable also requires every ancestor to be mapped, so a
    // window that is not shown yet is passed over.
    if (XFetchName(d, children[i], &got) && got && name == got &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (got) XFree(got);
    // Each child is checked before its own descendants, and the first match ends the search.
    if (!found) found = find_below(d, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

unsigned long find_window(Display* d, const std::string& name) {
  return find_below(d, DefaultRootWindow(d), name);
}

// Returns 0 if no such window becomes viewable in time.
unsigned long wait_for_window(Display* d, const std::string& name,
                              double timeout_s) {
  unsigned long w = 0;
  eventually([&] { return (w = find_window(d, name)) != 0; }, timeout_s);
  return w;
}

std::string tool_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
      return dir + "/" + name;
  // This path is returned without a check, so a caller that needs the tool has to test that it
  // exists.
  return "/usr/bin/" + name;
}

bool xdotool(const std::vector<std::string>& args) {
  RunOptions o;
  o.program = tool_path("xdotool");
  o.args = args;
  // Input goes to the shared server, so a Display given to click_at must be a connection to that
  // server.
  o.display = shared_xvfb().display();
  o.timeout_s = 20;
  return run(o).status == 0;
}

// xdotool takes root coordinates: for a window at 100, 50 the point 10, 20 becomes 110, 70.
std::vector<std::string> pointer_to(Display* d, unsigned long window, int x,
                                    int y) {
  int rx = x, ry = y;
  Window child = 0;
  Window root = DefaultRootWindow(d);
  XTranslateCoordinates(d, window, root, x, y, &rx, &ry, &child);
  // --sync waits for the pointer to move, which never comes when it is
  // already there.
  Window r, c;
  int px = -1, py = -1, wx, wy;
  unsigned mask;
  bool there = XQueryPointer(d, root, &r, &c, &px, &py, &wx, &wy, &mask) &&
               px == rx && py == ry;
  if (there) return {"mousemove", std::to_string(rx), std::to_string(ry)};
  return {"mousemove", "--sync", std::to_string(rx), std::to_string(ry)};
}

bool fake_motion(Display* d, unsigned long window, int x, int y) {
  int rx = x, ry = y;
  Window child = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  bool ok = XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  // No reply is awaited, so without the flush the event could stay in the client's buffer.
  XFlush(d);
  return ok;
}

bool fake_button(Display* d, unsigned button, bool press) {
  bool ok = XTestFakeButtonEvent(d, button, press, CurrentTime);
  XFlush(d);
  return ok;
}

bool click_at(Display* d, unsigned long window, int x, int y, int button) {
  std::vector<std::string> args = pointer_to(d, window, x, y);
  // Move and click go into one xdotool run, which performs them in order.
  args.insert(args.end(), {"click", std::to_string(button)});
  return xdotool(args);
}

bool press_keys(const std::vector<std::string>& keysyms) {
  std::vector<std::string> args{"key"};
  args.insert(args.end(), keysyms.begin(), keysyms.end());
  return xdotool(args);
}

void send_wm_protocol(Display* d, unsigned long window,
                      const std::string& protocol) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, protocol.c_str(), False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
}

Observer::Observer() : Observer(shared_xvfb().display()) {}

Observer::Observer(const std::string& display) {
  d = XOpenDisplay(display.c_str());
  x_errors_install();
}

Observer::~Observer() {
  if (d) XCloseDisplay(d);
}

std::vector<unsigned> window_pixels(Display* d, unsigned long window, int x,
                                    int y, int width, int height) {
  // Waits until the server has handled this connection's earlier requests before the image is
  // read.
  XSync(d, False);
  XImage* im = XGetImage(d, window, x, y, unsigned(width), unsigned(height),
                         AllPlanes, ZPixmap);
  if (!im) return {};
  std::vector<unsigned> out;
  out.reserve(size_t(width) * size_t(height));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      out.push_back(unsigned(XGetPixel(im, i, j) & 0xffffff));
  XDestroyImage(im);
  return out;
}

unsigned window_pixel(Display* d, unsigned long window, int x, int y) {
  std::vector<unsigned> p = window_pixels(d, window, x, y, 1, 1);
  // The failure value cannot be mistaken for a pixel, because real ones never exceed 0xffffff.
  return p.empty() ? 0xffffffffu : p[0];
}

}  // namespace testsupport
