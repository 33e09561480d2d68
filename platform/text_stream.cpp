/*
 * Input bytes come from a read call or from memory, are cleaned in place in the stream's buffer by
 * fill, and wait there for take_line_bytes. Batch readers go round that buffer: they get raw
 * bytes, still holding carriage returns and any Ctrl-Z, and report the end through hand_back_end.
 * Output passes through put_bytes, which translates line feeds, then put_plain, which gathers,
 * then write_out, which sends. Both ends are sticky: fill reads no more once the source has ended,
 * and write_out sends no more once a write has failed.
 */
#include "platform/text_stream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/claim.h"
#include "platform/platform.h"

namespace platform {

StreamBuffer::StreamBuffer(std::size_t size) {
  // Requests of up to 512 bytes use the fallback without claiming anything. A refused claim of 1
  // MiB leaves size_ at 512, so callers must go by size(), not by what they asked for.
  claimed_ = size > kFallbackBufferBytes ? static_cast<char*>(claim_memory(size)) : nullptr;
  size_ = claimed_ != nullptr ? size : (size < kFallbackBufferBytes ? size : kFallbackBufferBytes);
}

StreamBuffer::~StreamBuffer() {
  release_memory(claimed_);
}

StreamBuffer::StreamBuffer(StreamBuffer&& other) noexcept {
  *this = std::move(other);
}

StreamBuffer& StreamBuffer::operator=(StreamBuffer&& other) noexcept {
  if (this == &other) return *this;
  release_memory(claimed_);
  claimed_ = other.claimed_;
  size_ = other.size_;
  // Fallback bytes live inside the object, so they have to be copied; a claimed block only changes
  // owner.
  if (claimed_ == nullptr) std::memcpy(fallback_, other.fallback_, size_);
  other.claimed_ = nullptr;
  other.size_ = 0;
  return *this;
}

TextInput input_from_stream(int fd, std::size_t buffer_bytes, ReadCall read) {
  TextInput input;
  input.fd_ = fd;
  input.read_ = read;
  // At least one byte, because fill takes a read of zero bytes for the end of the input.
  input.buffer_ = StreamBuffer(buffer_bytes == 0 ? 1 : buffer_bytes);
  return input;
}

std::size_t read_stream(ReadCall read, int fd, char* into, std::size_t room, int& error) {
  int failure = 0;
  const std::ptrdiff_t got = read(fd, into, room, failure);
  if (got > 0) return static_cast<std::size_t>(got);
  // Zero in error_ means no error, so a failure that came without a number is given one.
  if (got < 0) error = failure != 0 ? failure : EIO;
  return 0;
}

std::size_t TextInput::read_raw(char* into, std::size_t room, int& error) {
  if (fd_ >= 0) return read_stream(read_, fd_, into, room, error);
  std::size_t left = memory_.size() - memory_read_;
  std::size_t take = left < room ? left : room;
  if (take == 0) return 0;  // an empty view may have no data pointer at all
  std::memcpy(into, memory_.data() + memory_read_, take);
  memory_read_ += take;
  return take;
}

std::size_t clean_bytes(char* bytes, std::size_t count, bool& stopped) {
  if (const void* stop = std::memchr(bytes, 0x1A, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    stopped = true;
  }
  // Each run between carriage returns slides down over the gap, and runs may overlap their target,
  // hence memmove. With "a\rb\r\nc", "b" moves to index 1 and "\nc" to index 2, leaving the 4
  // bytes "ab\nc".
  char* cr = static_cast<char*>(std::memchr(bytes, '\r', count));
  if (cr == nullptr) return count;
  char* out = cr;
  const char* in = cr + 1;
  const char* end = bytes + count;
  while (in < end) {
    const char* next = static_cast<const char*>(std::memchr(in, '\r', end - in));
    const char* run_end = next != nullptr ? next : end;
    std::size_t run = static_cast<std::size_t>(run_end - in);
    std::memmove(out, in, run);
    out += run;
    in = run_end + 1;
  }
  return static_cast<std::size_t>(out - bytes);
}

bool TextInput::fill() {
  // A batch of nothing but carriage returns cleans to zero bytes without being the end, so the
  // loop reads again. Bytes before a Ctrl-Z are still served; the call after them returns false.
  while (pos_ >= end_) {
    if (source_ended_) return false;
    std::size_t got = read_raw(buffer_.data(), buffer_.size(), error_);
    if (got == 0) {
      source_ended_ = true;
      return false;
    }
    pos_ = 0;
    bool stopped = false;
    end_ = clean_bytes(buffer_.data(), got, stopped);
    if (stopped) source_ended_ = true;
    buffer_has_zero_ = std::memchr(buffer_.data(), '\0', end_) != nullptr;
  }
  return true;
}

bool is_terminal_input(const TextInput& input) {
  return input.fd_ >= 0 && is_terminal(input.fd_);
}

bool positioned_span(const TextInput& input, std::int64_t& offset, std::int64_t& end) {
  if (input.fd_ < 0) {
    offset = static_cast<std::int64_t>(input.memory_read_);
    end = static_cast<std::int64_t>(input.memory_.size());
    return true;
  }
  std::int64_t size = 0;
  const std::int64_t at = stream_offset(input.fd_);
  if (at < 0 || !regular_file(input.fd_, size) || at >= size) return false;
  offset = at;
  end = size;
  return true;
}

std::int64_t file_bytes_left(const TextInput& input) {
  std::int64_t size = 0;
  if (input.fd_ < 0 || !regular_file(input.fd_, size)) return -1;
  const std::int64_t at = stream_offset(input.fd_);
  if (at < 0) return -1;
  // An offset past the end, as after a file has shrunk, counts as nothing left rather than a
  // negative number.
  return at < size ? size - at : 0;
}

std::size_t read_input_at(const TextInput& input, char* into, std::size_t size, std::int64_t at) {
  if (input.fd_ >= 0) return read_bytes_at(input.fd_, into, size, at);
  const std::size_t from = static_cast<std::size_t>(at);
  const std::size_t left = from < input.memory_.size() ? input.memory_.size() - from : 0;
  const std::size_t take = left < size ? left : size;
  if (take > 0) std::memcpy(into, input.memory_.data() + from, take);
  return take;
}

std::size_t read_input_some(TextInput& input, char* into, std::size_t room, int& error) {
  return input.read_raw(into, room, error);
}

bool move_input_offset(TextInput& input, std::int64_t offset) {
  if (input.fd_ >= 0) return set_stream_offset(input.fd_, offset);
  input.memory_read_ = static_cast<std::size_t>(offset);
  return true;
}

TextInput same_source(const TextInput& input) {
  TextInput twin;
  // The buffer stays at size zero, so the twin suits only the functions that bypass fill. Over
  // memory it has a place of its own; over a stream both share the descriptor's offset.
  twin.fd_ = input.fd_;
  twin.memory_ = input.memory_;
  twin.memory_read_ = input.memory_read_;
  twin.read_ = input.read_;
  return twin;
}

void hand_back_end(TextInput& input, bool ended, int error) {
  input.source_ended_ = ended;
  input.error_ = error;
}

void take_key(TextInput& input) {
  // Buffered bytes are already cleaned, so the next one counts as the key without further checks.
  if (input.pos_ < input.end_) {
    ++input.pos_;
    return;
  }
  if (input.source_ended_) return;
  if (input.fd_ >= 0 && is_terminal(input.fd_)) {
    read_one_key(input.fd_);
    return;
  }
  // Starting from a carriage return enters the loop; for "\r\n" the first byte is skipped and the
  // line feed is the key.
  char key = '\r';
  while (key == '\r') {
    if (input.read_raw(&key, 1, input.error_) == 0) {
      input.source_ended_ = true;
      return;
    }
  }
  if (key == 0x1A) input.source_ended_ = true;
}

TextOutput output_to_stream(int fd, std::size_t buffer_bytes, WriteCall write) {
  TextOutput output;
  output.fd_ = fd;
  output.write_ = write;
  // put_plain advances only while the buffer has room, so its size must not be zero; two bytes
  // hold one translated line end.
  output.buffer_ = StreamBuffer(buffer_bytes < 2 ? 2 : buffer_bytes);
  return output;
}

inline void TextOutput::write_out(const char* bytes, std::size_t count) {
  if (error_ != 0 || count == 0) return;
  if (fd_ >= 0) {
    error_ = write_bytes(fd_, bytes, count, write_);
  } else if (capture_ != nullptr) {
    capture_->append(bytes, count);
  }
}

inline void TextOutput::write_buffer() {
  write_out(buffer_.data(), used_);
  // Emptied even when the write failed, so that later output still finds room and is dropped in
  // its turn.
  used_ = 0;
}

inline void TextOutput::put_plain(const char* bytes, std::size_t count) {
  const std::size_t size = buffer_.size();
  while (count > 0) {
    // A full buffer is written only when another byte comes. With 500 of 512 bytes used, putting
    // 20 copies 12, writes 512 and leaves 8 pending.
    if (used_ == size) write_buffer();
    std::size_t room = size - used_;
    std::size_t take = count < room ? count : room;
    std::memcpy(buffer_.data() + used_, bytes, take);
    used_ += take;
    bytes += take;
    count -= take;
  }
}

void put_bytes(TextOutput& output, const char* bytes, std::size_t count) {
  if (!kCrLfLineEnd) {
    output.put_plain(bytes, count);
    return;
  }
  // Only line feeds are looked at: "a\nb" goes out as "a\r\nb", and a carriage return already
  // before a line feed is kept, giving two.
  while (count > 0) {
    const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', count));
    std::size_t run = lf != nullptr ? static_cast<std::size_t>(lf - bytes) : count;
    output.put_plain(bytes, run);
    if (lf == nullptr) return;
    output.put_plain("\r\n", 2);
    bytes += run + 1;
    count -= run + 1;
  }
}

void put_untranslated(TextOutput& output, std::string_view text) {
  output.put_plain(text.data(), text.size());
}

void write_gathered(TextOutput& output, const char* bytes, std::size_t count) {
  // Pending bytes go first, or the gathered ones would overtake them.
  output.write_buffer();
  output.write_out(bytes, count);
}

bool flush_output(TextOutput& output) {
  output.write_buffer();
  return output.error_ == 0;
}

void enlarge_output_pipe(const TextOutput& output) {
  if (output.fd_ >= 0) enlarge_pipe(output.fd_);
}

}  // namespace platform
