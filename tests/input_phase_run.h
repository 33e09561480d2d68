// The input phase of zarix run on its own, for the test and the fuzz target that hold the
// reading with threads against the one-line reader: both must leave the same store (counts,
// string space, table), the same messages and the same flags.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/plan/zarix_run.h"
#include "sort/store/input/input_phase.h"
#include "sort/store/lines/line_rules.h"
#include "sort/store/lines/store.h"
#include "tests/input_file.h"
#include "tests/line_block_seam.h"
#include "tests/memory_streams.h"
#include "tests/run_record.h"

namespace testing_support {

// Everything the input phase leaves behind.
struct InputPhaseOutcome {
  std::int64_t entry_count = 0;
  std::int64_t next_free = 0;
  std::int64_t written = 0;
  std::string space;                 // the bytes of string space it wrote
  std::vector<std::uint64_t> table;  // the entries, of either width
  std::string output;
  std::string errors;
  std::int16_t stop_flag = 0;
  bool fatal_reported = false;
  bool end_of_input = false;
  std::size_t input_taken = 0;  // bytes of the input read; may differ between the two readers
  // Each stored line as the sort and the output see it: its text, a zero byte, its key (read
  // as the readers read it). A file's texts lie in the file copy, so this is what such a run
  // and a copying one must agree on, where string space and the table's offsets differ.
  std::vector<std::string> lines;
};

inline bool operator==(const InputPhaseOutcome& a, const InputPhaseOutcome& b) {
  return a.entry_count == b.entry_count && a.next_free == b.next_free && a.written == b.written &&
         a.space == b.space && a.table == b.table && a.output == b.output && a.errors == b.errors &&
         a.stop_flag == b.stop_flag && a.fatal_reported == b.fatal_reported &&
         a.end_of_input == b.end_of_input;
}

// The lines of `store`, as InputPhaseOutcome::lines holds them.
inline std::vector<std::string> stored_lines(const sort::LineStore& store) {
  std::vector<std::string> lines;
  const sort::LineTable table = store.block.table();
  for (std::int64_t line = 0; line < table.lines; ++line) {
    const auto at = static_cast<std::size_t>(line);
    std::string text(sort::line_text(table, at), sort::text_length(table, at));
    text.push_back('\0');
    const sort::KeyView key = sort::key_view(table, at);
    for (std::size_t i = 0; i < key.length; ++i) {
      text.push_back(static_cast<char>(sort::key_byte(key, i)));
    }
    lines.push_back(text);
  }
  return lines;
}

inline std::ostream& operator<<(std::ostream& out, const InputPhaseOutcome& o) {
  return out << o.entry_count / 2 << " lines, next_free " << o.next_free << ", stop_flag "
             << o.stop_flag << ", end " << o.end_of_input << ", errors '" << o.errors << "'";
}

// The record of a run of the input phase, writing into `outcome`, with its options as parsed
// from the `count` arguments, the key window derived and the key form taken, the threads of
// `pool` (one thread where it is null) and the input phase's `tuning`.
struct PhaseRun {
  PhaseRun(InputPhaseOutcome& outcome, int count, char** arguments, sort::WorkPool* pool,
           const sort::InputTuning& tuning)
      : output(testing_support::output_to_text(outcome.output)),
        errors(testing_support::output_to_text(outcome.errors)),
        run(plan, pool != nullptr ? *pool : single, sort::Console{&output, &errors}) {
    plan.input = tuning;
    sort::parse_arguments(run.options, run.console, count, arguments);
    sort::derive_key_window(run.options, run.console);
    run.keys = sort::key_form(run.options);
  }
  PhaseRun(const PhaseRun&) = delete;
  PhaseRun& operator=(const PhaseRun&) = delete;

  // Writes out the messages and keeps the flags in `outcome`.
  void finish(InputPhaseOutcome& outcome) {
    platform::flush_output(output);
    platform::flush_output(errors);
    outcome.stop_flag = run.options.stop_flag;
    outcome.fatal_reported = run.console.fatal_reported;
  }

  platform::TextOutput output;
  platform::TextOutput errors;
  sort::ResourcePlan plan;
  sort::WorkPool single{1};
  sort::ZarixRun run;
};

// Parses the `count` arguments, derives the key window and runs the input phase over
// `text_input` in a block of `block_size` bytes: with the one-line reader when `pool` is null,
// else with the threads of `pool`. With `wide` the table has 64-bit entries from the start;
// `narrow_limit` is where the store widens it. Past the help screen or an argument error nothing
// is read (the help screen's key pause must not wait for a terminal).
inline InputPhaseOutcome run_input_phase_on(
    int count, char** arguments, platform::TextInput& text_input, std::int64_t block_size,
    sort::WorkPool* pool, const sort::InputTuning& tuning = {}, bool wide = false,
    std::int64_t narrow_limit = sort::kLargestNarrowOffset) {
  InputPhaseOutcome outcome;
  PhaseRun phase(outcome, count, arguments, pool, tuning);
  sort::ZarixRun& run = phase.run;
  if (run.options.stop_flag != 0) {
    phase.finish(outcome);
    return outcome;
  }

  std::vector<char> block(static_cast<std::size_t>(block_size) + 16, '\0');
  run.console.input = &text_input;
  sort::LineStore store;
  store.reader.input = &text_input;
  split_store(store, run, block.data(), block_size);
  sort::LineBlockSeam::set_narrow_limit(store.block, narrow_limit);
  std::vector<std::uint64_t> wide_table;
  if (wide) {
    wide_table.resize(static_cast<std::size_t>(
        std::max<std::int64_t>(block_figures(store.block).table_capacity, 0)));
    sort::LineBlockSeam::use_wide_table(store.block, wide_table.data());
  }
  if (pool == nullptr) {
    sort::read_all_lines(store, run);
  } else {
    sort::read_input(store, run);
  }
  phase.finish(outcome);

  const sort::LineBlockSeam::Figures stored = block_figures(store.block);
  outcome.entry_count = stored.entry_count;
  outcome.next_free = stored.next_free;
  outcome.written = stored.written;
  if (stored.string_space != nullptr && stored.next_free > 0) {
    outcome.space.assign(stored.string_space, static_cast<std::size_t>(stored.next_free));
  }
  const sort::LineTable table = store.block.table();
  for (std::int64_t entry = 0; entry < stored.entry_count; ++entry) {
    outcome.table.push_back(sort::table_entry(table, static_cast<std::size_t>(entry)));
  }
  outcome.end_of_input = store.block.input_ended();
  outcome.input_taken = platform::TestStreams::bytes_taken(text_input);
  outcome.lines = stored_lines(store);
  // The block stays the caller's own; a table widened during the run is released.
  sort::release_line_store(store);
  return outcome;
}

// run_input_phase_on over the bytes of `input`.
inline InputPhaseOutcome run_input_phase(int count, char** arguments, std::string_view input,
                                         std::int64_t block_size, sort::WorkPool* pool,
                                         const sort::InputTuning& tuning = {}, bool wide = false,
                                         std::int64_t narrow_limit = sort::kLargestNarrowOffset) {
  platform::TextInput text_input = testing_support::input_from_text(input, 64);
  return run_input_phase_on(count, arguments, text_input, block_size, pool, tuning, wide,
                            narrow_limit);
}

// The whole input phase (store_lines, in a block claimed for a budget of `block_size` + 1024
// bytes) over the bytes of `input` in a file of their own on standard input, which the run
// reads into its file copy: only counts, lines, messages and flags are filled in. The file is
// read with the threads of `pool` however small it is.
inline InputPhaseOutcome run_input_phase_on_file(int count, char** arguments,
                                                 std::string_view input, std::int64_t block_size,
                                                 sort::WorkPool& pool,
                                                 const sort::InputTuning& tuning = {}) {
  InputPhaseOutcome outcome;
  sort::InputTuning shared = tuning;
  shared.shared_file_bytes = 0;
  PhaseRun phase(outcome, count, arguments, &pool, shared);
  sort::ZarixRun& run = phase.run;
  phase.plan.budget = block_size + sort::kBlockReserve;
  if (run.options.stop_flag == 0) {
    const InputFile file{std::string(input)};
    if (file.fd < 0 || ::lseek(file.fd, 0, SEEK_SET) != 0) {
      outcome.errors = "the input file could not be made";
      return outcome;
    }
    platform::TextInput text_input = platform::input_from_stream(file.fd);
    run.console.input = &text_input;
    sort::LineStore store;
    if (sort::store_lines(store, run)) {
      const sort::LineBlockSeam::Figures stored = block_figures(store.block);
      outcome.entry_count = stored.entry_count;
      outcome.next_free = stored.next_free;
      outcome.end_of_input = store.block.input_ended();
      outcome.lines = stored_lines(store);
    }
    sort::release_line_store(store);
  }
  phase.finish(outcome);
  return outcome;
}

}  // namespace testing_support
