/*
 * Prints the option help from fixed string tables, entry by entry, to the console's standard
 * output. show_help takes the banner from write_banner, walks the first table, pauses at the
 * prompt, then walks the second table and ends with the version block. It gets no OptionState, so
 * stop_flag has to be set outside it.
 */
#include "sort/options/help.h"

#include "generated/version.h"
#include "platform/platform.h"

namespace sort {

namespace {

// The texts below are written as they stand, one text a line; their figures and descriptions
// are not the program's own limits.
// clang-format off
constexpr const char* kFirstPage[] = {
    "\nSyntax: zarix {options} < {source file} > {destination file}\n",
    "\n                        OPTIONS:\n",
    "         /+{number}       - Starting column for sort\n",
    "         /{number}        - Width of field to sort in columns\n",
    "  or     /+{number}       - Ending column of field.\n",
    "         /${number}       - The number of the field to sort\n",
    "         /B or /b         - Accept blank lines\n",
    "         /C or /c         - Case insensitive sort\n",
    "         /H or /h         - This HELP screen\n",
    "         /R or /r         - Reverse sort\n",
    " /T{number} or /t{number} - Treat given field as a time field.\n",
};

// There is no newline at the end, so the cursor waits behind the text. Nothing adds one after the
// key either: the second page's first entry continues on the prompt's line.
constexpr const char* kPrompt = "\n Press any key to continue ";

// An entry may hold more than one screen line, as the one on upper case equivalents does; each
// brings its own line ends, since the loop adds none.
constexpr const char* kSecondPage[] = {
    " None of these arguments is required; if none is given, the sort will be\n",
    " made on the entire line.  If there are two arguments in the form /+{number},\n",
    " the smaller number will be taken as the starting column and the larger as\n",
    " the ending column.  If there is only one, it is the starting column.\n",
    " Bare numbers after a slash (or -) define the width of the field on which the\n",
    " will be performed.  /${number} specifies the number of the field, 1 for first,\n",
    " that will be sorted.  These fields are parsed with sscanf() and must be white\n",
    " space delimited, but need not be in fixed columns.  The limit is 10.\n",
    " Conflicting arguments generate warning messages and are ignored.\n",
    " The program can accommodate files that are up to 750 lines long.\n",
    " Line length is limited to eighty characters.  Sorting is by ASCII character\n",
    " number unless the C or c switch is used, in which case the sort is based on\n",
    " the upper case equivalents of lower case letters.\n Negative arguments are taken as positive.\n",
    " If a $ argument is contains a decimal point, the field number is the part on the left,\n",
    " and the field will be right justified in a field of width equal to the number to the\n",
    " right of the point.  This is useful for sorting columns of numbers.\n",
    " Time fields are sorted as if they were in 24 hr format from 0000 to 2400.\n",
    " If an R is followed by a number, the field with that number will be reverse \n",
    " sorted, if selected by a $, T, or t command.  If there is a master R command,\n",
    " the given field will be normal sorted while everything else that is selected\n",
    " will be reverse sorted.\n",
};
// clang-format on

constexpr const char* kClosingBlock = "\n ZARIX " ZARIX_VERSION ", " ZARIX_RELEASE_DAY "\n\n";

}  // namespace

void show_help(Console& console) {
  platform::TextOutput& output = *console.output;
  write_banner(output);
  for (const char* text : kFirstPage) platform::put_text(output, text);
  platform::put_text(output, kPrompt);
  // The prompt has no line end and may still be pending, so without this flush the program could
  // wait for a key before the user sees the request.
  platform::flush_output(output);
  // With no input the pause is skipped and the second page follows at once.
  if (console.input != nullptr) platform::take_key(*console.input);
  for (const char* text : kSecondPage) platform::put_text(output, text);
  // The second page is not flushed here; that is left to the caller or to the next message.
  platform::put_text(output, kClosingBlock);
}

}  // namespace sort
