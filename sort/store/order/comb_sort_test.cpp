#include "sort/store/order/comb_sort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/line_table_builder.h"

namespace {

std::vector<int> gap_sequence(int n) {
  std::vector<int> gaps;
  int gap = n;
  do {
    gap = sort::next_comb_gap(gap);
    gaps.push_back(gap);
  } while (gap > 1);
  return gaps;
}

TEST(CombSortTest, GapSequences) {
  EXPECT_EQ((std::vector<int>{15, 11, 8, 6, 4, 3, 2, 1}), gap_sequence(20));
  EXPECT_EQ((std::vector<int>{76, 58, 44, 33, 25, 19, 14, 11, 8, 6, 4, 3, 2, 1}),
            gap_sequence(100));
  for (int n : {12, 13, 14, 15}) EXPECT_EQ(11, sort::next_comb_gap(n)) << n;
  // Multiples of 13 shrink to one less than 10 g / 13.
  EXPECT_EQ(19, sort::next_comb_gap(26));
  EXPECT_EQ(99, sort::next_comb_gap(130));
  EXPECT_EQ(11, sort::next_comb_gap(13));
  EXPECT_EQ(1, sort::next_comb_gap(1));
  EXPECT_EQ(1, sort::next_comb_gap(0));
}

TEST(CombSortTest, ShrinkMatchesDivisionByTheDoubleNearestOnePointThree) {
  auto check = [](std::int64_t gap) {
    long double quotient = static_cast<long double>(gap) / static_cast<long double>(1.3);
    std::int64_t expected = static_cast<std::int64_t>(quotient);
    if (expected == 0) expected = 1;
    if (expected == 9 || expected == 10) expected = 11;
    return expected == sort::next_comb_gap(gap);
  };
  for (std::int64_t gap = 1; gap < 2000000; gap += 997) ASSERT_TRUE(check(gap)) << gap;
  // Around the largest 32-bit count, and on to 2^40 (multiples of 13 among them).
  constexpr std::int64_t kLargest32 = 2147483647;
  for (std::int64_t gap = kLargest32 - 13000; gap < kLargest32 + 13000; gap += 7)
    ASSERT_TRUE(check(gap)) << gap;
  for (std::int64_t gap = 13; gap < (std::int64_t{1} << 40); gap = gap * 3 + 13)
    ASSERT_TRUE(check(gap) && check(gap + 1)) << gap;
}

// Gaps past 32 bits, up to the largest a 64-bit count holds: floor((10 g - 1) / 13) without
// overflow.
TEST(CombSortTest, ShrinkOfWideGaps) {
  EXPECT_EQ(1651910497, sort::next_comb_gap(2147483647));
  EXPECT_EQ(1651910498, sort::next_comb_gap(2147483648));
  EXPECT_EQ(9999999999999999, sort::next_comb_gap(13000000000000000));
  EXPECT_EQ(10000000000000000, sort::next_comb_gap(13000000000000001));
  EXPECT_EQ(3547450783405683003, sort::next_comb_gap(std::int64_t{1} << 62));
  EXPECT_EQ(7094901566811366005, sort::next_comb_gap(INT64_MAX));
  // Each gap shrinks to no less than the gap before it does.
  for (std::int64_t gap = INT64_MAX - 100; gap < INT64_MAX; ++gap) {
    ASSERT_LE(sort::next_comb_gap(gap), sort::next_comb_gap(gap + 1)) << gap;
  }
}

// Sorts `keys` the way the run does, with each line's text its index, and returns the keys
// and indexes in table order.
std::string sorted(const std::vector<std::string>& keys, std::int16_t descending) {
  testing_support::BuiltTable table = testing_support::numbered_lines(keys);
  std::vector<std::uint32_t>& entries = table.entries;
  const char* space = table.space.data();
  sort::comb_sort(static_cast<std::int32_t>(entries.size()), descending, entries.data(), space);
  std::string order;
  for (std::size_t e = 0; e < entries.size(); e += 2) {
    if (!order.empty()) order += ' ';
    order += std::string(space + entries[e + 1]) + "/" + (space + entries[e]);
  }
  return order;
}

TEST(CombSortTest, OrdersByUnsignedBytes) {
  EXPECT_EQ("/3 \x01/2 A/1 B/0 \x80/4", sorted({"B", "A", "\x01", "", "\x80"}, 0));
  EXPECT_EQ("AB/1 ABC/0 B/2", sorted({"ABC", "AB", "B"}, 0));
  EXPECT_EQ("B/2 ABC/0 AB/1", sorted({"ABC", "AB", "B"}, -1));
}

// A table of 64-bit entries ends in the same order as one of 32-bit entries.
TEST(CombSortTest, WideEntriesMoveLikeNarrowOnes) {
  std::mt19937 random(3);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string key;
    for (int n = static_cast<int>(random() % 4); n > 0; --n) key.push_back("AB"[random() % 2]);
    keys.push_back(key);
  }
  const testing_support::BuiltTable table = testing_support::numbered_lines(keys);
  const char* space = table.space.data();
  for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
    std::vector<std::uint32_t> expected = table.entries;
    sort::comb_sort(static_cast<std::int32_t>(expected.size()), descending, expected.data(), space);
    std::vector<std::uint64_t> wide = testing_support::widened(table.entries);
    sort::comb_sort(static_cast<std::int64_t>(wide.size()), descending, wide.data(), space);
    EXPECT_EQ(std::vector<std::uint64_t>(expected.begin(), expected.end()), wide) << descending;
  }
}

TEST(CombSortTest, OrderOfEqualKeysFollowsThePasses) {
  EXPECT_EQ("", sorted({}, 0));
  EXPECT_EQ("K/0", sorted({"K"}, 0));
  // Gap 2 exchanges lines 0 and 2 and carries the first K past the second.
  EXPECT_EQ("A/2 K/1 K/0", sorted({"K", "K", "A"}, 0));
  // The lines "x", "X" and the empty line from the end of input, upper-cased.
  EXPECT_EQ("/2 X/1 X/0", sorted({"X", "X", ""}, 0));
  EXPECT_EQ("X/0 X/1", sorted({"X", "X"}, 0));
  // All equal: input order in both directions.
  EXPECT_EQ("E/0 E/1 E/2 E/3 E/4", sorted({"E", "E", "E", "E", "E"}, 0));
  EXPECT_EQ("E/0 E/1 E/2 E/3 E/4", sorted({"E", "E", "E", "E", "E"}, -1));
  // Descending mirrors the comparison; it is not the ascending order read backwards.
  EXPECT_EQ("K/0 K/1 A/2", sorted({"K", "K", "A"}, -1));
  EXPECT_EQ("K/2 K/1 A/0", sorted({"A", "K", "K"}, -1));
}

}  // namespace
