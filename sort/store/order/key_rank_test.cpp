#include "sort/store/order/key_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/claim.h"
#include "tests/line_table_builder.h"

namespace {

// `start`, then up to `longest` bytes drawn from `alphabet`.
std::string random_key(std::mt19937& random, std::string start, const std::string& alphabet,
                       int longest) {
  const int length = longest == 0 ? 0 : static_cast<int>(random() % (longest + 1));
  for (int n = 0; n < length; ++n) start.push_back(alphabet[random() % alphabet.size()]);
  return start;
}

// The keys packed back to back behind an empty text each, the space ending with the last key.
testing_support::BuiltTable make_keys(const std::vector<std::string>& keys) {
  testing_support::LineTableBuilder builder;
  for (const std::string& key : keys) builder.add("", key);
  return builder.finish();
}

// The ranking of the keys: the lines in key order and the number of distinct keys.
struct KeyRanking {
  const sort::RankItem* sorted = nullptr;
  std::uint32_t classes = 0;
};

// The scratch of `items` (two for each line) as the ranking takes it: the items, then the spare.
sort::RankScratch scratch_of(std::vector<sort::RankItem>& items) {
  return {items.data(), items.data() + items.size() / sort::kRankItemsPerLine};
}

// Both steps of the ranking, as the order runs them where it completes the order at once.
KeyRanking rank_keys(const sort::LineTable& table, sort::WorkPool& pool,
                     std::vector<sort::RankItem>& scratch, const sort::RankTuning& tuning) {
  platform::ClaimedArray<sort::RankRange> ranges;
  sort::split_ranking(table, pool, scratch_of(scratch), ranges, tuning);
  sort::sort_ranges(table, pool, scratch_of(scratch), ranges, tuning);
  const auto count = static_cast<std::size_t>(table.lines);
  return {scratch.data(), sort::count_classes(scratch.data(), count, pool)};
}

int compare(const std::string& a, const std::string& b) {
  return std::strcmp(a.c_str(), b.c_str());  // unsigned bytes
}

void expect_ranked(const std::vector<std::string>& keys, const KeyRanking& ranking) {
  std::vector<bool> seen(keys.size(), false);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::uint32_t line = ranking.sorted[k].line;
    ASSERT_LT(line, keys.size());
    ASSERT_FALSE(seen[line]) << "line " << line << " twice";
    seen[line] = true;
    if (k == 0) {
      ASSERT_EQ(1u, ranking.sorted[k].starts_class);
      continue;
    }
    const int order = compare(keys[ranking.sorted[k - 1].line], keys[line]);
    ASSERT_LE(order, 0) << "out of order at " << k;
    ASSERT_EQ(order < 0 ? 1u : 0u, ranking.sorted[k].starts_class) << "at " << k;
  }
  std::set<std::string, bool (*)(const std::string&, const std::string&)> distinct(
      [](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
  distinct.insert(keys.begin(), keys.end());
  EXPECT_EQ(distinct.size(), ranking.classes);
}

// Every method of the ranking on the same key sets: comparison sorts alone (the default sizes
// at these counts), radix splits down to single items in one thread, splits shared among
// threads down to single items, and shared splits at sampled words.
TEST(KeyRankTest, OrdersAndMarksEqualKeys) {
  std::mt19937 random(99);
  struct Shape {
    const char* name;
    std::string alphabet;
    int longest;
    std::string prefix;
  };
  const Shape shapes[] = {
      {"few bytes", "AB", 5, ""},
      {"high and low bytes", "\x01\x80\xFF ", 4, ""},
      {"shared prefix of 11", "XYZ", 12, "PREFIX-0123"},
      {"one letter, prefixes", "A", 40, ""},
      {"all equal", "", 0, "SAME KEY FOR EVERY LINE"},
      {"distinct", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, ""},
      // As zero-padded numbers give: most keys share their first words, and the first byte
      // that differs leaves most of them in one bucket.
      {"zero-padded", "000000000000123456789", 14, "+0000000"},
  };
  const sort::RankTuning tunings[] = {{},           {1, 1, 1},    {4, 3, 8}, {1, 1, 1u << 30},
                                      {1, 1, 1, 1}, {4, 3, 8, 16}};
  for (const Shape& shape : shapes) {
    for (std::size_t count : {1, 2, 5, 40, 700, 2500}) {
      std::vector<std::string> keys;
      for (std::size_t i = 0; i < count; ++i) {
        keys.push_back(random_key(random, shape.prefix, shape.alphabet, shape.longest));
      }
      testing_support::BuiltTable made = make_keys(keys);
      const sort::LineTable table = testing_support::table_view(made, made.entries.data());
      std::vector<sort::RankItem> scratch(sort::kRankItemsPerLine * count);
      for (const sort::RankTuning& tuning : tunings) {
        for (int threads : {1, 3}) {
          SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) +
                       " keys, split above " + std::to_string(tuning.split_above) +
                       ", shared above " + std::to_string(tuning.shared_above) +
                       ", sampled above " + std::to_string(tuning.sample_above) + ", " +
                       std::to_string(threads) + " threads");
          sort::WorkPool pool(threads);
          expect_ranked(keys, rank_keys(table, pool, scratch, tuning));
        }
      }
    }
  }
}

// The sort ranks runs of up to 2^31 - 1 lines (more are sorted in place): an item keeps the
// number of every line of such a run beside its class mark, the largest included.
TEST(KeyRankTest, AnItemHoldsEveryLineNumberOfARankedRun) {
  const std::uint32_t largest = std::numeric_limits<std::int32_t>::max() - 1;
  for (const std::uint32_t line : {std::uint32_t{0}, std::uint32_t{1} << 30, largest}) {
    for (const std::uint32_t mark : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(line) + ", mark " + std::to_string(mark));
      const sort::RankItem item{~std::uint64_t{0}, line, mark};
      EXPECT_EQ(line, item.line);
      EXPECT_EQ(mark, item.starts_class);
      EXPECT_EQ(~std::uint64_t{0}, item.word);
    }
  }
}

// The shared split claims its lists as it goes; whichever claim is refused, and however far the
// split had come, the ranking is complete and right: the whole is then sorted by one thread.
TEST(KeyRankTest, RefusedListsLeaveTheRankingWhole) {
  std::mt19937 random(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string key = "+0000";
    for (int n = static_cast<int>(random() % 9); n > 0; --n) key.push_back("0129"[random() % 4]);
    keys.push_back(key);
  }
  testing_support::BuiltTable made = make_keys(keys);
  const sort::LineTable table = testing_support::table_view(made, made.entries.data());
  std::vector<sort::RankItem> scratch(sort::kRankItemsPerLine * keys.size());
  const sort::RankTuning tuning{16, 8, 64, 128};
  sort::WorkPool pool(3);
  const std::int64_t before = platform::claims_made();
  expect_ranked(keys, rank_keys(table, pool, scratch, tuning));
  const std::int64_t claims = platform::claims_made() - before;
  ASSERT_GT(claims, 2);
  for (std::int64_t n = 1; n <= claims; ++n) {
    for (const bool all_after : {false, true}) {
      SCOPED_TRACE("claim " + std::to_string(n) + (all_after ? " and every one after" : ""));
      platform::fail_claim_at(n, all_after);
      const KeyRanking ranking = rank_keys(table, pool, scratch, tuning);
      platform::fail_claim_at(0);
      expect_ranked(keys, ranking);
    }
  }
}

}  // namespace

namespace {

// The ranking in steps, as the output that runs beside it takes it: the ranges of the split
// lie in key order, one after another over every item, and once each is sorted the items are
// the ranking, whether each is sorted with the scratch's second half or in place, which writes
// nothing beyond the range's items. The shapes reach the split by the first byte (its buckets
// then sorted, some of them small enough to be sorted by comparison alone, some whose keys
// agree in their first eight bytes) and the shared split that follows where the first bytes
// do not split the keys.
TEST(KeyRankTest, RangesCoverTheItemsInKeyOrder) {
  std::mt19937 random(2718);
  struct Shape {
    const char* name;
    std::string firsts;  // the first byte of every key, drawn from these
    std::string middle;  // then these bytes
    std::string alphabet;
    int longest;
  };
  const Shape shapes[] = {
      {"first bytes differ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", "abc", 6},
      {"eight bytes agree behind the first", "AMZ", "0123456", "XY", 3},
      {"one first byte", "Q", "", "ABCDEFGH", 5},
      {"two first bytes, keys end", "\x01\xFF", "", "", 0},
      {"first bytes, long equal tails", "\x80\x81", "SAME-TAIL-OF-SIXTEEN", "", 0},
  };
  const sort::RankTuning tunings[] = {{}, {4, 3, 8, 16}, {1, 1, 1, 1}, {64, 8, 40, 1u << 30}};
  for (const Shape& shape : shapes) {
    for (std::size_t count : {1, 2, 3, 40, 700, 2500}) {
      std::vector<std::string> keys;
      for (std::size_t i = 0; i < count; ++i) {
        const std::string first(1, shape.firsts[random() % shape.firsts.size()]);
        keys.push_back(random_key(random, first + shape.middle, shape.alphabet, shape.longest));
      }
      testing_support::BuiltTable made = make_keys(keys);
      const sort::LineTable table = testing_support::table_view(made, made.entries.data());
      std::vector<sort::RankItem> scratch(sort::kRankItemsPerLine * count);
      for (const sort::RankTuning& tuning : tunings) {
        for (int threads : {1, 2, 3, 8}) {
          const bool in_place = threads % 2 == 0;
          SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) +
                       " keys, split above " + std::to_string(tuning.split_above) + ", " +
                       std::to_string(threads) + " threads" + (in_place ? ", in place" : ""));
          sort::WorkPool pool(threads);
          platform::ClaimedArray<sort::RankRange> ranges;
          sort::split_ranking(table, pool, scratch_of(scratch), ranges, tuning);
          ASSERT_FALSE(ranges.empty());
          std::size_t at = 0;
          for (const sort::RankRange& range : ranges) {
            ASSERT_EQ(at, range.begin);
            ASSERT_LT(range.begin, range.end);
            at = range.end;
          }
          ASSERT_EQ(count, at);
          if (threads == 1) {
            EXPECT_EQ(1u, ranges.size());
          }
          // The ranges in an order of their own, as the output's schedule may take them.
          const sort::RankItem marker{0x5A5A5A5A5A5A5A5Aull, 12345, 1};
          if (in_place)
            std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(count), scratch.end(), marker);
          for (std::size_t k = ranges.size(); k > 0; --k) {
            if (in_place) {
              sort::sort_range(table, {scratch.data()}, ranges[k - 1], tuning);
            } else {
              sort::sort_range(table, scratch_of(scratch), ranges[k - 1], tuning);
            }
          }
          expect_ranked(keys, {scratch.data(), sort::count_classes(scratch.data(), count, pool)});
          if (in_place) {
            const bool untouched = std::all_of(scratch.begin() + static_cast<std::ptrdiff_t>(count),
                                               scratch.end(), [&](const sort::RankItem& item) {
                                                 return item.word == marker.word &&
                                                        item.line == marker.line &&
                                                        item.starts_class == marker.starts_class;
                                               });
            EXPECT_TRUE(untouched) << "an in-place sort wrote past the items";
          }
        }
      }
    }
  }
}

// Where the keys' first bytes spread them into buckets that each thread can sort alone, the
// split is one pass that writes every item once, straight into its bucket: with the ranges'
// sorts in place the ranking writes only the items, the first half of its scratch, so that
// with the output's buffers in its last 4 bytes a line the sort writes at most 16 of its 24.
TEST(KeyRankTest, FirstBytesThatSpreadTheKeysLeaveTheScratchsSecondHalfUnwritten) {
  std::mt19937 random(1618);
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) {
    keys.push_back(random_key(random, std::string(1, static_cast<char>(0x21 + i % 200)), "abc", 8));
  }
  testing_support::BuiltTable made = make_keys(keys);
  const sort::LineTable table = testing_support::table_view(made, made.entries.data());
  const std::size_t count = keys.size();
  std::vector<sort::RankItem> scratch(sort::kRankItemsPerLine * count);
  const sort::RankItem marker{0x5A5A5A5A5A5A5A5Aull, 12345, 1};
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::fill(scratch.begin(), scratch.end(), marker);
    sort::WorkPool pool(threads);
    platform::ClaimedArray<sort::RankRange> ranges;
    sort::split_ranking(table, pool, scratch_of(scratch), ranges);
    EXPECT_GT(ranges.size(), 100u);
    pool.run(ranges.size(),
             [&](std::size_t range) { sort::sort_range(table, {scratch.data()}, ranges[range]); });
    expect_ranked(keys, {scratch.data(), sort::count_classes(scratch.data(), count, pool)});
    const auto unwritten = [&](const sort::RankItem& item) {
      return item.word == marker.word && item.line == marker.line &&
             item.starts_class == marker.starts_class;
    };
    EXPECT_TRUE(
        std::all_of(scratch.begin() + static_cast<std::ptrdiff_t>(count), scratch.end(), unwritten))
        << "the split wrote the scratch's second half";
  }
}

// Whichever claim of the steps is refused, they still leave ranges over every item, or none,
// and the ranking is whole.
TEST(KeyRankTest, RefusedClaimsLeaveTheRangesWhole) {
  std::mt19937 random(11);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string key(1, "ABC+"[random() % 4]);
    for (int n = static_cast<int>(random() % 9); n > 0; --n) key.push_back("0129"[random() % 4]);
    keys.push_back(key);
  }
  testing_support::BuiltTable made = make_keys(keys);
  const sort::LineTable table = testing_support::table_view(made, made.entries.data());
  std::vector<sort::RankItem> scratch(sort::kRankItemsPerLine * keys.size());
  const sort::RankTuning tunings[] = {{16, 8, 64, 128}, {16, 8, 2000, 128}};
  sort::WorkPool pool(3);
  for (const sort::RankTuning& tuning : tunings) {
    const std::int64_t before = platform::claims_made();
    {
      platform::ClaimedArray<sort::RankRange> ranges;
      sort::split_ranking(table, pool, scratch_of(scratch), ranges, tuning);
    }
    const std::int64_t claims = platform::claims_made() - before;
    ASSERT_GT(claims, 1);
    for (std::int64_t n = 1; n <= claims; ++n) {
      for (const bool all_after : {false, true}) {
        SCOPED_TRACE("shared above " + std::to_string(tuning.shared_above) + ", claim " +
                     std::to_string(n) + (all_after ? " and every one after" : ""));
        platform::ClaimedArray<sort::RankRange> ranges;
        platform::fail_claim_at(n, all_after);
        sort::split_ranking(table, pool, scratch_of(scratch), ranges, tuning);
        platform::fail_claim_at(0);
        const std::size_t count = keys.size();
        if (ranges.empty()) {
          sort::sort_range(table, scratch_of(scratch), {0, count, 0}, tuning);
        } else {
          std::size_t at = 0;
          for (const sort::RankRange& range : ranges) {
            ASSERT_EQ(at, range.begin);
            at = range.end;
            sort::sort_range(table, scratch_of(scratch), range, tuning);
          }
          ASSERT_EQ(count, at);
        }
        expect_ranked(keys, {scratch.data(), sort::count_classes(scratch.data(), count, pool)});
      }
    }
  }
}

}  // namespace
