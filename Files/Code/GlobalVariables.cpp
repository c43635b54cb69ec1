// The game's global variables (the slots of the global object) and the
// global flag table that makes bare names resolve to globals.
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Method.h"
#include "Platform/MemoryManager.h"

namespace {
// Together with the base of 100000 subtracted in Variable_GlobalFlag, this size covers ids 100000
// to 109999.
constexpr int32_t kFlagCount = 10000;
uint8_t* s_flags = nullptr;
int32_t s_flagCount = 0;

}  // namespace

// Null means there is no global object, the index is negative, or the object has neither a
// variable count nor a slot map; both callers below test for it.
RValue* Variable_Global_Slot(int32_t index) {
  QBObjectBase* g = g_GlobalObject;
  if (!g || index < 0 || (g->m_numVars == 0 && !g->m_yyvarsMap)) return nullptr;
  return g->GetSlot(index);
}

bool Variable_Global_GetByIndex(int32_t index, int32_t arrayIndex, RValue* result, bool makeArray, bool) {
  RValue* slot = Variable_Global_Slot(index);
  if (!slot) return false;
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
  // Still the outcome of the indexed read: putting a function reference into result does not
  // change it.
  return read;
}

void Variable_Global_SetByIndex(int32_t index, int32_t arrayIndex, RValue* value) {
  RValue* slot = Variable_Global_Slot(index);
  if (!slot) return;
  // Taken before the write, which may change the kind; the flags are then set just for a slot that
  // was unset on entry.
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
  // Widened first, since subtracting from a very negative id would overflow 32 bits. Id 100005
  // reads entry 5; 99999 gives -1 and 110000 gives 10000, both outside a full table, so the answer
  // is 0.
  const int64_t i = static_cast<int64_t>(id) - 100000;
  return (s_flags && i >= 0 && i < s_flagCount) ? s_flags[i] : 0;
}

void Variable_Global_FreeFlags() {
  MEM_FREE(s_flags);
  s_flags = nullptr;
  s_flagCount = 0;
}

// Lends the live table: the pointer holds until the next init, take or free.
const uint8_t* Variable_Global_Flags(int32_t* count) {
  *count = s_flagCount;
  return s_flags;
}

// Takes ownership: the old table is freed first and this one later goes to MEM_FREE, so it must
// come from the matching allocator.
void Variable_Global_TakeFlags(uint8_t* flags, int32_t count) {
  Variable_Global_FreeFlags();
  s_flags = flags;
  s_flagCount = flags ? count : 0;
}
