// The output of a run that shows its keys (ZARIX_DEBUG=keys), for a user who wants to see why a
// line sorts where it does: each line of the sorted table, then a line that shows the key it
// was sorted by, as the sort compares it (a window key upper-cased unless the case is kept, a
// field key as composed, a blank line's key as the blank-line text). The key line is "key: "
// and the key's bytes: printable ASCII (0x20 to 0x7E) as itself, except the backslash, which
// is written "\\", and every other byte as "\xHH" with two upper-case hexadecimal digits; then
// the system's line end. It is written one line after another, by one thread: a run that shows
// its keys is read by a person, and the fast output (write_ordered.h) stays as it is.
#pragma once

#include <cstddef>

#include "platform/text_stream.h"
#include "sort/store/order/ordered_lines.h"

namespace sort {

// Whether the ZARIX_DEBUG setting `text` (null when it is not set) asks for the keys: exactly
// "keys". Any other value asks for nothing.
bool shows_keys(const char* text);

// The longest shown key byte: "\xHH".
constexpr std::size_t kShownByteChars = 4;

// Writes the shown form of byte `byte` of a key at `into` (room for kShownByteChars) and
// returns its length.
std::size_t show_key_byte(unsigned byte, char* into);

// Writes the lines of `ordered` in its order, each followed by its key line. Completes the
// order where it is not.
void write_lines_with_keys(OrderedLines& ordered, platform::TextOutput& output);

}  // namespace sort
