// Which pixels of a frame are drawn again: pure arithmetic on areas and on
// widgets' drawn elements.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "draw/damage.h"
#include "draw/damage_testing.h"

namespace {

PartArea part(Edges own, Edges reach = {}) { return PartArea{own, reach}; }

DrawnElement element(uint64_t key, const char* state, Edges box) {
  return DrawnElement{key, state, box};
}

// How many of the rectangles hold the pixel.
int cover(const std::vector<Edges>& rects, int x, int y) {
  int n = 0;
  for (const Edges& e : rects) n += x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1;
  return n;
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
      EXPECT_EQ(edges_bounds(d.boxes), c.box) << c.what;
    }
  }
}

TEST(damage_test, far_apart_changes_are_damaged_apart) {
  // A series' line along the bottom and a time label above it: their
  // bounds would take in everything between.
  std::vector<DrawnElement> before, now;
  for (int i = 0; i < 10; ++i) {
    before.push_back(element(uint64_t(i), "a", {i * 20, 100, i * 20 + 30, 124}));
    now.push_back(element(uint64_t(i), "b", {i * 20 + 2, 100, i * 20 + 32, 124}));
  }
  before.push_back(element(99, "10s", {50, 10, 80, 23}));
  now.push_back(element(99, "11s", {50, 10, 80, 23}));
  ElementDamage d = elements_damage(before, now);
  EXPECT_EQ(edges_bounds(d.boxes), (Edges{0, 10, 212, 124}));
  EXPECT_EQ(d.boxes, (std::vector<Edges>{{0, 100, 212, 124}, {50, 10, 80, 23}}));
}

TEST(damage_test, boxes_join_only_when_that_costs_little) {
  struct Case {
    const char* what;
    std::vector<Edges> add;
    std::vector<Edges> boxes;
  } cases[] = {
      {"side by side", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"one inside the other", {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}},
      {"a small gap", {{0, 0, 10, 10}, {40, 0, 50, 10}}, {{0, 0, 50, 10}}},
      {"far apart", {{0, 0, 10, 10}, {500, 500, 510, 510}},
       {{0, 0, 10, 10}, {500, 500, 510, 510}}},
      {"a join that lets another join",
       {{0, 0, 100, 10}, {0, 60, 100, 70}, {0, 10, 100, 60}}, {{0, 0, 100, 70}}},
      {"empty boxes add nothing", {{5, 5, 5, 9}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
  };
  for (const Case& c : cases) {
    std::vector<Edges> boxes;
    for (const Edges& e : c.add) boxes_add(boxes, e);
    EXPECT_EQ(boxes, c.boxes) << c.what;
  }
  std::vector<Edges> many;  // a diagonal of far-apart boxes
  for (int i = 0; i < 40; ++i) boxes_add(many, {i * 100, i * 100, i * 100 + 5, i * 100 + 5});
  EXPECT_LE(many.size(), 8u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(cover(many, i * 100 + 2, i * 100 + 2) > 0, true) << i;
}

// Every pixel of a small grid: covered once by the disjoint rectangles
// exactly where some area covers it, for random overlapping areas.
TEST(damage_test, disjoint_rectangles_cover_each_pixel_of_the_areas_once) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> v(0, 24);
  for (int round = 0; round < 300; ++round) {
    std::vector<Edges> areas(size_t(1 + round % 6));
    for (Edges& e : areas) e = {v(rng), v(rng), v(rng), v(rng)};  // some empty
    std::vector<Edges> out = edges_disjoint(areas);
    for (const Edges& e : out) ASSERT_FALSE(edges_empty(e));
    for (int y = -1; y < 26; ++y)
      for (int x = -1; x < 26; ++x)
        ASSERT_EQ(cover(out, x, y), cover(areas, x, y) > 0 ? 1 : 0)
            << "round " << round << " at " << x << "," << y;
  }
  EXPECT_EQ(edges_disjoint({{0, 0, 10, 10}, {0, 0, 10, 10}}),
            (std::vector<Edges>{{0, 0, 10, 10}}));  // one, not two
  EXPECT_TRUE(edges_disjoint({}).empty());
}
