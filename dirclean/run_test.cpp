/*
 * Runs the whole program in memory, argument pass and filter pass together, and checks the output,
 * the messages, the exit status and whether the input was read to its end. One helper builds the
 * streams, runs once and gathers the results; it can also swap in an output stream that fails. The
 * tests cover the options on one small listing, the runs that stop before reading, and write
 * errors.
 */
#include "dirclean/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fake_stream.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace {

using testing_support::line_ends;

struct Outcome {
  std::string output;
  std::string errors;
  // -1 is no exit status of the program, so a result that was never filled in cannot pass for one.
  int status = -1;
  bool input_read = false;  // the input was read to its end
};

Outcome run(const std::vector<const char*>& arguments, const std::string& input,
            int output_error = 0) {
  Outcome outcome;
  platform::TextInput in = testing_support::input_from_text(input, 9);
  // With `output_error`, a stream that fails on its first write.
  testing_support::FakeStream failing;
  failing.capacity = 0;
  failing.failure = output_error;
  // The failing stream is set up in each run but is used for output only when output_error is not
  // 0. The scope object lives to the end of the function, so it covers the whole run.
  const testing_support::FakeStreamScope scope(failing);
  platform::TextOutput out = output_error != 0
                                 ? testing_support::output_to_fake(11)
                                 : testing_support::output_to_text(outcome.output, 11);
  platform::TextOutput errors = testing_support::output_to_text(outcome.errors);
  outcome.status =
      dirclean::run_quilmard(static_cast<int>(arguments.size()), arguments.data(), in, out, errors);
  outcome.input_read = platform::TestStreams::read_to_its_end(in);
  return outcome;
}

std::string describe(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* argument : arguments) text += std::string("'") + argument + "' ";
  return text;
}

// A small listing in the fixed 8.3 layout: an empty line, the volume and directory headings,
// an empty line, the entries of the directory itself, its parent and a subdirectory, three
// files (one whose name begins with '!', one longer than 80 characters with its comment) and
// the summary line.
const std::string kListing =
    "\n"
    " Volume in drive A has no label\n"
    " Directory of A:\\TOOLS\n"
    "\n"
    ".            <DIR>      3-07-88   5:10a\n"
    "..           <DIR>      3-07-88   5:10a\n"
    "SUB          <DIR>      3-07-88   5:10a\n"
    "CL       EXE    71041   3-07-88   5:10a\n"
    "!READ    ME       812   3-07-88   5:10a\n"
    "NOTES    TXT     1234   3-07-88   5:10a  a comment that takes this line past column 80\n"
    "        3 File(s)    12345 bytes free\n";

const std::string kId = " Directory of A:\\TOOLS\n";
const std::string kFiles =
    "CL       EXE    71041   3-07-88   5:10a\n"
    "!READ    ME       812   3-07-88   5:10a\n"
    "NOTES    TXT     1234   3-07-88   5:10a  a comment that takes this line past column 80\n";
const std::string kFilesCut80 =
    "CL       EXE    71041   3-07-88   5:10a\n"
    "!READ    ME       812   3-07-88   5:10a\n"
    "NOTES    TXT     1234   3-07-88   5:10a  a comment that takes this line past col\n";
// !READ loses its first three characters and becomes AD, which also moves the rest of that line to
// the left.
const std::string kFilesStripped =
    "CL       EXE    71041   3-07-88   5:10a\n"
    "AD    ME       812   3-07-88   5:10a\n"
    "NOTES    TXT     1234   3-07-88   5:10a  a comment that takes this line past column 80\n";

// Expects each line in text to end with a line feed, the last one included: find would otherwise
// give npos, and npos + 1 wraps to 0, so the loop would start again from the beginning. The min
// leaves lines shorter than column whole.
std::string cut_every_line(const std::string& text, std::size_t column) {
  std::string cut;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    cut += text.substr(start, std::min(end - start, column)) + "\n";
    start = end + 1;
  }
  return cut;
}

struct Case {
  std::vector<const char*> arguments;
  std::string input;
  std::string output;
};

TEST(RunTest, OptionLinesAgainstASmallListing) {
  // The empty lines of the listing are kept as file lines; the volume heading, the directory
  // entries and the summary are dropped. The last line feed is the empty line read after the
  // input's final one.
  const std::string kMarked = "\n! !" + kId + "\n" + kFiles + "\n";
  // The listing has 11 lines and ends with a line feed, so 12 lines are read and /X0 writes 12
  // line feeds. kMarked already ends with such an empty line, so filtering it again adds another,
  // hence the two at the end of its /R cases. In the last case the input lacks its final line
  // feed, and the output lacks one empty line.
  const Case cases[] = {
      {{}, kListing, "\n\n" + kFiles + "\n"},
      {{"/K"}, kListing, kMarked},
      {{"/k"}, kListing, "\n" + kId + "\n" + kFiles + "\n"},
      {{"/K", "/S"}, kListing, "\n! !A:\\TOOLS\n\n" + kFiles + "\n"},
      {{"-k", "-s"}, kListing, "\nA:\\TOOLS\n\n" + kFiles + "\n"},
      {{"/S"}, kListing, "\n\n" + kFiles + "\n"},
      // R on what K wrote: the marker goes, then the ID line is written (file names lose three
      // characters when they begin with '!').
      {{"/R"}, kMarked, "\n" + kId + "\n" + kFilesStripped + "\n\n"},
      {{"/R", "/K"}, kMarked, "\n! !" + kId + "\n" + kFilesStripped + "\n\n"},
      {{"/R", "/K", "/S"}, "! ! Directory of A:\\TOOLS\n! !A:\\TOOLS", "! !A:\\TOOLS\nA:\\TOOLS\n"},
      {{"/R"}, kListing, "\n\n" + kFilesStripped + "\n"},
      {{"/X0"}, kListing, std::string(12, '\n')},
      {{"/X080"}, kListing, std::string(12, '\n')},
      {{"/x0x50"}, kListing, "\n\n" + kFilesCut80 + "\n"},
      {{"/X"}, kListing, kListing + "\n"},
      {{"/X-5"}, kListing, kListing + "\n"},
      {{"/X80", "/R"}, kListing, "\n\n" + cut_every_line(kFilesStripped, 80) + "\n"},
      {{"/R", "/X80"}, kListing, cut_every_line(kListing, 80) + "\n"},
      {{"/x10", "/K"}, kListing, "\n! !" + kId + "\n" + cut_every_line(kFiles, 10) + "\n"},
      {{"50", "", "K", "/K"}, kListing, kMarked},
      {{"/K"}, "\tTAB      TXT\n", "\tTAB      TXT\n\n"},
      {{"/K"}, "DOiT     BAT       12\n", "! !DOiT     BAT       12\n\n"},
      {{"/k"}, "DOiT     BAT       12\n", "DOiT     BAT       12\n\n"},
      {{"/K"}, "", "\n"},
      {{"/K"}, kListing.substr(0, kListing.size() - 1), kMarked.substr(0, kMarked.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.arguments) + "on: " + c.input);
    Outcome outcome = run(c.arguments, c.input);
    EXPECT_EQ(line_ends(c.output), outcome.output);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(dirclean::kFiltered, outcome.status);
    EXPECT_TRUE(outcome.input_read);
  }
}

TEST(RunTest, HelpOrARejectedOptionLeavesTheInputUnread) {
  struct StopCase {
    std::vector<const char*> arguments;
    const char* output_begins;  // the first 20 characters
    int messages;
    int status;
  };
  // "/Q /H -" shows the help text and gives two messages; the rejections decide the status,
  // although help alone would be a success.
  const StopCase cases[] = {
      {{"/H"}, "\n QUILMARD - version", 0, dirclean::kFiltered},
      {{"/Help"}, "\n QUILMARD - version", 0, dirclean::kFiltered},
      {{"/K", "-h", "/X"}, "\n QUILMARD - version", 0, dirclean::kFiltered},
      {{"/Q"}, "", 1, dirclean::kFailed},
      {{"/"}, "", 1, dirclean::kFailed},
      {{"/Q", "/H", "-"}, "\n QUILMARD - version", 2, dirclean::kFailed},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    Outcome outcome = run(c.arguments, kListing);
    const std::string begins = line_ends(c.output_begins);
    EXPECT_EQ(begins, outcome.output.substr(0, begins.size()));
    int messages = 0;
    // Stepping at by one after each hit keeps find from returning the same place again.
    for (std::size_t at = 0; (at = outcome.errors.find("UNRECOGNIZED", at)) != std::string::npos;
         ++at)
      ++messages;
    EXPECT_EQ(c.messages, messages);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_FALSE(outcome.input_read);
  }
}

TEST(RunTest, WriteErrorIsReportedAfterTheInputIsRead) {
  const std::string expected =
      line_ends(std::string("quilmard: write error: ") + platform::error_text(ENOSPC) + "\n");
  // Three listings leave much input to read after the first write fails; it is still read to its
  // end, and the exact comparison allows one message only.
  Outcome outcome = run({"/K"}, kListing + kListing + kListing, ENOSPC);
  EXPECT_EQ("", outcome.output);
  EXPECT_EQ(expected, outcome.errors);
  EXPECT_EQ(dirclean::kFailed, outcome.status);
  EXPECT_TRUE(outcome.input_read);

  // Help alone would end with success; here its text could not be written, so the run fails, with
  // the same message.
  Outcome help = run({"/H"}, kListing, ENOSPC);
  EXPECT_EQ(expected, help.errors);
  EXPECT_EQ(dirclean::kFailed, help.status);

  // The rejected option already makes the run fail, so only its own message is looked for, not the
  // whole error text.
  Outcome rejected = run({"/Q"}, kListing, ENOSPC);
  EXPECT_NE(std::string::npos, rejected.errors.find(line_ends("UNRECOGNIZED COMMAND: /Q\n")));
  EXPECT_EQ(dirclean::kFailed, rejected.status);
}

}  // namespace
