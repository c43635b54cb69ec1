// A record written to and read from a buffer field by field through the
// buffer's typed writes and reads (s32, u32, f32, f64, strings): what saved
// games, saved instances and rooms' saved state are made of. A read past the
// end gives 0 (or the empty text) and clears `ok`; reads stop at the first
// failure.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

struct BufferRecordWriter {
  IBuffer* b;
  void Put(int32_t type, double d) {
    RValue v = RValue_MakeReal(d);
    b->Write(type, &v);
  }
  void S32(int32_t i) { Put(BUFFER_S32, i); }
  void U32(uint32_t u) { Put(BUFFER_U32, u); }
  void F32(float f) { Put(BUFFER_F32, f); }
  void F64(double d) { Put(BUFFER_F64, d); }
  void Str(const char* s) { b->WriteString(s ? s : ""); }
  void Str(const RefString* s) { Str(s ? s->m_pString : nullptr); }
};

struct BufferRecordReader {
  IBuffer* b;
  bool ok = true;
  double Get(int32_t type) {
    RValue v;
    RValue_Init(&v);
    if (ok && b->Read(type, &v) != 0) ok = false;
    // Integer types read back as integer kinds, the floats as reals.
    const double d = ok ? RValue_ToReal(&v) : 0.0;
    RValue_Free(&v);
    return d;
  }
  int32_t S32() { return static_cast<int32_t>(Get(BUFFER_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(BUFFER_U32)); }
  float F32() { return static_cast<float>(Get(BUFFER_F32)); }
  bool Bool() { return S32() != 0; }
  std::string Str() {
    char* s = ok ? b->ReadString() : nullptr;
    if (!s) {
      ok = false;
      return {};
    }
    std::string out = s;
    MEM_FREE(s);
    return out;
  }
};
