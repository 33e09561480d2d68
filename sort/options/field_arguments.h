// The field-list arguments of zarix: the options that select a field ($, T, N, D), the
// reverse and case options with their field numbers (R, C), each turned into entries of the
// option state's lists. The argument parser hands every such argument over whole, switch
// character included; its text may be changed in place.
//
// Field numbers are 1-based on the command line and stored as 0-based indexes of their
// absolute value, in 16 bits: '-3' gives index 2, and -32768, whose absolute value stays
// -32768, gives 32767, an index that names no field slot like any field number above 8.
//
// Every list holds 8 entries. A ninth entry of any list is the fatal error TOO MANY FIELD
// NUMBER ARGUMENTS and adds nothing; for R and C the field number is read and checked first.
#pragma once

#include <cstdint>

#include "common/int_reader.h"
#include "sort/state/messages.h"
#include "sort/state/option_state.h"

namespace sort {

// The absolute value in 16 bits: -32768 stays -32768.
inline std::int16_t absolute_value(std::int16_t number) {
  return common::low_16_bits(number < 0 ? -std::int32_t{number} : std::int32_t{number});
}

struct FieldArgument {
  bool accepted = false;
  std::int16_t number = 0;  // the field number as scanned, sign included; 0 when unreadable
};

// '/$n', '/$n.w', '/$n.w.d' (the switch character and option character are not examined):
// one field selection, with the limit of 8 selections, the conflicts with a second column and
// a width, and their messages. The points of the argument are replaced by blanks in place,
// and later messages quote it so. An argument that is not accepted leaves sort_fields,
// field_width, field_decimals and field_last as they were.
FieldArgument parse_field_argument(OptionState& options, Console& console, char* argument);

// '/Tn' and '/Nn' in the forms of '/$': a selection that, once accepted, also enters the field
// in time_fields or numeric_fields.
void parse_time_field(OptionState& options, Console& console, char* argument);
void parse_numeric_field(OptionState& options, Console& console, char* argument);

// '/Dn' in the forms of '/$': sets current_year_text from the system date first, whether or
// not the selection is accepted; an accepted one enters date_fields, and a negative field
// number sets date_order_flag (dates written day first).
void parse_date_field(OptionState& options, Console& console, char* argument);

// '/R' reverses the whole sort; '/Rn' enters field n in reverse_fields.
void parse_reverse(OptionState& options, Console& console, char* argument);

// '/C' keeps the letter case; '/Cn' also enters field n in fold_fields, a field that is
// upper-cased all the same. keep_case is set before the number is read.
void parse_case(OptionState& options, Console& console, char* argument);

}  // namespace sort
