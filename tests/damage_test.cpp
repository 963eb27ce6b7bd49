// A frame's damage in a few rectangles: pure arithmetic on areas.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "draw/damage.h"

namespace {

// How many of the rectangles hold the pixel.
int cover(const std::vector<Edges>& rects, int x, int y) {
  int n = 0;
  for (const Edges& e : rects) n += x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1;
  return n;
}

}  // namespace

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

// The ground around the widgets: every pixel of the window outside them,
// once, for random widgets in a small window.
TEST(damage_test, the_outside_of_holes_covers_each_pixel_left_once) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> v(0, 24);
  const Edges all{0, 0, 20, 20};
  for (int round = 0; round < 300; ++round) {
    std::vector<Edges> holes(size_t(round % 5));
    for (Edges& e : holes) e = {v(rng), v(rng), v(rng), v(rng)};
    std::vector<Edges> out = edges_outside(all, holes);
    for (int y = -1; y < 26; ++y)
      for (int x = -1; x < 26; ++x) {
        bool inside = cover({all}, x, y) && !cover(holes, x, y);
        ASSERT_EQ(cover(out, x, y), inside ? 1 : 0)
            << "round " << round << " at " << x << "," << y;
      }
  }
}
