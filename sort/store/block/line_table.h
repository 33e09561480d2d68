// The line table as the ranking, the sort and the output see it: where the pairs are, the
// string space they refer to, and how many lines there are. This is the one file that knows
// how a pair is laid out.
//
// Pair i is two consecutive entries: the offset of line i's text in string space, then the
// offset of its key. The store keeps 32-bit entries (`narrow`) while every offset of its string
// space fits them, and 64-bit entries (`wide`) otherwise; exactly one of the two is set.
//
// The text of a line ends where its slot ends: for a line of text the key follows its zero byte
// at once, so its length is the key offset less the text offset less one; a blank line's slot
// begins with its zero byte, so its length is 0. Nothing needs to be scanned to know it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sort {

struct LineTable {
  std::uint32_t* narrow = nullptr;
  std::uint64_t* wide = nullptr;
  const char* string_space = nullptr;
  std::int64_t string_space_size = 0;  // no byte at or past this offset belongs to the store
  std::int64_t lines = 0;
};

// A pair as one unit, for moving pairs whole: 8 bytes for narrow entries, 16 for wide ones.
struct NarrowPair {
  std::uint32_t text;
  std::uint32_t key;
};
struct WidePair {
  std::uint64_t text;
  std::uint64_t key;
};

// The length of the text of `pair` (a NarrowPair or WidePair) in `string_space`: the key
// follows a line's text slot at once, so the text is the slot less its zero byte; a blank
// line's slot begins with its zero byte (and is longer than its empty text).
template <typename Pair>
inline std::size_t text_length_of(const char* string_space, const Pair& pair) {
  if (string_space[pair.text] == '\0') return 0;
  return static_cast<std::size_t>(pair.key - pair.text - 1);
}

inline std::uint64_t table_entry(const LineTable& table, std::size_t entry) {
  return table.wide != nullptr ? table.wide[entry] : table.narrow[entry];
}

inline std::uint64_t text_offset(const LineTable& table, std::size_t line) {
  return table_entry(table, 2 * line);
}

inline std::uint64_t key_offset(const LineTable& table, std::size_t line) {
  return table_entry(table, 2 * line + 1);
}

inline const char* line_text(const LineTable& table, std::size_t line) {
  return table.string_space + text_offset(table, line);
}

inline const char* line_key(const LineTable& table, std::size_t line) {
  return table.string_space + key_offset(table, line);
}

inline std::size_t text_length(const LineTable& table, std::size_t line) {
  return text_length_of(table.string_space,
                        WidePair{text_offset(table, line), key_offset(table, line)});
}

inline void set_pair(const LineTable& table, std::size_t line, std::uint64_t text,
                     std::uint64_t key) {
  if (table.wide != nullptr) {
    table.wide[2 * line] = text;
    table.wide[2 * line + 1] = key;
  } else {
    table.narrow[2 * line] = static_cast<std::uint32_t>(text);
    table.narrow[2 * line + 1] = static_cast<std::uint32_t>(key);
  }
}

inline NarrowPair* narrow_pairs(const LineTable& table) {
  return reinterpret_cast<NarrowPair*>(table.narrow);
}
inline WidePair* wide_pairs(const LineTable& table) {
  return reinterpret_cast<WidePair*>(table.wide);
}

// Calls `action` with the table's pairs as an array of NarrowPair or of WidePair.
template <typename Action>
void with_pairs(const LineTable& table, Action&& action) {
  if (table.wide != nullptr) {
    action(wide_pairs(table));
  } else {
    action(narrow_pairs(table));
  }
}

}  // namespace sort
