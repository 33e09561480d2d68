#include "sort/store/output/write_sorted.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/claim.h"
#include "sort/store/order/comb_order.h"
#include "sort/store/order/key_rank.h"
#include "sort/store/pool/hand_back.h"

namespace sort {

namespace {

// Whether the sorted items [begin, end) hold a key twice: a piece's first item always starts
// a class of its own.
bool holds_repeats(const RankItem* items, const RankPiece& piece) {
  if (piece.done) return piece.size() > 1;
  for (std::size_t i = piece.begin + 1; i < piece.end; ++i) {
    if (items[i].starts_class == 0) return true;
  }
  return false;
}

// The output's first positions as the pieces of the ranking are sorted. Where every key of
// the pieces in front is distinct, their lines stand in the final order already: ascending,
// the ranked order; descending, the same reversed; and where keys repeat further on, the
// comb's passes leave every line of a key of its own where the ranked order puts it. So the
// output takes the lines of the first pieces in its order, as far as they go without a
// repeated key, while later pieces are still being sorted. A piece with a repeated key stops
// it there; the rest waits for the comb.
class SortedFront {
 public:
  SortedFront(const RankItem* items, const platform::ClaimedArray<RankPiece>& pieces,
              bool descending)
      : items_(items), pieces_(pieces), descending_(descending) {}

  // Piece `piece` is sorted. Called once for each piece, by any thread.
  void sorted(std::size_t piece, std::uint8_t* state) {
    const std::uint8_t mark = holds_repeats(items_, pieces_[piece]) ? kRepeats : kDistinct;
    std::lock_guard<std::mutex> lock(mutex_);
    state[piece] = mark;
    while (next_ < pieces_.size()) {
      const std::size_t at = descending_ ? pieces_.size() - 1 - next_ : next_;
      if (state[at] != kDistinct) break;
      front_ += pieces_[at].size();
      ++next_;
    }
    ready_.store(front_, std::memory_order_release);
  }

  // The positions of the output whose lines are final.
  std::size_t ready() const { return ready_.load(std::memory_order_acquire); }

  // A piece's state is 0 until it is sorted, then one of these.
  static constexpr std::uint8_t kDistinct = 1;
  static constexpr std::uint8_t kRepeats = 2;

 private:
  const RankItem* items_;
  const platform::ClaimedArray<RankPiece>& pieces_;
  bool descending_;
  std::mutex mutex_;
  std::size_t next_ = 0;   // pieces in the output's order that are taken into the front
  std::size_t front_ = 0;  // their positions
  std::atomic<std::size_t> ready_{0};
};

// Sorts the pieces with the threads of `pool`, in the output's order, while `writer` writes the
// lines of those in front. Each piece is sorted in its own items, so the writer's buffers beyond
// them are free from the start. Returns false, before anything is sorted, when the list of the
// pieces' states cannot be claimed.
bool sort_while_writing(const LineTable& table, RankItem* items,
                        const platform::ClaimedArray<RankPiece>& pieces, bool descending,
                        const RankTuning& tuning, LineWriter& writer, WorkPool& pool) {
  const std::size_t total = pieces.size();
  platform::ClaimedArray<std::uint8_t> state;
  if (!state.resize(total)) return false;
  SortedFront front(items, pieces, descending);
  std::atomic<std::size_t> next_piece{0};
  std::atomic<std::size_t> left{total};
  pool.run(static_cast<std::size_t>(pool.threads()), [&](std::size_t) {
    for (;;) {
      const std::uint32_t seen = writer.progress();
      if (writer.work(front.ready())) continue;
      const std::size_t k = next_piece.fetch_add(1, std::memory_order_relaxed);
      if (k < total) {
        const std::size_t piece = descending ? total - 1 - k : k;
        sort_piece_in_place(table, items, pieces[piece], tuning);
        front.sorted(piece, state.data());
        left.fetch_sub(1, std::memory_order_acq_rel);
        writer.note_progress();
        continue;
      }
      if (left.load(std::memory_order_acquire) == 0 && writer.drained(front.ready())) return;
      writer.wait_for_progress(seen);
    }
  });
  return true;
}

// The lines of `table` written as they are sorted, with the writer's buffers in the last 4
// bytes a line of the scratch, which the split into pieces leaves as soon as it is made and
// neither the pieces' sorts nor the comb touch. Returns false, having sorted and
// written nothing, where that room does not hold the buffers.
bool write_while_sorting(const LineTable& table, std::int16_t descending,
                         platform::TextOutput& output, WorkPool& pool, const SortPlan& plan,
                         const OutputLayout& layout, char* scratch) {
  const std::size_t count = static_cast<std::size_t>(table.lines);
  char* reserved = scratch + 20 * count;
  LineWriter writer(table, output, pool.threads(), layout, reserved, 4 * count, false);
  if (!writer.pipelined()) return false;
  RankItem* items = reinterpret_cast<RankItem*>(scratch);
  platform::ClaimedArray<RankPiece> pieces;
  split_ranking(table, pool, items, pieces, plan.ranking);
  std::size_t front = 0;
  writer.set_order({items, descending != 0, nullptr});
  if (pieces.size() > 1) {
    if (sort_while_writing(table, items, pieces, descending != 0, plan.ranking, writer, pool)) {
      front = writer.finished() ? count : 0;
    } else {
      pool.run(pieces.size(), [&](std::size_t piece) {
        sort_piece_in_place(table, items, pieces[piece], plan.ranking);
      });
    }
  } else {
    sort_piece(table, items, count, pieces.empty() ? RankPiece{0, count, 0} : pieces[0],
               plan.ranking);
  }
  if (front == count) return true;  // every line is written, or a write error stopped it
  const std::uint32_t classes = count_classes(items, count, pool);
  const ScratchOrder found = order_of_ranking(table, descending, pool, plan, scratch, classes);
  writer.set_order(found.order);
  writer.finish(pool);
  return true;
}

}  // namespace

void write_in_comb_order(const LineTable& table, std::int16_t descending,
                         platform::TextOutput& output, WorkPool& pool, const SortPlan& plan,
                         const OutputLayout& layout) {
  if (table.lines < 2) {
    write_lines(table, output, pool, layout);  // the one pass compares nothing
    return;
  }
  char* scratch = claim_sort_scratch(table, plan);
  if (scratch == nullptr) {
    sort_in_place(table, descending);
    write_lines(table, output, pool, layout);
    return;
  }
  if (output.error == 0 &&
      (pool.threads() < 2 ||
       !write_while_sorting(table, descending, output, pool, plan, layout, scratch))) {
    const ScratchOrder found = order_in_scratch(table, descending, pool, plan, scratch);
    LineWriter writer(table, output, pool.threads(), layout, found.free, found.free_bytes);
    writer.set_order(found.order);
    writer.finish(pool);
  }
  hand_back_pages(pool, scratch, 0, sort_scratch_bytes(table.lines));
  release_sort_scratch(table, scratch);
}

}  // namespace sort
