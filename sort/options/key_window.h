// The key window of zarix: the columns of each line that the line store cuts out for its key.
#pragma once

#include "sort/state/messages.h"
#include "sort/state/option_state.h"

namespace sort {

// Turns the column and width arguments into key_start and key_width, with the range checks.
// Runs after the parser, also when it stopped; every check runs and reports on its own.
void derive_key_window(OptionState& options, Console& console);

}  // namespace sort
