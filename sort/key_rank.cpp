#include "sort/key_rank.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace sort {

namespace {

const unsigned char* key_bytes(const KeySet& keys, std::uint32_t line) {
  return reinterpret_cast<const unsigned char*>(keys.string_space) + keys.table[2 * line + 1];
}

std::uint64_t swap_bytes(std::uint64_t value) {
  value = ((value & 0x00FF00FF00FF00FFull) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFull);
  value = ((value & 0x0000FFFF0000FFFFull) << 16) | ((value >> 16) & 0x0000FFFF0000FFFFull);
  return (value << 32) | (value >> 32);
}

// Key bytes [depth, depth + 8) of `line`, the first byte highest, zero from the key's end on.
// `depth` is at most the key's length, so the bytes read start inside the key; they are read
// eight at a time only where all eight lie inside the string space.
std::uint64_t load_word(const KeySet& keys, std::uint32_t line, std::size_t depth) {
  const std::int64_t offset = std::int64_t{keys.table[2 * line + 1]} + std::int64_t(depth);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys.string_space) + offset;
  if (offset + 8 > keys.string_space_size) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8 && bytes[i] != 0; ++i) word |= std::uint64_t{bytes[i]} << (56 - 8 * i);
    return word;
  }
  // The first key byte lowest, so that the first zero byte is found exactly: the borrows of
  // the zero-byte test only run towards later bytes.
  std::uint64_t little = 0;
  for (int i = 0; i < 8; ++i) little |= std::uint64_t{bytes[i]} << (8 * i);
  const std::uint64_t zeros = (little - 0x0101010101010101ull) & ~little & 0x8080808080808080ull;
  if (zeros != 0) {
    const int kept = std::countr_zero(zeros) / 8;  // bytes before the first zero
    little = kept == 0 ? 0 : little & (~0ull >> (64 - 8 * kept));
  }
  return swap_bytes(little);
}

// Compares the keys of two lines from `depth` on, as unsigned bytes.
int compare_tails(const KeySet& keys, std::uint32_t a, std::uint32_t b, std::size_t depth) {
  // strcmp compares as unsigned bytes.
  return std::strcmp(reinterpret_cast<const char*>(key_bytes(keys, a) + depth),
                     reinterpret_cast<const char*>(key_bytes(keys, b) + depth));
}

// Key order of two items whose words hold the bytes from `depth`.
bool key_less(const KeySet& keys, const RankItem& a, const RankItem& b, std::size_t depth) {
  if (a.word != b.word) return a.word < b.word;
  if ((a.word & 0xFF) == 0) return false;  // both keys end inside the word: equal
  return compare_tails(keys, a.line, b.line, depth + 8) < 0;
}

bool key_equal(const KeySet& keys, const RankItem& a, const RankItem& b, std::size_t depth) {
  if (a.word != b.word) return false;
  return (a.word & 0xFF) == 0 || compare_tails(keys, a.line, b.line, depth + 8) == 0;
}

void load_words(const KeySet& keys, RankItem* items, std::size_t count, std::size_t depth) {
  for (std::size_t i = 0; i < count; ++i) items[i].word = load_word(keys, items[i].line, depth);
}

// Sorts `count` items whose words hold the key bytes from `depth` into key order: by word, then
// each run of equal words that does not hold the keys' end by the next eight bytes, and so on.
// The words hold the bytes from `depth` again on return.
void sort_items(const KeySet& keys, RankItem* items, std::size_t count, std::size_t depth) {
  if (count < 2) return;
  std::sort(items, items + count,
            [](const RankItem& a, const RankItem& b) { return a.word < b.word; });
  std::size_t start = 0;
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && items[end].word == items[start].word) ++end;
    if (end - start > 1 && (items[start].word & 0xFF) != 0) {
      load_words(keys, items + start, end - start, depth + 8);
      sort_items(keys, items + start, end - start, depth + 8);
      load_words(keys, items + start, end - start, depth);
    }
    start = end;
  }
}

// The length of the prefix that every key shares with the key of line 0, computed over lines
// [first, last) and at most `limit`.
std::size_t shared_prefix(const KeySet& keys, std::uint32_t first, std::uint32_t last,
                          std::size_t limit) {
  const unsigned char* model = key_bytes(keys, 0);
  for (std::uint32_t line = first; line < last && limit > 0; ++line) {
    const unsigned char* key = key_bytes(keys, line);
    std::size_t same = 0;
    while (same < limit && key[same] == model[same]) ++same;
    limit = same;
  }
  return limit;
}

struct Run {
  std::size_t begin;
  std::size_t end;
};

// One piece of a merge round: outputs [first, last) of the merge of runs `a` and `b` (b empty
// for a run without a partner, which is copied).
struct MergePiece {
  Run a;
  Run b;
  std::size_t first;
  std::size_t last;
};

// How many of the first `taken` outputs of merging a and b come from a; on equal keys a's item
// goes first.
std::size_t split_point(const KeySet& keys, const RankItem* a, std::size_t a_count,
                        const RankItem* b, std::size_t b_count, std::size_t taken,
                        std::size_t depth) {
  std::size_t low = taken > b_count ? taken - b_count : 0;
  std::size_t high = std::min(taken, a_count);
  while (low < high) {
    const std::size_t from_a = low + (high - low) / 2;
    if (key_less(keys, b[taken - from_a - 1], a[from_a], depth)) {
      high = from_a;
    } else {
      low = from_a + 1;
    }
  }
  return low;
}

void merge_piece(const KeySet& keys, const RankItem* source, RankItem* target,
                 const MergePiece& piece, std::size_t depth) {
  const RankItem* a = source + piece.a.begin;
  const RankItem* b = source + piece.b.begin;
  const std::size_t a_count = piece.a.end - piece.a.begin;
  const std::size_t b_count = piece.b.end - piece.b.begin;
  std::size_t i = split_point(keys, a, a_count, b, b_count, piece.first, depth);
  std::size_t j = piece.first - i;
  const std::size_t i_end = split_point(keys, a, a_count, b, b_count, piece.last, depth);
  const std::size_t j_end = piece.last - i_end;
  RankItem* out = target + piece.a.begin + piece.first;
  while (i < i_end && j < j_end) {
    if (key_less(keys, b[j], a[i], depth)) {
      *out++ = b[j++];
    } else {
      *out++ = a[i++];
    }
  }
  while (i < i_end) *out++ = a[i++];
  while (j < j_end) *out++ = b[j++];
}

}  // namespace

KeyRanking rank_keys(const KeySet& keys, WorkPool& pool, RankItem* scratch) {
  const std::size_t count = keys.count;
  if (count == 0) return {scratch, 0};
  const std::size_t chunks = std::min<std::size_t>(static_cast<std::size_t>(pool.threads()), count);
  auto chunk_begin = [&](std::size_t chunk) { return count * chunk / chunks; };

  // Bytes that every key shares tell nothing apart: the words start behind them.
  const std::size_t model_length = std::strlen(reinterpret_cast<const char*>(key_bytes(keys, 0)));
  std::vector<std::size_t> prefix(chunks);
  pool.run(chunks, [&](std::size_t chunk) {
    prefix[chunk] = shared_prefix(keys, static_cast<std::uint32_t>(chunk_begin(chunk)),
                                  static_cast<std::uint32_t>(chunk_begin(chunk + 1)), model_length);
  });
  const std::size_t depth = *std::min_element(prefix.begin(), prefix.end());

  RankItem* items = scratch;
  RankItem* spare = scratch + count;
  pool.run(chunks, [&](std::size_t chunk) {
    const std::size_t begin = chunk_begin(chunk);
    const std::size_t end = chunk_begin(chunk + 1);
    for (std::size_t i = begin; i < end; ++i) {
      items[i].line = static_cast<std::uint32_t>(i);
      items[i].word = load_word(keys, static_cast<std::uint32_t>(i), depth);
      items[i].starts_class = 0;
    }
    sort_items(keys, items + begin, end - begin, depth);
  });

  // Merge the sorted chunks pairwise, each merge cut into pieces for the threads.
  std::vector<Run> runs;
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    runs.push_back({chunk_begin(chunk), chunk_begin(chunk + 1)});
  }
  const std::size_t pieces_wanted = 2 * static_cast<std::size_t>(pool.threads());
  std::vector<MergePiece> pieces;
  std::vector<Run> merged;
  while (runs.size() > 1) {
    pieces.clear();
    merged.clear();
    for (std::size_t r = 0; r < runs.size(); r += 2) {
      const Run a = runs[r];
      const Run b = r + 1 < runs.size() ? runs[r + 1] : Run{a.end, a.end};
      const std::size_t total = b.end - a.begin;
      const std::size_t parts = std::max<std::size_t>(1, total * pieces_wanted / count);
      for (std::size_t part = 0; part < parts; ++part) {
        pieces.push_back({a, b, total * part / parts, total * (part + 1) / parts});
      }
      merged.push_back({a.begin, b.end});
    }
    pool.run(pieces.size(),
             [&](std::size_t piece) { merge_piece(keys, items, spare, pieces[piece], depth); });
    std::swap(items, spare);
    runs.swap(merged);
  }

  // Mark where each run of equal keys begins.
  const std::size_t parts = std::min(pieces_wanted, count);
  std::vector<std::uint32_t> starts(parts);
  pool.run(parts, [&](std::size_t part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    std::uint32_t found = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const bool starts_class = k == 0 || !key_equal(keys, items[k - 1], items[k], depth);
      items[k].starts_class = starts_class ? 1 : 0;
      found += items[k].starts_class;
    }
    starts[part] = found;
  });
  std::uint32_t classes = 0;
  for (std::uint32_t found : starts) classes += found;
  return {items, classes};
}

}  // namespace sort
