// The run of quilmard: the argument pass, then, unless it showed help or rejected an option,
// the filter pass over the whole input; standard output is written out at the end.
#pragma once

#include "platform/text_stream.h"

namespace dirclean {

enum ExitStatus : int {
  kFiltered = 0,  // the listing was filtered, or the help text was shown
  kFailed = 1,    // an option was rejected, or standard input could not be read or standard
                  // output written
};

// Runs quilmard once over `arguments` (those after the program's name).
int run_quilmard(int count, const char* const* arguments, platform::TextInput& input,
                 platform::TextOutput& output, platform::TextOutput& errors);

// What main does: runs on the standard streams.
int quilmard_main(int argc, char** argv);

}  // namespace dirclean
