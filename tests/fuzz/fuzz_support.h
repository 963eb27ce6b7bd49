// Shared pieces of the libFuzzer targets: a private scratch directory, whole
// file reads and writes, and silencing the code under test's stdio.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace fuzzsupport {

// Stops the run the way a sanitizer would: libFuzzer records the input.
#define FUZZ_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// One directory per fuzzer process, removed at exit with what is in it.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/pagetrace-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    std::string d = templ;
    static std::string cleanup = "rm -rf '" + d + "'";
    std::atexit([] { (void)std::system(cleanup.c_str()); });
    return d;
  }();
  return dir;
}

inline void write_file(const std::string& path, const uint8_t* data,
                       size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

inline std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
  ::close(fd);
  return bytes;
}

// While alive, stdout and stderr go to /dev/null. Sanitizer reports keep
// going to the real stderr, so a crash inside the silenced code still shows.
class QuietStdio {
 public:
  QuietStdio() {
    static const int real_err = [] {
      int fd = ::dup(2);
      __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(fd)));
      return fd;
    }();
    (void)real_err;
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::close(null_fd);
  }
  ~QuietStdio() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
  }
  QuietStdio(const QuietStdio&) = delete;
  QuietStdio& operator=(const QuietStdio&) = delete;

 private:
  int saved_out_ = -1, saved_err_ = -1;
};

}  // namespace fuzzsupport
