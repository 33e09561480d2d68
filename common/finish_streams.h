// The end of a program's streams: a read error that ended the input and a write that failed
// are reported, so that input cut short or lost output is never reported as success.
#pragma once

#include <string_view>

#include "platform/text_stream.h"

namespace common {

// When a read error ended `input`, writes out everything pending on `output` (messages follow
// the output before them), then "<program>: read error: <reason>" and a line feed to `errors`,
// and returns false. Returns true when the input ended at its end or at a Ctrl-Z.
bool finish_input(const platform::TextInput& input, platform::TextOutput& output,
                  platform::TextOutput& errors, std::string_view program);

// Flushes `output`. When a write to it has failed (now or earlier), writes
// "<program>: write error: <reason>" and a line feed to `errors` and returns false.
bool finish_output(platform::TextOutput& output, platform::TextOutput& errors,
                   std::string_view program);

}  // namespace common
