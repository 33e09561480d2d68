// The sort that zarix runs against the comb sort it must equal, on arbitrary keys and with 1 to
// 4 threads: the two line tables must be the same, equal keys included. So must the table that
// the sort without scratch memory leaves, with 32-bit and with 64-bit entries. The string space
// ends right behind the last key, in an allocation of exactly its size.
//
// The same lines taken as texts whose keys are read from them (window keys), with the window of
// bits 3 to 7 of byte 0, must sort as those keys stored: through the fast sort and in place.
//
// The sort and the output together (which write the lines straight from the sort's order, and
// while later pieces are still being sorted) must write the texts in the comb sort's order,
// byte for byte, with the usual sizes and with tiny pieces, stretches and buffers; each line's
// text is its number, so that the order of the lines shows and not only that of their keys.
//
// Input: byte 0 chooses the threads (low 2 bits, plus 1), the direction (bit 2), the window's
// start (bits 3 and 4) and width (bits 5 and 6), and whether its letters are upper-cased (bit
// 7); the rest is the keys, one a line (a zero byte ends a key's text, as in the store).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sort/store/order/comb_in_place.h"
#include "sort/store/order/comb_sort.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/output/write_ordered.h"
#include "tests/line_table_builder.h"
#include "tests/memory_streams.h"
#include "tests/ordered_table.h"

using fuzz_support::check;

namespace {

constexpr std::string_view kBlankLineText = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";

// The key that the window gives the line `text` (a blank line's key is made from the blank-line
// text), as the store makes it.
std::string window_key(std::string_view text, const sort::KeyForm& form) {
  const bool blank = text.empty() || text[0] == ' ' || text[0] == '\t';
  const std::string_view from = blank ? kBlankLineText : text;
  std::string key(form.start >= from.size() ? "" : from.substr(form.start, form.width));
  if (form.fold) {
    for (char& c : key) c = static_cast<char>(sort::kUpperCase.of[static_cast<unsigned char>(c)]);
  }
  return key;
}

// The lines of `table` in the order of `entries`, by their number in input order.
template <typename Entry>
std::vector<std::size_t> line_order(const testing_support::BuiltTable& table,
                                    const std::vector<Entry>& entries) {
  std::vector<std::uint64_t> texts;
  for (std::size_t line = 0; line < table.lines(); ++line) texts.push_back(table.entries[2 * line]);
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < entries.size(); k += 2) {
    const auto at = std::lower_bound(texts.begin(), texts.end(), std::uint64_t{entries[k]});
    order.push_back(static_cast<std::size_t>(at - texts.begin()));
  }
  return order;
}

// The lines of `lines` as texts with window keys, sorted through the key view, against the same
// keys stored and sorted by the comb sort.
void check_window_keys(std::string_view lines, const sort::KeyForm& form, std::int16_t descending,
                       int threads) {
  testing_support::LineTableBuilder stored;
  testing_support::LineTableBuilder read;
  while (!lines.empty()) {
    const std::size_t lf = lines.find('\n');
    std::string_view text = lines.substr(0, lf);
    text = text.substr(0, text.find('\0'));
    lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
    const std::string key = window_key(text, form);
    if (text.empty() || text[0] == ' ' || text[0] == '\t') {
      stored.add_blank(0, key);
      read.add_blank(0, key);
    } else {
      stored.add(text, key);
      read.add_window(text);
    }
  }
  const testing_support::BuiltTable stored_table = stored.finish();
  const testing_support::BuiltTable read_table = read.finish();
  std::vector<std::uint32_t> comb = stored_table.entries;
  sort::comb_sort(static_cast<std::int64_t>(comb.size()), descending, comb.data(),
                  stored_table.space.data());
  const std::vector<std::size_t> expected = line_order(stored_table, comb);

  std::vector<std::uint32_t> fast = read_table.entries;
  sort::LineTable view = testing_support::table_view(read_table, fast.data());
  view.keys = form;
  sort::WorkPool pool(threads);
  testing_support::order_table(view, descending, pool);
  check(line_order(read_table, fast) == expected,
        "keys read from their texts sort as the same keys stored");
  std::vector<std::uint32_t> in_place = read_table.entries;
  sort::comb_in_place(static_cast<std::int64_t>(in_place.size()), descending, in_place.data(),
                      read_table.space.data(), static_cast<std::int64_t>(read_table.space.size()),
                      form);
  check(line_order(read_table, in_place) == expected,
        "keys read from their texts sort in place as the same keys stored");
}

// The lines of `keys` (one a line), each with its number as its text, written by the sort and
// the output together against the comb sort's order written line by line.
void check_written_order(std::string_view keys, std::int16_t descending, int threads) {
  testing_support::LineTableBuilder builder;
  for (std::size_t line = 0; !keys.empty(); ++line) {
    const std::size_t lf = keys.find('\n');
    builder.add(std::to_string(line), keys.substr(0, lf));
    keys.remove_prefix(lf == std::string_view::npos ? keys.size() : lf + 1);
  }
  const testing_support::BuiltTable table = builder.finish();
  std::vector<std::uint32_t> comb = table.entries;
  sort::comb_sort(static_cast<std::int64_t>(comb.size()), descending, comb.data(),
                  table.space.data());
  std::string expected;
  for (std::size_t k = 0; k < comb.size(); k += 2) {
    expected += table.space.data() + comb[k];
    expected += '\n';
  }
  sort::SortPlan tiny;
  tiny.ranking = {1, 1, 1, 2};
  tiny.shared_rank_count = 2;
  tiny.scratch_known = std::int64_t{1} << 40;
  sort::OutputLayout small;
  small.stretch_lines = 3;
  small.buffer_bytes = 8;
  small.line_end = "\n";
  sort::OutputLayout usual;
  usual.line_end = "\n";
  sort::WorkPool pool(threads);
  for (const bool sizes_tiny : {false, true}) {
    std::string bytes;
    platform::TextOutput output = testing_support::output_to_text(bytes, 16);
    std::vector<std::uint32_t> entries = table.entries;
    sort::OrderedLines ordered =
        sort::order_lines(testing_support::table_view(table, entries.data()), descending, pool,
                          sizes_tiny ? tiny : sort::SortPlan{});
    sort::write_ordered_lines(ordered, output, pool, sizes_tiny ? small : usual);
    check(platform::flush_output(output), "the output is written");
    check(bytes == expected, "the sort and the output write the comb sort's order");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int threads = 1 + (data[0] & 3);
  const std::int16_t descending = (data[0] & 4) != 0 ? -1 : 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Each line: its text (one byte), then its key.
  testing_support::LineTableBuilder builder;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    builder.add("t", rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  const testing_support::BuiltTable table = builder.finish();
  const auto entries = static_cast<std::int32_t>(table.entries.size());
  const char* space = table.space.data();
  const auto space_size = static_cast<std::int64_t>(table.space.size());

  std::vector<std::uint32_t> comb = table.entries;
  sort::comb_sort(entries, descending, comb.data(), space);
  std::vector<std::uint32_t> fast = table.entries;
  sort::WorkPool pool(threads);
  testing_support::order_table(testing_support::table_view(table, fast.data()), descending, pool);
  check(fast == comb, "the fast sort gives the comb sort's order");
  std::vector<std::uint32_t> in_place = table.entries;
  sort::comb_in_place(entries, descending, in_place.data(), space, space_size);
  check(in_place == comb, "the sort in place gives the comb sort's order");
  std::vector<std::uint64_t> wide = testing_support::widened(table.entries);
  sort::comb_in_place(entries, descending, wide.data(), space, space_size);
  check(std::equal(wide.begin(), wide.end(), comb.begin(), comb.end()),
        "the sort in place of 64-bit entries gives the comb sort's order");

  sort::KeyForm form;
  form.window = true;
  constexpr std::size_t kStarts[] = {0, 1, 2, 9};
  constexpr std::size_t kWidths[] = {133, 1, 3, 8};
  form.start = kStarts[(data[0] >> 3) & 3];
  form.width = kWidths[(data[0] >> 5) & 3];
  form.fold = (data[0] & 0x80) != 0;
  check_window_keys(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), form,
                    descending, threads);
  check_written_order(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                      descending, threads);
  return 0;
}
