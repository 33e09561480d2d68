#include "sort/store/input/batch_feed.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sort {

namespace {

constexpr int kAheadBuffers = 4;

}  // namespace

// Shared by the feed and its thread. When the run stops early while the thread waits for the
// stream, the thread is left to finish that read alone: it keeps this state (and its own copy
// of the stream's descriptor) alive until then, and the program need not wait for the stream.
struct BatchFeed::Ahead {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<char[]>> buffers;
  std::deque<int> free;
  struct Filled {
    int buffer;
    std::size_t size;
    bool ends;
    int error;  // the read error that ended the input, or 0
  };
  std::deque<Filled> filled;
  bool quit = false;
  bool reading = false;  // the thread is inside a read of the stream
  platform::TextInput input;
  InputSource source;
  ReadTuning tuning;
  std::thread thread;
};

namespace {

void read_ahead(std::shared_ptr<BatchFeed::Ahead> ahead) {
  WorkPool alone(1);  // a stream's batch is read by this thread alone
  for (;;) {
    int buffer = 0;
    {
      std::unique_lock<std::mutex> lock(ahead->mutex);
      ahead->changed.wait(lock, [&] { return ahead->quit || !ahead->free.empty(); });
      if (ahead->quit) return;
      buffer = ahead->free.front();
      ahead->free.pop_front();
      ahead->reading = true;
    }
    const std::size_t size = read_batch(
        ahead->source, ahead->buffers[static_cast<std::size_t>(buffer)].get() + kBatchHeadBytes,
        ahead->tuning, alone);
    const bool ends = ahead->source.ended;
    {
      std::lock_guard<std::mutex> lock(ahead->mutex);
      ahead->reading = false;
      ahead->filled.push_back({buffer, size, ends, ahead->source.error});
    }
    ahead->changed.notify_all();
    if (ends) return;
  }
}

}  // namespace

BatchFeed::BatchFeed(InputSource& source, const ReadTuning& tuning, WorkPool& pool,
                     bool read_ahead_wanted)
    : source_(source), tuning_(tuning), pool_(pool) {
  // A file turns into a stream when its reported size is passed, never the other way round.
  const std::size_t bytes =
      std::max(batch_size(source, tuning), std::max<std::size_t>(tuning.stream_batch_bytes, 1));
  if (read_ahead_wanted && !source.positioned && source.input->fd >= 0) {
    auto ahead = std::make_shared<Ahead>();
    ahead->input.fd = source.input->fd;
    ahead->input.read = source.input->read;
    ahead->source = source;
    ahead->source.input = &ahead->input;
    ahead->tuning = tuning;
    for (int b = 0; b < kAheadBuffers; ++b) {
      ahead->buffers.emplace_back(new char[kBatchHeadBytes + bytes]);
      ahead->free.push_back(b);
    }
    try {
      ahead->thread = std::thread(read_ahead, ahead);
      ahead_ = std::move(ahead);
      return;
    } catch (const std::exception&) {
      // No thread: the batches are read when they are asked for.
    }
  }
  buffer_.reset(new char[kBatchHeadBytes + bytes]);
}

BatchFeed::~BatchFeed() {
  if (!ahead_) return;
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
}

Batch BatchFeed::first() {
  return next(nullptr, 0);
}

Batch BatchFeed::next(const char* from, std::size_t carry) {
  if (!ahead_) {
    char* bytes = buffer_.get() + kBatchHeadBytes;
    if (carry > 0) std::memmove(bytes - carry, from, carry);
    const std::size_t size = read_batch(source_, bytes, tuning_, pool_);
    return {bytes, size, source_.ended};
  }
  Ahead::Filled filled{};
  {
    std::unique_lock<std::mutex> lock(ahead_->mutex);
    ahead_->changed.wait(lock, [&] { return !ahead_->filled.empty(); });
    filled = ahead_->filled.front();
    ahead_->filled.pop_front();
  }
  char* bytes = ahead_->buffers[static_cast<std::size_t>(filled.buffer)].get() + kBatchHeadBytes;
  if (carry > 0) std::memcpy(bytes - carry, from, carry);
  if (current_ >= 0) {
    {
      std::lock_guard<std::mutex> lock(ahead_->mutex);
      ahead_->free.push_back(current_);
    }
    ahead_->changed.notify_all();
  }
  current_ = filled.buffer;
  if (filled.ends) {
    source_.ended = true;
    source_.error = filled.error;
  }
  return {bytes, filled.size, filled.ends};
}

}  // namespace sort
