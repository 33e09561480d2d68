#include "sort/store/order/rank_comb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sort/store/order/comb_sort.h"
#include "tests/input_shapes.h"

namespace {

// The comb sort's steps word for word, on ranks.
void reference_comb(std::vector<std::int32_t>& rank, std::vector<std::uint32_t>& line) {
  const std::int32_t n = static_cast<std::int32_t>(rank.size());
  std::int32_t gap = n;
  for (;;) {
    gap = sort::next_comb_gap(gap);
    std::int32_t exchanges = 0;
    for (std::int32_t j = 0; j < n - gap; ++j) {
      if (rank[j] > rank[j + gap]) {
        std::swap(rank[j], rank[j + gap]);
        std::swap(line[j], line[j + gap]);
        ++exchanges;
      }
    }
    if (exchanges == 0 && gap <= 1) return;
  }
}

// Every pass kind: small gaps in registers, wide gaps in vector rows, gap 1 with its descent
// search, and wide gaps shared among threads (shared from the first rank on).
TEST(RankCombTest, SameMovesAsTheCombSortSteps) {
  std::mt19937 random(7);
  const std::int32_t sizes[] = {0, 1, 2, 3, 5, 9, 10, 14, 17, 31, 64, 200, 1000, 5003, 20000};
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
        std::vector<std::int32_t> got_rank = rank;
        std::vector<std::uint32_t> got_line = line;
        sort::WorkPool pool(threads);
        std::vector<std::uint32_t> work(sort::comb_work_words(size, range));
        sort::comb_ranks({got_rank.data(), got_line.data(), size, range, work.data()}, pool, 0);
        ASSERT_EQ(expected_line, got_line);
        ASSERT_EQ(expected_rank, got_rank);
      }
    }
  }
}

std::vector<testing_support::InputShape> shapes_with_cycles() {
  std::vector<testing_support::InputShape> shapes = testing_support::plain_shapes();
  for (std::size_t length : {2, 6, 40, 41, 92, 100}) {
    shapes.push_back(testing_support::sorted_cycle(length));
    shapes.push_back(testing_support::random_cycle(length));
    shapes.push_back(testing_support::reverse_cycle(length));
  }
  return shapes;
}

std::int32_t classes_of(const std::vector<std::int32_t>& rank) {
  std::int32_t top = 0;
  for (std::int32_t r : rank) top = std::max(top, r);
  return top + 1;
}

// Cycles and the other shapes at tens of thousands of ranks, where the passes of gap 1 were a
// bubble sort, with the passes of large gaps shared among 1 to 8 threads.
TEST(RankCombTest, EveryInputShapeGivesTheCombSortMoves) {
  std::mt19937 random(31);
  for (const testing_support::InputShape& shape : shapes_with_cycles()) {
    for (std::size_t size : {std::size_t{4097}, std::size_t{50000}}) {
      std::vector<std::int32_t> rank = testing_support::shape_values(shape, size, random);
      const std::int32_t classes = classes_of(rank);
      std::vector<std::uint32_t> line(size);
      for (std::size_t i = 0; i < size; ++i) line[i] = static_cast<std::uint32_t>(i);
      std::vector<std::int32_t> expected_rank = rank;
      std::vector<std::uint32_t> expected_line = line;
      reference_comb(expected_rank, expected_line);
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(shape.name + ", " + std::to_string(size) + " ranks, " +
                     std::to_string(threads) + " threads");
        std::vector<std::int32_t> got_rank = rank;
        std::vector<std::uint32_t> got_line = line;
        std::vector<std::uint32_t> work(
            sort::comb_work_words(static_cast<std::int32_t>(size), classes));
        sort::WorkPool pool(threads);
        sort::comb_ranks({got_rank.data(), got_line.data(), static_cast<std::int32_t>(size),
                          classes, work.data()},
                         pool, 0);
        ASSERT_EQ(expected_line, got_line);
        ASSERT_EQ(expected_rank, got_rank);
      }
    }
  }
}

// The steps are those of the passes of gaps above 1 and one placing sweep, whatever the shape:
// for each size the same count, and it grows like n log n.
TEST(RankCombTest, StepsGrowLikeNLogNOnEveryShape) {
  std::mt19937 random(5);
  const std::size_t sizes[] = {10000, 160000};
  std::int64_t steps_of_size[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    const std::size_t size = sizes[s];
    for (const testing_support::InputShape& shape : shapes_with_cycles()) {
      std::vector<std::int32_t> rank = testing_support::shape_values(shape, size, random);
      const std::int32_t classes = classes_of(rank);
      std::vector<std::uint32_t> line(size);
      std::vector<std::uint32_t> work(
          sort::comb_work_words(static_cast<std::int32_t>(size), classes));
      sort::WorkPool pool(1);
      const std::int64_t steps = sort::comb_ranks(
          {rank.data(), line.data(), static_cast<std::int32_t>(size), classes, work.data()}, pool);
      SCOPED_TRACE(shape.name + ", " + std::to_string(size) + " ranks");
      if (steps_of_size[s] == 0) steps_of_size[s] = steps;
      EXPECT_EQ(steps_of_size[s], steps);
      // A pass for each gap, log(n) / log(1.3) of them: 2.65 log2(n) steps a rank.
      EXPECT_LT(steps, static_cast<std::int64_t>(2.7 * std::log2(double(size)) * double(size)));
    }
  }
  // Sixteen times the ranks: sixteen times the steps and the growth of log n (1.3 here), give or
  // take the passes of the largest gaps, which are short; a quadratic cost would give 256.
  const double growth = double(steps_of_size[1]) / double(steps_of_size[0]);
  EXPECT_LT(growth, 16.0 * std::log2(160000.0) / std::log2(10000.0) * 1.1);
}

// Ranks that already ascend, or nearly: the pass of gap 1 skips over ascending stretches.
TEST(RankCombTest, NearlySortedRanks) {
  std::vector<std::int32_t> rank;
  for (std::int32_t i = 0; i < 3000; ++i) rank.push_back(i / 3);
  for (std::size_t swap_at : {std::size_t{0}, std::size_t{1000}, std::size_t{2998}}) {
    std::vector<std::int32_t> shuffled = rank;
    std::swap(shuffled[swap_at], shuffled[swap_at + 1]);
    std::swap(shuffled[swap_at / 2], shuffled[shuffled.size() - 1]);
    std::vector<std::uint32_t> line(shuffled.size());
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<std::uint32_t>(i);
    std::vector<std::int32_t> expected_rank = shuffled;
    std::vector<std::uint32_t> expected_line = line;
    reference_comb(expected_rank, expected_line);
    sort::WorkPool pool(1);
    const auto count = static_cast<std::int32_t>(line.size());
    std::vector<std::uint32_t> work(sort::comb_work_words(count, 1000));
    sort::comb_ranks({shuffled.data(), line.data(), count, 1000, work.data()}, pool);
    SCOPED_TRACE(swap_at);
    EXPECT_EQ(expected_line, line);
  }
}

}  // namespace
