// The local-scope chain: a locals object links to the scope object that
// encloses it; reads and writes go to the innermost scope that holds a set value.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VMFrame.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Code/VM_Variables.h"

namespace {

// Bounds a walk of a scope chain that links back on itself.
constexpr int32_t kMaxScopeDepth = 65536;

QBObjectBase* InnermostScope() { return VM_FrameLocals(g_VMCurrentFrame); }

// The innermost scope's set slot of the id (null when no scope holds one).
RValue* HoldingSlot(int32_t id, QBObjectBase** holder) {
  int32_t depth = 0;
  for (QBObjectBase* s = InnermostScope(); s && depth < kMaxScopeDepth; s = s->m_pEnclosingScope, ++depth) {
    RValue* slot = s->FindSlot(id);
    if (!slot || slot->Kind() == VALUE_UNSET) continue;
    *holder = s;
    return slot;
  }
  return nullptr;
}

}  // namespace

bool VM_GetLocal(int32_t id, int32_t arrayIndex, RValue* result) {
  QBObjectBase* holder = nullptr;
  RValue* slot = HoldingSlot(id, &holder);
  if (!slot) return true;  // nothing holds it: the result stays unset
  if (JS_IsAccessorValue(slot)) {
    RValue value;
    RValue_Init(&value);
    JS_Accessor_CallGetter(holder, &value, slot);
    if (arrayIndex == ARRAY_NO_INDEX) {
      RValue_Free(result);
      *result = value;
      return true;
    }
    const bool ok = RValue_GetIndexed(result, &value, arrayIndex, false, false);
    RValue_Free(&value);
    return ok;
  }
  g_ArrayIndexContainer = holder;
  if (arrayIndex == ARRAY_NO_INDEX) {
    RValue_Copy(result, slot);
    return true;
  }
  return RValue_GetIndexed(result, slot, arrayIndex, false, false);
}

void VM_SetLocal(int32_t id, int32_t arrayIndex, RValue* value) {
  QBObjectBase* holder = nullptr;
  RValue* slot = HoldingSlot(id, &holder);
  if (slot && JS_IsAccessorValue(slot)) {
    JS_Accessor_CallSetter(holder, value, slot);
    return;
  }
  if (!slot) {
    holder = InnermostScope();
    if (!holder) return;
    slot = holder->GetSlot(id);
    if (!slot) return;
  }
  const bool wasUnset = slot->Kind() == VALUE_UNSET;
  GCRootScope root(holder);
  g_ArrayIndexContainer = holder;
  RValue_SetIndexed(slot, value, arrayIndex);
  if (wasUnset) slot->flags = PROPERTY_ASSIGNED;
}

bool VM_SetExistingLocal(int32_t id, int32_t) {
  QBObjectBase* holder = nullptr;
  RValue* slot = HoldingSlot(id, &holder);
  if (!slot) return true;
  if (!(slot->flags & PROPERTY_CONFIGURABLE)) return false;
  RValue_Free(slot);
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNSET;
  return true;
}
