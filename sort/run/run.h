// The main sequence of zarix.
#pragma once

#include <cstdint>

#include "platform/text_stream.h"
#include "sort/plan/resource_plan.h"

namespace sort {

enum ExitStatus : int {
  kSorted = 0,      // sorted and written, or the help screen
  kStopped = 1,     // a fatal error stopped the run, or standard input could not be read or
                    // standard output written
  kBadSetting = 2,  // ZARIX_MEMORY is malformed
  kNoMemory = 3,    // the memory block could not be claimed
};

// Runs zarix once over `arguments` (those after the program's name; their text may be changed
// in place) with the memory budget, threads and buffers of `plan`. Everything is written to
// `output` and `errors`, standard output flushed at the end.
int run_zarix(int count, char** arguments, const ResourcePlan& plan, platform::TextInput& input,
              platform::TextOutput& output, platform::TextOutput& errors);

// What main does: reads ZARIX_MEMORY, ZARIX_THREADS and ZARIX_DEBUG once and works out the run's
// plan (an invalid ZARIX_MEMORY ends the program here), then runs on the standard streams.
int zarix_main(int argc, char** argv);

}  // namespace sort
