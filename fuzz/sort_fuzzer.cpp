// The sort that zarix runs against the comb sort it must equal, on arbitrary keys and with 1 to
// 4 threads: the two line tables must be the same, equal keys included. So must the table that
// the sort without scratch memory leaves, with 32-bit and with 64-bit entries. The string space
// ends right behind the last key, in an allocation of exactly its size.
//
// Input: byte 0 chooses the threads (low 2 bits, plus 1) and the direction (bit 2); the rest is
// the keys, one a line (a zero byte ends a key's text, as in the store).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sort/comb_in_place.h"
#include "sort/comb_sort.h"
#include "sort/fast_sort.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int threads = 1 + (data[0] & 3);
  const std::int16_t descending = (data[0] & 4) != 0 ? -1 : 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Each line: its text (one byte), then its key, both zero-terminated.
  std::string space;
  std::vector<std::uint32_t> table;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    table.push_back(static_cast<std::uint32_t>(space.size()));
    space += "t";
    space.push_back('\0');
    table.push_back(static_cast<std::uint32_t>(space.size()));
    space += line.substr(0, line.find('\0'));
    space.push_back('\0');
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  auto exact = std::make_unique<char[]>(space.size());
  std::memcpy(exact.get(), space.data(), space.size());
  const auto entries = static_cast<std::int32_t>(table.size());

  std::vector<std::uint32_t> comb = table;
  sort::comb_sort(entries, descending, comb.data(), exact.get());
  std::vector<std::uint32_t> fast = table;
  sort::LineTable view;
  view.narrow = fast.data();
  view.string_space = exact.get();
  view.string_space_size = static_cast<std::int64_t>(space.size());
  view.lines = entries / 2;
  sort::WorkPool pool(threads);
  sort::fast_sort(view, descending, pool);
  check(fast == comb, "the fast sort gives the comb sort's order");
  std::vector<std::uint32_t> in_place = table;
  sort::comb_in_place(entries, descending, in_place.data(), exact.get(),
                      static_cast<std::int64_t>(space.size()));
  check(in_place == comb, "the sort in place gives the comb sort's order");
  std::vector<std::uint64_t> wide(table.begin(), table.end());
  sort::comb_in_place(entries, descending, wide.data(), exact.get(),
                      static_cast<std::int64_t>(space.size()));
  check(std::equal(wide.begin(), wide.end(), comb.begin(), comb.end()),
        "the sort in place of 64-bit entries gives the comb sort's order");
  return 0;
}
