#include "sort/store/input/input_phase.h"

#include <algorithm>
#include <cstddef>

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
        store_batch(store, options, console, pool, work, data, size, batch.ends, batch.in_room);
    if (options.stop_flag != 0 || store.block.commit_failed) return;
    // The bytes of the room that the store refused are read from the file again, even where the
    // batch reached the end of the input.
    if (batch.ends && !stored.room_ends) {
      end_input(store.block);
      return;
    }
    // The one-line loop checks the room before it reads on, so without room its message comes
    // now, not once more bytes have arrived.
    if (!check_room(store, options, console)) return;
    const char* left = data + stored.left_at;
    if (stored.room_ends) feed.end_room(left);
    // The unfinished read goes in front of the next batch; the refused bytes are read again.
    carry = stored.room_ends ? 0 : size - stored.left_at;
    batch = feed.next(left, carry);
  }
}

// The file room that the run will read a regular file into: for the bytes the batches take
// from where the stream stands, [start, end) of the file, and for keys that are the window of
// the text, which then need nothing written beside the room. None where the file is read into
// the feed's buffers instead.
struct FileRoom {
  std::int64_t room = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

FileRoom plan_file_room(const platform::TextInput& input, const KeyWindow& window,
                        const InputTuning& tuning) {
  FileRoom plan;
  std::int64_t offset = 0;
  std::int64_t end = 0;
  if (!tuning.file_room || !plain_window(window) || platform::file_bytes_left(input) <= 0 ||
      platform::is_terminal_input(input) || !platform::untouched(input) ||
      !platform::positioned_span(input, offset, end)) {
    return plan;
  }
  plan.start = offset;
  plan.end = end;
  plan.room = file_room_bytes(end - offset);
  return plan;
}

void read_input_from(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                     const InputTuning& tuning, const FileRoom* room) {
  if (options.stop_flag != 0 || store.block.input_ended) return;
  platform::TextInput& input = *store.reader.input;
  // A terminal is read a line at a time as it is typed; an input with bytes already taken, and
  // a string space too small for the first line, are left to the one-line loop.
  const bool in_batches = !platform::is_terminal_input(input) && platform::untouched(input) &&
                          room_for_line(store.block);
  if (in_batches) {
    InputSource source = open_input_source(input);
    if (room != nullptr && source.positioned && source.offset >= room->start &&
        source.offset < room->end) {
      source.room = store.block.string_space + (source.offset - room->start);
      source.room_offset = source.offset;
      source.room_end = std::min(room->end, source.positioned_end);
    }
    const auto threads = static_cast<std::size_t>(pool.threads());
    ReadTuning read_tuning = tuning.read;
    read_tuning.batch_bytes =
        std::min(read_tuning.batch_bytes, tuning.batch_bytes_per_thread * threads);
    read_tuning.room_batch_bytes =
        std::min(read_tuning.room_batch_bytes, tuning.room_batch_bytes_per_thread * threads);
    BatchWork work;
    set_up_batch_work(work, pool.threads(), tuning,
                      source.room != nullptr ? read_tuning.room_batch_bytes : 0);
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
  const FileRoom room = plan_file_room(*store.reader.input, key_window(options), tuning);
  // Where the file room cannot be had beside the block, the file is read into the buffers.
  const bool with_room = room.room > 0 && set_up_line_store(store, options, budget, room.room);
  if (!with_room && !set_up_line_store(store, options, budget)) return false;
  read_input_from(store, options, console, pool, tuning, with_room ? &room : nullptr);
  return !store.block.commit_failed;
}

}  // namespace sort
