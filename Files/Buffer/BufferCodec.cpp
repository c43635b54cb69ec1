/*
 * Converts script values to the raw bytes of a buffer data type and back, and single-precision
 * floats to 16-bit halves and back. Encoding fills a BufferValueBytes whose data points either at
 * its own scratch bytes or at the text the argument reader returned, so the result is usable only
 * while those exist. Decoding covers the numeric types; any other type gives the real 0. The half
 * conversions sit between the two for the F16 type.
 */
#include "Files/Buffer/BufferCodec.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"

namespace {

// T may take at most the 8 bytes of scratch. data points into *out itself, so a plain copy of the
// struct would still refer to the first one.
template <typename T>
void Put(BufferValueBytes* out, T v) {
  std::memcpy(out->scratch, &v, sizeof v);
  out->data = out->scratch;
  out->length = sizeof v;
}

// Copied with memcpy because the bytes may lie at an address that is not aligned for T.
template <typename T>
T Get(const uint8_t* bytes) {
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

}  // namespace

// out is emptied first, so a false result leaves a length of 0.
bool Buffer_EncodeValue(int32_t type, const RValue* value, bool fill, BufferValueBytes* out) {
  out->data = out->scratch;
  out->length = 0;
  if (!value) return false;
  switch (type) {
    case BUFFER_U8:
    // Signed and unsigned share one encoding: -1 is stored as 0xFF, and only decoding tells -1
    // from 255.
    case BUFFER_S8: Put(out, static_cast<uint8_t>(Arg_GetInt32(value, 0))); return true;
    case BUFFER_U16:
      Put(out, static_cast<uint16_t>(fill ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0)));
      return true;
    case BUFFER_S16: Put(out, static_cast<uint16_t>(Arg_GetInt32(value, 0))); return true;
    case BUFFER_U32:
      Put(out, fill ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0));
      return true;
    case BUFFER_S32: Put(out, Arg_GetInt32(value, 0)); return true;
    case BUFFER_F16: Put(out, Half_FromFloat(Arg_GetFloat(value, 0))); return true;
    case BUFFER_F32: Put(out, Arg_GetFloat(value, 0)); return true;
    case BUFFER_F64: Put(out, Arg_GetReal(value, 0)); return true;
    case BUFFER_BOOL: Put(out, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0)); return true;
    case BUFFER_U64: Put(out, RValue_ToInt64(value)); return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = Arg_GetString(value, 0);
      if (!text) return false;
      out->data = reinterpret_cast<const uint8_t*>(text);
      // BUFFER_STRING includes the terminating NUL, BUFFER_TEXT does not: "abc" takes 4 bytes or
      // 3.
      out->length = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
      return true;
    }
    default: return false;
  }
}

void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out) {
  RValue_Free(out);
  switch (type) {
    case BUFFER_U8: RValue_SetInt32(out, bytes[0]); return;
    case BUFFER_S8: RValue_SetInt32(out, static_cast<int8_t>(bytes[0])); return;
    case BUFFER_U16: RValue_SetInt32(out, Get<uint16_t>(bytes)); return;
    case BUFFER_S16: RValue_SetInt32(out, Get<int16_t>(bytes)); return;
    // Widened to 64 bits because values above 2147483647 do not fit a signed 32-bit integer.
    case BUFFER_U32: RValue_SetInt64(out, Get<uint32_t>(bytes)); return;
    case BUFFER_S32: RValue_SetInt32(out, Get<int32_t>(bytes)); return;
    case BUFFER_F16: RValue_SetReal(out, Half_ToFloat(Get<uint16_t>(bytes))); return;
    case BUFFER_F32: RValue_SetReal(out, Get<float>(bytes)); return;
    case BUFFER_F64: RValue_SetReal(out, Get<double>(bytes)); return;
    case BUFFER_BOOL: RValue_SetInt32(out, bytes[0]); return;
    case BUFFER_U64: RValue_SetInt64(out, Get<int64_t>(bytes)); return;
    default: RValue_SetReal(out, 0.0); return;
  }
}

// ---------------------------------------------------------------------------
uint16_t Half_FromFloat(float value) {
  uint32_t f;
  std::memcpy(&f, &value, sizeof f);
  const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((f >> 23) & 0xFF);
  const uint32_t mantissa = f & 0x7FFFFFu;
  if (exponent == 0xFF) return sign | (mantissa ? 0x7E00 : 0x7C00);
  const int32_t e = exponent - 127 + 15;
  if (e >= 31) return sign | 0x7C00;
  if (e <= 0) {
    // Below the smallest normal half: a subnormal, truncated toward zero.
    const int32_t shift = 14 - e;
    // Beyond 24 places even the implicit leading bit is gone, so the result is a signed zero. For
    // 2^-24, e is -9 and the shift 23, which leaves 1, the smallest subnormal.
    if (shift > 24) return sign;
    return sign | static_cast<uint16_t>((mantissa | 0x800000u) >> shift);
  }
  // 65520 gives 0x7BFF here with the highest dropped bit set, so the rounding below carries it to
  // 0x7C00, infinity.
  uint32_t half = static_cast<uint32_t>(e) << 10 | mantissa >> 13;
  // The dropped 13 bits round to nearest, ties away from zero; a carry runs
  // into the exponent (and up to infinity).
  if (mantissa & 0x1000u) ++half;
  return sign | static_cast<uint16_t>(half);
}

float Half_ToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  int32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FFu;
  uint32_t f;
  if (exponent == 0x1F) {
    f = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent == 0) {
    if (mantissa == 0) {
      f = sign;
    } else {
      // Normalise the subnormal: every half is exact in single precision.
      exponent = 1;
      // Shifts until the leading bit reaches the implicit position. Half 0x0001 takes ten shifts,
      // the exponent falls to -9 and the value is 2^-24.
      while (!(mantissa & 0x400u)) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3FFu;
      f = sign | static_cast<uint32_t>(exponent - 15 + 127) << 23 | mantissa << 13;
    }
  } else {
    f = sign | static_cast<uint32_t>(exponent - 15 + 127) << 23 | mantissa << 13;
  }
  float out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}
