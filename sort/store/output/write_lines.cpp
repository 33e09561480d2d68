#include "sort/store/output/write_lines.h"

#include <algorithm>
#include <cstring>

#include "common/prefetch.h"
#include "platform/claim.h"

namespace sort {

namespace {

// Once sorted, the texts are read out of order: each one is asked for a few lines ahead, its
// first two cache lines (which hold most texts whole).
constexpr std::size_t kAheadLines = 16;

// One buffer's stretch after gathering: its first `used` bytes hold the texts of the lines from
// the stretch's first up to `rest`; the lines from `rest` to the stretch's end found no room.
struct Gathered {
  std::size_t used = 0;
  std::size_t rest = 0;
};

struct Buffer {
  char* bytes;
  Gathered gathered;
};

// The buffers of both sets. Each is claimed on its own, so that no write past one can land in
// the next; all are released together.
struct Buffers {
  platform::ClaimedArray<Buffer> list;
  Buffers() = default;
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  ~Buffers() {
    for (Buffer& buffer : list) platform::release_memory(buffer.bytes);
  }
};

// Claims `count` buffers of `room` bytes each. Returns false when the system refuses one.
bool claim_buffers(Buffers& buffers, std::size_t count, std::size_t room) {
  if (!buffers.list.reserve(count)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    char* bytes = static_cast<char*>(platform::claim_memory(room));
    if (bytes == nullptr) return false;
    buffers.list.push_back(Buffer{bytes, {}});  // within the room reserved: cannot fail
  }
  return true;
}

template <typename Pair>
struct Lines {
  const Pair* pairs;
  const char* string_space;

  const char* text(std::size_t line) const { return string_space + pairs[line].text; }
  std::size_t length(std::size_t line) const { return text_length_of(string_space, pairs[line]); }
};

// Gathers lines [begin, end) into `into` (of `room` bytes) until one does not fit.
template <typename Pair>
Gathered gather(const Lines<Pair>& lines, std::size_t begin, std::size_t end, char* into,
                std::size_t room, std::string_view line_end) {
  char* out = into;
  const char* const limit = into + room;
  for (std::size_t line = begin; line < end; ++line) {
    if (line + kAheadLines < end) {
      const char* ahead = lines.text(line + kAheadLines);
      common::prefetch(ahead);
      common::prefetch(ahead + 64);
    }
    const char* text = lines.text(line);
    const std::size_t length = lines.length(line);
    if (length > static_cast<std::size_t>(limit - out) ||
        line_end.size() > static_cast<std::size_t>(limit - out) - length) {
      return {static_cast<std::size_t>(out - into), line};
    }
    std::memcpy(out, text, length);
    out += length;
    std::memcpy(out, line_end.data(), line_end.size());
    out += line_end.size();
  }
  return {static_cast<std::size_t>(out - into), end};
}

// Puts lines [begin, end) through the output's own block, one by one.
template <typename Pair>
void put_lines(const Lines<Pair>& lines, std::size_t begin, std::size_t end,
               platform::TextOutput& output, std::string_view line_end) {
  for (std::size_t line = begin; line < end && output.error == 0; ++line) {
    platform::put_untranslated(output, std::string_view(lines.text(line), lines.length(line)));
    platform::put_untranslated(output, line_end);
  }
}

template <typename Pair>
void write_pairs(const Pair* pairs, std::size_t line_count, const char* string_space,
                 platform::TextOutput& output, WorkPool& pool, const OutputLayout& layout) {
  if (line_count == 0 || output.error != 0) return;
  const Lines<Pair> lines{pairs, string_space};
  const std::size_t stretch_lines = std::max<std::size_t>(layout.stretch_lines, 1);
  const std::size_t room = layout.buffer_bytes;
  const std::size_t stretches = line_count / stretch_lines + (line_count % stretch_lines != 0);

  // Each round gathers one set of stretches while the set of the round before is written. A
  // round has twice as many stretches as threads, so that the thread that writes also gathers
  // a share when writing is quick, and one buffer a set when there is one thread.
  const std::size_t threads = static_cast<std::size_t>(std::max(pool.threads(), 1));
  const std::size_t per_round = std::min(threads == 1 ? 1 : 2 * threads, stretches);
  // One stretch is written at once through the output's own block: the buffers and the threads
  // would cost more than they save. So is every line when the buffers cannot be had.
  Buffers buffers;
  if (stretches == 1 || !claim_buffers(buffers, 2 * per_round, room)) {
    put_lines(lines, 0, line_count, output, layout.line_end);
    return;
  }
  // A pipe on the system's stream is asked to hold more, so that the writer is stopped, and the
  // reader woken, less often.
  if (output.fd >= 0 && output.write == platform::write_some) platform::enlarge_pipe(output.fd);
  const std::size_t rounds = stretches / per_round + (stretches % per_round != 0);

  for (std::size_t round = 0; round <= rounds; ++round) {
    const std::size_t first = round * per_round;  // the first stretch this round gathers
    const std::size_t gathering = round < rounds ? std::min(per_round, stretches - first) : 0;
    const std::size_t writing =
        round > 0 ? std::min(per_round, stretches - (first - per_round)) : 0;
    const std::size_t write_tasks = writing > 0 ? 1 : 0;
    Buffer* gather_set = buffers.list.data() + (round % 2) * per_round;
    const Buffer* write_set = buffers.list.data() + ((round + 1) % 2) * per_round;
    const std::size_t write_first = first - per_round;  // used only when writing > 0

    pool.run(write_tasks + gathering, [&](std::size_t task) {
      if (task < write_tasks) {
        for (std::size_t k = 0; k < writing && output.error == 0; ++k) {
          const Gathered& done = write_set[k].gathered;
          platform::write_gathered(output, write_set[k].bytes, done.used);
          const std::size_t stretch_end =
              std::min((write_first + k + 1) * stretch_lines, line_count);
          put_lines(lines, done.rest, stretch_end, output, layout.line_end);
        }
        return;
      }
      const std::size_t k = task - write_tasks;
      const std::size_t begin = (first + k) * stretch_lines;
      const std::size_t end = std::min(begin + stretch_lines, line_count);
      gather_set[k].gathered =
          gather(lines, begin, end, gather_set[k].bytes, room, layout.line_end);
    });
    if (output.error != 0) return;
  }
}

}  // namespace

void write_lines(const LineTable& table, platform::TextOutput& output, WorkPool& pool,
                 const OutputLayout& layout) {
  with_pairs(table, [&](const auto* pairs) {
    write_pairs(pairs, static_cast<std::size_t>(table.lines), table.string_space, output, pool,
                layout);
  });
}

}  // namespace sort
