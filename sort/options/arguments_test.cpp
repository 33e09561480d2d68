/*
 * Runs the argument parser on whole argument lists and compares everything it leaves behind. Each
 * ParseCase gives the arguments, a function that edits a fresh OptionState into the expected one,
 * the exact error text and, where the parser writes into its arguments, their text afterwards. The
 * tests pass tables of such cases to `check`, which makes a new run for each, so no case depends
 * on another. Expected list entries are 0-based indexes: field 3 appears as 2. Help writes output
 * of its own and is therefore tested without `check`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/option_run.h"

namespace {

using sort::FieldList;
using sort::OptionState;
using testing_support::describe;
using testing_support::fatal;
using testing_support::parse_options;
using testing_support::warning;

// Appends as the parser does: `last` is the index of the last used entry and starts at -1, so the
// first entry lands at 0. The caller keeps the total within the list's 8 entries, since nothing
// here checks it.
void set_list(FieldList& list, std::int16_t& last, std::vector<std::int16_t> entries) {
  for (std::int16_t entry : entries) list[static_cast<std::size_t>(++last)] = entry;
}

// Every case with a D argument needs this, even one whose selection is refused, because the parser
// writes the year first.
void set_year(OptionState& o) {
  std::snprintf(o.current_year_text.data(), o.current_year_text.size(), "%d",
                platform::current_year());
}

// One row of a test table. `errors` is the complete error text in the order written, so a case
// with two messages joins them.
struct ParseCase {
  std::vector<std::string> arguments;
  std::function<void(OptionState&)> expect;  // turns the initial state into the expected one
  std::string errors;
  std::vector<std::string> changed = {};  // the arguments afterwards, when the parser changed them
};

void check(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) trace += "'" + argument + "' ";
    SCOPED_TRACE(trace);
    OptionState expected;
    // A null `expect` means that the options keep their initial values; calling an empty
    // std::function would throw.
    if (c.expect) c.expect(expected);
    const testing_support::OptionRun run = parse_options(c.arguments);
    EXPECT_EQ(describe(expected), describe(run.options));
    EXPECT_EQ(c.errors, run.errors);
    EXPECT_EQ("", run.output);
    // An empty `changed` stands for arguments that the parser must leave as they were.
    EXPECT_EQ(c.changed.empty() ? c.arguments : c.changed, run.arguments);
    // A warning gives error text but leaves stop_flag at 0, so both conditions are needed to
    // expect a fatal report.
    EXPECT_EQ(!c.errors.empty() && expected.stop_flag != 0, run.fatal_reported);
  }
}

const auto stop = [](OptionState& o) { o.stop_flag = -1; };

// An empty argument fails the test for a switch character, while a lone '/' passes it and hands
// the terminating zero on as the option character. That is why the two get different messages.
TEST(ParseArguments, SwitchCharacterAndOptionCharacter) {
  check({
      {{}, nullptr, ""},
      {{"sort.txt"}, stop, fatal("\nFATAL ERROR: DEFECTIVE ARGUMENT ", "sort.txt")},
      {{""}, stop, fatal("\nFATAL ERROR: DEFECTIVE ARGUMENT ", "")},
      {{"/"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/")},
      {{"-"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "-")},
      {{"-x"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "-x")},
      {{"/a"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/a")},
      {{"/\xe9"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/\xe9")},
      // The loop ends after the first argument that leaves stop_flag set.
      {{"/X", "/R", "/+0"}, stop, fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/X")},
      {{"/R", "x", "/J"},
       [](OptionState& o) {
         // '/R' came before the fatal argument and keeps its effect; '/J' comes after it and is
         // not reached, so right_justify stays unset.
         o.reverse_all = -1;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE ARGUMENT ", "x")},
  });
}

// J, L and B look at the option character alone, so '/jj' acts as '/J' and the text after '/B' is
// ignored.
TEST(ParseArguments, Switches) {
  check({
      {{"-r"}, [](OptionState& o) { o.reverse_all = -1; }, ""},
      {{"/R"}, [](OptionState& o) { o.reverse_all = -1; }, ""},
      {{"/c"}, [](OptionState& o) { o.keep_case = -1; }, ""},
      {{"/jj"}, [](OptionState& o) { o.right_justify = -1; }, ""},
      {{"-L"}, [](OptionState& o) { o.left_justify = -1; }, ""},
      {{"/Bxyz", "/b"}, nullptr, ""},
  });
}

// Only an argument of exactly two characters reverses the whole sort. '/R ' has three, so it is
// read as a field number, finds none and is defective.
TEST(ParseArguments, ReverseField) {
  check({
      {{"/R3"}, [](OptionState& o) { set_list(o.reverse_fields, o.reverse_last, {2}); }, ""},
      {{"/r-3", "/R0x10"},
       [](OptionState& o) {
         // '-3' loses its sign and becomes index 2; 0x10 is 16 and becomes index 15.
         set_list(o.reverse_fields, o.reverse_last, {2, 15});
       },
       ""},
      {{"/R0"}, stop, fatal("\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ", "/R0")},
      {{"/Rx"}, stop, fatal("\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ", "/Rx")},
      {{"/R "}, stop, fatal("\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ", "/R ")},
  });
}

// The order of the checks decides the message on a full list: '/R0' is reported as defective
// before room is looked for, '/R9' fails for want of room, and a bare '/R' needs no entry and
// succeeds.
TEST(ParseArguments, NinthReverseFieldIsFatalAfterItsNumberIsChecked) {
  std::vector<std::string> eight = {"/R1", "/R2", "/R3", "/R4", "/R5", "/R6", "/R7", "/R8"};
  const auto full = [](OptionState& o) {
    set_list(o.reverse_fields, o.reverse_last, {0, 1, 2, 3, 4, 5, 6, 7});
    o.stop_flag = -1;
  };
  std::vector<std::string> ninth = eight;
  ninth.push_back("/R9");
  std::vector<std::string> ninth_zero = eight;
  ninth_zero.push_back("/R0");
  std::vector<std::string> ninth_all = eight;
  ninth_all.push_back("/R");
  check({
      {eight,
       [](OptionState& o) {
         set_list(o.reverse_fields, o.reverse_last, {0, 1, 2, 3, 4, 5, 6, 7});
       },
       ""},
      {ninth, full, fatal("\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ", "/R9")},
      {ninth_zero, full, fatal("\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ", "/R0")},
      {ninth_all,
       [](OptionState& o) {
         set_list(o.reverse_fields, o.reverse_last, {0, 1, 2, 3, 4, 5, 6, 7});
         o.reverse_all = -1;
       },
       ""},
  });
}

TEST(ParseArguments, CaseWithFoldField) {
  std::vector<std::string> eight = {"/C1", "/C2", "/C3", "/C4", "/C5", "/C6", "/C7", "/C8"};
  // Leaves stop_flag alone, so that it serves the eight accepted arguments as it is; the two
  // ninth-entry cases add the stop themselves.
  const auto full = [](OptionState& o) {
    o.keep_case = -1;
    set_list(o.fold_fields, o.fold_last, {0, 1, 2, 3, 4, 5, 6, 7});
  };
  std::vector<std::string> ninth = eight;
  ninth.push_back("/c9");
  std::vector<std::string> ninth_zero = eight;
  ninth_zero.push_back("/C0");
  check({
      {{"/C2"},
       [](OptionState& o) {
         o.keep_case = -1;
         set_list(o.fold_fields, o.fold_last, {1});
       },
       ""},
      // keep_case is set before the number is read.
      {{"/C0"},
       [](OptionState& o) {
         o.keep_case = -1;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", "0")},
      {{"/Cx"},
       [](OptionState& o) {
         // The message quotes the text from the third character on, hence 'x' and not '/Cx'. The
         // fold list gets no entry.
         o.keep_case = -1;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", "x")},
      {eight, full, ""},
      {ninth,
       [&](OptionState& o) {
         full(o);
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ", "/c9")},
      {ninth_zero,
       [&](OptionState& o) {
         full(o);
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", "0")},
  });
}

// The low 16 bits of the scanned number are kept, then made absolute: 70000 gives 70000 - 65536 =
// 4464, 40000 gives -25536 and so 25536, and 65536 gives 0, which is defective. A leading 0 means
// octal: 010 is 8, but 08 stops at the 8 and yields 0.
TEST(ParseArguments, ColumnNumbers) {
  const auto column = [](std::int16_t first) {
    // Captured by value, because the returned function is called after `first` has gone.
    return [first](OptionState& o) { o.column_first = first; };
  };
  // A column of 0 is stored before it is reported, so that the key window reports it again.
  const auto defective = [](std::int16_t first) {
    return [first](OptionState& o) {
      o.column_first = first;
      o.stop_flag = -1;
    };
  };
  const std::string_view kDefective = "\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ";
  check({
      {{"/+5"}, column(5), ""},
      {{"/+010"}, column(8), ""},
      {{"/+0x1F"}, column(31), ""},
      // Lower-case hexadecimal digits, the first of them right after the x.
      {{"/+0xa"}, column(10), ""},
      {{"/+0xbc"}, column(188), ""},
      {{"/+-4"}, column(4), ""},
      {{"/+ 7"}, column(7), ""},
      {{"/+12ab"}, column(12), ""},
      {{"/+70000"}, column(4464), ""},
      {{"/+40000"}, column(25536), ""},
      // The absolute value of -32768 stays -32768 in 16 bits.
      {{"/+32768"}, column(-32768), ""},
      // Saturated at 2147483647, whose low 16 bits are -1.
      {{"/+99999999999"}, column(1), ""},
      {{"/+65536"}, defective(0), fatal(kDefective, "/+65536")},
      {{"/+08"}, defective(0), fatal(kDefective, "/+08")},
      {{"/+0"}, defective(0), fatal(kDefective, "/+0")},
      {{"/+x"}, defective(0), fatal(kDefective, "/+x")},
      {{"/+"}, defective(0), fatal(kDefective, "/+")},
      {{"/+-"}, defective(0), fatal(kDefective, "/+-")},
  });
}

// The later argument gives way in a conflict, so the same three arguments end differently by
// order: '/+3 /5 /+9' keeps the width, '/+3 /+9 /5' keeps both columns.
TEST(ParseArguments, ColumnPairsAndTheirConflicts) {
  check({
      {{"/+5", "/+2"},
       [](OptionState& o) {
         // Columns are stored in the order given, without comparing them: 5 stays first although 2
         // is smaller.
         o.column_first = 5;
         o.column_second = 2;
       },
       ""},
      {{"/+5", "/+2", "/+7"},
       [](OptionState& o) {
         o.column_first = 5;
         o.column_second = 2;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: TOO MANY COLUMN ARGUMENTS - ", "/+7")},
      // A second column against a width clears both columns.
      {{"/5", "/+3", "/+9"},
       [](OptionState& o) { o.width_arg = 5; },
       warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD WIDTH, ", "/+9")},
      {{"/+3", "/5", "/+9"},
       [](OptionState& o) { o.width_arg = 5; },
       warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD WIDTH, ", "/+9")},
      {{"/+3", "/+9", "/5"},
       [](OptionState& o) {
         o.column_first = 3;
         o.column_second = 9;
       },
       warning("\nWARNING: FIELD WIDTH CONFLICTS WITH TWO COLUMN ARGUMENTS, ", "/5")},
      {{"/$2", "/+3", "/+4"},
       [](OptionState& o) {
         // Against a field selection only the second column is dropped; against a width the first
         // would go as well.
         set_list(o.sort_fields, o.field_last, {1});
         o.column_first = 3;
       },
       warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD NUMBER, ", "/+4")},
      // The rest of the argument's steps run after its fatal error: the warning follows.
      {{"/$1", "/+2", "/+0"},
       [](OptionState& o) {
         // The 0 of '/+0' is stored in column_second, reported, and then seen as a second column
         // because it differs from -1. The conflict with the field resets it to -1, so no 0 is
         // expected here.
         set_list(o.sort_fields, o.field_last, {0});
         o.column_first = 2;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ", "/+0") +
           warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD NUMBER, ", "/+0")},
      // A first column and fields go together.
      {{"/+3", "/$2"},
       [](OptionState& o) {
         o.column_first = 3;
         set_list(o.sort_fields, o.field_last, {1});
       },
       ""},
  });
}

TEST(ParseArguments, Width) {
  const auto width = [](std::int16_t value) {
    return [value](OptionState& o) { o.width_arg = value; };
  };
  check({
      {{"/20"}, width(20), ""},
      {{"-7"}, width(7), ""},
      {{"/010"}, width(8), ""},
      {{"/0x10"}, width(16), ""},
      {{"/5x"}, width(5), ""},
      {{"/70000"}, width(4464), ""},
      {{"/32768"}, width(-32768), ""},
      {{"/0"},
       [](OptionState& o) {
         // The defective width is stored as 0, not left at the initial -1.
         o.width_arg = 0;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE FIELD WIDTH ARGUMENT - ", "/0")},
      {{"/08"},
       [](OptionState& o) {
         o.width_arg = 0;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: DEFECTIVE FIELD WIDTH ARGUMENT - ", "/08")},
      {{"/5", "/7"},
       [](OptionState& o) {
         // A second width is refused before its number is read, so the first one stays.
         o.width_arg = 5;
         o.stop_flag = -1;
       },
       fatal("\nFATAL ERROR: TOO MANY FIELD WIDTH ARGUMENTS - ", "/7")},
      {{"/$2", "/7"},
       [](OptionState& o) { set_list(o.sort_fields, o.field_last, {1}); },
       warning("\nWARNING: FIELD WIDTH CONFLICTS WITH FIELD NUMBER, ", "/7")},
      {{"/+1", "/7"},
       [](OptionState& o) {
         // A width conflicts with a second column but not with a first one alone.
         o.column_first = 1;
         o.width_arg = 7;
       },
       ""},
  });
}

TEST(ParseArguments, TypedFields) {
  check({
      {{"/T3.4"},
       [](OptionState& o) {
         set_list(o.sort_fields, o.field_last, {2});
         // A point in the argument selects the long form: the width is 4, and the absent decimals
         // count as 0. The plain form leaves both at -1.
         o.field_width[0] = 4;
         o.field_decimals[0] = 0;
         set_list(o.time_fields, o.time_last, {2});
       },
       "",
       {"/T3 4"}},
      {{"/t1", "/n4.6.2", "/N-2"},
       [](OptionState& o) {
         set_list(o.sort_fields, o.field_last, {0, 3, 1});
         // Width and decimals are placed by order of selection, not by field number: field 4 is
         // the second selection, so its values go to position 1. The time and numeric lists each
         // count from 0 on their own.
         o.field_width[1] = 6;
         o.field_decimals[1] = 2;
         set_list(o.time_fields, o.time_last, {0});
         set_list(o.numeric_fields, o.numeric_last, {3, 1});
       },
       "",
       {"/t1", "/n4 6 2", "/N-2"}},
      {{"/D-2"},
       [](OptionState& o) {
         set_list(o.sort_fields, o.field_last, {1});
         set_list(o.date_fields, o.date_last, {1});
         // The minus sign has a meaning only for D; '/N-2' above selects field 2 just as '/N2'
         // would.
         o.date_order_flag = -1;
         set_year(o);
       },
       ""},
      {{"/d3.8"},
       [](OptionState& o) {
         set_list(o.sort_fields, o.field_last, {2});
         o.field_width[0] = 8;
         o.field_decimals[0] = 0;
         set_list(o.date_fields, o.date_last, {2});
         set_year(o);
       },
       "",
       {"/d3 8"}},
      // The year is read before the argument is checked; a refused D selects nothing.
      {{"/+1", "/+2", "/D-2"},
       [](OptionState& o) {
         // The conflict takes the field's entry back, and the parser returns before it looks at
         // the sign, so date_order_flag stays unset too.
         o.column_first = 1;
         o.column_second = 2;
         set_year(o);
       },
       warning("\nWARNING: FIELD NUMBER CONFLICTS WITH COLUMN ARGUMENT, ", "/D-2")},
      {{"/T0"},
       stop,
       fatal("\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", "0") +
           fatal("\nFATAL ERROR: DEFECTIVE ARGUMENT - ", "/T0")},
  });
}

// Without a point nothing is read, so '/o80' changes nothing. Only the first point becomes a
// blank, which ends the second number of '80.40.5' at 40. In '/O.40' the blank is skipped and 40
// becomes the first number, while the second keeps its initial 25. '/O-100.' is refused because
// -100 + 25 is negative. The sum is formed in 64 bits, since two numbers at the 32-bit limit would
// overflow.
TEST(ParseArguments, MemorySplit) {
  const auto split = [](std::int32_t a, std::int32_t b) {
    return [a, b](OptionState& o) {
      o.bytes_per_entry_a = a;
      o.bytes_per_entry_b = b;
    };
  };
  const std::string_view kDefective = "\nWARNING: DEFECTIVE MEMORY SPLIT ARGUMENT, ";
  check({
      {{"/O80.40"}, split(80, 40), "", {"/O80 40"}},
      {{"/o80"}, nullptr, ""},
      {{"/O80.40.5"}, split(80, 40), "", {"/O80 40.5"}},
      // 32-bit numbers, signs kept.
      {{"/O70000.-5"}, split(70000, -5), "", {"/O70000 -5"}},
      {{"/O0x10.010"}, split(16, 8), "", {"/O0x10 010"}},
      {{"/O99999999999.1"}, split(2147483647, 1), "", {"/O99999999999 1"}},
      // Reading stops at the first number that cannot be read.
      {{"/O.40"}, split(40, 25), "", {"/O 40"}},
      {{"/O100."}, split(100, 25), "", {"/O100 "}},
      {{"/Ox.40"}, nullptr, "", {"/Ox 40"}},
      // A sum of 0 or less would leave no line table: the argument changes nothing.
      {{"/O0.0"}, nullptr, warning(kDefective, "/O0 0"), {"/O0 0"}},
      {{"/O-100."}, nullptr, warning(kDefective, "/O-100 "), {"/O-100 "}},
      {{"/O-99999999999.-99999999999"},
       nullptr,
       warning(kDefective, "/O-99999999999 -99999999999"),
       {"/O-99999999999 -99999999999"}},
      {{"/O1.-1", "/R"},
       [](OptionState& o) { o.reverse_all = -1; },
       warning(kDefective, "/O1 -1"),
       {"/O1 -1", "/R"}},
  });
}

// Help sets stop_flag without a fatal error, so '/X' behind it goes unreported; the 2 in '/H2' is
// ignored.
TEST(ParseArguments, HelpStopsTheLoop) {
  const testing_support::OptionRun run = parse_options({"/H2", "/X"});
  EXPECT_EQ(-1, run.options.stop_flag);
  EXPECT_FALSE(run.fatal_reported);
  EXPECT_EQ("", run.errors);
  EXPECT_NE(std::string::npos, run.output.find("Press any key to continue"));

  // In the reverse order the fatal error ends the loop first, and the help screen is not written.
  const testing_support::OptionRun not_shown = parse_options({"/X", "/H"});
  EXPECT_EQ("", not_shown.output);
  EXPECT_EQ(fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/X"), not_shown.errors);
}

}  // namespace
