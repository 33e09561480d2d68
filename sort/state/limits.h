// The limits of zarix's lines, keys and key window, each derived from the longest key.
//
// A key is at most 134 characters. A line holds at most 133: it is read into a buffer of the
// longest key and a zero byte, and one that fills the buffer did not fit. The window over the
// whole line is as wide as the longest key, one column past the longest line.
#pragma once

#include <cstdint>

namespace sort {

constexpr int kLongestKey = 134;

// The line buffer: the longest key's characters and a zero byte, 134 + 1.
constexpr int kLineBufferBytes = kLongestKey + 1;

// A line read as 135 - 1 characters filled the buffer, so it did not fit.
constexpr int kTooLongLength = kLineBufferBytes - 1;

// The window of a whole line, from column 1: the widest window there is, 134 columns.
constexpr std::int32_t kWholeLine = kLongestKey;

// The window's last start column, 0-based 134: 1-based 135, one past the whole line's
// window, where only a width argument can give it columns.
constexpr std::int32_t kLastStart = kWholeLine;

// The window's last end column, 0-based 134 - 1: 1-based 134, the whole line's last.
constexpr std::int32_t kLastEnd = kWholeLine - 1;

// A line is read only while more than this many bytes of string space are free, 135 + 135:
// the longest text slot (the whole line buffer) and the longest key with its zero byte.
constexpr std::int32_t kRoomCheck = kLineBufferBytes + (kLongestKey + 1);

}  // namespace sort
