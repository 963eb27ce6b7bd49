// Pixels computed from a TrueColor visual's masks against the server's own
// XAllocColor answers, on servers of several depths.
#include <gtest/gtest.h>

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

}  // namespace
