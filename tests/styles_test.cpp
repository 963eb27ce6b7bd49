// Styles, fonts and the drawing caches; the X parts run on the private Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "tests/draw_alone.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

using namespace testsupport;
using namespace std::string_literals;

namespace {

// The cache switch is read once per process: make sure a developer's
// environment cannot turn it off before the first test looks. The probe
// child of cache_switch_accepts_only_1_and_on keeps the value it was given.
const bool cache_switch_cleared =
    std::getenv("STYLES_TEST_PROBE") || unsetenv("TESSERA_NO_CACHE") == 0;

Display* test_display() { return xfixture::shared_display(); }

StyleSet x_style_set() {
  Display* d = test_display();
  return xfixture::style_set_on(d, DefaultRootWindow(d));
}

// The radius tells apart styles that share a name, and has_colours tells a found style from the
// empty one.
Style named(const std::string& name, int arc) {
  Style s;
  s.has_colours = 1;
  s.arc_radius = arc;
  s.name = name;
  return s;
}

// readlink adds no terminating null, so the string is built from the returned length; a failure
// gives an empty path.
std::string self_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : "";
}

}  // namespace

TEST(styles_test, find_style_takes_first_match_then_current) {
  StyleSet set;
  set.styles = {named("default", 1), named("dark", 2), named("dark", 3)};
  set.current = 1;
  // Two styles are called "dark"; the earlier one, with radius 2, wins over the one with radius 3.
  EXPECT_EQ(find_style(set, "dark").arc_radius, 2);
  EXPECT_EQ(find_style(set, "default").arc_radius, 1);
  // No style has an empty name, so the lookup falls back to current, which is index 1 and radius
  // 2.
  EXPECT_EQ(find_style(set, "").arc_radius, 2);
  EXPECT_EQ(find_style(set, "Dark").arc_radius, 2);  // byte-exact names
  EXPECT_EQ(set.current, 1);
}

TEST(styles_test, find_style_repairs_out_of_range_current) {
  // With two styles the valid indexes are 0 and 1: 2 is the first one past the end, 5 is well past
  // it and -1 lies below.
  for (int bad : {5, 2, -1}) {
    StyleSet set;
    set.styles = {named("default", 1), named("dark", 2)};
    set.current = bad;
    EXPECT_EQ(find_style(set, "missing").name, "default") << bad;
    // The repair is written back to the set, not just used for this one lookup.
    EXPECT_EQ(set.current, 0) << bad;
  }
}

TEST(styles_test, find_style_on_empty_set_gives_empty_style) {
  StyleSet set;
  set.current = 3;
  for (const char* name : {"", "default"}) {
    Style s = find_style(set, name);
    EXPECT_EQ(s.has_colours, 0);
    EXPECT_EQ(s.arc_radius, 0);
    // The empty style differs from all zeros here: its line width is 1.
    EXPECT_EQ(s.line_width, 1);
    EXPECT_EQ(s.font, nullptr);
    EXPECT_EQ(s.name, "");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.pixels[i], 0u);
      EXPECT_EQ(s.colours[i], (Rgb{0, 0, 0}));
    }
  }
  // An empty set has no valid index to repair to, so current keeps its value.
  EXPECT_EQ(set.current, 3);
}

TEST(styles_test, font_failure_message_lists_the_names_tried) {
  // An empty name is left out of the list instead of showing as a blank entry.
  EXPECT_EQ(font_failure_message(""),
            "Failed to load any font (tried: fixed, helvetica)\n");
  EXPECT_EQ(font_failure_message("-misc-nothing-*"),
            "Failed to load any font (tried: -misc-nothing-*, fixed, "
            "helvetica)\n");
}

TEST(styles_test, text_width_without_font_is_eight_per_byte) {
  EXPECT_EQ(text_width(nullptr, ""), 0);
  EXPECT_EQ(text_width(nullptr, "abc"), 24);
  EXPECT_EQ(text_width(nullptr, "\xc3\xa9"), 16);  // one two-byte character
  // The s suffix keeps the embedded null, so three bytes count and give 24; as a plain C string
  // the text would end after "a" and give 8.
  EXPECT_EQ(text_width(nullptr, "a\0b"s), 24);
}

TEST(styles_test, text_width_key_separates_font_id_and_text) {
  // The null byte keeps id and text apart: without it both font 1 with "23" and font 12 with "3"
  // would give "123". The literal is split because "\023" would be read as a single octal escape.
  EXPECT_EQ(text_width_key(1, "23"), "1\0"s "23");
  EXPECT_EQ(text_width_key(12, "3"), "12\0"s "3");
  EXPECT_NE(text_width_key(1, "23"), text_width_key(12, "3"));
  // The separator stays even when the text is empty.
  EXPECT_EQ(text_width_key(4194305, ""), "4194305\0"s);
}

TEST(styles_test, caches_are_on_by_default) { EXPECT_FALSE(caches_disabled()); }

// Run in a child process by the next test, once per value of the switch.
TEST(styles_test, DISABLED_print_cache_switch) {
  std::printf("caches_disabled=%d\n", caches_disabled() ? 1 : 0);
}

// One process can see only one value of the switch, so each case starts this same binary again and
// runs just the disabled test that prints the answer.
TEST(styles_test, cache_switch_accepts_only_1_and_on) {
  struct Case {
    const char* value;  // nullptr: unset
    int disabled;
  } cases[] = {{"1", 1},   {"on", 1},  {nullptr, 0}, {"ON", 0}, {"1 ", 0},
               {"yes", 0}, {"true", 0}, {"0", 0},    {"", 0},   {"off", 0}};
  for (const Case& c : cases) {
    RunOptions opt;
    opt.program = self_path();
    opt.args = {"--gtest_filter=styles_test.DISABLED_print_cache_switch",
                "--gtest_also_run_disabled_tests"};
    // Without this variable the child's own start-up code would unset the switch before the test
    // could read it.
    opt.env = {{"STYLES_TEST_PROBE", "1"}};
    // An inherited TESSERA_ variable is not passed on by run, so the null case really starts with
    // the switch unset.
    if (c.value) opt.env.push_back({"TESSERA_NO_CACHE", c.value});
    RunResult r = run(opt);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The line is searched for, not compared with the whole output, because GoogleTest prints its
    // own lines around it.
    std::string want = "caches_disabled=" + std::to_string(c.disabled) + "\n";
    EXPECT_NE(r.out.find(want), std::string::npos)
        << "'" << (c.value ? c.value : "(unset)") << "': " << r.out;
  }
}

TEST(styles_test, add_style_allocates_colours_and_loads_font) {
  ASSERT_NE(test_display(), nullptr);
  StyleSet set = x_style_set();
  Rgb face{255, 128, 1}, pressed{0, 0, 0}, frame{255, 255, 255}, text{1, 2, 3};
  add_style(set, "default", face, pressed, frame, text, 6, 1, "fixed");
  ASSERT_EQ(set.styles.size(), 1u);
  const Style& s = set.styles[0];
  EXPECT_EQ(s.name, "default");
  EXPECT_EQ(s.has_colours, 1);
  EXPECT_EQ(s.arc_radius, 6);
  EXPECT_EQ(s.line_width, 1);
  ASSERT_NE(s.font, nullptr);
  // The same pointer shows that the style uses the cached font and not a second load of it.
  EXPECT_EQ(s.font, load_font(set.display, "fixed"));
  EXPECT_EQ(font_height(s.font), s.font->ascent + s.font->descent);
  // A 24-bit TrueColor server: each channel lands in its own byte.
  EXPECT_EQ(s.pixels[role_face], 0xff8001u);
  EXPECT_EQ(s.pixels[role_pressed], 0u);
  EXPECT_EQ(s.pixels[role_frame], 0xffffffu);
  EXPECT_EQ(s.pixels[role_text], 0x010203u);
  EXPECT_EQ(s.colours[role_face], face);
  EXPECT_EQ(s.colours[role_text], text);
  styles_clear(set);
  EXPECT_TRUE(set.styles.empty());
}

TEST(styles_test, add_style_falls_back_to_fixed_silently) {
  ASSERT_NE(test_display(), nullptr);
  StyleSet set = x_style_set();
  // The fallback must print nothing to stdout, either for an empty name or for one that no font
  // matches.
  testing::internal::CaptureStdout();
  add_style(set, "a", {}, {}, {}, {}, 6, 1, "");
  add_style(set, "b", {}, {}, {}, {}, 6, 1, "-bogus-nofont-*-*-*-*-*-*-*-*-*-*");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  ASSERT_EQ(set.styles.size(), 2u);
  XFontStruct* fixed = load_font(set.display, "fixed");
  // Both styles get the very font that the cache holds under "fixed", so comparing pointers is
  // enough.
  EXPECT_EQ(set.styles[0].font, fixed);
  EXPECT_EQ(set.styles[1].font, fixed);
}

TEST(styles_test, load_font_caches_successes_only) {
  ASSERT_NE(test_display(), nullptr);
  Display* d = test_display();
  EXPECT_EQ(load_font(d, ""), nullptr);
  XFontStruct* a = load_font(d, "fixed");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(load_font(d, "fixed"), a);
  EXPECT_EQ(load_font(d, "-bogus-nofont-*"), nullptr);
  EXPECT_EQ(load_font(d, "-bogus-nofont-*"), nullptr);
  // Another connection is another key.
  Display* d2 = XOpenDisplay(shared_xvfb().display().c_str());
  ASSERT_NE(d2, nullptr);
  XFontStruct* b = load_font(d2, "fixed");
  ASSERT_NE(b, nullptr);
  // Fonts belong to the connection that loaded them, so the same name on a second connection must
  // not return the first one's font.
  EXPECT_NE(b, a);
  EXPECT_EQ(load_font(d2, "fixed"), b);
}

TEST(styles_test, alloc_colour_is_stable_and_cached) {
  ASSERT_NE(test_display(), nullptr);
  Display* d = test_display();
  int scr = DefaultScreen(d);
  for (Rgb c : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{13, 17, 23},
                Rgb{200, 1, 99}}) {
    // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7: 13, 17, 23 gives 0x0d1117.
    // Both overloads must agree.
    unsigned long want =
        static_cast<unsigned long>(c.r) << 16 | c.g << 8 | c.b;
    EXPECT_EQ(alloc_colour(d, scr, c), want);
    EXPECT_EQ(alloc_colour(d, scr, c.r, c.g, c.b), want);
  }
}

TEST(styles_test, cached_calls_issue_no_requests) {
  ASSERT_NE(test_display(), nullptr);
  Display* d = test_display();
  unsigned long before = XNextRequest(d);
  unsigned long pixel = alloc_colour(d, DefaultScreen(d), 40, 50, 60);
  EXPECT_EQ(XNextRequest(d), before);  // TrueColor: computed, not asked for
  // Loading the font before the counter is read again puts it in the cache, so the repeat below
  // has no reason to ask the server.
  ASSERT_NE(load_font(d, "fixed"), nullptr);
  before = XNextRequest(d);
  EXPECT_EQ(alloc_colour(d, DefaultScreen(d), 40, 50, 60), pixel);
  load_font(d, "fixed");
  EXPECT_EQ(XNextRequest(d), before);
  load_font(d, "-bogus-nofont-*");
  EXPECT_GT(XNextRequest(d), before);  // failures are asked again
  before = XNextRequest(d);
  load_font(d, "-bogus-nofont-*");
  EXPECT_GT(XNextRequest(d), before);
}

TEST(styles_test, text_width_measures_and_caches) {
  ASSERT_NE(test_display(), nullptr);
  XFontStruct* f = load_font(test_display(), "fixed");
  ASSERT_NE(f, nullptr);
  // The text must be one that no other test measures, or the first call would be a hit and the
  // size would not grow by one.
  std::string t = "Refresh-measure";
  int want = XTextWidth(f, t.data(), int(t.size()));
  size_t before = text_width_cache_size();
  EXPECT_EQ(text_width(f, t), want);
  EXPECT_EQ(text_width_cache_size(), before + 1);
  EXPECT_EQ(text_width(f, t), want);
  EXPECT_EQ(text_width_cache_size(), before + 1);
  EXPECT_EQ(text_width(f, ""), 0);
  EXPECT_EQ(text_width(nullptr, t), 8 * int(t.size()));
}

TEST(styles_test, text_width_cache_empties_past_8192_entries) {
  ASSERT_NE(test_display(), nullptr);
  XFontStruct* f = load_font(test_display(), "fixed");
  ASSERT_NE(f, nullptr);
  // The cache is shared by the whole process and may hold entries from earlier tests, so filling
  // starts from its present size.
  size_t size = text_width_cache_size();
  ASSERT_LE(size, 8193u);
  std::string last;
  // The limit is checked on a miss before the new entry goes in: at 8192 entries one more is still
  // added, so 8193 is the largest size reached.
  for (int n = 0; size < 8193; ++n) {
    last = "fill-" + std::to_string(n);
    text_width(f, last);
    // Each text is new, so each call must add exactly one entry.
    ASSERT_EQ(text_width_cache_size(), size + 1);
    size = text_width_cache_size();
  }
  // A hit does not clear it; the next miss does.
  ASSERT_FALSE(last.empty());
  text_width(f, last);
  EXPECT_EQ(text_width_cache_size(), 8193u);
  EXPECT_EQ(text_width(f, "one more"), XTextWidth(f, "one more", 8));
  // The miss found 8193 entries, emptied the cache and then stored its own text, which leaves one.
  EXPECT_EQ(text_width_cache_size(), 1u);
}
