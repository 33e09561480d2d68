// The argument pass of quilmard. Every argument is looked at, from the first to the last, also
// after a help option or a rejected one, so the help texts and messages come out in argument
// order and a later option overrides an earlier one that sets the same value.
//
// An argument is an option when it begins with '/' or '-'; its second character is the letter
// and the rest is ignored, except the number after X and x. Anything else, the empty argument
// included, is skipped without a message.
//   H, h   help text on standard output; stop_run
//   K      mark_id_line and pass_id_line     k     pass_id_line
//   R, r   filtering and strip_marker        S, s  shorten_id_line
//   X      filtering off, then as x
//   x      the number after the letter into cut_column ("/X" alone keeps it; "/x0x50" gives 80)
//   other  the unrecognized-option message on the error stream, also for '/' alone; stop_run
#pragma once

#include "dirclean/options.h"
#include "platform/text_stream.h"

namespace dirclean {

// The streams of one run, and whether an option was rejected (for the exit status: help sets
// stop_run too, but is no failure).
struct Console {
  platform::TextOutput* output = nullptr;
  platform::TextOutput* errors = nullptr;
  bool option_rejected = false;
};

void parse_arguments(Options& options, Console& console, int count, const char* const* arguments);

// Writes the help text, with the current cut_column in it, to `stream`.
void write_help(const Options& options, platform::TextOutput& stream);

}  // namespace dirclean
