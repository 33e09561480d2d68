// The line block of zarix: one memory block per run, holding every line with its sort key, and
// the one place that moves its counts.
//
// Invariants:
//   - The block is claimed once and released once. The line table's share lies at its start:
//     table_capacity entries of 4 bytes, two per stored line (entry 2i is the offset of line
//     i's text in string space, entry 2i+1 the offset of its key). The string space follows.
//     Counts and offsets are 64-bit; the split and every limit follow from the block's size
//     alone, so each limit falls at the same line whatever width the entries have.
//   - Texts and keys never move once written; only the table's pairs are reordered by the sort.
//   - next_free is the accounting's: it advances by each line's text slot and key size, and
//     decides where every limit falls. String space holds only what is written, back to back
//     from its start up to `written`: each text and its zero byte (a blank line's slot is its
//     zero byte alone), and behind it the key where one is stored (line_table.h). So written
//     never passes next_free, and the table's offsets are those of the bytes written.
//   - A file room may lie in front of string space (claim_line_block's `file_room`): the
//     input file's bytes are read into it as they are, and the texts of lines taken from it
//     stay there; they are the run's own copy, which nothing but the input phase writes. Offsets
//     then count from the room's start, string_space; the block's own string space begins
//     room_bytes behind it, and `written` starts there. Without a room room_bytes is 0.
//   - Every offset is below room_bytes + string_space_size; no pointer is ever formed outside
//     the block.
//   - entry_count, next_free and input_ended are moved only by the functions below: a pair is
//     appended (or pairs written in place are counted in), string space is taken, the input
//     is marked as ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/block/line_table.h"

namespace sort {

// The largest offset that a 32-bit table entry holds.
constexpr std::int64_t kLargestNarrowOffset = std::int64_t{UINT32_MAX};

struct LineBlock {
  char* memory = nullptr;
  std::int64_t size = 0;
  bool owned = false;              // claimed here, so released here
  std::uint32_t* table = nullptr;  // the table's share of the block, 32-bit entries
  // Once string space fills past what 32-bit entries hold (narrow_limit), the pairs move to
  // 64-bit entries: table_capacity of them, claimed beside the block (widen_table_for), whose
  // pages, like the block's, cost nothing until written. The table's share of the block then
  // goes unused, so every limit stays where the split put it. Tests make narrow_limit small.
  std::uint64_t* wide_table = nullptr;
  std::size_t wide_table_bytes = 0;  // of the wide table claimed here; 0 for none
  std::int64_t narrow_limit = kLargestNarrowOffset;
  char* string_space = nullptr;  // null when the table leaves no string space
  std::int64_t room_bytes = 0;   // the file room in front of string space
  std::int64_t reserved = 0;     // the bytes reserved for the block, the file room included
  // The bytes of the table and of string space that may be written: a block claimed here is
  // made usable as it fills (make_usable); a block brought by a test is usable whole.
  std::int64_t table_usable = 0;
  std::int64_t space_usable = 0;
  bool commit_failed = false;  // the system could not back the block as it filled

  std::int64_t table_capacity = 0;
  std::int64_t string_space_size = 0;
  std::int64_t entry_count = 0;
  std::int64_t next_free = 0;
  std::int64_t written = 0;  // the end of what string space holds
  bool input_ended = false;  // the input phase met the end of the input
};

// Claims a block of `size` bytes and splits it, the table taking `bytes_per_entry` bytes for
// every 4 bytes of an entry. With `file_room`, string space is moved behind that many bytes of
// room for the input file's bytes, usable at once (the split and every limit stay those of
// `size`). Returns false when it cannot be claimed.
bool claim_line_block(LineBlock& block, std::int64_t size, std::int64_t bytes_per_entry,
                      std::int64_t file_room = 0);

// Takes `memory` (of `size` bytes, aligned for the table), which stays its owner's, and splits
// it as claim_line_block does. Used by claim_line_block and by tests that bring their own.
void split_line_block(LineBlock& block, char* memory, std::int64_t size,
                      std::int64_t bytes_per_entry);

// Makes the block keep its pairs in `table` (table_capacity 64-bit entries) from the start, as
// tests do; `table` stays the caller's.
void use_wide_table(LineBlock& block, std::uint64_t* table);

// Before `entries` table entries are written, and string space up to offset `space_end` as the
// accounting counts it, whose bytes are written up to `written_end` (an offset as the pairs hold
// them, from string_space): moves the pairs to 64-bit entries when written_end passes
// narrow_limit, and makes the table and string space usable that far, in large steps. Returns
// false, with commit_failed set, when the system cannot give them.
bool make_usable(LineBlock& block, std::int64_t entries, std::int64_t space_end,
                 std::int64_t written_end);

// Takes `bytes` of string space at next_free.
inline void take_space(LineBlock& block, std::int64_t bytes) {
  block.next_free += bytes;
}

// Appends the pair of one line whose text and key lie at these offsets, and moves `written` to
// `end`, behind what was written of the line.
void append_pair(LineBlock& block, std::int64_t text, std::int64_t key, std::int64_t end);

// Counts in `lines` pairs that were written in place behind the last one, with their texts and
// keys accounted up to offset `next_free` and written up to `written`.
inline void count_in_written(LineBlock& block, std::int64_t lines, std::int64_t next_free,
                             std::int64_t written) {
  block.entry_count += 2 * lines;
  block.next_free = next_free;
  block.written = written;
}

inline void end_input(LineBlock& block) {
  block.input_ended = true;
}

// Releases what was claimed here: the block, its file room and the wide table.
void release_line_block(LineBlock& block);

// A stretch of memory of a block claimed here, for a caller that hands its pages back before
// the release (platform::discard_pages): bytes [offset, offset + size) of `memory`.
struct BlockStretch {
  char* memory = nullptr;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The stretches of `block` that the store may have written: the table's
// entries (in the block, and in a wide table), and the file room with string space as far as it was
// made usable. Returns how many of `stretches` it filled; none for a block brought by a test.
int written_stretches(const LineBlock& block, BlockStretch (&stretches)[3]);

// The stored lines as the sort and the output take them.
LineTable line_table(const LineBlock& block);

}  // namespace sort
