#include "sort/store/lines/make_key.h"

#include <cstring>

#include "common/chars.h"

namespace sort {

namespace {

// The window key of the window text of `length` characters at `text`, justified where asked:
// writes it at `key` and returns its size.
std::int32_t window_key(const KeyForm& keys, const char* text, std::size_t length, char* key) {
  std::size_t size = length;
  if (length < keys.width && keys.right_justify) {
    const std::size_t pad = keys.width - length;
    std::memset(key, ' ', pad);
    std::memcpy(key + pad, text, length);
    size = keys.width;
  } else if (length < keys.width && keys.left_justify) {
    std::size_t skip = 0;
    while (skip < length && common::is_white_space(static_cast<unsigned char>(text[skip]))) ++skip;
    std::memcpy(key, text + skip, length - skip);
    std::memset(key + length - skip, ' ', keys.width - (length - skip));
    size = keys.width;
  } else {
    std::memcpy(key, text, length);
  }
  key[size] = '\0';
  return static_cast<std::int32_t>(size) + 1;
}

}  // namespace

MadeKey make_key(KeyWork& work, const KeyForm& keys, const OptionState& options, const char* line,
                 const LineShape& shape, char* key) {
  // The window text: the columns from keys.start on, at most keys.width of them, moved to the
  // start of the work area and folded unless the case is kept.
  char* text = work.text.data();
  const char* from = shape.blank ? kBlankLineText : line;
  const std::size_t length = window_length(keys, shape.blank ? kBlankTextLength : shape.length);
  if (length > 0) std::memcpy(text, from + keys.start, length);
  text[length] = '\0';
  if (keys.fold) common::upper_case(text, static_cast<int>(length));

  MadeKey made;
  if (keys.fields) {
    made.size = compose_field_key(options, work.slots, text, shape.blank, key, made.too_long);
  } else {
    made.size = window_key(keys, text, length, key);
  }
  return made;
}

}  // namespace sort
