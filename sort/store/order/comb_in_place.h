// The comb sort's order without working memory, for when the fast sort's scratch cannot be
// claimed: the passes of gaps above 1 run on the line table as the comb sort runs them, then a
// stable merge sort stands for the passes of gap 1. Those exchange only neighbours strictly out
// of order until the table is in order, so lines with equal keys never pass each other there:
// together they give the stable sort, in the run's direction, of the table as the larger gaps
// left it. The merges move pairs by rotation and allocate nothing, so the whole costs
// O(n log^2 n) moves however the keys lie (instead of a pass of gap 1 for each place a line
// must travel), and the call stack grows with log n only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "sort/store/block/line_table.h"
#include "sort/store/order/comb_sort.h"

namespace sort {

// Orders the pairs of `table` exactly as comb_sort(entry_count, descending, table,
// string_space) does, comparing keys as unsigned bytes; no key byte at or past
// `string_space_size` is read (a key that reaches it ends there). Where `keys` says so, the
// keys of lines of text are their windows, read from the texts (line_table.h). Allocates
// nothing. Defined for 32-bit and 64-bit entries.
template <typename Entry>
void comb_in_place(std::int64_t entry_count, std::int16_t descending, Entry* table,
                   const char* string_space, std::int64_t string_space_size,
                   const KeyForm& keys = {});

extern template void comb_in_place<std::uint32_t>(std::int64_t, std::int16_t, std::uint32_t*,
                                                  const char*, std::int64_t, const KeyForm&);
extern template void comb_in_place<std::uint64_t>(std::int64_t, std::int16_t, std::uint64_t*,
                                                  const char*, std::int64_t, const KeyForm&);

namespace in_place {

// The steps of comb_in_place over any order of pairs: `after(a, b)` tells whether the pair at
// `a` (a pointer to its two entries) belongs behind the pair at `b`, which is when the comb
// sort exchanges them. Positions are pair indexes.

template <typename Entry>
void swap_pairs(Entry* table, std::int64_t a, std::int64_t b) {
  std::swap(table[2 * a], table[2 * b]);
  std::swap(table[2 * a + 1], table[2 * b + 1]);
}

// Reverses the pairs [from, to).
template <typename Entry>
void reverse_pairs(Entry* table, std::int64_t from, std::int64_t to) {
  while (to - from > 1) swap_pairs(table, from++, --to);
}

// Puts the pairs [middle, last) in front of [first, middle), each run keeping its order.
template <typename Entry>
void rotate_pairs(Entry* table, std::int64_t first, std::int64_t middle, std::int64_t last) {
  reverse_pairs(table, first, middle);
  reverse_pairs(table, middle, last);
  reverse_pairs(table, first, last);
}

// The first position in [from, to) at which `holds` fails, for a `holds` that is true on the
// first positions and false on the rest.
template <typename Holds>
std::int64_t first_failing(std::int64_t from, std::int64_t to, Holds holds) {
  while (from < to) {
    const std::int64_t middle = from + (to - from) / 2;
    if (holds(middle)) {
      from = middle + 1;
    } else {
      to = middle;
    }
  }
  return from;
}

// Merges the ordered runs [first, middle) and [middle, last) in place; of two pairs in equal
// order the one of the first run stays in front. The larger run is cut in two, the other run
// split where the cut's pair belongs, and the two middle runs exchanged by a rotation, which
// leaves two smaller merges; the smaller is made by recursion, so the stack stays within
// log2(last - first) frames.
template <typename Entry, typename After>
void merge_runs(Entry* table, std::int64_t first, std::int64_t middle, std::int64_t last,
                After& after) {
  auto pair = [table](std::int64_t at) { return table + 2 * at; };
  for (;;) {
    const std::int64_t left = middle - first;
    const std::int64_t right = last - middle;
    if (left == 0 || right == 0) return;
    if (!after(pair(middle - 1), pair(middle))) return;  // already in order
    if (left + right == 2) {
      swap_pairs(table, first, middle);
      return;
    }
    std::int64_t left_cut = 0;
    std::int64_t right_cut = 0;
    if (left > right) {
      left_cut = first + left / 2;
      // The pairs of the second run that belong in front of the cut's pair.
      right_cut = first_failing(middle, last,
                                [&](std::int64_t at) { return after(pair(left_cut), pair(at)); });
    } else {
      right_cut = middle + right / 2;
      // The pairs of the first run that stay in front of the cut's pair.
      left_cut = first_failing(first, middle,
                               [&](std::int64_t at) { return !after(pair(at), pair(right_cut)); });
    }
    rotate_pairs(table, left_cut, middle, right_cut);
    const std::int64_t new_middle = left_cut + (right_cut - middle);
    if (new_middle - first < last - new_middle) {
      merge_runs(table, first, left_cut, new_middle, after);
      first = new_middle;
      middle = right_cut;
    } else {
      merge_runs(table, new_middle, right_cut, last, after);
      last = new_middle;
      middle = left_cut;
    }
  }
}

// Short runs are sorted by insertion before the merges begin.
constexpr std::int64_t kInsertionRun = 16;

// The stable sort of pairs [0, lines) in the order of `after`: insertion sorts of short runs,
// then merges of runs of doubling length.
template <typename Entry, typename After>
void stable_sort_pairs(Entry* table, std::int64_t lines, After& after) {
  for (std::int64_t from = 0; from < lines; from += kInsertionRun) {
    const std::int64_t to = std::min(lines, from + kInsertionRun);
    for (std::int64_t i = from + 1; i < to; ++i) {
      for (std::int64_t j = i; j > from && after(table + 2 * (j - 1), table + 2 * j); --j) {
        swap_pairs(table, j - 1, j);
      }
    }
  }
  for (std::int64_t width = kInsertionRun; width < lines; width *= 2) {
    for (std::int64_t first = 0; lines - first > width; first += 2 * width) {
      merge_runs(table, first, first + width, std::min(lines, first + 2 * width), after);
    }
  }
}

// Pairs ahead of the current step at which a pass asks for the keys it will compare.
constexpr std::int64_t kLookAhead = 16;

// The comb sort of `lines` pairs in the order of `after`: its passes of gaps above 1 as the
// comb sort takes them, then the stable sort in place of its passes of gap 1. `ahead(pair)`
// is told of each pair a pass will soon compare, so that it can ask for its key early; it must
// change nothing.
template <typename Entry, typename After, typename Ahead>
void comb_pairs(Entry* table, std::int64_t lines, After& after, Ahead ahead) {
  std::int64_t gap = lines;
  while (next_comb_gap(gap) > 1) {
    gap = next_comb_gap(gap);
    for (std::int64_t j = 0; j < lines - gap; ++j) {
      if (j + gap + kLookAhead < lines) {
        ahead(table + 2 * (j + kLookAhead));
        ahead(table + 2 * (j + gap + kLookAhead));
      }
      if (after(table + 2 * j, table + 2 * (j + gap))) swap_pairs(table, j, j + gap);
    }
  }
  stable_sort_pairs(table, lines, after);
}

template <typename Entry, typename After>
void comb_pairs(Entry* table, std::int64_t lines, After& after) {
  comb_pairs(table, lines, after, [](const Entry*) {});
}

}  // namespace in_place

}  // namespace sort
