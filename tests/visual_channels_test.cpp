// Pixels computed from a TrueColor visual's masks against the server's own
// XAllocColor answers, on servers of several depths.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "draw/visual_channels.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

namespace {

// 16-bit channel values: every 8-bit shift the styles ask for, both ends,
// and uneven values in between.
std::vector<unsigned short> channel_values() {
  std::vector<unsigned short> v;
  for (int i = 0; i < 256; i += 5) v.push_back(static_cast<unsigned short>(i << 8));
  for (unsigned x = 1; x < 65536; x = x * 7 + 3) v.push_back(static_cast<unsigned short>(x));
  for (unsigned short x : {0, 1, 0x7fff, 0x8000, 0xff00, 0xfffe, 0xffff}) v.push_back(x);
  return v;
}

unsigned long server_pixel(Display* d, unsigned short r, unsigned short g,
                           unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  c.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c)) return ~0ul;
  return c.pixel;
}

TEST(visual_channels_test, masks_give_position_and_width) {
  ChannelMask c = channel_mask(0x3ff00000ul);
  EXPECT_EQ(c.shift, 20);
  EXPECT_EQ(c.bits, 10);
  EXPECT_EQ(channel_mask(0).bits, 0);
}

// Each channel is swept while the other two take a few values, so that
// every value meets every channel.
TEST(visual_channels_test, computed_pixels_equal_the_servers_on_each_depth) {
  const std::vector<unsigned short> values = channel_values();
  for (const char* screen : {"320x200x24", "320x200x16", "320x200x30",
                             "320x200x15"}) {
    SCOPED_TRACE(screen);
    testsupport::Xvfb server(screen);
    if (!server.ok()) continue;  // a depth this Xvfb does not offer
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    VisualChannels v = screen_channels(d, DefaultScreen(d));
    ASSERT_TRUE(v.true_colour);
    int compared = 0;
    for (int channel = 0; channel < 3; ++channel)
      for (unsigned short x : values)
        for (unsigned short other : {0x0000, 0x4100, 0xc3a7}) {
          unsigned short rgb[3] = {other, other, other};
          rgb[channel] = x;
          ASSERT_EQ(true_colour_pixel(v, rgb[0], rgb[1], rgb[2]),
                    server_pixel(d, rgb[0], rgb[1], rgb[2]))
              << rgb[0] << " " << rgb[1] << " " << rgb[2];
          ++compared;
        }
    EXPECT_GT(compared, 500);
    XCloseDisplay(d);
  }
}

TEST(visual_channels_test, other_visual_classes_still_ask_the_server) {
  testsupport::Xvfb server("320x200x8");
  if (!server.ok()) GTEST_SKIP() << "no 8-bit Xvfb";
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(screen_channels(d, DefaultScreen(d)).true_colour);
  unsigned long before = XNextRequest(d);
  unsigned long p = alloc_colour(d, DefaultScreen(d), 10, 200, 30);
  EXPECT_NE(XNextRequest(d), before);
  EXPECT_EQ(p, server_pixel(d, 10 << 8, 200 << 8, 30 << 8));
  XCloseDisplay(d);
}

// The window's colours come at no round trip at all.
TEST(visual_channels_test, true_colour_allocation_sends_no_request) {
  Display* d = xfixture::shared_display();
  ASSERT_NE(d, nullptr);
  unsigned long before = XNextRequest(d);
  unsigned long p = alloc_colour(d, DefaultScreen(d), 17, 99, 251);
  EXPECT_EQ(XNextRequest(d), before);
  EXPECT_EQ(p, 0x1163fbul);
}

// ---- 8-bit channels and pixels, both ways

Visual visual_with_masks(unsigned long r, unsigned long g, unsigned long b,
                         int bits_per_rgb) {
  Visual v{};
  v.c_class = TrueColor;
  v.red_mask = r;
  v.green_mask = g;
  v.blue_mask = b;
  v.bits_per_rgb = bits_per_rgb;
  return v;
}

// The smooth boxes once took every pixel to be the 0xRRGGBB word itself.
// The tables of such a visual must give exactly that, for every colour and
// every pixel, whatever lies in the byte above the channels.
TEST(visual_channels_test, tables_of_a_24_bit_visual_are_the_words_themselves) {
  Visual visual = visual_with_masks(0xff0000, 0xff00, 0xff, 8);
  PixelPacking p = pixel_packing(visual_channels(&visual, 24));
  ASSERT_TRUE(packing_usable(p));
  EXPECT_TRUE(p.rrggbb);
  p.rrggbb = false;  // through the tables
  uint32_t wrong = 0;
  for (uint32_t w = 0; w < 0x1000000u; ++w) {
    uint32_t pixel = w | (w * 0x9e3779b9u & 0xff000000u);
    wrong += packed_pixel(p, w) != w;
    wrong += unpacked_rgb(p, pixel) != w;
    wrong += kept_pixel(p, pixel) != w;
  }
  EXPECT_EQ(wrong, 0u);
}

// On each depth the tables agree with the server: the bits of each 8-bit
// value are the pixel it allocates for that value, and the value of each
// level is the one its colormap gives back (all that the screenshot sees).
// With channels of 8 bits or more every 8-bit value survives the round
// trip.
TEST(visual_channels_test, tables_agree_with_the_servers_colormap) {
  for (const char* screen : {"320x200x24", "320x200x30", "320x200x16",
                             "320x200x15"}) {
    SCOPED_TRACE(screen);
    testsupport::Xvfb server(screen);
    if (!server.ok()) continue;
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    PixelPacking p = pixel_packing(screen_channels(d, DefaultScreen(d)));
    ASSERT_TRUE(packing_usable(p));
    EXPECT_EQ(p.rrggbb, std::string(screen) == "320x200x24");
    std::vector<XColor> cells;
    for (const ChannelTable* c : {&p.red, &p.green, &p.blue})
      for (unsigned long level = 0; level < c->value_of.size(); ++level) {
        XColor x{};
        x.pixel = level << c->mask.shift;
        cells.push_back(x);
      }
    XQueryColors(d, DefaultColormap(d, DefaultScreen(d)), cells.data(),
                 static_cast<int>(cells.size()));
    for (const XColor& x : cells)
      ASSERT_EQ(unpacked_rgb(p, static_cast<uint32_t>(x.pixel)),
                unsigned(x.red >> 8) << 16 | unsigned(x.green >> 8) << 8 |
                    unsigned(x.blue >> 8))
          << std::hex << x.pixel;
    bool wide = p.red.mask.bits >= 8 && p.green.mask.bits >= 8 &&
                p.blue.mask.bits >= 8;
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t grey = v * 0x010101u, mixed = v << 16 | (255 - v) << 8 | (v * 7 & 0xff);
      for (uint32_t rgb : {grey, mixed}) {
        uint32_t pixel = packed_pixel(p, rgb);
        ASSERT_EQ(pixel, server_pixel(d, static_cast<unsigned short>((rgb >> 16) << 8),
                                      static_cast<unsigned short>((rgb >> 8 & 0xff) << 8),
                                      static_cast<unsigned short>((rgb & 0xff) << 8)))
            << std::hex << rgb;
        if (wide) {
          ASSERT_EQ(unpacked_rgb(p, pixel), rgb) << std::hex << rgb;
        }
        EXPECT_EQ(kept_pixel(p, pixel), pixel);
      }
    }
    XCloseDisplay(d);
  }
}

// ---- the real window on a 30-bit server

struct Shot {
  std::string out;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

unsigned shot_pixel(const Shot& s, int x, int y) {
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(s.w) + x) * 3;
  return unsigned(s.rgb[i]) << 16 | unsigned(s.rgb[i + 1]) << 8 | s.rgb[i + 2];
}

// The themed window's screenshot on each server, with counter files that
// cannot be read: no sample is taken and the pressure line never starts, so
// nothing the window shows moves while the screenshot waits, and every
// program shows the same.
std::vector<Shot> themed_shots(const std::string& theme,
                               const testsupport::CounterFixtures& still,
                               const std::vector<const testsupport::Xvfb*>& servers) {
  std::string dir = testsupport::make_temp_dir();
  std::vector<testsupport::Child> children;
  for (size_t i = 0; i < servers.size(); ++i) {
    testsupport::RunOptions o = still.run_with(PAGETRACE_BIN);
    o.args.insert(o.args.end(), {"--theme", theme, "--screenshot",
                                 dir + "/" + std::to_string(i) + ".png"});
    o.display = servers[i]->display();
    children.push_back(testsupport::spawn(o));
  }
  std::vector<Shot> shots(servers.size());
  for (size_t i = 0; i < servers.size(); ++i) {
    testsupport::RunResult r = testsupport::wait_child(children[i], 30);
    EXPECT_EQ(r.status, 0) << servers[i]->display();
    shots[i].out = testsupport::read_file(children[i].out_path);
    EXPECT_TRUE(testsupport::decode_png(dir + "/" + std::to_string(i) + ".png",
                                        shots[i].w, shots[i].h, shots[i].rgb));
  }
  return shots;
}

size_t colour_count(const Shot& s) {
  std::set<unsigned> colours;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) colours.insert(shot_pixel(s, x, y));
  return colours.size();
}

// The screenshot turns each 10-bit level back into 8 bits as the server's
// colormap does, and every colour this program draws comes back exactly:
// the smooth look on a 30-bit server is the 24-bit picture to the pixel.
TEST(visual_channels_test, thirty_bit_server_shows_the_24_bit_picture) {
  testsupport::Xvfb deep("1280x1024x30");
  if (!deep.ok()) GTEST_SKIP() << "no 30-bit Xvfb";
  testsupport::Xvfb usual("1280x1024x24");
  ASSERT_TRUE(usual.ok());
  testsupport::CounterFixtures still("nr_free_pages 1\n", "SwapTotal: 2097152 kB\n");
  if (std::string why = still.unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const char* theme : {"nord", "github-light"}) {
    SCOPED_TRACE(theme);
    std::vector<Shot> shots = themed_shots(theme, still, {&usual, &deep});
    const Shot &a = shots[0], &b = shots[1];
    ASSERT_FALSE(a.rgb.empty());
    ASSERT_EQ(b.w, a.w);
    ASSERT_EQ(b.h, a.h);
    EXPECT_EQ(a.out, b.out);
    // The smooth look's shading, anti-aliased corners and text.
    EXPECT_GT(colour_count(a), 40u);
    size_t differ = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
      differ += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] ||
                a.rgb[i + 2] != b.rgb[i + 2];
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
