/*
 * Reads lines into one buffer and sends each through a chain of tests that writes it, shortens it
 * or drops it. A line is passed as a pointer and a length into that buffer, so characters are
 * removed by changing these two, without copying. Removing a marker also changes the shared
 * options for the lines that follow.
 */
#include "dirclean/listing_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/line_reader.h"

namespace dirclean {

namespace {

constexpr int kMarkerLength = 3;     // "! !"
constexpr int kIdPrefixLength = 14;  // " Directory of " in front of the path
constexpr int kIdLetterPosition = 2;
constexpr int kEntryPosition = 13;  // the '<' of "<DIR>" in the fixed layout

// A line: its text and the number of characters in it. Positions at or past the end hold no
// character and match no test.
struct Line {
  const char* text;
  int length;
};

// The length is tested first, because the buffer may still hold bytes of earlier lines past the
// end of a short one.
bool has_at(const Line& line, int position, char c) {
  return position < line.length && line.text[position] == c;
}

void drop_front(Line& line, int count) {
  int removed = count < line.length ? count : line.length;
  line.text += removed;
  line.length -= removed;
}

void write_line(platform::TextOutput& output, const Line& line) {
  platform::put_bytes(output, line.text, static_cast<std::size_t>(line.length));
  platform::put_bytes(output, "\n", 1);
}

void write_cut(platform::TextOutput& output, Line line, std::int16_t cut_column) {
  if (cut_column >= 0 && cut_column < line.length) line.length = cut_column;
  write_line(output, line);
}

void filter_line(Options& options, Line line, platform::TextOutput& output) {
  if (options.filtering == 0) {
    write_cut(output, line, options.cut_column);
    return;
  }
  // This comes first so that the later tests see the line without its marker: "! ! Directory of
  // A:\" becomes " Directory of A:\", with its 'i' at position 2.
  if (options.strip_marker == -1 && has_at(line, 0, '!')) {
    drop_front(line, kMarkerLength);
    options.pass_id_line = -1;
  }
  // ID lines have to be caught before the next test, since they usually begin with a space and
  // would be dropped there.
  if (options.pass_id_line == -1 && has_at(line, kIdLetterPosition, 'i')) {
    if (options.shorten_id_line == -1) drop_front(line, kIdPrefixLength);
    if (options.mark_id_line == -1) platform::put_bytes(output, "! !", kMarkerLength);
    write_line(output, line);
    return;
  }
  if (has_at(line, 0, ' ') || has_at(line, kEntryPosition, '<')) return;
  write_cut(output, line, options.cut_column);
}

}  // namespace

void filter_listing(Options& options, platform::TextInput& input, platform::TextOutput& output) {
  common::LineReader reader{&input};
  std::array<char, kLineBytes> buffer;
  while (!reader.end_of_input) {
    int length = common::read_text_line(reader, buffer.data(), kLineBytes);
    filter_line(options, Line{buffer.data(), length}, output);
  }
}

}  // namespace dirclean
