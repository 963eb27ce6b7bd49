// The built-in colour themes shared by the suite, their lookup and listing,
// and the switch that turns the rounded look on for a chosen theme.
#include "shell/themes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Colours are written as RRGGBB so each entry reads like the palette it
// comes from.
constexpr Rgb hex(unsigned v) {
  return Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

// TESSERA_ROUNDED can veto the rounded look while keeping a theme's colours;
// only these two exact spellings do, so "OFF", "no" or "" leave it on.
bool rounded_vetoed() {
  const char* v = std::getenv("TESSERA_ROUNDED");
  return v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0);
}

}  // namespace

// Lookup and listing both walk this array front to back, so its order is
// part of the interface. Each palette lists background, text, surface,
// accent, selection / border, muted, success, warning, danger / series 0-7.
const Theme theme_catalogue[] = {
    {"github-dark", "GitHub Dark",
     "GitHub Primer dark; most-installed VS Code color theme family.",
     true,
     {hex(0x0d1117), hex(0xe6edf3), hex(0x161b22), hex(0x2f81f7), hex(0x1f6feb),
      hex(0x30363d), hex(0x8b949e), hex(0x3fb950), hex(0xd29922), hex(0xf85149),
      hex(0x2f81f7), hex(0x3fb950), hex(0xd29922), hex(0xf85149),
      hex(0xbc8cff), hex(0x39c5cf), hex(0xdb6d28), hex(0xf778ba)}},
    {"one-dark", "One Dark",
     "Atom One Dark blue-grey dark theme.",
     true,
     {hex(0x282c34), hex(0xabb2bf), hex(0x21252b), hex(0x61afef), hex(0x3e4451),
      hex(0x4b5263), hex(0x828997), hex(0x98c379), hex(0xe5c07b), hex(0xe06c75),
      hex(0x61afef), hex(0x98c379), hex(0xe5c07b), hex(0xe06c75),
      hex(0xc678dd), hex(0x56b6c2), hex(0xd19a66), hex(0xabb2bf)}},
    {"dracula", "Dracula",
     "Dark purple-grey with candy-bright pink, purple, green and cyan.",
     true,
     {hex(0x282a36), hex(0xf8f8f2), hex(0x343746), hex(0xbd93f9), hex(0x44475a),
      hex(0x44475a), hex(0x6272a4), hex(0x50fa7b), hex(0xf1fa8c), hex(0xff5555),
      hex(0xbd93f9), hex(0x50fa7b), hex(0xf1fa8c), hex(0xff5555),
      hex(0xff79c6), hex(0x8be9fd), hex(0xffb86c), hex(0xf8f8f2)}},
    {"monokai", "Monokai",
     "Sublime-era olive-black with hot pink, lime and orange.",
     true,
     {hex(0x272822), hex(0xf8f8f2), hex(0x3e3d31), hex(0x66d9ef), hex(0x49483e),
      hex(0x75715e), hex(0xa59f85), hex(0xa6e22e), hex(0xe6db74), hex(0xf92672),
      hex(0x66d9ef), hex(0xa6e22e), hex(0xe6db74), hex(0xf92672),
      hex(0xae81ff), hex(0xa1efe4), hex(0xfd971f), hex(0xf8f8f2)}},
    {"tokyo-night", "Tokyo Night",
     "Deep blue-black city-night palette with neon blue and violet.",
     true,
     {hex(0x1a1b26), hex(0xc0caf5), hex(0x24283b), hex(0x7aa2f7), hex(0x292e42),
      hex(0x3b4261), hex(0x9aa5ce), hex(0x9ece6a), hex(0xe0af68), hex(0xf7768e),
      hex(0x7aa2f7), hex(0x9ece6a), hex(0xe0af68), hex(0xf7768e),
      hex(0xbb9af7), hex(0x7dcfff), hex(0xff9e64), hex(0x73daca)}},
    {"catppuccin-mocha", "Catppuccin Mocha",
     "Soothing pastel dark flavour of Catppuccin.",
     true,
     {hex(0x1e1e2e), hex(0xcdd6f4), hex(0x313244), hex(0xcba6f7), hex(0x45475a),
      hex(0x585b70), hex(0xa6adc8), hex(0xa6e3a1), hex(0xf9e2af), hex(0xf38ba8),
      hex(0x89b4fa), hex(0xa6e3a1), hex(0xf9e2af), hex(0xf38ba8),
      hex(0xcba6f7), hex(0x94e2d5), hex(0xfab387), hex(0xf5c2e7)}},
    {"nord", "Nord",
     "Arctic north-bluish polar-night and frost palette.",
     true,
     {hex(0x2e3440), hex(0xeceff4), hex(0x3b4252), hex(0x88c0d0), hex(0x434c5e),
      hex(0x4c566a), hex(0xd8dee9), hex(0xa3be8c), hex(0xebcb8b), hex(0xbf616a),
      hex(0x88c0d0), hex(0xa3be8c), hex(0xebcb8b), hex(0xbf616a),
      hex(0xb48ead), hex(0x8fbcbb), hex(0xd08770), hex(0x81a1c1)}},
    {"solarized-dark", "Solarized Dark",
     "CIELAB-designed low-contrast teal-on-navy classic.",
     true,
     {hex(0x002b36), hex(0x93a1a1), hex(0x073642), hex(0x268bd2), hex(0x073642),
      hex(0x586e75), hex(0x839496), hex(0x859900), hex(0xb58900), hex(0xdc322f),
      hex(0x268bd2), hex(0x859900), hex(0xb58900), hex(0xdc322f),
      hex(0x6c71c4), hex(0x2aa198), hex(0xcb4b16), hex(0xd33682)}},
    {"gruvbox-dark", "Gruvbox Dark",
     "Warm retro-groove browns, cream, mustard and orange.",
     true,
     {hex(0x282828), hex(0xebdbb2), hex(0x3c3836), hex(0x83a598), hex(0x504945),
      hex(0x665c54), hex(0xbdae93), hex(0xb8bb26), hex(0xfabd2f), hex(0xfb4934),
      hex(0x83a598), hex(0xb8bb26), hex(0xfabd2f), hex(0xfb4934),
      hex(0xd3869b), hex(0x8ec07c), hex(0xfe8019), hex(0xebdbb2)}},
    {"github-light", "GitHub Light",
     "GitHub Primer light; familiar white and blue-grey.",
     false,
     {hex(0xffffff), hex(0x1f2328), hex(0xf6f8fa), hex(0x0969da), hex(0xddf4ff),
      hex(0xd0d7de), hex(0x59636e), hex(0x1a7f37), hex(0x9a6700), hex(0xcf222e),
      hex(0x0969da), hex(0x1a7f37), hex(0x9a6700), hex(0xcf222e),
      hex(0x8250df), hex(0x1b7c83), hex(0xbc4c00), hex(0xbf3989)}},
    {"catppuccin-latte", "Catppuccin Latte",
     "Pastel light flavour of Catppuccin.",
     false,
     {hex(0xeff1f5), hex(0x4c4f69), hex(0xe6e9ef), hex(0x8839ef), hex(0xccd0da),
      hex(0xbcc0cc), hex(0x5c5f77), hex(0x2f8a20), hex(0xdf8e1d), hex(0xd20f39),
      hex(0x1e66f5), hex(0x2f8a20), hex(0xdf8e1d), hex(0xd20f39),
      hex(0x8839ef), hex(0x179299), hex(0xfe640b), hex(0xea76cb)}},
    {"solarized-light", "Solarized Light",
     "Ink-on-cream Solarized counterpart sharing the accent set.",
     false,
     {hex(0xfdf6e3), hex(0x586e75), hex(0xeee8d5), hex(0x268bd2), hex(0xeee8d5),
      hex(0x93a1a1), hex(0x657b83), hex(0x6b7f00), hex(0xb58900), hex(0xdc322f),
      hex(0x268bd2), hex(0x6b7f00), hex(0xb58900), hex(0xdc322f),
      hex(0x6c71c4), hex(0x2aa198), hex(0xcb4b16), hex(0xd33682)}},
};

const int theme_count = sizeof(theme_catalogue) / sizeof(theme_catalogue[0]);

// Static: every drawing and widget reads the chosen theme without a handle to it.
const Theme* current_theme = nullptr;
// Static: every drawing and widget reads the look without a handle to it.
RoundedStyle rounded_style;

const Theme* find_theme(const std::string& id) {
  for (int i = 0; i < theme_count; ++i)
    if (id == theme_catalogue[i].id) return &theme_catalogue[i];
  return nullptr;
}

Rgb theme_colour_or(PaletteSlot slot, Rgb fallback) {
  return current_theme ? current_theme->colors[slot] : fallback;
}

void list_themes(FILE* out) {
  std::fputs("Available themes (--theme <name> or TESSERA_THEME=<name>):\n", out);
  for (int i = 0; i < theme_count; ++i) {
    const Theme& t = theme_catalogue[i];
    std::fprintf(out, "  %-20s %s (%s)\n", t.id, t.description,
                 t.dark ? "dark" : "light");
  }
}

void apply_theme_style(const Theme* theme) {
  if (!theme || rounded_vetoed()) return;
  rounded_style.enabled = true;
  // Shadows need less weight to read on a light backdrop.
  rounded_style.shadow_opacity = theme->dark ? 0.45 : 0.18;
  rounded_style.background = theme->colors[slot_background];
}
