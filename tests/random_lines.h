// Plain random lines for the tests that need many bytes of input: 1 to `longest` characters of
// letters, digits, spaces and dashes, each ended by a line feed, until `bytes` are made.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

inline std::string plain_random_lines(std::mt19937& random, std::size_t bytes, int longest) {
  std::string text;
  while (text.size() < bytes) {
    for (int n = 1 + static_cast<int>(random() % static_cast<unsigned>(longest)); n > 0; --n) {
      text.push_back("abcdXYZ 0189-"[random() % 13]);
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace testing_support
