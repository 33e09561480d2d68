// Where the input phase takes its bytes from: standard input in large batches of cleaned bytes
// (every carriage return dropped, cut at the first Ctrl-Z), read as fast as the stream allows;
// or, from a map of the file, batches of its bytes as they are (take_mapped_batch).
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
#include "sort/store/input/input_tuning.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

struct InputSource {
  platform::TextInput* input = nullptr;  // its descriptor, or its bytes in memory
  bool positioned = false;               // positioned reads go on
  bool offset_moved = false;             // the stream's offset must be set at the end
  std::int64_t offset = 0;               // the next raw byte a positioned read takes
  std::int64_t positioned_end = 0;       // positioned reads stop here (the reported size)
  // Where the file is mapped (input_map.h): the map's byte for file offset map_offset; the map
  // ends at map_end. Null when the file is read, and from the first byte on that the store
  // refused to take from the map, where the input rules would change its bytes (end_map_at).
  const char* map = nullptr;
  std::int64_t map_offset = 0;
  std::int64_t map_end = 0;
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

// The next batch straight from the map, when the source is mapped there: up to
// tuning.mapped_batch_bytes at `bytes`, which are not to be written. Its bytes are the file's
// as they are, not cleaned: the store takes them only as long as the input rules would leave
// them alone (no carriage return, no Ctrl-Z), and ends the map with end_map_at where they would
// not. Returns false, the source then read from where it stands, otherwise.
bool take_mapped_batch(InputSource& source, const ReadTuning& tuning, const char*& bytes,
                       std::size_t& size);

// Ends the map at `at`, a byte of the batch last taken from it (the start of a read): from the
// file offset of that byte on, the file is read, and cleaned, as any other.
void end_map_at(InputSource& source, const char* at);

// One read of a stream into `into`, at most `room` raw bytes, cleaned. Returns the number of
// cleaned bytes; sets source.ended when the input ended with it.
std::size_t read_stream_once(InputSource& source, char* into, std::size_t room);

// Leaves the stream's offset behind the last byte read, and hands the input's end and its read
// error, if any, to the text input.
void close_input_source(InputSource& source);

}  // namespace sort
