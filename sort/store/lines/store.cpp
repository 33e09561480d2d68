#include "sort/store/lines/store.h"

#include <algorithm>
#include <cstring>

#include "common/chars.h"
#include "platform/platform.h"

namespace sort {

void split_block(LineStore& store, const OptionState& options, char* block,
                 std::int64_t block_size) {
  store.block = block;
  store.block_size = block_size;
  store.table = reinterpret_cast<std::uint32_t*>(block);
  // In 64 bits: with a small divisor the table's 4 bytes an entry can reach past the block,
  // which leaves no string space and refuses the first read.
  const std::int64_t divisor =
      std::int64_t{options.bytes_per_entry_a} + std::int64_t{options.bytes_per_entry_b};
  const std::int64_t capacity = divisor > 0 ? block_size / divisor : 0;
  const std::int64_t table_bytes = 4 * capacity;
  const std::int64_t space = block_size - table_bytes;
  store.table_capacity = capacity;
  store.string_space_size = space;
  store.string_space = space > 0 ? block + table_bytes : nullptr;
  store.entry_count = 0;
  store.next_free = 0;
  store.table_usable = std::max<std::int64_t>(table_bytes, 0);
  store.space_usable = std::max<std::int64_t>(space, 0);
}

bool set_up_line_store(LineStore& store, const OptionState& options, std::int64_t budget) {
  const std::int64_t block_size = budget - kBlockReserve;
  char* block = block_size > 0
                    ? platform::reserve_growing_block(static_cast<std::size_t>(block_size))
                    : nullptr;
  if (block == nullptr) return false;
  split_block(store, options, block, block_size);
  store.table_usable = 0;
  store.space_usable = 0;
  return true;
}

void use_wide_table(LineStore& store, std::uint64_t* table) {
  store.wide_table = table;
  store.table_usable = 8 * store.table_capacity;
}

namespace {

constexpr std::int64_t kCommitStep = std::int64_t{16} << 20;

// Makes [usable, need) of a region of `limit` bytes at `start` of `block` usable, rounded up
// to a whole step.
bool commit_region(char* block, std::int64_t start, std::int64_t limit, std::int64_t need,
                   std::int64_t& usable) {
  if (need <= usable) return true;
  const std::int64_t grown = std::min(limit, (need + kCommitStep - 1) / kCommitStep * kCommitStep);
  if (!platform::commit_block(block, static_cast<std::size_t>(start + usable),
                              static_cast<std::size_t>(grown - usable))) {
    return false;
  }
  usable = grown;
  return true;
}

}  // namespace

bool widen_table_for(LineStore& store, std::int64_t offset) {
  if (store.wide_table != nullptr || offset <= store.narrow_limit) return true;
  if (store.commit_failed) return false;
  // The table's share is less than the block here (string space is not empty), so twice it
  // fits a size_t.
  const auto bytes = static_cast<std::size_t>(8 * store.table_capacity);
  char* wide = platform::reserve_growing_block(bytes);
  if (wide == nullptr) {
    store.commit_failed = true;
    return false;
  }
  const std::uint32_t* narrow = store.table;
  store.wide_table = reinterpret_cast<std::uint64_t*>(wide);
  store.wide_table_bytes = bytes;
  store.table_usable = 0;
  if (!commit_store(store, store.entry_count, 0)) return false;
  for (std::int64_t entry = 0; entry < store.entry_count; ++entry) {
    store.wide_table[entry] = narrow[entry];
  }
  return true;
}

bool commit_store(LineStore& store, std::int64_t entries, std::int64_t space_end) {
  if (store.commit_failed) return false;
  const bool wide = store.wide_table != nullptr;
  const std::int64_t entry_bytes = wide ? 8 : 4;
  char* table_block = wide ? reinterpret_cast<char*>(store.wide_table) : store.block;
  const std::int64_t table_bytes = entry_bytes * store.table_capacity;
  const std::int64_t space_start = store.string_space - store.block;
  const bool done =
      commit_region(table_block, 0, table_bytes,
                    std::min(entries, store.table_capacity) * entry_bytes, store.table_usable) &&
      commit_region(store.block, space_start, store.string_space_size,
                    std::min(space_end, store.string_space_size), store.space_usable);
  store.commit_failed = !done;
  return done;
}

void release_line_store(LineStore& store) {
  if (store.wide_table_bytes != 0) {
    platform::release_block(reinterpret_cast<char*>(store.wide_table), store.wide_table_bytes);
  }
  store.wide_table = nullptr;
  store.wide_table_bytes = 0;
  platform::release_block(store.block, static_cast<std::size_t>(store.block_size));
  store.block = nullptr;
  store.table = nullptr;
  store.string_space = nullptr;
}

LineTable line_table(const LineStore& store) {
  LineTable table;
  if (store.wide_table != nullptr) {
    table.wide = store.wide_table;
  } else {
    table.narrow = store.table;
  }
  table.string_space = store.string_space;
  table.string_space_size = store.string_space_size;
  table.lines = store.entry_count / 2;
  return table;
}

void read_line(LineStore& store) {
  take_line(store,
            common::read_text_line(store.reader, store.line_buffer.data(), kLineBufferBytes));
}

void take_line(LineStore& store, int length) {
  store.blank_line = 0;
  store.line_start = store.next_free;
  char* text = store.line_buffer.data();
  store.line_length = static_cast<std::int16_t>(length);
  // The first character alone decides: a line that begins with a space or a tab is blank.
  if (store.line_length == 0 || text[0] == ' ' || text[0] == '\t') {
    std::memcpy(text, kBlankLineText, sizeof kBlankLineText);
    store.blank_line = -1;
  }
  // The slot keeps the length as read, also for a blank line.
  store.next_free += store.line_length + 1;
  if (store.blank_line != 0) store.line_length = kBlankLengthForCheck;
}

std::int32_t build_key(LineStore& store, OptionState& options, Console& console) {
  return make_key(options, console, store.field_slots, store.line_buffer.data(),
                  store.blank_line != 0, store.string_space + store.next_free);
}

std::int32_t make_key(OptionState& options, Console& console, FieldSlots& slots, char* text,
                      bool blank_line, char* key) {
  int length = static_cast<int>(::strnlen(text, kLineBufferBytes - 1));

  // The window: from key_start to the end of the line, cut after key_width characters.
  const int start = std::max<int>(options.key_start, 0);
  const int width = std::clamp<int>(options.key_width, 0, kLineBufferBytes - 1);
  length = start >= length ? 0 : std::min(length - start, width);
  if (start > 0) std::memmove(text, text + start, static_cast<std::size_t>(length));
  text[length] = '\0';
  if (options.keep_case == 0) common::upper_case(text, length);

  if (options.field_last != -1) {
    return build_field_key(options, console, slots, text, blank_line, key);
  }

  if (length < width && options.right_justify != 0) {
    const int pad = width - length;
    std::memset(key, ' ', static_cast<std::size_t>(pad));
    std::memcpy(key + pad, text, static_cast<std::size_t>(length));
    length = width;
  } else if (length < width && options.left_justify != 0) {
    int skip = 0;
    while (skip < length && common::is_white_space(static_cast<unsigned char>(text[skip]))) ++skip;
    std::memcpy(key, text + skip, static_cast<std::size_t>(length - skip));
    std::memset(key + length - skip, ' ', static_cast<std::size_t>(width - (length - skip)));
    length = width;
  } else {
    std::memcpy(key, text, static_cast<std::size_t>(length));
  }
  key[length] = '\0';
  return length + 1;
}

bool store_line(LineStore& store, OptionState& options, Console& console) {
  if (store.line_length == kTooLongLength) {
    report_plain_fatal(console, options, "\nLINE TOO LONG");
    return false;
  }
  if (store.entry_count + 2 > store.table_capacity) {
    report_fatal(console, options, "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES");
    return false;
  }
  // The text slot and the key lie within the 270 bytes that the room check found free.
  if (!widen_table_for(store, store.line_start + kRoomCheck) ||
      !commit_store(store, store.entry_count + 2, store.line_start + kRoomCheck)) {
    return false;
  }
  // The text goes first: build_key reuses line_buffer as its work area.
  char* slot = store.string_space + store.line_start;
  if (store.blank_line != 0) {
    slot[0] = '\0';
  } else {
    std::memcpy(slot, store.line_buffer.data(), static_cast<std::size_t>(store.line_length) + 1);
  }
  const auto line = static_cast<std::size_t>(store.entry_count / 2);
  set_pair(line_table(store), line, static_cast<std::uint64_t>(store.line_start),
           static_cast<std::uint64_t>(store.next_free));
  store.entry_count += 2;
  store.next_free += build_key(store, options, console);
  return true;
}

bool check_room(LineStore& store, OptionState& options, Console& console) {
  if (room_for_line(store)) return true;
  report_fatal(console, options, "\nFATAL ERROR: NOT ENOUGH STRING SPACE");
  return false;
}

void read_all_lines(LineStore& store, OptionState& options, Console& console) {
  while (options.stop_flag == 0 && !store.reader.end_of_input) {
    if (!check_room(store, options, console)) break;
    read_line(store);
    if (!store_line(store, options, console)) break;
  }
}

}  // namespace sort
