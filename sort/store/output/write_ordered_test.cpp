#include "sort/store/output/write_ordered.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/claim.h"
#include "platform/text_stream.h"
#include "sort/store/order/comb_sort.h"
#include "tests/fake_stream.h"
#include "tests/input_shapes.h"
#include "tests/line_table_builder.h"
#include "tests/memory_streams.h"

namespace {

using testing_support::BuiltTable;

// Each line's text is its number and a few bytes more, so that the bytes written show the
// order of the lines and not only the order of their keys.
BuiltTable make_table(const std::vector<std::string>& keys) {
  testing_support::LineTableBuilder builder;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string text = "line ";
    text += std::to_string(i);
    text.append(i % 5, '.');
    builder.add(text, keys[i]);
  }
  return builder.finish();
}

// The comb sort's order of the table, written one line after another.
std::string expected_bytes(const BuiltTable& table, std::int16_t descending) {
  std::vector<std::uint32_t> entries = table.entries;
  sort::comb_sort(static_cast<std::int64_t>(entries.size()), descending, entries.data(),
                  table.space.data());
  std::string bytes;
  for (std::size_t i = 0; i < table.lines(); ++i) {
    bytes += table.space.data() + entries[2 * i];
    bytes += '\n';
  }
  return bytes;
}

sort::OutputLayout layout_of(std::size_t stretch_lines, std::size_t buffer_bytes) {
  sort::OutputLayout layout;
  layout.stretch_lines = stretch_lines;
  layout.buffer_bytes = buffer_bytes;
  layout.line_end = "\n";
  return layout;
}

sort::SortPlan plan_of(const sort::RankTuning& ranking, std::int32_t shared_rank_count) {
  sort::SortPlan plan;
  plan.ranking = ranking;
  plan.shared_rank_count = shared_rank_count;
  plan.scratch_known = std::int64_t{1} << 40;  // no look at the system's figures
  return plan;
}

// One pool for each thread count, shared by the cases, so that their threads start once.
sort::WorkPool& pool_of(int threads) {
  static sort::WorkPool one(1), two(2), three(3), five(5), eight(8);
  sort::WorkPool* const pools[] = {&one, &one, &two, &three, &five, &five, &five, &eight, &eight};
  return *pools[std::min(threads, 8)];
}

// The run's two steps: the order, then the output.
void write_in_order(const sort::LineTable& table, std::int16_t descending,
                    platform::TextOutput& output, sort::WorkPool& pool, const sort::SortPlan& plan,
                    const sort::OutputLayout& layout) {
  sort::OrderedLines ordered = sort::order_lines(table, descending, pool, plan);
  sort::write_ordered_lines(ordered, output, pool, layout);
}

template <typename Entry>
std::string written(const BuiltTable& table, std::vector<Entry> entries, std::int16_t descending,
                    int threads, const sort::SortPlan& plan, const sort::OutputLayout& layout) {
  std::string bytes;
  platform::TextOutput output = testing_support::output_to_text(bytes, 64);
  sort::WorkPool& pool = pool_of(threads);
  write_in_order(testing_support::table_view(table, entries.data()), descending, output, pool, plan,
                 layout);
  EXPECT_TRUE(platform::flush_output(output));
  return bytes;
}

// Keys drawn so that the pieces of the ranking, and the front that the output follows, meet
// every case: distinct keys, repeats everywhere, one repeat at the bottom, in the middle or at
// the top of the order, keys that agree in their first 8 or 16 bytes, keys that are prefixes
// of each other, and all keys equal.
std::vector<std::string> keys_of(const std::string& shape, std::size_t count,
                                 std::mt19937& random) {
  std::vector<std::string> keys;
  const auto letters = [&](std::size_t n, const std::string& alphabet) {
    std::string key;
    for (std::size_t i = 0; i < n; ++i) key.push_back(alphabet[random() % alphabet.size()]);
    return key;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::string key;
    if (shape == "distinct") {
      key = letters(1, "ABCDEFGHIJKLMNOP");
      key += std::to_string(i * 7919 % 100003);
      key += '#';
      key += std::to_string(i);
    } else if (shape == "repeats") {
      key = letters(1 + random() % 3, "AB");
    } else if (shape == "8 bytes equal") {
      key = letters(1, "KLM");
      key += "ABCDEFG";
      key += letters(1 + random() % 2, "XYZ");
      key += std::to_string(i);
    } else if (shape == "16 bytes equal") {
      key = "0123456789ABCDEF";
      key += letters(random() % 3, "\x01\x80\xFF");
    } else if (shape == "prefixes") {
      key.assign(random() % 30, 'A');
    } else if (shape == "all equal") {
      key = "SAME";
    } else {
      key = letters(1, "CDEFGHIJ");
      key += std::to_string(i);
    }
    keys.push_back(key);
  }
  // One key twice: at the bottom, in the middle or at the top of the key order.
  if (shape == "one repeat, bottom" && count > 1) keys[count / 2] = keys[count - 1] = "A";
  if (shape == "one repeat, middle" && count > 1) keys[0] = keys[count - 1] = "F5";
  if (shape == "one repeat, top" && count > 1) keys[1] = keys[count / 3] = "ZZZ";
  return keys;
}

const char* const kShapes[] = {
    "distinct",       "repeats",   "8 bytes equal",      "16 bytes equal",
    "prefixes",       "all equal", "one repeat, bottom", "one repeat, middle",
    "one repeat, top"};

// The usual sizes, and sizes so small that the ranking splits into many pieces and the output
// into many stretches, in buffers that hold less than a stretch or less than a line.
const sort::SortPlan kPlans[] = {plan_of({}, 1 << 18), plan_of({4, 8, 16, 64}, 64),
                                 plan_of({1, 1, 1, 1}, 2), plan_of({2, 3, 50, 1u << 30}, 16)};
const sort::OutputLayout kLayouts[] = {layout_of(2048, 2048 * 136), layout_of(7, 300),
                                       layout_of(1, 136), layout_of(3, 40), layout_of(64, 4096)};

// The pairs of plans and layouts that the cases run with.
struct Sizes {
  const sort::SortPlan& plan;
  const sort::OutputLayout& layout;
};
const Sizes kSizes[] = {{kPlans[0], kLayouts[0]}, {kPlans[1], kLayouts[1]},
                        {kPlans[2], kLayouts[2]}, {kPlans[3], kLayouts[3]},
                        {kPlans[1], kLayouts[4]}, {kPlans[0], kLayouts[3]}};

TEST(WriteOrderedLines, WritesTheCombSortsOrder) {
  std::mt19937 random(4242);
  for (const char* shape : kShapes) {
    for (std::size_t count : {0, 1, 2, 3, 5, 64, 65, 700, 3001}) {
      const BuiltTable table = make_table(keys_of(shape, count, random));
      for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
        const std::string expected = expected_bytes(table, descending);
        for (const Sizes& sizes : kSizes) {
          for (int threads : {1, 2, 5}) {
            SCOPED_TRACE(std::string(shape) + ", " + std::to_string(count) + " lines, " +
                         (descending ? "descending" : "ascending") + ", split above " +
                         std::to_string(sizes.plan.ranking.split_above) + ", " +
                         std::to_string(sizes.layout.stretch_lines) + " lines a stretch, " +
                         std::to_string(threads) + " threads");
            ASSERT_TRUE(written(table, table.entries, descending, threads, sizes.plan,
                                sizes.layout) == expected);
          }
        }
      }
    }
  }
}

// The input shapes of the sort tests, cycles included, with the usual and with tiny sizes.
TEST(WriteOrderedLines, EveryInputShape) {
  std::mt19937 random(31);
  for (const testing_support::ShapeCase& c : testing_support::shape_cases({2, 3, 17, 20000})) {
    const BuiltTable table = make_table(testing_support::shape_keys(c, random));
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
      const std::string expected = expected_bytes(table, descending);
      for (int threads : {1, 4}) {
        SCOPED_TRACE(c.shape.name + ", " + std::to_string(c.lines) + " lines, " +
                     std::to_string(threads) + " threads");
        ASSERT_TRUE(written(table, table.entries, descending, threads, kPlans[0], kLayouts[0]) ==
                    expected);
        ASSERT_TRUE(written(table, table.entries, descending, threads, kPlans[1], kLayouts[1]) ==
                    expected);
      }
    }
  }
}

TEST(WriteOrderedLines, WideEntriesGiveTheSameBytes) {
  std::mt19937 random(64);
  for (const char* shape : {"distinct", "repeats", "one repeat, middle", "all equal"}) {
    const BuiltTable table = make_table(keys_of(shape, 2500, random));
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
      const std::string expected = expected_bytes(table, descending);
      for (const sort::SortPlan& plan : kPlans) {
        for (int threads : {1, 3}) {
          SCOPED_TRACE(std::string(shape) + ", " + std::to_string(threads) + " threads");
          EXPECT_TRUE(written(table, testing_support::widened(table.entries), descending, threads,
                              plan, kLayouts[1]) == expected);
        }
      }
    }
  }
}

// A run whose process has the memory orders in its scratch and writes the lines through the
// order it finds there: the table's pairs stay as the store wrote them, and no pass of the comb
// moves them.
TEST(WriteOrderedLines, WithMemoryForTheScratchTheTableIsNotRewritten) {
  std::mt19937 random(6);
  sort::SortPlan plan;  // as a run makes it, with the memory it found left at its start
  plan.scratch_known = std::int64_t{1} << 40;
  for (const char* shape : {"distinct", "repeats"}) {
    const BuiltTable table = make_table(keys_of(shape, 3000, random));
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
      for (int threads : {1, 3}) {
        SCOPED_TRACE(std::string(shape) + ", " + std::to_string(threads) + " threads" +
                     (descending != 0 ? ", descending" : ""));
        std::string bytes;
        platform::TextOutput output = testing_support::output_to_text(bytes, 64);
        std::vector<std::uint32_t> entries = table.entries;
        write_in_order(testing_support::table_view(table, entries.data()), descending, output,
                       pool_of(threads), plan, kLayouts[1]);
        EXPECT_TRUE(platform::flush_output(output));
        EXPECT_TRUE(bytes == expected_bytes(table, descending));
        EXPECT_TRUE(entries == table.entries) << "the table was sorted in place";
      }
    }
  }
}

// Without the scratch the table is sorted in place and written as it then stands.
TEST(WriteOrderedLines, WithoutScratchTheSameBytes) {
  std::mt19937 random(5);
  const BuiltTable table = make_table(keys_of("repeats", 3000, random));
  sort::SortPlan plan = kPlans[1];
  plan.scratch = false;
  for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
    EXPECT_TRUE(written(table, table.entries, descending, 3, plan, kLayouts[1]) ==
                expected_bytes(table, descending));
  }
}

// Whichever claim is refused, and whether every one after it is refused too, the bytes are
// the same: the scratch, the ranking's lists, the output's lists and buffers.
TEST(WriteOrderedLines, RefusedClaimsGiveTheSameBytes) {
  std::mt19937 random(77);
  for (const char* shape : {"distinct", "one repeat, middle"}) {
    const BuiltTable table = make_table(keys_of(shape, 4000, random));
    for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
      const std::string expected = expected_bytes(table, descending);
      for (int threads : {1, 3}) {
        const std::int64_t before = platform::claims_made();
        ASSERT_TRUE(written(table, table.entries, descending, threads, kPlans[1], kLayouts[1]) ==
                    expected);
        const std::int64_t claims = platform::claims_made() - before;
        ASSERT_GT(claims, 1);
        for (std::int64_t n = 1; n <= claims; ++n) {
          for (bool all_after : {false, true}) {
            SCOPED_TRACE(std::string(shape) + ", " + std::to_string(threads) + " threads, claim " +
                         std::to_string(n) + (all_after ? " and after" : ""));
            std::string bytes;
            platform::TextOutput output = testing_support::output_to_text(bytes, 64);
            sort::WorkPool& pool = pool_of(threads);
            std::vector<std::uint32_t> entries = table.entries;
            platform::fail_claim_at(n, all_after);
            write_in_order(testing_support::table_view(table, entries.data()), descending, output,
                           pool, kPlans[1], kLayouts[1]);
            platform::fail_claim_at(0);
            EXPECT_TRUE(platform::flush_output(output));
            EXPECT_TRUE(bytes == expected);
          }
        }
      }
    }
  }
}

// A write that fails ends the output there, also while the sort goes on: what arrived is the
// output's beginning, and nothing is tried after it.
TEST(WriteOrderedLines, FirstWriteErrorStopsTheOutput) {
  std::mt19937 random(8);
  for (const char* shape : {"distinct", "one repeat, middle"}) {
    const BuiltTable table = make_table(keys_of(shape, 20000, random));
    const std::string expected = expected_bytes(table, 0);
    for (int threads : {1, 2, 8}) {
      for (std::size_t capacity : {std::size_t{0}, std::size_t{1000}, expected.size() / 2}) {
        SCOPED_TRACE(std::string(shape) + ", " + std::to_string(threads) +
                     " threads, fails after " + std::to_string(capacity));
        testing_support::FakeStream stream;
        stream.most_per_write = 4096;
        stream.capacity = capacity;
        testing_support::FakeStreamScope scope(stream);
        platform::TextOutput output = testing_support::output_to_fake(100);
        sort::WorkPool& pool = pool_of(threads);
        std::vector<std::uint32_t> entries = table.entries;
        write_in_order(testing_support::table_view(table, entries.data()), 0, output, pool,
                       kPlans[1], kLayouts[1]);
        EXPECT_FALSE(platform::flush_output(output));
        EXPECT_EQ(ENOSPC, platform::write_error(output));
        EXPECT_TRUE(stream.received == expected.substr(0, capacity));
        EXPECT_EQ(0u, stream.writes_after_failure);
      }
    }
  }
}

// Keys read from the texts (window keys), as the store keeps them for the usual runs.
TEST(WriteOrderedLines, WindowKeysGiveTheSameBytes) {
  std::mt19937 random(12);
  testing_support::LineTableBuilder stored;
  testing_support::LineTableBuilder read;
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 12); n > 0; --n)
      text.push_back("aAbB+z"[random() % 6]);
    text += '-';
    text += std::to_string(i % 97);
    std::string key = text.substr(std::min<std::size_t>(2, text.size()));
    for (char& c : key) c = static_cast<char>(sort::kUpperCase.of[static_cast<unsigned char>(c)]);
    stored.add(text, key);
    read.add_window(text);
  }
  const BuiltTable stored_table = stored.finish();
  const BuiltTable read_table = read.finish();
  for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
    const std::string expected = expected_bytes(stored_table, descending);
    for (const sort::SortPlan& plan : kPlans) {
      for (int threads : {1, 4}) {
        std::string bytes;
        platform::TextOutput output = testing_support::output_to_text(bytes, 64);
        sort::WorkPool& pool = pool_of(threads);
        std::vector<std::uint32_t> entries = read_table.entries;
        sort::LineTable view = testing_support::table_view(read_table, entries.data());
        view.keys.window = true;
        view.keys.start = 2;
        view.keys.width = 134;
        view.keys.fold = true;
        write_in_order(view, descending, output, pool, plan, kLayouts[1]);
        EXPECT_TRUE(platform::flush_output(output));
        EXPECT_TRUE(bytes == expected) << threads << " threads";
      }
    }
  }
}

}  // namespace
