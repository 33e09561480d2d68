#include "sort/store/input/parallel_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/chars.h"
#include "platform/platform.h"
#include "sort/store/input/batch_feed.h"

namespace sort {

namespace {

constexpr std::size_t kLongestRead = kLineBufferBytes - 1;  // what one read takes at most
static_assert(kBatchHeadBytes >= kLongestRead, "an unfinished read fits in front of a batch");
constexpr std::size_t kBlankTextLength = sizeof kBlankLineText - 1;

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
  const bool blank = length == 0 || text[0] == ' ' || text[0] == '\t';
  return {length, blank};
}

bool too_long(const LineShape& shape) {
  return !shape.blank && shape.length == static_cast<std::size_t>(kTooLongLength);
}

// The key size that make_key gives in window mode, from the length of the text it starts from.
std::int64_t window_key_size(const OptionState& options, std::size_t text_length) {
  const std::size_t start = static_cast<std::size_t>(std::max<int>(options.key_start, 0));
  const std::size_t width =
      static_cast<std::size_t>(std::clamp<int>(options.key_width, 0, kLineBufferBytes - 1));
  std::size_t length = start >= text_length ? 0 : std::min(text_length - start, width);
  if (length < width && (options.right_justify != 0 || options.left_justify != 0)) length = width;
  return static_cast<std::int64_t>(length) + 1;
}

// A thread's own copy of what make_key works on, so that threads share nothing they write. A
// message that a key would report lands in its own captured streams and is never shown: the
// part is stored again one line after the other, which reports it for real.
struct KeyWorkspace {
  explicit KeyWorkspace(const OptionState& given)
      : options(given),
        output(platform::output_to_text(captured_output, 64)),
        errors(platform::output_to_text(captured_errors, 64)) {
    console.output = &output;
    console.errors = &errors;
  }
  KeyWorkspace(const KeyWorkspace&) = delete;
  KeyWorkspace& operator=(const KeyWorkspace&) = delete;

  // Makes the key of the line read at `line` at `key`; returns its size.
  std::int64_t make(const char* line, const LineShape& shape, char* key) {
    if (shape.blank) {
      std::memcpy(text.data(), kBlankLineText, sizeof kBlankLineText);
    } else {
      std::memcpy(text.data(), line, shape.length);
      text[shape.length] = '\0';
    }
    return make_key(options, console, slots, text.data(), shape.blank, key);
  }

  OptionState options;
  std::string captured_output;
  std::string captured_errors;
  platform::TextOutput output;
  platform::TextOutput errors;
  Console console;
  FieldSlots slots;
  std::array<char, kLineBufferBytes> text{};
};

// Field keys made while a part is measured, kept for the round that stores it, so that each
// key is made once: the keys back to back, and the size of each (a key may hold a zero byte,
// where a reversed field inverted 0xFF). A part whose keys do not all fit keeps the first ones;
// the others are made again when it is stored.
constexpr std::size_t kStagedKeyBytes = std::size_t{1} << 20;
constexpr std::size_t kStagedKeys = kStagedKeyBytes / 8;

// A stage and a part are written line by line by the thread that measures the part: each has a
// cache line of its own, so that threads measuring neighbouring parts never share one.
struct alignas(64) KeyStage {
  std::unique_ptr<char[]> keys;  // allocated when first used, pages taken as they are written
  std::unique_ptr<std::uint8_t[]> sizes;
  std::size_t used = 0;
  std::size_t count = 0;

  bool has_room() const {
    return count < kStagedKeys && used + kLineBufferBytes <= kStagedKeyBytes;
  }
  char* next() {
    if (!keys) {
      keys.reset(new char[kStagedKeyBytes]);
      sizes.reset(new std::uint8_t[kStagedKeys]);
    }
    return keys.get() + used;
  }
  void keep(std::int64_t size) {
    sizes[count++] = static_cast<std::uint8_t>(size);
    used += static_cast<std::size_t>(size);
  }
};

struct alignas(64) Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool last = false;   // the batch's last part, which may end in an unfinished read
  bool zeros = false;  // some byte of the part is zero
  // Measured:
  std::int64_t lines = 0;
  std::int64_t bytes = 0;  // of string space
  bool stops = false;      // holds a line that the loop refuses, or a key that stops it
  std::size_t carry = 0;   // the last part: where its unfinished read begins
  // Placed:
  std::int64_t first_line = 0;
  std::int64_t first_offset = 0;
  KeyStage* stage = nullptr;  // field mode: the keys made while it was measured
};

// Cuts data[0, size) into parts that begin behind a line feed, so that no read crosses from
// one part into the next.
void plan_parts(const char* data, std::size_t size, std::size_t part_bytes, int threads,
                std::vector<Part>& parts) {
  parts.clear();
  const std::size_t wanted = std::clamp<std::size_t>(size / std::max<std::size_t>(part_bytes, 1), 1,
                                                     4 * static_cast<std::size_t>(threads));
  std::size_t begin = 0;
  for (std::size_t p = 1; p < wanted; ++p) {
    const std::size_t from = size * p / wanted;
    const std::size_t to = size * (p + 1) / wanted;
    const void* lf = std::memchr(data + from, '\n', to - from);
    if (lf == nullptr) continue;  // no line begins here: the part before goes on
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    Part part;
    part.begin = begin;
    part.end = start;
    parts.push_back(part);
    begin = start;
  }
  Part part;
  part.begin = begin;
  part.end = size;
  part.last = true;
  parts.push_back(part);
}

void measure_part(Part& part, const char* data, bool input_ends, const OptionState& options) {
  part.zeros = std::memchr(data + part.begin, '\0', part.end - part.begin) != nullptr;
  std::optional<KeyWorkspace> workspace;
  if (options.field_last != -1) workspace.emplace(options);
  KeyStage& stage = *part.stage;
  stage.used = 0;
  stage.count = 0;
  std::array<char, kLineBufferBytes> scratch;  // for the keys that find the stage full
  part.carry = scan_reads(data, part.begin, part.end, part.last, input_ends, [&](const Read& read) {
    const LineShape shape = shape_of(data, read, part.zeros);
    if (too_long(shape)) {
      part.stops = true;
      return false;
    }
    std::int64_t key_size = 0;
    if (workspace) {
      const bool staged = stage.has_room();
      key_size = workspace->make(data + read.begin, shape, staged ? stage.next() : scratch.data());
      if (workspace->options.stop_flag != 0) {
        part.stops = true;
        return false;
      }
      if (staged) stage.keep(key_size);
    } else {
      key_size = window_key_size(options, shape.blank ? kBlankTextLength : shape.length);
    }
    part.lines += 1;
    part.bytes += static_cast<std::int64_t>(shape.length) + 1 + key_size;
    return true;
  });
}

// The limits of the store that a line must pass to be stored.
struct Limits {
  std::int64_t table_capacity;
  std::int64_t string_space_size;
};

// Where the writing of a part ended: the next line and offset, and whether a line would have
// stopped the input loop (only when writing with limits).
struct Written {
  std::int64_t line;
  std::int64_t offset;
  bool stopped;
  std::size_t unfinished;  // the last part: where its unfinished read begins
};

// Writes the texts, keys and pairs of the part from its first line and offset on. With
// `limits`, every line is first checked as the input loop checks it (room, length, table and,
// once its key is made, the composite), and the writing ends in front of the first line that
// would stop the loop; what was written of that line is left for the loop's own steps to write
// again.
Written write_part(const Part& part, const char* data, bool input_ends, const OptionState& options,
                   const LineTable& table, char* string_space, const Limits* limits) {
  // A window key without justification is the window of the text, upper-cased unless the case
  // is kept: made straight from the input. Other keys go through make_key.
  const bool plain_window =
      options.field_last == -1 && options.right_justify == 0 && options.left_justify == 0;
  const std::size_t start = static_cast<std::size_t>(std::max<int>(options.key_start, 0));
  const std::size_t width =
      static_cast<std::size_t>(std::clamp<int>(options.key_width, 0, kLineBufferBytes - 1));
  std::optional<KeyWorkspace> workspace;
  std::int64_t line = part.first_line;
  std::int64_t offset = part.first_offset;
  std::size_t staged = 0;
  const char* staged_key = part.stage->keys.get();
  const bool zeros = limits == nullptr
                         ? part.zeros
                         : std::memchr(data + part.begin, '\0', part.end - part.begin) != nullptr;
  bool stopped = false;
  const std::size_t unfinished =
      scan_reads(data, part.begin, part.end, part.last, input_ends, [&](const Read& read) {
        const LineShape shape = shape_of(data, read, zeros);
        if (limits != nullptr && (offset + kRoomCheck >= limits->string_space_size ||
                                  too_long(shape) || 2 * (line + 1) > limits->table_capacity)) {
          stopped = true;
          return false;
        }
        const char* text = data + read.begin;
        char* slot = string_space + offset;
        if (shape.blank) {
          slot[0] = '\0';
        } else {
          std::memcpy(slot, text, shape.length);
          slot[shape.length] = '\0';
        }
        char* key = slot + shape.length + 1;
        std::int64_t key_size = 0;
        if (plain_window && !shape.blank) {
          const std::size_t length =
              start >= shape.length ? 0 : std::min(shape.length - start, width);
          if (options.keep_case != 0) {
            std::memcpy(key, text + start, length);
          } else {
            common::upper_case_copy(key, text + start, length);
          }
          key[length] = '\0';
          key_size = static_cast<std::int64_t>(length) + 1;
        } else if (staged < part.stage->count) {
          key_size = part.stage->sizes[staged++];
          std::memcpy(key, staged_key, static_cast<std::size_t>(key_size));
          staged_key += key_size;
        } else {
          if (!workspace) workspace.emplace(options);
          key_size = workspace->make(text, shape, key);
          if (workspace->options.stop_flag != 0) {
            stopped = true;
            return false;
          }
        }
        const auto key_at = offset + static_cast<std::int64_t>(shape.length) + 1;
        set_pair(table, static_cast<std::size_t>(line), static_cast<std::uint64_t>(offset),
                 static_cast<std::uint64_t>(key_at));
        ++line;
        offset = key_at + key_size;
        return true;
      });
  return {line, offset, stopped, unfinished};
}

// Stores the reads of data[begin, size) with the input loop's own steps, one after the other,
// until one stops the loop. Returns where the batch's unfinished read begins.
std::size_t store_one_by_one(LineStore& store, OptionState& options, Console& console,
                             const char* data, std::size_t begin, std::size_t size,
                             bool input_ends) {
  return scan_reads(data, begin, size, true, input_ends, [&](const Read& read) {
    if (options.stop_flag != 0) return false;
    if (!check_room(store, options, console)) return false;
    const std::size_t count = read.end - read.begin;
    char* buffer = store.line_buffer.data();
    std::memcpy(buffer, data + read.begin, count);
    buffer[count] = '\0';
    take_line(store, static_cast<int>(::strnlen(buffer, count)));
    if (read.final) store.reader.end_of_input = true;
    return store_line(store, options, console);
  });
}

}  // namespace

void read_lines_in_parallel(LineStore& store, OptionState& options, Console& console,
                            WorkPool& pool, const InputTuning& tuning) {
  if (options.stop_flag != 0 || store.reader.end_of_input) return;
  platform::TextInput& input = *store.reader.input;
  // A terminal is read a line at a time as it is typed; an input with bytes already taken, and
  // a string space too small for the first line, are left to the one-line reader as well.
  const bool terminal = input.fd >= 0 && platform::is_terminal(input.fd);
  if (terminal || input.pos < input.end || input.source_ended || !room_for_line(store)) {
    read_all_lines(store, options, console);
    return;
  }

  InputSource source = open_input_source(input);
  ReadTuning read_tuning = tuning.read;
  read_tuning.batch_bytes =
      std::min(read_tuning.batch_bytes,
               tuning.batch_bytes_per_thread * static_cast<std::size_t>(pool.threads()));
  // A stream is read ahead by a thread of its own while the pool's threads store.
  BatchFeed feed(source, read_tuning, pool, pool.threads() > 1);
  Batch batch = feed.first();
  std::size_t carry = 0;  // an unfinished read from the batch before, in front of this one
  std::vector<Part> parts;
  std::vector<KeyStage> stages;

  for (;;) {
    const bool input_ends = batch.ends;
    char* data = batch.bytes - carry;
    const std::size_t size = carry + batch.size;
    plan_parts(data, size, tuning.part_bytes, pool.threads(), parts);
    if (stages.size() < parts.size()) stages.resize(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) parts[p].stage = &stages[p];

    std::size_t unfinished = size;  // where the batch's unfinished read begins
    if (pool.threads() == 1) {
      // One thread: each part is stored as it is measured, in order; the one that holds a line
      // that would stop the loop goes through the loop's own steps from its first line on.
      const Limits limits{store.table_capacity, store.string_space_size};
      for (Part& part : parts) {
        part.first_line = store.entry_count / 2;
        part.first_offset = store.next_free;
        // Each read of the part takes at most its bytes, a zero byte and the longest key.
        const auto reads = static_cast<std::int64_t>(part.end - part.begin) + 1;
        const std::int64_t space_end = store.next_free + reads * (kLineBufferBytes + 1);
        if (!widen_table_for(store, space_end) ||
            !commit_store(store, store.entry_count + 2 * reads, space_end)) {
          break;
        }
        const Written written = write_part(part, data, input_ends, options, line_table(store),
                                           store.string_space, &limits);
        if (written.stopped) {
          unfinished =
              store_one_by_one(store, options, console, data, part.begin, size, input_ends);
          break;
        }
        store.entry_count = 2 * written.line;
        store.next_free = written.offset;
        if (part.last) unfinished = written.unfinished;
      }
    } else {
      pool.run(parts.size(),
               [&](std::size_t p) { measure_part(parts[p], data, input_ends, options); });
      unfinished = parts.back().carry;
      // The parts in order, as long as none of them can stop the loop.
      std::size_t stored_parts = parts.size();
      std::int64_t line = store.entry_count / 2;
      std::int64_t offset = store.next_free;
      for (std::size_t p = 0; p < parts.size(); ++p) {
        Part& part = parts[p];
        if (part.stops || 2 * (line + part.lines) > store.table_capacity ||
            offset + part.bytes + kRoomCheck >= store.string_space_size) {
          stored_parts = p;
          break;
        }
        part.first_line = line;
        part.first_offset = offset;
        line += part.lines;
        offset += part.bytes;
      }
      if (!widen_table_for(store, offset) || !commit_store(store, 2 * line, offset)) break;
      const LineTable table = line_table(store);
      pool.run(stored_parts, [&](std::size_t p) {
        write_part(parts[p], data, input_ends, options, table, store.string_space, nullptr);
      });
      store.entry_count = 2 * line;
      store.next_free = offset;
      if (stored_parts < parts.size()) {
        unfinished = store_one_by_one(store, options, console, data, parts[stored_parts].begin,
                                      size, input_ends);
      }
    }
    if (options.stop_flag != 0 || store.commit_failed) break;
    if (input_ends) {
      store.reader.end_of_input = true;
      break;
    }
    // The unfinished read goes in front of the next batch.
    carry = size - unfinished;
    batch = feed.next(data + unfinished, carry);
  }
  close_input_source(source);
}

bool store_lines(LineStore& store, OptionState& options, Console& console, std::int64_t budget,
                 WorkPool& pool, const InputTuning& tuning) {
  if (!set_up_line_store(store, options, budget)) return false;
  read_lines_in_parallel(store, options, console, pool, tuning);
  return !store.commit_failed;
}

}  // namespace sort
