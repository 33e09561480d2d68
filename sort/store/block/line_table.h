// The line table as the ranking, the sort and the output see it: where the pairs are, the
// string space they refer to, and how many lines there are. This is the one file that knows
// how a pair is laid out.
//
// Pair i is two consecutive entries: the offset of line i's text in string space, then the
// offset of its key. The store keeps 32-bit entries (`narrow`) while every offset of its string
// space fits them, and 64-bit entries (`wide`) otherwise; exactly one of the two is set.
//
// The text of a line ends where its slot ends: for a line of text the key offset lies right
// behind its zero byte, so its length is the key offset less the text offset less one; a blank
// line's slot begins with its zero byte, so its length is 0. Nothing needs to be scanned to
// know it.
//
// Where the key of a line is only the window of its text (upper-cased unless the case is kept),
// it is not stored: its offset is where it would begin, and the readers take it from the text
// through key_view. Blank lines, and every line outside window keys, have their keys stored
// there, zero-terminated.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sort {

// How the key of each line is made and how the readers take it: the window of columns
// [start, start + width) of its text, upper-cased where `fold` is set (unless the case is
// kept); a short window justified to `width`, right or left, where that is asked for; or, with
// `fields`, the composite of the selected fields made from the window. `window` is set where
// the key of a line of text is the window of its text as it stands: such keys are not stored,
// and the readers take them from the texts (key_view); every other key is stored.
struct KeyForm {
  bool window = false;
  std::size_t start = 0;
  std::size_t width = 0;
  bool fold = false;
  bool right_justify = false;
  bool left_justify = false;
  bool fields = false;
};

struct LineTable {
  std::uint32_t* narrow = nullptr;
  std::uint64_t* wide = nullptr;
  const char* string_space = nullptr;
  std::int64_t string_space_size = 0;  // no byte at or past this offset belongs to the store
  std::int64_t lines = 0;
  KeyForm keys;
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

inline std::size_t text_length(const LineTable& table, std::size_t line) {
  return text_length_of(table.string_space,
                        WidePair{text_offset(table, line), key_offset(table, line)});
}

// The key of a line as its readers take it: `length` bytes at `bytes`, with the letters a to z
// to be read upper-cased where `fold` is set. A stored key ends at its zero byte, or at the end
// of string space where it reaches it; a window key holds no zero byte (a zero byte cuts a
// line's text) and lies inside its text.
struct KeyView {
  const unsigned char* bytes;
  std::size_t length;
  bool fold;
};

// The upper-case of every byte: only a to z change.
struct UpperCase {
  unsigned char of[256];
  constexpr UpperCase() : of() {
    for (int c = 0; c < 256; ++c) {
      of[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
};
inline constexpr UpperCase kUpperCase{};

// Upper-cases the eight bytes of `word` at once: the letters a to z lose their 0x20 bit, and no
// other byte changes (bytes of 0x80 and above included).
inline std::uint64_t upper_case_word(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low = word & ~kHigh;  // each byte's low seven bits: no carry between bytes
  const std::uint64_t from_a = low + (0x80 - 'a') * kOnes;
  const std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t letters = from_a & ~past_z & ~word & kHigh;
  return word - (letters >> 2);
}

// Whether the key of `pair` (a NarrowPair or WidePair) is read from its text.
template <typename Pair>
inline bool key_in_text(const LineTable& table, const Pair& pair) {
  return table.keys.window && table.string_space[pair.text] != '\0';
}

// Where the key of `line` begins, without measuring it.
inline const char* key_start(const LineTable& table, std::size_t line) {
  const WidePair pair{text_offset(table, line), key_offset(table, line)};
  if (!key_in_text(table, pair)) return table.string_space + pair.key;
  return table.string_space + pair.text +
         std::min(table.keys.start, text_length_of(table.string_space, pair));
}

// The key of `pair` (a NarrowPair or WidePair).
template <typename Pair>
inline KeyView key_view_of(const LineTable& table, const Pair& pair) {
  const auto* space = reinterpret_cast<const unsigned char*>(table.string_space);
  if (key_in_text(table, pair)) {
    const std::size_t length = text_length_of(table.string_space, pair);
    const std::size_t cut =
        table.keys.start >= length ? 0 : std::min(length - table.keys.start, table.keys.width);
    return {space + pair.text + std::min(table.keys.start, length), cut, table.keys.fold};
  }
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(table.string_space_size, 0));
  if (pair.key >= size) return {space, 0, false};
  const char* bytes = table.string_space + pair.key;
  return {space + pair.key, ::strnlen(bytes, static_cast<std::size_t>(size - pair.key)), false};
}

inline KeyView key_view(const LineTable& table, std::size_t line) {
  return key_view_of(table, WidePair{text_offset(table, line), key_offset(table, line)});
}

// Byte `i` of the key, read as its readers read it; 0 from its end on.
inline unsigned key_byte(const KeyView& key, std::size_t i) {
  if (i >= key.length) return 0;
  return key.fold ? kUpperCase.of[key.bytes[i]] : key.bytes[i];
}

// Compares two keys as unsigned bytes, a proper prefix first: negative, zero or positive.
inline int compare_key_views(const KeyView& a, const KeyView& b) {
  const std::size_t common = std::min(a.length, b.length);
  if (!a.fold && !b.fold) {
    const int order = std::memcmp(a.bytes, b.bytes, common);
    if (order != 0) return order;
  } else {
    for (std::size_t i = 0; i < common; ++i) {
      const unsigned byte_a = key_byte(a, i);
      const unsigned byte_b = key_byte(b, i);
      if (byte_a != byte_b) return byte_a < byte_b ? -1 : 1;
    }
  }
  return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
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
