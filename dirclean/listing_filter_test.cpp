/*
 * Runs the filter pass over short texts in memory and compares the written text with the expected
 * one. Small helpers build the options for one rule at a time, and tables of cases then check the
 * fixed positions, marker removal, cutting and the splitting of long lines.
 */
#include "dirclean/listing_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace {

using dirclean::Options;
using testing_support::line_ends;

// Filters `input` with `options`, through small blocks so that lines straddle them.
std::string filter(const std::string& input, Options options = {}) {
  std::string written;
  platform::TextInput in = testing_support::input_from_text(input, 5);
  platform::TextOutput out = testing_support::output_to_text(written, 7);
  dirclean::filter_listing(options, in, out);
  // filter_listing leaves its output unflushed, so without this the last characters could be
  // missing from the result.
  platform::flush_output(out);
  return written;
}

Options with_id_lines(std::int16_t mark, std::int16_t shorten = 0) {
  Options options;
  options.pass_id_line = -1;
  options.mark_id_line = mark;
  options.shorten_id_line = shorten;
  return options;
}

// With filtering 0 no line is dropped and each is cut at column; the default keeps the filter
// rules.
Options cut_at(std::int16_t column, std::int16_t filtering = -1) {
  Options options;
  options.cut_column = column;
  options.filtering = filtering;
  return options;
}

struct Case {
  const char* name;
  std::string input;
  Options options;
  std::string output;
};

TEST(ListingFilterTest, LinesAreJudgedByTheirFixedPositions) {
  // SUB and ten spaces fill positions 0 to 12, which puts '<' at position 13; the rows with one
  // space less or more put it at 12 and 14 and are kept.
  const std::string entry = "SUB          <DIR>      3-07-88   5:10a";
  // Shortening takes 14 characters and no more: " Directory of  C:\DOS" has two spaces before the
  // path, so one remains and the result is "! ! C:\DOS". The line "  i" has only three characters,
  // so nothing but the marker is left.
  const Case cases[] = {
      {"a space at position 0 drops the line", " Volume in drive A\n  \n ", {}, ""},
      {"a tab at position 0 does not", "\tTAB\n", {}, "\tTAB\n\n"},
      {"'<' at position 13 drops the line", entry + "\n", {}, "\n"},
      {"'<' elsewhere does not",
       "SUB         <DIR>\nSUB           <DIR>",
       {},
       "SUB         <DIR>\nSUB           <DIR>\n"},
      {"a line ending at position 12 has no position 13", "ABCDEFGHIJKLM", {}, "ABCDEFGHIJKLM\n"},
      {"empty lines are file lines", "\n\n", {}, "\n\n\n"},
      {"ID lines are dropped by default", " Directory of A:\\\n", {}, "\n"},
      {"k writes the ID line unchanged", " Directory of A:\\\n", with_id_lines(0),
       " Directory of A:\\\n\n"},
      {"K writes it behind the marker", " Directory of A:\\\n", with_id_lines(-1),
       "! ! Directory of A:\\\n\n"},
      {"K and S leave the bare path", " Directory of  C:\\DOS\n", with_id_lines(-1, -1),
       "! ! C:\\DOS\n\n"},
      {"k and S", " Directory of A:\\X", with_id_lines(0, -1), "A:\\X\n"},
      {"S takes all of a shorter ID line", "  i\n", with_id_lines(-1, -1), "! !\n\n"},
      {"a lower-case i at position 2 makes an ID line", "DOiT     BAT\n", with_id_lines(-1),
       "! !DOiT     BAT\n\n"},
      {"which is a file line without K or k", "DOiT     BAT\n", {}, "DOiT     BAT\n\n"},
      {"an upper-case I is no ID line", " DIrectory\n", with_id_lines(-1), "\n"},
      {"an ID line wins over a '<' at 13", "xxi          <DIR>", with_id_lines(0),
       "xxi          <DIR>\n"},
      {"a volume heading has an o at 2", " Volume in drive A\n", with_id_lines(-1), "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_ends(c.output), filter(c.input, c.options));
  }
}

// pass_id_line stays 0 here, so an ID line can be written only after the filter pass has removed a
// marker and switched it on.
Options stripping(std::int16_t mark = 0, std::int16_t shorten = 0) {
  Options options;
  options.strip_marker = -1;
  options.mark_id_line = mark;
  options.shorten_id_line = shorten;
  return options;
}

TEST(ListingFilterTest, MarkerRemovalSwitchesIdLinesOn) {
  // In the first case the line for ONE is dropped, "!X" is shorter than three characters and
  // leaves an empty line but switches ID lines on, and TWO is written. "! !A:\DOS" without its
  // marker has a backslash at position 2, so it gets no new one. "!!! Volume" becomes " Volume",
  // which is dropped for its leading space.
  const Case cases[] = {
      {"ID lines before the first '!' are dropped",
       " Directory of A:\\ONE\n!X\n Directory of A:\\TWO", stripping(),
       "\n Directory of A:\\TWO\n"},
      {"the marker goes and the ID line is written", "! ! Directory of A:\\\n", stripping(),
       " Directory of A:\\\n\n"},
      {"and marked again under K", "! ! Directory of A:\\\n", stripping(-1),
       "! ! Directory of A:\\\n\n"},
      {"and shortened under S", "! ! Directory of A:\\\n", stripping(0, -1), "A:\\\n\n"},
      {"a shortened marked line is a file line again", "! !A:\\DOS\n", stripping(-1),
       "A:\\DOS\n\n"},
      {"any line that begins with '!' loses three characters", "!README  TXT\n!A\n!\n!!! Volume\n",
       stripping(), "ADME  TXT\n\n\n\n"},
      {"'!' elsewhere than at 0 stays", " !\nA!B\n", stripping(), "A!B\n\n"},
      {"without R a '!' file name is kept whole", "!README  TXT\n", {}, "!README  TXT\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_ends(c.output), filter(c.input, c.options));
  }
}

TEST(ListingFilterTest, LinesAreCutAtTheCutColumn) {
  const std::string line132(132, 'L');
  const std::string id_line = " Directory of A:\\LONG\\PATH";
  // With column 0, "ABC" and "X" each become an empty line, while " AB" is dropped before any
  // cutting. In pass-through the ID line gets no exemption and is cut to " Di".
  const Case cases[] = {
      {"0 cuts every kept line to nothing", "ABC\n AB\nX", cut_at(0), "\n\n"},
      {"a longer line keeps its first c characters", "ABCDEF\nAB\n", cut_at(3), "ABC\nAB\n\n"},
      {"negative: whole", line132, cut_at(-5), line132 + "\n\n"},
      {"the lowest 16-bit value: whole", "ABC", cut_at(-32768), "ABC\n"},
      {"133 or more: whole", line132, cut_at(133), line132 + "\n\n"},
      {"pass-through cuts every line", "ABCDEF\n ABCDEF\n" + id_line, cut_at(3, 0),
       "ABC\n AB\n Di\n"},
      {"pass-through with a negative column writes every line whole", " A\n!B", cut_at(-1, 0),
       " A\n!B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_ends(c.output), filter(c.input, c.options));
  }
  // An ID line is never cut.
  Options options = with_id_lines(-1);
  // The second line shows that the column is in force: ABCDEFGH is cut to ABCD while the ID line
  // stays whole.
  options.cut_column = 4;
  EXPECT_EQ(line_ends("! !" + id_line + "\nABCD\n"), filter(id_line + "\nABCDEFGH", options));
}

TEST(ListingFilterTest, LinesAreReadIn132CharacterPieces) {
  const std::string line132(132, 'A');
  // A piece of 132 characters is complete before the line feed or the end of the input is met, so
  // the next read yields an empty line. The string with zero bytes is built with a length, as the
  // constructor would otherwise stop at the first of them, and the literal after \x1A is split so
  // that the C does not join the hex escape.
  const Case cases[] = {
      {"empty input gives one empty line", "", {}, "\n"},
      {"a final line feed gives one more empty line", "A\nB\n", {}, "A\nB\n\n"},
      {"no final line feed: none", "A\nB", {}, "A\nB\n"},
      {"132 characters leave the line feed for an empty line",
       line132 + "\nB",
       {},
       line132 + "\n\nB\n"},
      {"132 characters at the end", line132, {}, line132 + "\n\n"},
      {"the rest of a longer line is judged by itself",
       line132 + " SUMMARY\n" + line132 + "Z",
       {},
       line132 + "\n" + line132 + "\nZ\n"},
      {"even in pass-through mode", line132 + "XY\n", cut_at(132, 0), line132 + "\nXY\n\n"},
      {"carriage returns are dropped, Ctrl-Z ends the input",
       "A\r\n\r Vol\r\nB\x1A"
       "C\n",
       {},
       "A\nB\n"},
      {"a zero byte ends the line's text", std::string("AB\0 <<<<<<<<<<<<<\n \0X", 22), {}, "AB\n"},
      {"high bytes pass unchanged", "\x80\xFF\xE9 i\n", {}, "\x80\xFF\xE9 i\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_ends(c.output), filter(c.input, c.options));
  }
}

}  // namespace
