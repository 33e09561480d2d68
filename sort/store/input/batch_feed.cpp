#include "sort/store/input/batch_feed.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/claim.h"

namespace sort {

namespace {

constexpr std::size_t kAheadBuffers = 4;

}  // namespace

// Shared by the feed and its thread. The buffers are used in turn: the thread fills buffer
// `filling` % 4 read after read, then goes on to the next once the feed has left it; the feed
// takes the bytes of buffer `taking` % 4 as they are published, up to `filled` of it.
//
// When the run stops early while the thread waits for the stream, the thread is left to finish
// that read alone: the last of the two to let go of this state (`holders`) releases it, so the
// program need not wait for the stream.
struct BatchFeed::Ahead {
  std::mutex mutex;
  std::condition_variable changed;
  char* buffers[kAheadBuffers] = {};
  std::size_t capacity = 0;                // bytes of each buffer behind its head
  std::size_t filled[kAheadBuffers] = {};  // bytes published in each buffer
  std::uint64_t filling = 0;               // the buffer the thread reads into
  std::uint64_t taking = 0;                // the buffer the feed takes from
  std::size_t taken = 0;                   // bytes of it handed out
  bool ended = false;                      // the thread met the end of the input
  int error = 0;                           // the read error that ended it, or 0
  bool quit = false;
  bool reading = false;       // the thread is inside a read of the stream
  bool taker_waits = false;   // the feed waits for bytes
  bool reader_waits = false;  // the thread waits for a buffer
  std::atomic<int> holders{1};
  platform::TextInput input;
  InputSource source;
  std::thread thread;
};

namespace {

BatchFeed::Ahead* make_ahead(const InputSource& source, std::size_t capacity) {
  void* memory = platform::claim_memory(sizeof(BatchFeed::Ahead));
  if (memory == nullptr) return nullptr;
  auto* ahead = new (memory) BatchFeed::Ahead;
  ahead->capacity = capacity;
  for (char*& buffer : ahead->buffers) {
    buffer = static_cast<char*>(platform::claim_memory(kBatchHeadBytes + capacity));
  }
  ahead->input = platform::same_source(*source.input);
  ahead->source = source;
  ahead->source.input = &ahead->input;
  return ahead;
}

void let_go(BatchFeed::Ahead* ahead) {
  if (ahead->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  for (char* buffer : ahead->buffers) platform::release_memory(buffer);
  ahead->~Ahead();
  platform::release_memory(ahead);
}

char* data_of(const BatchFeed::Ahead& ahead, std::uint64_t buffer) {
  return ahead.buffers[buffer % kAheadBuffers] + kBatchHeadBytes;
}

void read_ahead(BatchFeed::Ahead* ahead) {
  for (;;) {
    char* into = nullptr;
    std::size_t room = 0;
    {
      std::unique_lock<std::mutex> lock(ahead->mutex);
      if (ahead->filled[ahead->filling % kAheadBuffers] == ahead->capacity) {
        // The buffer is full: on to the next once the feed has left it.
        ahead->reader_waits = true;
        ahead->changed.wait(lock, [&] {
          return ahead->quit || ahead->filling + 1 - ahead->taking < kAheadBuffers;
        });
        ahead->reader_waits = false;
        if (!ahead->quit) {
          ++ahead->filling;
          ahead->filled[ahead->filling % kAheadBuffers] = 0;
        }
      }
      if (ahead->quit) break;
      const std::size_t at = ahead->filled[ahead->filling % kAheadBuffers];
      into = data_of(*ahead, ahead->filling) + at;
      room = ahead->capacity - at;
      ahead->reading = true;
    }
    const std::size_t got = read_stream_once(ahead->source, into, room);
    bool ends = false;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(ahead->mutex);
      ahead->reading = false;
      ahead->filled[ahead->filling % kAheadBuffers] += got;
      ends = ahead->source.ended;
      if (ends) {
        ahead->ended = true;
        ahead->error = ahead->source.error;
      }
      // The feed is woken only when it waits: while it stores, the bytes gather.
      wake = ahead->taker_waits;
    }
    if (wake) ahead->changed.notify_all();
    if (ends) break;
  }
  let_go(ahead);
}

}  // namespace

BatchFeed::BatchFeed(InputSource& source, const ReadTuning& tuning, WorkPool& pool,
                     bool read_ahead_wanted)
    : source_(source),
      tuning_(tuning),
      pool_(pool),
      read_ahead_wanted_(read_ahead_wanted && !source.positioned) {
  // A file turns into a stream when its reported size is passed, never the other way round.
  const std::size_t bytes =
      std::max(batch_size(source, tuning), std::max<std::size_t>(tuning.stream_batch_bytes, 1));
  buffer_ = static_cast<char*>(platform::claim_memory(kBatchHeadBytes + bytes));
  // Without a buffer of its own the feed can only read ahead.
  if (buffer_ == nullptr && read_ahead_wanted_) start_read_ahead();
}

void BatchFeed::start_read_ahead() {
  read_ahead_wanted_ = false;  // tried once
  Ahead* ahead = make_ahead(source_, std::max<std::size_t>(tuning_.stream_batch_bytes, 1));
  // Two buffers at least, so that the thread reads on while the feed holds one.
  const bool buffers =
      ahead != nullptr && std::all_of(ahead->buffers, ahead->buffers + kAheadBuffers,
                                      [](const char* buffer) { return buffer != nullptr; });
  if (buffers) {
    try {
      ahead->holders.store(2);
      ahead->thread = std::thread(read_ahead, ahead);
      ahead_ = ahead;
      return;
    } catch (const std::exception&) {
      // No thread: the batches are read when they are asked for.
      ahead->holders.store(1);
    }
  }
  if (ahead != nullptr) let_go(ahead);
}

BatchFeed::~BatchFeed() {
  platform::release_memory(buffer_);
  if (ahead_ == nullptr) return;
  bool waits_for_stream = false;
  {
    std::lock_guard<std::mutex> lock(ahead_->mutex);
    ahead_->quit = true;
    waits_for_stream = ahead_->reading;
  }
  ahead_->changed.notify_all();
  if (waits_for_stream) {
    ahead_->thread.detach();
  } else {
    ahead_->thread.join();
  }
  let_go(ahead_);
}

Batch BatchFeed::first() {
  return next(nullptr, 0);
}

void BatchFeed::end_copy(const char* at) {
  end_copy_at(source_, at);
}

Batch BatchFeed::next(const char* from, std::size_t carry) {
  // A stream is read ahead once it has given a batch's worth: a short one, as from a pipe of a
  // few lines, ends first and starts no thread.
  if (read_ahead_wanted_ && streamed_ >= tuning_.stream_batch_bytes && !source_.ended) {
    start_read_ahead();
  }
  if (ahead_ == nullptr) {
    const char* in_copy =
        source_.copy != nullptr ? source_.copy + (source_.offset - source_.copy_offset) : nullptr;
    std::size_t size = 0;
    if (in_copy != nullptr && (carry == 0 || from + carry == in_copy) &&
        read_copy_batch(source_, tuning_, pool_, in_copy, size)) {
      return {in_copy, size, source_.ended, true};
    }
    char* bytes = buffer_ + kBatchHeadBytes;
    if (carry > 0) std::memmove(bytes - carry, from, carry);
    size = read_batch(source_, bytes, tuning_, pool_);
    streamed_ += size;
    return {bytes, size, source_.ended, false};
  }
  Ahead& ahead = *ahead_;
  Batch batch;
  char* taken_at = nullptr;
  {
    std::unique_lock<std::mutex> lock(ahead.mutex);
    for (;;) {
      const std::size_t filled = ahead.filled[ahead.taking % kAheadBuffers];
      if (ahead.taken < filled || (ahead.taking == ahead.filling && ahead.ended)) {
        // All that has arrived: the input ends with it once the thread has met the end.
        taken_at = data_of(ahead, ahead.taking) + ahead.taken;
        batch.bytes = taken_at;
        batch.size = filled - ahead.taken;
        batch.ends = ahead.taking == ahead.filling && ahead.ended;
        ahead.taken = filled;
        break;
      }
      if (ahead.taking < ahead.filling) {
        // This buffer is done: the unfinished read goes in front of the next one.
        char* next_data = data_of(ahead, ahead.taking + 1);
        if (carry > 0) std::memcpy(next_data - carry, from, carry);
        from = next_data - carry;
        ++ahead.taking;
        ahead.taken = 0;
        if (ahead.reader_waits) ahead.changed.notify_all();
        continue;
      }
      ahead.taker_waits = true;
      ahead.changed.wait(lock);
      ahead.taker_waits = false;
    }
    if (batch.ends) {
      source_.ended = true;
      source_.error = ahead.error;
    }
  }
  // Within one buffer the unfinished read stands in front of the new bytes already.
  if (carry > 0 && from + carry != taken_at) std::memmove(taken_at - carry, from, carry);
  return batch;
}

}  // namespace sort
