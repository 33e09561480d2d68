#include "sort/store/input/input_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace sort {

namespace {

std::size_t read_at(const InputSource& source, char* into, std::size_t size, std::int64_t at) {
  const platform::TextInput& input = *source.input;
  if (input.fd >= 0) return platform::read_bytes_at(input.fd, into, size, at);
  const std::size_t from = static_cast<std::size_t>(at);
  const std::size_t left = from < input.memory.size() ? input.memory.size() - from : 0;
  const std::size_t take = std::min(left, size);
  if (take > 0) std::memcpy(into, input.memory.data() + from, take);
  return take;
}

struct Piece {
  std::size_t raw = 0;      // bytes asked for
  std::size_t got = 0;      // bytes read
  std::size_t cleaned = 0;  // bytes left by the input rules
  bool stopped = false;     // a Ctrl-Z cut it
};

std::size_t read_positioned(InputSource& source, char* into, const ReadTuning& tuning,
                            WorkPool& pool) {
  const std::size_t piece_bytes = std::max<std::size_t>(tuning.piece_bytes, 1);
  const std::int64_t left = source.positioned_end - source.offset;
  const std::size_t raw = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(batch_size(source, tuning))));
  const std::size_t count = (raw + piece_bytes - 1) / piece_bytes;
  std::vector<Piece> pieces(count);
  pool.run(count, [&](std::size_t k) {
    Piece& piece = pieces[k];
    char* bytes = into + k * piece_bytes;
    piece.raw = std::min(piece_bytes, raw - k * piece_bytes);
    piece.got = read_at(source, bytes, piece.raw,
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
  if (source.offset >= source.positioned_end) source.positioned = false;
  if (!source.positioned) {
    if (source.input->fd < 0) {
      source.ended = true;  // bytes in memory end where they end
    } else {
      // The blocks read from here on take the stream's own offset.
      source.offset_moved = false;
      if (!platform::set_stream_offset(source.input->fd, source.offset)) source.ended = true;
    }
  }
  return total;
}

std::size_t read_sequential(InputSource& source, char* into, std::size_t batch) {
  // Block by block as the stream gives them; each block is cleaned at once, so that a Ctrl-Z
  // stops the reading where a reader of single lines would stop too.
  std::size_t raw = 0;
  std::size_t total = 0;
  while (raw < batch) {
    const std::size_t got = platform::read_stream(source.input->read, source.input->fd,
                                                  into + total, batch - raw, source.error);
    if (got == 0) {
      source.ended = true;
      break;
    }
    raw += got;
    bool stopped = false;
    total += platform::clean_bytes(into + total, got, stopped);
    if (stopped) {
      source.ended = true;
      break;
    }
  }
  return total;
}

}  // namespace

InputSource open_input_source(platform::TextInput& input) {
  InputSource source;
  source.input = &input;
  if (input.fd < 0) {
    source.positioned = true;
    source.offset = static_cast<std::int64_t>(input.memory_read);
    source.positioned_end = static_cast<std::int64_t>(input.memory.size());
    return source;
  }
  std::int64_t size = 0;
  const std::int64_t offset = platform::stream_offset(input.fd);
  if (offset >= 0 && platform::regular_file(input.fd, size) && offset < size) {
    source.positioned = true;
    source.offset_moved = true;
    source.offset = offset;
    source.positioned_end = size;
  }
  return source;
}

std::size_t read_batch(InputSource& source, char* into, const ReadTuning& tuning, WorkPool& pool) {
  if (source.ended) return 0;
  if (source.positioned) return read_positioned(source, into, tuning, pool);
  if (source.input->fd < 0) {
    source.ended = true;
    return 0;
  }
  return read_sequential(source, into, batch_size(source, tuning));
}

std::size_t batch_size(const InputSource& source, const ReadTuning& tuning) {
  return std::max<std::size_t>(source.positioned ? tuning.batch_bytes : tuning.stream_batch_bytes,
                               1);
}

void close_input_source(InputSource& source) {
  platform::TextInput& input = *source.input;
  if (input.fd < 0) {
    input.memory_read = static_cast<std::size_t>(source.offset);
  } else if (source.offset_moved) {
    platform::set_stream_offset(input.fd, source.offset);
  }
  input.source_ended = source.ended;
  input.error = source.error;
}

}  // namespace sort
