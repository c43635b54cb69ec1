// The typed values of a room's saved-game block: the typed record's writes
// and reads, with texts as string values and counts checked against the
// bytes left.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Buffer/Buffer_TypedRecord.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"

namespace roomstate {

struct Writer : BufferRecordWriter {
  void Text(const char* text) {
    RValue r;
    RValue_Init(&r);
    RValue_SetString(&r, text ? text : "");
    b->Write(BUFFER_STRING, &r);
    RValue_Free(&r);
  }
};

struct Reader : BufferRecordReader {
  bool Flag() { return Get(BUFFER_S32) > 0.5; }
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
