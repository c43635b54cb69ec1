// Saved games: the globals' values and the global flag table.
#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Variable/Variable.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Save data: s32 global count; each global's value; s32 flag count; each flag as s32.

namespace {
int32_t ReadS32(IBuffer* buffer, bool* ok) {
  RValue v;
  RValue_Init(&v);
  if (buffer->Read(BUFFER_S32, &v) != 0) *ok = false;
  const int32_t n = *ok ? RValue_ToInt32(&v) : 0;
  RValue_Free(&v);
  return n;
}
void WriteS32(IBuffer* buffer, int32_t n) {
  const RValue v = RValue_MakeReal(n);
  buffer->Write(BUFFER_S32, &v);
}
}  // namespace

void Variable_Global_Save(IBuffer* buffer) {
  const int32_t count = Code_Variable_GlobalNameCount();
  WriteS32(buffer, count);
  for (int32_t i = 0; i < count; i++) {
    RValue* slot = Variable_Global_Slot(i);
    RValue undefined;
    RValue_SetUndefined(&undefined);
    RValue_Serialise(slot ? slot : &undefined, buffer);
  }
  int32_t flagCount = 0;
  const uint8_t* flags = Variable_Global_Flags(&flagCount);
  WriteS32(buffer, flagCount);
  for (int32_t i = 0; i < flagCount; i++) WriteS32(buffer, flags[i]);
}

bool Variable_Global_Load(IBuffer* buffer) {
  bool ok = true;
  const int32_t count = ReadS32(buffer, &ok);
  if (!ok || count != Code_Variable_GlobalNameCount()) {
    Error_Report("Save game format has changed");
    return false;
  }
  for (int32_t i = 0; i < count; i++) {
    RValue value;
    RValue_Init(&value);
    RValue_Deserialise(&value, buffer);
    if (RValue* slot = Variable_Global_Slot(i)) {
      RValue_Free(slot);
      *slot = value;
      if (value.Kind() == VALUE_ARRAY && value.pArray) GC_WriteBarrier(g_GlobalObject, value.pArray);
      if (value.Kind() == VALUE_OBJECT && value.pObj) GC_WriteBarrier(g_GlobalObject, value.pObj);
    } else {
      RValue_Free(&value);
    }
  }
  const int32_t flags = ReadS32(buffer, &ok);
  // Each flag takes at least 4 bytes: a length the data cannot hold is refused.
  if (!ok || flags < 0 || flags > buffer->BytesLeft() / 4) {
    Error_Report("Save game format has changed");
    return false;
  }
  if (flags == 0) {
    Variable_Global_FreeFlags();
    return true;
  }
  auto* table = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(flags)));
  for (int32_t i = 0; i < flags; i++) table[i] = ReadS32(buffer, &ok) != 0 ? 1 : 0;
  Variable_Global_TakeFlags(table, flags);
  return ok;
}
