// Reads values from arbitrary bytes as a saved game would, at every alignment.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The low two bits of byte 0 give an alignment of 1, 2, 4 or 8: a first byte of 6 gives 1 << 2 =
  // 4.
  const int alignment = 1 << (data[0] & 3);
  Buffer_Standard buffer(static_cast<int32_t>(size - 1), BUFFER_FIXED, alignment);
  buffer.WriteBytes(data + 1, 1, static_cast<int64_t>(size - 1));
  buffer.Seek(BUFFER_SEEK_START, 0);
  // The cap ends the loop even if a read consumes no bytes.
  for (int i = 0; i < 64 && buffer.BytesLeft() > 0; ++i) {
    RValue v;
    RValue_Init(&v);
    try {
      RValue_Deserialise(&v, &buffer);
    } catch (const QBTSLException&) {
      // A read that throws may leave the value partly filled, so it is released here too.
      fuzz::ReleaseValue(&v);
      break;
    }
    fuzz::ReleaseValue(&v);
  }
  return 0;
}
