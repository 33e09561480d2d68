// The time and date normalisers of field mode: each rewrites one field slot in place into a
// text whose byte order is chronological order.
#pragma once

#include <cstdint>
#include <string_view>

#include "sort/fields/field_slot.h"

namespace sort {

// Turns a clock time into HHMMSS of the 24-hour clock. The half-day is pm when the field holds
// 'p' or 'P', else am when it holds 'a' or 'A', else taken from the first character of
// `next_field` (the next word of the line, empty when there is none). The first two colons
// become spaces; then up to three decimal numbers are read into hour, minute and second.
// Without a half-day, a colon, an hour or a minute the field keeps its colons turned into
// spaces ('14:30' gives '14 30'). Each value is written in decimal with a '0' in front when
// it is below 10, negative values too ('1:-5PM' gives '130-500'); an unset second is "00".
// Numbers are read like the integer reader (32-bit saturating), then kept as 16 bits; a read
// value of -1 counts as set; the 12 added for pm is added in 32 bits, so '32767:00PM' gives
// '327790000'.
void normalize_time(FieldSlot& field, std::string_view next_field);

// Turns a date of up to three parts into the year followed by the other two parts. The first
// two '-' and the first two '/' become spaces; the first three words are part A, part B and
// the year. An empty year is `current_year_text`; a year of exactly two characters gets its
// first two characters (the current century) in front. A part of one character gets a '0' in
// front and an empty part becomes "0". Day first (`date_order_flag` non-zero) swaps A and B.
// Parts are not checked; a part longer than usual is kept whole, and the result is cut at the
// slot's 81 characters.
void normalize_date(FieldSlot& field, std::int16_t date_order_flag,
                    std::string_view current_year_text);

}  // namespace sort
