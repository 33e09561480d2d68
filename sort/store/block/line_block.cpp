#include "sort/store/block/line_block.h"

#include <algorithm>

#include "platform/platform.h"
#include "sort/store/block/commit_steps.h"

namespace sort {

void LineBlock::split(char* memory, std::int64_t size, std::int64_t bytes_per_entry,
                      const KeyForm& keys) {
  *this = LineBlock{};
  memory_ = memory;
  size_ = size;
  keys_ = keys;
  table_ = reinterpret_cast<std::uint32_t*>(memory);
  // In 64 bits: with a small divisor the table's 4 bytes an entry can reach past the block,
  // which leaves no string space and refuses the first read.
  const std::int64_t capacity = bytes_per_entry > 0 ? size / bytes_per_entry : 0;
  const std::int64_t table_bytes = 4 * capacity;
  const std::int64_t space = size - table_bytes;
  table_capacity_ = capacity;
  string_space_size_ = space;
  string_space_ = space > 0 ? memory + table_bytes : nullptr;
  table_usable_ = std::max<std::int64_t>(table_bytes, 0);
  space_usable_ = std::max<std::int64_t>(space, 0);
}

bool LineBlock::claim(std::int64_t size, std::int64_t bytes_per_entry, const KeyForm& keys,
                      std::int64_t file_bytes) {
  const std::int64_t copy_bytes = file_copy_bytes(file_bytes);
  if (size <= 0 || copy_bytes < 0 || copy_bytes > INT64_MAX - size) return false;
  const std::int64_t reserved = size + copy_bytes;
  // Placed so that string space past its small-page part can take whole large pages; with a
  // file copy, string space begins behind it. A table that would reach past any block asks for
  // no place.
  const std::int64_t capacity = bytes_per_entry > 0 ? size / bytes_per_entry : 0;
  const std::int64_t table_bytes = capacity > INT64_MAX / 4 ? INT64_MAX : 4 * capacity;
  const bool copy = copy_bytes > 0 && table_bytes < size;
  const std::int64_t space_at = copy ? table_bytes + copy_bytes : table_bytes;
  const auto aligned = static_cast<std::size_t>(large_page_offset(reserved, space_at));
  char* memory = platform::reserve_growing_block(static_cast<std::size_t>(reserved), aligned);
  if (memory == nullptr) return false;
  split(memory, size, bytes_per_entry, keys);
  owned_ = true;
  reserved_ = reserved;
  table_usable_ = 0;
  space_usable_ = 0;
  if (copy) {
    // The file's bytes fill the copy as they are read, each page once: it is usable whole from
    // the start, in large pages.
    const auto start = static_cast<std::size_t>(table_bytes);
    if (!platform::commit_block(memory, start, static_cast<std::size_t>(copy_bytes))) {
      platform::release_block(memory, static_cast<std::size_t>(reserved));
      *this = LineBlock{};
      return false;
    }
    platform::prefer_large_pages(memory, start, static_cast<std::size_t>(copy_bytes));
    copy_bytes_ = copy_bytes;
    written_ = copy_bytes;
  }
  return true;
}

namespace {

// Makes [usable, need) of a region of `limit` bytes at `start` of `memory` usable, in the steps
// of next_commit_step.
bool commit_region(char* memory, std::int64_t start, std::int64_t limit, std::int64_t need,
                   std::int64_t& usable) {
  if (need <= usable) return true;
  const CommitStep step = next_commit_step(usable, need, limit);
  if (!platform::commit_block(memory, static_cast<std::size_t>(start + usable),
                              static_cast<std::size_t>(step.usable - usable))) {
    return false;
  }
  if (step.large_bytes > 0) {
    platform::prefer_large_pages(memory, static_cast<std::size_t>(start + step.large_from),
                                 static_cast<std::size_t>(step.large_bytes));
  }
  // The count moves only after the commit succeeded, so on failure it still tells what is usable.
  usable = step.usable;
  return true;
}

}  // namespace

bool LineBlock::commit(std::int64_t entries, std::int64_t space_end) {
  const bool wide = wide_table_ != nullptr;
  const std::int64_t entry_bytes = wide ? 8 : 4;
  char* table_memory = wide ? reinterpret_cast<char*>(wide_table_) : memory_;
  const std::int64_t table_bytes = entry_bytes * table_capacity_;
  // Without string space nothing of it is ever made usable.
  const std::int64_t space_start =
      string_space_ != nullptr ? string_space_ + copy_bytes_ - memory_ : 0;
  const bool done =
      commit_region(table_memory, 0, table_bytes, std::min(entries, table_capacity_) * entry_bytes,
                    table_usable_) &&
      commit_region(memory_, space_start, string_space_size_,
                    std::min(space_end, string_space_size_), space_usable_);
  commit_failed_ = !done;
  return done;
}

// When offsets up to `offset` pass narrow_limit_, moves the pairs stored so far to 64-bit
// entries claimed beside the block.
bool LineBlock::widen_table_for(std::int64_t offset) {
  if (wide_table_ != nullptr || offset <= narrow_limit_) return true;
  // The table's share is less than the block here (string space is not empty), so twice it
  // fits a size_t.
  const auto bytes = static_cast<std::size_t>(8 * table_capacity_);
  char* wide = platform::reserve_growing_block(bytes);
  if (wide == nullptr) {
    commit_failed_ = true;
    return false;
  }
  wide_table_ = reinterpret_cast<std::uint64_t*>(wide);
  wide_table_bytes_ = bytes;
  table_usable_ = 0;
  if (!commit(entry_count_, 0)) return false;
  for (std::int64_t entry = 0; entry < entry_count_; ++entry) wide_table_[entry] = table_[entry];
  return true;
}

bool LineBlock::reserve(const BlockPlace& to) {
  if (commit_failed_) return false;
  return widen_table_for(to.written) && commit(2 * to.lines, to.next_free);
}

void LineBlock::release() {
  if (wide_table_bytes_ != 0) {
    platform::release_block(reinterpret_cast<char*>(wide_table_), wide_table_bytes_);
  }
  wide_table_ = nullptr;
  wide_table_bytes_ = 0;
  if (owned_) {
    platform::release_block(memory_, static_cast<std::size_t>(reserved_ > 0 ? reserved_ : size_));
  }
  owned_ = false;
  memory_ = nullptr;
  table_ = nullptr;
  string_space_ = nullptr;
}

int LineBlock::written_pages(BlockPages (&pages)[3]) const {
  if (!owned_ || memory_ == nullptr) return 0;
  int count = 0;
  const auto entries = static_cast<std::size_t>(std::max<std::int64_t>(entry_count_, 0));
  const auto table_share = static_cast<std::size_t>(4 * table_capacity_);
  pages[count++] = {memory_, 0, std::min(4 * entries, table_share)};
  if (wide_table_ != nullptr) {
    pages[count++] = {reinterpret_cast<char*>(wide_table_), 0,
                      std::min(8 * entries, wide_table_bytes_)};
  }
  if (string_space_ != nullptr) {
    pages[count++] = {memory_, static_cast<std::size_t>(string_space_ - memory_),
                      static_cast<std::size_t>(copy_bytes_ + space_usable_)};
  }
  return count;
}

}  // namespace sort
