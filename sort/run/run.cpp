#include "sort/run/run.h"

#include <cstdint>

#include "common/finish_streams.h"
#include "platform/platform.h"
#include "platform/stream_buffers.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/plan/memory_budget.h"
#include "sort/plan/zarix_run.h"
#include "sort/state/messages.h"
#include "sort/store/input/input_phase.h"
#include "sort/store/lines/line_rules.h"
#include "sort/store/lines/store.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/output/write_keys.h"
#include "sort/store/output/write_ordered.h"
#include "sort/store/pool/hand_back.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

namespace {

// The options: the arguments fill the option state, the key window is derived from them (also
// when they stopped the run), and the key form is taken from the window.
void take_options(ZarixRun& run, int count, char** arguments) {
  parse_arguments(run.options, run.console, count, arguments);
  derive_key_window(run.options, run.console);
  run.keys = key_form(run.options);
}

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

// The release of the block. After a large run the threads hand its pages back first, so that
// the release, in this thread, finds little left to free.
void release_lines(LineStore& store, WorkPool& pool) {
  BlockPages pages[3];
  for (int k = store.block.written_pages(pages) - 1; k >= 0; --k) {
    hand_back_pages(pool, pages[k].memory, pages[k].offset, pages[k].size);
  }
  release_line_store(store);
}

// The streams' end and the exit status. A read error ends the input as its end does, so the
// lines before it were sorted and written; it is reported when the run came that far, that is,
// when no message stopped it.
int finish_run(ZarixRun& run) {
  platform::TextOutput& output = *run.console.output;
  platform::TextOutput& errors = *run.console.errors;
  const bool input_read = run.options.stop_flag != 0 ||
                          common::finish_input(*run.console.input, output, errors, "zarix");
  if (!common::finish_output(output, errors, "zarix")) return kStopped;
  return run.console.fatal_reported || !input_read ? kStopped : kSorted;
}

}  // namespace

int run_zarix(int count, char** arguments, const ResourcePlan& plan, platform::TextInput& input,
              platform::TextOutput& output, platform::TextOutput& errors) {
  // One pool of threads serves the whole run: reading, sorting and writing. Its threads start
  // when a phase first shares its work out, as far as what the process has left then holds
  // them. A phase whose work is small does it alone, with a pool of one thread.
  WorkPool pool(plan.threads, plan.thread_costs);
  ZarixRun run(plan, pool, Console{&output, &errors, &input});

  take_options(run, count, arguments);
  LineStore store;
  if (!store_lines(store, run)) {
    release_line_store(store);
    return abnormal_termination(run.console);
  }
  if (run.options.stop_flag == 0) {
    const LineTable table = store.block.table();
    // Small inputs are sorted and written by one thread: waking the others would cost more
    // than it saves.
    WorkPool single(1);
    WorkPool& shared = sort_threads(plan.sort, pool.threads(), table.lines) > 1 ? pool : single;
    OrderedLines ordered = order_lines(table, run.options.reverse_all, shared, plan.sort);
    if (plan.show_keys) {
      write_lines_with_keys(ordered, output);
    } else {
      write_ordered_lines(ordered, output, shared, plan.output);
    }
  }
  release_lines(store, pool);
  return finish_run(run);
}

int zarix_main(int argc, char** argv) {
  platform::prepare_standard_streams();
  platform::TextOutput errors = platform::output_to_stream(platform::kErrorStream, 4096);
  const char* memory_text = platform::setting("ZARIX_MEMORY");
  const char* threads_text = platform::setting("ZARIX_THREADS");
  const bool show_keys = shows_keys(platform::setting("ZARIX_DEBUG"));
  // The streams' buffers first, so that what is left is what remains beside them. A pipe on
  // standard input is asked to hold more, so that its writer runs ahead.
  platform::enlarge_pipe(platform::kInputStream);
  const platform::StreamBuffers buffers = platform::standard_stream_buffers();
  platform::TextInput input = platform::input_from_stream(platform::kInputStream, buffers.input);
  platform::TextOutput output = platform::output_to_stream(platform::kOutputStream, buffers.output);
  const platform::MemoryLeft left = platform::memory_left(kLargestBudget);
  // Under a limit on its address space the threads share one allocation area, so that each
  // reserves no more than its stack there.
  if (left.address_space < kLargestBudget) platform::share_allocation_area();
  MachineFacts machine;
  machine.memory = left.memory;
  machine.address_space = left.address_space;
  machine.data = left.data;
  machine.hardware_threads = platform::usable_processors();
  machine.stack_bytes = platform::thread_stack_bytes();
  machine.area_bytes = platform::allocation_area_bytes();
  ResourcePlan plan;
  if (!work_out_plan(memory_text, threads_text, machine, plan)) {
    platform::put_text(errors, "zarix: invalid ZARIX_MEMORY value '");
    platform::put_text(errors, memory_text);
    platform::put_text(errors, "'\n");
    platform::flush_output(errors);
    return kBadSetting;
  }
  plan.show_keys = show_keys;
  return run_zarix(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), plan, input, output, errors);
}

}  // namespace sort
