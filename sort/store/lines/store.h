// The line store of zarix: the line block with the line being read, and the steps of the input
// loop that reads one line at a time. These steps are the only code of the input phase that
// reports a message; every other reader hands the line that would raise one to them.
//
// Invariants, beside the block's (line_block.h):
//   - For each line the accounting takes, back to back: the text slot of line_length + 1
//     bytes, then the key and its zero byte. String space holds the text and its zero byte (a
//     blank line's, its zero byte alone), then the key where one is stored (line_block.h).
//   - A line is read only while at least 271 bytes of string space are free: room for the
//     longest text slot (134 characters and the zero byte) and the longest key (135 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/line_reader.h"
#include "sort/fields/fields.h"
#include "sort/options/limits.h"
#include "sort/options/messages.h"
#include "sort/options/option_state.h"
#include "sort/store/block/line_block.h"
#include "sort/store/block/line_table.h"
#include "sort/store/lines/line_rules.h"

namespace sort {

constexpr int kBlockReserve = 1024;       // the block is the budget less this
constexpr int kBlankLengthForCheck = 23;  // any accepted length will do; blank lines always fit

struct LineStore {
  LineBlock block;
  KeyWindow window;  // the key window of the run, taken from the options once

  std::int64_t line_start = 0;
  std::array<char, kLineBufferBytes> line_buffer{};
  std::int16_t line_length = 0;
  std::int16_t blank_line = 0;

  FieldSlots field_slots;
  common::LineReader reader;
};

// Claims the block of `budget` - 1024 bytes and splits it, with `file_room` bytes of room for
// the input file's bytes in front of string space (line_block.h); takes the key window from
// `options`. Returns false when the block cannot be claimed.
bool set_up_line_store(LineStore& store, const OptionState& options, std::int64_t budget,
                       std::int64_t file_room = 0);

// Takes `block` (of `block_size` bytes, aligned for the table; it stays the caller's) and splits
// it as set_up_line_store does. For tests that bring their own block.
void split_block(LineStore& store, const OptionState& options, char* block,
                 std::int64_t block_size);

// Reads the next line into line_buffer and advances next_free past its text slot.
void read_line(LineStore& store);

// Takes the line of `length` characters (up to its first zero byte) that stands in
// line_buffer as the line just read: the blank-line rule, line_start and next_free.
void take_line(LineStore& store, int length);

// Makes the key of the line in line_buffer at string_space + `at`. Returns its length plus one.
// In field mode it may report the composite message.
std::int32_t build_key(LineStore& store, OptionState& options, Console& console, std::int64_t at);

// The room check before each read: without room for one more line it reports the string-space
// message (stop_flag is set then) and returns false.
bool check_room(LineStore& store, OptionState& options, Console& console);

// The steps of the input loop after a line was read: the length and table checks, then the
// text and key are stored. Returns false when the loop ends here (stop_flag is set then, or
// the block could not be backed); in field mode the key may still set stop_flag, which ends
// the loop at its next test.
bool store_line(LineStore& store, OptionState& options, Console& console);

// The input loop's steps for one read that another reader cut from the input: the `count`
// bytes at `bytes` (without the line feed that ended them), `final` when it met the end of the
// input. Returns false when the loop ends here.
bool store_read(LineStore& store, OptionState& options, Console& console, const char* bytes,
                std::size_t count, bool final);

// The input loop: reads, checks and stores lines while stop_flag is 0 and input remains.
void read_all_lines(LineStore& store, OptionState& options, Console& console);

// Releases what set_up_line_store claimed, and a wide table.
void release_line_store(LineStore& store);

// The stored lines as the sort and the output take them.
inline LineTable line_table(const LineStore& store) {
  LineTable table = line_table(store.block);
  table.keys = key_form(store.window);
  return table;
}

inline const char* entry_text(const LineStore& store, std::int64_t entry) {
  return store.block.string_space + table_entry(line_table(store), static_cast<std::size_t>(entry));
}

}  // namespace sort
