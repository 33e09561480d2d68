// The end of a program's output: everything pending on standard output is written, and a
// write that failed is reported, so that lost output is never reported as success.
#pragma once

#include <string_view>

#include "platform/text_stream.h"

namespace common {

// Flushes `output`. When a write to it has failed (now or earlier), writes
// "<program>: write error: <reason>" and a line feed to `errors` and returns false.
bool finish_output(platform::TextOutput& output, platform::TextOutput& errors,
                   std::string_view program);

}  // namespace common
