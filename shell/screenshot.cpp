// The window's last frame read back from the server, retried while it is
// still all black, and written to the screenshot file with our own PNG
// encoder.
#include "shell/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include "shell/event_log.h"
#include "shell/files.h"
#include "shell/png.h"

// ---- files
namespace {

// Until the descriptor takes more, or give_up_fd turns readable: false then.
bool wait_writable(int fd, int give_up_fd) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {give_up_fd, POLLIN, 0}};
  int r;
  while ((r = ::poll(fds, 2, -1)) < 0 && errno == EINTR) {
  }
  return r > 0 && !(fds[1].revents & POLLIN);
}

bool writev_all(int fd, iovec* iov, int n, int give_up_fd) {
  while (n > 0) {
    ssize_t w = ::writev(fd, iov, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_writable(fd, give_up_fd))
      continue;
    if (w <= 0) return false;
    size_t done = size_t(w);
    for (; n > 0 && done >= iov->iov_len; ++iov, --n) done -= iov->iov_len;
    if (n > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + done;
      iov->iov_len -= done;
    }
  }
  return true;
}

#if defined(IOV_MAX) && IOV_MAX < 1024
constexpr int gather_pieces = IOV_MAX;
#else
constexpr int gather_pieces = 1024;
#endif
constexpr size_t gather_bytes = size_t(1) << 20;
constexpr size_t gather_small = 64;  // shorter pieces are copied

// Collects the file's pieces and writes each megabyte or so with one
// writev: the rows go from the caller's buffer into the file with no copy
// of ours, and no buffer of the file's size is ever held. The encoder's
// short pieces live only during the call, so they are copied aside.
struct GatherWriter {
  int fd = -1;
  int give_up_fd = -1;
  bool ok = true;
  iovec iov[gather_pieces];
  int count = 0;
  size_t bytes = 0;
  uint8_t small[4096];
  size_t small_used = 0;
};

void gather_flush(GatherWriter& g) {
  if (g.ok && g.count > 0) g.ok = writev_all(g.fd, g.iov, g.count, g.give_up_fd);
  g.count = 0;
  g.bytes = 0;
  g.small_used = 0;
}

void gather_put(GatherWriter& g, const uint8_t* p, size_t n) {
  bool copy = n < gather_small;
  if (g.count == gather_pieces || g.bytes >= gather_bytes ||
      (copy && g.small_used + n > sizeof g.small))
    gather_flush(g);
  if (copy) {
    uint8_t* to = g.small + g.small_used;
    std::memcpy(to, p, n);
    g.small_used += n;
    p = to;
  }
  g.iov[g.count++] = iovec{const_cast<uint8_t*>(p), n};
  g.bytes += n;
}

void gather_piece(void* writer, const uint8_t* bytes, size_t n) {
  gather_put(*static_cast<GatherWriter*>(writer), bytes, n);
}

// The file goes out piece by piece straight from the RGB rows, so nothing
// of its size is held beside the picture.
bool png_stream(int fd, int give_up_fd, int width, int height,
                const uint8_t* rgb) {
  SigpipeGuard reader_may_leave;
  auto out = std::make_unique<GatherWriter>();
  out->fd = fd;
  out->give_up_fd = give_up_fd;
  png_encode_to(width, height, rgb, gather_piece, out.get());
  gather_flush(*out);
  return out->ok;
}

}  // namespace

// Written in place, into whatever the path names: a file, a symlink's
// target, a FIFO, a device. A FIFO without a reader fails at once rather
// than waiting for one to come; the descriptor stays non-blocking, so a
// reader that takes its time is waited for in poll, which give_up_fd cuts
// short. A failed write is reported; a file this call created is removed
// again, an existing one has been truncated.
bool write_png(const std::string& path, int width, int height,
               const uint8_t* rgb, std::string& error, int give_up_fd) {
  error = "cannot write screenshot " + path;
  make_parent_dirs(path);
  bool created = false;
  int fd = open_for_writing(path, O_TRUNC, 0666, created);
  if (fd < 0) return false;
  bool ok = png_stream(fd, give_up_fd, width, height, rgb);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    if (created) ::unlink(path.c_str());
    return false;
  }
  error.clear();
  return true;
}

// ---- capture
namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t capture_pause_us = 300000;

bool host_is_little_endian() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// How the window's pixel values map to colours.
struct PixelFormat {
  bool rrggbb = true;  // 24/32-bit TrueColor: the value is 0xRRGGBB
  Colormap colormap = None;
};

PixelFormat pixel_format_of(const XWindowAttributes& attrs) {
  PixelFormat f;
  const Visual* v = attrs.visual;
  if (!v) return f;
  f.rrggbb = v->c_class == TrueColor && attrs.depth >= 24 &&
             v->red_mask == 0xff0000 && v->green_mask == 0xff00 &&
             v->blue_mask == 0xff;
  f.colormap = attrs.colormap != None ? attrs.colormap
                                      : DefaultColormapOfScreen(attrs.screen);
  return f;
}

// Pixels are taken as 0xRRGGBB (24/32-bit TrueColor). Returns whether any
// channel is non-zero.
bool image_to_rgb(XImage* image, int width, int height, uint8_t* rgb) {
  bool direct = image->bits_per_pixel == 32 &&
                (image->byte_order == LSBFirst) == host_is_little_endian();
  uint8_t any = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        image->data + size_t(y) * size_t(image->bytes_per_line));
    uint8_t* out = rgb + size_t(y) * 3 * size_t(width);
    for (int x = 0; x < width; ++x, out += 3) {
      unsigned long v;
      if (direct) {
        uint32_t w;
        std::memcpy(&w, row + x, 4);
        v = w;
      } else {
        v = XGetPixel(image, x, y);
      }
      out[0] = uint8_t(v >> 16);
      out[1] = uint8_t(v >> 8);
      out[2] = uint8_t(v);
      any |= out[0] | out[1] | out[2];
    }
  }
  return any != 0;
}

// Any other visual (16-bit TrueColor, 8-bit PseudoColor, grey scales) says
// what a value shows only through the colormap: each distinct value is
// asked of the server once, in requests well inside the core protocol's
// request size.
bool image_to_rgb_via_colormap(Display* display, Colormap colormap,
                               XImage* image, int width, int height,
                               uint8_t* rgb) {
  std::unordered_map<unsigned long, size_t> cell_of;
  std::vector<XColor> cells;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long v = XGetPixel(image, x, y);
      if (cell_of.emplace(v, cells.size()).second) {
        XColor c{};
        c.pixel = v;
        cells.push_back(c);
      }
    }
  constexpr size_t per_request = 4096;
  for (size_t i = 0; i < cells.size(); i += per_request)
    XQueryColors(display, colormap, cells.data() + i,
                 int(std::min(per_request, cells.size() - i)));
  uint8_t any = 0;
  uint8_t* out = rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, out += 3) {
      const XColor& c = cells[cell_of[XGetPixel(image, x, y)]];
      out[0] = uint8_t(c.red >> 8);
      out[1] = uint8_t(c.green >> 8);
      out[2] = uint8_t(c.blue >> 8);
      any |= out[0] | out[1] | out[2];
    }
  return any != 0;
}

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// Rows read back per request: a band's image (and the reply Xlib copies
// it from) is all that is held beside the picture.
constexpr int capture_band_rows = 64;

// One attempt: false with the message when the server gave no image. The
// frame is read in bands of rows; the bands together succeed exactly when
// one request for the whole frame would, and any band refused fails the
// attempt. At least one request is made, even for an empty frame.
bool capture_once(Display* display, Drawable frame, const PixelFormat& format,
                  int width, int height, ByteBuffer& rgb, bool& has_content,
                  std::string& error) {
  XSync(display, False);
  usleep(capture_pause_us);
  rgb.resize(size_t(width) * size_t(height) * 3);
  has_content = false;
  int y0 = 0;
  do {
    int rows = std::min(capture_band_rows, height - y0);
    // Held so that running out of memory while converting frees it too.
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, frame, 0, y0, unsigned(width), unsigned(rows),
                  AllPlanes, ZPixmap));
    if (!image) {
      error = "XGetImage failed";
      return false;
    }
    uint8_t* out = rgb.data() + size_t(y0) * 3 * size_t(width);
    bool band_content =
        format.rrggbb ? image_to_rgb(image.get(), width, rows, out)
                      : image_to_rgb_via_colormap(display, format.colormap,
                                                  image.get(), width, rows, out);
    has_content = has_content || band_content;
    y0 += rows;
  } while (y0 < height);
  return true;
}

}  // namespace

namespace {

struct FrameSource {
  Window window = 0;
  Drawable frame = 0;
  int width = 0, height = 0;
};

// Static: set by the drawing after each frame, read by the worker; they share no handle.
FrameSource kept_frame;

}  // namespace

void screenshot_source_set(Window window, Drawable frame, int width, int height) {
  kept_frame = FrameSource{window, frame, width, height};
}

// Only the kept frame is read: it is whole even where the window is
// covered or off the screen, where the window itself shows another
// client's pixels or has none to give. The window tells how its pixel
// values map to colours.
static bool capture_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error) {
  const FrameSource kept = kept_frame;
  if (kept.window != window || !kept.frame) {
    error = "no frame of the window to capture";
    return false;
  }
  XWindowAttributes attrs{};
  PixelFormat format;
  if (XGetWindowAttributes(display, window, &attrs)) format = pixel_format_of(attrs);
  ByteBuffer& rgb = picture.rgb;
  bool has_content = false;
  for (int attempt = 0; attempt < capture_attempts && !has_content; ++attempt)
    if (!capture_once(display, kept.frame, format, kept.width, kept.height, rgb,
                      has_content, error))
      return false;
  if (!has_content) {
    error = "screenshot is solid black after retries";
    return false;
  }
  picture.width = kept.width;
  picture.height = kept.height;
  return true;
}

// The picture, the server's bands and the encoder all take memory in
// proportion to the window; when the process may not have that much, the
// screenshot fails like any other instead of ending the process.
bool capture_window_picture(Display* display, Window window,
                            WindowPicture& picture, std::string& error) {
  try {
    return capture_picture(display, window, picture, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the screenshot";
    return false;
  }
}

bool capture_window_png(Display* display, Window window,
                        const std::string& path, std::string& error) {
  WindowPicture picture;
  if (!capture_window_picture(display, window, picture, error)) return false;
  try {
    return write_png(path, picture.width, picture.height, picture.rgb.data(),
                     error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the screenshot";
    return false;
  }
}
