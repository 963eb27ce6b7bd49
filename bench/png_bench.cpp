// The screenshot writer at the largest window size (7680x4320) and at a
// 1920x1080 frame: encoding in memory against a plain copy of as many
// bytes, writing the file against a raw write of the same size, the two
// checksums alone over the image's raw data, and the peak memory and wall
// time of a whole capture.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "bench/scratch.h"
#include "bench/xvfb.h"
#include "shell/png.h"
#include "shell/png_testing.h"
#include "shell/screenshot.h"
#include "shell/x_errors.h"

namespace {

constexpr int kWidth = 7680, kHeight = 4320;
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

// Also the source of the smaller frames: any w x h <= kWidth x kHeight reads
// the first w * h * 3 bytes.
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

void BM_png_encode_sized(benchmark::State& state, int w, int h) {
  const ByteBuffer& rgb = test_image();
  for (auto _ : state) {
    ByteBuffer png = png_encode(w, h, rgb.data());
    benchmark::DoNotOptimize(png.data());
  }
  set_bytes(state, png_encoded_size(w, h));
}

void BM_png_encode(benchmark::State& state) {
  BM_png_encode_sized(state, kWidth, kHeight);
}

// The same number of bytes copied into a freshly allocated buffer, as the
// encoder's output is.
void BM_memcpy_same_bytes_sized(benchmark::State& state, int w, int h) {
  size_t n = png_encoded_size(w, h);
  size_t image = size_t(w) * size_t(h) * 3;
  ByteBuffer src(n);
  std::memcpy(src.data(), test_image().data(), image);
  std::memset(src.data() + image, 0, n - image);
  for (auto _ : state) {
    ByteBuffer dst(n);
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  set_bytes(state, n);
}

void BM_memcpy_same_bytes(benchmark::State& state) {
  BM_memcpy_same_bytes_sized(state, kWidth, kHeight);
}

void BM_write_png_file_sized(benchmark::State& state, int w, int h) {
  std::string path = bench_dir() + "/shot.png", error;
  for (auto _ : state)
    if (!write_png(path, w, h, test_image().data(), error))
      state.SkipWithError(error.c_str());
  unlink(path.c_str());
  set_bytes(state, png_encoded_size(w, h));
}

void BM_write_png_file(benchmark::State& state) {
  BM_write_png_file_sized(state, kWidth, kHeight);
}

// Each checksum over the image's bytes: the raw data it sees in the encoder
// is one filter byte per row more, and the CRC-32 also covers the framing.
void BM_png_crc32(benchmark::State& state, int w, int h) {
  size_t n = size_t(w) * size_t(h) * 3;
  const ByteBuffer& rgb = test_image();
  for (auto _ : state) benchmark::DoNotOptimize(png_crc32(rgb.data(), n));
  set_bytes(state, n);
}

void BM_png_adler32(benchmark::State& state, int w, int h) {
  size_t n = size_t(w) * size_t(h) * 3;
  const ByteBuffer& rgb = test_image();
  for (auto _ : state) benchmark::DoNotOptimize(png_adler32(rgb.data(), n));
  set_bytes(state, n);
}

// open, one write of the whole size, close: what any file of that size
// costs to put in the page cache.
void BM_raw_write_file_sized(benchmark::State& state, int w, int h) {
  size_t n = png_encoded_size(w, h);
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

void BM_raw_write_file(benchmark::State& state) {
  BM_raw_write_file_sized(state, kWidth, kHeight);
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

struct CaptureCost {
  long peak_kb = -1;  // -1: the capture failed
  double wall_ms = 0;
};

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// In a fresh child: map a 7680x4320 window with a white frame kept for it,
// then capture it as the worker does. The high-water mark of the resident set above what the child held
// before the capture is the capture's peak memory; the wall time is the
// whole call, its three 300 ms pauses included.
CaptureCost capture_cost(const std::string& display, const std::string& path) {
  CaptureCost cost;
  int fds[2];
  if (pipe(fds) != 0) return cost;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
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
      Pixmap frame = XCreatePixmap(d, w, kWidth, kHeight,
                                   unsigned(DefaultDepth(d, s)));
      XSetForeground(d, DefaultGC(d, s), WhitePixel(d, s));
      XFillRectangle(d, frame, DefaultGC(d, s), 0, 0, kWidth, kHeight);
      screenshot_source_set(w, frame, kWidth, kHeight);
      long before = rss_kb();
      std::string error;
      double start = now_ms();
      if (capture_window_png(d, w, path, error)) {
        cost.wall_ms = now_ms() - start;
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        cost.peak_kb = ru.ru_maxrss - before;
      }
    }
    ssize_t ignored = write(fds[1], &cost, sizeof cost);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], &cost, sizeof cost) != sizeof cost) cost = CaptureCost{};
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return cost;
}

void BM_screenshot_peak_memory(benchmark::State& state) {
  benchx::Xvfb server("7680x4320x24");
  std::string path = bench_dir() + "/capture.png";
  CaptureCost cost;
  for (auto _ : state) cost = capture_cost(server.display(), path);
  unlink(path.c_str());
  if (cost.peak_kb < 0) state.SkipWithError("capture failed");
  double ximage = double(kWidth) * kHeight * 4 / 1024.0;
  double rgb = double(kWidth) * kHeight * 3 / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(cost.peak_kb) / 1024.0;
  state.counters["ximage_plus_rgb_MiB"] = (ximage + rgb) / 1024.0;
  state.counters["capture_ms"] = cost.wall_ms;
}

BENCHMARK(BM_png_encode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_memcpy_same_bytes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_write_png_file)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_raw_write_file)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_png_encode_sized, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_memcpy_same_bytes_sized, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_write_png_file_sized, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_raw_write_file_sized, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_png_crc32, largest, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_png_adler32, largest, kWidth, kHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_png_crc32, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_png_adler32, frame_1080p, kFrameWidth, kFrameHeight)
    ->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_screenshot_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

PAGETRACE_BENCH_MAIN()
