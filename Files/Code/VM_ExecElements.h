// The element reads and stores of the interpreter's fast loop
// (VM_ExecInline.cpp): the plain element of a local array at a real index,
// found with as few dependent loads and tests as the shape allows. Each
// gives null, with nothing done, for anything its handler must see.
#pragma once

#include <cstdint>

#include "Files/Code/Array.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_ExecFast.h"

namespace vm_fast {

// The slots of two locals, null where one does not exist, through FindLocal
// (out of line: the loop finds the two among its kept fixed slots first).
struct LocalSlots {
  RValue* first;
  RValue* second;
};
__attribute__((noinline)) inline LocalSlots LocalPairFound(QBObjectBase* locals, int32_t first, int32_t second) {
  return {FindLocal(locals, first), FindLocal(locals, second)};
}

// Whether an element or a stored value has a plain kind: a real, the most
// common, with one test, the other plain kinds after it.
inline __attribute__((always_inline)) bool PlainElementKind(uint32_t kind) {
  return kind == VALUE_REAL || PlainValueKind(kind);
}

// Whether a write may go straight into the array's elements: not shared
// with another owner (no copy to make) and not immutable. An array only the
// writer holds, with no flags (the common case), is told by one test.
inline __attribute__((always_inline)) bool ArrayWritableInPlace(const RefDynamicArrayOfRValue* a) {
  if (((uint32_t(a->m_refCount) ^ 1u) | a->m_arrayFlags) == 0) [[likely]]
    return true;
  return !Array_MustCopy(a) && !(a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE);
}

// The plain element (a real, int32, int64, bool or undefined) that a read of
// the array in `slot` at the real in `index` gives, with nothing done: null
// when the index is no real, the slot holds no array or the element is
// missing or not plain. (The read's handler then makes the current owner
// the array's when it had none: PlainElementToRead.)
inline __attribute__((always_inline)) const RValue* PlainElementAt(const RValue* slot, const RValue* index) {
  static_assert(VALUE_REAL == 0, "a real index and an array are told by one test");
  if ((index->kind | (slot->kind ^ VALUE_ARRAY)) != 0) return nullptr;
  const RefDynamicArrayOfRValue* const a = slot->pArray;
  if (!a) return nullptr;
  const int32_t at = IndexOfReal(index->val);
  if (uint32_t(at) >= uint32_t(a->m_length) || at >= kVMCheckedIndexLimit) return nullptr;
  const RValue* const item = &a->m_items[at];
  return PlainElementKind(item->kind) ? item : nullptr;
}

// PlainElementAt, the array owned by the current owner when it had none, as
// the read's handler leaves it.
inline __attribute__((always_inline)) const RValue* PlainElementToRead(const RValue* slot, const RValue* index) {
  const RValue* const item = PlainElementAt(slot, index);
  if (item) Array_SetOwnerIfNone(slot->pArray);
  return item;
}

// The element that a store into the array in `slot` at the real index whose
// kind and value are given may overwrite bitwise: an array the store may
// write in place (ArrayWritableInPlace) that has the element and holds a
// plain value there; the array owned by the current owner when it had none.
// Null, with nothing done, otherwise (the store's handler copies, grows, or
// reports).
inline __attribute__((always_inline)) RValue* PlainElementToStore(RValue* slot, uint32_t indexKind, double index) {
  static_assert(VALUE_REAL == 0, "a real index and an array are told by one test");
  if ((indexKind | (slot->kind ^ VALUE_ARRAY)) != 0) return nullptr;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  if (!a) return nullptr;
  const int32_t at = IndexOfReal(index);
  if (!ArrayWritableInPlace(a) || uint32_t(at) >= uint32_t(a->m_length) || at >= kVMCheckedIndexLimit) return nullptr;
  RValue* const item = &a->m_items[at];
  if (!PlainElementKind(item->kind)) return nullptr;
  Array_SetOwnerIfNone(a);
  return item;
}

}  // namespace vm_fast
