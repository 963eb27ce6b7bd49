// Comparing two frames' paint lists, on plain data: the damage holds every
// item that came, went, changed or moved in the order, and a pixel outside
// it is painted by the same items in the same order in both frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <functional>
#include <memory>

#include "draw/paint.h"

namespace {

// A fill in colour `c` of [x0, x1) x [y0, y1).
PaintItem fill(unsigned long c, Edges e) {
  PaintList l;
  paint_fill(l, c, e);
  return l.items.front();
}

bool damaged(const std::vector<Edges>& d, int x, int y) {
  for (const Edges& e : d)
    if (x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1) return true;
  return false;
}

// The items of `list` that paint the pixel, in order.
std::vector<PaintItem> painting(const std::vector<PaintItem>& list, int x, int y) {
  std::vector<PaintItem> out;
  for (const PaintItem& it : list)
    if (x >= it.bounds.x0 && x < it.bounds.x1 && y >= it.bounds.y0 && y < it.bounds.y1)
      out.push_back(it);
  return out;
}

const PaintItem a = fill(1, {0, 0, 10, 10}), b = fill(2, {20, 0, 30, 10}),
                c = fill(3, {40, 0, 50, 10}), b_moved = fill(2, {22, 0, 32, 10}),
                b_recoloured = fill(9, {20, 0, 30, 10});

}  // namespace

TEST(paint_test, damage_is_where_items_came_went_changed_or_moved) {
  struct Case {
    const char* what;
    std::vector<PaintItem> before, now;
    std::vector<Edges> damage;
  } cases[] = {
      {"the same list", {a, b, c}, {a, b, c}, {}},
      {"both empty", {}, {}, {}},
      {"one added", {a, c}, {a, b, c}, {{20, 0, 30, 10}}},
      {"one removed", {a, b, c}, {a, c}, {{20, 0, 30, 10}}},
      {"one moved", {a, b, c}, {a, b_moved, c}, {{20, 0, 32, 10}}},
      {"one changed", {a, b, c}, {a, b_recoloured, c}, {{20, 0, 30, 10}}},
      // Painted in the other order, where they overlap the later one shows.
      {"two swapped", {a, b, c}, {a, c, b}, {{20, 0, 30, 10}}},
      {"all new", {a}, {b}, {{0, 0, 30, 10}}},
      {"a repeat added", {a, b}, {a, b, b}, {{20, 0, 30, 10}}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(paint_damage(k.before, k.now), k.damage) << k.what;
}

// Far-apart changes stay apart: a series' line along the bottom and a time
// label above it would otherwise take in everything between.
TEST(paint_test, far_apart_changes_are_damaged_apart) {
  std::vector<PaintItem> before, now;
  for (int i = 0; i < 10; ++i) {
    before.push_back(fill(1, {i * 20, 100, i * 20 + 30, 124}));
    now.push_back(fill(1, {i * 20 + 2, 100, i * 20 + 32, 124}));
  }
  before.push_back(fill(1, {50, 10, 80, 23}));
  now.push_back(fill(2, {50, 10, 80, 23}));
  std::vector<Edges> d = paint_damage(before, now);
  std::sort(d.begin(), d.end(), [](const Edges& p, const Edges& q) { return p.y0 < q.y0; });
  EXPECT_EQ(d, (std::vector<Edges>{{50, 10, 80, 23}, {0, 100, 212, 124}}));
}

// Random lists over a few overlapping items: outside the damage every pixel
// sees the same items in the same order in both frames, which is what makes
// painting only inside it exact.
TEST(paint_test, outside_the_damage_each_pixel_sees_the_same_items) {
  std::vector<PaintItem> pool;
  for (int i = 0; i < 8; ++i)
    pool.push_back(fill(unsigned(i % 3), {i * 3, (i % 4) * 2, i * 3 + 7, (i % 4) * 2 + 6}));
  std::mt19937 rng(5);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1), len(0, 7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<PaintItem> before, now;
    for (size_t n = len(rng); n > 0; --n) before.push_back(pool[pick(rng)]);
    now = before;  // mostly the same list, a little changed
    for (size_t n = len(rng) % 3; n > 0; --n) {
      size_t at = now.empty() ? 0 : pick(rng) % now.size();
      if (round % 2 && !now.empty()) now.erase(now.begin() + long(at));
      else now.insert(now.begin() + long(at), pool[pick(rng)]);
    }
    std::vector<Edges> d = paint_damage(before, now);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        if (damaged(d, x, y)) continue;
        ASSERT_EQ(painting(before, x, y), painting(now, x, y))
            << "round " << round << " at " << x << "," << y;
      }
  }
}

// Items pushed under a clip are kept inside it, bounds and all; a clip that
// leaves nothing leaves an item with nothing to paint.
TEST(paint_test, a_clip_cuts_the_bounds_of_what_is_pushed_under_it) {
  PaintList l;
  paint_clip(l, {0, 0, 15, 15});
  paint_fill(l, 1, {10, 10, 30, 30});
  paint_line(l, 1, 1, false, 100, 100, 120, 100);
  paint_unclip(l);
  paint_fill(l, 1, {10, 10, 30, 30});
  ASSERT_EQ(l.items.size(), 3u);
  EXPECT_EQ(l.items[0].bounds, (Edges{10, 10, 15, 15}));
  EXPECT_TRUE(edges_empty(l.items[1].bounds));
  EXPECT_EQ(l.items[2].bounds, (Edges{10, 10, 30, 30}));
  EXPECT_FALSE(l.items[0] == l.items[2]);  // the same fill, clipped or not
}

// Every field an item is painted by tells two items apart, in the
// comparison and in the hash alike, down to the fields of the box it
// carries; an item equals its copy.
TEST(paint_test, every_field_tells_items_apart_in_comparison_and_hash) {
  static XFontStruct font_a{}, font_b{};
  PaintItem base = fill(1, {0, 0, 10, 10});
  base.text = "ab";
  base.points = {{1, 2}, {3, 4}};
  base.box = std::make_shared<const StyledBox>();
  base.hash = paint_item_hash(base);
  auto with_box = [](PaintItem& it, const std::function<void(StyledBox&)>& change) {
    StyledBox box = *it.box;
    change(box);
    it.box = std::make_shared<const StyledBox>(box);
  };
  const std::pair<const char*, std::function<void(PaintItem&)>> changes[] = {
      {"op", [](PaintItem& it) { it.op = PaintOp::rectangle; }},
      {"clipped", [](PaintItem& it) { it.clipped = true; }},
      {"clip", [](PaintItem& it) { it.clip = {1, 1, 2, 2}; }},
      {"pixel", [](PaintItem& it) { it.pixel = 2; }},
      {"line width", [](PaintItem& it) { it.line_width = 3; }},
      {"dashed", [](PaintItem& it) { it.dashed = true; }},
      {"font", [](PaintItem& it) { it.font = &font_a; }},
      {"rect", [](PaintItem& it) { it.rect.x1 = 11; }},
      {"text", [](PaintItem& it) { it.text = "ac"; }},
      {"points", [](PaintItem& it) { it.points[1].y = 5; }},
      {"a point more", [](PaintItem& it) { it.points.push_back({3, 4}); }},
      {"no box", [](PaintItem& it) { it.box.reset(); }},
      {"box kind", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.kind = StyledBox::panel; }); }},
      {"style pixel", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.pixels[2] = 7; }); }},
      {"style colour", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.colours[3].g = 7; }); }},
      {"style radius", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.arc_radius = 4; }); }},
      {"style width", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.line_width = 2; }); }},
      {"style font", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.font = &font_b; }); }},
      {"style colours set", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.style.has_colours = 1; }); }},
      {"frame style", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.frame_style.pixels[0] = 1; }); }},
      {"area", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.area.rect.y1 = 9; }); }},
      {"area colour", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.area.colour.r = 9; }); }},
      {"area smooth", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.area.smooth = false; }); }},
      {"area strength", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.area.strength = 0.5; }); }},
      {"area face", [&](PaintItem& it) { with_box(it, [](StyledBox& b) { b.area.adopt_style_face = true; }); }},
  };
  PaintItem copy = base;
  copy.box = std::make_shared<const StyledBox>(*base.box);
  EXPECT_TRUE(copy == base);
  EXPECT_EQ(paint_item_hash(copy), base.hash);
  for (const auto& [what, change] : changes) {
    PaintItem other = base;
    change(other);
    other.hash = paint_item_hash(other);
    EXPECT_NE(other.hash, base.hash) << what;
    EXPECT_FALSE(other == base) << what;
    other.hash = base.hash;  // the fields alone tell them apart as well
    EXPECT_FALSE(other == base) << what;
  }
}

// The ground: every part of the area no widget said it covers, cleared
// ahead of every item listed.
TEST(paint_test, the_ground_goes_under_all_but_what_the_list_covers) {
  PaintList list;
  paint_fill(list, 1, {10, 10, 20, 20});
  paint_covers(list, {10, 10, 20, 20});
  paint_fill(list, 2, {30, 10, 40, 20});  // a fill that does not say so
  paint_covers(list, {0, 30, 100, 40});
  paint_ground(list, {0, 0, 100, 40});
  ASSERT_GE(list.items.size(), 3u);
  size_t clears = list.items.size() - 2;
  for (size_t k = 0; k < list.items.size(); ++k)
    EXPECT_EQ(list.items[k].op == PaintOp::clear, k < clears) << k;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 105; ++x) {
      int under = 0;
      for (size_t k = 0; k < clears; ++k) {
        const Edges& e = list.items[k].rect;
        under += x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1;
      }
      bool covered = (x >= 10 && x < 20 && y >= 10 && y < 20) || y >= 30;
      EXPECT_EQ(under, covered || x >= 100 ? 0 : 1) << x << "," << y;
    }
  EXPECT_EQ(list.items[clears].pixel, 1u);
  EXPECT_EQ(list.items[clears + 1].pixel, 2u);
}
