/*
 * Runs the argument parser against streams in memory and builds the texts that tests compare its
 * results with. parse_options collects options, output and errors in one OptionRun; describe turns
 * the options into text, and banner, fatal and warning build the expected error output.
 * expect_help_screen consumes a captured help screen from front to back, each check starting where
 * the one before it stopped. Expected texts are written with plain line feeds and go through
 * line_ends before they are compared.
 */
#include "tests/option_run.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/text_stream.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/state/messages.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace testing_support {

OptionRun parse_options(std::vector<std::string> arguments, bool derive, std::string_view input) {
  OptionRun run;
  run.arguments = std::move(arguments);
  std::vector<char*> pointers;
  // The pointers lead into the strings that run owns, so they are taken after the move, and what
  // the parser writes through them shows up in run.arguments. The vector must not grow or its
  // strings be reassigned while the parser uses them.
  for (std::string& argument : run.arguments) pointers.push_back(argument.data());
  platform::TextInput in = testing_support::input_from_text(input);
  platform::TextOutput out = testing_support::output_to_text(run.output);
  platform::TextOutput err = testing_support::output_to_text(run.errors);
  sort::Console console{&out, &err, &in};
  sort::parse_arguments(run.options, console, static_cast<int>(pointers.size()), pointers.data());
  // Works on the options the parser has just filled, so it has to come second. It shares the
  // console, so its messages land in the same captures.
  if (derive) sort::derive_key_window(run.options, console);
  // The streams hold text in their own buffers; without these flushes, run.output and run.errors
  // could lack the tail of what was written.
  platform::flush_output(out);
  platform::flush_output(err);
  run.fatal_reported = console.fatal_reported;
  return run;
}

// The banner comes from the product's own write_banner, so the messages built on it check only the
// text behind the banner independently.
std::string banner() {
  std::string text;
  platform::TextOutput out = testing_support::output_to_text(text);
  sort::write_banner(out);
  platform::flush_output(out);
  return text;
}

std::string fatal(std::string_view text, std::string_view argument) {
  // banner() is already as a stream writes it, so only the message goes through line_ends. Nothing
  // is put between text and argument: "BAD: " and "/Q" give "BAD: /Q", so text must bring its own
  // blank.
  return banner() + line_ends(std::string(text) + std::string(argument) + "\n");
}

std::string warning(std::string_view text, std::string_view argument) {
  return banner() + line_ends(std::string(text) + std::string(argument) + " IGNORED\n");
}

namespace {

void add(std::string& text, const char* name, long value) {
  text += name;
  text += '=';
  text += std::to_string(value);
  text += '\n';
}

// Each entry gets a blank in front: entries 3 and 1 under the name "sort_fields" give
// "sort_fields= 3 1", and an empty list leaves nothing after the equals sign.
void add_list(std::string& text, const char* name, const sort::FieldList& list) {
  text += name;
  text += '=';
  for (std::int16_t entry : list) text += ' ' + std::to_string(entry);
  text += '\n';
}

}  // namespace

// The fixed order and the name on each line let two states be compared as plain strings. A field
// added to OptionState needs a line here, or a difference in it would go unnoticed.
std::string describe(const sort::OptionState& o) {
  std::string text;
  add(text, "stop_flag", o.stop_flag);
  add(text, "keep_case", o.keep_case);
  add(text, "reverse_all", o.reverse_all);
  add(text, "right_justify", o.right_justify);
  add(text, "left_justify", o.left_justify);
  add(text, "column_first", o.column_first);
  add(text, "column_second", o.column_second);
  add(text, "width_arg", o.width_arg);
  add(text, "key_start", o.key_start);
  add(text, "key_width", o.key_width);
  add_list(text, "sort_fields", o.sort_fields);
  add(text, "field_last", o.field_last);
  add_list(text, "field_width", o.field_width);
  add_list(text, "field_decimals", o.field_decimals);
  add_list(text, "time_fields", o.time_fields);
  add(text, "time_last", o.time_last);
  add_list(text, "date_fields", o.date_fields);
  add(text, "date_last", o.date_last);
  add(text, "date_order_flag", o.date_order_flag);
  add_list(text, "numeric_fields", o.numeric_fields);
  add(text, "numeric_last", o.numeric_last);
  add_list(text, "reverse_fields", o.reverse_fields);
  add(text, "reverse_last", o.reverse_last);
  add_list(text, "fold_fields", o.fold_fields);
  add(text, "fold_last", o.fold_last);
  text += "current_year_text=";
  // Appends up to the first null character, so bytes behind the terminator do not take part in a
  // comparison.
  text.append(o.current_year_text.data());
  text += '\n';
  add(text, "bytes_per_entry_a", o.bytes_per_entry_a);
  add(text, "bytes_per_entry_b", o.bytes_per_entry_b);
  return text;
}

}  // namespace testing_support

namespace testing_support {

namespace {

// Ends in the prompt with a blank and no line feed, so the second page continues on the same line.
constexpr std::string_view kHelpFirstPage =
    "\nSyntax: zarix {options} < {source file} > {destination file}\n"
    "\n                        OPTIONS:\n"
    "         /+{number}       - Starting column for sort\n"
    "         /{number}        - Width of field to sort in columns\n"
    "  or     /+{number}       - Ending column of field.\n"
    "         /${number}       - The number of the field to sort\n"
    "         /B or /b         - Accept blank lines\n"
    "         /C or /c         - Case insensitive sort\n"
    "         /H or /h         - This HELP screen\n"
    "         /R or /r         - Reverse sort\n"
    " /T{number} or /t{number} - Treat given field as a time field.\n"
    "\n Press any key to continue ";

// Compared byte for byte, wording and blanks included, such as the one before the line feed after
// "reverse".
constexpr std::string_view kHelpSecondPage =
    " None of these arguments is required; if none is given, the sort will be\n"
    " made on the entire line.  If there are two arguments in the form /+{number},\n"
    " the smaller number will be taken as the starting column and the larger as\n"
    " the ending column.  If there is only one, it is the starting column.\n"
    " Bare numbers after a slash (or -) define the width of the field on which the\n"
    " will be performed.  /${number} specifies the number of the field, 1 for first,\n"
    " that will be sorted.  These fields are parsed with sscanf() and must be white\n"
    " space delimited, but need not be in fixed columns.  The limit is 10.\n"
    " Conflicting arguments generate warning messages and are ignored.\n"
    " The program can accommodate files that are up to 750 lines long.\n"
    " Line length is limited to eighty characters.  Sorting is by ASCII character\n"
    " number unless the C or c switch is used, in which case the sort is based on\n"
    " the upper case equivalents of lower case letters.\n"
    " Negative arguments are taken as positive.\n"
    " If a $ argument is contains a decimal point, the field number is the part on the left,\n"
    " and the field will be right justified in a field of width equal to the number to the\n"
    " right of the point.  This is useful for sorting columns of numbers.\n"
    " Time fields are sorted as if they were in 24 hr format from 0000 to 2400.\n"
    " If an R is followed by a number, the field with that number will be reverse \n"
    " sorted, if selected by a $, T, or t command.  If there is a master R command,\n"
    " the given field will be normal sorted while everything else that is selected\n"
    " will be reverse sorted.\n";

// Splits off the text up to and including the next line feed.
std::string take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  // From "a\nb" the first call takes "a\n" (end 1, length 2) and the second takes "b", as no line
  // feed is left. On empty text the result is an empty string, which fails a comparison with a
  // line end.
  const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
  std::string line(text.substr(0, length));
  text.remove_prefix(length);
  return line;
}

}  // namespace

void expect_help_screen(const std::string& output) {
  std::string_view rest = output;
  // The banner: a line feed, the name-and-version line, four more text lines, an empty line.
  EXPECT_EQ(line_ends("\n"), take_line(rest));
  // With a start position of 0, rfind can match only at the front, so 0 means the line begins with
  // this text and anything else gives npos.
  EXPECT_EQ(0u, take_line(rest).rfind("ZARIX 1.0,", 0));
  for (int i = 0; i < 4; ++i) {
    const std::string line = take_line(rest);
    EXPECT_GT(line.size(), 1u) << line;
    EXPECT_EQ('\n', line.back()) << line;
  }
  EXPECT_EQ(line_ends("\n"), take_line(rest));
  const std::string first_page = line_ends(kHelpFirstPage);
  // substr cuts its count to what is left, so a short output compares unequal here. The ASSERT
  // then leaves the function before remove_prefix could be asked to drop more than rest holds.
  ASSERT_EQ(first_page, rest.substr(0, first_page.size()));
  rest.remove_prefix(first_page.size());
  const std::string second_page = line_ends(kHelpSecondPage);
  ASSERT_EQ(second_page, rest.substr(0, second_page.size()));
  rest.remove_prefix(second_page.size());
  // The closing block: a line feed, a blank and the signature with a date, a line feed.
  EXPECT_EQ(line_ends("\n"), take_line(rest));
  const std::string signature = take_line(rest);
  // regex_match must cover the whole line, so after the name and version the line has to end in a
  // blank, four digits and the line end; what lies between is free.
  EXPECT_TRUE(std::regex_match(signature, std::regex(line_ends(" ZARIX 1\\.0[^\n]* [0-9]{4}\n"))))
      << signature;
  // Compares all that remains, not just one line, so extra output after the closing line feed
  // fails too.
  EXPECT_EQ(line_ends("\n"), rest);
}

}  // namespace testing_support
