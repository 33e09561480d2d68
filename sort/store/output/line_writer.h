// The output of zarix: the texts of the lines, in the order that the sort hands over
// (LineOrder), each followed by the system's line end (a line feed, or carriage return and line
// feed on Windows). The texts are taken through the order: the table is not rewritten.
//
// The threads of a pool gather the texts of consecutive stretches of the order into buffers of
// their own, a ring of them, while one thread at a time writes the gathered stretches out, in
// order: whichever thread finds the next stretch gathered and no other writing takes the
// writing on. So the buffers stay few and small whatever the input's size, and no thread waits
// for a round of others to end. No text is scanned for its end: a line's length comes from the
// table (see text_length_of). An output of one stretch goes through the output's own block
// instead, as does every output when the buffers cannot be claimed: the same bytes, without the
// threads. When the larger output goes to a pipe, the pipe is asked to hold more first (see
// enlarge_pipe). Writing stops at the first write error, which the output keeps for the caller
// to report.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/claim.h"
#include "platform/platform.h"
#include "platform/text_stream.h"
#include "sort/store/block/line_table.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// The longest text a buffer is sized for: the line store keeps at most 134 characters a line.
constexpr std::size_t kLongestGatheredText = 134;

// How the output is cut up. The defaults suit every run; tests make the buffers tiny so that
// every edge of a stretch is met.
struct OutputLayout {
  std::size_t stretch_lines = 2048;  // lines gathered into one buffer (at least 1 is used)
  // The bytes of each buffer: a whole stretch of the longest texts with their line ends. The
  // lines of a stretch that do not fit are written by the writer itself, after the buffer.
  std::size_t buffer_bytes = 2048 * (kLongestGatheredText + 2);
  std::string_view line_end = platform::kCrLfLineEnd ? "\r\n" : "\n";
};

// The output in steps: the texts of the lines of `table` in the order given by set_order, each
// followed by layout.line_end, exactly the bytes of a loop that puts each text and its line end
// in turn. The lines of the first `ready` positions of the order can be gathered and written
// while later ones are still being put in order.
class LineWriter {
 public:
  // Claims the buffers for `threads` threads: pipelined() tells whether they were had. Where
  // `lent` memory (free while the writer lasts) is given, the buffers are laid out there
  // instead, with stretches cut shorter and fewer buffers where it is small; only lent memory
  // too small for two buffers of a line each makes the writer claim its own, and then only
  // with `claim_own`. The buffers' headers are claimed in any case: the lent memory is not
  // written until the first stretch is gathered.
  LineWriter(const LineTable& table, platform::TextOutput& output, int threads,
             const OutputLayout& layout = {}, MemoryRegion lent = {}, bool claim_own = true);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Whether the threads take part: false for an output of one stretch and where the buffers
  // were refused; then only finish() writes, through the output's own block.
  bool pipelined() const { return buffers_ != nullptr; }

  // The order of the positions not yet gathered; it may change only between jobs, and only to
  // one that holds the same lines at every position already gathered.
  void set_order(const LineOrder& order) { order_ = order; }

  // One step of the output, in any thread, while `ready` positions of the order are final:
  // writes the stretches gathered next in order when no other thread writes, or else gathers
  // the next stretch that lies among them. Returns false when there was nothing to do now.
  bool work(std::size_t ready);

  // Every line is written, or a write error stopped the output.
  bool finished() const;
  // Nothing is left to do while `ready` positions are final: finished, or every stretch
  // gathered is written and the next one reaches past them.
  bool drained(std::size_t ready) const;

  // Waits, in a thread that found nothing to do, until another thread has done a step that
  // may give it one (or a step of other work calls note_progress): `seen` is progress() from
  // before the search. Written buffers wake the waiting threads once half the ring is free.
  std::uint32_t progress() const { return progress_.load(std::memory_order_acquire); }
  void wait_for_progress(std::uint32_t seen) const;
  void note_progress();

  // Writes the rest of the output, every position ready, with the threads of `pool`.
  void finish(WorkPool& pool);

 private:
  struct Buffer;
  template <typename Pair>
  void gather_stretch(const Pair* pairs, std::size_t stretch, Buffer& buffer) const;
  template <typename Pair>
  void put_lines(const Pair* pairs, std::size_t begin, std::size_t end);
  bool write_ready();
  void write_stretch(std::size_t stretch, const Buffer& buffer);
  bool claim_ring(std::size_t buffers, char* lent);
  std::size_t line_at(std::size_t position) const { return order_.line_at(position); }

  LineTable table_;
  platform::TextOutput& output_;
  OutputLayout layout_;
  LineOrder order_;
  std::size_t lines_ = 0;
  std::size_t stretch_lines_ = 1;
  std::size_t buffer_bytes_ = 0;
  bool own_buffers_ = false;  // claimed here, not laid out in lent memory
  std::size_t stretches_ = 0;
  Buffer* buffers_ = nullptr;  // a ring of buffer_count_ buffers, each claimed on its own
  std::size_t buffer_count_ = 0;
  std::atomic<std::size_t> next_gather_{0};  // the next stretch to gather
  std::atomic<std::size_t> written_{0};      // the stretches written
  std::atomic<bool> writing_{false};         // a thread is writing
  std::atomic<bool> stopped_{false};         // a write error stopped the output
  std::atomic<std::uint32_t> progress_{0};
  // A thread that waits for progress sleeps here. (A mutex and a condition rather than the
  // atomic's own wait: some C++ runtimes lose that wake-up where the system has no futex.)
  mutable std::mutex progress_mutex_;
  mutable std::condition_variable progress_changed_;
};

}  // namespace sort
