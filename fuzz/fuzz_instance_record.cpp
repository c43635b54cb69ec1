// Reads arbitrary bytes as the saved-game record of one instance: byte 0
// picks the game's instance-variable count (0 to 3), the rest is the record.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/VariableNames.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Platform/Console.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size == 0) return 0;
  // This global outlives the call, so it is put back at the end and one input's count cannot carry
  // into the next.
  const int32_t savedCount = g_InstanceVariableCount;
  g_InstanceVariableCount = data[0] & 3;
  ObjectRegistry_Init();
  InstanceTable_Init();
  auto* inst = new CInstance(0, 0, INSTANCE_ID_FIRST, 0, false);
  Instance_Register(inst);
  Buffer_Standard buffer(static_cast<int32_t>(size - 1), BUFFER_FIXED, 1);
  buffer.WriteBytes(data + 1, 1, static_cast<int64_t>(size - 1));
  // The write moved the position past the data; reading must start at the record's first byte.
  buffer.Seek(BUFFER_SEEK_START, 0);
  // An error thrown partway through the record ends only the read, so the cleanup below still
  // runs.
  try {
    inst->Deserialise(&buffer, false);
  } catch (const QBTSLException&) {
  }
  // Goes past the largest count, 3, and must come before the instance table is freed.
  for (int32_t i = 0; i < 8; ++i)
    if (RValue* slot = inst->FindSlot(i)) fuzz::ReleaseValue(slot);
  InstanceTable_Free();
  ObjectRegistry_Free();
  g_InstanceVariableCount = savedCount;
  return 0;
}
