// Line tables made in memory for the sort tests and the fuzz targets, laid out as the line store
// lays them out: for each line its text slot, then its key and the key's zero byte, back to
// back; pair i of the table is entries 2i (the offset of the text) and 2i + 1 (the offset of the
// key). A text slot is the text and its zero byte, or, for a blank line, a zero byte followed by
// the rest of the slot as long as the line was.
//
// The string space of a finished table is an allocation of exactly its size that ends right
// behind the last key's zero byte, so that the sanitizers catch any read past the last key.
// Nothing here includes the test framework: the fuzz targets use it as the tests do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sort/store/block/line_table.h"

namespace testing_support {

struct BuiltTable {
  std::vector<char> space;             // exactly the bytes of the slots and keys
  std::vector<std::uint32_t> entries;  // the pairs, in the order the lines were added
  std::size_t lines() const { return entries.size() / 2; }
};

class LineTableBuilder {
 public:
  // A line whose slot holds `text` and whose key is `key`. Each ends at its first zero byte, as
  // the store keeps them.
  void add(std::string_view text, std::string_view key) {
    entries_.push_back(offset());
    append(text.substr(0, text.find('\0')));
    entries_.push_back(offset());
    append(key.substr(0, key.find('\0')));
  }

  // A line whose key is read from its text (a table of window keys, line_table.h): only the text
  // and its zero byte are held, and the key's offset is where the next line begins.
  void add_window(std::string_view text) {
    entries_.push_back(offset());
    append(text.substr(0, text.find('\0')));
    entries_.push_back(offset());
  }

  // A blank line that was `length` bytes long: its slot is the zero byte, then `length` bytes
  // that are not zero, so that a text length taken from anything but the table shows.
  void add_blank(std::size_t length, std::string_view key) {
    entries_.push_back(offset());
    space_.push_back('\0');
    space_.append(length, 'B');
    entries_.push_back(offset());
    append(key.substr(0, key.find('\0')));
  }

  // The table of every line added so far; its string space is allocated to its size.
  BuiltTable finish() const {
    BuiltTable table;
    table.space = std::vector<char>(space_.begin(), space_.end());
    table.entries = entries_;
    return table;
  }

 private:
  std::uint32_t offset() const { return static_cast<std::uint32_t>(space_.size()); }
  void append(std::string_view bytes) {
    space_.append(bytes);
    space_.push_back('\0');
  }

  std::string space_;
  std::vector<std::uint32_t> entries_;
};

// A table of one line for each of `keys`, each line's text its number: "0", "1", ...
inline BuiltTable numbered_lines(const std::vector<std::string>& keys) {
  LineTableBuilder builder;
  for (std::size_t i = 0; i < keys.size(); ++i) builder.add(std::to_string(i), keys[i]);
  return builder.finish();
}

// The same pairs in 64-bit entries.
inline std::vector<std::uint64_t> widened(const std::vector<std::uint32_t>& entries) {
  return std::vector<std::uint64_t>(entries.begin(), entries.end());
}

// The table as the ranking, the sort and the output take it: the string space of `table` and
// the pairs in `entries`, which hold table.lines() pairs (those of `table`, or a copy of them in
// either width, in any order).
inline sort::LineTable table_view(const BuiltTable& table, std::uint32_t* entries) {
  sort::LineTable view;
  view.narrow = entries;
  view.string_space = table.space.data();
  view.string_space_size = static_cast<std::int64_t>(table.space.size());
  view.lines = static_cast<std::int64_t>(table.lines());
  return view;
}

inline sort::LineTable table_view(const BuiltTable& table, std::uint64_t* entries) {
  sort::LineTable view = table_view(table, static_cast<std::uint32_t*>(nullptr));
  view.wide = entries;
  return view;
}

}  // namespace testing_support
