#include "sort/run/run.h"

#include <cstdint>

#include "common/finish_streams.h"
#include "platform/platform.h"
#include "platform/stream_buffers.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/options/messages.h"
#include "sort/run/memory_budget.h"
#include "sort/store/input/input_phase.h"
#include "sort/store/lines/store.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/output/write_keys.h"
#include "sort/store/output/write_ordered.h"
#include "sort/store/pool/hand_back.h"
#include "sort/store/pool/work_pool.h"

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

}  // namespace

int run_zarix(int count, char** arguments, const RunSettings& settings, platform::TextInput& input,
              platform::TextOutput& output, platform::TextOutput& errors) {
  OptionState options;
  Console console{&output, &errors, &input};
  LineStore store;
  store.reader.input = &input;
  // One pool of threads serves the whole run: reading, sorting and writing. Its threads start
  // when a phase first shares its work out, as far as the room then holds them. A phase whose
  // work is small does it alone, through `single`, which starts no thread.
  WorkPool pool(settings.threads, settings.thread_costs);
  WorkPool single(1);

  parse_arguments(options, console, count, arguments);
  derive_key_window(options, console);
  // A small file is read and stored by one thread (the system's size as the run starts; a file
  // that grows is still read to its end).
  const std::int64_t file_left = platform::file_bytes_left(input);
  WorkPool& input_pool =
      file_left >= 0 && file_left < settings.input.shared_file_bytes ? single : pool;
  if (!store_lines(store, options, console, settings.budget, input_pool,
                   tuning_for_file(settings.input, file_left))) {
    release_line_store(store);
    return abnormal_termination(console);
  }
  if (options.stop_flag == 0) {
    const LineTable table = line_table(store);
    // Small inputs are sorted and written by one thread: waking the others would cost more
    // than it saves.
    WorkPool& shared = sort_threads(settings.sort, pool.threads(), table.lines) > 1 ? pool : single;
    OrderedLines ordered = order_lines(table, options.reverse_all, shared, settings.sort);
    if (settings.show_keys) {
      write_lines_with_keys(ordered, output);
    } else {
      write_ordered_lines(ordered, output, shared, settings.output);
    }
  }
  // After a large run the threads hand the block's pages back, so that its release, in this
  // thread, finds little left to free.
  BlockStretch stretches[3];
  for (int k = written_stretches(store.block, stretches) - 1; k >= 0; --k) {
    hand_back_pages(pool, stretches[k].memory, stretches[k].offset, stretches[k].size);
  }
  release_line_store(store);

  // A read error ends the input as its end does, so the lines before it were sorted and
  // written; it is reported when the run came that far, that is, when no message stopped it.
  const bool input_read =
      options.stop_flag != 0 || common::finish_input(input, output, errors, "zarix");
  if (!common::finish_output(output, errors, "zarix")) return kStopped;
  return console.fatal_reported || !input_read ? kStopped : kSorted;
}

int zarix_main(int argc, char** argv) {
  platform::prepare_standard_streams();
  platform::TextOutput errors = platform::output_to_stream(platform::kErrorStream, 4096);
  const char* memory_text = platform::setting("ZARIX_MEMORY");
  const char* threads_text = platform::setting("ZARIX_THREADS");
  const bool show_keys = shows_keys(platform::setting("ZARIX_DEBUG"));
  // The streams' buffers first, so that the room is what is left beside them. A pipe on
  // standard input is asked to hold more, so that its writer runs ahead.
  platform::enlarge_pipe(platform::kInputStream);
  const platform::StreamBuffers buffers = platform::standard_stream_buffers();
  platform::TextInput input = platform::input_from_stream(platform::kInputStream, buffers.input);
  platform::TextOutput output = platform::output_to_stream(platform::kOutputStream, buffers.output);
  const platform::Room room = platform::available_room(kLargestBudget);
  // Under a limit on its address space the threads share one allocation area, so that each
  // reserves no more than its stack there.
  if (room.address_space < kLargestBudget) platform::share_allocation_area();
  MachineFacts machine;
  machine.memory = room.memory;
  machine.address_space = room.address_space;
  machine.data = room.data;
  machine.hardware_threads = platform::usable_processors();
  machine.stack_bytes = platform::thread_stack_bytes();
  machine.area_bytes = platform::allocation_area_bytes();
  RunSettings settings;
  if (!work_out_settings(memory_text, threads_text, machine, settings)) {
    platform::put_text(errors, "zarix: invalid ZARIX_MEMORY value '");
    platform::put_text(errors, memory_text);
    platform::put_text(errors, "'\n");
    platform::flush_output(errors);
    return kBadSetting;
  }
  settings.show_keys = show_keys;
  return run_zarix(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), settings, input, output,
                   errors);
}

}  // namespace sort
