// The numeric and text transforms of field mode, each rewriting one field slot in place so
// that the plain unsigned byte order of the keys is the wanted order. Every result is cut at
// the slot's 81 characters; widths and decimals are summed in 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/fields/field_slot.h"

namespace sort {

// Rewrites a number as "+", the integer part zero-padded on the left to `width` characters,
// ".", and the fraction part zero-padded on the right to `decimals` characters (-1: no
// padding). Only hexadecimal digits and spaces survive; the first '.' splits the parts, and
// with no hexadecimal digit before it there is no integer part ('.5' reads as 0.5). A '-'
// anywhere makes the number negative: then the sign becomes a space and every byte of the
// integer and fraction text b becomes 255 - b, so that larger magnitudes sort first. Longer
// parts are kept whole, never rounded.
void normalize_number(FieldSlot& field, std::int16_t width, std::int16_t decimals);

// The numeric field of a blank line: width + decimals + 2 bytes 0x01, below every number;
// empty when that is 0 or less.
void fill_blank_number(FieldSlot& field, std::int16_t width, std::int16_t decimals);

// Every byte b becomes 255 - b, turning the field's order upside down. A byte 0xFF becomes
// the zero byte and so ends the field there.
void invert_text(FieldSlot& field);

// Appends spaces until the text has `length` characters, or the slot's 81. A longer text, and
// a length of 0 or less, are left as they are; nothing is cut. Returns the text's length.
std::size_t pad_with_spaces(FieldSlot& text, std::int32_t length);

}  // namespace sort
