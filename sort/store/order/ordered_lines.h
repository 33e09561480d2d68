// The order that zarix writes its lines in: exactly that of comb_sort, equal keys included,
// found in a fraction of the time, and handed to the output as one record. The keys are
// ranked once by a fast sort; when every key is distinct the ranked order is the only order a
// sort can give, otherwise the comb sort's own passes run on the ranks (see rank_comb.h).
// comb_sort stays the reference it is checked against.
//
// The order works in its scratch (sort_scratch.h) and leaves the table's pairs as they are,
// the output taking the lines through the order. Without the scratch the table is sorted in
// place (comb_in_place.h) and its own order is the order.
//
// With more than one thread the order may be handed over before it is complete: the ranking is
// split into ranges in key order, and the output's threads sort the ranges between their
// writes. The lines of the ranges in front are final as long as no key repeats in them, so the
// output writes them while later ranges are still being sorted; the comb, where keys repeat,
// runs once every range is sorted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/claim.h"
#include "sort/store/block/line_table.h"
#include "sort/store/order/key_rank.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/order/sort_scratch.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// The order of the positions: position k holds the table's line line_at(k), which is
//   items[k].line                 where `items` is set and `reversed` is not,
//   items[lines - 1 - k].line     where both are set,
//   lines_at[k]                   where only `lines_at` is set,
//   k                             where neither is (the table's own order).
struct LineOrder {
  const RankItem* items = nullptr;
  bool reversed = false;
  const std::uint32_t* lines_at = nullptr;
  std::size_t lines = 0;

  std::size_t line_at(std::size_t position) const {
    if (items != nullptr) return items[reversed ? lines - 1 - position : position].line;
    if (lines_at != nullptr) return lines_at[position];
    return position;
  }
};

// Bytes of memory lent for a while: the order's to the output's buffers.
struct MemoryRegion {
  char* bytes = nullptr;
  std::size_t size = 0;
};

class OrderedLines;

// The lines of `table` in the comb order, ascending where `descending` is 0, with the threads
// of `pool`, which the order keeps for the steps left and its release. No key byte at or past
// table.string_space_size is read. The scratch is claimed here where the plan and the system
// allow it; else the table's pairs are sorted in place. Nothing it claims can end the run:
// where a smaller claim is refused, the part of the order that needed it takes a path that
// needs none.
OrderedLines order_lines(const LineTable& table, std::int16_t descending, WorkPool& pool,
                         const SortPlan& plan = {});

class OrderedLines {
 public:
  ~OrderedLines();  // releases the scratch, its pages handed back with the order's threads
  OrderedLines(const OrderedLines&) = delete;
  OrderedLines& operator=(const OrderedLines&) = delete;

  const LineTable& table() const { return table_; }
  std::size_t lines() const { return lines_; }

  // Whether every position is final: otherwise the ranges of the ranking are left to sort.
  bool complete() const { return complete_; }
  // The order of the positions, of which the first ready() hold their final lines. It changes
  // only in finish(), and only to one that holds the same lines at those positions.
  const LineOrder& order() const { return order_; }
  // The positions whose lines are final, in any thread.
  std::size_t ready() const { return ready_.load(std::memory_order_acquire); }

  // A step of the order left, in any thread while it is not complete: sorts the next range of
  // the output's order, in place, and moves ready() past it where the ranges in front are
  // ready too. Returns false when no range is left to take.
  bool sort_next_range();
  // Every range is sorted (none is left to take, and none is being sorted).
  bool ranges_sorted() const { return ranges_left_.load(std::memory_order_acquire) == 0; }

  // Completes the order with the order's threads: sorts the ranges left, then runs the comb
  // where keys repeat. Outside any job of the order's pool.
  void finish();

  // Lends the output memory of the scratch for its buffers, which the order leaves alone from
  // now until its release: while ranges are left, the output's share (4 bytes a line; the
  // ranges left are then sorted in place); once complete, the largest region that the order no
  // longer reads (12 bytes a line or more). Empty without a scratch.
  MemoryRegion lend_to_output();

 private:
  friend OrderedLines order_lines(const LineTable&, std::int16_t, WorkPool&, const SortPlan&);
  OrderedLines(const LineTable& table, std::int16_t descending, WorkPool& pool,
               const SortPlan& plan);

  void start_ranking();
  RankScratch rank_scratch(bool with_spare) const;
  void range_sorted(std::size_t range);
  void sort_ranges_left();
  void order_of_classes(std::uint32_t classes);
  void comb_the_ranks(std::uint32_t classes);

  const LineTable table_;
  const std::size_t lines_;
  const bool descending_;
  WorkPool& pool_;
  const SortPlan plan_;
  SortScratch scratch_;
  LineOrder order_;
  bool complete_ = true;
  ScratchRegion free_ = kWholeScratch;  // what the order leaves free once complete
  bool share_lent_ = false;             // the output's share lent while ranges were left
  // The ranges of the ranking, in key order, and the output's front over them.
  platform::ClaimedArray<RankRange> ranges_;
  platform::ClaimedArray<std::uint8_t> range_state_;  // 0 until sorted, then kDistinct or kRepeats
  std::atomic<std::size_t> next_range_{0};            // in the output's order
  std::atomic<std::size_t> ranges_left_{0};           // not yet sorted
  std::mutex front_mutex_;
  std::size_t front_ranges_ = 0;     // ranges in the output's order whose lines are final
  std::size_t front_positions_ = 0;  // their positions
  std::atomic<std::size_t> ready_{0};
};

}  // namespace sort
