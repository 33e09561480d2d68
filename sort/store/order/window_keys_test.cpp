// The sort over keys read from their texts (window keys, line_table.h) against the comb sort
// over the same keys stored: the same order exactly, for every window, direction, thread
// count and path of the fast sort (ranking with shared splits and sampled words, the comb on
// ranks, the in-place sort without scratch memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sort/store/order/comb_in_place.h"
#include "sort/store/order/comb_sort.h"
#include "sort/store/order/sort_plan.h"
#include "tests/line_table_builder.h"
#include "tests/ordered_table.h"

namespace {

using testing_support::BuiltTable;
using testing_support::LineTableBuilder;

const std::string kBlankKey = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";

// The key a line's window gives, as the store makes it; a blank line ("") keeps the window of
// the blank-line text.
std::string window_key(const std::string& text, const sort::KeyForm& form) {
  const std::string& from = text.empty() ? kBlankKey : text;
  std::string key = form.start >= from.size() ? "" : from.substr(form.start, form.width);
  if (form.fold) {
    for (char& c : key) c = static_cast<char>(sort::kUpperCase.of[static_cast<unsigned char>(c)]);
  }
  return key;
}

struct Tables {
  BuiltTable stored;  // every key stored behind its text
  BuiltTable read;    // the keys of lines of text read from the texts
};

Tables tables_of(const std::vector<std::string>& texts, const sort::KeyForm& form) {
  LineTableBuilder stored;
  LineTableBuilder read;
  for (const std::string& text : texts) {
    if (text.empty()) {
      const std::string key = window_key(text, form);
      stored.add_blank(0, key);
      read.add_blank(0, key);
    } else {
      stored.add(text, window_key(text, form));
      read.add_window(text);
    }
  }
  return {stored.finish(), read.finish()};
}

// The lines in table order, by their number in input order (texts lie in input order).
template <typename Entry>
std::vector<std::size_t> line_order(const BuiltTable& table, const std::vector<Entry>& entries) {
  std::vector<std::uint64_t> texts;
  for (std::size_t line = 0; line < table.lines(); ++line) {
    texts.push_back(table.entries[2 * line]);
  }
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < entries.size(); k += 2) {
    const auto at = std::lower_bound(texts.begin(), texts.end(), std::uint64_t{entries[k]});
    order.push_back(static_cast<std::size_t>(at - texts.begin()));
  }
  return order;
}

// Texts of a few lengths and letters of both cases, with bytes around a to z and above 0x80,
// a few blank lines, and many equal windows.
std::vector<std::string> random_texts(std::mt19937& random, std::size_t count,
                                      const std::string& alphabet, int longest) {
  std::uniform_int_distribution<int> length(0, longest);
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[letter(random)]);
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text[0] = 'q';
    texts.push_back(text);
  }
  return texts;
}

sort::KeyForm form(std::size_t start, std::size_t width, bool fold) {
  sort::KeyForm keys;
  keys.window = true;
  keys.start = start;
  keys.width = width;
  keys.fold = fold;
  return keys;
}

TEST(WindowKeysTest, KeysReadFromTheTextsSortAsTheSameKeysStored) {
  std::mt19937 random(4711);
  const sort::KeyForm forms[] = {form(0, 133, true), form(0, 133, false), form(2, 5, true),
                                 form(1, 1, false),  form(9, 133, true),  form(30, 4, true)};
  const std::string alphabets[] = {"aAbB", "aA`{@[zZ\xE1\xC1\x80\xFF ~", "xyzXYZ0123456789 "};
  const std::size_t sizes[] = {0, 1, 2, 13, 700, 5000};
  for (const sort::KeyForm& keys : forms) {
    for (const std::string& alphabet : alphabets) {
      for (std::size_t size : sizes) {
        for (int longest : {3, 12, 40}) {
          const std::vector<std::string> texts = random_texts(random, size, alphabet, longest);
          const Tables tables = tables_of(texts, keys);
          for (std::int16_t descending : {std::int16_t{0}, std::int16_t{-1}}) {
            SCOPED_TRACE("window " + std::to_string(keys.start) + "+" + std::to_string(keys.width) +
                         (keys.fold ? " folded, " : ", ") + std::to_string(size) +
                         " lines of up to " + std::to_string(longest) +
                         (descending ? ", descending" : ", ascending"));
            std::vector<std::uint32_t> expected = tables.stored.entries;
            sort::comb_sort(static_cast<std::int64_t>(expected.size()), descending, expected.data(),
                            tables.stored.space.data());
            const std::vector<std::size_t> order = line_order(tables.stored, expected);

            for (int threads : {1, 3}) {
              for (bool scratch : {true, false}) {
                std::vector<std::uint32_t> got = tables.read.entries;
                sort::LineTable view = testing_support::table_view(tables.read, got.data());
                view.keys = keys;
                sort::SortPlan plan;
                plan.scratch = scratch;
                plan.shared_rank_count = 64;
                plan.ranking.split_above = 16;
                plan.ranking.items_per_slice = 8;
                plan.ranking.sample_above = 64;
                sort::WorkPool pool(threads);
                testing_support::order_table(view, descending, pool, plan);
                ASSERT_EQ(order, line_order(tables.read, got))
                    << threads << " threads, scratch " << scratch;
              }
            }
            std::vector<std::uint64_t> wide = testing_support::widened(tables.read.entries);
            sort::comb_in_place(static_cast<std::int64_t>(wide.size()), descending, wide.data(),
                                tables.read.space.data(),
                                static_cast<std::int64_t>(tables.read.space.size()), keys);
            ASSERT_EQ(order, line_order(tables.read, wide)) << "in place, wide entries";
          }
        }
      }
    }
  }
}

}  // namespace
