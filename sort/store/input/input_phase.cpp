#include "sort/store/input/input_phase.h"

#include <algorithm>
#include <cstddef>

#include "platform/input_map.h"
#include "platform/text_stream.h"
#include "sort/store/block/commit_steps.h"
#include "sort/store/input/batch_feed.h"
#include "sort/store/input/batch_store.h"
#include "sort/store/input/input_source.h"
#include "sort/store/lines/line_rules.h"

namespace sort {

namespace {

// Reads the batches of `feed` and stores them until the input ends or the loop stops.
void store_batches(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                   BatchWork& work, BatchFeed& feed) {
  Batch batch = feed.first();
  std::size_t carry = 0;  // an unfinished read from the batch before, in front of this one
  for (;;) {
    const char* data = batch.bytes - carry;
    const std::size_t size = carry + batch.size;
    const BatchStored stored =
        store_batch(store, options, console, pool, work, data, size, batch.ends, batch.mapped);
    if (options.stop_flag != 0 || store.block.commit_failed) return;
    // The bytes of a map that the store refused are read from the file, even where the batch
    // reached the end of the input.
    if (batch.ends && !stored.map_ends) {
      end_input(store.block);
      return;
    }
    // The one-line loop checks the room before it reads on, so without room its message comes
    // now, not once more bytes have arrived.
    if (!check_room(store, options, console)) return;
    const char* left = data + stored.left_at;
    if (stored.map_ends) feed.end_map(left);
    // The unfinished read goes in front of the next batch; the refused bytes are read again.
    carry = stored.map_ends ? 0 : size - stored.left_at;
    batch = feed.next(left, carry);
  }
}

// The bytes [start, end) of a regular file, mapped as `bytes` (whole pages of the map) at the
// start of the block's map room of `room` bytes, both multiples of `alignment` (input_map.h).
// No room where the file is read instead.
struct InputMap {
  std::int64_t room = 0;
  std::int64_t bytes = 0;
  std::int64_t alignment = 1;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The map of standard input that the run will make: of a regular file that the batches take
// from where it stands, for keys that are the window of the text, which then need nothing
// written beside the map; not of a file that the output writes, which would change beneath it.
InputMap plan_input_map(const platform::TextInput& input, const platform::TextOutput* output,
                        const KeyWindow& window, const InputTuning& tuning) {
  InputMap map;
  const auto granularity = static_cast<std::int64_t>(platform::map_granularity());
  std::int64_t offset = 0;
  std::int64_t end = 0;
  if (!tuning.map_files || !plain_window(window) || granularity <= 0 ||
      platform::file_bytes_left(input) <= 0 || platform::is_terminal_input(input) ||
      !platform::untouched(input) || !platform::positioned_span(input, offset, end) ||
      (output != nullptr && platform::same_file(input, *output))) {
    return map;
  }
  map.alignment = granularity;
  map.start = offset / granularity * granularity;
  map.end = end;
  map.bytes = (end - map.start + granularity - 1) / granularity * granularity;
  map.room = map_room_bytes(map.bytes, map.start, granularity);
  return map;
}

// Maps the file into the block's room for it; false, the room left unused, where it cannot.
bool map_file(LineStore& store, const InputMap& map) {
  LineBlock& block = store.block;
  if (map.room <= 0 || block.mapped_bytes != map.room ||
      !platform::map_input(*store.reader.input, map.start, static_cast<std::size_t>(map.bytes),
                           block.string_space)) {
    return false;
  }
  watch_input_map(block);
  return true;
}

void read_input_from(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                     const InputTuning& tuning, const InputMap* map) {
  if (options.stop_flag != 0 || store.block.input_ended) return;
  platform::TextInput& input = *store.reader.input;
  // A terminal is read a line at a time as it is typed; an input with bytes already taken, and
  // a string space too small for the first line, are left to the one-line loop.
  const bool in_batches = !platform::is_terminal_input(input) && platform::untouched(input) &&
                          room_for_line(store.block);
  if (in_batches) {
    InputSource source = open_input_source(input);
    if (map != nullptr && source.positioned && source.offset >= map->start &&
        source.offset < map->end) {
      source.map = store.block.string_space + (source.offset - map->start);
      source.map_offset = source.offset;
      source.map_end = std::min(map->end, source.positioned_end);
    }
    const auto threads = static_cast<std::size_t>(pool.threads());
    ReadTuning read_tuning = tuning.read;
    read_tuning.batch_bytes =
        std::min(read_tuning.batch_bytes, tuning.batch_bytes_per_thread * threads);
    read_tuning.mapped_batch_bytes =
        std::min(read_tuning.mapped_batch_bytes, tuning.mapped_batch_bytes_per_thread * threads);
    BatchWork work;
    set_up_batch_work(work, pool.threads(), tuning,
                      source.map != nullptr ? read_tuning.mapped_batch_bytes : 0);
    {
      // A stream is read ahead by a thread of its own while the pool's threads store.
      BatchFeed feed(source, read_tuning, pool, pool.threads() > 1);
      if (feed.ready()) {
        store_batches(store, options, console, pool, work, feed);
        close_input_source(source);
      }
    }
    release_batch_work(work);
  }
  // So is an input whose batches found no buffer: nothing of it was read, and the one-line
  // loop reads it in the stream's own block.
  if (!in_batches || platform::untouched(input)) read_all_lines(store, options, console);
}

}  // namespace

void read_input(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                const InputTuning& tuning) {
  read_input_from(store, options, console, pool, tuning, nullptr);
}

bool store_lines(LineStore& store, OptionState& options, Console& console, std::int64_t budget,
                 WorkPool& pool, const InputTuning& tuning) {
  const InputMap map =
      plan_input_map(*store.reader.input, console.output, key_window(options), tuning);
  // Where the room for the map cannot be had beside the block, the file is read.
  if (!set_up_line_store(store, options, budget, map.room, map.alignment) &&
      (map.room == 0 || !set_up_line_store(store, options, budget))) {
    return false;
  }
  const bool mapped = map_file(store, map);
  read_input_from(store, options, console, pool, tuning, mapped ? &map : nullptr);
  return !store.block.commit_failed;
}

}  // namespace sort
