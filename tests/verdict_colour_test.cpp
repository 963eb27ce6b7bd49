// The verdict colour: the colour science checked against published values,
// then the chosen colour of every look measured against what it promises,
// and the window drawing the pressure line on the ground and in the
// colours the choice was made for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/verdict_colour.h"
#include "tests/app_window.h"
#include "tests/scoped.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The plain look, then the twelve themes.
std::vector<const Theme*> all_looks() {
  std::vector<const Theme*> looks{nullptr};
  for (int i = 0; i < theme_count; ++i) looks.push_back(&theme_catalogue[i]);
  return looks;
}

const char* look_name(const Theme* t) { return t ? t->id : "plain"; }

double worse_seen(const VerdictFigures& f) { return std::min(f.protan, f.deutan); }

// The angle from a to b, -pi..pi.
double hue_turn(double a, double b) { return std::remainder(b - a, 2 * pi); }

}  // namespace

// ---- the colour science against independent published values

TEST(verdict_colour_test, wcag_contrast_known_values) {
  EXPECT_DOUBLE_EQ(rgb_contrast({0, 0, 0}, {255, 255, 255}), 21.0);
  EXPECT_DOUBLE_EQ(rgb_contrast({255, 255, 255}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(rgb_contrast({90, 90, 90}, {90, 90, 90}), 1.0);
  // #767676, the lightest grey that passes 4.5:1 on white (4.54:1).
  EXPECT_NEAR(rgb_contrast({0x76, 0x76, 0x76}, {255, 255, 255}), 4.54, 0.005);
  EXPECT_NEAR(rgb_contrast({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.005);
}

// Björn Ottosson's table of XYZ (D65) and Oklab pairs, "provided to test
// Oklab implementations", to its three decimals; XYZ reaches the sRGB
// matrices through the IEC 61966-2-1 inverse. And sRGB red as CSS Color 4
// gives it.
TEST(verdict_colour_test, oklab_known_values) {
  struct Case {
    double x, y, z, l, a, b;
  } cases[] = {{0.950, 1.000, 1.089, 1.000, 0.000, 0.000},
               {1.000, 0.000, 0.000, 0.450, 1.236, -0.019},
               {0.000, 1.000, 0.000, 0.922, -0.671, 0.263},
               {0.000, 0.000, 1.000, 0.153, -1.415, -0.449}};
  for (const Case& k : cases) {
    LinearRgb rgb{3.2404542 * k.x - 1.5371385 * k.y - 0.4985314 * k.z,
                  -0.9692660 * k.x + 1.8760108 * k.y + 0.0415560 * k.z,
                  0.0556434 * k.x - 0.2040259 * k.y + 1.0572252 * k.z};
    Oklab lab = oklab_from_linear(rgb);
    EXPECT_NEAR(lab.l, k.l, 1e-3) << k.x << " " << k.y << " " << k.z;
    EXPECT_NEAR(lab.a, k.a, 1e-3) << k.x << " " << k.y << " " << k.z;
    EXPECT_NEAR(lab.b, k.b, 1e-3) << k.x << " " << k.y << " " << k.z;
  }
  Oklch red = oklch_from_rgb({255, 0, 0});
  EXPECT_NEAR(red.l, 0.62796, 1e-5);
  EXPECT_NEAR(red.c, 0.25768, 1e-5);
  EXPECT_NEAR(red.h * 180 / pi, 29.2339, 1e-3);
  // Back from Oklab, every 8-bit colour comes home.
  for (Rgb c : {Rgb{200, 30, 30}, Rgb{0x2e, 0x34, 0x40}, Rgb{1, 254, 128}}) {
    Rgb back = rgb_from_linear(linear_from_oklab(oklab_from_linear(linear_from_rgb(c))));
    EXPECT_EQ(back, c) << c.r << "," << c.g << "," << c.b;
  }
}

// sRGB red and white in CIELAB D65 (Bruce Lindbloom's calculator).
TEST(verdict_colour_test, cielab_known_values) {
  CieLab red = cielab_from_rgb({255, 0, 0});
  EXPECT_NEAR(red.l, 53.2408, 1e-3);
  EXPECT_NEAR(red.a, 80.0925, 1e-3);
  EXPECT_NEAR(red.b, 67.2032, 1e-3);
  CieLab white = cielab_from_rgb({255, 255, 255});
  EXPECT_NEAR(white.l, 100, 1e-4);
  EXPECT_NEAR(white.a, 0, 1e-3);
  EXPECT_NEAR(white.b, 0, 1e-3);
}

// Pairs of Sharma, Wu & Dalal 2005 (Table 1), chosen for the terms that
// implementations get wrong: the blue rotation, a hue across 0/360, the
// neutral axis, a large difference and the dark corner.
TEST(verdict_colour_test, ciede2000_published_pairs) {
  struct Pair {
    CieLab x, y;
    double de;
  } pairs[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0000},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0009}, 7.1792},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{50.0, 2.5, 0.0}, {58.0, 24.0, 15.0}, 19.4535},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(cielab_delta_e2000(p.x, p.y), p.de, 1e-4) << p.x.l << " " << p.x.a;
    EXPECT_NEAR(cielab_delta_e2000(p.y, p.x), p.de, 1e-4) << p.x.l << " " << p.x.a;
  }
}

// The simulations keep the greys (their rows sum to 1) and take a
// protanope's red down to a dark olive, a deuteranope's less far.
TEST(verdict_colour_test, colour_vision_simulation) {
  for (ColourVision kind : {ColourVision::protanopia, ColourVision::deuteranopia}) {
    LinearRgb white = linear_simulate({1, 1, 1}, kind);
    EXPECT_NEAR(linear_luminance(white), 1.0, 1e-5);
    EXPECT_NEAR(rgb_contrast_seen({0, 0, 0}, {255, 255, 255}, kind), 21.0, 1e-3);
  }
  LinearRgb red{1, 0, 0};
  double y_protan = linear_luminance(linear_simulate(red, ColourVision::protanopia));
  double y_deutan = linear_luminance(linear_simulate(red, ColourVision::deuteranopia));
  EXPECT_LT(y_protan, linear_luminance(red));
  EXPECT_GT(y_deutan, y_protan);
  // The fixed red on nord's ground, as measured before this colour existed.
  Rgb fixed{200, 30, 30}, nord{0x2e, 0x34, 0x40};
  EXPECT_NEAR(rgb_contrast(fixed, nord), 2.18, 0.005);
  EXPECT_NEAR(rgb_contrast_seen(fixed, nord, ColourVision::protanopia), 1.49, 0.005);
}

// ---- the choice in every look

// Each look's verdict reads well, is the fewest steps that do, keeps the
// start's hue and moves its lightness away from the ground only. The
// figures go to the test's output and its XML report.
TEST(verdict_colour_test, every_look_reads_well_in_the_fewest_steps) {
  std::printf("%-17s %6s %6s %6s %6s %6s %5s  %-13s %s\n", "look", "before", "after",
              "protan", "deutan", "dE00", "steps", "rgb", "start");
  for (const Theme* theme : all_looks()) {
    SCOPED_TRACE(look_name(theme));
    VerdictLook look = verdict_look_for(theme);
    VerdictChoice choice = verdict_choose(look);
    VerdictFigures before = verdict_figures_measure(look, look.start);
    VerdictFigures f = verdict_figures_measure(look, choice.colour);
    Rgb c = choice.colour;
    std::printf("%-17s %6.2f %6.2f %6.2f %6.2f %6.2f %5d  (%3d,%3d,%3d) (%d,%d,%d)\n",
                look_name(theme), before.contrast, f.contrast, f.protan, f.deutan,
                f.delta_e, choice.steps, c.r, c.g, c.b, look.start.r, look.start.g,
                look.start.b);
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  "before %.2f after %.2f protan %.2f deutan %.2f dE00 %.2f rgb %d,%d,%d",
                  before.contrast, f.contrast, f.protan, f.deutan, f.delta_e, c.r, c.g, c.b);
    testing::Test::RecordProperty(look_name(theme), figures);
    ASSERT_TRUE(choice.read_well);
    EXPECT_GE(f.contrast, 4.5);
    EXPECT_GE(worse_seen(f), 3.0);
    EXPECT_GE(f.delta_e, 20.0);
    Rgb one_less;
    if (choice.steps == 0) {
      EXPECT_EQ(c, look.start);
    } else {
      ASSERT_TRUE(verdict_step_colour(look, choice.steps - 1, one_less));
      EXPECT_FALSE(verdict_figures_read_well(verdict_figures_measure(look, one_less)));
    }
    Oklch s = oklch_from_rgb(look.start), o = oklch_from_rgb(c);
    // The hue as far as 8-bit channels can hold it at that chroma.
    EXPECT_LT(std::fabs(hue_turn(s.h, o.h)) * o.c, 0.004) << s.h << " " << o.h;
    bool dark = theme && theme->dark;
    EXPECT_NEAR(o.l - s.l, (dark ? 0.01 : -0.01) * choice.steps, 0.004);
    EXPECT_LE(o.c, s.c + 0.004);
  }
}

TEST(verdict_colour_test, plain_look_keeps_the_swap_in_red) {
  VerdictChoice choice = verdict_choose(verdict_look_for(nullptr));
  EXPECT_EQ(choice.colour, (Rgb{200, 30, 30}));
  EXPECT_EQ(choice.steps, 0);
}

// A mid-grey ground and black calm text: only near-blacks reach 4.5:1
// there, and none of them is still a red. The start is kept, and said so.
TEST(verdict_colour_test, no_step_reads_well) {
  VerdictLook look{{200, 30, 30}, {119, 119, 119}, {0, 0, 0}};
  VerdictChoice choice = verdict_choose(look);
  EXPECT_FALSE(choice.read_well);
  EXPECT_EQ(choice.colour, look.start);
}

TEST(verdict_colour_test, verdict_colour_follows_the_current_theme) {
  const Theme* saved = current_theme;
  for (const Theme* theme : all_looks()) {
    current_theme = theme;
    EXPECT_EQ(verdict_colour(app.ui.verdict), verdict_choose(verdict_look_for(theme)).colour)
        << look_name(theme);
  }
  current_theme = saved;
}

// ---- the look the choice was made for is the window's

// The window in each look draws the pressure line on the look's ground in
// its calm text colour, and with the verdict in the verdict colour: the
// band holds those two colours and nothing else.
TEST(verdict_colour_test, window_draws_the_line_on_the_looks_ground) {
  scoped::LookGuard saved_look;
  for (const Theme* theme : all_looks()) {
    SCOPED_TRACE(look_name(theme));
    ASSERT_TRUE(apptest::fresh_app());
    current_theme = theme;
    apply_theme_style(theme);
    build_styles(app.ui);
    create_widgets(app.ui, app.table);
    VerdictLook look = verdict_look_for(theme);
    Label& line = app.ui.pressure_label;
    line.head.text = "pressure: thrashing, some 42.0% full 40.0%";
    for (bool alarm : {false, true}) {
      line.has_text_colour = alarm;
      line.text_colour = verdict_colour(app.ui.verdict);
      frame_invalidate(app.ui);
      redraw_all(app.ui);
      xfixture::Pixels band = xfixture::grab(app.ui.display, app.ui.window, 0, 632, 960, 34);
      ASSERT_TRUE(band.ok());
      std::set<uint32_t> want{xfixture::rgb_word(look.background),
                              xfixture::rgb_word(alarm ? verdict_colour(app.ui.verdict) : look.calm_text)};
      EXPECT_EQ(std::set<uint32_t>(band.words.begin(), band.words.end()), want) << alarm;
    }
    current_theme = nullptr;
    rounded_style = saved_look.saved;
  }
}
