#include "app/verdict_colour.h"

#include <algorithm>
#include <cmath>

#include "app/series_colours.h"

namespace {

constexpr double pi = 3.14159265358979323846;

using Matrix = double[3][3];

LinearRgb apply(const Matrix& m, LinearRgb c) {
  return {m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b,
          m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
          m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b};
}

double linear_channel(int v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int encoded_channel(double v) {
  v = std::clamp(v, 0.0, 1.0);
  double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}

LinearRgb clamped(LinearRgb c) {
  return {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0),
          std::clamp(c.b, 0.0, 1.0)};
}

// Machado, Oliveira & Fernandes 2009, severity 1.0 (their Table 1).
constexpr Matrix protanopia = {{0.152286, 1.052583, -0.204868},
                               {0.114503, 0.786281, 0.099216},
                               {-0.003882, -0.048116, 1.051998}};
constexpr Matrix deuteranopia = {{0.367322, 0.860646, -0.227968},
                                 {0.280085, 0.672501, 0.047413},
                                 {-0.011820, 0.042940, 0.968881}};

// Björn Ottosson's linear sRGB <-> LMS <-> Oklab matrices.
constexpr Matrix srgb_to_lms = {{0.4122214708, 0.5363325363, 0.0514459929},
                                {0.2119034982, 0.6806995451, 0.1073969566},
                                {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr Matrix lms_to_oklab = {{0.2104542553, 0.7936177850, -0.0040720468},
                                 {1.9779984951, -2.4285922050, 0.4505937099},
                                 {0.0259040371, 0.7827717662, -0.8086757660}};
constexpr Matrix oklab_to_lms = {{1.0, 0.3963377774, 0.2158037573},
                                 {1.0, -0.1055613458, -0.0638541728},
                                 {1.0, -0.0894841775, -1.2914855480}};
constexpr Matrix lms_to_srgb = {{4.0767416621, -3.3077115913, 0.2309699292},
                                {-1.2684380046, 2.6097574011, -0.3413193965},
                                {-0.0041960863, -0.7034186147, 1.7076147010}};

// IEC 61966-2-1 linear sRGB to XYZ, D65.
constexpr Matrix srgb_to_xyz = {{0.4124564, 0.3575761, 0.1804375},
                                {0.2126729, 0.7151522, 0.0721750},
                                {0.0193339, 0.1191920, 0.9503041}};
constexpr double white_x = 0.95047, white_z = 1.08883;

double lab_f(double t) {
  constexpr double d = 6.0 / 29;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
}

double degrees(double rad) { return rad * 180 / pi; }
double radians(double deg) { return deg * pi / 180; }

}  // namespace

LinearRgb linear_from_rgb(Rgb c) {
  return {linear_channel(c.r), linear_channel(c.g), linear_channel(c.b)};
}

Rgb rgb_from_linear(LinearRgb c) {
  return {encoded_channel(c.r), encoded_channel(c.g), encoded_channel(c.b)};
}

double linear_luminance(LinearRgb c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

double luminance_contrast(double y1, double y2) {
  return (std::max(y1, y2) + 0.05) / (std::min(y1, y2) + 0.05);
}

double rgb_contrast(Rgb a, Rgb b) {
  return luminance_contrast(linear_luminance(linear_from_rgb(a)),
                            linear_luminance(linear_from_rgb(b)));
}

LinearRgb linear_simulate(LinearRgb c, ColourVision kind) {
  return clamped(apply(kind == ColourVision::protanopia ? protanopia : deuteranopia, c));
}

double rgb_contrast_seen(Rgb a, Rgb b, ColourVision kind) {
  return luminance_contrast(linear_luminance(linear_simulate(linear_from_rgb(a), kind)),
                            linear_luminance(linear_simulate(linear_from_rgb(b), kind)));
}

Oklab oklab_from_linear(LinearRgb c) {
  LinearRgb lms = apply(srgb_to_lms, c);
  LinearRgb root{std::cbrt(lms.r), std::cbrt(lms.g), std::cbrt(lms.b)};
  LinearRgb lab = apply(lms_to_oklab, root);
  return {lab.r, lab.g, lab.b};
}

LinearRgb linear_from_oklab(Oklab c) {
  LinearRgb root = apply(oklab_to_lms, {c.l, c.a, c.b});
  LinearRgb lms{root.r * root.r * root.r, root.g * root.g * root.g,
                root.b * root.b * root.b};
  return apply(lms_to_srgb, lms);
}

Oklch oklch_from_rgb(Rgb c) {
  Oklab lab = oklab_from_linear(linear_from_rgb(c));
  return {lab.l, std::hypot(lab.a, lab.b), std::atan2(lab.b, lab.a)};
}

bool linear_in_gamut(LinearRgb c) {
  constexpr double e = 1e-9;  // what the matrices' rounding leaves at the edges
  auto in = [](double v) { return v >= -e && v <= 1 + e; };
  return in(c.r) && in(c.g) && in(c.b);
}

CieLab cielab_from_rgb(Rgb c) {
  LinearRgb xyz = apply(srgb_to_xyz, linear_from_rgb(c));
  double fx = lab_f(xyz.r / white_x), fy = lab_f(xyz.g), fz = lab_f(xyz.b / white_z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

namespace {

// CIEDE2000 in the steps of Sharma, Wu & Dalal 2005: a' and the primed
// chroma and hue of each colour, then the weighted differences.
struct Primed {
  double l, c, h;  // h in degrees, 0..360
};

double pow7_share(double c) {
  double c7 = std::pow(c, 7);
  return std::sqrt(c7 / (c7 + std::pow(25.0, 7)));
}

Primed primed(CieLab x, double g) {
  double a = (1 + g) * x.a;
  double c = std::hypot(a, x.b);
  double h = c == 0 ? 0 : degrees(std::atan2(x.b, a));
  return {x.l, c, h < 0 ? h + 360 : h};
}

double hue_difference(const Primed& p, const Primed& q) {
  if (p.c * q.c == 0) return 0;
  double d = q.h - p.h;
  return d > 180 ? d - 360 : d < -180 ? d + 360 : d;
}

double hue_mean(const Primed& p, const Primed& q) {
  double sum = p.h + q.h;
  if (p.c * q.c == 0) return sum;
  if (std::fabs(p.h - q.h) <= 180) return sum / 2;
  return sum < 360 ? (sum + 360) / 2 : (sum - 360) / 2;
}

}  // namespace

double cielab_delta_e2000(CieLab x, CieLab y) {
  double g = 0.5 * (1 - pow7_share((std::hypot(x.a, x.b) + std::hypot(y.a, y.b)) / 2));
  Primed p = primed(x, g), q = primed(y, g);
  double dl = q.l - p.l, dc = q.c - p.c;
  double dh = 2 * std::sqrt(p.c * q.c) * std::sin(radians(hue_difference(p, q)) / 2);
  double l = (p.l + q.l) / 2, c = (p.c + q.c) / 2, h = hue_mean(p, q);
  double t = 1 - 0.17 * std::cos(radians(h - 30)) + 0.24 * std::cos(radians(2 * h)) +
             0.32 * std::cos(radians(3 * h + 6)) - 0.20 * std::cos(radians(4 * h - 63));
  double rotation = 30 * std::exp(-std::pow((h - 275) / 25, 2));
  double rt = -std::sin(radians(2 * rotation)) * 2 * pow7_share(c);
  double sl = 1 + 0.015 * (l - 50) * (l - 50) / std::sqrt(20 + (l - 50) * (l - 50));
  double sc = 1 + 0.045 * c, sh = 1 + 0.015 * c * t;
  double fl = dl / sl, fc = dc / sc, fh = dh / sh;
  return std::sqrt(fl * fl + fc * fc + fh * fh + rt * fc * fh);
}

// ---- the verdict

namespace {

// Without a theme the window's ground is the server's white and the
// "default" style's text is near-black (see build_styles).
constexpr Rgb plain_ground{255, 255, 255};
constexpr Rgb plain_text{20, 20, 20};

constexpr double lightness_step = 0.01;
constexpr double least_contrast = 4.5, least_contrast_seen = 3.0;
constexpr double least_difference = 20;

// Away from the ground: lighter where white stands out more on it.
double lightness_direction(Rgb ground) {
  return rgb_contrast({255, 255, 255}, ground) >= rgb_contrast({0, 0, 0}, ground) ? 1 : -1;
}

LinearRgb linear_from_oklch(double l, double c, double h) {
  return linear_from_oklab({l, c * std::cos(h), c * std::sin(h)});
}

// The most of `c` that fits the gamut at lightness l and hue h; the grey
// of that lightness always does.
double chroma_in_gamut(double l, double c, double h) {
  if (linear_in_gamut(linear_from_oklch(l, c, h))) return c;
  double in = 0, out = c;
  for (int i = 0; i < 40; ++i) {
    double mid = (in + out) / 2;
    (linear_in_gamut(linear_from_oklch(l, mid, h)) ? in : out) = mid;
  }
  return in;
}

}  // namespace

VerdictLook verdict_look_for(const Theme* theme) {
  if (!theme) return {swap_in_colour, plain_ground, plain_text};
  const Rgb* c = theme->colors;
  return {c[slot_danger], c[slot_background], c[slot_text]};
}

VerdictFigures verdict_figures_measure(const VerdictLook& look, Rgb colour) {
  VerdictFigures f;
  f.contrast = rgb_contrast(colour, look.background);
  f.protan = rgb_contrast_seen(colour, look.background, ColourVision::protanopia);
  f.deutan = rgb_contrast_seen(colour, look.background, ColourVision::deuteranopia);
  f.delta_e = cielab_delta_e2000(cielab_from_rgb(colour), cielab_from_rgb(look.calm_text));
  return f;
}

bool verdict_figures_read_well(const VerdictFigures& f) {
  return f.contrast >= least_contrast && f.protan >= least_contrast_seen &&
         f.deutan >= least_contrast_seen && f.delta_e >= least_difference;
}

bool verdict_step_colour(const VerdictLook& look, int steps, Rgb& out) {
  if (steps == 0) {
    out = look.start;  // kept as the theme wrote it, not round-tripped
    return true;
  }
  Oklch s = oklch_from_rgb(look.start);
  double l = s.l + lightness_direction(look.background) * lightness_step * steps;
  if (l < 0 || l > 1) return false;
  out = rgb_from_linear(linear_from_oklch(l, chroma_in_gamut(l, s.c, s.h), s.h));
  return true;
}

VerdictChoice verdict_choose(const VerdictLook& look) {
  Rgb colour;
  for (int steps = 0; verdict_step_colour(look, steps, colour); ++steps)
    if (verdict_figures_read_well(verdict_figures_measure(look, colour)))
      return {colour, steps, true};
  return {look.start, 0, false};
}

// A hundred steps of colour arithmetic at most, once per theme: the theme
// is set while the options are read and stays.
Rgb verdict_colour(VerdictMemo& memo) {
  if (!memo.known || memo.theme != current_theme) {
    memo.colour = verdict_choose(verdict_look_for(current_theme)).colour;
    memo.theme = current_theme;
    memo.known = true;
  }
  return memo.colour;
}
