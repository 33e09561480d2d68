#include "sort/store/order/ordered_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sort/store/order/comb_sort.h"
#include "tests/input_shapes.h"
#include "tests/line_table_builder.h"
#include "tests/ordered_table.h"

namespace {

using testing_support::BuiltTable;
using testing_support::numbered_lines;
using testing_support::table_view;
using testing_support::widened;

// The tables hold each line's number as its text; the string space ends right behind the last
// key, so that nothing past it can be read without the sanitizers noticing.
std::vector<std::uint32_t> comb_order(const std::vector<std::string>& keys,
                                      std::int16_t descending) {
  BuiltTable table = numbered_lines(keys);
  sort::comb_sort(static_cast<std::int32_t>(table.entries.size()), descending, table.entries.data(),
                  table.space.data());
  return table.entries;
}

std::vector<std::uint32_t> fast_order(const std::vector<std::string>& keys, std::int16_t descending,
                                      int threads) {
  BuiltTable table = numbered_lines(keys);
  sort::WorkPool pool(threads);
  testing_support::order_table(table_view(table, table.entries.data()), descending, pool);
  return table.entries;
}

// Keys drawn from a few byte values and lengths, so that equal keys, keys that are prefixes of
// each other and keys sharing long prefixes are common.
struct KeyShape {
  const char* name;
  std::string alphabet;
  int shortest;
  int longest;
  std::string common_prefix;
};

std::vector<std::string> random_keys(std::mt19937& random, std::size_t count,
                                     const KeyShape& shape) {
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> length(shape.shortest, shape.longest);
  std::uniform_int_distribution<std::size_t> letter(0, shape.alphabet.size() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::string key = shape.common_prefix;
    for (int n = length(random); n > 0; --n) key.push_back(shape.alphabet[letter(random)]);
    keys.push_back(key);
  }
  return keys;
}

const KeyShape kShapes[] = {
    {"two letters, short", "AB", 0, 4, ""},
    {"blank-line bytes and high bytes", "\x01 \x80\xFF\x7F", 0, 3, ""},
    {"long shared prefix", "XY", 7, 10, "ABCDEFGHIJKLMNOPQRSTU"},
    {"prefixes of each other", "A", 0, 30, ""},
    {"printable, distinct", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !~", 12, 40, ""},
    {"mostly distinct, a few ties", "ABCD", 6, 9, ""},
    {"longest keys", "\xC6\xCF+", 126, 134, ""},
    {"all equal", "Q", 20, 20, ""},
    {"all empty", "Q", 0, 0, ""},
};

TEST(OrderedLinesTest, SamePermutationAsCombSort) {
  std::mt19937 random(20240611);
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 7, 12, 13, 25, 100, 1000, 4099, 6000};
  for (const KeyShape& shape : kShapes) {
    for (std::size_t size : sizes) {
      const std::vector<std::string> keys = random_keys(random, size, shape);
      for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
        const std::vector<std::uint32_t> expected = comb_order(keys, descending);
        for (int threads : {1, 3, 8}) {
          SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " lines, " +
                       (descending ? "descending" : "ascending") + ", " + std::to_string(threads) +
                       " threads");
          ASSERT_EQ(expected, fast_order(keys, descending, threads));
        }
      }
    }
  }
}

// The shapes of input, and cycles of every length up to 100, at sizes where the passes of gap 1
// would have run long: the comb sort's order exactly, in both directions, with 1 to 8 threads.
TEST(OrderedLinesTest, EveryInputShapeInTheCombOrder) {
  std::mt19937 random(977);
  for (const testing_support::ShapeCase& c :
       testing_support::shape_cases({2, 3, 17, 3000, 20000})) {
    const std::vector<std::string> keys = testing_support::shape_keys(c, random);
    const BuiltTable table = numbered_lines(keys);
    const auto entries = static_cast<std::int32_t>(table.entries.size());
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
      std::vector<std::uint32_t> expected = table.entries;
      sort::comb_sort(entries, descending, expected.data(), table.space.data());
      for (int threads : {1, 2, 5, 8}) {
        SCOPED_TRACE(c.shape.name + ", " + std::to_string(c.lines) + " lines, " +
                     (descending ? "descending" : "ascending") + ", " + std::to_string(threads) +
                     " threads");
        ASSERT_EQ(expected, fast_order(keys, descending, threads));
      }
    }
  }
}

// The same sort over 64-bit entries, for a string space beyond 32-bit offsets.
std::vector<std::uint32_t> fast_order_wide(const std::vector<std::string>& keys,
                                           std::int16_t descending, int threads) {
  const BuiltTable table = numbered_lines(keys);
  std::vector<std::uint64_t> wide = widened(table.entries);
  sort::WorkPool pool(threads);
  testing_support::order_table(table_view(table, wide.data()), descending, pool);
  return std::vector<std::uint32_t>(wide.begin(), wide.end());
}

TEST(OrderedLinesTest, WideEntriesGiveTheSameOrder) {
  std::mt19937 random(64);
  for (const KeyShape& shape : kShapes) {
    for (std::size_t size : {0, 2, 13, 1000, 6000}) {
      const std::vector<std::string> keys = random_keys(random, size, shape);
      for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " lines");
        const std::vector<std::uint32_t> expected = comb_order(keys, descending);
        EXPECT_EQ(expected, fast_order_wide(keys, descending, 3));
        // The comb sort over wide entries, as the fast sort runs it without scratch memory.
        const BuiltTable table = numbered_lines(keys);
        std::vector<std::uint64_t> wide = widened(table.entries);
        sort::comb_sort(static_cast<std::int64_t>(wide.size()), descending, wide.data(),
                        table.space.data());
        EXPECT_EQ(expected, std::vector<std::uint32_t>(wide.begin(), wide.end()));
      }
    }
  }
}

TEST(OrderedLinesTest, SmallCasesWithEqualKeys) {
  // Three lines K, K and a smaller key: the first pass (gap 2) exchanges lines 0 and 2, so the
  // second K comes before the first.
  const std::vector<std::vector<std::string>> cases = {
      {"K", "K", "A"}, {"B", "A"}, {"A", "A", "A", "A"}, {"", "A", ""}, {"\x80", "\x7F", "\x80"}};
  for (const std::vector<std::string>& keys : cases) {
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{1}}) {
      SCOPED_TRACE(std::to_string(keys.size()) + " keys, descending " + std::to_string(descending));
      EXPECT_EQ(comb_order(keys, descending), fast_order(keys, descending, 2));
    }
  }
}

// A thread takes part for each lines_per_thread lines, one at least and the run's at most.
TEST(OrderedLinesTest, ThreadsAreBoundedByTheInput) {
  const sort::SortPlan plan;
  const std::int64_t each = plan.lines_per_thread;
  EXPECT_EQ(1, sort::sort_threads(plan, 8, 0));
  EXPECT_EQ(1, sort::sort_threads(plan, 8, each / 2));
  EXPECT_EQ(1, sort::sort_threads(plan, 8, 2 * each - 1));
  EXPECT_EQ(2, sort::sort_threads(plan, 8, 2 * each));
  EXPECT_EQ(7, sort::sort_threads(plan, 8, 8 * each - 1));
  EXPECT_EQ(8, sort::sort_threads(plan, 8, 8 * each));
  EXPECT_EQ(8, sort::sort_threads(plan, 8, 1 << 30));
  EXPECT_EQ(8, sort::sort_threads(plan, 8, std::int64_t{1} << 40));
  EXPECT_EQ(1, sort::sort_threads(plan, 1, 1 << 30));
  sort::SortPlan small;
  small.lines_per_thread = 10;
  EXPECT_EQ(3, sort::sort_threads(small, 8, 35));
}

}  // namespace

namespace {

// The comb sort's order of `keys` as the lines at each position.
std::vector<std::size_t> comb_lines(const std::vector<std::string>& keys, std::int16_t descending) {
  const BuiltTable table = numbered_lines(keys);
  const std::vector<std::uint32_t> entries = comb_order(keys, descending);
  std::vector<std::size_t> lines;
  for (std::size_t k = 0; k < entries.size(); k += 2) {
    lines.push_back(std::stoul(std::string(table.space.data() + entries[k])));
  }
  return lines;
}

// Sizes at which a few hundred lines split into many ranges among three threads, and the comb
// shares its passes.
sort::SortPlan small_plan() {
  sort::SortPlan plan;
  plan.ranking = {4, 3, 8, 16};
  plan.shared_rank_count = 64;
  plan.scratch_known = std::int64_t{1} << 40;  // no look at the system's figures
  return plan;
}

const std::uint8_t kMarker = 0xA5;

bool holds_only_marker(const sort::MemoryRegion& memory) {
  for (std::size_t i = 0; i < memory.size; ++i) {
    if (static_cast<std::uint8_t>(memory.bytes[i]) != kMarker) return false;
  }
  return true;
}

// The order handed over before it is complete, taken a range at a time as the output takes it,
// or finished at once: after every step the positions it calls ready hold their final lines,
// and the memory lent to the output is never written; once finished, every position holds its
// line, and the memory it then lends lies outside what the order is read from. So with one
// thread, where the order is complete at once.
TEST(OrderedLinesTest, ReadyPositionsAreFinalAndTheLentMemoryIsLeftAlone) {
  std::mt19937 random(515);
  const sort::SortPlan plan = small_plan();
  for (const KeyShape& shape : kShapes) {
    for (std::size_t size : {2, 3, 700, 3001}) {
      const std::vector<std::string> keys = random_keys(random, size, shape);
      for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
        const std::vector<std::size_t> expected = comb_lines(keys, descending);
        for (const auto& [threads, steps] : {std::pair{1, false}, {3, true}, {3, false}}) {
          SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " lines, " +
                       (descending ? "descending" : "ascending") + ", " + std::to_string(threads) +
                       " threads" + (steps ? ", in steps" : ""));
          BuiltTable table = numbered_lines(keys);
          sort::WorkPool pool(threads);
          sort::OrderedLines ordered =
              sort::order_lines(table_view(table, table.entries.data()), descending, pool, plan);
          ASSERT_EQ(size, ordered.lines());
          const sort::MemoryRegion share = ordered.lend_to_output();
          ASSERT_GE(share.size, 4 * size);
          std::fill(share.bytes, share.bytes + share.size, static_cast<char>(kMarker));
          if (threads == 1) {
            EXPECT_TRUE(ordered.complete());
          }
          std::size_t ready = ordered.ready();
          while (steps && !ordered.complete() && ordered.sort_next_range()) {
            ASSERT_GE(ordered.ready(), ready);
            ready = ordered.ready();
            ASSERT_LE(ready, size);
            for (std::size_t k = 0; k < ready; ++k) {
              ASSERT_EQ(expected[k], ordered.order().line_at(k)) << "position " << k;
            }
          }
          EXPECT_EQ(steps || ordered.complete(), ordered.ranges_sorted());
          ordered.finish();
          EXPECT_TRUE(ordered.complete());
          EXPECT_EQ(size, ordered.ready());
          EXPECT_TRUE(holds_only_marker(share)) << "the order wrote in the output's share";
          const sort::MemoryRegion free = ordered.lend_to_output();
          ASSERT_GE(free.size, share.size);
          std::fill(free.bytes, free.bytes + free.size, static_cast<char>(kMarker));
          for (std::size_t k = 0; k < size; ++k) {
            ASSERT_EQ(expected[k], ordered.order().line_at(k)) << "position " << k;
          }
        }
      }
    }
  }
}

// Without the scratch the table's own pairs are put in the comb order, which is then the
// order, and no memory is lent.
TEST(OrderedLinesTest, WithoutScratchTheTableIsSortedInPlace) {
  std::mt19937 random(16);
  sort::SortPlan plan = small_plan();
  plan.scratch = false;
  const std::vector<std::string> keys = random_keys(random, 3001, kShapes[0]);
  for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
    BuiltTable table = numbered_lines(keys);
    sort::WorkPool pool(3);
    sort::OrderedLines ordered =
        sort::order_lines(table_view(table, table.entries.data()), descending, pool, plan);
    EXPECT_TRUE(ordered.complete());
    EXPECT_EQ(nullptr, ordered.lend_to_output().bytes);
    EXPECT_EQ(0u, ordered.order().line_at(17) - 17);  // the table's own order
    EXPECT_EQ(comb_order(keys, descending), table.entries);
  }
}

}  // namespace
