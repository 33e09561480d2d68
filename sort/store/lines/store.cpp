#include "sort/store/lines/store.h"

#include <cstring>

#include "sort/store/lines/make_key.h"

namespace sort {

namespace {

std::int64_t bytes_per_entry(const OptionState& options) {
  return std::int64_t{options.bytes_per_entry_a} + std::int64_t{options.bytes_per_entry_b};
}

}  // namespace

void split_block(LineStore& store, const OptionState& options, char* block,
                 std::int64_t block_size) {
  split_line_block(store.block, block, block_size, bytes_per_entry(options));
  store.window = key_window(options);
}

bool set_up_line_store(LineStore& store, const OptionState& options, std::int64_t budget,
                       std::int64_t file_room) {
  if (!claim_line_block(store.block, budget - kBlockReserve, bytes_per_entry(options), file_room)) {
    return false;
  }
  store.window = key_window(options);
  return true;
}

void release_line_store(LineStore& store) {
  release_line_block(store.block);
}

void read_line(LineStore& store) {
  take_line(store,
            common::read_text_line(store.reader, store.line_buffer.data(), kLineBufferBytes));
  if (store.reader.end_of_input) end_input(store.block);
}

void take_line(LineStore& store, int length) {
  store.blank_line = 0;
  store.line_start = store.block.next_free;
  char* text = store.line_buffer.data();
  store.line_length = static_cast<std::int16_t>(length);
  if (is_blank_line(text, static_cast<std::size_t>(length))) {
    std::memcpy(text, kBlankLineText, sizeof kBlankLineText);
    store.blank_line = -1;
  }
  // The slot keeps the length as read, also for a blank line.
  take_space(store.block, store.line_length + 1);
  if (store.blank_line != 0) store.line_length = kBlankLengthForCheck;
}

std::int32_t build_key(LineStore& store, OptionState& options, Console& console, std::int64_t at) {
  int too_long = 0;
  const std::int32_t size =
      make_key(store.window, options, store.field_slots, store.line_buffer.data(),
               store.blank_line != 0, store.block.string_space + at, too_long);
  report_composite_too_long(options, console, too_long);
  return size;
}

bool store_line(LineStore& store, OptionState& options, Console& console) {
  LineBlock& block = store.block;
  if (is_too_long(static_cast<std::size_t>(store.line_length), store.blank_line != 0)) {
    report_plain_fatal(console, options, "\nLINE TOO LONG");
    return false;
  }
  if (!table_has_room(block, block.entry_count / 2, 1)) {
    report_fatal(console, options, "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES");
    return false;
  }
  // The text slot and the key lie within the 270 bytes that the room check found free.
  if (!make_usable(block, block.entry_count + 2, store.line_start + kRoomCheck,
                   block.written + kRoomCheck)) {
    return false;
  }
  // The text goes first: build_key reuses line_buffer as its work area.
  const bool blank = store.blank_line != 0;
  const std::int64_t text = block.written;
  char* slot = block.string_space + text;
  if (blank) {
    slot[0] = '\0';
  } else {
    std::memcpy(slot, store.line_buffer.data(), static_cast<std::size_t>(store.line_length) + 1);
  }
  const std::int64_t key = text + written_slot(static_cast<std::size_t>(store.line_length), blank);
  if (stores_key(store.window, blank)) {
    const std::int32_t key_size = build_key(store, options, console, key);
    append_pair(block, text, key, key + key_size);
    take_space(block, key_size);
  } else {
    append_pair(block, text, key, key);
    take_space(block, window_key_size(store.window, static_cast<std::size_t>(store.line_length)));
  }
  return true;
}

bool check_room(LineStore& store, OptionState& options, Console& console) {
  if (room_for_line(store.block)) return true;
  report_fatal(console, options, "\nFATAL ERROR: NOT ENOUGH STRING SPACE");
  return false;
}

bool store_read(LineStore& store, OptionState& options, Console& console, const char* bytes,
                std::size_t count, bool final) {
  if (!check_room(store, options, console)) return false;
  char* buffer = store.line_buffer.data();
  std::memcpy(buffer, bytes, count);
  buffer[count] = '\0';
  take_line(store, static_cast<int>(::strnlen(buffer, count)));
  if (final) end_input(store.block);
  return store_line(store, options, console);
}

void read_all_lines(LineStore& store, OptionState& options, Console& console) {
  while (options.stop_flag == 0 && !store.block.input_ended) {
    if (!check_room(store, options, console)) break;
    read_line(store);
    if (!store_line(store, options, console)) break;
  }
}

}  // namespace sort
