#include "sort/store/input/input_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/claim.h"

namespace sort {

namespace {

struct Piece {
  std::size_t raw = 0;      // bytes asked for
  std::size_t got = 0;      // bytes read
  std::size_t cleaned = 0;  // bytes left by the input rules
  bool stopped = false;     // a Ctrl-Z cut it
};

// Once the positioned reads reach their end, the blocks read from there on take the stream's
// own offset.
void end_positioned_reads(InputSource& source) {
  if (source.offset >= source.positioned_end) source.positioned = false;
  if (!source.positioned && source.offset_moved) {
    source.offset_moved = false;
    if (!platform::move_input_offset(*source.input, source.offset)) source.ended = true;
  }
}

std::size_t read_positioned(InputSource& source, char* into, const ReadTuning& tuning,
                            WorkPool& pool) {
  const std::size_t piece_bytes = std::max<std::size_t>(tuning.piece_bytes, 1);
  const std::int64_t left = source.positioned_end - source.offset;
  std::size_t raw = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(batch_size(source, tuning))));
  std::size_t count = (raw + piece_bytes - 1) / piece_bytes;
  // Where the pieces' list cannot be had, the batch is one piece, read by this thread.
  platform::ClaimedArray<Piece> claimed;
  Piece alone;
  Piece* pieces = &alone;
  if (count > 1 && claimed.resize(count)) {
    pieces = claimed.data();
  } else if (count > 1) {
    count = 1;
    raw = piece_bytes;
  }
  pool.run(count, [&](std::size_t k) {
    Piece& piece = pieces[k];
    char* bytes = into + k * piece_bytes;
    piece.raw = std::min(piece_bytes, raw - k * piece_bytes);
    piece.got = platform::read_input_at(*source.input, bytes, piece.raw,
                                        source.offset + static_cast<std::int64_t>(k * piece_bytes));
    piece.cleaned = platform::clean_bytes(bytes, piece.got, piece.stopped);
  });
  // The pieces in order, closed up where the input rules took bytes out. A Ctrl-Z ends the
  // input; a short piece ends the positioned reads (the file ended, or it shrank), and what
  // comes after it is read one block after the other.
  std::size_t total = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Piece& piece = pieces[k];
    if (total != k * piece_bytes) std::memmove(into + total, into + k * piece_bytes, piece.cleaned);
    total += piece.cleaned;
    source.offset += static_cast<std::int64_t>(piece.got);
    if (piece.stopped) {
      source.ended = true;
      source.positioned = false;
      return total;
    }
    if (piece.got < piece.raw) {
      source.positioned = false;
      break;
    }
  }
  end_positioned_reads(source);
  return total;
}

}  // namespace

bool read_copy_batch(InputSource& source, const ReadTuning& tuning, WorkPool& pool,
                     const char*& bytes, std::size_t& size) {
  if (source.copy == nullptr || !source.positioned || source.ended) return false;
  if (source.offset >= source.copy_end) {
    source.copy = nullptr;
    return false;
  }
  const std::size_t raw = static_cast<std::size_t>(
      std::min<std::int64_t>(source.copy_end - source.offset,
                             static_cast<std::int64_t>(std::max<std::size_t>(
                                 std::min(tuning.copy_batch_bytes, std::size_t{1} << 30), 1))));
  const std::size_t piece_bytes = std::max<std::size_t>(tuning.piece_bytes, 1);
  char* into = source.copy + (source.offset - source.copy_offset);
  const std::size_t count = (raw + piece_bytes - 1) / piece_bytes;
  // The pieces are read side by side; the batch ends where the first one that came back short
  // ended, kept under a lock that only a short piece takes, so that no list of pieces is needed.
  std::size_t short_at = raw;
  std::mutex shortest;
  pool.run(count, [&](std::size_t k) {
    const std::size_t from = k * piece_bytes;
    const std::size_t want = std::min(piece_bytes, raw - from);
    const std::size_t got = platform::read_input_at(
        *source.input, into + from, want, source.offset + static_cast<std::int64_t>(from));
    if (got < want) {
      const std::lock_guard<std::mutex> lock(shortest);
      short_at = std::min(short_at, from + got);
    }
  });
  bytes = into;
  size = short_at;
  source.offset += static_cast<std::int64_t>(short_at);
  if (short_at < raw) {
    // The file ended before its size said (it shrank while it was read): what follows is read
    // as a stream, which ends where the file now ends. Bytes that later pieces found are not
    // taken, since the file did not hold them behind these.
    source.copy_end = source.offset;
    source.positioned = false;
  }
  end_positioned_reads(source);
  return true;
}

void end_copy_at(InputSource& source, const char* at) {
  // The source goes back to where it stood before the batch was read into the copy (positioned
  // reads on, nothing ended: a batch is read into the copy only then), at the file offset of
  // `at`. Its offset is set again once the positioned reads are over.
  source.offset = source.copy_offset + (at - source.copy);
  source.copy = nullptr;
  source.positioned = true;
  source.offset_moved = true;
  source.ended = false;
}

std::size_t read_stream_once(InputSource& source, char* into, std::size_t room) {
  // Each block is cleaned at once, so that a Ctrl-Z stops the reading where a reader of single
  // lines would stop too.
  const std::size_t got = platform::read_input_some(*source.input, into, room, source.error);
  if (got == 0) {
    source.ended = true;
    return 0;
  }
  bool stopped = false;
  const std::size_t cleaned = platform::clean_bytes(into, got, stopped);
  if (stopped) source.ended = true;
  return cleaned;
}

InputSource open_input_source(platform::TextInput& input) {
  InputSource source;
  source.input = &input;
  if (platform::positioned_span(input, source.offset, source.positioned_end)) {
    source.positioned = true;
    source.offset_moved = true;
  }
  return source;
}

std::size_t read_batch(InputSource& source, char* into, const ReadTuning& tuning, WorkPool& pool) {
  if (source.ended) return 0;
  if (source.positioned) return read_positioned(source, into, tuning, pool);
  // A read that brings only carriage returns leaves nothing: the next one is tried, so that a
  // batch is empty only at the end of the input.
  for (;;) {
    const std::size_t got = read_stream_once(source, into, batch_size(source, tuning));
    if (got > 0 || source.ended) return got;
  }
}

std::size_t batch_size(const InputSource& source, const ReadTuning& tuning) {
  return std::max<std::size_t>(source.positioned ? tuning.batch_bytes : tuning.stream_batch_bytes,
                               1);
}

void close_input_source(InputSource& source) {
  if (source.offset_moved) platform::move_input_offset(*source.input, source.offset);
  platform::hand_back_end(*source.input, source.ended, source.error);
}

}  // namespace sort
