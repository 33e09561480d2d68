// The standard streams as text streams, read and written through large buffers.
//
// Input: every carriage return byte (0x0D) is dropped wherever it stands, and the first Ctrl-Z
// byte (0x1A) ends the input: nothing after it is read. A read error ends the input as its end
// does, and is kept, so that the caller can report it once the input has been taken. Output: bytes
// pass unchanged, except that on systems whose line end is carriage return and line feed each line
// feed is written as both. The first write error is kept and later output is dropped, so that the
// caller can report it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

constexpr std::size_t kInputBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kOutputBufferBytes = std::size_t{1} << 18;
// The bytes a stream keeps in itself for when its buffer cannot be claimed: the stream then
// reads and writes the same bytes a little at a time.
constexpr std::size_t kFallbackBufferBytes = 512;

// A stream's buffer: the bytes asked for where the system gives them, else the small buffer
// held in the stream itself, so that a stream never fails for want of memory. It moves with
// its stream, bytes included; it is never copied.
class StreamBuffer {
 public:
  StreamBuffer() = default;
  explicit StreamBuffer(std::size_t size);
  ~StreamBuffer();
  StreamBuffer(StreamBuffer&& other) noexcept;
  StreamBuffer& operator=(StreamBuffer&& other) noexcept;
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  char* data() { return claimed_ != nullptr ? claimed_ : fallback_; }
  const char* data() const { return claimed_ != nullptr ? claimed_ : fallback_; }
  std::size_t size() const { return size_; }

 private:
  char* claimed_ = nullptr;  // the claimed bytes, or nullptr while the fallback serves
  std::size_t size_ = 0;
  char fallback_[kFallbackBufferBytes];
};

// What take_line_bytes took of a line.
struct TakenBytes {
  std::size_t length = 0;      // bytes copied
  bool line_ended = false;     // the line feed after them was taken too (and not copied)
  bool input_ended = false;    // nothing was left to take: the input has ended
  bool may_hold_zero = false;  // a zero byte may stand among the bytes copied (readers that
                               // stop at one need to look for it only then)
};

// A text input: a stream read through a read call, or bytes in memory (for the tests, through
// TestStreams in tests/memory_streams.h), whose cleaned bytes wait in a buffer of its own until
// they are taken. Its place in the buffer and in its source are moved only by the functions
// named here.
class TextInput {
 public:
  TextInput() = default;  // an input with nothing in it

 private:
  friend TextInput input_from_stream(int fd, std::size_t buffer_bytes, ReadCall read);
  friend TakenBytes take_line_bytes(TextInput& input, char* into, std::size_t room);
  friend void take_key(TextInput& input);
  friend int read_error(const TextInput& input);
  friend bool untouched(const TextInput& input);
  friend bool is_terminal_input(const TextInput& input);
  friend bool positioned_span(const TextInput& input, std::int64_t& offset, std::int64_t& end);
  friend std::int64_t file_bytes_left(const TextInput& input);
  friend std::size_t read_input_at(const TextInput& input, char* into, std::size_t size,
                                   std::int64_t at);
  friend std::size_t read_input_some(TextInput& input, char* into, std::size_t room, int& error);
  friend bool move_input_offset(TextInput& input, std::int64_t offset);
  friend TextInput same_source(const TextInput& input);
  friend void hand_back_end(TextInput& input, bool ended, int error);
  friend struct TestStreams;

  // Makes at least one cleaned byte available at buffer_[pos_]. Returns false at the end.
  bool fill();
  // Up to `room` raw bytes from where the source stands; 0 at its end and after a read error,
  // whose number goes to `error`.
  std::size_t read_raw(char* into, std::size_t room, int& error);

  int fd_ = -1;              // the stream read, or -1 to read memory_
  std::string_view memory_;  // the bytes read when fd_ is -1
  std::size_t memory_read_ = 0;
  ReadCall read_ = read_some;  // how bytes come from the stream fd_
  StreamBuffer buffer_;        // cleaned bytes: buffer_[pos_, end_) are still to be taken
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_ended_ = false;     // no more bytes will come: end of input, read error or Ctrl-Z
  bool buffer_has_zero_ = false;  // some byte of buffer_[0, end_) is zero
  int error_ = 0;                 // the read error that ended the input; 0 when none did
};

// An input from stream `fd`, read through `read` (the system's read_some; a test puts a stream
// of its own in its place) into a buffer of `buffer_bytes`.
TextInput input_from_stream(int fd, std::size_t buffer_bytes = kInputBufferBytes,
                            ReadCall read = read_some);

// Copies the next bytes of the current line into `into`, up to its line feed and at most `room`
// of them (room > 0), and takes them; a line feed met is taken too, not copied. Reads the
// source when the buffer holds nothing. A line longer than the buffer is taken in several goes.
// The line readers take every byte through here: it is inline, and reads only when it must.
inline TakenBytes take_line_bytes(TextInput& input, char* into, std::size_t room) {
  TakenBytes taken;
  if (input.pos_ >= input.end_ && !input.fill()) {
    taken.input_ended = true;
    return taken;
  }
  const char* from = input.buffer_.data() + input.pos_;
  const std::size_t available = input.end_ - input.pos_;
  const std::size_t want = room < available ? room : available;
  const char* lf = static_cast<const char*>(std::memchr(from, '\n', want));
  taken.length = lf != nullptr ? static_cast<std::size_t>(lf - from) : want;
  std::memcpy(into, from, taken.length);
  taken.line_ended = lf != nullptr;
  taken.may_hold_zero = input.buffer_has_zero_;
  input.pos_ += taken.length + (taken.line_ended ? 1 : 0);
  return taken;
}

// The read error that ended the input, or 0 when it ended at its end or at a Ctrl-Z (or has
// not ended).
inline int read_error(const TextInput& input) {
  return input.error_;
}

// One read of at most `room` bytes from stream `fd` through `read`. Returns the number read; 0
// at the end of the input and after a read error, whose number then goes to `error`.
std::size_t read_stream(ReadCall read, int fd, char* into, std::size_t room, int& error);

// Applies the input rules to `count` raw bytes in place: drops every carriage return and cuts
// at the first Ctrl-Z, setting `stopped` when it finds one. Returns how many bytes remain.
std::size_t clean_bytes(char* bytes, std::size_t count, bool& stopped);

// What a reader of its own asks of an input before, while and after it takes the input's bytes
// in large batches instead of through the buffer.

// Nothing of the input waits in the buffer and its source has not ended: its bytes may be taken
// straight from where the source stands.
inline bool untouched(const TextInput& input) {
  return input.pos_ >= input.end_ && !input.source_ended_;
}

// The input is a terminal, read as it is typed.
bool is_terminal_input(const TextInput& input);

// When the input can be read with positioned reads (a regular file short of its reported size,
// or bytes in memory): true, with the offset of its next byte and where positioned reads end.
bool positioned_span(const TextInput& input, std::int64_t& offset, std::int64_t& end);

// The bytes a regular file has left from its offset on, as the system reports its size (0 when
// the offset is at or past it), or -1 for any other input: a pipe, a terminal, bytes in memory.
std::int64_t file_bytes_left(const TextInput& input);

// Up to `size` raw bytes from offset `at`, without moving the source's own place. Returns the
// number read; fewer at the end.
std::size_t read_input_at(const TextInput& input, char* into, std::size_t size, std::int64_t at);

// One read of at most `room` raw bytes from where the source stands. Returns the number read; 0
// at the end of the input and after a read error, whose number then goes to `error`.
std::size_t read_input_some(TextInput& input, char* into, std::size_t room, int& error);

// Moves the source's place to `offset`. Returns false when the system refuses.
bool move_input_offset(TextInput& input, std::int64_t offset);

// An input over the same source with no buffer of its own, for a thread that reads the source
// on the owner's behalf; the owner must not read the source meanwhile.
TextInput same_source(const TextInput& input);

// Hands the end of the input back once another reader took it: whether the source ended, and the
// read error that ended it (0 for none).
void hand_back_end(TextInput& input, bool ended, int error);

// Takes one key press from `input` and discards it. On a terminal that is one key, without echo
// and without waiting for Enter. Otherwise it is the next byte of the stream under the input
// rules (a carriage return is skipped, Ctrl-Z ends the input): a byte already in the buffer
// first, else the stream is read one byte at a time, so that nothing beyond the key is taken.
// At the end of the input nothing is taken.
void take_key(TextInput& input);

// A text output: a stream written through a write call, or a text in memory (for the tests,
// through TestStreams), with a buffer of its own that gathers small writes. Its buffer and its
// error are reached only by the functions named here.
class TextOutput {
 public:
  TextOutput() = default;  // an output that keeps nothing of what is written to it

 private:
  friend TextOutput output_to_stream(int fd, std::size_t buffer_bytes, WriteCall write);
  friend void put_bytes(TextOutput& output, const char* bytes, std::size_t count);
  friend void put_untranslated(TextOutput& output, std::string_view text);
  friend void write_gathered(TextOutput& output, const char* bytes, std::size_t count);
  friend bool flush_output(TextOutput& output);
  friend void discard_output(TextOutput& output);
  friend int write_error(const TextOutput& output);
  friend void enlarge_output_pipe(const TextOutput& output);
  friend struct TestStreams;

  // Copies `count` bytes into the buffer, writing it out each time it fills.
  void put_plain(const char* bytes, std::size_t count);
  // Writes `count` bytes to the stream (or the text) unless a write has failed.
  void write_out(const char* bytes, std::size_t count);
  void write_buffer();

  int fd_ = -1;  // the stream written, or -1 to append to capture_ (nothing when it is null)
  std::string* capture_ = nullptr;
  WriteCall write_ = write_some;  // how bytes reach the stream fd_
  StreamBuffer buffer_;
  std::size_t used_ = 0;
  int error_ = 0;  // the first write error; 0 while every write succeeded
};

// An output to stream `fd`, written through `write` (the system's write_some; a test puts a
// stream of its own in its place) from a buffer of `buffer_bytes`.
TextOutput output_to_stream(int fd, std::size_t buffer_bytes = kOutputBufferBytes,
                            WriteCall write = write_some);

void put_bytes(TextOutput& output, const char* bytes, std::size_t count);
inline void put_text(TextOutput& output, std::string_view text) {
  put_bytes(output, text.data(), text.size());
}
// Writes `text` without line-end translation, for the one message whose line end is carriage
// return and line feed on every system.
void put_untranslated(TextOutput& output, std::string_view text);
// Writes `count` bytes that already carry this system's line ends straight from `bytes`, after
// everything pending: for callers that gather many lines at a time themselves. The first
// write error is kept and later output dropped, as with put_bytes.
void write_gathered(TextOutput& output, const char* bytes, std::size_t count);
// Writes out everything pending. Returns false when a write has failed (now or earlier).
bool flush_output(TextOutput& output);
// Forgets pending output without writing it.
inline void discard_output(TextOutput& output) {
  output.used_ = 0;
}
// The first write error, or 0 while every write succeeded.
inline int write_error(const TextOutput& output) {
  return output.error_;
}
// When a pipe of this process is behind the output, asks the system to let it hold more (see
// enlarge_pipe), so that a writer of much at a time is stopped, and the reader woken, less
// often. Nothing for any other stream, for a descriptor that names no open stream, or for a
// text.
void enlarge_output_pipe(const TextOutput& output);

}  // namespace platform
