// The history's block list: what it stores, in order, and that growing it
// never moves an element it already holds (no whole-history copy).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/chunked_list.h"
#include "app/context.h"

namespace {

// Compares a chunked list with a plain vector, then checks that element addresses survive growth
// and that standard algorithms accept its iterators. Sizes are derived from kPerBlock, so the
// block edges stay covered if that constant changes: one short of a block, exactly full, and one
// over.
constexpr size_t kBlock = RateList::kPerBlock;

TEST(chunked_list_test, holds_every_value_in_order_across_blocks) {
  for (size_t n : {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1,
                   3 * kBlock + 5}) {
    RateList list;
    std::vector<double> expected;
    for (size_t i = 0; i < n; ++i) {
      list.push_back(static_cast<double>(i) * 0.5);
      expected.push_back(static_cast<double>(i) * 0.5);
    }
    ASSERT_EQ(list.size(), n);
    EXPECT_EQ(list.empty(), n == 0);
    EXPECT_EQ(std::vector<double>(list.begin(), list.end()), expected) << n;
    for (size_t i = 0; i < n; i += 97) EXPECT_EQ(list[i], expected[i]);
    if (n) {
      EXPECT_EQ(list.back(), expected.back());
    }
    EXPECT_EQ(list.end() - list.begin(), static_cast<long>(n));
  }
}

TEST(chunked_list_test, growth_never_moves_stored_elements) {
  ChunkedList<Sample> list;
  list.push_back(Sample{1, 1.0, 2.0, 3.0});
  const Sample* first = &list[0];
  // Starts at 2 because one sample is already stored, so each index equals its position plus one
  // and the last equals the size, after 40 full blocks.
  for (int32_t i = 2; i <= static_cast<int32_t>(40 * ChunkedList<Sample>::kPerBlock); ++i)
    list.push_back(Sample{i, 0, 0, 0});
  EXPECT_EQ(&list[0], first);
  EXPECT_EQ(list[0].in_kbs, 2.0);
  EXPECT_EQ(list.back().index, static_cast<int32_t>(list.size()));
}

TEST(chunked_list_test, algorithms_see_a_random_access_range) {
  RateList list;
  for (double v : {4.0, -2.0, 9.0, 1.0}) list.push_back(v);
  EXPECT_EQ(*std::min_element(list.begin(), list.end()), -2.0);
  // Trimming one element at both ends leaves -2 and 9, which exercises iterator arithmetic.
  EXPECT_EQ(*std::max_element(list.begin() + 1, list.end() - 1), 9.0);
  EXPECT_EQ(list.begin()[3], 1.0);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
}

}  // namespace
