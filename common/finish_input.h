// The end of a program's input: a read error that ended it is reported, so that input cut
// short is never reported as success.
#pragma once

#include <string_view>

#include "platform/text_stream.h"

namespace common {

// When a read error ended `input`, writes out everything pending on `output` (messages follow
// the output before them), then "<program>: read error: <reason>" and a line feed to `errors`,
// and returns false. Returns true when the input ended at its end or at a Ctrl-Z.
bool finish_input(const platform::TextInput& input, platform::TextOutput& output,
                  platform::TextOutput& errors, std::string_view program);

}  // namespace common
