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

// A batch read into the file copy has at most this many bytes for each thread: it needs no
// buffer, so it is larger than a batch read into one, and the steps that wait for every thread
// come seldom (the input phase of 10M lines takes about a sixth less than in batches of 512
// KiB a thread); each part's stage keeps the reads of a part of such a batch.
constexpr std::size_t kCopyBatchBytesPerThread = std::size_t{4} << 20;

// Reads the batches of `feed` and stores them until the input ends or the loop stops.
void store_batches(LineStore& store, ZarixRun& run, WorkPool& pool, BatchWork& work,
                   BatchFeed& feed) {
  Batch batch = feed.first();
  std::size_t carry = 0;  // an unfinished read from the batch before, in front of this one
  for (;;) {
    const Batch with_carry{batch.bytes - carry, carry + batch.size, batch.ends, batch.in_copy};
    const BatchStored stored = store_batch(store, run, pool, work, with_carry);
    if (run.options.stop_flag != 0 || store.block.commit_failed()) return;
    // The bytes of the copy that the store refused are read from the file again, even where the
    // batch reached the end of the input.
    if (batch.ends && !stored.copy_ends) {
      store.block.end_input();
      return;
    }
    // The one-line loop checks the room before it reads on, so without room its message comes
    // now, not once more bytes have arrived.
    if (!check_room(store, run)) return;
    const char* left = with_carry.bytes + stored.left_at;
    if (stored.copy_ends) feed.end_copy(left);
    // The unfinished read goes in front of the next batch; the refused bytes are read again.
    carry = stored.copy_ends ? 0 : with_carry.size - stored.left_at;
    batch = feed.next(left, carry);
  }
}

// The part of the file that the run will read into a file copy: the bytes the batches take from
// where the stream stands, for keys that are the window of the text, which then need nothing
// written beside the copy. Empty where the file is read into the feed's buffers instead.
FileCopy plan_file_copy(const ZarixRun& run) {
  const platform::TextInput& input = *run.console.input;
  FileCopy copy;
  std::int64_t offset = 0;
  std::int64_t end = 0;
  if (!run.plan.input.file_copy || !run.keys.window || platform::file_bytes_left(input) <= 0 ||
      platform::is_terminal_input(input) || !platform::untouched(input) ||
      !platform::positioned_span(input, offset, end)) {
    return copy;
  }
  copy.start = offset;
  copy.end = end;
  return copy;
}

// Reads the input in batches with the threads of `pool`, as far as buffers for them can be had.
void read_in_batches(LineStore& store, ZarixRun& run, WorkPool& pool, const InputTuning& tuning) {
  InputSource source = open_input_source(*run.console.input);
  const FileCopy& copy = store.copy;
  if (copy.end > copy.start && source.positioned && source.offset >= copy.start &&
      source.offset < copy.end) {
    source.copy = store.block.string_space() + (source.offset - copy.start);
    source.copy_offset = source.offset;
    source.copy_end = std::min(copy.end, source.positioned_end);
  }
  const auto threads = static_cast<std::size_t>(pool.threads());
  ReadTuning read_tuning = tuning.read;
  read_tuning.batch_bytes =
      std::min(read_tuning.batch_bytes, tuning.batch_bytes_per_thread * threads);
  read_tuning.copy_batch_bytes =
      std::min(read_tuning.copy_batch_bytes, kCopyBatchBytesPerThread * threads);
  BatchWork work;
  set_up_batch_work(work, pool.threads(), tuning,
                    source.copy != nullptr ? read_tuning.copy_batch_bytes : 0);
  {
    // A stream is read ahead by a thread of its own while the pool's threads store.
    BatchFeed feed(source, read_tuning, pool, pool.threads() > 1);
    if (feed.ready()) {
      store_batches(store, run, pool, work, feed);
      close_input_source(source);
    }
  }
  release_batch_work(work);
}

}  // namespace

void read_input(LineStore& store, ZarixRun& run) {
  platform::TextInput& input = *run.console.input;
  store.reader.input = &input;
  if (run.options.stop_flag != 0 || store.block.input_ended()) return;
  // A terminal is read a line at a time as it is typed; an input with bytes already taken, and
  // a string space too small for the first line, are left to the one-line loop.
  const bool in_batches = !platform::is_terminal_input(input) && platform::untouched(input) &&
                          room_for_line(store.block, store.block.place());
  if (in_batches) {
    // A small file is read and stored by one thread (the system's size as the run starts; a
    // file that grows is still read to its end).
    const std::int64_t file_left = platform::file_bytes_left(input);
    WorkPool single(1);
    const bool alone = file_left >= 0 && file_left < run.plan.input.shared_file_bytes;
    read_in_batches(store, run, alone ? single : run.pool,
                    tuning_for_file(run.plan.input, file_left));
  }
  // So is an input whose batches found no buffer: nothing of it was read, and the one-line
  // loop reads it in the stream's own block.
  if (!in_batches || platform::untouched(input)) read_all_lines(store, run);
}

bool store_lines(LineStore& store, ZarixRun& run) {
  // Where the file copy cannot be had beside the block, the file is read into the buffers.
  if (!set_up_line_store(store, run, plan_file_copy(run))) return false;
  read_input(store, run);
  return !store.block.commit_failed();
}

}  // namespace sort
