// Where the input phase takes its bytes from: standard input in large batches of cleaned bytes
// (every carriage return dropped, cut at the first Ctrl-Z), read as fast as the stream allows;
// or, into the block's file copy, batches of the file's bytes as they are (read_copy_batch).
//
// A regular file is read with positioned reads, one piece per task, from the stream's offset
// up to the size the file reports; beyond it, and from a pipe, the stream is read one block
// after the other until a read returns nothing, so the input ends where its data really ends
// (a file may grow or shrink while it is read, and files under /proc report 0). A read from a
// stream takes what the stream has at that moment: a batch never waits for more bytes than one
// read gave. A read error ends the input as its end does and is kept for the caller. Once the
// reading is over the stream's offset stands behind the last byte read, as after sequential
// reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text_stream.h"
#include "sort/plan/input_tuning.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

struct InputSource {
  platform::TextInput* input = nullptr;  // its descriptor, or its bytes in memory
  bool positioned = false;               // positioned reads go on
  bool offset_moved = false;             // the stream's offset must be set at the end
  std::int64_t offset = 0;               // the next raw byte a positioned read takes
  std::int64_t positioned_end = 0;       // positioned reads stop here (the reported size)
  // Where the file is read into the block's file copy: the copy's byte for file offset
  // copy_offset; the copy ends at copy_end. Null when the file is read into the feed's buffers,
  // and from the first byte on that the store refused to take from the copy, where the input
  // rules would change its bytes (end_copy_at). A read that found the file's end before
  // copy_end moves copy_end there.
  char* copy = nullptr;
  std::int64_t copy_offset = 0;
  std::int64_t copy_end = 0;
  bool ended = false;  // the end of the input, a read error or a Ctrl-Z met
  int error = 0;       // the read error that ended the input, or 0
};

// The raw bytes of the next batch of `source`.
std::size_t batch_size(const InputSource& source, const ReadTuning& tuning);

// The source over `input`, which has taken nothing from its stream yet.
InputSource open_input_source(platform::TextInput& input);

// Reads the next batch: up to batch_size(source, tuning) raw bytes, cleaned, into `into`
// (which has room for the larger of the two batch sizes); from a stream, what one read gives.
// Returns the number of cleaned bytes; sets source.ended when the input ended in this batch.
// Nothing is read once the input has ended.
std::size_t read_batch(InputSource& source, char* into, const ReadTuning& tuning, WorkPool& pool);

// Reads the next batch into the file copy, where the source has one: up to
// tuning.copy_batch_bytes at `bytes`, read by the pool's threads, each of which reads its
// pieces straight to where they stay. Its bytes are the file's as they are, not cleaned: the
// store takes them only as long as the input rules would leave them alone (no carriage return,
// no Ctrl-Z), and ends the copy with end_copy_at where they would not. A read that comes back
// short (the file shrank) ends the batch and the copy there, and the file is read on as a
// stream. Returns false, the source then read from where it stands, otherwise.
bool read_copy_batch(InputSource& source, const ReadTuning& tuning, WorkPool& pool,
                     const char*& bytes, std::size_t& size);

// Ends the copy at `at`, a byte of the batch last read into it (the start of a read): from the
// file offset of that byte on, the file is read again, and cleaned, as any other.
void end_copy_at(InputSource& source, const char* at);

// One read of a stream into `into`, at most `room` raw bytes, cleaned. Returns the number of
// cleaned bytes; sets source.ended when the input ended with it.
std::size_t read_stream_once(InputSource& source, char* into, std::size_t room);

// Leaves the stream's offset behind the last byte read, and hands the input's end and its read
// error, if any, to the text input.
void close_input_source(InputSource& source);

}  // namespace sort
