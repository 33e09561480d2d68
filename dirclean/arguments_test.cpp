/*
 * Checks the argument pass by running it on short argument lists and comparing the option fields,
 * both streams and the rejection flag with what is expected. A helper does one pass with fresh
 * options and memory streams and returns what it left behind; the tables of cases go through it.
 * The last test calls the pass directly, because it needs both streams to write into one text to
 * see their order.
 */
#include "dirclean/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace {

using testing_support::line_ends;

using dirclean::Options;

struct Parsed {
  Options options;
  std::string output;
  std::string errors;
  bool option_rejected = false;
};

Parsed parse(const std::vector<const char*>& arguments) {
  Parsed parsed;
  platform::TextOutput output = testing_support::output_to_text(parsed.output, 16);
  platform::TextOutput errors = testing_support::output_to_text(parsed.errors, 16);
  dirclean::Console console{&output, &errors};
  dirclean::parse_arguments(parsed.options, console, static_cast<int>(arguments.size()),
                            arguments.data());
  // The two streams write into the strings of parsed, so both are flushed before it is returned;
  // text still held in a stream would be missing from the result.
  platform::flush_output(output);
  platform::flush_output(errors);
  parsed.option_rejected = console.option_rejected;
  return parsed;
}

// Names a case in failure messages; the quotes keep an empty argument visible as ''.
std::string describe(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* argument : arguments) text += std::string("'") + argument + "' ";
  return text;
}

// The options in table order: stop_run, filtering, pass_id_line, mark_id_line, strip_marker,
// shorten_id_line, cut_column.
std::vector<int> fields_of(const Options& s) {
  // All seven fields are listed, so a case also fails when an option changes a field it should
  // leave alone.
  return {s.stop_run,     s.filtering,       s.pass_id_line, s.mark_id_line,
          s.strip_marker, s.shorten_id_line, s.cut_column};
}

TEST(ArgumentsTest, EachOptionSetsItsFieldsInArgumentOrder) {
  struct Case {
    std::vector<const char*> arguments;
    std::vector<int> options;
  };
  // The numbers follow from how they are read: 0x50 is 5 * 16 = 80, "080" gives 0 because 8 is no
  // octal digit, and 40000 does not fit 16 signed bits, so it becomes 40000 - 65536 = -25536. The
  // swapped pairs show where order counts: K and k end the same either way, while X and R leave
  // filtering as the last of them set it.
  const Case cases[] = {
      {{}, {0, -1, 0, 0, 0, 0, 132}},
      {{"/K"}, {0, -1, -1, -1, 0, 0, 132}},
      {{"-k"}, {0, -1, -1, 0, 0, 0, 132}},
      {{"/k", "/K"}, {0, -1, -1, -1, 0, 0, 132}},
      {{"/K", "/k"}, {0, -1, -1, -1, 0, 0, 132}},  // k sets no mark, so it clears none
      {{"/K", "/S"}, {0, -1, -1, -1, 0, -1, 132}},
      {{"/s"}, {0, -1, 0, 0, 0, -1, 132}},
      {{"/R"}, {0, -1, 0, 0, -1, 0, 132}},
      {{"-r"}, {0, -1, 0, 0, -1, 0, 132}},
      {{"/X0"}, {0, 0, 0, 0, 0, 0, 0}},
      {{"/X080"}, {0, 0, 0, 0, 0, 0, 0}},  // a leading 0 reads octal and stops at the 8
      {{"/x0x50"}, {0, -1, 0, 0, 0, 0, 80}},
      {{"/X"}, {0, 0, 0, 0, 0, 0, 132}},
      {{"/x40", "/X"}, {0, 0, 0, 0, 0, 0, 40}},
      {{"/xz"}, {0, -1, 0, 0, 0, 0, 132}},
      {{"/X 50"}, {0, 0, 0, 0, 0, 0, 50}},  // white space before the number is skipped
      {{"/X-5"}, {0, 0, 0, 0, 0, 0, -5}},
      {{"/X40000"}, {0, 0, 0, 0, 0, 0, -25536}},  // the low 16 bits
      {{"/X80", "/R"}, {0, -1, 0, 0, -1, 0, 80}},
      {{"/R", "/X80"}, {0, 0, 0, 0, -1, 0, 80}},
      {{"/Kxyz", "-S123"}, {0, -1, -1, -1, 0, -1, 132}},  // the rest after the letter is ignored
      {{"80", "K", "", "+K", "\\K"}, {0, -1, 0, 0, 0, 0, 132}},  // no '/' or '-': skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(c.options, fields_of(parsed.options));
    EXPECT_EQ("", parsed.output);
    EXPECT_EQ("", parsed.errors);
    EXPECT_FALSE(parsed.option_rejected);
  }
}

// The help text is split where the cut column stands, so help_with can put any number between the
// halves. The version is spelled out as 1.0, so the text has to follow when ZARIX_VERSION changes.
const char kHelpBefore[] =
    "\n QUILMARD - version 1.0, keeps the file lines of a directory listing\n"
    "\n A filter to remove all but the listing lines from the output of the\n"
    " DOS DIR command.  It accepts two switches, the /H or /h that got you this\n"
    " and /K or /k which causes it to pass the line that identifies the directory.\n"
    " /K adds ! ! to the start of the line so that it will often sort as the first line\n"
    " /k just passes the line.  This program is intended for use in pipes, as:\n"
    " dir | quilmard /K | zarix /$2.3 /$1 > dirfile <Enter>\n"
    " The program also truncates lines. /X{number} causes it to accept all lines up to\n";
const char kHelpAfter[] =
    " characters and cut them off at the given column.  /x does the same except that\n"
    " it does not override the normal filters or truncate the directory name line.\n"
    " /R or /r will remove the ! ! marker from /K and is compatable with /X, but none of the\n"
    " other switches.  /S or /s will shorten the ID line to just the path.\n"
    " quilmard 1.0, end of help.\n";

std::string help_with(const std::string& cut_column) {
  return line_ends(kHelpBefore + cut_column + kHelpAfter);
}

std::string rejection_of(const std::string& argument) {
  return line_ends(
      "\n QUILMERD - version 1.0, keeps the file lines of a directory listing\n"
      "\n ERROR: UNRECOGNIZED COMMAND: " +
      argument + "\n");
}

TEST(ArgumentsTest, HelpShowsTheCutColumnAsItStandsThen) {
  struct Case {
    std::vector<const char*> arguments;
    std::string output;
  };
  // The column is read when the help option is met: "/H /X50" still shows 132, and "/H /x7 /H"
  // shows 132 and then 7. The value -32768 is the longest number, six characters, that the column
  // can print.
  const Case cases[] = {
      {{"/H"}, help_with("132")},
      {{"-h"}, help_with("132")},
      {{"/Help"}, help_with("132")},
      {{"/X50", "/H"}, help_with("50")},
      {{"/H", "/X50"}, help_with("132")},
      {{"/x-32768", "/h"}, help_with("-32768")},
      {{"/H", "/x7", "/H"}, help_with("132") + help_with("7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(c.output, parsed.output);
    EXPECT_EQ("", parsed.errors);
    EXPECT_EQ(-1, parsed.options.stop_run);
    EXPECT_FALSE(parsed.option_rejected);
  }
}

TEST(ArgumentsTest, EachUnrecognizedOptionGetsItsOwnMessage) {
  struct Case {
    std::vector<const char*> arguments;
    std::string errors;
  };
  // In "-1 /K /?x" the pass goes on after the first rejection and takes /K silently, so exactly
  // two messages come out.
  const Case cases[] = {
      {{"/Q"}, rejection_of("/Q")},
      {{"/"}, rejection_of("/")},
      {{"-"}, rejection_of("-")},
      {{"/B"}, rejection_of("/B")},
      {{"-1", "/K", "/?x"}, rejection_of("-1") + rejection_of("/?x")},
      {{"/$2.3"}, rejection_of("/$2.3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ("", parsed.output);
    EXPECT_EQ(c.errors, parsed.errors);
    EXPECT_EQ(-1, parsed.options.stop_run);
    EXPECT_TRUE(parsed.option_rejected);
  }
}

// With both streams writing into one text, the order they would show on a shared console:
// the help text ahead of a message is written out before the message.
TEST(ArgumentsTest, HelpAndMessagesComeOutInArgumentOrder) {
  std::string console_text;
  platform::TextOutput output = testing_support::output_to_text(console_text);
  platform::TextOutput errors = testing_support::output_to_text(console_text);
  dirclean::Console console{&output, &errors};
  Options options;
  const char* arguments[] = {"/Z", "/X9", "/H", "-", "/h"};
  dirclean::parse_arguments(options, console, 5, arguments);
  // The second help text may still be held in output, as no message after it writes it out; errors
  // needs no flush, since each message ends with one.
  platform::flush_output(output);
  EXPECT_EQ(rejection_of("/Z") + help_with("9") + rejection_of("-") + help_with("9"), console_text);
  EXPECT_TRUE(console.option_rejected);
}

}  // namespace
