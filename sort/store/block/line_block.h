// The line block of zarix: one memory block per run, holding every line with its sort key. Its
// data is reached through its own functions alone.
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
//   - A file copy may lie in front of string space (claim's `file_bytes`): the input file's
//     bytes are read into it as they are, and the texts of lines taken from it stay there; they
//     are the run's own copy, which nothing but the input phase writes. Offsets then count from
//     the copy's start, string_space(); the block's own string space begins copy_bytes behind
//     it, and `written` starts there. Without a copy copy_bytes is 0.
//   - Every offset is below copy_bytes + string_space_size; no pointer is ever formed outside
//     the block.
//   - The counts (lines, next_free, written) move only forward, and only by count_in; the
//     writers of a batch work out where their lines go from place() and hand the place behind
//     their last line back once it is written (place_line in line_rules.h advances a place).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/block/line_table.h"

namespace sort {

// The largest offset that a 32-bit table entry holds.
constexpr std::int64_t kLargestNarrowOffset = std::int64_t{UINT32_MAX};

// Where the block stands, or where a writer's next line goes: the lines in front of it, the
// accounting's next free byte, and the end of what string space holds. What a run of lines
// takes is a place too, counted from nothing.
struct BlockPlace {
  std::int64_t lines = 0;
  std::int64_t next_free = 0;
  std::int64_t written = 0;
};

inline BlockPlace operator+(const BlockPlace& at, const BlockPlace& taken) {
  return {at.lines + taken.lines, at.next_free + taken.next_free, at.written + taken.written};
}

// Pages of a block claimed here, for a caller that hands them back before the release
// (platform::discard_pages): bytes [offset, offset + size) of `memory`.
struct BlockPages {
  char* memory = nullptr;
  std::size_t offset = 0;
  std::size_t size = 0;
};

class LineBlock {
 public:
  // Claims a block of `size` bytes and splits it, the table taking `bytes_per_entry` bytes for
  // every 4 bytes of an entry; its keys are held as `keys` says. With `file_bytes`, string space
  // is moved behind a copy of that many bytes of the input file (file_copy_bytes), usable at
  // once; the split and every limit stay those of `size`. Returns false when it cannot be
  // claimed.
  bool claim(std::int64_t size, std::int64_t bytes_per_entry, const KeyForm& keys,
             std::int64_t file_bytes = 0);

  // Takes `memory` (of `size` bytes, aligned for the table), which stays its owner's, and splits
  // it as claim does, usable whole.
  void split(char* memory, std::int64_t size, std::int64_t bytes_per_entry, const KeyForm& keys);

  // Releases what was claimed here: the block, its file copy and a wide table.
  void release();

  // Where the next line goes.
  BlockPlace place() const { return {entry_count_ / 2, next_free_, written_}; }

  // Whether string space has more than `bytes` free behind the accounting's `at`.
  bool has_space(const BlockPlace& at, std::int64_t bytes) const {
    return at.next_free + bytes < string_space_size_;
  }

  // Whether the table has entries for `lines` lines behind those in front of `at`.
  bool has_entries(const BlockPlace& at, std::int64_t lines) const {
    return 2 * (at.lines + lines) <= table_capacity_;
  }

  // Before the lines up to `to` are written (its next_free as the accounting counts it, its
  // written as the pairs hold offsets): moves the pairs to 64-bit entries when `to.written`
  // passes what 32-bit entries hold, and makes the table and string space usable that far, in
  // large steps. Returns false, and commit_failed() from then on, when the system cannot give
  // them.
  bool reserve(const BlockPlace& to);

  // The bytes of string space, from the file copy's start where there is one: the writers put
  // texts and keys at the offsets that their places give.
  char* string_space() const { return string_space_; }

  // Writes the pair of `line`, its text and key at these offsets. The table is reserved for it.
  void place_pair(std::int64_t line, std::int64_t text, std::int64_t key) const {
    LineTable pairs;
    pairs.narrow = table_;
    pairs.wide = wide_table_;
    set_pair(pairs, static_cast<std::size_t>(line), static_cast<std::uint64_t>(text),
             static_cast<std::uint64_t>(key));
  }

  // Counts in the lines written in front of `to`, their texts, keys and pairs.
  void count_in(const BlockPlace& to) {
    entry_count_ = 2 * to.lines;
    next_free_ = to.next_free;
    written_ = to.written;
  }

  void end_input() { input_ended_ = true; }
  bool input_ended() const { return input_ended_; }
  // The system could not back the block as it filled: nothing more is stored.
  bool commit_failed() const { return commit_failed_; }

  // The stored lines as the sort and the output take them; the table's pairs may be reordered
  // through it, nothing else.
  LineTable table() const {
    LineTable view;
    if (wide_table_ != nullptr) {
      view.wide = wide_table_;
    } else {
      view.narrow = table_;
    }
    view.string_space = string_space_;
    view.string_space_size = copy_bytes_ + string_space_size_;
    view.lines = entry_count_ / 2;
    view.keys = keys_;
    return view;
  }

  // The pages of the block that the store may have written: the table's entries (in the
  // block, and in a wide table), and the file copy with string space as far as it was made
  // usable. Returns how many of `pages` it filled; none for memory brought by the caller.
  int written_pages(BlockPages (&pages)[3]) const;

 private:
  friend struct LineBlockSeam;  // the tests' look inside (tests/line_block_seam.h)

  bool commit(std::int64_t entries, std::int64_t space_end);
  bool widen_table_for(std::int64_t offset);

  char* memory_ = nullptr;
  std::int64_t size_ = 0;
  bool owned_ = false;              // claimed here, so released here
  std::uint32_t* table_ = nullptr;  // the table's share of the block, 32-bit entries
  // Once string space fills past what 32-bit entries hold (narrow_limit_), the pairs move to
  // 64-bit entries: table_capacity_ of them, claimed beside the block (widen_table_for), whose
  // pages, like the block's, cost nothing until written. The table's share of the block then
  // goes unused, so every limit stays where the split put it. Tests make narrow_limit_ small.
  std::uint64_t* wide_table_ = nullptr;
  std::size_t wide_table_bytes_ = 0;  // of the wide table claimed here; 0 for none
  std::int64_t narrow_limit_ = kLargestNarrowOffset;
  char* string_space_ = nullptr;  // null when the table leaves no string space
  std::int64_t copy_bytes_ = 0;   // the file copy in front of string space
  std::int64_t reserved_ = 0;     // the bytes reserved for the block, the file copy included
  // The bytes of the table and of string space that may be written: a block claimed here is
  // made usable as it fills (reserve); memory brought by the caller is usable whole.
  std::int64_t table_usable_ = 0;
  std::int64_t space_usable_ = 0;
  bool commit_failed_ = false;
  KeyForm keys_;

  std::int64_t table_capacity_ = 0;
  std::int64_t string_space_size_ = 0;
  std::int64_t entry_count_ = 0;
  std::int64_t next_free_ = 0;
  std::int64_t written_ = 0;  // the end of what string space holds
  bool input_ended_ = false;  // the input phase met the end of the input
};

}  // namespace sort
