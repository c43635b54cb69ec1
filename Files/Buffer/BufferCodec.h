// The byte forms of buffer values: a value encoded into the bytes of a data
// type (little-endian; strings point at their text) and bytes decoded back
// into a value of the kind the data type reads as.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct BufferValueBytes {
  uint8_t scratch[8];
  const uint8_t* data;  // scratch, or the text of a string or text type
  int64_t length;
};

// Converts the value with the runtime's argument readers (which raise their
// type errors). False for a type outside 1..13 or a string type without text.
// fill: u16, s16, u32 and s32 all take the signed 32-bit conversion.
bool Buffer_EncodeValue(int32_t type, const RValue* value, bool fill, BufferValueBytes* out);
// Decodes Buffer_SizeOfType(type) bytes of a numeric type into out (released
// first): u8, s8, u16, s16, s32 and bool as 32-bit integers, u32 and u64 as
// 64-bit integers, the floats as reals.
void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out);
