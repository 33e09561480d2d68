// The rules each line of the input meets on its way into the line block, each written once and
// used by every reader: the key window cut from a line, the blank-line rule, the line-length
// limit and the checks of string space and table before a line is stored.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sort/options/limits.h"
#include "sort/options/option_state.h"
#include "sort/store/block/line_block.h"

namespace sort {

// Eight bytes 0x01 separated by single spaces: the text whose key stands for a blank line.
// 0x01 sorts before the space and every printable character, so blank lines come first, and
// as eight one-byte words it fills all eight field slots.
constexpr char kBlankLineText[] = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";
static_assert(sizeof kBlankLineText == 16);  // 15 bytes and the zero byte
constexpr std::size_t kBlankTextLength = sizeof kBlankLineText - 1;

// The key window as every key is cut: the columns from `start` on, at most `width` of them,
// upper-cased unless the case is kept, and in window mode a short key justified to `width`.
struct KeyWindow {
  std::size_t start = 0;
  std::size_t width = static_cast<std::size_t>(kWholeLine);
  bool keep_case = false;
  bool right_justify = false;
  bool left_justify = false;
  bool fields = false;  // the key is the composite of the selected fields
};

// The window of the option state, once the key window has been derived.
inline KeyWindow key_window(const OptionState& options) {
  KeyWindow window;
  window.start = static_cast<std::size_t>(std::max<int>(options.key_start, 0));
  window.width =
      static_cast<std::size_t>(std::clamp<int>(options.key_width, 0, kLineBufferBytes - 1));
  window.keep_case = options.keep_case != 0;
  window.right_justify = options.right_justify != 0;
  window.left_justify = options.left_justify != 0;
  window.fields = options.field_last != -1;
  return window;
}

// The columns of a text of `length` characters that the window takes: the length of its cut
// (which begins at window.start).
inline std::size_t window_length(const KeyWindow& window, std::size_t length) {
  return window.start >= length ? 0 : std::min(length - window.start, window.width);
}

// A window key is the window's text as it stands, upper-cased unless the case is kept.
inline bool plain_window(const KeyWindow& window) {
  return !window.fields && !window.right_justify && !window.left_justify;
}

// Whether the key of a line is stored behind its text: not where it is only the window of a
// line of text, which its readers take from the text itself (line_table.h).
inline bool stores_key(const KeyWindow& window, bool blank) {
  return blank || !plain_window(window);
}

// How the readers of the table take the keys of the run's window.
inline KeyForm key_form(const KeyWindow& window) {
  KeyForm form;
  form.window = plain_window(window);
  form.start = window.start;
  form.width = window.width;
  form.fold = !window.keep_case;
  return form;
}

// The bytes of string space that hold the text slot of a line of `length` characters: a blank
// line's slot is its zero byte alone.
inline std::int64_t written_slot(std::size_t length, bool blank) {
  return blank ? 1 : static_cast<std::int64_t>(length) + 1;
}

// The size of the window key (not a field key) of a text of `length` characters, its zero byte
// included.
inline std::int64_t window_key_size(const KeyWindow& window, std::size_t length) {
  std::size_t cut = window_length(window, length);
  if (cut < window.width && (window.right_justify || window.left_justify)) cut = window.width;
  return static_cast<std::int64_t>(cut) + 1;
}

// The first character alone decides: a line that is empty, or begins with a space or a tab,
// is blank. Its key is made from kBlankLineText.
inline bool is_blank_line(const char* text, std::size_t length) {
  return length == 0 || text[0] == ' ' || text[0] == '\t';
}

// A read that filled the line buffer did not fit: the line is too long (a blank one never is).
inline bool is_too_long(std::size_t length, bool blank) {
  return !blank && length == static_cast<std::size_t>(kTooLongLength);
}

// A line is read only while string space has room for one more: its text slot and its key.
inline bool room_for_line(const LineBlock& block, std::int64_t next_free) {
  return next_free + kRoomCheck < block.string_space_size;
}
inline bool room_for_line(const LineBlock& block) {
  return room_for_line(block, block.next_free);
}

// The table has entries for `lines` lines behind the `stored` ones.
inline bool table_has_room(const LineBlock& block, std::int64_t stored, std::int64_t lines) {
  return 2 * (stored + lines) <= block.table_capacity;
}

}  // namespace sort
