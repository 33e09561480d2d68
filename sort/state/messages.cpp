/*
 * Puts the program's texts on its two streams: a report drains standard output, writes its parts
 * to the error stream and flushes that. The fatal reports only record the failure and return, so
 * stopping is left to their callers.
 */
#include "sort/state/messages.h"

#include "generated/version.h"

namespace sort {

void write_banner(platform::TextOutput& stream) {
  // ZARIX_VERSION has to be a string literal, since the compiler joins it with its neighbours into
  // one text.
  platform::put_text(stream,
                     "\n"
                     "ZARIX " ZARIX_VERSION
                     ", sorts the lines of its standard input by a key.\n"
                     "The key is a column window of each line, or up to eight of its fields.\n"
                     "Fields can be read as clock times, dates or signed numbers,\n"
                     "and each can be reversed, upper-cased and padded to a width.\n"
                     "Type zarix /H for the options.\n"
                     "\n");
}

namespace {

void begin_message(Console& console) {
  platform::flush_output(*console.output);
  write_banner(*console.errors);
}

void end_message(Console& console, std::string_view text, std::string_view argument,
                 std::string_view tail) {
  platform::put_text(*console.errors, text);
  platform::put_text(*console.errors, argument);
  platform::put_text(*console.errors, tail);
  platform::flush_output(*console.errors);
}

}  // namespace

void report_fatal(Console& console, OptionState& options, std::string_view text,
                  std::string_view argument) {
  begin_message(console);
  end_message(console, text, argument, "\n");
  options.stop_flag = -1;
  console.fatal_reported = true;
}

void report_warning(Console& console, std::string_view text, std::string_view argument) {
  begin_message(console);
  // The tail begins with a blank because nothing else separates it from the argument.
  end_message(console, text, argument, " IGNORED\n");
}

void report_plain_fatal(Console& console, OptionState& options, std::string_view text) {
  platform::flush_output(*console.output);
  // With argument and tail empty, the text goes out exactly as given, so any line end must be part
  // of it.
  end_message(console, text, {}, {});
  options.stop_flag = -1;
  console.fatal_reported = true;
}

}  // namespace sort
