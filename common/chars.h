// The character classes of both programs. Characters are single bytes and the locale plays no
// part: white space is exactly tab, line feed, vertical tab, form feed, carriage return and
// space; upper-casing changes only 'a' to 'z'; bytes 0x80 to 0xFF are never white space.
#pragma once

#include <cstddef>

namespace common {

inline bool is_white_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline char to_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Upper-cases `count` bytes in place.
inline void upper_case(char* text, int count) {
  for (int i = 0; i < count; ++i) text[i] = to_upper(text[i]);
}

// Copies `count` bytes from `from` to `to`, upper-cased; written so that the compiler can
// take many bytes at a time.
inline void upper_case_copy(char* to, const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(from[i]);
    to[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
  }
}

// Replaces the first `limit` occurrences of `from` in the zero-terminated `text` by blanks.
// Returns how many were replaced.
inline int blank_out(char* text, char from, int limit) {
  int count = 0;
  for (char* p = text; *p != '\0' && count < limit; ++p) {
    if (*p == from) {
      *p = ' ';
      ++count;
    }
  }
  return count;
}

}  // namespace common
