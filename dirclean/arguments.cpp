/*
 * Turns the command-line arguments into option fields and writes the help text and the rejection
 * messages on the way. The loop passes each argument that begins with '/' or '-' to a switch on
 * its second character, which changes the caller's Options or writes to the streams in Console at
 * once. Options therefore act in the order given: help shows the cut column reached so far, and a
 * rejected option does not stop the arguments after it.
 */
#include "dirclean/arguments.h"

#include <cstdio>

#include "common/int_reader.h"
#include "generated/version.h"

namespace dirclean {

namespace {

// The banner line; the message for a rejected option spells the name QUILMERD.
void write_banner_line(platform::TextOutput& stream, const char* name) {
  platform::put_text(stream, "\n ");
  platform::put_text(stream, name);
  platform::put_text(stream,
                     " - version " ZARIX_VERSION ", keeps the file lines of a directory listing\n");
}

// Standard output is written out first, so that on a shared console the message lands after
// everything produced before it.
void report_unrecognized(Console& console, Options& options, const char* argument) {
  platform::flush_output(*console.output);
  write_banner_line(*console.errors, "QUILMERD");
  platform::put_text(*console.errors, "\n ERROR: UNRECOGNIZED COMMAND: ");
  platform::put_text(*console.errors, argument);
  platform::put_text(*console.errors, "\n");
  // Written out at once, so that the order holds in both directions: for "/Z /H -" the flush of
  // standard output at '-' would otherwise put the help text ahead of the message for /Z.
  platform::flush_output(*console.errors);
  options.stop_run = -1;
  console.option_rejected = true;
}

void apply_option(Options& options, Console& console, const char* argument) {
  // For a one-character argument this points just past the zero byte, so it may be read only in
  // cases where argument[1] is a letter.
  const char* rest = argument + 2;
  switch (argument[1]) {
    case 'H':
    case 'h':
      options.stop_run = -1;
      write_help(options, *console.output);
      break;
    case 'K':
      options.mark_id_line = -1;
      options.pass_id_line = -1;
      break;
    case 'k':
      options.pass_id_line = -1;
      break;
    case 'R':
    case 'r':
      // Filtering goes back on here, so the order matters: "/X80 /R" filters and cuts at 80, while
      // "/R /X80" only cuts.
      options.filtering = -1;
      options.strip_marker = -1;
      break;
    case 'S':
    case 's':
      options.shorten_id_line = -1;
      break;
    case 'X':
      options.filtering = 0;
      common::read_integer16(rest, options.cut_column);
      break;
    case 'x':
      common::read_integer16(rest, options.cut_column);
      break;
    default:  // also the zero byte of a one-character argument
      report_unrecognized(console, options, argument);
      break;
  }
}

}  // namespace

void parse_arguments(Options& options, Console& console, int count, const char* const* arguments) {
  for (int index = 0; index < count; ++index) {
    const char* argument = arguments[index];
    // The empty argument has its zero byte at position 0 and is skipped here, so apply_option can
    // count on argument[1] being readable.
    if (argument[0] != '/' && argument[0] != '-') continue;
    apply_option(options, console, argument);
  }
}

void write_help(const Options& options, platform::TextOutput& stream) {
  write_banner_line(stream, "QUILMARD");
  platform::put_text(
      stream,
      "\n A filter to remove all but the listing lines from the output of the\n"
      " DOS DIR command.  It accepts two switches, the /H or /h that got you this\n"
      " and /K or /k which causes it to pass the line that identifies the directory.\n"
      " /K adds ! ! to the start of the line so that it will often sort as the first line\n"
      " /k just passes the line.  This program is intended for use in pipes, as:\n"
      " dir | quilmard /K | zarix /$2.3 /$1 > dirfile <Enter>\n"
      " The program also truncates lines. /X{number} causes it to accept all lines up to\n");
  char number[8];  // "-32768" and a zero byte
  std::snprintf(number, sizeof number, "%d", static_cast<int>(options.cut_column));
  platform::put_text(stream, number);
  platform::put_text(
      stream,
      " characters and cut them off at the given column.  /x does the same except that\n"
      " it does not override the normal filters or truncate the directory name line.\n"
      " /R or /r will remove the ! ! marker from /K and is compatable with /X, but none of the\n"
      " other switches.  /S or /s will shorten the ID line to just the path.\n"
      " quilmard " ZARIX_VERSION ", end of help.\n");
}

}  // namespace dirclean
