#include "sort/store/input/input_phase.h"

#include <algorithm>
#include <cstddef>

#include "platform/text_stream.h"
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
    const std::size_t unfinished =
        store_batch(store, options, console, pool, work, data, size, batch.ends);
    if (options.stop_flag != 0 || store.block.commit_failed) return;
    if (batch.ends) {
      end_input(store.block);
      return;
    }
    // The one-line loop checks the room before it reads on, so without room its message comes
    // now, not once more bytes have arrived.
    if (!check_room(store, options, console)) return;
    // The unfinished read goes in front of the next batch.
    carry = size - unfinished;
    batch = feed.next(data + unfinished, carry);
  }
}

}  // namespace

void read_input(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                const InputTuning& tuning) {
  if (options.stop_flag != 0 || store.block.input_ended) return;
  platform::TextInput& input = *store.reader.input;
  // A terminal is read a line at a time as it is typed; an input with bytes already taken, and
  // a string space too small for the first line, are left to the one-line loop.
  const bool in_batches = !platform::is_terminal_input(input) && platform::untouched(input) &&
                          room_for_line(store.block);
  if (in_batches) {
    BatchWork work;
    set_up_batch_work(work, pool.threads(), tuning);
    InputSource source = open_input_source(input);
    ReadTuning read_tuning = tuning.read;
    read_tuning.batch_bytes =
        std::min(read_tuning.batch_bytes,
                 tuning.batch_bytes_per_thread * static_cast<std::size_t>(pool.threads()));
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

bool store_lines(LineStore& store, OptionState& options, Console& console, std::int64_t budget,
                 WorkPool& pool, const InputTuning& tuning) {
  if (!set_up_line_store(store, options, budget)) return false;
  read_input(store, options, console, pool, tuning);
  return !store.block.commit_failed;
}

}  // namespace sort
