#include "sort/store/order/key_rank.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/prefetch.h"
#include "platform/claim.h"

namespace sort {

namespace {

constexpr int kBuckets = 256;

// Where the key of `line` begins, to ask for its bytes early.
const unsigned char* key_bytes(const LineTable& keys, std::uint32_t line) {
  return reinterpret_cast<const unsigned char*>(key_start(keys, line));
}

std::uint64_t swap_bytes(std::uint64_t value) {
  value = ((value & 0x00FF00FF00FF00FFull) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFull);
  value = ((value & 0x0000FFFF0000FFFFull) << 16) | ((value >> 16) & 0x0000FFFF0000FFFFull);
  return (value << 32) | (value >> 32);
}

// Key bytes [depth, depth + 8) of a stored key at `offset`, the first byte highest, zero from
// the key's end on. `depth` is at most the key's length, so the bytes read start inside the
// key; they are read eight at a time only where all eight lie inside the string space.
std::uint64_t load_stored_word(const LineTable& keys, std::uint64_t key, std::size_t depth) {
  const std::int64_t offset = static_cast<std::int64_t>(key + depth);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys.string_space) + offset;
  if (offset + 8 > keys.string_space_size) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8 && offset + i < keys.string_space_size && bytes[i] != 0; ++i) {
      word |= std::uint64_t{bytes[i]} << (56 - 8 * i);
    }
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

// The same for a window key, which is read from its line's text: it holds no zero byte, and its
// length is known. Eight bytes are read at once where they lie inside the string space; those
// past the key's end are dropped.
std::uint64_t load_window_word(const LineTable& keys, const KeyView& key, std::size_t depth) {
  const std::size_t left = key.length - depth;
  if (left == 0) return 0;
  const unsigned char* bytes = key.bytes + depth;
  const std::size_t kept = std::min<std::size_t>(left, 8);
  std::uint64_t little = 0;
  const auto* end = reinterpret_cast<const unsigned char*>(keys.string_space) +
                    static_cast<std::size_t>(keys.string_space_size);
  if (end - bytes >= 8) {
    for (int i = 0; i < 8; ++i) little |= std::uint64_t{bytes[i]} << (8 * i);
    if (kept < 8) little &= ~0ull >> (64 - 8 * kept);
  } else {
    for (std::size_t i = 0; i < kept; ++i) little |= std::uint64_t{bytes[i]} << (8 * i);
  }
  if (key.fold) little = upper_case_word(little);
  return swap_bytes(little);
}

std::uint64_t load_word(const LineTable& keys, std::uint32_t line, std::size_t depth) {
  const WidePair pair{text_offset(keys, line), key_offset(keys, line)};
  if (key_in_text(keys, pair)) return load_window_word(keys, key_view_of(keys, pair), depth);
  return load_stored_word(keys, pair.key, depth);
}

// Items whose lines are read this far ahead: their pairs twice as far. Items split in place
// stand in no order of their lines, and then each read of a key would wait for memory.
constexpr std::size_t kAheadItems = 16;

void load_words(const LineTable& keys, RankItem* items, std::size_t count, std::size_t depth) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 2 * kAheadItems < count) {
      const std::size_t entry = 2 * std::size_t{items[i + 2 * kAheadItems].line};
      common::prefetch(keys.wide != nullptr ? static_cast<const void*>(keys.wide + entry)
                                            : static_cast<const void*>(keys.narrow + entry));
    }
    if (i + kAheadItems < count) {
      const std::uint32_t line = items[i + kAheadItems].line;
      const std::uint64_t at =
          keys.keys.window ? text_offset(keys, line) + keys.keys.start : key_offset(keys, line);
      const auto last = static_cast<std::uint64_t>(keys.string_space_size - 1);
      common::prefetch(keys.string_space + std::min(at + depth, last));
    }
    items[i].word = load_word(keys, items[i].line, depth);
  }
}

// The bits in which some word of the items differs from the first one's.
std::uint64_t differing_bits(const RankItem* items, std::size_t count, std::uint64_t first) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) bits |= items[i].word ^ first;
  return bits;
}

// Items whose keys are all equal: one class.
void mark_equal(RankItem* items, std::size_t count, bool first) {
  for (std::size_t i = 0; i < count; ++i) items[i].starts_class = 0;
  if (first) items[0].starts_class = 1;
}

// The bucket of an item in a split by the byte `shift` bits above the word's lowest.
int bucket_of(const RankItem& item, int shift) {
  return static_cast<int>((item.word >> shift) & 0xFF);
}

// A range of items whose keys agree in their first `depth` bytes, and whose words hold the
// key bytes from `depth`.
using Range = RankRange;

// Sorts `count` items whose words hold the key bytes from `depth` by comparison: by word, then
// each run of equal words that does not hold the keys' end by the next eight bytes, and so on.
// Marks where each run of equal keys starts; the first item starts one.
void sort_items(const LineTable& keys, RankItem* items, std::size_t count, std::size_t depth) {
  std::sort(items, items + count,
            [](const RankItem& a, const RankItem& b) { return a.word < b.word; });
  // The keys of tied items are read further on below, in an order the memory cannot guess:
  // they are all asked for now.
  for (std::size_t i = 1; i < count; ++i) {
    if (items[i].word == items[i - 1].word && (items[i].word & 0xFF) != 0) {
      common::prefetch(key_bytes(keys, items[i - 1].line) + depth + 8);
      common::prefetch(key_bytes(keys, items[i].line) + depth + 8);
    }
  }
  std::size_t start = 0;
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && items[end].word == items[start].word) ++end;
    if (end - start == 1) {
      items[start].starts_class = 1;
    } else if ((items[start].word & 0xFF) == 0) {
      mark_equal(items + start, end - start, true);  // the keys end inside the word
    } else {
      load_words(keys, items + start, end - start, depth + 8);
      sort_items(keys, items + start, end - start, depth + 8);
    }
    start = end;
  }
}

// Puts the `count` items in the buckets of the byte `shift` bits above the word's lowest, in
// place: each item is swapped into the next free place of its bucket until the one it holds
// belongs where it stands. `start` holds kBuckets + 1 bucket starts.
void split_in_place(RankItem* items, const std::uint32_t* start, int shift) {
  std::uint32_t next[kBuckets];
  std::copy(start, start + kBuckets, next);
  for (int b = 0; b < kBuckets; ++b) {
    while (next[b] < start[b + 1]) {
      RankItem item = items[next[b]];
      for (int to = bucket_of(item, shift); to != b; to = bucket_of(item, shift)) {
        std::swap(item, items[next[to]++]);
      }
      items[next[b]++] = item;
    }
  }
}

// Sorts and marks a range in one thread: a big range is split by its first differing key byte
// and each bucket sorted on its own. With a `spare` the split goes into the spare's matching
// items and is copied back, which streams through memory; without one the items are swapped
// into their buckets in place, which needs no more memory than the range.
void sort_range_of(const LineTable& keys, RankItem* items, RankItem* spare, Range range,
                   std::size_t split_above) {
  for (;;) {
    RankItem* first = items + range.begin;
    const std::size_t count = range.size();
    if (count <= split_above) {
      sort_items(keys, first, count, range.depth);
      return;
    }
    const std::uint64_t bits = differing_bits(first, count, first->word);
    if (bits == 0) {
      if ((first->word & 0xFF) == 0) {
        mark_equal(first, count, true);
        return;
      }
      range.depth += 8;
      load_words(keys, first, count, range.depth);
      continue;
    }
    const int shift = 56 - std::countl_zero(bits) / 8 * 8;
    // 32-bit counts (a run has fewer than 2^31 lines) keep the frame small: each level of
    // the recursion takes the next key byte, so it goes at most 134 levels deep.
    std::uint32_t start[kBuckets + 1] = {};
    for (std::size_t i = 0; i < count; ++i) ++start[bucket_of(first[i], shift) + 1];
    for (int b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    if (spare != nullptr) {
      std::uint32_t next[kBuckets];
      std::copy(start, start + kBuckets, next);
      RankItem* to = spare + range.begin;
      for (std::size_t i = 0; i < count; ++i) to[next[bucket_of(first[i], shift)]++] = first[i];
      std::copy(to, to + count, first);
    } else {
      split_in_place(first, start, shift);
    }
    for (int b = 0; b < kBuckets; ++b) {
      if (start[b + 1] > start[b]) {
        sort_range_of(keys, items, spare,
                      {range.begin + start[b], range.begin + start[b + 1], range.depth},
                      split_above);
      }
    }
    return;
  }
}

Span slice_of(const Range& range, std::size_t slices, std::size_t slice) {
  const Span span = sort::slice_of(range.size(), slices, slice);
  return {range.begin + span.begin, range.begin + span.end};
}

// The most slices a pass is shared in: four for each thread.
constexpr std::size_t kMostSlices = 4 * static_cast<std::size_t>(kMostThreads);

std::size_t slices_for(const Range& range, const WorkPool& pool, const RankTuning& tuning) {
  return std::clamp<std::size_t>(range.size() / std::max<std::size_t>(tuning.items_per_slice, 1), 1,
                                 4 * static_cast<std::size_t>(pool.threads()));
}

// A split at sampled words: up to kSampleBuckets - 1 words drawn evenly from a range, sorted and
// without repeats, cut it into buckets of words from one of them up to the next. Keys that
// share a long prefix (zero-padded numbers) differ in a byte that splits them unevenly, so
// that a split by that byte leaves most items in one bucket, pass after pass; the sampled
// words cut them into even buckets in one pass, and equal words always share a bucket.
constexpr std::size_t kSampleBuckets = 256;
constexpr std::size_t kSamples = 8 * kSampleBuckets;

struct Splitters {
  // Sorted, without repeats, then padded with the largest word to kSampleBuckets - 1 entries.
  std::uint64_t word[kSampleBuckets - 1];
  std::size_t count = 0;  // the words drawn; the buckets are count + 1
};

// `samples` holds kSamples words.
void draw_splitters(const RankItem* items, std::size_t count, Splitters& splitters,
                    std::uint64_t* samples) {
  const std::size_t drawn = std::min(count, kSamples);
  for (std::size_t i = 0; i < drawn; ++i) samples[i] = items[i * count / drawn].word;
  std::sort(samples, samples + drawn);
  splitters.count = 0;
  for (std::size_t b = 1; b < kSampleBuckets; ++b) {
    const std::uint64_t word = samples[b * drawn / kSampleBuckets];
    if (splitters.count == 0 || word != splitters.word[splitters.count - 1]) {
      splitters.word[splitters.count++] = word;
    }
  }
  for (std::size_t b = splitters.count; b < kSampleBuckets - 1; ++b) {
    splitters.word[b] = ~std::uint64_t{0};
  }
}

// The bucket of `word`: the number of drawn words at or below it. The padding lies at or above
// every drawn word, so counting it too changes the result only for the largest word, where
// the count is cut back.
std::size_t sample_bucket(const Splitters& splitters, std::uint64_t word) {
  std::size_t at = 0;
  for (std::size_t step = kSampleBuckets / 2; step > 0; step /= 2) {
    at += splitters.word[at + step - 1] <= word ? step : 0;
  }
  return std::min(at, splitters.count);
}

// Turns each slice's counts of the items in each bucket (counts[slice * kBuckets + bucket])
// into where its first item of that bucket goes, the buckets one after the other from `at`, and
// fills bucket_start (kBuckets + 1 entries). Returns false, the counts left part-way, as soon as
// a bucket holds more than `biggest` items.
bool place_buckets(std::size_t* counts, std::size_t slices, std::size_t at,
                   std::size_t* bucket_start, std::size_t biggest) {
  for (int b = 0; b < kBuckets; ++b) {
    bucket_start[b] = at;
    for (std::size_t slice = 0; slice < slices; ++slice) {
      const std::size_t n = counts[slice * kBuckets + b];
      counts[slice * kBuckets + b] = at;
      at += n;
    }
    if (at - bucket_start[b] > biggest) return false;
  }
  bucket_start[kBuckets] = at;
  return true;
}

// A split of the items shared among all threads, one pass of each step at a time over a range,
// until every range left is small enough for one thread (`shared_above`), or sorted. What the
// steps read and write, and the lists the split claims as it goes.
struct SharedSplit {
  SharedSplit(const LineTable& keys, const RankScratch& scratch, WorkPool& pool,
              const RankTuning& tuning, std::size_t shared_above)
      : keys(keys),
        items(scratch.items),
        spare(scratch.spare),
        pool(pool),
        tuning(tuning),
        shared_above(shared_above) {}

  const LineTable& keys;
  RankItem* items;
  RankItem* spare;
  WorkPool& pool;
  const RankTuning& tuning;
  std::size_t shared_above;
  platform::ClaimedArray<Range> pending;  // the ranges left to split, a stack
  // counts[slice * kBuckets + b]: first the items of bucket b in the slice, then where the
  // slice's items of bucket b go.
  platform::ClaimedArray<std::size_t> counts;
  platform::ClaimedArray<std::uint8_t> buckets;  // of a range split at sampled words: each
                                                 // item's bucket
  std::uint64_t slice_bits[kMostSlices];
  std::uint64_t samples[kSamples];
  Splitters splitters;
};

// The split of one range: its slices, and how its items are put in buckets.
struct RangeSplit {
  Range range;
  std::size_t slices;
  bool sample;  // at sampled words, else by the byte `shift` bits above the word's lowest
  int shift = 0;
};

// What the split of `step.range` needs is claimed before anything of it moves; the list of
// pending ranges grows by doubling.
bool claim_split_lists(SharedSplit& split, const RangeSplit& step) {
  const bool pending_fits = split.pending.size() + kBuckets <= split.pending.capacity();
  return split.counts.reserve(step.slices * kBuckets) &&
         (!step.sample || split.buckets.reserve(step.range.size())) &&
         (pending_fits || split.pending.reserve(2 * (split.pending.size() + kBuckets)));
}

// The bits in which some word of the range differs from `model`'s.
std::uint64_t differing_bits_shared(SharedSplit& split, const RangeSplit& step,
                                    std::uint64_t model) {
  std::fill(split.slice_bits, split.slice_bits + step.slices, 0);
  split.pool.run(step.slices, [&](std::size_t slice) {
    const Span span = slice_of(step.range, step.slices, slice);
    split.slice_bits[slice] =
        differing_bits(split.items + span.begin, span.end - span.begin, model);
  });
  std::uint64_t bits = 0;
  for (std::size_t slice = 0; slice < step.slices; ++slice) bits |= split.slice_bits[slice];
  return bits;
}

// A range whose words are all `model`: one key where the keys end in the word, a sorted range
// done; else the range again, split from the next eight key bytes.
bool split_equal_words(SharedSplit& split, const RangeSplit& step, std::uint64_t model,
                       platform::ClaimedArray<Range>& tasks) {
  const Range& range = step.range;
  const bool ends = (model & 0xFF) == 0;
  split.pool.run(step.slices, [&](std::size_t slice) {
    const Span span = slice_of(range, step.slices, slice);
    if (ends) {
      mark_equal(split.items + span.begin, span.end - span.begin, span.begin == range.begin);
    } else {
      load_words(split.keys, split.items + span.begin, span.end - span.begin, range.depth + 8);
    }
  });
  if (ends) return tasks.push_back({range.begin, range.end, range.depth, true});
  split.pending.push_back({range.begin, range.end, range.depth + 8});  // claimed before
  return true;
}

// Counts the items of each bucket in each slice, and where a range is split at sampled words,
// notes each item's bucket.
void count_buckets(SharedSplit& split, const RangeSplit& step) {
  split.counts.clear();
  split.counts.resize(step.slices * kBuckets);  // claimed before: zeros
  const Range& range = step.range;
  const RankItem* items = split.items;
  split.pool.run(step.slices, [&](std::size_t slice) {
    const Span span = slice_of(range, step.slices, slice);
    std::size_t* mine = split.counts.data() + slice * kBuckets;
    if (step.sample) {
      for (std::size_t i = span.begin; i < span.end; ++i) {
        const std::size_t b = sample_bucket(split.splitters, items[i].word);
        split.buckets[i - range.begin] = static_cast<std::uint8_t>(b);
        ++mine[b];
      }
    } else {
      for (std::size_t i = span.begin; i < span.end; ++i) ++mine[bucket_of(items[i], step.shift)];
    }
  });
}

// Moves the range's items into their buckets through the spare, and pushes each bucket that
// holds any as a range to split on.
void move_into_buckets(SharedSplit& split, const RangeSplit& step) {
  const Range& range = step.range;
  const RankItem* items = split.items;
  const auto bucket = [&](std::size_t i) {
    return step.sample ? split.buckets[i - range.begin] : bucket_of(items[i], step.shift);
  };
  std::size_t bucket_start[kBuckets + 1];
  place_buckets(split.counts.data(), step.slices, range.begin, bucket_start, SIZE_MAX);
  split.pool.run(step.slices, [&](std::size_t slice) {
    const Span span = slice_of(range, step.slices, slice);
    std::size_t* next = split.counts.data() + slice * kBuckets;
    for (std::size_t i = span.begin; i < span.end; ++i) split.spare[next[bucket(i)]++] = items[i];
  });
  split.pool.run(step.slices, [&](std::size_t slice) {
    const Span span = slice_of(range, step.slices, slice);
    std::copy(split.spare + span.begin, split.spare + span.end, split.items + span.begin);
  });
  for (int b = 0; b < kBuckets; ++b) {
    if (bucket_start[b + 1] > bucket_start[b]) {
      // Places for kBuckets more were claimed before.
      split.pending.push_back(
          {bucket_start[b], bucket_start[b + 1], range.depth, false, step.sample});
    }
  }
}

// Splits the ranges of split.pending until none is left: those small enough go to `tasks`, to
// be sorted by one thread each. Returns false when the memory for its lists cannot be claimed:
// the items then hold every line once, but neither sorted nor with their words from one depth.
bool split_pending(SharedSplit& split, platform::ClaimedArray<Range>& tasks) {
  while (!split.pending.empty()) {
    const Range range = split.pending.back();
    if (range.size() <= split.shared_above) {
      if (!tasks.push_back(range)) return false;
      split.pending.pop_back();
      continue;
    }
    RangeSplit step{range, slices_for(range, split.pool, split.tuning),
                    !range.sampled && range.size() > split.tuning.sample_above};
    if (!claim_split_lists(split, step)) return false;
    split.pending.pop_back();
    const std::uint64_t model = split.items[range.begin].word;
    const std::uint64_t bits = differing_bits_shared(split, step, model);
    if (bits == 0) {
      if (!split_equal_words(split, step, model, tasks)) return false;
      continue;
    }
    // Each item's bucket: at sampled words, or by the first byte in which the words differ.
    step.shift = 56 - std::countl_zero(bits) / 8 * 8;
    if (step.sample) {
      draw_splitters(split.items + range.begin, range.size(), split.splitters, split.samples);
      split.buckets.resize(range.size());  // claimed before
    }
    count_buckets(split, step);
    move_into_buckets(split, step);
  }
  return true;
}

}  // namespace

namespace {

// The first split of all the items, made as their words are loaded: the first key bytes are
// counted in a pass that only reads the keys, and when the split by that byte leaves no bucket
// bigger than `biggest` each item is written once, straight into its bucket, each bucket a
// range; the scratch's spare is not touched. Returns false, with the words loaded but nothing
// split, where the first bytes do not split the items so (or the counts' memory cannot be
// claimed): the shared split then starts from the words.
bool split_first_byte(const LineTable& keys, WorkPool& pool, RankItem* items, std::size_t biggest,
                      platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning) {
  const std::size_t count = static_cast<std::size_t>(keys.lines);
  const Range all{0, count, 0};
  const std::size_t slices = slices_for(all, pool, tuning);
  const auto load_items = [&] {
    pool.run(slices, [&](std::size_t slice) {
      const Span span = slice_of(all, slices, slice);
      for (std::size_t i = span.begin; i < span.end; ++i) {
        items[i] = RankItem{load_word(keys, static_cast<std::uint32_t>(i), 0),
                            static_cast<std::uint32_t>(i), 0};
      }
    });
  };
  // counts[slice * kBuckets + b]: first the items of the slice whose first byte is b, then
  // where the slice's items of bucket b go.
  platform::ClaimedArray<std::size_t> counts;
  if (!counts.resize(slices * kBuckets)) {
    load_items();
    return false;
  }
  std::uint64_t slice_bits[kMostSlices] = {};
  const std::uint64_t model = load_word(keys, 0, 0);
  // The first pass only reads the keys: the items are written once, into their buckets.
  pool.run(slices, [&](std::size_t slice) {
    const Span span = slice_of(all, slices, slice);
    std::uint64_t bits = 0;
    std::size_t* mine = counts.data() + slice * kBuckets;
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const std::uint64_t word = load_word(keys, static_cast<std::uint32_t>(i), 0);
      bits |= word ^ model;
      ++mine[word >> 56];
    }
    slice_bits[slice] = bits;
  });
  std::uint64_t bits = 0;
  for (std::size_t slice = 0; slice < slices; ++slice) bits |= slice_bits[slice];
  std::size_t bucket_start[kBuckets + 1];
  if ((bits >> 56) == 0 ||  // the first bytes are all equal
      !place_buckets(counts.data(), slices, 0, bucket_start, biggest) ||
      !ranges.reserve(kBuckets)) {
    load_items();
    return false;
  }
  pool.run(slices, [&](std::size_t slice) {
    const Span span = slice_of(all, slices, slice);
    std::size_t* next = counts.data() + slice * kBuckets;
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const std::uint64_t word = load_word(keys, static_cast<std::uint32_t>(i), 0);
      items[next[word >> 56]++] = RankItem{word, static_cast<std::uint32_t>(i), 0};
    }
  });
  for (int b = 0; b < kBuckets; ++b) {
    if (bucket_start[b + 1] > bucket_start[b]) {
      ranges.push_back({bucket_start[b], bucket_start[b + 1], 0});  // claimed above
    }
  }
  return true;
}

// The split shared among threads of all the items, into ranges of at most `shared_above`
// items (or sorted), sorted by where they begin. False where its lists' memory is refused.
bool split_all_shared(const LineTable& keys, WorkPool& pool, const RankScratch& scratch,
                      platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning,
                      std::size_t shared_above) {
  SharedSplit split(keys, scratch, pool, tuning, shared_above);
  const Range all{0, static_cast<std::size_t>(keys.lines), 0};
  if (!split.pending.push_back(all) || !split_pending(split, ranges)) return false;
  // The ranges came off a stack: in key order they go.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  return true;
}

}  // namespace

void split_ranking(const LineTable& keys, WorkPool& pool, const RankScratch& scratch,
                   platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning) {
  ranges.clear();
  const std::size_t count = static_cast<std::size_t>(keys.lines);
  if (count == 0) return;
  RankItem* items = scratch.items;
  const Range all{0, count, 0};

  const std::size_t slices = slices_for(all, pool, tuning);
  const std::size_t threads = static_cast<std::size_t>(pool.threads());
  if (threads > 1) {
    // A range shared by fewer slices than threads leaves threads idle while the ranges behind
    // it wait: shared ones are big enough to give every thread a slice.
    const std::size_t shared_above = tuning.shared_above != 0
                                         ? tuning.shared_above
                                         : std::max({tuning.split_above, count / (4 * threads),
                                                     tuning.items_per_slice * threads});
    // A bucket of the first byte may be bigger than a range the threads would share: it is
    // sorted by one thread as long as every thread gets a few such ranges.
    const std::size_t first_byte_above = std::max(shared_above, count / (2 * threads));
    if (split_first_byte(keys, pool, items, first_byte_above, ranges, tuning)) return;
    ranges.clear();
    if (split_all_shared(keys, pool, scratch, ranges, tuning, shared_above)) return;
    // No memory for the lists of a shared split: the whole is one range, from the first key
    // byte again, which needs nothing more.
    pool.run(slices, [&](std::size_t slice) {
      const Span span = slice_of(all, slices, slice);
      load_words(keys, items + span.begin, span.end - span.begin, 0);
    });
  } else {
    pool.run(slices, [&](std::size_t slice) {
      const Span span = slice_of(all, slices, slice);
      for (std::size_t i = span.begin; i < span.end; ++i) {
        items[i].line = static_cast<std::uint32_t>(i);
        items[i].word = load_word(keys, static_cast<std::uint32_t>(i), 0);
      }
    });
  }
  ranges.clear();
  ranges.push_back(all);  // when refused, the caller takes the whole as the range
}

void sort_range(const LineTable& keys, const RankScratch& scratch, const RankRange& range,
                const RankTuning& tuning) {
  if (range.done || range.size() == 0) return;
  sort_range_of(keys, scratch.items, scratch.spare, range, tuning.split_above);
}

void sort_ranges(const LineTable& keys, WorkPool& pool, const RankScratch& scratch,
                 platform::ClaimedArray<RankRange>& ranges, const RankTuning& tuning) {
  if (ranges.empty()) {
    sort_range(keys, scratch, {0, static_cast<std::size_t>(keys.lines), 0}, tuning);
    return;
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.size() > b.size(); });
  pool.run(ranges.size(),
           [&](std::size_t range) { sort_range(keys, scratch, ranges[range], tuning); });
}

std::uint32_t count_classes(const RankItem* items, std::size_t count, WorkPool& pool) {
  const Range all{0, count, 0};
  const std::size_t slices =
      std::clamp<std::size_t>(count / 8192, 1, 4 * static_cast<std::size_t>(pool.threads()));
  std::uint32_t found[kMostSlices];
  pool.run(slices, [&](std::size_t slice) {
    const Span span = slice_of(all, slices, slice);
    std::uint32_t classes = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) classes += items[i].starts_class;
    found[slice] = classes;
  });
  std::uint32_t classes = 0;
  for (std::size_t slice = 0; slice < slices; ++slice) classes += found[slice];
  return classes;
}

}  // namespace sort
