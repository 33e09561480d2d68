// The sort that zarix runs against the comb sort it must equal, on arbitrary keys and with 1 to
// 4 threads: the two line tables must be the same, equal keys included. So must the table that
// the sort without scratch memory leaves, with 32-bit and with 64-bit entries. The string space
// ends right behind the last key, in an allocation of exactly its size.
//
// Input: byte 0 chooses the threads (low 2 bits, plus 1) and the direction (bit 2); the rest is
// the keys, one a line (a zero byte ends a key's text, as in the store).
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sort/store/order/comb_in_place.h"
#include "sort/store/order/comb_order.h"
#include "sort/store/order/comb_sort.h"
#include "tests/line_table_builder.h"

using fuzz_support::check;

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
  sort::sort_in_comb_order(testing_support::table_view(table, fast.data()), descending, pool);
  check(fast == comb, "the fast sort gives the comb sort's order");
  std::vector<std::uint32_t> in_place = table.entries;
  sort::comb_in_place(entries, descending, in_place.data(), space, space_size);
  check(in_place == comb, "the sort in place gives the comb sort's order");
  std::vector<std::uint64_t> wide = testing_support::widened(table.entries);
  sort::comb_in_place(entries, descending, wide.data(), space, space_size);
  check(std::equal(wide.begin(), wide.end(), comb.begin(), comb.end()),
        "the sort in place of 64-bit entries gives the comb sort's order");
  return 0;
}
