// Script arrays: collector-owned vectors of RValues shared by reference count,
// copied on the first write through a holder that does not own them.
#pragma once

#include <cstdint>

#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;
// An index argument that means "no index".
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

struct RefDynamicArrayOfRValue : public QBObjectBase {
  RefDynamicArrayOfRValue();
  ~RefDynamicArrayOfRValue() override;

  void Mark(uint32_t* markBits, int bitCount) override;
  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;

  int32_t m_refCount = 1;
  uint32_t m_arrayFlags = 0;
  RValue* m_items = nullptr;  // m_capacity values, null while never grown
  int64_t m_owner = 0;        // 0: no owner yet
  uint32_t m_printMark = 0;
  int32_t m_length = 0;       // the size scripts see
  // Room in m_items; elements from m_length up are never read and hold no
  // references. Growth past it is geometric, so appending is amortised O(1).
  int32_t m_capacity = 0;
};

// The current array owner: the context on whose behalf code runs.
extern int64_t g_CurrentArrayOwner;
// The object that holds the variable being indexed, named by the callers of
// RValue_GetIndexed for the write barrier of arrays it creates (null: global object).
extern QBObjectBase* g_ArrayIndexContainer;

// The index-error record the array paths fill instead of reporting.
struct ArrayIndexError {
  bool raised = false;
  int32_t index = 0;
  int32_t index2 = 0;
  int32_t length = 0;
  int32_t length2 = -1;
};
extern ArrayIndexError g_ArrayIndexError;
void Array_RecordIndexError(int32_t index, int32_t length);
void Array_ClearIndexError();
// Array_ClearIndexError as every reader sees it, with one store: the record's
// other fields are read only while `raised` holds, and every raise writes
// them all.
inline void Array_LowerIndexError() { g_ArrayIndexError.raised = false; }

// Sets the current owner and gives back the previous one for the restore.
inline int64_t Array_SetCurrentOwner(int64_t owner) {
  const int64_t old = g_CurrentArrayOwner;
  g_CurrentArrayOwner = owner;
  return old;
}
inline void Array_RestoreCurrentOwner(int64_t previous) { g_CurrentArrayOwner = previous; }
// Owner of a context object (instance or struct): its address, sign-extended.
inline int64_t Array_OwnerOf(const void* context) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(context));
}

// Sets the current owner for the life of the scope and restores it on exit.
struct ArrayOwnerScope {
  explicit ArrayOwnerScope(int64_t owner) : m_previous(Array_SetCurrentOwner(owner)) {}
  ~ArrayOwnerScope() { Array_RestoreCurrentOwner(m_previous); }
  ArrayOwnerScope(const ArrayOwnerScope&) = delete;
  ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;
  int64_t m_previous;
};

RefDynamicArrayOfRValue* Array_Create();
// Replaces the value's content by a new empty array (owner 0), recorded as
// held by `container` for the collector.
RefDynamicArrayOfRValue* Array_MakeIn(RValue* v, QBObjectBase* container);
inline void Array_IncRef(RefDynamicArrayOfRValue* a) { ++a->m_refCount; }
inline void Array_DecRef(RefDynamicArrayOfRValue* a) { --a->m_refCount; }
inline void Array_SetOwnerIfNone(RefDynamicArrayOfRValue* a) {
  if (a->m_owner == 0) a->m_owner = g_CurrentArrayOwner;
}
// Grows the array to n elements (new ones the real number 0); never shrinks.
// The items block grows to at least twice its capacity when it must move.
void Array_Resize(RefDynamicArrayOfRValue* a, int32_t n);
// The private copy for copy-on-write: refcount 1, the given owner; A's count drops by one.
RefDynamicArrayOfRValue* Array_Copy(RefDynamicArrayOfRValue* a, int64_t owner);

// Copy-on-write test: the holder must copy before writing.
inline bool Array_MustCopy(const RefDynamicArrayOfRValue* a) {
  return a->m_owner != g_CurrentArrayOwner && a->m_refCount != 1;
}

// Element access for writing by compiled code (copy-on-write, growth); null for a negative index.
RValue* Array_GetForWriteSlow(RValue* v, int32_t index);
inline RValue* Array_GetForWrite(RValue* v, int32_t index) {
  if (v->Kind() == VALUE_ARRAY && v->pArray != nullptr) {
    RefDynamicArrayOfRValue* a = v->pArray;
    if (!Array_MustCopy(a) && !(a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) &&
        static_cast<uint32_t>(index) < static_cast<uint32_t>(a->m_length))
      return &a->m_items[index];
  }
  return Array_GetForWriteSlow(v, index);
}

// Element access for reading: null out of range or for a value without an array;
// an unset value is the error "ARRAY argument is unset".
RValue* Array_GetForReadSlow(RValue* v, int32_t index);
inline RValue* Array_GetForRead(RValue* v, int32_t index) {
  if (v->Kind() == VALUE_ARRAY && v->pArray != nullptr) {
    RefDynamicArrayOfRValue* a = v->pArray;
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(a->m_length) ? &a->m_items[index] : nullptr;
  }
  return Array_GetForReadSlow(v, index);
}

// Stores a copy of the source at the index of the array the value holds.
void Array_SetValue(RValue* v, const RValue* source, int32_t index);

// Indexed read (or an element reference for a nested write); returns whether found.
bool RValue_GetIndexed(RValue* result, RValue* source, int32_t index, bool makeArrays, bool grow);
// Indexed write, or plain assignment when index is ARRAY_NO_INDEX.
void RValue_SetIndexed(RValue* target, const RValue* source, int32_t index);
// Element read by compiled code, with range errors.
RValue* RValue_ReadElement(RValue* v, int32_t index);
