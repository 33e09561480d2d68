// The field-list arguments of zarix: the options that select a field ($, T, N, D) and the
// plain field numbers of the C option, turned into entries of the option state's lists.
//
// Field numbers are 1-based on the command line and stored as 0-based indexes of their
// absolute value, in 16 bits: '-3' gives index 2, and -32768, whose absolute value stays
// -32768, gives 32767, an index that names no field slot like any field number above 8.
#pragma once

#include <cstdint>

#include "common/int_reader.h"
#include "sort/messages.h"
#include "sort/option_state.h"

namespace sort {

// The absolute value in 16 bits: -32768 stays -32768.
inline std::int16_t absolute_value(std::int16_t number) {
  return common::low_16_bits(number < 0 ? -std::int32_t{number} : std::int32_t{number});
}

// The 0-based index of a field number as scanned.
inline std::int16_t field_index(std::int16_t number) {
  return common::low_16_bits(std::int32_t{absolute_value(number)} - 1);
}

// Appends `value` to `list`, whose last used entry is `last`. Returns false, and changes
// nothing, when all 8 entries are in use.
bool append_entry(FieldList& list, std::int16_t& last, std::int16_t value);

struct FieldArgument {
  bool accepted = false;
  std::int16_t number = 0;  // the field number as scanned, sign included; 0 when unreadable
};

// Handles one field-selecting argument ('/$n', '/$n.w', '/$n.w.d'; the switch character and
// option character are not examined), with the limit of 8 selections, the conflicts with a
// second column and a width, and their messages. The points of the argument are replaced by
// blanks in place, and later messages quote it so. An argument that is not accepted leaves
// sort_fields, field_width, field_decimals and field_last as they were.
FieldArgument parse_field_argument(OptionState& options, Console& console, char* argument);

// The fatal error of a ninth entry in a field list.
void report_too_many_fields(OptionState& options, Console& console, const char* argument);

// Reads one field number from `text` (an argument from its third character on) and appends
// its index to `list`. Returns the number as scanned. A number that is 0 or unreadable gets
// the DEFECTIVE FIELD NUMBER message, quoting `text` alone, sets stop_flag and returns 0. A
// full list is left as it is; the caller, who knows the whole argument, reports it.
std::int16_t add_field_number(OptionState& options, Console& console, const char* text,
                              FieldList& list, std::int16_t& last);

}  // namespace sort
