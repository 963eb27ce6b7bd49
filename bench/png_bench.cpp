// The screenshot writer at the largest window size (7680x4320): encoding in
// memory against a plain copy of as many bytes, writing the file against a
// raw write of the same size, and the peak memory of a whole capture.
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "bench/scratch.h"
#include "bench/xvfb.h"
#include "shell/screenshot.h"
#include "shell/x_errors.h"

namespace {

constexpr int kWidth = 7680, kHeight = 4320;

const ByteBuffer& test_image() {
  static ByteBuffer rgb = [] {
    ByteBuffer b(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 2654435761u >> 13);
    return b;
  }();
  return rgb;
}

using benchscratch::bench_dir;

void set_bytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["MB"] = static_cast<double>(n) / 1e6;
}

void BM_png_encode(benchmark::State& state) {
  const ByteBuffer& rgb = test_image();
  for (auto _ : state) {
    ByteBuffer png = png_encode(kWidth, kHeight, rgb.data());
    benchmark::DoNotOptimize(png.data());
  }
  set_bytes(state, png_encoded_size(kWidth, kHeight));
}

// The same number of bytes copied into a freshly allocated buffer, as the
// encoder's output is.
void BM_memcpy_same_bytes(benchmark::State& state) {
  size_t n = png_encoded_size(kWidth, kHeight);
  ByteBuffer src(n);
  std::memcpy(src.data(), test_image().data(), test_image().size());
  std::memset(src.data() + test_image().size(), 0, n - test_image().size());
  for (auto _ : state) {
    ByteBuffer dst(n);
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  set_bytes(state, n);
}

void BM_write_png_file(benchmark::State& state) {
  std::string path = bench_dir() + "/shot.png", error;
  for (auto _ : state)
    if (!write_png(path, kWidth, kHeight, test_image().data(), error))
      state.SkipWithError(error.c_str());
  unlink(path.c_str());
  set_bytes(state, png_encoded_size(kWidth, kHeight));
}

// open, one write of the whole size, close: what any file of that size
// costs to put in the page cache.
void BM_raw_write_file(benchmark::State& state) {
  size_t n = png_encoded_size(kWidth, kHeight);
  ByteBuffer src(n);
  std::memset(src.data(), 7, n);
  std::string path = bench_dir() + "/raw.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    size_t done = 0;
    while (done < n) {
      ssize_t w = write(fd, src.data() + done, n - done);
      if (w <= 0) break;
      done += size_t(w);
    }
    close(fd);
  }
  unlink(path.c_str());
  set_bytes(state, n);
}

long rss_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  if (f) std::fclose(f);
  return kb;
}

// In a fresh child: map a 7680x4320 window, then capture it as the worker
// does. The high-water mark of the resident set above what the child held
// before the capture is the capture's peak memory.
long capture_peak_kb(const std::string& display, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    long result = -1;
    Display* d = XOpenDisplay(display.c_str());
    if (d) {
      x_errors_install();
      int s = DefaultScreen(d);
      Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, kWidth, kHeight,
                                     0, BlackPixel(d, s), WhitePixel(d, s));
      XSelectInput(d, w, ExposureMask);
      XMapWindow(d, w);
      XEvent ev;
      do XNextEvent(d, &ev);
      while (ev.type != Expose);
      long before = rss_kb();
      std::string error;
      if (capture_window_png(d, w, path, error)) {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        result = ru.ru_maxrss - before;
      }
    }
    ssize_t ignored = write(fds[1], &result, sizeof result);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  long kb = -1;
  if (read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return kb;
}

void BM_screenshot_peak_memory(benchmark::State& state) {
  benchx::Xvfb server("7680x4320x24");
  std::string path = bench_dir() + "/capture.png";
  long peak = -1;
  for (auto _ : state) peak = capture_peak_kb(server.display(), path);
  unlink(path.c_str());
  if (peak < 0) state.SkipWithError("capture failed");
  double ximage = double(kWidth) * kHeight * 4 / 1024.0;
  double rgb = double(kWidth) * kHeight * 3 / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["ximage_plus_rgb_MiB"] = (ximage + rgb) / 1024.0;
}

BENCHMARK(BM_png_encode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_memcpy_same_bytes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_write_png_file)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_raw_write_file)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_screenshot_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
