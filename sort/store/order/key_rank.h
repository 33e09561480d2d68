// Ranking the keys of the line table: the lines are put in ascending key order (keys compared
// as unsigned bytes), and the lines whose keys equal the key before them are marked, so that
// every line can be given the number of its key among the distinct keys. Only the order of
// distinct keys is fixed here; lines with equal keys come out in no particular order, since
// they get the same rank.
//
// Each line is sorted by eight key bytes held beside its number (a word), which are read again
// further into the key only for lines whose words tie. Big ranges of lines are split by their
// first differing key byte (a radix pass; the biggest with all threads, in slices, and cut at
// sampled words first), small ones sorted by comparing words; a range of lines whose keys all
// end with equal words is one key. With more than one thread the first key bytes are counted
// as the words are loaded, and where their buckets are small enough for one thread each, that
// split is made in one more pass and needs no other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/claim.h"
#include "sort/store/block/line_table.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// One line in the ranking: eight bytes of its key from a depth common to all lines, the first
// byte highest, zero past the key's end; so words compare like the bytes they hold, and a word
// whose lowest byte is zero holds the key's end. Twelve bytes, packed: a line number below 2^31
// leaves one bit for the class mark. Nothing takes the address of a member.
#pragma pack(push, 4)
struct RankItem {
  std::uint64_t word;
  std::uint32_t line : 31;
  std::uint32_t starts_class : 1;  // 1 when its key differs from the key before it in order
};
#pragma pack(pop)
static_assert(sizeof(RankItem) == 12);

// The ranking's working memory: two items per line, the items themselves and a spare of as many.
constexpr std::size_t kRankItemsPerLine = 2;

// Where the ranking works: `items`, one per line, which end in key order; and `spare`, as many
// items again, through which a radix split copies a range of items where it is given (a split
// without it moves the items in place).
struct RankScratch {
  RankItem* items = nullptr;
  RankItem* spare = nullptr;
};

// Sizes at which the ranking changes method; tests make them small to reach every path.
struct RankTuning {
  // A range of more items is split by one key byte (a radix pass) rather than sorted by
  // comparison: the pass is cheaper per item, and what it leaves fits the processor's caches.
  std::size_t split_above = 64;
  // Passes shared among threads take slices of at least this many items.
  std::size_t items_per_slice = 8192;
  // A range of more items is split with all threads; a smaller one is sorted by one. 0: a
  // quarter of each thread's share of the lines, and at least split_above.
  std::size_t shared_above = 0;
  // A range split with all threads that has more items is split at sampled words rather than
  // by one byte, which keeps keys with long shared prefixes from taking a pass for each byte.
  std::size_t sample_above = 65536;
};

// The ranking goes in two steps. The first, which all threads share, gives every line its item
// and cuts the items into ranges, in key order; the second sorts and marks each range on its
// own, in one thread, so that a caller may run the ranges' sorts among other work.

// Items [begin, end) of the scratch, whose keys agree in their first `depth` bytes and whose
// words hold the key bytes from `depth`: every key of an earlier range is below every key of
// a later one. `done`: the range is sorted and marked already (its keys are all equal).
struct RankRange {
  std::size_t begin;
  std::size_t end;
  std::size_t depth;
  bool done = false;
  bool sampled = false;  // made by a split at sampled words: it is split by a byte next
  std::size_t size() const { return end - begin; }
};

// Gives every line of `keys` (fewer than 2^31) its item in scratch.items and, with more than
// one thread, splits the items with all threads into `ranges`, in key order from the first,
// using scratch.spare. With one thread, or when the lists' memory cannot be claimed, the one
// range is the whole (then `ranges` may be left empty where even that claim is refused: the
// whole is then the range {0, keys.lines, 0}). No key byte at or past keys.string_space_size
// is read.
void split_ranking(const LineTable& keys, WorkPool& pool, const RankScratch& scratch,
                   platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning = {});

// Sorts and marks the items of `range` in one thread: the first item of every range starts a
// class. With scratch.spare the splits go through the spare's matching items, which streams
// through memory; without it they move the items in place, so that nothing beyond the range's
// items is written (slower for a big range, whose splits jump about memory).
void sort_range(const LineTable& keys, const RankScratch& scratch, const RankRange& range,
                const RankTuning& tuning = {});

// Sorts every range of `ranges` (the whole where it is empty) with the threads of `pool`, the
// biggest first, so that no thread starts a big one when the others are nearly done; the
// ranges are left in that order.
void sort_ranges(const LineTable& keys, WorkPool& pool, const RankScratch& scratch,
                 platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning = {});

// The distinct keys among the sorted and marked `items`, counted with all threads.
std::uint32_t count_classes(const RankItem* items, std::size_t count, WorkPool& pool);

}  // namespace sort
