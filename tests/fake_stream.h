// A stream for tests, put in place of the system's write call: each write takes at most a few
// bytes, and the stream can be made to fail once a number of bytes has arrived. It keeps what
// arrived and counts the calls, those after a failure too.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace testing_support {

struct FakeStream {
  std::size_t most_per_write = 3;            // the most bytes one write takes
  std::size_t capacity = std::string::npos;  // bytes taken before every write fails
  int failure = ENOSPC;                      // the error of a failed write
  bool takes_nothing = false;                // each write returns 0 instead of failing
  std::string received;
  std::size_t writes = 0;
  std::size_t writes_after_failure = 0;
  bool failed = false;
};

// The stream that fake_write writes to. One at a time: set it before writing, as
// FakeStreamScope does.
inline FakeStream*& current_fake_stream() {
  static FakeStream* stream = nullptr;
  return stream;
}

inline std::ptrdiff_t fake_write(int, const char* buffer, std::size_t size, int& error) {
  FakeStream& stream = *current_fake_stream();
  ++stream.writes;
  if (stream.failed) ++stream.writes_after_failure;
  if (stream.takes_nothing) return 0;
  if (stream.received.size() >= stream.capacity) {
    stream.failed = true;
    error = stream.failure;
    return -1;
  }
  std::size_t take = size < stream.most_per_write ? size : stream.most_per_write;
  const std::size_t left = stream.capacity - stream.received.size();
  if (take > left) take = left;
  stream.received.append(buffer, take);
  return static_cast<std::ptrdiff_t>(take);
}

// Makes `stream` the current fake stream for its lifetime.
struct FakeStreamScope {
  explicit FakeStreamScope(FakeStream& stream) { current_fake_stream() = &stream; }
  ~FakeStreamScope() { current_fake_stream() = nullptr; }
  FakeStreamScope(const FakeStreamScope&) = delete;
  FakeStreamScope& operator=(const FakeStreamScope&) = delete;
};

// A text output to the fake stream (a descriptor that no real stream has).
inline platform::TextOutput output_to_fake(std::size_t buffer_bytes) {
  return platform::output_to_stream(1000, buffer_bytes, fake_write);
}

}  // namespace testing_support
