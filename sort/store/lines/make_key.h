// The key of one line: the key window cut from its text, then, in field mode, the composite of
// the selected fields. Reports nothing; a composite too long is handed back to the caller.
#pragma once

#include <cstdint>

#include "sort/fields/fields.h"
#include "sort/options/option_state.h"
#include "sort/store/lines/line_rules.h"

namespace sort {

// Makes the key of one line at `key` (room for 134 characters and a zero byte). `text` is a
// work area of kLineBufferBytes bytes holding the line's text, or the blank-line text for a
// blank line, and a zero byte; it is changed. Returns the key's length plus one; `too_long`
// counts the selected fields that did not fit the composite (0 outside field mode).
std::int32_t make_key(const KeyWindow& window, const OptionState& options, FieldSlots& slots,
                      char* text, bool blank_line, char* key, int& too_long);

}  // namespace sort
