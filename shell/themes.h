// Built-in colour themes and the rounded drawing style a theme switches on.
#pragma once

#include <cstdio>
#include <string>

#include "shell/rgb.h"

// Palette slots: the index into Theme::colors.
enum PaletteSlot {
  slot_background = 0,
  slot_text = 1,
  slot_surface = 2,
  slot_accent = 3,
  slot_selection = 4,
  slot_border = 5,
  slot_muted = 6,
  slot_success = 7,
  slot_warning = 8,
  slot_danger = 9,
  slot_series0 = 10,  // series 0..7 are slots 10..17
  palette_slots = 18,
};

struct Theme {
  const char* id;
  const char* display_name;
  const char* description;
  bool dark;
  Rgb colors[palette_slots];
};

struct RoundedStyle {
  bool enabled = false;
  double large_radius_factor = 1.1;
  double small_radius_factor = 0.5;
  double text_inset_factor = 0.9;
  int corner_radius = 16;
  int border_width = 1;
  int shadow_offset_y = 6;
  int shadow_blur = 16;
  double shadow_opacity = 0.45;
  double highlight = 0.07;
  double shade = 0.05;
  Rgb background{13, 17, 23};
  bool operator==(const RoundedStyle&) const = default;
};

// ---- catalogue
extern const Theme theme_catalogue[];
extern const int theme_count;  // 12

// The chosen theme or nullptr; set only by the option parser.
extern const Theme* current_theme;
// Written once while parsing options, read by all drawing afterwards.
extern RoundedStyle rounded_style;

// ---- operations
const Theme* find_theme(const std::string& id);
// The current theme's colour in `slot`, or `fallback` when no theme is set.
Rgb theme_colour_or(PaletteSlot slot, Rgb fallback);
void list_themes(FILE* out);
void apply_theme_style(const Theme* theme);
