/*
 * Checks comb_ranks against a plain single-threaded comb sort that works on copies of the same
 * input. Each rank starts with its own position as line number, and the line numbers are compared
 * afterwards: sorted ranks alone would not show which of several equal ranks ended where. One test
 * covers random ranks over many sizes, value ranges and two thread counts, the other ascending
 * ranks with a few out of place.
 */
#include "sort/rank_comb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sort/comb_sort.h"

namespace {

// The comb sort's steps word for word, on ranks.
void reference_comb(std::vector<std::int32_t>& rank, std::vector<std::uint32_t>& line) {
  const std::int32_t n = static_cast<std::int32_t>(rank.size());
  std::int32_t gap = n;
  for (;;) {
    gap = sort::next_comb_gap(gap);
    std::int32_t exchanges = 0;
    for (std::int32_t j = 0; j < n - gap; ++j) {
      // Equal ranks must stay put: exchanging them would keep the count above zero, and the passes
      // of gap 1 would never end.
      if (rank[j] > rank[j + gap]) {
        std::swap(rank[j], rank[j + gap]);
        std::swap(line[j], line[j + gap]);
        ++exchanges;
      }
    }
    // A wide pass without an exchange says nothing about closer neighbours, so the gap has to be
    // down to 1 as well.
    if (exchanges == 0 && gap <= 1) return;
  }
}

// Every pass kind: small gaps in registers, wide gaps in vector rows, gap 1 with its descent
// search, and wide gaps shared among threads (shared from the first rank on).
TEST(RankCombTest, SameMovesAsTheCombSortSteps) {
  std::mt19937 random(7);
  const std::int32_t sizes[] = {0, 1, 2, 3, 5, 9, 10, 14, 17, 31, 64, 200, 1000, 5003, 20000};
  // With a range of 1 all ranks are equal and no line may move; small ranges give many ties.
  const std::int32_t rank_ranges[] = {1, 2, 3, 10, 1000000};
  for (std::int32_t size : sizes) {
    for (std::int32_t range : rank_ranges) {
      std::vector<std::int32_t> rank(static_cast<std::size_t>(size));
      std::vector<std::uint32_t> line(static_cast<std::size_t>(size));
      for (std::int32_t i = 0; i < size; ++i) {
        rank[i] = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(range));
        line[i] = static_cast<std::uint32_t>(i);
      }
      std::vector<std::int32_t> expected_rank = rank;
      std::vector<std::uint32_t> expected_line = line;
      reference_comb(expected_rank, expected_line);
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(size) + " ranks below " + std::to_string(range) + ", " +
                     std::to_string(threads) + " threads");
        // The sort works in place, so each thread count needs a fresh copy of the unsorted input.
        std::vector<std::int32_t> got_rank = rank;
        std::vector<std::uint32_t> got_line = line;
        sort::WorkPool pool(threads);
        sort::comb_ranks(got_rank.data(), got_line.data(), size, pool, 0);
        ASSERT_EQ(expected_line, got_line);
        ASSERT_EQ(expected_rank, got_rank);
      }
    }
  }
}

// Ranks that already ascend, or nearly: the pass of gap 1 skips over ascending stretches.
TEST(RankCombTest, NearlySortedRanks) {
  std::vector<std::int32_t> rank;
  for (std::int32_t i = 0; i < 3000; ++i) rank.push_back(i / 3);
  for (std::size_t swap_at : {std::size_t{0}, std::size_t{1000}, std::size_t{2998}}) {
    std::vector<std::int32_t> shuffled = rank;
    std::swap(shuffled[swap_at], shuffled[swap_at + 1]);
    // The highest rank, 999, goes to position 0, 500 or 1499, and the 0, 166 or 499 from there to
    // the end.
    std::swap(shuffled[swap_at / 2], shuffled[shuffled.size() - 1]);
    std::vector<std::uint32_t> line(shuffled.size());
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<std::uint32_t>(i);
    std::vector<std::int32_t> expected_rank = shuffled;
    std::vector<std::uint32_t> expected_line = line;
    reference_comb(expected_rank, expected_line);
    sort::WorkPool pool(1);
    sort::comb_ranks(shuffled.data(), line.data(), static_cast<std::int32_t>(line.size()), pool);
    SCOPED_TRACE(swap_at);
    EXPECT_EQ(expected_line, line);
  }
}

}  // namespace
