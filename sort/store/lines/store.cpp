/*
 * Sets up the line block and moves lines into it one at a time. Each pass checks room, reads into
 * line_buffer, then stores text and key, and the read leaves length and blankness in the store for
 * the later steps. Lines cut by another reader enter through store_read and meet the same checks
 * in the same order.
 */
#include "sort/store/lines/store.h"

#include <cstring>

#include "sort/store/lines/line_rules.h"

namespace sort {

bool set_up_line_store(LineStore& store, const ZarixRun& run, const FileCopy& copy) {
  const std::int64_t size = run.plan.budget - kBlockReserve;
  const std::int64_t per_entry = bytes_per_entry(run.options);
  const std::int64_t file_bytes = copy.end - copy.start;
  if (file_bytes > 0 && store.block.claim(size, per_entry, run.keys, file_bytes)) {
    store.copy = copy;
    return true;
  }
  // The copy is emptied so that store.copy matches the block claimed here, which has none.
  store.copy = FileCopy{};
  return store.block.claim(size, per_entry, run.keys);
}

void release_line_store(LineStore& store) {
  store.block.release();
}

void read_line(LineStore& store) {
  take_line(store,
            common::read_text_line(store.reader, store.line_buffer.data(), kLineBufferBytes));
  // Marked before the line is stored: the read that meets the end still yields a line, so "a\n"
  // gives "a" and a blank one.
  if (store.reader.end_of_input) store.block.end_input();
}

void take_line(LineStore& store, int length) {
  store.line_length = static_cast<std::int16_t>(length);
  const LineShape shape = line_shape(store.line_buffer.data(), static_cast<std::size_t>(length));
  store.blank_line = shape.blank ? -1 : 0;
}

namespace {

LineShape shape_of_line(const LineStore& store) {
  return {static_cast<std::size_t>(store.line_length), store.blank_line != 0};
}

}  // namespace

std::int32_t build_key(LineStore& store, ZarixRun& run, std::int64_t at) {
  KeyWork work;
  const MadeKey key = make_key(work, run.keys, run.options, store.line_buffer.data(),
                               shape_of_line(store), store.block.string_space() + at);
  report_composite_too_long(run.options, run.console, key.too_long);
  return key.size;
}

bool store_line(LineStore& store, ZarixRun& run) {
  LineBlock& block = store.block;
  const LineShape shape = shape_of_line(store);
  if (is_too_long(shape)) {
    report_plain_fatal(run.console, run.options, "\nLINE TOO LONG");
    return false;
  }
  // A working copy: until count_in takes it back, a failed return leaves the block's counts
  // unchanged.
  BlockPlace place = block.place();
  if (!block.has_entries(place, 1)) {
    report_fatal(run.console, run.options, "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES");
    return false;
  }
  // The text slot and the key lie within the 270 bytes that the room check found free.
  if (!block.reserve({place.lines + 1, place.next_free + kRoomCheck, place.written + kRoomCheck})) {
    return false;
  }
  LinePair pair;
  // For a first line "abc" with a plain window key, text is 0, key is 4, next_free becomes 8 and
  // written 4; build_key is not called.
  place_line(place, run.keys, shape, -1, pair,
             [&](std::int64_t key_at) { return build_key(store, run, key_at); });
  write_text_slot(block.string_space() + pair.text, store.line_buffer.data(), shape);
  // place_line has already counted this line, hence the less one.
  block.place_pair(place.lines - 1, pair.text, pair.key);
  block.count_in(place);
  return true;
}

bool check_room(LineStore& store, ZarixRun& run) {
  if (room_for_line(store.block, store.block.place())) return true;
  report_fatal(run.console, run.options, "\nFATAL ERROR: NOT ENOUGH STRING SPACE");
  return false;
}

bool store_read(LineStore& store, ZarixRun& run, const char* bytes, std::size_t count, bool final) {
  // Comes before the bytes are taken, as in read_all_lines, so a lack of space is reported ahead
  // of a line too long.
  if (!check_room(store, run)) return false;
  char* buffer = store.line_buffer.data();
  std::memcpy(buffer, bytes, count);
  buffer[count] = '\0';
  // A zero byte ends the text early: "ab\0cd" has count 5 but length 2.
  take_line(store, static_cast<int>(::strnlen(buffer, count)));
  if (final) store.block.end_input();
  return store_line(store, run);
}

void read_all_lines(LineStore& store, ZarixRun& run) {
  while (run.options.stop_flag == 0 && !store.block.input_ended()) {
    if (!check_room(store, run)) break;
    read_line(store);
    if (!store_line(store, run)) break;
  }
}

}  // namespace sort
