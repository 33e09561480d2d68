#include "sort/store/block/line_block.h"

#include <algorithm>

#include "platform/platform.h"
#include "sort/store/block/commit_steps.h"

namespace sort {

void split_line_block(LineBlock& block, char* memory, std::int64_t size,
                      std::int64_t bytes_per_entry) {
  block.memory = memory;
  block.size = size;
  block.owned = false;
  block.table = reinterpret_cast<std::uint32_t*>(memory);
  // In 64 bits: with a small divisor the table's 4 bytes an entry can reach past the block,
  // which leaves no string space and refuses the first read.
  const std::int64_t capacity = bytes_per_entry > 0 ? size / bytes_per_entry : 0;
  const std::int64_t table_bytes = 4 * capacity;
  const std::int64_t space = size - table_bytes;
  block.table_capacity = capacity;
  block.string_space_size = space;
  block.string_space = space > 0 ? memory + table_bytes : nullptr;
  block.entry_count = 0;
  block.next_free = 0;
  block.written = 0;
  block.input_ended = false;
  block.room_bytes = 0;
  block.reserved = 0;
  block.table_usable = std::max<std::int64_t>(table_bytes, 0);
  block.space_usable = std::max<std::int64_t>(space, 0);
}

bool claim_line_block(LineBlock& block, std::int64_t size, std::int64_t bytes_per_entry,
                      std::int64_t file_room) {
  if (size <= 0 || file_room < 0 || file_room > INT64_MAX - size) return false;
  const std::int64_t reserved = size + file_room;
  // Placed so that string space past its small-page part can take whole large pages; with a
  // file room, string space begins behind it. A table that would reach past any block asks for
  // no place.
  const std::int64_t capacity = bytes_per_entry > 0 ? size / bytes_per_entry : 0;
  const std::int64_t table_bytes = capacity > INT64_MAX / 4 ? INT64_MAX : 4 * capacity;
  const bool room = file_room > 0 && table_bytes < size;
  const std::int64_t space_at = room ? table_bytes + file_room : table_bytes;
  const auto aligned = static_cast<std::size_t>(large_page_offset(reserved, space_at));
  char* memory = platform::reserve_growing_block(static_cast<std::size_t>(reserved), aligned);
  if (memory == nullptr) return false;
  split_line_block(block, memory, size, bytes_per_entry);
  block.owned = true;
  block.reserved = reserved;
  block.table_usable = 0;
  block.space_usable = 0;
  if (room) {
    // The file's bytes fill the room as they are read, each page once: it is usable whole from
    // the start, in large pages.
    const auto start = static_cast<std::size_t>(table_bytes);
    if (!platform::commit_block(memory, start, static_cast<std::size_t>(file_room))) {
      platform::release_block(memory, static_cast<std::size_t>(reserved));
      block = LineBlock{};
      return false;
    }
    platform::prefer_large_pages(memory, start, static_cast<std::size_t>(file_room));
    block.room_bytes = file_room;
    block.written = file_room;
  }
  return true;
}

void use_wide_table(LineBlock& block, std::uint64_t* table) {
  block.wide_table = table;
  block.table_usable = 8 * block.table_capacity;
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
  usable = step.usable;
  return true;
}

bool commit(LineBlock& block, std::int64_t entries, std::int64_t space_end) {
  const bool wide = block.wide_table != nullptr;
  const std::int64_t entry_bytes = wide ? 8 : 4;
  char* table_memory = wide ? reinterpret_cast<char*>(block.wide_table) : block.memory;
  const std::int64_t table_bytes = entry_bytes * block.table_capacity;
  const std::int64_t space_start = block.string_space + block.room_bytes - block.memory;
  const bool done =
      commit_region(table_memory, 0, table_bytes,
                    std::min(entries, block.table_capacity) * entry_bytes, block.table_usable) &&
      commit_region(block.memory, space_start, block.string_space_size,
                    std::min(space_end, block.string_space_size), block.space_usable);
  block.commit_failed = !done;
  return done;
}

// When offsets up to `offset` pass narrow_limit, moves the pairs stored so far to 64-bit entries
// claimed beside the block.
bool widen_table_for(LineBlock& block, std::int64_t offset) {
  if (block.wide_table != nullptr || offset <= block.narrow_limit) return true;
  // The table's share is less than the block here (string space is not empty), so twice it
  // fits a size_t.
  const auto bytes = static_cast<std::size_t>(8 * block.table_capacity);
  char* wide = platform::reserve_growing_block(bytes);
  if (wide == nullptr) {
    block.commit_failed = true;
    return false;
  }
  const std::uint32_t* narrow = block.table;
  block.wide_table = reinterpret_cast<std::uint64_t*>(wide);
  block.wide_table_bytes = bytes;
  block.table_usable = 0;
  if (!commit(block, block.entry_count, 0)) return false;
  for (std::int64_t entry = 0; entry < block.entry_count; ++entry) {
    block.wide_table[entry] = narrow[entry];
  }
  return true;
}

}  // namespace

bool make_usable(LineBlock& block, std::int64_t entries, std::int64_t space_end,
                 std::int64_t written_end) {
  if (block.commit_failed) return false;
  return widen_table_for(block, written_end) && commit(block, entries, space_end);
}

void append_pair(LineBlock& block, std::int64_t text, std::int64_t key, std::int64_t end) {
  set_pair(line_table(block), static_cast<std::size_t>(block.entry_count / 2),
           static_cast<std::uint64_t>(text), static_cast<std::uint64_t>(key));
  block.entry_count += 2;
  block.written = end;
}

void release_line_block(LineBlock& block) {
  if (block.wide_table_bytes != 0) {
    platform::release_block(reinterpret_cast<char*>(block.wide_table), block.wide_table_bytes);
  }
  block.wide_table = nullptr;
  block.wide_table_bytes = 0;
  if (block.owned) {
    platform::release_block(
        block.memory, static_cast<std::size_t>(block.reserved > 0 ? block.reserved : block.size));
  }
  block.owned = false;
  block.memory = nullptr;
  block.table = nullptr;
  block.string_space = nullptr;
}

int written_stretches(const LineBlock& block, BlockStretch (&stretches)[3]) {
  if (!block.owned || block.memory == nullptr) return 0;
  int count = 0;
  const auto entries = static_cast<std::size_t>(std::max<std::int64_t>(block.entry_count, 0));
  const auto table_share = static_cast<std::size_t>(4 * block.table_capacity);
  stretches[count++] = {block.memory, 0, std::min(4 * entries, table_share)};
  if (block.wide_table != nullptr) {
    stretches[count++] = {reinterpret_cast<char*>(block.wide_table), 0,
                          std::min(8 * entries, block.wide_table_bytes)};
  }
  if (block.string_space != nullptr) {
    stretches[count++] = {block.memory, static_cast<std::size_t>(block.string_space - block.memory),
                          static_cast<std::size_t>(block.room_bytes + block.space_usable)};
  }
  return count;
}

LineTable line_table(const LineBlock& block) {
  LineTable table;
  if (block.wide_table != nullptr) {
    table.wide = block.wide_table;
  } else {
    table.narrow = block.table;
  }
  table.string_space = block.string_space;
  table.string_space_size = block.room_bytes + block.string_space_size;
  table.lines = block.entry_count / 2;
  return table;
}

}  // namespace sort
