// The drawing caches switched off with TESSERA_NO_CACHE: same results, every
// call goes to the server. Own binary, because the switch is read once.
#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "tests/draw_alone.h"
#include "tests/x_fixture.h"

namespace {

// Set while the binary's globals are initialised, before main runs a test, because the first look
// at the switch decides for the whole process.
const bool cache_switch_set = setenv("TESSERA_NO_CACHE", "on", 1) == 0;

Display* test_display() { return xfixture::shared_display(); }

}  // namespace

TEST(styles_nocache_test, switch_is_read_once) {
  ASSERT_TRUE(cache_switch_set);
  EXPECT_TRUE(caches_disabled());
  // Removing the variable now must change nothing: the answer was fixed by the call above.
  unsetenv("TESSERA_NO_CACHE");
  EXPECT_TRUE(caches_disabled());
}

TEST(styles_nocache_test, every_font_load_asks_the_server) {
  ASSERT_NE(test_display(), nullptr);
  XFontStruct* a = load_font(test_display(), "fixed");
  XFontStruct* b = load_font(test_display(), "fixed");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // two XLoadQueryFont results
  EXPECT_EQ(a->ascent, b->ascent);
  EXPECT_EQ(a->descent, b->descent);
  EXPECT_EQ(load_font(test_display(), ""), nullptr);
}

TEST(styles_nocache_test, repeated_calls_issue_requests) {
  ASSERT_NE(test_display(), nullptr);
  Display* d = test_display();
  // This call would fill a cache if one were in use, so the request counted next can only come
  // from the repeat.
  alloc_colour(d, DefaultScreen(d), 40, 50, 60);
  unsigned long before = XNextRequest(d);
  alloc_colour(d, DefaultScreen(d), 40, 50, 60);
  // XNextRequest is the serial number the next request will get; it grows only when a request has
  // been issued.
  EXPECT_GT(XNextRequest(d), before);
  before = XNextRequest(d);
  load_font(d, "fixed");
  EXPECT_GT(XNextRequest(d), before);
}

TEST(styles_nocache_test, colours_and_widths_are_unchanged) {
  ASSERT_NE(test_display(), nullptr);
  Display* d = test_display();
  int scr = DefaultScreen(d);
  EXPECT_EQ(alloc_colour(d, scr, 255, 255, 255), 0xffffffu);
  EXPECT_EQ(alloc_colour(d, scr, 255, 255, 255), 0xffffffu);
  EXPECT_EQ(alloc_colour(d, scr, 13, 17, 23), 0x0d1117u);
  XFontStruct* f = load_font(d, "fixed");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text_width(f, "Refresh"), XTextWidth(f, "Refresh", 7));
  EXPECT_EQ(text_width(f, "Refresh"), XTextWidth(f, "Refresh", 7));
  // Two measurements of the same text have left nothing stored.
  EXPECT_EQ(text_width_cache_size(), 0u);
  // Without a font the width is 8 per byte, so three bytes give 24.
  EXPECT_EQ(text_width(nullptr, "abc"), 24);
}

TEST(styles_nocache_test, add_style_still_builds_styles) {
  ASSERT_NE(test_display(), nullptr);
  StyleSet set;
  set.display = test_display();
  set.screen = DefaultScreen(set.display);
  // The empty font name still has to end in a usable font, and the fourth colour, 10, 11, 12,
  // becomes the text pixel 0x0a0b0c.
  add_style(set, "default", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 6,
            1, "");
  ASSERT_EQ(set.styles.size(), 1u);
  EXPECT_NE(set.styles[0].font, nullptr);
  EXPECT_EQ(set.styles[0].pixels[role_text], 0x0a0b0cu);
}
