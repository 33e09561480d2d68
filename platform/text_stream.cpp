/*
 * Buffers text input and output over a stream, or over memory when fd is negative. On input,
 * fill_input draws raw bytes through read_raw into the block and clean_bytes compacts them there,
 * so readers take finished bytes from block[pos, end). A reader working in large batches bypasses
 * the block, gets raw bytes it must clean itself, and reports the end through hand_back_end. On
 * output, bytes gather in the block through put_plain and leave through write_out, where the first
 * error stops all later writing.
 */
#include "platform/text_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/claim.h"
#include "platform/platform.h"

namespace platform {

StreamBlock::StreamBlock(std::size_t size) {
  // Sizes up to 512 use the built-in buffer without a claim. If 65536 bytes are refused, size_
  // becomes 512, so callers must go by size() and not by what they asked for.
  claimed_ = size > kFallbackBlockBytes ? static_cast<char*>(claim_memory(size)) : nullptr;
  size_ = claimed_ != nullptr ? size : (size < kFallbackBlockBytes ? size : kFallbackBlockBytes);
}

StreamBlock::~StreamBlock() {
  release_memory(claimed_);
}

StreamBlock::StreamBlock(StreamBlock&& other) noexcept {
  *this = std::move(other);
}

StreamBlock& StreamBlock::operator=(StreamBlock&& other) noexcept {
  // Without this check, a self-move would release the very block it is about to keep.
  if (this == &other) return *this;
  release_memory(claimed_);
  claimed_ = other.claimed_;
  size_ = other.size_;
  // Fallback bytes live inside the object, so they must be copied, while a claimed block only
  // changes owner. Clearing the other's pointer below keeps its destructor from releasing that
  // block again.
  if (claimed_ == nullptr) std::memcpy(fallback_, other.fallback_, size_);
  other.claimed_ = nullptr;
  other.size_ = 0;
  return *this;
}

TextInput input_from_stream(int fd, std::size_t block_bytes) {
  TextInput input;
  input.fd = fd;
  // A block of 0 bytes would make read_raw return 0, which fill_input takes for the end of the
  // input.
  input.block = StreamBlock(block_bytes == 0 ? 1 : block_bytes);
  return input;
}

TextInput input_from_text(std::string_view bytes, std::size_t block_bytes) {
  TextInput input = input_from_stream(-1, block_bytes);
  input.memory = bytes;
  return input;
}

std::size_t read_stream(ReadCall read, int fd, char* into, std::size_t room, int& error) {
  int failure = 0;
  const std::ptrdiff_t got = read(fd, into, room, failure);
  if (got > 0) return static_cast<std::size_t>(got);
  // A failure without a number becomes EIO, because 0 in an error field means that none occurred.
  if (got < 0) error = failure != 0 ? failure : EIO;
  return 0;
}

namespace {

// Reads up to `room` raw bytes; 0 at the end of the input, and after a read error, which is
// kept in `input.error`.
std::size_t read_raw(TextInput& input, char* into, std::size_t room) {
  if (input.fd >= 0) return read_stream(input.read, input.fd, into, room, input.error);
  std::size_t left = input.memory.size() - input.memory_read;
  std::size_t take = left < room ? left : room;
  if (take == 0) return 0;  // an empty view may have no data pointer at all
  std::memcpy(into, input.memory.data() + input.memory_read, take);
  input.memory_read += take;
  return take;
}

}  // namespace

// The cut at Ctrl-Z comes first, so carriage returns beyond it are never looked at. Then each run
// between carriage returns slides down over the gap: "a\rb\r\rc" moves b to index 1 and c to index
// 2, and returns 3.
std::size_t clean_bytes(char* bytes, std::size_t count, bool& stopped) {
  if (const void* stop = std::memchr(bytes, 0x1A, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    stopped = true;
  }
  char* cr = static_cast<char*>(std::memchr(bytes, '\r', count));
  if (cr == nullptr) return count;
  char* out = cr;
  const char* in = cr + 1;
  const char* end = bytes + count;
  while (in < end) {
    const char* next = static_cast<const char*>(std::memchr(in, '\r', end - in));
    const char* run_end = next != nullptr ? next : end;
    std::size_t run = static_cast<std::size_t>(run_end - in);
    // The run may be longer than the gap it closes, so source and target can overlap.
    std::memmove(out, in, run);
    out += run;
    in = run_end + 1;
  }
  return static_cast<std::size_t>(out - bytes);
}

bool fill_input(TextInput& input) {
  // Loops because a block may clean down to nothing: "\r\r" leaves end at 0 and another read is
  // needed. With "ab", Ctrl-Z, "c", end is 2 and source_ended is set, so both bytes are still
  // served before the next call returns false.
  while (input.pos >= input.end) {
    if (input.source_ended) return false;
    std::size_t got = read_raw(input, input.block.data(), input.block.size());
    if (got == 0) {
      input.source_ended = true;
      return false;
    }
    input.pos = 0;
    bool stopped = false;
    input.end = clean_bytes(input.block.data(), got, stopped);
    if (stopped) input.source_ended = true;
    input.block_has_zero = std::memchr(input.block.data(), '\0', input.end) != nullptr;
  }
  return true;
}

bool untouched(const TextInput& input) {
  return input.pos >= input.end && !input.source_ended;
}

bool is_terminal_input(const TextInput& input) {
  return input.fd >= 0 && is_terminal(input.fd);
}

// Bytes in memory give true even when all are taken, with offset equal to end.
bool positioned_span(const TextInput& input, std::int64_t& offset, std::int64_t& end) {
  if (input.fd < 0) {
    offset = static_cast<std::int64_t>(input.memory_read);
    end = static_cast<std::int64_t>(input.memory.size());
    return true;
  }
  std::int64_t size = 0;
  const std::int64_t at = stream_offset(input.fd);
  if (at < 0 || !regular_file(input.fd, size) || at >= size) return false;
  offset = at;
  end = size;
  return true;
}

std::int64_t file_bytes_left(const TextInput& input) {
  std::int64_t size = 0;
  if (input.fd < 0 || !regular_file(input.fd, size)) return -1;
  const std::int64_t at = stream_offset(input.fd);
  if (at < 0) return -1;
  return at < size ? size - at : 0;
}

// A short count may also mean a failed read, as no error is passed back.
std::size_t read_input_at(const TextInput& input, char* into, std::size_t size, std::int64_t at) {
  if (input.fd >= 0) return read_bytes_at(input.fd, into, size, at);
  const std::size_t from = static_cast<std::size_t>(at);
  const std::size_t left = from < input.memory.size() ? input.memory.size() - from : 0;
  const std::size_t take = left < size ? left : size;
  if (take > 0) std::memcpy(into, input.memory.data() + from, take);
  return take;
}

std::size_t read_input_some(TextInput& input, char* into, std::size_t room, int& error) {
  if (input.fd >= 0) return read_stream(input.read, input.fd, into, room, error);
  return read_raw(input, into, room);
}

bool move_input_offset(TextInput& input, std::int64_t offset) {
  if (input.fd >= 0) return set_stream_offset(input.fd, offset);
  // The offset must lie within the view, since read_raw subtracts memory_read from its size
  // unsigned.
  input.memory_read = static_cast<std::size_t>(offset);
  return true;
}

// The twin's block has size 0, so fill_input would see an immediate end; read through
// read_input_some or read_input_at instead.
TextInput same_source(const TextInput& input) {
  TextInput twin;
  twin.fd = input.fd;
  twin.memory = input.memory;
  twin.memory_read = input.memory_read;
  twin.read = input.read;
  return twin;
}

void hand_back_end(TextInput& input, bool ended, int error) {
  input.source_ended = ended;
  input.error = error;
}

void take_key(TextInput& input) {
  if (input.pos < input.end) {
    ++input.pos;
    return;
  }
  if (input.source_ended) return;
  if (input.fd >= 0 && is_terminal(input.fd)) {
    read_one_key(input.fd);
    return;
  }
  // Starts as a carriage return only to enter the loop, which skips real ones the same way.
  char key = '\r';
  while (key == '\r') {
    if (read_raw(input, &key, 1) == 0) {
      input.source_ended = true;
      return;
    }
  }
  if (key == 0x1A) input.source_ended = true;
}

TextOutput output_to_stream(int fd, std::size_t block_bytes) {
  TextOutput output;
  output.fd = fd;
  // With a block of 0 bytes, put_plain would find no room and loop forever.
  output.block = StreamBlock(block_bytes < 2 ? 2 : block_bytes);
  return output;
}

TextOutput output_to_text(std::string& capture, std::size_t block_bytes) {
  TextOutput output = output_to_stream(-1, block_bytes);
  // Only the address is kept, so the string must outlive the output.
  output.capture = &capture;
  return output;
}

namespace {

void write_out(TextOutput& output, const char* bytes, std::size_t count) {
  if (output.error != 0 || count == 0) return;
  if (output.fd >= 0) {
    output.error = write_bytes(output.fd, bytes, count, output.write);
  } else {
    output.capture->append(bytes, count);
  }
}

void write_block(TextOutput& output) {
  write_out(output, output.block.data(), output.used);
  // Reset even after a failed write, so put_plain has room again and callers can carry on without
  // checking.
  output.used = 0;
}

void put_plain(TextOutput& output, const char* bytes, std::size_t count) {
  const std::size_t size = output.block.size();
  while (count > 0) {
    // A full block is written only when another byte arrives. With a block of 4, "abcdef" writes
    // "abcd" and leaves "ef" pending.
    if (output.used == size) write_block(output);
    std::size_t room = size - output.used;
    std::size_t take = count < room ? count : room;
    std::memcpy(output.block.data() + output.used, bytes, take);
    output.used += take;
    bytes += take;
    count -= take;
  }
}

}  // namespace

void put_bytes(TextOutput& output, const char* bytes, std::size_t count) {
  if (!kCrLfLineEnd) {
    put_plain(output, bytes, count);
    return;
  }
  // Each line feed is replaced, whatever precedes it: "a\nb" becomes "a\r\nb", and a "\r\n"
  // already in the text would gain a second carriage return.
  while (count > 0) {
    const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', count));
    std::size_t run = lf != nullptr ? static_cast<std::size_t>(lf - bytes) : count;
    put_plain(output, bytes, run);
    if (lf == nullptr) return;
    put_plain(output, "\r\n", 2);
    bytes += run + 1;
    count -= run + 1;
  }
}

void put_untranslated(TextOutput& output, std::string_view text) {
  put_plain(output, text.data(), text.size());
}

void write_gathered(TextOutput& output, const char* bytes, std::size_t count) {
  // Pending bytes go first to keep the output in order.
  write_block(output);
  write_out(output, bytes, count);
}

// Destroying an output writes nothing, so this must be called last or pending bytes are lost.
bool flush_output(TextOutput& output) {
  write_block(output);
  return output.error == 0;
}

}  // namespace platform
