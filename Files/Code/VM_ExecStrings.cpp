// The work of the fast loop's string and built-in call steps that stays out
// of the loop's way: a local's string joined with a constant in place of the
// local, a constant stored into a local and an element read that may be a
// string. The values they leave are those the handlers of the instructions
// leave.
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"

namespace {

bool AppendToLocal(RValue* slot, const RefString* constant) {
  if (slot->kind != VALUE_STRING || !slot->pRefString) return false;
  RefString* const old = slot->pRefString;
  // (The local's reference moves to the joined string: the old one goes.)
  slot->pRefString = RefString_Join(old, constant);
  slot->flags = 0;
  RefString_Release(old);
  return true;
}

bool StoreInLocal(RValue* slot, RefString* constant) {
  const uint32_t old = slot->kind;
  if (!vm_fast::PlainKind(old) && old != VALUE_STRING) return false;
  RefString* const previous = old == VALUE_STRING ? slot->pRefString : nullptr;
  RefString_AddRef(constant);
  slot->v64 = 0;
  slot->pRefString = constant;
  slot->flags = 0;
  slot->kind = VALUE_STRING;
  RefString_Release(previous);
  return true;
}

}  // namespace

bool VM_StringIntoLocal(const VMFastStep* step, RValue* slot, QBObjectBase* locals) {
  g_ArrayIndexContainer = locals;
  if (!(step->kind == VMF_VAR_S_ADD_STORE ? AppendToLocal(slot, step->text) : StoreInLocal(slot, step->text)))
    return false;
  Array_LowerIndexError();
  return true;
}

RefString* VM_JoinTaking(RefString* left, RefString* right) {
  RefString* const joined = RefString_Join(left, right);
  RefString_Release(left);
  RefString_Release(right);
  return joined;
}

const RValue* VM_ElementToRead(const RValue* slot, uint32_t indexKind, double index, QBObjectBase* locals) {
  if (indexKind != VALUE_REAL || slot->kind != VALUE_ARRAY || !slot->pArray) return nullptr;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  const int32_t at = vm_fast::IndexOfReal(index);
  if (uint32_t(at) >= uint32_t(a->m_length) || at >= kVMCheckedIndexLimit) return nullptr;
  const RValue* const item = &a->m_items[at];
  if (!vm_fast::PlainValueKind(item->kind) && item->kind != VALUE_STRING) return nullptr;
  Array_SetOwnerIfNone(a);
  g_ArrayIndexContainer = locals;
  Array_LowerIndexError();
  return item;
}
