// A stream for tests of the input phase: it gives a script of bytes in reads of a set size, as a
// pipe would, through the text input's read call. Held open, it then waits, as a pipe whose
// writer has not closed it, until the test lets it end.
//
// Each script has a descriptor number of its own, named by no open file (so the input is
// neither a terminal nor a regular file): a reading thread left behind by a run that stopped
// early gets the end of the input from then on, never the bytes of a later script.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/text_stream.h"

namespace testing_support {

struct ScriptedStream {
  std::mutex mutex;
  std::condition_variable changed;
  int descriptor = 1 << 20;
  std::string bytes;
  std::size_t given = 0;
  std::size_t chunk = 1 << 16;
  bool holds_open = false;
  bool released = false;
  int waiting = 0;  // reads that wait for the writer
};

// Never destroyed: a reading thread left behind may still wait in it while the program ends.
inline ScriptedStream& scripted_stream() {
  static ScriptedStream* const stream = new ScriptedStream;
  return *stream;
}

inline std::ptrdiff_t scripted_read(int fd, char* buffer, std::size_t size, int&) {
  ScriptedStream& stream = scripted_stream();
  std::unique_lock<std::mutex> lock(stream.mutex);
  if (fd != stream.descriptor) return 0;
  if (stream.given < stream.bytes.size()) {
    const std::size_t take = std::min({size, stream.chunk, stream.bytes.size() - stream.given});
    stream.bytes.copy(buffer, take, stream.given);
    stream.given += take;
    return static_cast<std::ptrdiff_t>(take);
  }
  if (stream.holds_open) {
    ++stream.waiting;
    stream.changed.wait(lock, [&] { return stream.released; });
    --stream.waiting;
    stream.changed.notify_all();
  }
  return 0;
}

// Lets a script held open end, and waits until no read waits in it any more.
inline void release_script() {
  ScriptedStream& stream = scripted_stream();
  std::unique_lock<std::mutex> lock(stream.mutex);
  stream.released = true;
  stream.changed.notify_all();
  stream.changed.wait(lock, [&] { return stream.waiting == 0; });
}

// A text input over a new script of `bytes`, read at most `chunk` bytes at a time, through
// `read` (scripted_read, or a call of the test's that calls it).
inline platform::TextInput scripted_input(const std::string& bytes, std::size_t chunk,
                                          bool holds_open = false,
                                          platform::ReadCall read = scripted_read) {
  release_script();
  ScriptedStream& stream = scripted_stream();
  {
    std::lock_guard<std::mutex> lock(stream.mutex);
    ++stream.descriptor;
    stream.bytes = bytes;
    stream.given = 0;
    stream.chunk = std::max<std::size_t>(chunk, 1);
    stream.holds_open = holds_open;
    stream.released = false;
  }
  return platform::input_from_stream(stream.descriptor, 64, read);
}

}  // namespace testing_support
