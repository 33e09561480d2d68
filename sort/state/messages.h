// The banner and the messages of zarix. Every fatal error and warning goes to the error stream
// behind its own copy of the banner; pending standard output is written first, so that on a
// shared console the texts keep the order in which they were produced.
#pragma once

#include <string_view>

#include "platform/text_stream.h"
#include "sort/state/option_state.h"

namespace sort {

// The streams of one run, and whether a fatal error was reported (for the exit status; the
// help screen sets stop_flag too, but is no failure). `input` is standard input, which the
// help screen's pause takes its key from; null when there is none.
struct Console {
  platform::TextOutput* output = nullptr;
  platform::TextOutput* errors = nullptr;
  platform::TextInput* input = nullptr;
  bool fatal_reported = false;
};

// Writes the banner block to `stream`.
void write_banner(platform::TextOutput& stream);

// Flushes standard output, then writes the banner, `text` and `argument` and "\n" to the error
// stream, sets stop_flag and records the failure.
void report_fatal(Console& console, OptionState& options, std::string_view text,
                  std::string_view argument = {});

// Flushes standard output, then writes the banner, `text`, `argument` and " IGNORED\n" to the
// error stream. stop_flag is left as it is.
void report_warning(Console& console, std::string_view text, std::string_view argument);

// Flushes standard output, then writes `text` alone to the error stream (the one message
// without a banner: the line-length message), sets stop_flag and records the failure.
void report_plain_fatal(Console& console, OptionState& options, std::string_view text);

}  // namespace sort
