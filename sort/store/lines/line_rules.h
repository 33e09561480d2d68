// The rules each line of the input meets on its way into the line block, each written once and
// used by every path that stores a line: the key form taken from the options, the blank-line
// rule, the line-length limit, the checks of string space and table before a line is stored,
// and where a line's text and key go and what they take (place_line).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sort/state/limits.h"
#include "sort/state/option_state.h"
#include "sort/store/block/line_block.h"
#include "sort/store/block/line_table.h"

namespace sort {

// Eight bytes 0x01 separated by single spaces: the text whose key stands for a blank line.
// 0x01 sorts before the space and every printable character, so blank lines come first, and
// as eight one-byte words it fills all eight field slots.
constexpr char kBlankLineText[] = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";
static_assert(sizeof kBlankLineText == 16);  // 15 bytes and the zero byte
constexpr std::size_t kBlankTextLength = sizeof kBlankLineText - 1;

// The key form of the option state, once the key window has been derived: the window of
// key_start and key_width, folded unless the case is kept, justified as asked; with a field
// selected, the composite of the fields. Only a window that nothing justifies or replaces is
// read from the texts instead of stored.
inline KeyForm key_form(const OptionState& options) {
  KeyForm keys;
  keys.start = static_cast<std::size_t>(std::max<int>(options.key_start, 0));
  keys.width =
      static_cast<std::size_t>(std::clamp<int>(options.key_width, 0, kLineBufferBytes - 1));
  keys.fold = options.keep_case == 0;
  keys.right_justify = options.right_justify != 0;
  keys.left_justify = options.left_justify != 0;
  keys.fields = options.field_last != -1;
  keys.window = !keys.fields && !keys.right_justify && !keys.left_justify;
  return keys;
}

// The bytes of the block for each 4 bytes of a table entry: the memory split of the options.
inline std::int64_t bytes_per_entry(const OptionState& options) {
  return std::int64_t{options.bytes_per_entry_a} + std::int64_t{options.bytes_per_entry_b};
}

// What the store makes of one read: the length of its text (up to its first zero byte) and
// whether it is blank. The first character alone decides: a line that is empty, or begins
// with a space or a tab, is blank. Its key is made from kBlankLineText.
struct LineShape {
  std::size_t length = 0;
  bool blank = false;
};

inline LineShape line_shape(const char* text, std::size_t length) {
  return {length, length == 0 || text[0] == ' ' || text[0] == '\t'};
}

// A read that filled the line buffer did not fit: the line is too long (a blank one never is).
inline bool is_too_long(const LineShape& shape) {
  return shape.length == static_cast<std::size_t>(kTooLongLength) && !shape.blank;
}

// The columns of a text of `length` characters that the window takes: the length of its cut
// (which begins at keys.start).
inline std::size_t window_length(const KeyForm& keys, std::size_t length) {
  return keys.start >= length ? 0 : std::min(length - keys.start, keys.width);
}

// The size of the window key (not a field key) of a line of `shape`, its zero byte included: a
// blank line's is that of the blank-line text.
inline std::int64_t window_key_size(const KeyForm& keys, const LineShape& shape) {
  std::size_t cut = window_length(keys, shape.blank ? kBlankTextLength : shape.length);
  if (cut < keys.width && (keys.right_justify || keys.left_justify)) cut = keys.width;
  return static_cast<std::int64_t>(cut) + 1;
}

// Whether the key of a line is stored behind its text: not where it is only the window of a
// line of text, which its readers take from the text itself (line_table.h).
inline bool stores_key(const KeyForm& keys, const LineShape& shape) {
  return shape.blank || !keys.window;
}

// A line is read only while string space has room for one more behind `at`: its text slot and
// its key.
inline bool room_for_line(const LineBlock& block, const BlockPlace& at) {
  return block.has_space(at, kRoomCheck);
}

// Writes the text slot of a line of `shape` whose text is at `text` into string space at
// `slot`: the text and its zero byte, a blank line's zero byte alone.
inline void write_text_slot(char* slot, const char* text, const LineShape& shape) {
  if (shape.blank) {
    slot[0] = '\0';
  } else {
    std::memcpy(slot, text, shape.length);
    slot[shape.length] = '\0';
  }
}

// Where the text and the key of one line lie, as offsets from string space's start, and
// whether the text stays in the file copy, where nothing is written for it.
struct LinePair {
  std::int64_t text = 0;
  std::int64_t key = 0;
  bool in_copy = false;
};

// Whether a line whose text lies in the block's file copy at `copy_at` (-1: it does not) stays
// there: a line of text whose key is read from it. Nothing is written for it.
inline bool stays_in_copy(const KeyForm& keys, const LineShape& shape, std::int64_t copy_at) {
  return copy_at >= 0 && !stores_key(keys, shape);
}

// Places one line of `shape` at `place` and moves `place` past it: its pair, and what it takes.
// The accounting takes its text slot as read (length + 1, also for a blank line) and its key;
// string space takes what is written, the text slot (a blank line's zero byte alone) and the
// key where it is stored, right behind the slot. A line that stays in the file copy takes
// nothing of string space, and its pair points into the copy. Where the key is stored,
// `stored_key(key_at)` gives its size with its zero byte (a writer makes it at offset `key_at`
// then); a size of 0 refuses the line, which leaves `place` as it was. Other keys are the
// window of the text, whose size place_line works out.
template <typename StoredKey>
inline bool place_line(BlockPlace& place, const KeyForm& keys, const LineShape& shape,
                       std::int64_t copy_at, LinePair& pair, StoredKey&& stored_key) {
  const auto length = static_cast<std::int64_t>(shape.length);
  // A key that is not stored is the window of a line of text, as it stands.
  const auto window_size = [&] {
    return static_cast<std::int64_t>(window_length(keys, shape.length)) + 1;
  };
  std::int64_t key_size = 0;
  if (stays_in_copy(keys, shape, copy_at)) {
    pair = {copy_at, copy_at + length + 1, true};
    key_size = window_size();
  } else {
    pair = {place.written, place.written + (shape.blank ? 1 : length + 1), false};
    std::int64_t stored = 0;
    if (stores_key(keys, shape)) {
      key_size = stored_key(pair.key);
      if (key_size <= 0) return false;
      stored = key_size;
    } else {
      key_size = window_size();
    }
    place.written = pair.key + stored;
  }
  place.lines += 1;
  place.next_free += length + 1 + key_size;
  return true;
}

}  // namespace sort
