// Which pixels of a frame are drawn again: pure arithmetic on areas and on
// widgets' drawn elements.
#include <gtest/gtest.h>

#include <vector>

#include "draw/damage.h"

namespace {

PartArea part(Edges own, Edges reach = {}) { return PartArea{own, reach}; }

DrawnElement element(uint64_t key, const char* state, Edges box) {
  return DrawnElement{key, state, box};
}

}  // namespace

TEST(damage_test, a_part_meets_the_damage_only_where_they_share_a_pixel) {
  struct Case {
    PartArea part;
    std::vector<Edges> damage;
    bool meet;
  } cases[] = {
      {part({0, 0, 10, 10}), {{10, 0, 20, 10}}, false},  // edge to edge
      {part({0, 0, 10, 10}), {{9, 9, 20, 20}}, true},    // one pixel
      {part({30, 0, 40, 10}, {5, 5, 31, 6}), {{0, 0, 10, 10}}, true},  // shadow
      {part({0, 0, 10, 10}), {{30, 0, 40, 10}, {0, 9, 1, 10}}, true},  // second
      {part({0, 0, 10, 10}), {}, false},                 // no damage
      {part({0, 0, 10, 10}), {{5, 5, 5, 9}}, false},     // empty damage
      {part({0, 0, 0, 10}), {{0, 0, 10, 10}}, false},    // empty own area
  };
  for (const Case& c : cases) EXPECT_EQ(part_area_meets(c.part, c.damage), c.meet);
}

TEST(damage_test, elements_damage_is_the_bounds_of_what_changed_came_or_went) {
  std::vector<DrawnElement> before = {element(0, "frame", {}),
                                      element(1, "a", {0, 0, 10, 10}),
                                      element(2, "b", {20, 0, 30, 10}),
                                      element(3, "c", {40, 0, 50, 10})};
  struct Case {
    const char* what;
    std::vector<DrawnElement> now;
    bool whole;
    Edges box;
  } cases[] = {
      {"same", before, false, {}},
      {"one changed in place",
       {before[0], element(1, "A", {0, 0, 10, 10}), before[2], before[3]},
       false, {0, 0, 10, 10}},
      {"one moved: both places",
       {before[0], before[1], element(2, "b", {60, 20, 70, 30}), before[3]},
       false, {20, 0, 70, 30}},
      {"one went", {before[0], before[1], before[2]}, false, {40, 0, 50, 10}},
      {"one came",
       {before[0], before[1], before[2], before[3], element(9, "d", {0, 40, 5, 45})},
       false, {0, 40, 5, 45}},
      {"order alone changes nothing", {before[3], before[0], before[2], before[1]},
       false, {}},
      {"the rest of the widget changed",
       {element(0, "frame2", {}), before[1], before[2], before[3]}, true, {}},
  };
  for (const Case& c : cases) {
    ElementDamage d = elements_damage(before, c.now);
    EXPECT_EQ(d.whole, c.whole) << c.what;
    if (!c.whole) {
      EXPECT_EQ(d.box, c.box) << c.what;
    }
  }
}
