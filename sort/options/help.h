// The help screen of zarix: two pages on standard output with a one-key pause between them.
#pragma once

#include "sort/state/messages.h"

namespace sort {

// Writes the banner, the first page and the prompt to standard output, flushes it, waits for
// one key, then writes the second page and the closing block. On a terminal the key is read
// without echo and without waiting for Enter; from redirected input one byte is taken (none
// at the end of the input). The key is not used.
void show_help(Console& console);

}  // namespace sort
