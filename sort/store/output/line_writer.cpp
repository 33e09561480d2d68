#include "sort/store/output/line_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/prefetch.h"
#include "platform/claim.h"

namespace sort {

namespace {

// Once sorted, the texts are read out of order: each one is asked for a few lines ahead, its
// first two cache lines (which hold most texts whole), and the pair that leads to it twice as
// far ahead.
constexpr std::size_t kAheadLines = 16;

// Stretches are cut down to this many lines, where the lent memory is small, before the buffers
// become fewer: each write of a file or a pipe costs a call, and a pipe's reader a wake-up, so
// even a small share of memory writes about 1,024 lines at once.
constexpr std::size_t kShortStretch = 1024;

// One buffer's stretch after gathering: its first `used` bytes hold the texts of the lines from
// the stretch's first up to `rest`; the lines from `rest` to the stretch's end did not fit.
struct Gathered {
  std::size_t used = 0;
  std::size_t rest = 0;
};

std::size_t stretches_of(std::size_t lines, std::size_t stretch_lines) {
  return lines / stretch_lines + (lines % stretch_lines != 0);
}

// How the ring is cut: its buffers, their bytes, and the lines of a stretch.
struct RingShape {
  std::size_t stretch_lines;
  std::size_t buffer_bytes;
  std::size_t buffers;
};

// Cuts `shape` down until its buffers fit in `bytes`: shorter stretches in smaller buffers, down
// to kShortStretch lines, then fewer buffers, down to two, then shorter stretches again, down
// to buffers of one longest line (`line_bytes`). Returns whether they fit.
bool fit_ring(RingShape& shape, std::size_t bytes, std::size_t line_bytes) {
  const auto fits = [&] { return bytes / shape.buffers >= shape.buffer_bytes; };
  const auto halve = [&] {
    shape.stretch_lines /= 2;
    shape.buffer_bytes /= 2;
  };
  while (!fits()) {
    if (shape.stretch_lines > kShortStretch) {
      halve();
    } else if (shape.buffers > 2) {
      --shape.buffers;
    } else if (shape.stretch_lines > 1 && shape.buffer_bytes / 2 >= line_bytes) {
      halve();
    } else {
      break;
    }
  }
  return fits();
}

}  // namespace

struct LineWriter::Buffer {
  char* bytes = nullptr;
  Gathered gathered;
  // The stretch the buffer holds, plus 1, once it is gathered; 0 before the first.
  std::atomic<std::size_t> holds{0};
};

LineWriter::LineWriter(const LineTable& table, platform::TextOutput& output, int threads,
                       const OutputLayout& layout, MemoryRegion lent, bool claim_own)
    : table_(table), output_(output), layout_(layout) {
  lines_ = static_cast<std::size_t>(std::max<std::int64_t>(table.lines, 0));
  stretch_lines_ = std::max<std::size_t>(layout.stretch_lines, 1);
  buffer_bytes_ = layout.buffer_bytes;
  stretches_ = stretches_of(lines_, stretch_lines_);
  // One stretch is written at once through the output's own block: the buffers and the threads
  // would cost more than they save. So is every line when the buffers cannot be had.
  if (stretches_ <= 1) return;
  // Two buffers for each thread and two more rounds of them: the gatherers run ahead of the
  // writer by a round, and the thread that writes gathers a share when writing is quick. One
  // thread takes two, one being gathered while the other waits to be written.
  const std::size_t count = static_cast<std::size_t>(std::max(threads, 1));
  RingShape shape{stretch_lines_, buffer_bytes_,
                  std::min(count == 1 ? 2 : 4 * count, 2 * stretches_)};
  char* in_lent = nullptr;
  if (lent.bytes != nullptr) {
    RingShape cut = shape;
    if (fit_ring(cut, lent.size, kLongestGatheredText + layout.line_end.size())) {
      shape = cut;
      in_lent = lent.bytes;
    } else if (!claim_own) {
      return;
    }
  }
  stretch_lines_ = shape.stretch_lines;
  buffer_bytes_ = shape.buffer_bytes;
  stretches_ = stretches_of(lines_, stretch_lines_);
  if (!claim_ring(shape.buffers, in_lent)) return;
  // A pipe behind the output is asked to hold more, so that the writer is stopped, and the
  // reader woken, less often.
  platform::enlarge_output_pipe(output);
}

// Claims the ring's headers and, unless they are laid out in `lent`, its buffers. The headers
// are claimed apart from the buffers, so that lent memory may be written by others until the
// first buffer is gathered.
bool LineWriter::claim_ring(std::size_t buffers, char* lent) {
  void* list = platform::claim_memory(buffers * sizeof(Buffer));
  if (list == nullptr) return false;
  Buffer* ring = static_cast<Buffer*>(list);
  std::size_t made = 0;
  for (; made < buffers; ++made) {
    new (ring + made) Buffer;
    if (lent != nullptr) {
      ring[made].bytes = lent + made * buffer_bytes_;
      continue;
    }
    // Each buffer is claimed on its own, so that no write past one can land in the next.
    ring[made].bytes = static_cast<char*>(platform::claim_memory(buffer_bytes_));
    if (ring[made].bytes == nullptr) break;
  }
  if (made < buffers) {
    for (std::size_t k = 0; k <= made && k < buffers; ++k) {
      platform::release_memory(ring[k].bytes);
      ring[k].~Buffer();
    }
    platform::release_memory(list);
    return false;
  }
  buffers_ = ring;
  buffer_count_ = buffers;
  own_buffers_ = lent == nullptr;
  return true;
}

LineWriter::~LineWriter() {
  if (buffers_ == nullptr) return;
  for (std::size_t k = 0; k < buffer_count_; ++k) {
    if (own_buffers_) platform::release_memory(buffers_[k].bytes);
    buffers_[k].~Buffer();
  }
  platform::release_memory(buffers_);
}

// Gathers the lines of `stretch` into the buffer until one does not fit.
template <typename Pair>
void LineWriter::gather_stretch(const Pair* pairs, std::size_t stretch, Buffer& buffer) const {
  const std::size_t begin = stretch * stretch_lines_;
  const std::size_t end = std::min(begin + stretch_lines_, lines_);
  const char* space = table_.string_space;
  const std::string_view line_end = layout_.line_end;
  char* const into = buffer.bytes;
  char* out = into;
  const char* const limit = into + buffer_bytes_;
  for (std::size_t k = begin; k < end; ++k) {
    if (k + 2 * kAheadLines < end) common::prefetch(pairs + line_at(k + 2 * kAheadLines));
    if (k + kAheadLines < end) {
      const char* ahead = space + pairs[line_at(k + kAheadLines)].text;
      common::prefetch(ahead);
      common::prefetch(ahead + 64);
    }
    const Pair& pair = pairs[line_at(k)];
    const std::size_t length = text_length_of(space, pair);
    if (length > static_cast<std::size_t>(limit - out) ||
        line_end.size() > static_cast<std::size_t>(limit - out) - length) {
      buffer.gathered = {static_cast<std::size_t>(out - into), k};
      return;
    }
    std::memcpy(out, space + pair.text, length);
    out += length;
    std::memcpy(out, line_end.data(), line_end.size());
    out += line_end.size();
  }
  buffer.gathered = {static_cast<std::size_t>(out - into), end};
}

// Puts positions [begin, end) through the output's own block, one by one.
template <typename Pair>
void LineWriter::put_lines(const Pair* pairs, std::size_t begin, std::size_t end) {
  for (std::size_t k = begin; k < end && platform::write_error(output_) == 0; ++k) {
    const Pair& pair = pairs[line_at(k)];
    platform::put_untranslated(output_,
                               std::string_view(table_.string_space + pair.text,
                                                text_length_of(table_.string_space, pair)));
    platform::put_untranslated(output_, layout_.line_end);
  }
}

void LineWriter::write_stretch(std::size_t stretch, const Buffer& buffer) {
  const Gathered& done = buffer.gathered;
  platform::write_gathered(output_, buffer.bytes, done.used);
  const std::size_t end = std::min((stretch + 1) * stretch_lines_, lines_);
  with_pairs(table_, [&](const auto* pairs) { put_lines(pairs, done.rest, end); });
}

// Writes the stretches gathered next in order, unless another thread is writing. A thread that
// finds the writing taken leaves it to that one, which looks once more after it lets go.
bool LineWriter::write_ready() {
  bool wrote = false;
  for (;;) {
    if (writing_.exchange(true, std::memory_order_seq_cst)) return wrote;
    std::size_t next = written_.load(std::memory_order_relaxed);
    while (next < stretches_ && !stopped_.load(std::memory_order_relaxed)) {
      Buffer& buffer = buffers_[next % buffer_count_];
      if (buffer.holds.load(std::memory_order_acquire) != next + 1) break;
      write_stretch(next, buffer);
      if (platform::write_error(output_) != 0) stopped_.store(true, std::memory_order_release);
      written_.store(++next, std::memory_order_release);
      wrote = true;
      // A buffer is free. The threads waiting for one are woken together once half the ring
      // is free, so that they gather while the writer writes the other half, rather than one by
      // one as each buffer is written; and once nothing gathered is left, since some may wait
      // for the output's end.
      const std::size_t taken = next_gather_.load(std::memory_order_acquire) - next;
      if (taken <= buffer_count_ / 2 || next >= stretches_ ||
          stopped_.load(std::memory_order_relaxed)) {
        note_progress();
      } else {
        progress_.fetch_add(1, std::memory_order_acq_rel);
      }
    }
    writing_.store(false, std::memory_order_seq_cst);
    if (next >= stretches_ || stopped_.load(std::memory_order_relaxed)) return wrote;
    if (buffers_[next % buffer_count_].holds.load(std::memory_order_seq_cst) != next + 1) {
      return wrote;
    }
  }
}

bool LineWriter::work(std::size_t ready) {
  if (write_ready()) return true;
  // The next stretch is taken when all its lines are ready and its buffer has been written.
  std::size_t stretch = next_gather_.load(std::memory_order_relaxed);
  for (;;) {
    if (stretch >= stretches_ || stopped_.load(std::memory_order_relaxed)) return false;
    const std::size_t end = std::min((stretch + 1) * stretch_lines_, lines_);
    if (end > ready) return false;
    if (stretch >= buffer_count_ &&
        written_.load(std::memory_order_acquire) < stretch - buffer_count_ + 1) {
      return false;
    }
    if (next_gather_.compare_exchange_weak(stretch, stretch + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
      break;
    }
  }
  Buffer& buffer = buffers_[stretch % buffer_count_];
  with_pairs(table_, [&](const auto* pairs) { gather_stretch(pairs, stretch, buffer); });
  buffer.holds.store(stretch + 1, std::memory_order_seq_cst);
  // No thread waits for a stretch to be gathered: the writing is taken up here.
  progress_.fetch_add(1, std::memory_order_acq_rel);
  write_ready();
  return true;
}

bool LineWriter::drained(std::size_t ready) const {
  if (finished()) return true;
  const std::size_t next = next_gather_.load(std::memory_order_acquire);
  if (written_.load(std::memory_order_acquire) < next) return false;
  return next >= stretches_ || std::min((next + 1) * stretch_lines_, lines_) > ready;
}

bool LineWriter::finished() const {
  return stopped_.load(std::memory_order_acquire) ||
         written_.load(std::memory_order_acquire) >= stretches_;
}

void LineWriter::note_progress() {
  {
    // Under the mutex, so that a thread about to sleep either sees the step or is asleep.
    std::lock_guard<std::mutex> lock(progress_mutex_);
    progress_.fetch_add(1, std::memory_order_acq_rel);
  }
  progress_changed_.notify_all();
}

void LineWriter::wait_for_progress(std::uint32_t seen) const {
  std::unique_lock<std::mutex> lock(progress_mutex_);
  progress_changed_.wait(lock, [&] { return progress_.load(std::memory_order_acquire) != seen; });
}

void LineWriter::finish(WorkPool& pool) {
  if (platform::write_error(output_) != 0) return;
  if (!pipelined()) {
    with_pairs(table_, [&](const auto* pairs) { put_lines(pairs, 0, lines_); });
    return;
  }
  pool.run(static_cast<std::size_t>(pool.threads()), [&](std::size_t) {
    while (!finished()) {
      const std::uint32_t seen = progress();
      if (!work(lines_) && !finished()) wait_for_progress(seen);
    }
  });
}

}  // namespace sort
