// Text streams over bytes in memory, for tests and fuzz targets: an input that reads a text the
// test holds (and answers positioned reads of it, as a regular file would), an output that
// appends to a string. They follow the stream rules of platform/text_stream.h as the streams of
// the system do, through the same functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace platform {

// The tests' way into the streams' own data (a friend of both records).
struct TestStreams {
  static TextInput input_from_text(std::string_view bytes, std::size_t buffer_bytes) {
    TextInput input = input_from_stream(-1, buffer_bytes);
    input.memory_ = bytes;
    return input;
  }

  static TextOutput output_to_text(std::string& capture, std::size_t buffer_bytes) {
    TextOutput output = output_to_stream(-1, buffer_bytes);
    output.capture_ = &capture;
    return output;
  }

  // The bytes of an input in memory that its reads have taken (into its buffer or elsewhere).
  static std::size_t bytes_taken(const TextInput& input) { return input.memory_read_; }

  // Every byte of an input in memory was read and taken: its source ended and its buffer holds
  // nothing more.
  static bool read_to_its_end(const TextInput& input) {
    return input.source_ended_ && input.pos_ >= input.end_ &&
           input.memory_read_ == input.memory_.size();
  }

  // The sizes of the streams' buffers.
  static std::size_t buffer_bytes(const TextInput& input) { return input.buffer_.size(); }
  static std::size_t buffer_bytes(const TextOutput& output) { return output.buffer_.size(); }
};

}  // namespace platform

namespace testing_support {

// An input that reads `bytes` (which must outlive it) into a buffer of `buffer_bytes`.
inline platform::TextInput input_from_text(std::string_view bytes,
                                           std::size_t buffer_bytes = platform::kInputBufferBytes) {
  return platform::TestStreams::input_from_text(bytes, buffer_bytes);
}

// An output that appends what it writes to `capture`, from a buffer of `buffer_bytes`.
inline platform::TextOutput output_to_text(
    std::string& capture, std::size_t buffer_bytes = platform::kOutputBufferBytes) {
  return platform::TestStreams::output_to_text(capture, buffer_bytes);
}

}  // namespace testing_support
