#include "sort/store/order/comb_in_place.h"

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
#include "tests/line_table_builder.h"

namespace {

// comb_in_place on 32-bit and on 64-bit entries, each against comb_sort on the same table.
// Each line's text is its number; the string space ends right behind the last key.
void expect_comb_order(const std::vector<std::string>& keys, const std::string& name) {
  const testing_support::BuiltTable table = testing_support::numbered_lines(keys);
  const std::vector<std::uint32_t>& narrow = table.entries;
  const std::vector<char>& space = table.space;
  const std::vector<std::uint64_t> wide = testing_support::widened(narrow);
  const auto entries = static_cast<std::int64_t>(narrow.size());
  const auto size = static_cast<std::int64_t>(space.size());
  for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
    SCOPED_TRACE(name + ", " + std::to_string(keys.size()) + " lines, " +
                 (descending ? "descending" : "ascending"));
    std::vector<std::uint32_t> expected = narrow;
    sort::comb_sort(entries, descending, expected.data(), space.data());
    std::vector<std::uint32_t> got = narrow;
    sort::comb_in_place(entries, descending, got.data(), space.data(), size);
    ASSERT_EQ(expected, got);
    std::vector<std::uint64_t> got_wide = wide;
    sort::comb_in_place(entries, descending, got_wide.data(), space.data(), size);
    ASSERT_EQ(std::vector<std::uint64_t>(expected.begin(), expected.end()), got_wide);
  }
}

TEST(CombInPlaceTest, EveryInputShapeInTheCombOrder) {
  std::mt19937 random(2027);
  for (const testing_support::ShapeCase& c :
       testing_support::shape_cases({0, 1, 2, 3, 16, 17, 33, 3000, 20000})) {
    const std::vector<std::string> keys = testing_support::shape_keys(c, random);
    expect_comb_order(keys, c.shape.name);
  }
}

// Keys of different lengths, prefixes of each other, empty, with bytes above 0x7F, which order
// after the 7-bit ones, and with shared prefixes of lengths that put the first difference or
// the end anywhere in or across the eight-byte steps of the comparison.
TEST(CombInPlaceTest, KeysCompareAsUnsignedBytes) {
  std::mt19937 random(12);
  struct KeyKind {
    std::string alphabet;
    std::size_t prefix_up_to;  // a shared prefix of 0 to this many bytes
  };
  const KeyKind kinds[] = {{"AB", 0}, {"\x01 \x80\xFF\x7F", 0}, {"A", 0}, {"A\xC6", 30}, {"A", 30}};
  for (const KeyKind& kind : kinds) {
    for (std::size_t lines : {5, 100, 2500}) {
      std::vector<std::string> keys;
      for (std::size_t i = 0; i < lines; ++i) {
        std::string key(random() % (kind.prefix_up_to + 1), 'P');
        for (int n = static_cast<int>(random() % 6); n > 0; --n)
          key.push_back(kind.alphabet[random() % kind.alphabet.size()]);
        keys.push_back(key);
      }
      expect_comb_order(keys, "alphabet of " + std::to_string(kind.alphabet.size()) +
                                  ", prefixes up to " + std::to_string(kind.prefix_up_to));
    }
  }
  // Three lines K, K and a smaller key: the pass of gap 2 carries the first K past the second.
  expect_comb_order({"K", "K", "A"}, "K K A");
}

// The stable sort that stands for the passes of gap 1, on its own: rows in random order with
// few distinct values make the merges cut, search and rotate runs that interleave, and lines
// with equal keys must keep their order through all of it.
TEST(CombInPlaceTest, StableSortKeepsEqualKeysInOrder) {
  std::mt19937 random(99);
  for (std::size_t lines : {0, 1, 2, 15, 16, 17, 31, 33, 100, 1000, 10007}) {
    for (std::uint32_t values : {1u, 2u, 5u, 100u, 1u << 30}) {
      SCOPED_TRACE(std::to_string(lines) + " lines of " + std::to_string(values) + " values");
      std::vector<std::uint32_t> table;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;  // value, line
      for (std::uint32_t i = 0; i < lines; ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(random()) % values;
        table.push_back(i);
        table.push_back(value);
        expected.emplace_back(value, i);
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      auto after = [](const std::uint32_t* a, const std::uint32_t* b) { return a[1] > b[1]; };
      sort::in_place::stable_sort_pairs(table.data(), static_cast<std::int64_t>(lines), after);
      std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
      for (std::size_t i = 0; i < table.size(); i += 2) got.emplace_back(table[i + 1], table[i]);
      ASSERT_EQ(expected, got);
    }
  }
}

// A key that runs to the end of the string space without its zero byte ends there: nothing
// past the space is read (the sanitizers watch the allocation of its exact size), and the
// order is that of the same keys with the zero byte in place.
TEST(CombInPlaceTest, KeysEndAtTheEndOfTheStringSpace) {
  for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
           {"B", "AB", "ABC"},
           {"ABC", "AB", "ABC"},
           {"Z", ""},
           {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ"},
           {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQR"}}) {
    const testing_support::BuiltTable built = testing_support::numbered_lines(keys);
    const std::vector<std::uint32_t>& table = built.entries;
    // The same bytes without the last zero byte, in an allocation of their size.
    const std::vector<char> cut(built.space.begin(), built.space.end() - 1);
    const auto entries = static_cast<std::int64_t>(table.size());
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{1}}) {
      std::vector<std::uint32_t> expected = table;
      sort::comb_sort(entries, descending, expected.data(), built.space.data());
      std::vector<std::uint32_t> got = table;
      sort::comb_in_place(entries, descending, got.data(), cut.data(),
                          static_cast<std::int64_t>(cut.size()));
      EXPECT_EQ(expected, got) << keys[0] << ", descending " << descending;
    }
  }
}

// The key comparisons of the sort in place, counted: cycles (where the passes of gap 1 were
// quadratic) and other shapes at 16 times the lines take at most 16 times the comparisons and
// the growth of log^2 n, and never more than the passes' n log n and a little.
TEST(CombInPlaceTest, ComparisonsGrowLikeNLogSquaredN) {
  std::mt19937 random(8);
  const std::size_t sizes[] = {5000, 80000};
  std::vector<testing_support::InputShape> shapes = testing_support::plain_shapes();
  shapes.push_back(testing_support::sorted_cycle(41));
  shapes.push_back(testing_support::sorted_cycle(6));
  shapes.push_back(testing_support::reverse_cycle(92));
  shapes.push_back(testing_support::random_cycle(1000));
  for (const testing_support::InputShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    double comparisons[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
      // The key entry of each pair holds the line's value itself.
      std::vector<std::uint32_t> table;
      for (std::int32_t value : testing_support::shape_values(shape, sizes[s], random)) {
        table.push_back(static_cast<std::uint32_t>(table.size() / 2));
        table.push_back(static_cast<std::uint32_t>(value));
      }
      std::int64_t count = 0;
      auto after = [&count](const std::uint32_t* a, const std::uint32_t* b) {
        ++count;
        return a[1] > b[1];
      };
      sort::in_place::comb_pairs(table.data(), static_cast<std::int64_t>(sizes[s]), after);
      for (std::size_t i = 3; i < table.size(); i += 2) ASSERT_LE(table[i - 2], table[i]);
      comparisons[s] = static_cast<double>(count);
      // A pass for each gap above 1, log(n) / log(1.3) of them, and the merges: the passes
      // alone take up to 2.65 log2(n) comparisons a line.
      EXPECT_LT(comparisons[s], 2.7 * std::log2(double(sizes[s])) * double(sizes[s]));
    }
    const double log_growth = std::log2(80000.0) / std::log2(5000.0);
    EXPECT_LT(comparisons[1] / comparisons[0], 16.0 * log_growth * log_growth);
  }
}

}  // namespace
