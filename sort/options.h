// The command line of zarix: the argument parser, the key window and the help screen.
#pragma once

#include "sort/messages.h"
#include "sort/option_state.h"

namespace sort {

// Walks `arguments` (those after the program's name, in order; their text may be changed in
// place) and fills the option state. Stops after the first argument that leaves stop_flag set.
void parse_arguments(OptionState& options, Console& console, int count, char** arguments);

// Turns the column and width arguments into key_start and key_width, with the range checks.
void derive_key_window(OptionState& options, Console& console);

}  // namespace sort
