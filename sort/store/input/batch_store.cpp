#include "sort/store/input/batch_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "sort/store/lines/line_rules.h"
#include "sort/store/lines/make_key.h"

namespace sort {

namespace {

constexpr std::size_t kLongestRead = kLineBufferBytes - 1;  // what one read takes at most

// One read of the one-line reader: bytes [begin, end) of the batch, without the line feed that
// ended it. The final read is the one that met the end of the input.
struct Read {
  std::size_t begin;
  std::size_t end;
  bool final;
  bool line_feed;  // a line feed ended it, and is taken with it
};

// Calls visit(read) for the reads of data[begin, end) in order, while it returns true. The
// reads of a part that is not the batch's last end at the line feed before `end`. In the last
// part a read that the batch cannot finish is left for the next batch, unless the input ends
// with the batch: then it is the final read. Returns where the unfinished read begins.
template <typename Visit>
std::size_t scan_reads(const char* data, std::size_t begin, std::size_t end, bool last,
                       bool input_ends, Visit&& visit) {
  std::size_t at = begin;
  for (;;) {
    if (at >= end && !last) return end;
    const std::size_t limit = std::min(at + kLongestRead, end);
    const void* lf = std::memchr(data + at, '\n', limit - at);
    Read read{};
    std::size_t next = 0;
    if (lf != nullptr) {
      read = {at, static_cast<std::size_t>(static_cast<const char*>(lf) - data), false, true};
      next = read.end + 1;
    } else if (at + kLongestRead <= end) {
      read = {at, at + kLongestRead, false, false};  // the rest of the line stays for the next read
      next = read.end;
    } else if (input_ends) {
      read = {at, end, true, false};
      next = end;
    } else {
      return at;
    }
    if (!visit(read)) return at;
    if (read.final) return end;
    at = next;
  }
}

// What the line store makes of a read; only a part that holds a zero byte is searched for one.
LineShape shape_of(const char* data, const Read& read, bool zeros) {
  const char* text = data + read.begin;
  std::size_t length = read.end - read.begin;
  if (zeros) {
    if (const void* zero = std::memchr(text, '\0', length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    }
  }
  return line_shape(text, length);
}

bool stage_has_room(KeyStage& stage, std::size_t wanted_bytes) {
  if (stage.key_bytes == 0 && !stage.refused && wanted_bytes >= kLineBufferBytes) {
    stage.keys = static_cast<char*>(platform::claim_memory(wanted_bytes));
    stage.sizes = static_cast<std::uint8_t*>(platform::claim_memory(wanted_bytes / 8));
    if (stage.keys != nullptr && stage.sizes != nullptr) {
      stage.key_bytes = wanted_bytes;
    } else {
      platform::release_memory(stage.keys);
      platform::release_memory(stage.sizes);
      stage.keys = nullptr;
      stage.sizes = nullptr;
      stage.refused = true;
    }
  }
  return stage.count < stage.key_bytes / 8 && stage.used + kLineBufferBytes <= stage.key_bytes;
}

// Claims the stage's list of reads where it has none yet.
void claim_reads(KeyStage& stage, std::size_t wanted) {
  if (stage.read_capacity == 0 && !stage.reads_refused && wanted > 0) {
    stage.reads =
        static_cast<std::uint32_t*>(platform::claim_memory(wanted * sizeof(std::uint32_t)));
    stage.read_capacity = stage.reads != nullptr ? wanted : 0;
    stage.reads_refused = stage.reads == nullptr;
  }
}

// Cuts data[0, size) into at most `most` parts that begin behind a line feed, so that no read
// crosses from one part into the next. Returns the number of parts.
std::size_t plan_parts(const char* data, std::size_t size, std::size_t part_bytes, std::size_t most,
                       Part* parts) {
  const std::size_t wanted =
      std::clamp<std::size_t>(size / std::max<std::size_t>(part_bytes, 1), 1, most);
  std::size_t count = 0;
  std::size_t begin = 0;
  for (std::size_t p = 1; p < wanted; ++p) {
    const std::size_t from = size * p / wanted;
    const std::size_t to = size * (p + 1) / wanted;
    const void* lf = std::memchr(data + from, '\n', to - from);
    if (lf == nullptr) continue;  // no line begins here: the part before goes on
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    parts[count] = Part{};
    parts[count].begin = begin;
    parts[count].end = start;
    ++count;
    begin = start;
  }
  parts[count] = Part{};
  parts[count].begin = begin;
  parts[count].end = size;
  parts[count].last = true;
  return count + 1;
}

// Bytes of the file copy that the input rules would change: a carriage return, which they drop,
// or a Ctrl-Z, where they end the input.
bool cleaning_changes(const char* bytes, std::size_t count) {
  return std::memchr(bytes, '\r', count) != nullptr || std::memchr(bytes, 0x1A, count) != nullptr;
}

// A part of a batch in the file copy whose bytes the input rules would change. It is checked as
// it is measured, or before it is written where it is placed first, so that its bytes are taken
// from memory once for the check and the reads.
bool refused_in_copy(const Part& part, const char* data) {
  return part.in_copy && cleaning_changes(data + part.begin, part.end - part.begin);
}

bool holds_zeros(const Part& part, const char* data) {
  return std::memchr(data + part.begin, '\0', part.end - part.begin) != nullptr;
}

// What a pass over a part's reads does: find its lines and what they take, with the checks
// that stop the loop, keeping field keys and read ends for the write (kMeasure); write the lines
// of a measured part from its place on (kWrite); or both at once, for a part placed before it
// was measured (kMeasureAndWrite).
enum class Pass { kMeasure, kWrite, kMeasureAndWrite };

// What every pass over a part of one batch works with.
struct PartContext {
  const Batch& batch;
  const ZarixRun& run;
  const LineBlock& block;
  const BatchWork& work;
};

// One thread's pass over one part: what it needs of the part and the batch, where its next
// line goes, its stage (kept in the thread while it measures: the parts and stages of the
// threads lie side by side) and the next staged key while it writes. The work area that the key
// maker reaches lies apart, so that the pass's own figures can stay in the thread's registers.
struct PartPass {
  PartPass(const PartContext& context, const Part& part, KeyWork& work, char* spare)
      : context(context),
        part(part),
        data(context.batch.bytes),
        string_space(context.block.string_space()),
        copy(part.in_copy ? string_space : nullptr),
        stage(*part.stage),
        staged_key(part.stage->keys),
        work(work),
        spare(spare) {}

  const PartContext& context;
  const Part& part;
  const char* data;  // the batch's bytes
  char* string_space;
  const char* copy;    // the file copy's start where the part lies in it, else null
  bool zeros = false;  // the part holds a zero byte
  // The reads the stage can keep while measuring: none where a part's read ends do not fit
  // the stage's 31 bits.
  std::size_t read_room = 0;
  BlockPlace place;
  KeyStage stage;
  std::size_t staged = 0;
  const char* staged_key;
  KeyWork& work;
  char* spare;  // room for a key measured that finds the stage full
};

// The size of the stored key of the line of `shape` at `text`, made at string space offset
// `key_at` where the pass writes.
template <Pass kPass>
std::int64_t stored_key(PartPass& pass, const char* text, const LineShape& shape,
                        std::int64_t key_at) {
  const ZarixRun& run = pass.context.run;
  if constexpr (kPass == Pass::kMeasure) {
    // Outside field mode a stored key is a window key (a justified or a blank line's): its
    // size is known without making it.
    if (!run.keys.fields) return window_key_size(run.keys, shape);
    KeyStage& stage = pass.stage;
    const bool staged = stage_has_room(stage, pass.context.work.staged_key_bytes);
    char* key = staged ? stage.keys + stage.used : pass.spare;
    const MadeKey made = make_key(pass.work, run.keys, run.options, text, shape, key);
    if (made.too_long != 0) return 0;
    if (staged) {
      stage.sizes[stage.count++] = static_cast<std::uint8_t>(made.size);
      stage.used += static_cast<std::size_t>(made.size);
    }
    return made.size;
  } else {
    char* key = pass.string_space + key_at;
    const KeyStage& stage = *pass.part.stage;
    if (kPass == Pass::kWrite && pass.staged < stage.count) {
      const std::int64_t size = stage.sizes[pass.staged++];
      std::memcpy(key, pass.staged_key, static_cast<std::size_t>(size));
      pass.staged_key += size;
      return size;
    }
    // A part that was measured whole stops at no key.
    const MadeKey made = make_key(pass.work, run.keys, run.options, text, shape, key);
    return kPass == Pass::kMeasureAndWrite && made.too_long != 0 ? 0 : made.size;
  }
}

// Keeps the end of a read in the stage while it has room, so that it keeps the part's first
// reads: where it ends (from the part's start) times two, plus one where a line feed follows it.
void keep_read(PartPass& pass, const Read& read) {
  KeyStage& stage = pass.stage;
  if (stage.read_count >= pass.read_room) return;
  const auto end = static_cast<std::uint32_t>(read.end - pass.part.begin);
  stage.reads[stage.read_count++] = 2 * end + (read.line_feed ? 1 : 0);
}

// Takes one read of the part: the pass's checks, its place, and what the pass writes or keeps.
// Returns false where the loop's own steps must take the line (a line too long, a composite
// too long).
template <Pass kPass>
bool take_read(PartPass& pass, const Read& read) {
  const char* text = pass.data + read.begin;
  const LineShape shape = shape_of(pass.data, read, pass.zeros);
  if (kPass != Pass::kWrite && is_too_long(shape)) return false;
  const KeyForm& keys = pass.context.run.keys;
  const std::int64_t copy_at = pass.copy != nullptr ? text - pass.copy : -1;
  LinePair pair;
  const std::int64_t line = pass.place.lines;
  if (!place_line(pass.place, keys, shape, copy_at, pair, [&](std::int64_t key_at) {
        return stored_key<kPass>(pass, text, shape, key_at);
      })) {
    return false;
  }
  if constexpr (kPass == Pass::kMeasure) {
    keep_read(pass, read);
  } else {
    if (!pair.in_copy) write_text_slot(pass.string_space + pair.text, text, shape);
    pass.context.block.place_pair(line, pair.text, pair.key);
  }
  return true;
}

// The pass `kPass` over the reads of `part`. A pass that measures records what the part's
// lines take, where its unfinished read begins, and whether it stopped at a line; the write
// takes the reads kept while measuring, then finds the others again.
template <Pass kPass>
void pass_over_part(Part& part, const PartContext& context) {
  const char* data = context.batch.bytes;
  if (kPass == Pass::kMeasure && refused_in_copy(part, data)) {
    part.refused = true;
    return;
  }
  KeyWork work;
  std::array<char, kLineBufferBytes> spare;
  PartPass pass(context, part, work, spare.data());
  pass.zeros = kPass == Pass::kWrite ? part.zeros : holds_zeros(part, data);
  const BlockPlace first = kPass == Pass::kMeasure ? BlockPlace{} : part.first;
  pass.place = first;
  bool stops = false;
  const auto take = [&](const Read& read) {
    stops = !take_read<kPass>(pass, read);
    return !stops;
  };
  if constexpr (kPass == Pass::kWrite) {
    std::size_t from = part.begin;
    const KeyStage& stage = *part.stage;
    for (std::size_t r = 0; r < stage.read_count; ++r) {
      const std::size_t end = part.begin + stage.reads[r] / 2;
      take(Read{from, end, false, false});
      from = end + stage.reads[r] % 2;
    }
    if (static_cast<std::int64_t>(stage.read_count) < part.taken.lines) {
      scan_reads(data, from, part.end, part.last, context.batch.ends, take);
    }
  } else {
    if constexpr (kPass == Pass::kMeasure) {
      pass.stage.used = 0;
      pass.stage.count = 0;
      pass.stage.read_count = 0;
      if (part.end > part.begin) claim_reads(pass.stage, context.work.staged_reads);
      const bool fits = part.end - part.begin < (std::size_t{1} << 31);
      pass.read_room = fits ? pass.stage.read_capacity : 0;
    }
    part.carry = scan_reads(data, part.begin, part.end, part.last, context.batch.ends, take);
    if constexpr (kPass == Pass::kMeasure) *part.stage = pass.stage;
    part.taken = {pass.place.lines - first.lines, pass.place.next_free - first.next_free,
                  pass.place.written - first.written};
    part.zeros = pass.zeros;
    part.stops = stops;
  }
}

// A batch on its way into the store: what its steps work with.
struct StoringBatch {
  LineStore& store;
  ZarixRun& run;
  WorkPool& pool;
  const BatchWork& work;
  const Batch& batch;
  Part* parts;
};

PartContext context_of(const StoringBatch& storing) {
  return {storing.batch, storing.run, storing.store.block, storing.work};
}

// One part alone is placed first, where the largest size its bytes can take still fits (each
// read is at most its bytes with a zero byte and the longest key), and measured as it is
// written. Returns whether it was stored; where it was not, nothing of it was counted in, and
// the part says whether it was refused, or stopped at a line.
bool store_part_at_once(StoringBatch& storing, Part& part, bool& tried) {
  LineBlock& block = storing.store.block;
  const BlockPlace at = block.place();
  const auto most_lines = static_cast<std::int64_t>(part.end - part.begin) + 1;
  const std::int64_t most_bytes = most_lines * (kLineBufferBytes + 1);
  tried = block.has_entries(at, most_lines) &&
          room_for_line(block, {at.lines, at.next_free + most_bytes, at.written});
  if (!tried) return false;
  if (refused_in_copy(part, storing.batch.bytes)) {
    part.refused = true;
    return false;
  }
  if (!block.reserve({at.lines + most_lines, at.next_free + most_bytes, at.written + most_bytes})) {
    return false;
  }
  part.first = at;
  pass_over_part<Pass::kMeasureAndWrite>(part, context_of(storing));
  if (part.stops) return false;
  block.count_in(at + part.taken);
  return true;
}

// Places the measured parts[first, last) one behind the other from where the block stands, up
// to the first that cannot be placed: it is refused, holds a line that would stop the loop, or
// might reach the end of the table or of string space. Returns that part (last when all were),
// and in `end` the place behind the parts placed.
std::size_t place_parts(const LineBlock& block, Part* parts, std::size_t first, std::size_t last,
                        BlockPlace& end) {
  end = block.place();
  for (std::size_t p = first; p < last; ++p) {
    Part& part = parts[p];
    const BlockPlace behind = end + part.taken;
    if (part.refused || part.stops || !block.has_entries(end, part.taken.lines) ||
        !room_for_line(block, behind)) {
      return p;
    }
    part.first = end;
    end = behind;
  }
  return last;
}

// Measures, places and writes parts[first, last), in that order. Returns the first part that was
// not placed (last when all were). Ends early when the block cannot be backed.
std::size_t store_parts(StoringBatch& storing, std::size_t first, std::size_t last) {
  if (last - first == 1) {
    bool tried = false;
    if (store_part_at_once(storing, storing.parts[first], tried)) return last;
    if (tried) return first;
  }
  const PartContext context = context_of(storing);
  Part* parts = storing.parts;
  storing.pool.run(last - first, [&](std::size_t p) {
    pass_over_part<Pass::kMeasure>(parts[first + p], context);
  });
  LineBlock& block = storing.store.block;
  BlockPlace end;
  const std::size_t placed = place_parts(block, parts, first, last, end);
  if (!block.reserve(end)) return first;
  storing.pool.run(placed - first,
                   [&](std::size_t p) { pass_over_part<Pass::kWrite>(parts[first + p], context); });
  block.count_in(end);
  return placed;
}

// Stores the reads of the batch's bytes [begin, end) with the input loop's own steps, one after
// the other, until one stops the loop; the last of them may be the final read where `end` is
// the batch's end. Returns where the batch's unfinished read begins.
std::size_t store_one_by_one(StoringBatch& storing, std::size_t begin, std::size_t end) {
  const char* data = storing.batch.bytes;
  const bool input_ends = storing.batch.ends && end == storing.batch.size;
  return scan_reads(data, begin, end, true, input_ends, [&](const Read& read) {
    if (storing.run.options.stop_flag != 0) return false;
    return store_read(storing.store, storing.run, data + read.begin, read.end - read.begin,
                      read.final);
  });
}

// From the first part that was not placed, the loop's own steps go on up to the first part of
// the copy that is refused, which the rounds after this one have not checked yet; from there
// the file is read again.
BatchStored store_rest(StoringBatch& storing, std::size_t placed, std::size_t count) {
  const Part* parts = storing.parts;
  if (parts[placed].refused) return {parts[placed].begin, true};
  std::size_t refused = placed + 1;
  while (refused < count && !parts[refused].refused &&
         !refused_in_copy(parts[refused], storing.batch.bytes)) {
    ++refused;
  }
  if (refused == count) {
    return {store_one_by_one(storing, parts[placed].begin, storing.batch.size), false};
  }
  // That part begins behind a line feed: the reads before it are all finished.
  const std::size_t end = parts[refused].begin;
  const std::size_t stopped = store_one_by_one(storing, parts[placed].begin, end);
  return {stopped, stopped == end};
}

}  // namespace

void set_up_batch_work(BatchWork& work, int threads, const InputTuning& tuning,
                       std::size_t batch_bytes) {
  work.part_bytes = std::max<std::size_t>(tuning.part_bytes, 1);
  work.staged_key_bytes = tuning.staged_key_bytes;
  // Four parts a thread, and for few threads parts small enough to stay in the caches.
  const std::size_t most =
      std::max<std::size_t>(4 * static_cast<std::size_t>(std::max(threads, 1)), 16);
  work.most_parts = most > 1 && work.parts.resize(most) && work.stages.resize(most) ? most : 1;
  work.staged_reads = std::max<std::size_t>(std::max(work.part_bytes, batch_bytes / most) / 8, 16);
}

void release_batch_work(BatchWork& work) {
  const auto release = [](KeyStage& stage) {
    platform::release_memory(stage.keys);
    platform::release_memory(stage.sizes);
    platform::release_memory(stage.reads);
    stage = KeyStage{};
  };
  for (KeyStage& stage : work.stages) release(stage);
  release(work.only_stage);
}

BatchStored store_batch(LineStore& store, ZarixRun& run, WorkPool& pool, BatchWork& work,
                        const Batch& batch) {
  const bool listed = work.most_parts > 1;
  Part* parts = listed ? work.parts.data() : &work.only_part;
  KeyStage* stages = listed ? work.stages.data() : &work.only_stage;
  const std::size_t count =
      plan_parts(batch.bytes, batch.size, work.part_bytes, work.most_parts, parts);
  for (std::size_t p = 0; p < count; ++p) {
    parts[p].stage = &stages[p];
    parts[p].in_copy = batch.in_copy;
  }

  // With threads, all parts are measured at once, then written at once. One thread, and a
  // batch of fewer parts than threads (a pipe gives what has arrived), takes one part after the
  // other, so that a part is written while its bytes are in the caches and no thread is woken
  // for a small batch.
  StoringBatch storing{store, run, pool, work, batch, parts};
  const auto threads = static_cast<std::size_t>(pool.threads());
  const std::size_t round = threads > 1 && count >= threads ? count : 1;
  for (std::size_t first = 0; first < count; first += round) {
    const std::size_t last = std::min(count, first + round);
    const std::size_t placed = store_parts(storing, first, last);
    if (store.block.commit_failed()) return {batch.size, false};
    if (placed != last) return store_rest(storing, placed, count);
  }
  return {parts[count - 1].carry, false};
}

}  // namespace sort
