// The sizes of the input phase's buffers, which the run's resource plan fills (resource_plan.h)
// and the tests make small, so that every boundary of a batch, a piece and a part is met.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sort {

struct ReadTuning {
  std::size_t batch_bytes = std::size_t{8} << 20;  // raw bytes of one batch of a file
  std::size_t piece_bytes = std::size_t{1} << 19;  // raw bytes of one positioned read
  // Raw bytes of one read-ahead buffer for a pipe: small, since a run that stops early should
  // not have taken much more of a pipe than it needed (a few buffers are read ahead).
  std::size_t stream_batch_bytes = std::size_t{1} << 20;
  // Bytes of one batch read into the file copy: it needs no buffer, so it is as large as keeps
  // every thread busy between the steps that wait for all of them.
  std::size_t copy_batch_bytes = std::size_t{64} << 20;
};

struct InputTuning {
  ReadTuning read;
  // A batch of a file has at most this many bytes for each thread, so that with few threads
  // a batch stays in the processor's caches from its reading to its storing.
  std::size_t batch_bytes_per_thread = std::size_t{512} << 10;
  std::size_t part_bytes = std::size_t{1} << 16;  // a part has at least this many bytes
  // Field keys made while a part is measured are kept in a stage of this many bytes for the
  // round that writes them.
  std::size_t staged_key_bytes = std::size_t{1} << 20;
  // A file with fewer bytes than this left to read is read and stored by one thread: starting
  // the others costs more than they save there.
  std::int64_t shared_file_bytes = std::int64_t{3} << 20;
  // A regular file is read into a copy in front of string space, where its lines' texts stay,
  // instead of into buffers and copied from there: not under a limit of what the process maps,
  // where the copy would take the address space planned for the threads and buffers beside the
  // block.
  bool file_copy = true;
};

}  // namespace sort
