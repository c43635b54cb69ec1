// The byte forms of buffer values: a value encoded into the bytes of a data
// type (little-endian; strings point at their text) and bytes decoded back
// into a value of the kind the data type reads as.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"

struct BufferValueBytes {
  uint8_t scratch[8];
  const uint8_t* data;  // scratch, or the text of a string or text type
  int64_t length;
};

// Inline: every typed read and write of a buffer goes through them.

namespace buffer_codec {

template <typename T>
inline void Put(BufferValueBytes* out, T v) {
  std::memcpy(out->scratch, &v, sizeof v);
  out->data = out->scratch;
  out->length = sizeof v;
}

template <typename T>
inline T Get(const uint8_t* bytes) {
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

}  // namespace buffer_codec

// Converts the value with the runtime's argument readers (which raise their
// type errors). False for a type outside 1..13 or a string type without text.
// fill: u16, s16, u32 and s32 all take the signed 32-bit conversion.
inline bool Buffer_EncodeValue(int32_t type, const RValue* value, bool fill, BufferValueBytes* out) {
  out->data = out->scratch;
  out->length = 0;
  if (!value) return false;
  switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: buffer_codec::Put(out, static_cast<uint8_t>(Arg_GetInt32(value, 0))); return true;
    case BUFFER_U16:
      buffer_codec::Put(out, static_cast<uint16_t>(fill ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0)));
      return true;
    case BUFFER_S16: buffer_codec::Put(out, static_cast<uint16_t>(Arg_GetInt32(value, 0))); return true;
    case BUFFER_U32:
      buffer_codec::Put(out, fill ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0));
      return true;
    case BUFFER_S32: buffer_codec::Put(out, Arg_GetInt32(value, 0)); return true;
    case BUFFER_F16: buffer_codec::Put(out, Half_FromFloat(Arg_GetFloat(value, 0))); return true;
    case BUFFER_F32: buffer_codec::Put(out, Arg_GetFloat(value, 0)); return true;
    case BUFFER_F64: buffer_codec::Put(out, Arg_GetReal(value, 0)); return true;
    case BUFFER_BOOL: buffer_codec::Put(out, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0)); return true;
    case BUFFER_U64: buffer_codec::Put(out, RValue_ToInt64(value)); return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = Arg_GetString(value, 0);
      if (!text) return false;
      out->data = reinterpret_cast<const uint8_t*>(text);
      out->length = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
      return true;
    }
    default: return false;
  }
}

// Decodes Buffer_SizeOfType(type) bytes of a numeric type into out (released
// first): u8, s8, u16, s16, s32 and bool as 32-bit integers, u32 and u64 as
// 64-bit integers, the floats as reals.
inline void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out) {
  RValue_Free(out);
  switch (type) {
    case BUFFER_U8: RValue_SetInt32(out, bytes[0]); return;
    case BUFFER_S8: RValue_SetInt32(out, static_cast<int8_t>(bytes[0])); return;
    case BUFFER_U16: RValue_SetInt32(out, buffer_codec::Get<uint16_t>(bytes)); return;
    case BUFFER_S16: RValue_SetInt32(out, buffer_codec::Get<int16_t>(bytes)); return;
    case BUFFER_U32: RValue_SetInt64(out, buffer_codec::Get<uint32_t>(bytes)); return;
    case BUFFER_S32: RValue_SetInt32(out, buffer_codec::Get<int32_t>(bytes)); return;
    case BUFFER_F16: RValue_SetReal(out, Half_ToFloat(buffer_codec::Get<uint16_t>(bytes))); return;
    case BUFFER_F32: RValue_SetReal(out, buffer_codec::Get<float>(bytes)); return;
    case BUFFER_F64: RValue_SetReal(out, buffer_codec::Get<double>(bytes)); return;
    case BUFFER_BOOL: RValue_SetInt32(out, bytes[0]); return;
    case BUFFER_U64: RValue_SetInt64(out, buffer_codec::Get<int64_t>(bytes)); return;
    default: RValue_SetReal(out, 0.0); return;
  }
}

