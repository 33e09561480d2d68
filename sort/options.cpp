#include "sort/options.h"

namespace sort {

// The command line is not read yet: the option state keeps its initial values.
void parse_arguments(OptionState&, Console&, int, char**) {}

void derive_key_window(OptionState&, Console&) {}

}  // namespace sort
