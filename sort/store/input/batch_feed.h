// The batches of the input phase, one after the other. A file's batch is read when it is asked
// for, with positioned reads by the pool's threads. A stream (a pipe) is read ahead by a
// thread of its own into a few buffers, block after block as the stream gives them, so that the
// reading goes on while the threads store the batches before.
//
// Each batch has room in front of its bytes for the unfinished read that the batch before it
// left, which next() puts there.
#pragma once

#include <cstddef>
#include <memory>

#include "sort/store/input/input_source.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Bytes free in front of every batch: more than an unfinished read can hold.
constexpr std::size_t kBatchHeadBytes = 134;

struct Batch {
  char* bytes = nullptr;  // the cleaned bytes; kBatchHeadBytes in front of them are free
  std::size_t size = 0;
  bool ends = false;  // the input ends with this batch
};

class BatchFeed {
 public:
  // Reads ahead in a thread of its own when `source` is a stream and `read_ahead` is set.
  BatchFeed(InputSource& source, const ReadTuning& tuning, WorkPool& pool, bool read_ahead);
  ~BatchFeed();
  BatchFeed(const BatchFeed&) = delete;
  BatchFeed& operator=(const BatchFeed&) = delete;

  Batch first();
  // The next batch, with the `carry` bytes at `from` (in the batch before) in front of it.
  Batch next(const char* from, std::size_t carry);

  struct Ahead;  // the reading thread's state

 private:
  InputSource& source_;
  ReadTuning tuning_;
  WorkPool& pool_;
  // The one buffer when nothing is read ahead; left uninitialised, so that the pages a small
  // input does not reach are never touched.
  std::unique_ptr<char[]> buffer_;
  std::shared_ptr<Ahead> ahead_;
  int current_ = -1;  // the buffer of the batch handed out last, when reading ahead
};

}  // namespace sort
