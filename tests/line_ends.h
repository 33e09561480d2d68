// What text output writes for a text: each line feed as this system's line end, so that a test
// states the lines once and holds on every system.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace testing_support {

inline std::string line_ends(std::string_view text) {
  if (!platform::kCrLfLineEnd) return std::string(text);
  std::string written;
  written.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

}  // namespace testing_support
