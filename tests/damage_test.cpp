// Which parts of a frame are drawn again: pure arithmetic on their areas.
#include <gtest/gtest.h>

#include <vector>

#include "draw/damage.h"

namespace {

PartArea part(Edges own, Edges reach = {}) { return PartArea{own, reach}; }

std::vector<bool> redrawn(const std::vector<PartArea>& parts,
                          std::vector<bool> changed) {
  return parts_to_redraw(parts, changed);
}

}  // namespace

TEST(damage_test, areas_meet_only_where_they_share_a_pixel) {
  struct Case {
    PartArea a, b;
    bool meet;
  } cases[] = {
      {part({0, 0, 10, 10}), part({10, 0, 20, 10}), false},  // edge to edge
      {part({0, 0, 10, 10}), part({9, 9, 20, 20}), true},    // one pixel
      {part({0, 0, 10, 10}), part({30, 0, 40, 10}, {5, 5, 31, 6}), true},
      {part({0, 0, 10, 10}, {-5, -5, 15, 15}), part({12, 12, 20, 20}), true},
      {part({0, 0, 10, 10}, {-5, -5, 15, 15}),
       part({30, 30, 40, 40}, {14, 14, 41, 41}), true},      // shadow on shadow
      {part({0, 0, 10, 10}), part({0, 20, 10, 30}, {}), false},  // no reach
      {part({0, 0, 0, 10}), part({0, 0, 10, 10}), false},   // empty own area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(part_areas_meet(c.a, c.b), c.meet);
    EXPECT_EQ(part_areas_meet(c.b, c.a), c.meet);
  }
}

TEST(damage_test, a_change_spreads_along_every_chain_of_shared_pixels) {
  // Three rows; the middle part's shadow reaches the first, the last stands
  // apart; a fourth, drawn first, meets only the third.
  std::vector<PartArea> parts = {part({0, 0, 100, 10}),
                                 part({0, 20, 100, 30}, {-4, 8, 104, 34}),
                                 part({0, 40, 100, 50}),
                                 part({200, 0, 210, 10}, {190, 0, 220, 10})};
  using V = std::vector<bool>;
  EXPECT_EQ(redrawn(parts, {false, false, false, false}), V({0, 0, 0, 0}));
  EXPECT_EQ(redrawn(parts, {true, false, false, false}), V({1, 1, 0, 0}));
  EXPECT_EQ(redrawn(parts, {false, false, true, false}), V({0, 0, 1, 0}));
  EXPECT_EQ(redrawn(parts, {false, false, false, true}), V({0, 0, 0, 1}));
  // A chain: the last part's shadow now reaches the middle one's.
  parts[2].reach = {0, 33, 100, 52};
  EXPECT_EQ(redrawn(parts, {true, false, false, false}), V({1, 1, 1, 0}));
  EXPECT_EQ(redrawn(parts, {false, false, true, false}), V({1, 1, 1, 0}));
}
