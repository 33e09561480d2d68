// The batches of the input phase, one after the other. A file's batch is read when it is asked
// for, with positioned reads by the pool's threads. A stream (a pipe) is read one read a batch
// at first; once it has given a batch's worth of bytes it is read ahead by a thread of its own
// into a few buffers, read after read as the stream gives them, and a batch is all that has
// arrived since the batch before. Either way a batch never waits for more once some bytes are
// there, so a line that stops the run is stored, and reported, as soon as it has arrived.
//
// Each batch has room in front of its bytes for the unfinished read that the batch before it
// left, which next() puts there (in a read-ahead buffer it is often there already). A file with
// a file copy has its batches read into the copy, as they are in the file, one behind the
// other, so that each one's unfinished read stands in front of the next one there; where the
// store finds bytes in a batch that the input rules would change, it ends the copy there
// (end_copy), and from there on the file is read and cleaned.
//
// The buffers are claimed when the feed is made. Where fewer can be had, the stream is read
// without a thread of its own; where none can be had, the feed is not ready and the caller reads
// the input another way. Either way the same bytes reach the caller.
#pragma once

#include <cstddef>

#include "sort/store/input/input_source.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Bytes free in front of every batch: more than an unfinished read can hold.
constexpr std::size_t kBatchHeadBytes = 134;

struct Batch {
  // The cleaned bytes; kBatchHeadBytes in front of them are free, but in the file copy
  // (`in_copy`), whose batches follow each other there and are not written again, and whose
  // bytes are the file's, not cleaned.
  const char* bytes = nullptr;
  std::size_t size = 0;
  bool ends = false;  // the input ends with this batch
  bool in_copy = false;
};

class BatchFeed {
 public:
  // Reads ahead in a thread of its own when `source` is a stream and `read_ahead` is set.
  BatchFeed(InputSource& source, const ReadTuning& tuning, WorkPool& pool, bool read_ahead);
  ~BatchFeed();
  BatchFeed(const BatchFeed&) = delete;
  BatchFeed& operator=(const BatchFeed&) = delete;

  // A buffer could be claimed: the feed can give batches.
  bool ready() const { return ahead_ != nullptr || buffer_ != nullptr; }
  // A thread of its own reads the stream ahead.
  bool reads_ahead() const { return ahead_ != nullptr; }

  Batch first();
  // The next batch, with the `carry` bytes at `from` (in the batch before) in front of it.
  Batch next(const char* from, std::size_t carry);
  // Ends the copy at `at`, a byte of the last batch, which was read into the copy, where a read
  // begins: the next batch is read from the file from that byte on, and cleaned.
  void end_copy(const char* at);

  struct Ahead;  // the reading thread's state

 private:
  // Starts the reading thread, which takes the stream from where it stands; where it cannot be
  // had, the stream goes on being read when a batch is asked for.
  void start_read_ahead();

  InputSource& source_;
  ReadTuning tuning_;
  WorkPool& pool_;
  // The buffer for the batches read when they are asked for; left uninitialised, so that the
  // pages a small input does not reach are never touched.
  char* buffer_ = nullptr;
  Ahead* ahead_ = nullptr;
  bool read_ahead_wanted_ = false;  // a stream, to be read ahead by a thread once it gives much
  std::size_t streamed_ = 0;        // the stream's bytes taken without the thread
};

}  // namespace sort
