// Line reading, shared by both programs.
//
// A line is read into a buffer of `size` bytes (135 in zarix, 133 in quilmard) and holds at
// most size - 1 characters, without its line feed, followed by a zero byte. Reading stops after
// the line feed (consumed, not stored), after size - 1 characters (the rest of the line, its
// line feed included, stays unread), or at the end of the input. So:
//   - a line of exactly size - 1 characters leaves its line feed unread, and the next read
//     returns an empty line;
//   - a last line without a line feed is returned like any other, and the read that meets the
//     end of the input sets `end_of_input`;
//   - when the input ends right after a line feed, the next read returns an empty line and sets
//     `end_of_input`; once set it stays set, and every later read returns an empty line.
// A zero byte inside a line cuts its text there: the bytes after it are consumed with the line
// but not counted in the returned length.
#pragma once

#include "platform/text_stream.h"

namespace common {

struct LineReader {
  platform::TextInput* input = nullptr;
  bool end_of_input = false;
};

// Reads the next line into `buffer` (of `size` bytes, at least 1). Returns the length of its
// text, up to its first zero byte.
int read_text_line(LineReader& reader, char* buffer, int size);

}  // namespace common
