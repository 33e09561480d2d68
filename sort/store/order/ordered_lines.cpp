#include "sort/store/order/ordered_lines.h"

#include <algorithm>

#include "sort/store/order/comb_in_place.h"
#include "sort/store/order/rank_comb.h"

namespace sort {

namespace {

// A range's state, once it is sorted.
constexpr std::uint8_t kDistinct = 1;
constexpr std::uint8_t kRepeats = 2;

// Whether the sorted items of `range` hold a key twice: a range's first item always starts a
// class of its own.
bool holds_repeats(const RankItem* items, const RankRange& range) {
  if (range.done) return range.size() > 1;
  for (std::size_t i = range.begin + 1; i < range.end; ++i) {
    if (items[i].starts_class == 0) return true;
  }
  return false;
}

// The order that needs no scratch: the table's pairs are left in the comb order.
void sort_in_place(const LineTable& table, std::int16_t descending) {
  if (table.wide != nullptr) {
    comb_in_place(2 * table.lines, descending, table.wide, table.string_space,
                  table.string_space_size, table.keys);
  } else {
    comb_in_place(2 * table.lines, descending, table.narrow, table.string_space,
                  table.string_space_size, table.keys);
  }
}

}  // namespace

OrderedLines order_lines(const LineTable& table, std::int16_t descending, WorkPool& pool,
                         const SortPlan& plan) {
  return OrderedLines(table, descending, pool, plan);
}

OrderedLines::OrderedLines(const LineTable& table, std::int16_t descending, WorkPool& pool,
                           const SortPlan& plan)
    : table_(table),
      lines_(static_cast<std::size_t>(std::max<std::int64_t>(table.lines, 0))),
      descending_(descending != 0),
      pool_(pool),
      plan_(plan) {
  order_.lines = lines_;
  ready_.store(lines_, std::memory_order_relaxed);
  if (lines_ < 2) return;  // the one pass compares nothing
  if (!scratch_.claim(table, plan)) {
    sort_in_place(table, descending);
    return;
  }
  start_ranking();
}

OrderedLines::~OrderedLines() {
  scratch_.release(pool_);
}

RankScratch OrderedLines::rank_scratch(bool with_spare) const {
  return {scratch_.at<RankItem>(kRankedItems),
          with_spare ? scratch_.at<RankItem>(kRankSpare) : nullptr};
}

void OrderedLines::start_ranking() {
  split_ranking(table_, pool_, rank_scratch(true), ranges_, plan_.ranking);
  complete_ = false;
  ready_.store(0, std::memory_order_relaxed);
  order_ = {scratch_.at<RankItem>(kRankedItems), descending_, nullptr, lines_};
  ranges_left_.store(ranges_.size(), std::memory_order_relaxed);
  // One range leaves nothing to share with the output: the order is completed at once. So it
  // is where the list of the ranges' states is refused, without which no position is ready
  // before the whole order is.
  if (ranges_.size() <= 1 || !range_state_.resize(ranges_.size())) finish();
}

bool OrderedLines::sort_next_range() {
  const std::size_t total = ranges_.size();
  const std::size_t k = next_range_.fetch_add(1, std::memory_order_relaxed);
  if (k >= total) return false;
  const std::size_t range = descending_ ? total - 1 - k : k;
  // In place, so that the output's share stays untouched.
  sort_range(table_, rank_scratch(false), ranges_[range], plan_.ranking);
  range_sorted(range);
  ranges_left_.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

// Where every key of the ranges in front is distinct, their lines stand in the final order
// already: ascending, the ranked order; descending, the same reversed; and where keys repeat
// further on, the comb's passes leave every line of a key of its own where the ranked order
// puts it. So the front takes the ranges in the output's order as far as they go without a
// repeated key; a range with a repeated key stops it there, and the rest waits for the comb.
void OrderedLines::range_sorted(std::size_t range) {
  const RankItem* items = scratch_.at<RankItem>(kRankedItems);
  const std::uint8_t mark = holds_repeats(items, ranges_[range]) ? kRepeats : kDistinct;
  const std::size_t total = ranges_.size();
  std::lock_guard<std::mutex> lock(front_mutex_);
  range_state_[range] = mark;
  while (front_ranges_ < total) {
    const std::size_t at = descending_ ? total - 1 - front_ranges_ : front_ranges_;
    if (range_state_[at] != kDistinct) break;
    front_positions_ += ranges_[at].size();
    ++front_ranges_;
  }
  ready_.store(front_positions_, std::memory_order_release);
}

void OrderedLines::sort_ranges_left() {
  if (!share_lent_ && next_range_.load(std::memory_order_relaxed) == 0) {
    // The spare, the output's share included, is free: it speeds the sorts.
    sort_ranges(table_, pool_, rank_scratch(true), ranges_, plan_.ranking);
  } else {
    pool_.run(static_cast<std::size_t>(pool_.threads()), [&](std::size_t) {
      while (sort_next_range()) {
      }
    });
  }
  next_range_.store(ranges_.size(), std::memory_order_relaxed);
  ranges_left_.store(0, std::memory_order_release);
}

void OrderedLines::finish() {
  if (complete_) return;
  sort_ranges_left();
  order_of_classes(count_classes(scratch_.at<RankItem>(kRankedItems), lines_, pool_));
  complete_ = true;
  ready_.store(lines_, std::memory_order_release);
}

void OrderedLines::order_of_classes(std::uint32_t classes) {
  if (classes == lines_) {
    // Distinct keys have one order only; descending is the ascending order reversed.
    order_ = {scratch_.at<RankItem>(kRankedItems), descending_, nullptr, lines_};
    free_ = kBehindItems;
  } else if (classes <= 1) {
    // One class: all keys are equal and nothing is ever exchanged.
    order_ = {nullptr, false, nullptr, lines_};
    free_ = kWholeScratch;
  } else {
    comb_the_ranks(classes);
    order_ = {nullptr, false, scratch_.at<std::uint32_t>(kCombLines), lines_};
    free_ = kBeforeLines;
  }
}

// Gives each position the rank of its line's key, then runs the comb's passes on the ranks.
void OrderedLines::comb_the_ranks(std::uint32_t classes) {
  const std::size_t count = lines_;
  const RankItem* sorted = scratch_.at<RankItem>(kRankedItems);
  std::int32_t* rank = scratch_.at<std::int32_t>(kCombRanks);
  std::uint32_t* line = scratch_.at<std::uint32_t>(kCombLines);
  const std::size_t slices = 2 * static_cast<std::size_t>(pool_.threads());
  std::int32_t first_class[2 * kMostThreads + 1] = {};
  pool_.run(slices, [&](std::size_t slice) {
    const Span span = slice_of(count, slices, slice);
    std::int32_t found = 0;
    for (std::size_t k = span.begin; k < span.end; ++k) found += sorted[k].starts_class;
    first_class[slice + 1] = found;
  });
  for (std::size_t slice = 0; slice < slices; ++slice) first_class[slice + 1] += first_class[slice];
  const std::int32_t top = static_cast<std::int32_t>(classes) - 1;
  pool_.run(slices, [&](std::size_t slice) {
    const Span span = slice_of(count, slices, slice);
    std::int32_t value = first_class[slice] - 1;
    for (std::size_t k = span.begin; k < span.end; ++k) {
      value += sorted[k].starts_class;
      // Descending mirrors the comparison: the comb then exchanges on the mirrored ranks.
      rank[sorted[k].line] = descending_ ? top - value : value;
      line[k] = static_cast<std::uint32_t>(k);
    }
  });
  // The items are spent now that every line has its rank: the comb's work words take their
  // first bytes.
  const CombRanks ranks{rank, line, static_cast<std::int32_t>(count),
                        static_cast<std::int32_t>(classes), scratch_.at<std::uint32_t>(kCombWork)};
  comb_ranks(ranks, pool_, plan_.shared_rank_count);
}

MemoryRegion OrderedLines::lend_to_output() {
  if (!scratch_.claimed()) return {};
  share_lent_ = share_lent_ || !complete_;
  const ScratchRegion& lent = complete_ ? free_ : kOutputShare;
  return {scratch_.at<char>(lent), scratch_.bytes_of(lent)};
}

}  // namespace sort
