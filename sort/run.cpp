#include "sort/run.h"

#include <cstring>
#include <limits>

#include "common/finish_output.h"
#include "common/prefetch.h"
#include "platform/platform.h"
#include "sort/fast_sort.h"
#include "sort/memory_budget.h"
#include "sort/messages.h"
#include "sort/options.h"
#include "sort/store.h"
#include "sort/work_pool.h"

namespace sort {

namespace {

// The memory block could not be claimed: the program ends at once, pending standard output
// is not written.
int abnormal_termination(Console& console) {
  platform::discard_output(*console.output);
  write_banner(*console.errors);
  platform::put_text(*console.errors, "FATAL ERROR: UNABLE TO ALLOCATE MEMORY\n");
  platform::flush_output(*console.errors);
  // This line end is carriage return and line feed on every system.
  platform::put_untranslated(*console.errors, "Abnormal program termination\r\n");
  platform::flush_output(*console.errors);
  return kNoMemory;
}

void write_lines(const LineTable& table, platform::TextOutput& output) {
  // Once sorted, the texts are read out of order: each one is asked for a few lines ahead,
  // its first two cache lines (which hold most texts whole).
  constexpr std::size_t kAheadLines = 16;
  const auto lines = static_cast<std::size_t>(table.lines);
  for (std::size_t line = 0; line < lines && output.error == 0; ++line) {
    if (line + kAheadLines < lines) {
      const char* ahead = line_text(table, line + kAheadLines);
      common::prefetch(ahead);
      common::prefetch(ahead + 64);
    }
    platform::put_bytes(output, line_text(table, line), text_length(table, line));
    platform::put_bytes(output, "\n", 1);
  }
}

}  // namespace

int run_zarix(int count, char** arguments, std::int64_t budget, platform::TextInput& input,
              platform::TextOutput& output, platform::TextOutput& errors) {
  OptionState options;
  Console console{&output, &errors};
  console.input = &input;
  LineStore store;
  store.reader.input = &input;
  // One pool of threads serves the whole run: the sort takes as many as the setting allows.
  WorkPool pool(sort_threads(std::numeric_limits<std::int32_t>::max()));

  parse_arguments(options, console, count, arguments);
  derive_key_window(options, console);
  if (!store_lines(store, options, console, budget, pool)) return abnormal_termination(console);
  if (options.stop_flag == 0) {
    const LineTable table = line_table(store);
    WorkPool single(1);
    const int threads = sort_threads(static_cast<std::int32_t>(table.lines));
    fast_sort(table, options.reverse_all, threads > 1 ? pool : single);
    write_lines(table, output);
  }
  release_line_store(store);

  if (!common::finish_output(output, errors, "zarix")) return kStopped;
  return console.fatal_reported ? kStopped : kSorted;
}

int zarix_main(int argc, char** argv) {
  platform::prepare_standard_streams();
  platform::TextOutput errors = platform::output_to_stream(platform::kErrorStream, 4096);
  const char* setting = platform::setting("ZARIX_MEMORY");
  std::int64_t budget = 0;
  if (!memory_budget(setting, budget)) {
    platform::put_text(errors, "zarix: invalid ZARIX_MEMORY value '");
    platform::put_text(errors, setting);
    platform::put_text(errors, "'\n");
    platform::flush_output(errors);
    return kBadSetting;
  }
  platform::TextInput input = platform::input_from_stream(platform::kInputStream);
  platform::TextOutput output = platform::output_to_stream(platform::kOutputStream);
  return run_zarix(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), budget, input, output,
                   errors);
}

}  // namespace sort
