// The colour the pressure line's "thrashing" verdict is drawn in. A fixed
// red that reads on white is hard to read on most dark grounds, and red
// is the colour a red-green deficient eye loses first; so the verdict
// starts from the look's own danger colour and is made lighter (on a dark
// ground) or darker (on a light one), hue kept, until it reads:
//   - at least 4.5:1 against the ground (WCAG 2 contrast),
//   - at least 3:1 there under protanopia and deuteranopia (Machado,
//     Oliveira & Fernandes 2009, full severity),
//   - and still a red: at least 20 (CIEDE2000) from the calm text colour.
// Pure colour arithmetic: nothing here talks to the X server.
#pragma once

#include "shell/rgb.h"
#include "shell/themes.h"

// ---- the colour science the verdict is measured with

struct LinearRgb {
  double r = 0, g = 0, b = 0;  // linear-light sRGB, 0..1 inside the gamut
};
struct Oklab {
  double l = 0, a = 0, b = 0;
};
struct Oklch {
  double l = 0, c = 0, h = 0;  // h in radians
};
struct CieLab {
  double l = 0, a = 0, b = 0;  // D65 white
};

LinearRgb linear_from_rgb(Rgb c);
// Rounded to the nearest 8-bit value, outside the gamut clamped into it.
Rgb rgb_from_linear(LinearRgb c);
// WCAG 2 relative luminance, 0 (black) to 1 (white).
double linear_luminance(LinearRgb c);
// WCAG 2 contrast ratio of two colours' luminances, 1 to 21.
double luminance_contrast(double y1, double y2);
double rgb_contrast(Rgb a, Rgb b);

enum class ColourVision { protanopia, deuteranopia };
// Machado 2009 at severity 1.0, in linear light, clamped into the gamut.
LinearRgb linear_simulate(LinearRgb c, ColourVision kind);
// The contrast of a and b as that eye sees both.
double rgb_contrast_seen(Rgb a, Rgb b, ColourVision kind);

Oklab oklab_from_linear(LinearRgb c);
LinearRgb linear_from_oklab(Oklab c);
Oklch oklch_from_rgb(Rgb c);
// Linear light outside 0..1 is outside the sRGB gamut.
bool linear_in_gamut(LinearRgb c);

CieLab cielab_from_rgb(Rgb c);
// CIEDE2000 with kL = kC = kH = 1.
double cielab_delta_e2000(CieLab x, CieLab y);

// ---- the verdict

// What the verdict is drawn on and set against in one look.
struct VerdictLook {
  Rgb start;       // the look's danger colour
  Rgb background;  // the window's ground under the pressure line
  Rgb calm_text;   // the line's colour without a verdict
};
// The look of `theme`; nullptr gives the plain look.
VerdictLook verdict_look_for(const Theme* theme);

struct VerdictFigures {
  double contrast = 0;        // against the ground
  double protan = 0, deutan = 0;  // the same under each simulation
  double delta_e = 0;         // CIEDE2000 from the calm text
};
VerdictFigures verdict_figures_measure(const VerdictLook& look, Rgb colour);
bool verdict_figures_read_well(const VerdictFigures& f);

// The start colour moved `steps` lightness steps of 0.01 (OKLCH) away from
// the ground, hue kept, chroma cut to fit the sRGB gamut; the start itself
// at 0. False past the end of the lightness scale.
bool verdict_step_colour(const VerdictLook& look, int steps, Rgb& out);

struct VerdictChoice {
  Rgb colour;
  int steps = 0;          // the lightness steps taken
  bool read_well = false;  // false: no step reads well; the start is kept
};
// The fewest steps that read well.
VerdictChoice verdict_choose(const VerdictLook& look);

// The verdict colour of the current theme, worked out once per theme: the
// memo keeps the answer for the theme it was worked out for.
struct VerdictMemo {
  const Theme* theme = nullptr;
  bool known = false;
  Rgb colour;
};
Rgb verdict_colour(VerdictMemo& memo);
