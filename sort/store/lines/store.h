// The line store of zarix: one memory block per run, holding every line with its sort key.
//
// Invariants:
//   - The block is claimed once and released once. The line table's share lies at its start:
//     table_capacity entries of 4 bytes, two per stored line (entry 2i is the offset of line
//     i's text in string space, entry 2i+1 the offset of its key). The string space follows.
//     Counts and offsets are 64-bit; the split and every limit follow from the block's size
//     alone, so each limit falls at the same line whatever width the entries have.
//   - For each line the string space holds, back to back: the text slot of line_length + 1
//     bytes (a blank line's slot holds only a zero byte at its start), then the key and its
//     zero byte. Texts and keys never move; only the table's pairs are reordered by the sort.
//   - A line is read only while at least 271 bytes of string space are free: room for the
//     longest text slot (134 characters and the zero byte) and the longest key (135 bytes).
//   - Every offset is below string_space_size; no pointer is ever formed outside the block.
#pragma once

#include <array>
#include <cstdint>

#include "common/line_reader.h"
#include "sort/fields/fields.h"
#include "sort/options/limits.h"
#include "sort/options/messages.h"
#include "sort/options/option_state.h"
#include "sort/store/block/line_table.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

constexpr int kBlockReserve = 1024;       // the block is the budget less this
constexpr int kBlankLengthForCheck = 23;  // any accepted length will do; blank lines always fit

// Eight bytes 0x01 separated by single spaces: the text whose key stands for a blank line.
// 0x01 sorts before the space and every printable character, so blank lines come first, and
// as eight one-byte words it fills all eight field slots.
constexpr char kBlankLineText[] = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";
static_assert(sizeof kBlankLineText == 16);  // 15 bytes and the zero byte

// The largest offset that a 32-bit table entry holds.
constexpr std::int64_t kLargestNarrowOffset = std::int64_t{UINT32_MAX};

struct LineStore {
  char* block = nullptr;
  std::int64_t block_size = 0;
  std::uint32_t* table = nullptr;  // the table's share of the block, 32-bit entries
  // Once string space fills past what 32-bit entries hold (narrow_limit), the pairs move to
  // 64-bit entries: table_capacity of them, claimed beside the block (widen_table_for), whose
  // pages, like the block's, cost nothing until written. The table's share of the block then
  // goes unused, so every limit stays where the split put it. Tests make narrow_limit small.
  std::uint64_t* wide_table = nullptr;
  std::size_t wide_table_bytes = 0;  // of the wide table claimed here; 0 for none
  std::int64_t narrow_limit = kLargestNarrowOffset;
  char* string_space = nullptr;  // null when the table leaves no string space
  // The bytes of the table and of string space that may be written: a block claimed here is
  // made usable as it fills (commit_store); a block brought by a test is usable whole.
  std::int64_t table_usable = 0;
  std::int64_t space_usable = 0;
  bool commit_failed = false;  // the system could not back the block as it filled

  std::int64_t table_capacity = 0;
  std::int64_t string_space_size = 0;
  std::int64_t entry_count = 0;
  std::int64_t next_free = 0;
  std::int64_t line_start = 0;

  std::array<char, kLineBufferBytes> line_buffer{};
  std::int16_t line_length = 0;
  std::int16_t blank_line = 0;

  FieldSlots field_slots;
  common::LineReader reader;
};

// Claims the block of `budget` - 1024 bytes and splits it. Returns false when the block cannot
// be claimed.
bool set_up_line_store(LineStore& store, const OptionState& options, std::int64_t budget);

// Takes `block` (of `block_size` bytes, aligned for the table) and splits it into the table and
// the string space. Used by set_up_line_store and by tests that bring their own block.
void split_block(LineStore& store, const OptionState& options, char* block,
                 std::int64_t block_size);

// Makes the table usable up to `entries` entries and string space up to offset `space_end`,
// in large steps. Returns false, with commit_failed set, when the system refuses.
bool commit_store(LineStore& store, std::int64_t entries, std::int64_t space_end);

// Makes the store keep its pairs in `table` (table_capacity 64-bit entries) from the start, as
// tests do.
void use_wide_table(LineStore& store, std::uint64_t* table);

// Before offsets up to `offset` are written to the table: when they pass narrow_limit, moves the
// pairs stored so far to 64-bit entries claimed beside the block. Returns false, with
// commit_failed set, when the system cannot give them.
bool widen_table_for(LineStore& store, std::int64_t offset);

// Reads the next line into line_buffer and advances next_free past its text slot.
void read_line(LineStore& store);

// Takes the line of `length` characters (up to its first zero byte) that stands in
// line_buffer as the line just read: the blank-line rule, line_start and next_free.
void take_line(LineStore& store, int length);

// Makes the key of one line at `key`. `text` is a work area of kLineBufferBytes bytes holding
// the line's text, or the blank-line text for a blank line, and a zero byte; it is changed.
// Returns the key's length plus one. In field mode it may report the composite message.
std::int32_t make_key(OptionState& options, Console& console, FieldSlots& slots, char* text,
                      bool blank_line, char* key);

// Makes the key of the line in line_buffer at string_space + next_free. Returns its length
// plus one.
std::int32_t build_key(LineStore& store, OptionState& options, Console& console);

// True when string space has room for one more line.
inline bool room_for_line(const LineStore& store) {
  return store.next_free + kRoomCheck < store.string_space_size;
}

// The room check before each read: without room for one more line it reports the string-space
// message (stop_flag is set then) and returns false.
bool check_room(LineStore& store, OptionState& options, Console& console);

// The steps of the input loop after a line was read: the length and table checks, then the
// text and key are stored. Returns false when the loop ends here (stop_flag is set then);
// in field mode the key may still set stop_flag, which ends the loop at its next test.
bool store_line(LineStore& store, OptionState& options, Console& console);

// The input loop: reads, checks and stores lines while stop_flag is 0 and input remains.
void read_all_lines(LineStore& store, OptionState& options, Console& console);

void release_line_store(LineStore& store);

// The stored lines as the sort and the output take them.
LineTable line_table(const LineStore& store);

inline const char* entry_text(const LineStore& store, std::int64_t entry) {
  return store.string_space + table_entry(line_table(store), static_cast<std::size_t>(entry));
}

}  // namespace sort
