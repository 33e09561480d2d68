#include "sort/store/order/comb_order.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/claim.h"
#include "platform/platform.h"
#include "sort/store/order/comb_in_place.h"
#include "sort/store/order/key_rank.h"
#include "sort/store/order/rank_comb.h"

namespace sort {

namespace {

// Writes the pairs of `old_pairs` into `pairs` in the order of `line_at`: position k gets the
// pair of line line_at(k).
template <typename Pair, typename LineAt>
void write_table(Pair* pairs, const Pair* old_pairs, std::size_t count, WorkPool& pool,
                 LineAt line_at) {
  const std::size_t parts = 4 * static_cast<std::size_t>(pool.threads());
  pool.run(parts, [&](std::size_t part) {
    const Span span = part_of(count, parts, part);
    for (std::size_t k = span.begin; k < span.end; ++k) {
      std::memcpy(pairs + k, old_pairs + line_at(k), sizeof(Pair));
    }
  });
}

template <typename Pair>
void copy_pairs(const Pair* pairs, Pair* old_pairs, std::size_t count, WorkPool& pool) {
  const std::size_t parts = 4 * static_cast<std::size_t>(pool.threads());
  pool.run(parts, [&](std::size_t part) {
    const Span span = part_of(count, parts, part);
    std::memcpy(old_pairs + span.begin, pairs + span.begin, (span.end - span.begin) * sizeof(Pair));
  });
}

// Puts the pairs in the order of `line_at`, through a copy of the old pairs at `free`.
template <typename LineAt>
void reorder_pairs(const LineTable& table, char* free, std::size_t count, WorkPool& pool,
                   LineAt line_at) {
  with_pairs(table, [&](auto* pairs) {
    using Pair = std::remove_pointer_t<decltype(pairs)>;
    Pair* old_pairs = reinterpret_cast<Pair*>(free);
    copy_pairs(pairs, old_pairs, count, pool);
    write_table(pairs, old_pairs, count, pool, line_at);
  });
}

}  // namespace

void sort_in_place(const LineTable& table, std::int16_t descending) {
  if (table.wide != nullptr) {
    comb_in_place(2 * table.lines, descending, table.wide, table.string_space,
                  table.string_space_size, table.keys);
  } else {
    comb_in_place(2 * table.lines, descending, table.narrow, table.string_space,
                  table.string_space_size, table.keys);
  }
}

char* claim_sort_scratch(const LineTable& table, const SortPlan& plan) {
  // The scratch pages are written at once: when the system cannot spare them now (the store
  // may have taken most of its memory), the sort runs in place instead. So it does for more
  // lines than the ranks' 32-bit numbers can tell apart. A scratch that the room found at the
  // start already holds needs no new look at the system's figures.
  const bool ranked = table.lines <= std::numeric_limits<std::int32_t>::max();
  if (!plan.scratch || !ranked) return nullptr;
  const std::size_t scratch_bytes = sort_scratch_bytes(table.lines);
  const auto wanted = static_cast<std::int64_t>(scratch_bytes);
  const bool fits = wanted <= plan.scratch_known || wanted <= platform::available_memory(wanted);
  return fits ? platform::claim_block(scratch_bytes) : nullptr;
}

void release_sort_scratch(const LineTable& table, char* scratch) {
  platform::release_claimed_block(scratch, sort_scratch_bytes(table.lines));
}

ScratchOrder order_in_scratch(const LineTable& table, std::int16_t descending, WorkPool& pool,
                              const SortPlan& plan, char* scratch) {
  RankItem* items = reinterpret_cast<RankItem*>(scratch);
  const KeyRanking ranking = rank_keys(table, pool, items, plan.ranking);
  return order_of_ranking(table, descending, pool, plan, scratch, ranking.classes);
}

ScratchOrder order_of_ranking(const LineTable& table, std::int16_t descending, WorkPool& pool,
                              const SortPlan& plan, char* scratch, std::uint32_t classes) {
  const std::size_t count = static_cast<std::size_t>(table.lines);
  const auto lines = static_cast<std::int32_t>(table.lines);
  const KeyRanking ranking{reinterpret_cast<const RankItem*>(scratch), classes};
  const RankItem* sorted = ranking.sorted;  // the first 12 bytes a line of the scratch
  // The scratch of 24 bytes a line, in stretches of 4 bytes a line: the sorted items take the
  // first three; what comes after the ranking is laid out below.
  const auto stretch = [&](std::size_t quarter) { return scratch + 4 * count * quarter; };

  if (ranking.classes == count) {
    // Distinct keys have one order only; descending is the ascending order reversed.
    return {{sorted, descending != 0, nullptr}, stretch(3), 12 * count};
  }
  if (ranking.classes <= 1) {
    // One class: all keys are equal and nothing is ever exchanged.
    return {{}, scratch, 24 * count};
  }
  // rank[j] and line[j]: the rank and the line at position j, for the comb's passes, in the
  // fourth and fifth stretches, behind the items.
  std::int32_t* rank = reinterpret_cast<std::int32_t*>(stretch(3));
  std::uint32_t* line = reinterpret_cast<std::uint32_t*>(stretch(4));
  const std::size_t parts = 2 * static_cast<std::size_t>(pool.threads());
  std::int32_t first_class[2 * kMostThreads + 1] = {};
  pool.run(parts, [&](std::size_t part) {
    const Span span = part_of(count, parts, part);
    std::int32_t found = 0;
    for (std::size_t k = span.begin; k < span.end; ++k) found += sorted[k].starts_class;
    first_class[part + 1] = found;
  });
  for (std::size_t part = 0; part < parts; ++part) first_class[part + 1] += first_class[part];
  const std::int32_t top = static_cast<std::int32_t>(ranking.classes) - 1;
  pool.run(parts, [&](std::size_t part) {
    const Span span = part_of(count, parts, part);
    std::int32_t value = first_class[part] - 1;
    for (std::size_t k = span.begin; k < span.end; ++k) {
      value += sorted[k].starts_class;
      // Descending mirrors the comparison: the comb then exchanges on the mirrored ranks.
      rank[sorted[k].line] = descending == 0 ? value : top - value;
      line[k] = static_cast<std::uint32_t>(k);
    }
  });
  // The items are free now that every line has its rank: their first two stretches hold the
  // comb's room (count + classes words, and classes < count here); after the comb the ranks
  // and the room are no longer needed: the four stretches in front of the lines are free.
  std::uint32_t* room = reinterpret_cast<std::uint32_t*>(scratch);
  comb_ranks(rank, line, lines, static_cast<std::int32_t>(ranking.classes), room, pool,
             plan.shared_rank_count);
  return {{nullptr, false, line}, scratch, 16 * count};
}

void sort_in_comb_order(const LineTable& table, std::int16_t descending, WorkPool& pool,
                        const SortPlan& plan) {
  if (table.lines < 2) return;  // the one pass compares nothing
  const std::size_t count = static_cast<std::size_t>(table.lines);
  char* scratch = claim_sort_scratch(table, plan);
  if (scratch == nullptr) {
    sort_in_place(table, descending);
    return;
  }
  const ScratchOrder found = order_in_scratch(table, descending, pool, plan, scratch);
  const LineOrder& order = found.order;
  if (order.items != nullptr) {
    const auto line_of = [&](std::size_t k) {
      return order.items[order.reversed ? count - 1 - k : k].line;
    };
    // Narrow pairs are copied behind the items; wide ones take the items' place once each
    // position's line is taken out of them, into the last stretch.
    if (table.wide == nullptr) {
      reorder_pairs(table, found.free, count, pool, line_of);
    } else {
      std::uint32_t* line = reinterpret_cast<std::uint32_t*>(scratch + 20 * count);
      const std::size_t parts = 4 * static_cast<std::size_t>(pool.threads());
      pool.run(parts, [&](std::size_t part) {
        const Span span = part_of(count, parts, part);
        for (std::size_t k = span.begin; k < span.end; ++k) line[k] = line_of(k);
      });
      reorder_pairs(table, scratch, count, pool, [&](std::size_t k) { return line[k]; });
    }
  } else if (order.lines_at != nullptr) {
    // The old pairs take the stretches in front of the lines (two for narrow pairs, four for
    // wide ones).
    reorder_pairs(table, found.free, count, pool, [&](std::size_t k) { return order.lines_at[k]; });
  }
  release_sort_scratch(table, scratch);
}

}  // namespace sort
