// The work of the fast loop's string and built-in call steps that stays out
// of the loop's way: a local's string joined with a constant in place of the
// local, a constant stored into a local and an element read that may be a
// string. The values they leave are those the handlers of the instructions
// leave.
#include <cstring>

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

bool VM_ReadElement(uint8_t* sp, const RValue* slot) {
  uint32_t indexKind;
  double index;
  std::memcpy(&indexKind, sp + 12, 4);
  std::memcpy(&index, sp, 8);
  if (indexKind != VALUE_REAL || slot->kind != VALUE_ARRAY || !slot->pArray) return false;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  const int32_t at = vm_fast::IndexOfReal(index);
  if (uint32_t(at) >= uint32_t(a->m_length) || at >= kVMCheckedIndexLimit) return false;
  const RValue* const item = &a->m_items[at];
  const bool text = item->kind == VALUE_STRING;
  if (!text && !vm_fast::PlainValueKind(item->kind)) return false;
  Array_SetOwnerIfNone(a);
  // (A copy of a string shares its record; a plain value is its 16 bytes.)
  if (text && item->pRefString) RefString_AddRef(item->pRefString);
  vm_fast::CopyValue(sp, item);
  return true;
}
