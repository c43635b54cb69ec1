// Saved games: the globals' values and the global flag table.
#include <algorithm>

#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Variable/Variable.h"
#include "Platform/GameData.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Save data: s32 global count; each global's value; s32 flag count; each flag
// as s32. Global i is the variable of id 100000 + i, the id the loader gives
// the i-th name; the count is the number of such ids that names have when
// the game is saved (names made while the game runs included).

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

// The engine's own property of the global object, which is no variable: it
// is neither saved nor replaced by a load.
bool IsObjectContainer(const RValue* slot) {
  return slot && slot->Kind() == VALUE_OBJECT && slot->pObj == g_ObjectContainer && g_ObjectContainer;
}
}  // namespace

StagedGlobals::~StagedGlobals() {
  for (Value& v : values) RValue_Free(&v.value);
  MEM_FREE(flags);
}

void Variable_Global_Save(IBuffer* buffer) {
  const int32_t count = g_GlobalObject ? Code_Variable_IdCount() : 0;
  WriteS32(buffer, count);
  RValue unset;
  RValue_Init(&unset);
  for (int32_t i = 0; i < count; i++) {
    const RValue* slot = g_GlobalObject->FindSlot(VARIABLE_ID_BASE + i);
    RValue_Serialise(slot && !IsObjectContainer(slot) ? slot : &unset, buffer);
  }
  int32_t flagCount = 0;
  const uint8_t* flags = Variable_Global_Flags(&flagCount);
  WriteS32(buffer, flagCount);
  for (int32_t i = 0; i < flagCount; i++) WriteS32(buffer, flags[i]);
}

bool Variable_Global_Read(IBuffer* buffer, StagedGlobals* staged) {
  bool ok = true;
  const int32_t count = ReadS32(buffer, &ok);
  // Every value takes at least its 4-byte kind. A snapshot holding fewer
  // globals than the game has is of another game.
  if (!ok || count < 0 || count < g_GameData.globalVariableCount || count > buffer->BytesLeft() / 4) {
    Error_Report("Save game format has changed");
    return false;
  }
  staged->values.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    StagedGlobals::Value v;
    RValue_Init(&v.value);
    v.held = RValue_DeserialiseVariable(&v.value, buffer);
    staged->values.push_back(v);
  }
  const int32_t flags = ReadS32(buffer, &ok);
  // Each flag takes at least 4 bytes: a length the data cannot hold is refused.
  if (!ok || flags < 0 || flags > buffer->BytesLeft() / 4) {
    Error_Report("Save game format has changed");
    return false;
  }
  staged->flagCount = flags;
  if (flags > 0) {
    staged->flags = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(flags)));
    for (int32_t i = 0; i < flags; i++) staged->flags[i] = ReadS32(buffer, &ok) != 0 ? 1 : 0;
  }
  return ok;
}

void Variable_Global_Apply(StagedGlobals* staged) {
  QBObjectBase* g = g_GlobalObject;
  if (g) {
    const int32_t count = static_cast<int32_t>(staged->values.size());
    // Globals named after the save held nothing when it was made.
    const int32_t end = std::max(count, Code_Variable_IdCount());
    for (int32_t i = 0; i < end; i++) {
      RValue* slot = g->FindSlot(VARIABLE_ID_BASE + i);
      if (IsObjectContainer(slot)) continue;
      if (i >= count) {
        if (slot) {
          RValue_Free(slot);
          RValue_Init(slot);
        }
        continue;
      }
      StagedGlobals::Value& v = staged->values[static_cast<size_t>(i)];
      // A function or engine object is not in the snapshot: the global keeps
      // its own, but for an instance, which the load replaces.
      if (!v.held && !(slot && slot->Kind() == VALUE_OBJECT && slot->pObj &&
                       slot->pObj->m_kind == OBJECT_KIND_INSTANCE))
        continue;
      if (!slot) {
        if (v.value.Kind() == VALUE_UNSET) continue;
        slot = g->GetSlot(VARIABLE_ID_BASE + i);
      }
      RValue_Free(slot);
      *slot = v.value;  // takes over the value's references
      RValue_Init(&v.value);
      if (slot->Kind() == VALUE_UNSET) continue;
      slot->flags = 7;
      if (slot->Kind() == VALUE_ARRAY && slot->pArray) GC_WriteBarrier(g, slot->pArray);
      if (slot->Kind() == VALUE_OBJECT && slot->pObj) GC_WriteBarrier(g, slot->pObj);
    }
  }
  if (staged->flagCount == 0) {
    Variable_Global_FreeFlags();
    return;
  }
  Variable_Global_TakeFlags(staged->flags, staged->flagCount);
  staged->flags = nullptr;
  staged->flagCount = 0;
}

bool Variable_Global_Load(IBuffer* buffer) {
  StagedGlobals staged;
  if (!Variable_Global_Read(buffer, &staged)) return false;
  Variable_Global_Apply(&staged);
  return true;
}
