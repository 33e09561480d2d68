// Ranking the keys of the line table: the lines are put in ascending key order (keys compared
// as unsigned bytes), and the lines whose keys equal the key before them are marked, so that
// every line can be given the number of its key among the distinct keys. Only the order of
// distinct keys is fixed here; lines with equal keys come out in no particular order, since
// they get the same rank.
//
// Each line is sorted by eight key bytes held beside its number (a word), which are read again
// further into the key only for lines whose words tie. Big ranges of lines are split by their
// first differing key byte (a radix pass; the biggest with all threads, in parts, and cut at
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

// rank_keys needs room for two items per line.
constexpr std::size_t kRankItemsPerLine = 2;

struct KeyRanking {
  // Every line once, in ascending key order: the first keys.lines items of the scratch.
  const RankItem* sorted = nullptr;
  std::uint32_t classes = 0;  // distinct keys: the lines with starts_class set
};

// Sizes at which the ranking changes method; tests make them small to reach every path.
struct RankTuning {
  // A range of more items is split by one key byte (a radix pass) rather than sorted by
  // comparison: the pass is cheaper per item, and what it leaves fits the processor's caches.
  std::size_t split_above = 64;
  // Passes shared among threads take parts of at least this many items.
  std::size_t items_per_part = 8192;
  // A range of more items is split with all threads; a smaller one is sorted by one. 0: a
  // quarter of each thread's share of the lines, and at least split_above.
  std::size_t shared_above = 0;
  // A range split with all threads that has more items is split at sampled words rather than
  // by one byte, which keeps keys with long shared prefixes from taking a pass for each byte.
  std::size_t sample_above = 65536;
};

// Sorts the lines of `keys` (fewer than 2^31) by key in `scratch` (kRankItemsPerLine *
// keys.lines items) with the threads of `pool`, and marks where each run of equal keys starts.
// No key byte at or past keys.string_space_size is read.
KeyRanking rank_keys(const LineTable& keys, WorkPool& pool, RankItem* scratch,
                     const RankTuning& tuning = {});

// The ranking in steps, for a caller that runs the sorts of its pieces among other work: the
// steps that all threads share cut the items into pieces, in key order, each of which one
// thread then sorts and marks on its own. rank_keys is the two in turn.

// Items [begin, end) of the scratch, whose keys agree in their first `depth` bytes and whose
// words hold the key bytes from `depth`: every key of an earlier piece is below every key of
// a later one. `done`: the piece is sorted and marked already (its keys are all equal).
struct RankPiece {
  std::size_t begin;
  std::size_t end;
  std::size_t depth;
  bool done = false;
  bool sampled = false;  // made by a split at sampled words: it is split by a byte next
  std::size_t size() const { return end - begin; }
};

// Gives every line its item in `scratch` (as for rank_keys) and, with more than one thread,
// splits the items with all threads into `pieces`, in key order from the first. With one
// thread, or when the room for the lists cannot be claimed, the one piece is the whole (then
// `pieces` may be left empty where even that claim is refused: the whole is then the piece
// {0, keys.lines, 0}).
void split_ranking(const LineTable& keys, WorkPool& pool, RankItem* scratch,
                   platform::ClaimedArray<RankPiece>& pieces, const RankTuning& tuning = {});

// Sorts and marks the items of `piece` (not done) in one thread; `scratch` as above, for
// `count` lines. The first item of every piece starts a class.
void sort_piece(const LineTable& keys, RankItem* scratch, std::size_t count, const RankPiece& piece,
                const RankTuning& tuning = {});

// The same without the scratch's second half: the items of `piece` are split in place, so
// that nothing beyond them is written. Slower for a big piece, whose splits jump about memory.
void sort_piece_in_place(const LineTable& keys, RankItem* items, const RankPiece& piece,
                         const RankTuning& tuning = {});

// The distinct keys among the sorted and marked items of `scratch`, counted with all threads.
std::uint32_t count_classes(const RankItem* items, std::size_t count, WorkPool& pool);

}  // namespace sort
