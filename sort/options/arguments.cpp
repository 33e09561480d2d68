// The argument parser of zarix: each argument is one option, a switch character ('/' or '-')
// and an option character, for some options followed by numbers. Problems are reported where
// they are found; a fatal one sets stop_flag, which ends the loop after that argument.
#include "sort/options/arguments.h"

#include "common/chars.h"
#include "common/int_reader.h"
#include "sort/options/field_arguments.h"
#include "sort/options/help.h"

namespace sort {

namespace {

// Every number is scanned into a 16-bit holder that starts at 0 for each argument, so a
// number that cannot be read counts as 0. Each option below starts its own holder at 0.

// '/+n': the first or second column.
void parse_column(OptionState& options, Console& console, char* argument) {
  std::int16_t* column = nullptr;
  if (options.column_first == -1) {
    column = &options.column_first;
  } else if (options.column_second == -1) {
    column = &options.column_second;
  } else {
    report_fatal(console, options, "\nFATAL ERROR: TOO MANY COLUMN ARGUMENTS - ", argument);
  }
  if (column != nullptr) {
    std::int16_t number = 0;
    const char* text = argument + 2;
    common::read_integer16(text, number);
    // Stored also when 0, so that the key window reports it again.
    *column = absolute_value(number);
    if (number == 0) {
      report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ", argument);
    }
  }
  if (options.field_last != -1 && options.column_second != -1) {
    options.column_second = -1;
    report_warning(console, "\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD NUMBER, ",
                   argument);
  }
  if (options.width_arg != -1 && options.column_second != -1) {
    // Both columns go, not only the second.
    options.column_first = -1;
    options.column_second = -1;
    report_warning(console, "\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD WIDTH, ",
                   argument);
  }
}

// '/n': the width; the digit after the switch character is the number's first.
void parse_width(OptionState& options, Console& console, char* argument) {
  if (options.width_arg != -1) {
    report_fatal(console, options, "\nFATAL ERROR: TOO MANY FIELD WIDTH ARGUMENTS - ", argument);
  } else {
    std::int16_t number = 0;
    const char* text = argument + 1;
    common::read_integer16(text, number);
    options.width_arg = absolute_value(number);
    if (number == 0) {
      report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE FIELD WIDTH ARGUMENT - ", argument);
    }
  }
  if (options.field_last != -1) {
    options.width_arg = -1;
    report_warning(console, "\nWARNING: FIELD WIDTH CONFLICTS WITH FIELD NUMBER, ", argument);
  }
  if (options.column_second != -1) {
    options.width_arg = -1;
    report_warning(console, "\nWARNING: FIELD WIDTH CONFLICTS WITH TWO COLUMN ARGUMENTS, ",
                   argument);
  }
}

// '/Oa.b': the two numbers of the memory split, 32-bit and signed. Reading stops at the first
// number that cannot be read; a split whose sum is not positive would leave no line table.
void parse_memory_split(OptionState& options, Console& console, char* argument) {
  if (common::blank_out(argument, '.', 1) == 0) return;
  std::int32_t first = options.bytes_per_entry_a;
  std::int32_t second = options.bytes_per_entry_b;
  const char* text = argument + 2;
  if (common::read_integer32(text, first)) common::read_integer32(text, second);
  if (std::int64_t{first} + std::int64_t{second} <= 0) {
    report_warning(console, "\nWARNING: DEFECTIVE MEMORY SPLIT ARGUMENT, ", argument);
    return;
  }
  options.bytes_per_entry_a = first;
  options.bytes_per_entry_b = second;
}

void parse_option(OptionState& options, Console& console, char* argument) {
  const char option = argument[1];
  if (option >= '0' && option <= '9') {
    parse_width(options, console, argument);
    return;
  }
  switch (option) {
    case '+':
      parse_column(options, console, argument);
      break;
    case '$':
      parse_field_argument(options, console, argument);
      break;
    case 'T':
    case 't':
      parse_time_field(options, console, argument);
      break;
    case 'N':
    case 'n':
      parse_numeric_field(options, console, argument);
      break;
    case 'D':
    case 'd':
      parse_date_field(options, console, argument);
      break;
    case 'R':
    case 'r':
      parse_reverse(options, console, argument);
      break;
    case 'C':
    case 'c':
      parse_case(options, console, argument);
      break;
    case 'B':
    case 'b':
      break;  // blank lines are always kept
    case 'H':
    case 'h':
      show_help(console);
      options.stop_flag = -1;
      break;
    case 'J':
    case 'j':
      options.right_justify = -1;
      break;
    case 'L':
    case 'l':
      options.left_justify = -1;
      break;
    case 'O':
    case 'o':
      parse_memory_split(options, console, argument);
      break;
    default:
      report_fatal(console, options, "\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", argument);
      break;
  }
}

}  // namespace

void parse_arguments(OptionState& options, Console& console, int count, char** arguments) {
  for (int i = 0; i < count; ++i) {
    char* argument = arguments[i];
    if (argument[0] != '/' && argument[0] != '-') {
      report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE ARGUMENT ", argument);
    } else {
      parse_option(options, console, argument);
    }
    if (options.stop_flag != 0) break;
  }
}

}  // namespace sort
