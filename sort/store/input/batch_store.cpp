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
      read = {at, static_cast<std::size_t>(static_cast<const char*>(lf) - data), false};
      next = read.end + 1;  // the line feed is taken with the line
    } else if (at + kLongestRead <= end) {
      read = {at, at + kLongestRead, false};  // the rest of the line stays for the next read
      next = read.end;
    } else if (input_ends) {
      read = {at, end, true};
      next = end;
    } else {
      return at;
    }
    if (!visit(read)) return at;
    if (read.final) return end;
    at = next;
  }
}

// What the line store makes of a read: the length of its text (up to a zero byte) and
// whether it is blank.
struct LineShape {
  std::size_t length;
  bool blank;
};

LineShape shape_of(const char* data, const Read& read, bool zeros) {
  const char* text = data + read.begin;
  std::size_t length = read.end - read.begin;
  if (zeros) {
    if (const void* zero = std::memchr(text, '\0', length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    }
  }
  return {length, is_blank_line(text, length)};
}

// A thread's own work area for the keys that go through make_key: the slots, and the text that
// make_key changes.
struct KeyWork {
  FieldSlots slots;
  std::array<char, kLineBufferBytes> text{};

  // Makes the key of the line read at `line` at `key`; returns its size, and in `too_long` the
  // fields that did not fit.
  std::int64_t make(const LineStore& store, const OptionState& options, const char* line,
                    const LineShape& shape, char* key, int& too_long) {
    if (shape.blank) {
      std::memcpy(text.data(), kBlankLineText, sizeof kBlankLineText);
    } else {
      std::memcpy(text.data(), line, shape.length);
      text[shape.length] = '\0';
    }
    return make_key(store.window, options, slots, text.data(), shape.blank, key, too_long);
  }
};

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

// Room to keep one more read; claimed when first needed.
bool read_room(KeyStage& stage, std::size_t wanted) {
  if (stage.read_room == 0 && !stage.reads_refused && wanted > 0) {
    stage.reads =
        static_cast<std::uint32_t*>(platform::claim_memory(wanted * sizeof(std::uint32_t)));
    stage.read_room = stage.reads != nullptr ? wanted : 0;
    stage.reads_refused = stage.reads == nullptr;
  }
  return stage.read_count < stage.read_room;
}

void keep_staged(KeyStage& stage, std::int64_t size) {
  stage.sizes[stage.count++] = static_cast<std::uint8_t>(size);
  stage.used += static_cast<std::size_t>(size);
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

// A line of text of a batch in the file room stays there: its pair points into the room, and
// nothing is written for it. (Its key is the window of its text: a file is read into the room
// for such keys only.)
bool stays_in_room(const Part& part, const LineShape& shape) {
  return part.in_room && !shape.blank;
}

// The pair of a line that stays in the file room, its text at `text`.
void point_into_room(const LineTable& table, std::int64_t line, const char* text,
                     const LineShape& shape) {
  const auto offset = static_cast<std::uint64_t>(text - table.string_space);
  set_pair(table, static_cast<std::size_t>(line), offset, offset + shape.length + 1);
}

// Bytes of the file room that the input rules would change: a carriage return, which they drop, or
// a Ctrl-Z, where they end the input.
bool cleaning_changes(const char* bytes, std::size_t count) {
  return std::memchr(bytes, '\r', count) != nullptr || std::memchr(bytes, 0x1A, count) != nullptr;
}

// A part of a batch in the file room whose bytes the input rules would change. It is checked as it
// is measured, or before it is written where it is placed first, so that its bytes are taken from
// memory once for the check and the reads.
bool refused_in_room(const Part& part, const char* data) {
  return part.in_room && cleaning_changes(data + part.begin, part.end - part.begin);
}

void measure_part(Part& part, const LineStore& store, const OptionState& options,
                  const BatchWork& batch_work, const char* data, bool input_ends) {
  if (refused_in_room(part, data)) {
    part.refused = true;
    return;
  }
  // The counts are kept in this thread's own variables while it measures, and stored at the
  // end: the parts and stages of the threads lie side by side.
  const bool zeros = std::memchr(data + part.begin, '\0', part.end - part.begin) != nullptr;
  KeyStage stage = *part.stage;
  stage.used = 0;
  stage.count = 0;
  stage.read_count = 0;
  std::int64_t lines = 0;
  std::int64_t bytes = 0;
  std::int64_t written = 0;
  bool stops = false;
  // Read ends are kept from the part's start, in 31 bits.
  const bool keep_reads = part.end - part.begin < (std::size_t{1} << 31);
  KeyWork work;
  std::array<char, kLineBufferBytes> scratch;  // for the keys that find the stage full
  const std::size_t carry =
      scan_reads(data, part.begin, part.end, part.last, input_ends, [&](const Read& read) {
        const LineShape shape = shape_of(data, read, zeros);
        if (is_too_long(shape.length, shape.blank)) {
          stops = true;
          return false;
        }
        std::int64_t key_size = 0;
        if (store.window.fields) {
          const bool staged = stage_has_room(stage, batch_work.staged_key_bytes);
          int too_long = 0;
          key_size = work.make(store, options, data + read.begin, shape,
                               staged ? stage.keys + stage.used : scratch.data(), too_long);
          if (too_long != 0) {
            stops = true;
            return false;
          }
          if (staged) keep_staged(stage, key_size);
        } else {
          key_size = window_key_size(store.window, shape.blank ? kBlankTextLength : shape.length);
        }
        if (keep_reads && stage.read_count == static_cast<std::size_t>(lines) &&
            read_room(stage, batch_work.staged_reads)) {
          const auto end = static_cast<std::uint32_t>(read.end - part.begin);
          const bool line_feed =
              read.end < part.end && data[read.end] == '\n' && read.end - read.begin < kLongestRead;
          stage.reads[stage.read_count++] = 2 * end + (line_feed ? 1 : 0);
        }
        lines += 1;
        bytes += static_cast<std::int64_t>(shape.length) + 1 + key_size;
        if (!stays_in_room(part, shape)) {
          written += written_slot(shape.length, shape.blank) +
                     (stores_key(store.window, shape.blank) ? key_size : 0);
        }
        return true;
      });
  *part.stage = stage;
  part.zeros = zeros;
  part.lines = lines;
  part.bytes = bytes;
  part.written = written;
  part.stops = stops;
  part.carry = carry;
}

// Writes the text slot of the read of `shape` at `slot`; returns where its key goes.
char* write_text(char* slot, const char* text, const LineShape& shape) {
  if (shape.blank) {
    slot[0] = '\0';
  } else {
    std::memcpy(slot, text, shape.length);
    slot[shape.length] = '\0';
  }
  return slot + written_slot(shape.length, shape.blank);
}

// Writes the texts, keys and pairs of the placed part from its first line and offset on.
void write_part(const Part& part, const LineStore& store, const OptionState& options,
                const LineTable& table, const char* data, bool input_ends) {
  // Keys other than window keys of lines of text were staged or go through make_key; those
  // are read from the texts and not written.
  const KeyWindow& window = store.window;
  char* string_space = store.block.string_space;
  KeyWork work;
  std::int64_t line = part.first_line;
  std::int64_t at = part.first_written;
  std::size_t staged = 0;
  const char* staged_key = part.stage->keys;
  const auto write = [&](const Read& read) {
    const LineShape shape = shape_of(data, read, part.zeros);
    const char* text = data + read.begin;
    if (stays_in_room(part, shape)) {
      point_into_room(table, line++, text, shape);
      return true;
    }
    char* key = write_text(string_space + at, text, shape);
    std::int64_t stored = 0;
    if (!stores_key(window, shape.blank)) {
      // The key is the window of the text.
    } else if (staged < part.stage->count) {
      stored = part.stage->sizes[staged++];
      std::memcpy(key, staged_key, static_cast<std::size_t>(stored));
      staged_key += stored;
    } else {
      int too_long = 0;  // none: the part was measured whole
      stored = work.make(store, options, text, shape, key, too_long);
    }
    const auto key_at = at + written_slot(shape.length, shape.blank);
    set_pair(table, static_cast<std::size_t>(line), static_cast<std::uint64_t>(at),
             static_cast<std::uint64_t>(key_at));
    ++line;
    at = key_at + stored;
    return true;
  };
  // The reads kept while measuring, then those found again.
  std::size_t from = part.begin;
  const KeyStage& stage = *part.stage;
  for (std::size_t r = 0; r < stage.read_count; ++r) {
    const std::size_t end = part.begin + stage.reads[r] / 2;
    write(Read{from, end, false});
    from = end + stage.reads[r] % 2;
  }
  if (static_cast<std::int64_t>(stage.read_count) < part.lines) {
    scan_reads(data, from, part.end, part.last, input_ends, write);
  }
}

// Measures the part as it writes it, from its first line and offset on, in one pass over its
// bytes: for a part placed before it was measured, whose largest size fits the block. Where it
// meets a line that would stop the loop, it sets part.stops and ends there; what it wrote of
// that line and the ones before is written again, alike, by the loop's own steps.
void write_part_as_measured(Part& part, const LineStore& store, const OptionState& options,
                            const LineTable& table, const char* data, bool input_ends) {
  const KeyWindow& window = store.window;
  const bool zeros = std::memchr(data + part.begin, '\0', part.end - part.begin) != nullptr;
  char* string_space = store.block.string_space;
  KeyWork work;
  std::int64_t line = part.first_line;
  std::int64_t offset = part.first_offset;
  std::int64_t at = part.first_written;
  bool stops = false;
  const std::size_t carry =
      scan_reads(data, part.begin, part.end, part.last, input_ends, [&](const Read& read) {
        const LineShape shape = shape_of(data, read, zeros);
        if (is_too_long(shape.length, shape.blank)) {
          stops = true;
          return false;
        }
        const char* text = data + read.begin;
        if (stays_in_room(part, shape)) {
          point_into_room(table, line++, text, shape);
          offset +=
              static_cast<std::int64_t>(shape.length) + 1 + window_key_size(window, shape.length);
          return true;
        }
        char* key = write_text(string_space + at, text, shape);
        std::int64_t key_size = 0;
        std::int64_t stored = 0;
        if (!stores_key(window, shape.blank)) {
          key_size = window_key_size(window, shape.length);  // the window of the text
        } else {
          int too_long = 0;
          key_size = work.make(store, options, text, shape, key, too_long);
          if (too_long != 0) {
            stops = true;
            return false;
          }
          stored = key_size;
        }
        const auto key_at = at + written_slot(shape.length, shape.blank);
        set_pair(table, static_cast<std::size_t>(line), static_cast<std::uint64_t>(at),
                 static_cast<std::uint64_t>(key_at));
        ++line;
        offset += static_cast<std::int64_t>(shape.length) + 1 + key_size;
        at = key_at + stored;
        return true;
      });
  part.zeros = zeros;
  part.lines = line - part.first_line;
  part.bytes = offset - part.first_offset;
  part.written = at - part.first_written;
  part.stops = stops;
  part.carry = carry;
}

// Stores the reads of data[begin, size) with the input loop's own steps, one after the other,
// until one stops the loop. Returns where the batch's unfinished read begins.
std::size_t store_one_by_one(LineStore& store, OptionState& options, Console& console,
                             const char* data, std::size_t begin, std::size_t size,
                             bool input_ends) {
  return scan_reads(data, begin, size, true, input_ends, [&](const Read& read) {
    if (options.stop_flag != 0) return false;
    return store_read(store, options, console, data + read.begin, read.end - read.begin,
                      read.final);
  });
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

namespace {

// Measures, places and writes parts[first, last), in that order. Returns the first part that was
// not placed (last when all were): it is refused (refused_in_room), holds a line that would stop
// the loop, or might reach the end of the table or of string space. Ends early when the block
// cannot be backed.
std::size_t store_parts(LineStore& store, const OptionState& options, WorkPool& pool,
                        const BatchWork& work, Part* parts, std::size_t first, std::size_t last,
                        const char* data, bool input_ends) {
  LineBlock& block = store.block;
  if (last - first == 1) {
    // One part alone is placed first, where the largest size its bytes can take still fits:
    // each read is at most its bytes with a zero byte and the longest key.
    Part& part = parts[first];
    const auto most_lines = static_cast<std::int64_t>(part.end - part.begin) + 1;
    const std::int64_t most_bytes = most_lines * (kLineBufferBytes + 1);
    if (table_has_room(block, block.entry_count / 2, most_lines) &&
        room_for_line(block, block.next_free + most_bytes)) {
      if (refused_in_room(part, data)) {
        part.refused = true;
        return first;
      }
      if (!make_usable(block, block.entry_count + 2 * most_lines, block.next_free + most_bytes,
                       block.written + most_bytes)) {
        return first;
      }
      part.first_line = block.entry_count / 2;
      part.first_offset = block.next_free;
      part.first_written = block.written;
      write_part_as_measured(part, store, options, line_table(block), data, input_ends);
      if (part.stops) return first;
      count_in_written(block, part.lines, part.first_offset + part.bytes,
                       part.first_written + part.written);
      return last;
    }
  }

  pool.run(last - first, [&](std::size_t p) {
    measure_part(parts[first + p], store, options, work, data, input_ends);
  });

  std::size_t placed = last;
  const std::int64_t first_line = block.entry_count / 2;
  std::int64_t line = first_line;
  std::int64_t offset = block.next_free;
  std::int64_t at = block.written;
  for (std::size_t p = first; p < last; ++p) {
    Part& part = parts[p];
    if (part.refused || part.stops || !table_has_room(block, line, part.lines) ||
        !room_for_line(block, offset + part.bytes)) {
      placed = p;
      break;
    }
    part.first_line = line;
    part.first_offset = offset;
    part.first_written = at;
    line += part.lines;
    offset += part.bytes;
    at += part.written;
  }

  if (!make_usable(block, 2 * line, offset, at)) return first;
  const LineTable table = line_table(block);
  pool.run(placed - first, [&](std::size_t p) {
    write_part(parts[first + p], store, options, table, data, input_ends);
  });
  count_in_written(block, line - first_line, offset, at);
  return placed;
}

}  // namespace

BatchStored store_batch(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                        BatchWork& work, const char* data, std::size_t size, bool input_ends,
                        bool in_room) {
  const bool listed = work.most_parts > 1;
  Part* parts = listed ? work.parts.data() : &work.only_part;
  KeyStage* stages = listed ? work.stages.data() : &work.only_stage;
  const std::size_t count = plan_parts(data, size, work.part_bytes, work.most_parts, parts);
  for (std::size_t p = 0; p < count; ++p) {
    parts[p].stage = &stages[p];
    parts[p].in_room = in_room;
  }

  // With threads, all parts are measured at once, then written at once. One thread, and a
  // batch of fewer parts than threads (a pipe gives what has arrived), takes one part after the
  // other, so that a part is written while its bytes are in the caches and no thread is woken
  // for a small batch.
  const auto threads = static_cast<std::size_t>(pool.threads());
  const std::size_t round = threads > 1 && count >= threads ? count : 1;
  for (std::size_t first = 0; first < count; first += round) {
    const std::size_t last = std::min(count, first + round);
    const std::size_t placed =
        store_parts(store, options, pool, work, parts, first, last, data, input_ends);
    if (store.block.commit_failed) return {size, false};
    if (placed == last) continue;
    if (parts[placed].refused) return {parts[placed].begin, true};
    // The loop's own steps go on up to the first part of the room that is refused, which the
    // rounds after this one have not checked yet; from there the file is read.
    std::size_t refused = placed + 1;
    while (refused < count && !parts[refused].refused && !refused_in_room(parts[refused], data)) {
      ++refused;
    }
    if (refused == count) {
      return {
          store_one_by_one(store, options, console, data, parts[placed].begin, size, input_ends),
          false};
    }
    // That part begins behind a line feed: the reads before it are all finished.
    const std::size_t end = parts[refused].begin;
    const std::size_t stopped =
        store_one_by_one(store, options, console, data, parts[placed].begin, end, false);
    return {stopped, stopped == end};
  }
  return {parts[count - 1].carry, false};
}

}  // namespace sort
