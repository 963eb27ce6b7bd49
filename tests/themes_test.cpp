// The built-in theme catalogue, its lookup and listing, and the rounded
// style a theme switches on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/themes.h"
#include "tests/scoped.h"
#include "tests/support.h"

namespace {

struct ExpectedTheme {
  const char* id;
  const char* display_name;
  bool dark;
  const char* slots_0_9;    // background .. danger
  const char* slots_10_17;  // series 0..7
};

// Written out apart from the catalogue source, as hex text, so a slip in
// either one shows up here.
const ExpectedTheme expected[] = {
    {"github-dark", "GitHub Dark", true,
     "0d1117 e6edf3 161b22 2f81f7 1f6feb 30363d 8b949e 3fb950 d29922 f85149",
     "2f81f7 3fb950 d29922 f85149 bc8cff 39c5cf db6d28 f778ba"},
    {"one-dark", "One Dark", true,
     "282c34 abb2bf 21252b 61afef 3e4451 4b5263 828997 98c379 e5c07b e06c75",
     "61afef 98c379 e5c07b e06c75 c678dd 56b6c2 d19a66 abb2bf"},
    {"dracula", "Dracula", true,
     "282a36 f8f8f2 343746 bd93f9 44475a 44475a 6272a4 50fa7b f1fa8c ff5555",
     "bd93f9 50fa7b f1fa8c ff5555 ff79c6 8be9fd ffb86c f8f8f2"},
    {"monokai", "Monokai", true,
     "272822 f8f8f2 3e3d31 66d9ef 49483e 75715e a59f85 a6e22e e6db74 f92672",
     "66d9ef a6e22e e6db74 f92672 ae81ff a1efe4 fd971f f8f8f2"},
    {"tokyo-night", "Tokyo Night", true,
     "1a1b26 c0caf5 24283b 7aa2f7 292e42 3b4261 9aa5ce 9ece6a e0af68 f7768e",
     "7aa2f7 9ece6a e0af68 f7768e bb9af7 7dcfff ff9e64 73daca"},
    {"catppuccin-mocha", "Catppuccin Mocha", true,
     "1e1e2e cdd6f4 313244 cba6f7 45475a 585b70 a6adc8 a6e3a1 f9e2af f38ba8",
     "89b4fa a6e3a1 f9e2af f38ba8 cba6f7 94e2d5 fab387 f5c2e7"},
    {"nord", "Nord", true,
     "2e3440 eceff4 3b4252 88c0d0 434c5e 4c566a d8dee9 a3be8c ebcb8b bf616a",
     "88c0d0 a3be8c ebcb8b bf616a b48ead 8fbcbb d08770 81a1c1"},
    {"solarized-dark", "Solarized Dark", true,
     "002b36 93a1a1 073642 268bd2 073642 586e75 839496 859900 b58900 dc322f",
     "268bd2 859900 b58900 dc322f 6c71c4 2aa198 cb4b16 d33682"},
    {"gruvbox-dark", "Gruvbox Dark", true,
     "282828 ebdbb2 3c3836 83a598 504945 665c54 bdae93 b8bb26 fabd2f fb4934",
     "83a598 b8bb26 fabd2f fb4934 d3869b 8ec07c fe8019 ebdbb2"},
    {"github-light", "GitHub Light", false,
     "ffffff 1f2328 f6f8fa 0969da ddf4ff d0d7de 59636e 1a7f37 9a6700 cf222e",
     "0969da 1a7f37 9a6700 cf222e 8250df 1b7c83 bc4c00 bf3989"},
    {"catppuccin-latte", "Catppuccin Latte", false,
     "eff1f5 4c4f69 e6e9ef 8839ef ccd0da bcc0cc 5c5f77 2f8a20 df8e1d d20f39",
     "1e66f5 2f8a20 df8e1d d20f39 8839ef 179299 fe640b ea76cb"},
    {"solarized-light", "Solarized Light", false,
     "fdf6e3 586e75 eee8d5 268bd2 eee8d5 93a1a1 657b83 6b7f00 b58900 dc322f",
     "268bd2 6b7f00 b58900 dc322f 6c71c4 2aa198 cb4b16 d33682"},
};

std::string hex_of(const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string palette_hex(const Theme& t, int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) s += (i == first ? "" : " ") + hex_of(t.colors[i]);
  return s;
}

std::string listing() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  list_themes(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

using ScopedEnv = scoped::Env;

void expect_untouched_fields(const RoundedStyle& r) {
  RoundedStyle d;
  EXPECT_EQ(r.large_radius_factor, d.large_radius_factor);
  EXPECT_EQ(r.small_radius_factor, d.small_radius_factor);
  EXPECT_EQ(r.text_inset_factor, d.text_inset_factor);
  EXPECT_EQ(r.corner_radius, d.corner_radius);
  EXPECT_EQ(r.border_width, d.border_width);
  EXPECT_EQ(r.shadow_offset_y, d.shadow_offset_y);
  EXPECT_EQ(r.shadow_blur, d.shadow_blur);
  EXPECT_EQ(r.highlight, d.highlight);
  EXPECT_EQ(r.shade, d.shade);
}

}  // namespace

TEST(themes_test, catalogue_holds_twelve_entries_with_every_slot) {
  ASSERT_EQ(theme_count, 12);
  ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), 12u);
  for (int i = 0; i < theme_count; ++i) {
    const Theme& t = theme_catalogue[i];
    const ExpectedTheme& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_STREQ(t.id, e.id);
    EXPECT_STREQ(t.display_name, e.display_name);
    EXPECT_EQ(t.dark, e.dark);
    EXPECT_EQ(palette_hex(t, 0, 9), e.slots_0_9);
    EXPECT_EQ(palette_hex(t, 10, 17), e.slots_10_17);
  }
}

TEST(themes_test, slot_names_index_the_palette) {
  EXPECT_EQ(slot_background, 0);
  EXPECT_EQ(slot_text, 1);
  EXPECT_EQ(slot_surface, 2);
  EXPECT_EQ(slot_accent, 3);
  EXPECT_EQ(slot_selection, 4);
  EXPECT_EQ(slot_border, 5);
  EXPECT_EQ(slot_muted, 6);
  EXPECT_EQ(slot_success, 7);
  EXPECT_EQ(slot_warning, 8);
  EXPECT_EQ(slot_danger, 9);
  EXPECT_EQ(slot_series0, 10);
  EXPECT_EQ(palette_slots, 18);
}

TEST(themes_test, listing_is_byte_exact) {
  std::string golden =
      testsupport::read_file(PAGETRACE_SOURCE_DIR "/tests/golden/themes.txt");
  ASSERT_FALSE(golden.empty());
  std::string s = listing();
  EXPECT_EQ(s, golden);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 13);
  std::string first = s.substr(s.find('\n') + 1);
  first = first.substr(0, first.find('\n') + 1);
  EXPECT_EQ(first,
            "  github-dark          GitHub Primer dark; most-installed VS Code "
            "color theme family. (dark)\n");
  EXPECT_TRUE(s.ends_with(
      "  solarized-light      Ink-on-cream Solarized counterpart sharing the "
      "accent set. (light)\n"));
}

TEST(themes_test, find_theme_matches_whole_id_case_sensitively) {
  for (int i = 0; i < theme_count; ++i)
    EXPECT_EQ(find_theme(theme_catalogue[i].id), &theme_catalogue[i]);
  EXPECT_EQ(find_theme("nord"), &theme_catalogue[6]);
  for (const char* miss : {"Nord", " nord", "nord ", "nor", "nordx", "", "NORD",
                           "github", "github_dark"})
    EXPECT_EQ(find_theme(miss), nullptr) << "'" << miss << "'";
}

TEST(themes_test, rounded_style_defaults_are_the_unthemed_look) {
  RoundedStyle r;
  EXPECT_FALSE(r.enabled);
  EXPECT_EQ(r.large_radius_factor, 1.1);
  EXPECT_EQ(r.small_radius_factor, 0.5);
  EXPECT_EQ(r.text_inset_factor, 0.9);
  EXPECT_EQ(r.corner_radius, 16);
  EXPECT_EQ(r.border_width, 1);
  EXPECT_EQ(r.shadow_offset_y, 6);
  EXPECT_EQ(r.shadow_blur, 16);
  EXPECT_EQ(r.shadow_opacity, 0.45);
  EXPECT_EQ(r.highlight, 0.07);
  EXPECT_EQ(r.shade, 0.05);
  EXPECT_EQ(r.background, (Rgb{13, 17, 23}));
}

TEST(themes_test, applying_a_theme_turns_the_rounded_look_on) {
  for (auto veto : {std::optional<std::string>{}, std::optional<std::string>{"no"},
                    std::optional<std::string>{"1"}, std::optional<std::string>{"OFF"},
                    std::optional<std::string>{""}, std::optional<std::string>{"on"},
                    std::optional<std::string>{"off "}}) {
    ScopedEnv env("TESSERA_ROUNDED", veto);
    for (int i = 0; i < theme_count; ++i) {
      const Theme& t = theme_catalogue[i];
      SCOPED_TRACE(std::string(t.id) + " TESSERA_ROUNDED=" + veto.value_or("(unset)"));
      rounded_style = RoundedStyle{};
      apply_theme_style(&t);
      EXPECT_TRUE(rounded_style.enabled);
      EXPECT_EQ(rounded_style.shadow_opacity, t.dark ? 0.45 : 0.18);
      EXPECT_EQ(rounded_style.background, t.colors[slot_background]);
      expect_untouched_fields(rounded_style);
    }
  }
  rounded_style = RoundedStyle{};
  apply_theme_style(find_theme("github-light"));
  EXPECT_EQ(rounded_style.shadow_opacity, 0.18);
  EXPECT_EQ(rounded_style.background, (Rgb{255, 255, 255}));
}

TEST(themes_test, exact_zero_or_off_keeps_the_rounded_look_off) {
  for (const char* veto : {"0", "off"}) {
    ScopedEnv env("TESSERA_ROUNDED", std::string(veto));
    for (int i = 0; i < theme_count; ++i) {
      rounded_style = RoundedStyle{};
      apply_theme_style(&theme_catalogue[i]);
      EXPECT_FALSE(rounded_style.enabled) << theme_catalogue[i].id << " " << veto;
      EXPECT_EQ(rounded_style.shadow_opacity, 0.45);
      EXPECT_EQ(rounded_style.background, (Rgb{13, 17, 23}));
    }
  }
}

TEST(themes_test, no_theme_leaves_the_style_alone_whatever_the_environment) {
  for (auto v : {std::optional<std::string>{}, std::optional<std::string>{"1"},
                 std::optional<std::string>{""}, std::optional<std::string>{"0"}}) {
    ScopedEnv env("TESSERA_ROUNDED", v);
    rounded_style = RoundedStyle{};
    apply_theme_style(nullptr);
    EXPECT_FALSE(rounded_style.enabled);
    EXPECT_EQ(rounded_style.shadow_opacity, 0.45);
    EXPECT_EQ(rounded_style.background, (Rgb{13, 17, 23}));
  }
}
