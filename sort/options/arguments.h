// The argument parser of zarix.
#pragma once

#include "sort/state/messages.h"
#include "sort/state/option_state.h"

namespace sort {

// Walks `arguments` (those after the program's name, in order; their text may be changed in
// place) and fills the option state. Stops after the first argument that leaves stop_flag set.
void parse_arguments(OptionState& options, Console& console, int count, char** arguments);

}  // namespace sort
