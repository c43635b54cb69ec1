// The game's global variables (the slots of the global object) and the
// global flag table that makes bare names resolve to globals.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Variable/Variable.h"
#include "Platform/MemoryManager.h"

namespace {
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
  if (makeArray && slot->Kind() != VALUE_ARRAY) {
    RValue_Free(slot);
    RefDynamicArrayOfRValue* a = Array_Create();
    slot->pArray = a;
    slot->flags = 0;
    slot->kind = VALUE_ARRAY;
    GC_WriteBarrier(g_GlobalObject, a);
  }
  GCRootScope root(g_GlobalObject);
  return RValue_GetIndexed(result, slot, arrayIndex, makeArray, makeArray);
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
  const int64_t i = static_cast<int64_t>(id) - 100000;
  return (s_flags && i >= 0 && i < s_flagCount) ? s_flags[i] : 0;
}

void Variable_Global_FreeFlags() {
  MEM_FREE(s_flags);
  s_flags = nullptr;
  s_flagCount = 0;
}
