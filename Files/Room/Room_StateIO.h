// The typed values of a room's saved-game block: writes through the
// buffer's typed writer; reads that stop at the first failure and counts
// checked against the bytes left.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"

namespace roomstate {

struct Writer {
  IBuffer* b;
  void S32(int32_t v) {
    RValue r = RValue_MakeReal(v);
    b->Write(BUFFER_S32, &r);
  }
  void U32(uint32_t v) {
    RValue r = RValue_MakeReal(v);
    b->Write(BUFFER_U32, &r);
  }
  void F32(float v) {
    RValue r = RValue_MakeReal(v);
    b->Write(BUFFER_F32, &r);
  }
  void Text(const char* text) {
    RValue r;
    RValue_Init(&r);
    RValue_SetString(&r, text ? text : "");
    b->Write(BUFFER_STRING, &r);
    RValue_Free(&r);
  }
};

// Reads stop at the first failure; `ok` then stays false.
struct Reader {
  IBuffer* b;
  bool ok = true;
  double Value(int32_t type) {
    RValue r;
    RValue_Init(&r);
    if (ok && b->Read(type, &r) != 0) ok = false;
    const double d = ok ? RValue_ToReal(&r) : 0;
    RValue_Free(&r);
    return d;
  }
  int32_t S32() { return static_cast<int32_t>(Value(BUFFER_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Value(BUFFER_U32)); }
  float F32() { return static_cast<float>(Value(BUFFER_F32)); }
  bool Flag() { return Value(BUFFER_S32) > 0.5; }
  std::string Text() {
    RValue r;
    RValue_Init(&r);
    if (ok && b->Read(BUFFER_STRING, &r) != 0) ok = false;
    const char* s = ok ? RValue_GetString(&r) : nullptr;
    std::string text = s ? s : "";
    RValue_Free(&r);
    return text;
  }
  // A count of records of at least `minBytes` each that can still be read.
  int32_t Count(int64_t minBytes) {
    const int32_t n = S32();
    if (!ok || n < 0 || static_cast<int64_t>(n) * minBytes > b->BytesLeft()) ok = false;
    return ok ? n : 0;
  }
};

}  // namespace roomstate
