// The game's global variables (the slots of the global object) and the
// global flag table that makes bare names resolve to globals.
#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/VariableNames.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript_Method.h"
#include "Files/Variable/Variable.h"
#include "Platform/MemoryManager.h"

namespace {
// Reads and writes the game's global variables as slots of g_GlobalObject, and keeps a heap table
// of one byte per global id beside them. Indexed reads and writes both find their slot through
// GlobalSlot and hold a GC root on the global object while they work. Save and load walk one
// layout in the same order, so a change to either needs its match in the other. The table lives in
// s_flags and s_flagCount, which are set and cleared together.
constexpr int32_t kFlagCount = 10000;
uint8_t* s_flags = nullptr;
int32_t s_flagCount = 0;

RValue* GlobalSlot(int32_t index) {
  QBObjectBase* g = g_GlobalObject;
  if (!g || index < 0 || (g->m_numVars == 0 && !g->m_yyvarsMap)) return nullptr;
  return g->GetSlot(index);
}
}  // namespace

bool Variable_Global_GetByIndex(int32_t index, int32_t arrayIndex, RValue* result, bool makeArray, bool) {
  RValue* slot = GlobalSlot(index);
  if (!slot) return false;
  // A caller that wants an array gets one made in the slot itself, so the read below and later
  // reads share it.
  if (makeArray && slot->Kind() != VALUE_ARRAY) Array_MakeIn(slot, g_GlobalObject);
  GCRootScope root(g_GlobalObject);
  const bool read = RValue_GetIndexed(result, slot, arrayIndex, makeArray, makeArray);
  // An unset global named like a script or built-in reads as a reference to that function.
  if (result->Kind() == VALUE_UNSET && index < Code_Variable_GlobalNameCount()) {
    int32_t function = -1;
    if (Code_Function_Find(Code_Variable_GlobalName(index), &function)) {
      RValue id;
      RValue_SetReal(&id, function);
      JS_MakeMethod(result, nullptr, &id);
    }
  }
  return read;
}

void Variable_Global_SetByIndex(int32_t index, int32_t arrayIndex, RValue* value) {
  RValue* slot = GlobalSlot(index);
  if (!slot) return;
  const bool wasUnset = slot->Kind() == VALUE_UNSET;
  GCRootScope root(g_GlobalObject);
  RValue_SetIndexed(slot, value, arrayIndex);
  if (wasUnset) slot->flags = 7;
}

void Variable_Global_InitFlags() {
  Variable_Global_FreeFlags();
  s_flags = static_cast<uint8_t*>(MEM_ALLOC(kFlagCount));
  for (int32_t i = 0; i < kFlagCount; i++) s_flags[i] = 0;
  s_flagCount = kFlagCount;
}

uint8_t Variable_GlobalFlag(int32_t id) {
  // The subtraction is done in 64 bits so that a very negative id cannot overflow. Id 100003 reads
  // entry 3; 99999 gives -1 and reads as 0, as does any id while no table exists.
  const int64_t i = static_cast<int64_t>(id) - 100000;
  return (s_flags && i >= 0 && i < s_flagCount) ? s_flags[i] : 0;
}

void Variable_Global_FreeFlags() {
  MEM_FREE(s_flags);
  s_flags = nullptr;
  s_flagCount = 0;
}

// ---------------------------------------------------------------------------
// Save data: s32 global count; each global's value; s32 flag count; each flag as s32.

namespace {
int32_t ReadS32(IBuffer* buffer, bool* ok) {
  RValue v;
  RValue_Init(&v);
  if (buffer->Read(BUFFER_S32, &v) != 0) *ok = false;
  // Once ok is false it stays false and each later read yields 0, so a caller may read several
  // numbers and test once.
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
    RValue* slot = GlobalSlot(i);
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // A global without a slot still writes a value, because the loader expects exactly count of
    // them.
    RValue_Serialise(slot ? slot : &undefined, buffer);
  }
  WriteS32(buffer, s_flagCount);
  for (int32_t i = 0; i < s_flagCount; i++) WriteS32(buffer, s_flags[i]);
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
    if (RValue* slot = GlobalSlot(i)) {
      RValue_Free(slot);
      *slot = value;
      // The slot was filled by a plain struct copy, so the collector is told here what the global
      // object now refers to.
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
  Variable_Global_FreeFlags();
  s_flags = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(flags)));
  s_flagCount = flags;
  // Whatever non-zero number was saved comes back as 1.
  for (int32_t i = 0; i < flags; i++) s_flags[i] = ReadS32(buffer, &ok) != 0 ? 1 : 0;
  return ok;
}
