// The key of one line: the key window cut from its text, then, in field mode, the composite of
// the selected fields. Reports nothing; a composite too long is handed back to the caller.
#pragma once

#include <array>
#include <cstdint>

#include "sort/fields/fields.h"
#include "sort/state/limits.h"
#include "sort/state/option_state.h"
#include "sort/store/block/line_table.h"
#include "sort/store/lines/line_rules.h"

namespace sort {

struct MadeKey {
  std::int32_t size = 0;  // the key's length plus one
  int too_long = 0;       // the selected fields that did not fit the composite (0 outside them)
};

// A work area for the keys a caller makes: the field slots, and the window text. make_key
// writes every byte of it that it reads, so it needs no clearing.
struct KeyWork {
  FieldSlots slots;
  std::array<char, kLineBufferBytes> text;
};

// Makes the key of form `keys` of the line of `shape` whose text is at `line` (the blank-line
// text stands for a blank line) at `key`, which has room for 134 characters and a zero byte.
// The work is done in `work`; the line's text is not changed. `options` serve field mode.
MadeKey make_key(KeyWork& work, const KeyForm& keys, const OptionState& options, const char* line,
                 const LineShape& shape, char* key);

}  // namespace sort
