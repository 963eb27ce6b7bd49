// The push button: press / release / key rules as tables (no X server), and
// its looks by state read back from a real window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "draw/button.h"
#include "draw/shapes.h"
#include "draw/styles.h"
#include "shell/themes.h"
#include "tests/draw_alone.h"
#include "tests/scoped.h"
#include "tests/support.h"
#include "tests/x_fixture.h"

using namespace testsupport;

namespace {

const Rgb face{225, 225, 225}, pressed_face{120, 120, 120};
const Rgb frame{30, 60, 200}, ink{0, 0, 0};

using xfixture::rgb_word;

class button_test : public ::testing::Test {
 protected:
  void SetUp() override {
    button_create(b_, nullptr, 0, 0, nullptr, nullptr, 10, 20, 100, 34);
    b_.on_click = [this] { ++clicks_; };
  }
  scoped::LookGuard look_{true};
  Button b_;
  int clicks_ = 0;
};

}  // namespace

TEST_F(button_test, create_fills_the_head_and_the_idle_state) {
  Button b;
  b.pressed = true;
  b.head.focused = true;
  b.on_click = [] {};
  StyleSet set;
  button_create(b, nullptr, 1, 42, nullptr, &set, 5, 6, 100, 34);
  EXPECT_EQ(b.head.kind, "GtkButton");
  EXPECT_EQ(b.head.text, "Button");
  EXPECT_EQ(b.head.x1, 105);
  EXPECT_EQ(b.head.y1, 40);
  EXPECT_EQ(b.head.styles, &set);
  EXPECT_TRUE(b.head.visible);
  EXPECT_TRUE(b.head.enabled);
  EXPECT_FALSE(b.head.focused);
  EXPECT_FALSE(b.pressed);
  EXPECT_FALSE(b.on_click);
  EXPECT_EQ(b.disabled_colour, (Rgb{140, 140, 140}));
}

TEST_F(button_test, press_rules) {
  // The button spans (10, 20)-(110, 54); its shape radius is 8.
  const struct {
    bool rounded, visible, enabled;
    int px, py, pointer;
    bool taken;
  } cases[] = {
      {true, true, true, 60, 37, 1, true},
      {true, true, true, 60, 37, 3, false},
      {true, true, true, 60, 37, 2, false},
      {true, true, true, 10, 20, 1, false},  // corner, outside the rounding
      {false, true, true, 10, 20, 1, true},  // plain rectangle, edges in
      {true, true, true, 18, 20, 1, true},   // x0 + 8 on the top edge
      {true, true, true, 110, 37, 1, true},  // right edge
      {true, true, true, 111, 37, 1, false},
      {true, true, true, 60, 55, 1, false},
      {false, true, true, 110, 54, 1, true},
      {true, false, true, 60, 37, 1, false},
      {true, true, false, 60, 37, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.px << "," << c.py << " b" << c.pointer
                                      << " rounded=" << c.rounded
                                      << " visible=" << c.visible
                                      << " enabled=" << c.enabled);
    rounded_style.enabled = c.rounded;
    Button b;
    button_create(b, nullptr, 0, 0, nullptr, nullptr, 10, 20, 100, 34);
    b.head.visible = c.visible;
    b.head.enabled = c.enabled;
    EXPECT_EQ(button_press(b, c.px, c.py, c.pointer), c.taken);
    EXPECT_EQ(b.pressed, c.taken);
    EXPECT_EQ(b.head.focused, c.taken);
  }
}

TEST_F(button_test, look_switched_off_by_the_environment_uses_the_rectangle) {
  setenv("TESSERA_ROUNDED", "off", 1);
  EXPECT_TRUE(button_press(b_, 10, 20, 1));
  unsetenv("TESSERA_ROUNDED");
}

TEST_F(button_test, release_rules) {
  // Each step: press (p), release (r) or motion (m, `taken`: the button's
  // look changed) at a point with a pointer button.
  struct Step {
    char op;
    int px, py, pointer;
    bool taken, pressed_after;
    int clicks_after;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"release without press", {{'r', 60, 37, 1, false, false, 0}}},
      {"click", {{'p', 60, 37, 1, true, true, 0}, {'r', 60, 37, 1, true, false, 1}}},
      {"released outside",
       {{'p', 60, 37, 1, true, true, 0}, {'r', 200, 37, 1, true, false, 0}}},
      {"released on the rounded-off corner",
       {{'p', 60, 37, 1, true, true, 0}, {'r', 110, 54, 1, true, false, 0}}},
      {"other button released first",
       {{'p', 60, 37, 1, true, true, 0},
        {'r', 60, 37, 3, false, true, 0},
        {'r', 60, 37, 1, true, false, 1},
        {'r', 60, 37, 1, false, false, 1}}},
      {"held while the pointer leaves and comes back",
       {{'p', 60, 37, 1, true, true, 0},
        {'m', 200, 37, 1, false, true, 0},
        {'m', 60, 40, 1, false, true, 0},
        {'r', 60, 40, 1, true, false, 1}}},
      {"motion over a button not held", {{'m', 60, 37, 1, false, false, 0}}},
      {"two clicks",
       {{'p', 60, 37, 1, true, true, 0},
        {'r', 60, 37, 1, true, false, 1},
        {'p', 20, 30, 1, true, true, 1},
        {'r', 100, 45, 1, true, false, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Button b;
    button_create(b, nullptr, 0, 0, nullptr, nullptr, 10, 20, 100, 34);
    int clicks = 0;
    b.on_click = [&clicks] { ++clicks; };
    for (const Step& s : c.steps) {
      bool taken = s.op == 'p'   ? button_press(b, s.px, s.py, s.pointer)
                   : s.op == 'r' ? button_release(b, s.px, s.py, s.pointer)
                                 : button_motion(b, s.px, s.py);
      EXPECT_EQ(taken, s.taken) << s.op << " " << s.px << "," << s.py;
      EXPECT_EQ(b.pressed, s.pressed_after);
      EXPECT_EQ(clicks, s.clicks_after);
    }
    // A press inside focuses; nothing in the button takes the focus away.
    EXPECT_EQ(b.head.focused, c.steps.size() > 1);
  }
}

TEST_F(button_test, release_after_hiding_or_without_action_only_clears) {
  ASSERT_TRUE(button_press(b_, 60, 37, 1));
  b_.head.visible = false;
  EXPECT_TRUE(button_release(b_, 60, 37, 1));
  EXPECT_FALSE(b_.pressed);
  EXPECT_EQ(clicks_, 0);

  b_.head.visible = true;
  b_.on_click = nullptr;
  ASSERT_TRUE(button_press(b_, 60, 37, 1));
  EXPECT_TRUE(button_release(b_, 60, 37, 1));
  EXPECT_FALSE(b_.pressed);
}

TEST_F(button_test, keys_activate_a_focused_enabled_button) {
  const struct {
    KeySym key;
    bool activates;
  } keys[] = {{0xff0d, true},  {0x20, true},  {0xff8d, false},  // KP_Enter
              {0xff80, false}, {'a', false},  {0xff0a, false},
              {0x0d, false},   {0xff09, false}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    Button b;
    button_create(b, nullptr, 0, 0, nullptr, nullptr, 10, 20, 100, 34);
    int clicks = 0;
    b.on_click = [&clicks] { ++clicks; };
    EXPECT_FALSE(button_key(b, k.key));  // not focused yet
    ASSERT_TRUE(button_press(b, 60, 37, 1));
    ASSERT_TRUE(button_release(b, 60, 37, 1));
    clicks = 0;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(button_key(b, k.key), k.activates);
      EXPECT_EQ(clicks, k.activates ? i : 0);
      EXPECT_FALSE(b.pressed);
    }
    b.head.enabled = false;
    EXPECT_FALSE(button_key(b, k.key));
  }
  // A held button is not released by a key.
  ASSERT_TRUE(button_press(b_, 60, 37, 1));
  EXPECT_TRUE(button_key(b_, 0x20));
  EXPECT_TRUE(b_.pressed);
  EXPECT_EQ(clicks_, 1);
}

// ---- drawing

namespace {

// A white 300 x 150 window holding one style and a button at (50, 40).
struct Scene {
  xfixture::TestWindow t;
  Button b;
  explicit Scene(const char* caption) {
    xfixture::test_window_open(t, 300, 150);
    add_style(t.set, "default", face, pressed_face, frame, ink, 6, 1, "fixed");
    xfixture::test_window_fill(t, WhitePixel(t.d, t.scr));
    button_create(b, t.d, t.scr, t.w, t.gc, &t.set, 50, 40, 100, 34);
    b.head.text = caption;
  }
  ~Scene() { xfixture::test_window_close(t); }
  std::vector<uint32_t> read() {
    return xfixture::read_pixels(t.d, t.w, 0, 0, 300, 150);
  }
};

uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
  return px.at(static_cast<size_t>(y) * 300 + x);
}

int luminance(uint32_t p) {
  return static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff));
}

// The gradient's colour in an interior row of a smooth box.
uint32_t gradient_row(Rgb base, int y, int height) {
  Rgb top = lighten(base, rounded_style.highlight);
  Rgb bottom = darken(base, rounded_style.shade);
  double t = static_cast<double>(y) / (height - 1);
  auto ch = [t](int a, int b) {
    return static_cast<uint32_t>(std::lround(a + (b - a) * t));
  };
  return ch(top.r, bottom.r) << 16 | ch(top.g, bottom.g) << 8 |
         ch(top.b, bottom.b);
}

using button_draw_test = xfixture::DrawTest;

}  // namespace

TEST_F(button_draw_test, plain_button_shows_face_frame_press_and_focus) {
  rounded_style.enabled = false;
  const struct {
    bool pressed, focused;
    uint32_t fill;
  } cases[] = {{false, false, rgb_word(face)},
               {true, false, rgb_word(pressed_face)},
               {false, true, rgb_word(face)},
               {true, true, rgb_word(pressed_face)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pressed=" << c.pressed
                                      << " focused=" << c.focused);
    Scene sc("");
    sc.b.pressed = c.pressed;
    sc.b.head.focused = c.focused;
    button_draw(sc.b);
    std::vector<uint32_t> px = sc.read();
    EXPECT_EQ(at(px, 100, 57), c.fill);
    EXPECT_EQ(at(px, 52, 44), c.fill);            // inside the corner disc
    EXPECT_EQ(at(px, 50, 40), 0xffffffu);         // rounded plain corner
    EXPECT_EQ(at(px, 50, 57), rgb_word(frame));   // left frame line
    EXPECT_EQ(at(px, 100, 74), rgb_word(frame));  // bottom frame line
    EXPECT_EQ(at(px, 100, 75), 0xffffffu);
    // The focus ring: 3 px inside each edge.
    uint32_t ring = c.focused ? rgb_word(frame) : c.fill;
    EXPECT_EQ(at(px, 53, 57), ring);
    EXPECT_EQ(at(px, 100, 43), ring);
    EXPECT_EQ(at(px, 147, 57), ring);
    EXPECT_EQ(at(px, 100, 71), ring);
    EXPECT_EQ(at(px, 54, 57), c.fill);
    EXPECT_EQ(at(px, 146, 57), c.fill);
  }
}

TEST_F(button_draw_test, caption_is_in_the_text_or_disabled_colour) {
  rounded_style.enabled = false;
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Scene sc("Refresh");
    sc.b.head.enabled = enabled;
    button_draw(sc.b);
    std::vector<uint32_t> px = sc.read();
    size_t black = 0, grey = 0;
    for (uint32_t p : px) {
      black += p == 0;
      grey += p == 0x8c8c8cu;
    }
    EXPECT_EQ(black > 20, enabled);
    EXPECT_EQ(grey > 20, !enabled);
    EXPECT_EQ(sc.t.set.styles.at(0).colours[role_text], ink);
  }
}

TEST_F(button_draw_test, themed_button_has_soft_corners_and_a_shadow_below) {
  rounded_style.enabled = true;
  Scene sc("");
  button_draw(sc.b);
  std::vector<uint32_t> px = sc.read();
  // Box (50, 40)-(150, 74). The interior is the face gradient.
  EXPECT_EQ(at(px, 100, 57), gradient_row(face, 17, 34));
  // Anti-aliased corner: the outline passes through partly covered pixels
  // whose colours are neither the window's, the frame's nor the face's.
  std::set<uint32_t> corner;
  for (int y = 40; y < 46; ++y)
    for (int x = 50; x < 56; ++x) corner.insert(at(px, x, y));
  EXPECT_GE(corner.size(), 6u);
  EXPECT_NE(at(px, 50, 40), rgb_word(frame));
  // Shadow: below the bottom edge darker than the same distance above top.
  for (int d = 1; d <= 6; ++d) {
    int below = 0, above = 0;
    for (int x = 70; x < 130; ++x) {
      below += luminance(at(px, x, 74 + d - 1));
      above += luminance(at(px, x, 40 - d));
    }
    EXPECT_LT(below, above) << "distance " << d;
  }
  EXPECT_EQ(at(px, 100, 36), 0xffffffu);
  EXPECT_NE(at(px, 100, 78), 0xffffffu);
}

TEST_F(button_draw_test, held_themed_button_draws_the_pressed_gradient) {
  rounded_style.enabled = true;
  Scene sc("");
  sc.b.pressed = true;
  button_draw(sc.b);
  std::vector<uint32_t> px = sc.read();
  EXPECT_EQ(at(px, 100, 57), gradient_row(pressed_face, 17, 34));
  EXPECT_EQ(at(px, 60, 45), gradient_row(pressed_face, 5, 34));
}

TEST_F(button_draw_test, invisible_button_draws_nothing) {
  rounded_style.enabled = true;
  Scene sc("Stop");
  sc.b.head.visible = false;
  sc.b.head.focused = true;
  button_draw(sc.b);
  for (uint32_t p : sc.read()) ASSERT_EQ(p, 0xffffffu);
}
