// The tests' look inside the line block: its figures as they stand, and the two settings that
// only tests change (a small limit for 32-bit entries, and a wide table of their own from the
// start). The block declares this record its friend; no product code uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/block/line_block.h"

namespace sort {

struct LineBlockSeam {
  struct Figures {
    char* memory;
    std::int64_t size;
    std::int64_t reserved;
    std::uint32_t* table;
    std::uint64_t* wide_table;
    std::size_t wide_table_bytes;
    char* string_space;
    std::int64_t copy_bytes;
    std::int64_t table_usable;
    std::int64_t space_usable;
    std::int64_t table_capacity;
    std::int64_t string_space_size;
    std::int64_t entry_count;
    std::int64_t next_free;
    std::int64_t written;
  };

  static Figures figures(const LineBlock& block) {
    return {block.memory_,       block.size_,           block.reserved_,
            block.table_,        block.wide_table_,     block.wide_table_bytes_,
            block.string_space_, block.copy_bytes_,     block.table_usable_,
            block.space_usable_, block.table_capacity_, block.string_space_size_,
            block.entry_count_,  block.next_free_,      block.written_};
  }

  // Pairs move to 64-bit entries once offsets pass `limit`.
  static void set_narrow_limit(LineBlock& block, std::int64_t limit) {
    block.narrow_limit_ = limit;
  }

  // The block keeps its pairs in `table` (table_capacity 64-bit entries, the caller's) from the
  // start.
  static void use_wide_table(LineBlock& block, std::uint64_t* table) {
    block.wide_table_ = table;
    block.table_usable_ = 8 * block.table_capacity_;
  }
};

}  // namespace sort

namespace testing_support {

inline sort::LineBlockSeam::Figures block_figures(const sort::LineBlock& block) {
  return sort::LineBlockSeam::figures(block);
}

}  // namespace testing_support
