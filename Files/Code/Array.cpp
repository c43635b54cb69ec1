// Script arrays: creation, copy-on-write, growth, element access and the
// indexed read and write of the interpreter and variable access.
#include "Files/Code/Array.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Javascript/Javascript.h"
#include "Platform/MemoryManager.h"

int64_t g_CurrentArrayOwner = 0;
QBObjectBase* g_ArrayIndexContainer = nullptr;
ArrayIndexError g_ArrayIndexError;

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : QBObjectBase(0, VALUE_UNSET) {
  m_kind = OBJECT_KIND_ARRAY;
  m_class = "Array";
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < m_length; ++i) RValue_Free(&m_items[i]);
  MEM_FREE(m_items);
  m_items = nullptr;
  m_length = 0;
  m_capacity = 0;
}

void RefDynamicArrayOfRValue::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  GC_MarkValues(m_items, m_length);
}

void RefDynamicArrayOfRValue::Free(bool keepMap) {
  FreeContents(this, keepMap, nullptr);
  delete this;
}

// On the collector thread: string and array elements go on the decrement
// list (they stay in the element storage until the main thread has released
// them), and the array goes on the array list for the main thread to delete.
void RefDynamicArrayOfRValue::FreeDeferred(bool keepMap, GCDeferredLists* lists) {
  FreeContents(this, keepMap, lists);
  for (int32_t i = 0; i < m_length; ++i) GCDeferred_ReleaseValue(lists, &m_items[i], false);
  m_length = 0;
  GCDeferred_AddArray(lists, this);
}

void Array_RecordIndexError(int32_t index, int32_t length) {
  g_ArrayIndexError.raised = true;
  g_ArrayIndexError.index = index;
  g_ArrayIndexError.index2 = 0;
  g_ArrayIndexError.length = length;
  g_ArrayIndexError.length2 = -1;
}

void Array_ClearIndexError() { g_ArrayIndexError = ArrayIndexError{}; }

RefDynamicArrayOfRValue* Array_Create() {
  auto* a = new RefDynamicArrayOfRValue();
  const int slot = ObjectTable_Add(a);
  if (slot >= 0) a->m_slot = slot;
  return a;
}

void Array_Resize(RefDynamicArrayOfRValue* a, int32_t n) {
  if (n <= a->m_length) return;
  if (n > a->m_capacity) {
    // A first block is exactly as long as asked; a block that must move
    // doubles at least, so a run of appends copies each element O(1) times.
    int64_t capacity = a->m_capacity > 0 ? static_cast<int64_t>(a->m_capacity) * 2 : n;
    if (capacity < n) capacity = n;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(RValue);
    auto* items = static_cast<RValue*>(MEM_REALLOC(a->m_items, bytes));
    // Without memory the array cannot hold what the caller writes next.
    if (items == nullptr) MemoryManager_OutOfMemory(bytes);
    a->m_items = items;
    a->m_capacity = static_cast<int32_t>(capacity);
  }
  // New elements are all-zero bytes: the real number 0.
  std::memset(static_cast<void*>(a->m_items + a->m_length), 0, static_cast<size_t>(n - a->m_length) * sizeof(RValue));
  a->m_length = n;
}

RefDynamicArrayOfRValue* Array_Copy(RefDynamicArrayOfRValue* a, int64_t owner) {
  if (a == nullptr) return nullptr;
  RefDynamicArrayOfRValue* b = Array_Create();
  b->m_owner = owner;
  if (a->m_length > 0) {
    b->m_items = static_cast<RValue*>(MEM_ALLOC_CLEAR(static_cast<size_t>(a->m_length) * sizeof(RValue)));
    b->m_length = a->m_length;
    b->m_capacity = a->m_length;
  }
  {
    GCRootScope root(b);
    for (int32_t i = 0; i < a->m_length; ++i) RValue_Copy(&b->m_items[i], &a->m_items[i]);
  }
  Array_DecRef(a);
  return b;
}

RefDynamicArrayOfRValue* Array_MakeIn(RValue* v, QBObjectBase* container) {
  RValue_Free(v);
  RefDynamicArrayOfRValue* a = Array_Create();
  v->v64 = 0;
  v->pArray = a;
  v->flags = 0;
  v->kind = VALUE_ARRAY;
  GC_WriteBarrier(container, a);
  return a;
}

namespace {
QBObjectBase* BarrierContainer() {
  QBObjectBase* top = GC_PeekRoot();
  return top ? top : g_GlobalObject;
}

// Gives the value a private copy of its array when the copy-on-write test asks for one.
RefDynamicArrayOfRValue* CopyIfShared(RValue* v) {
  RefDynamicArrayOfRValue* a = v->pArray;
  if (Array_MustCopy(a)) {
    a = Array_Copy(a, g_CurrentArrayOwner);
    v->pArray = a;
    GC_WriteBarrier(BarrierContainer(), a);
  }
  return a;
}

void ReportImmutable() { Error_Report("Unable to write to immutable array"); }
}  // namespace

RValue* Array_GetForWriteSlow(RValue* v, int32_t index) {
  RefDynamicArrayOfRValue* a;
  if (v->Kind() == VALUE_ARRAY && v->pArray != nullptr) {
    a = CopyIfShared(v);
  } else {
    a = Array_MakeIn(v, BarrierContainer());
  }
  if (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    ReportImmutable();
    return nullptr;
  }
  if (index < 0 || index == INT32_MAX) return nullptr;  // (no array holds an element at INT32_MAX)
  if (index >= a->m_length) Array_Resize(a, index + 1);
  return &a->m_items[index];
}

RValue* Array_GetForReadSlow(RValue* v, int32_t index) {
  if (v->Kind() == VALUE_UNSET) Error_Report("ARRAY argument is unset");
  return nullptr;
}

void Array_SetValue(RValue* v, const RValue* source, int32_t index) {
  RefDynamicArrayOfRValue* a = v->pArray;
  if (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    ReportImmutable();
    return;
  }
  // A length is an int32: no array holds an element at INT32_MAX, which is
  // out of range as one below 0 is.
  if (index == INT32_MAX) {
    Array_RecordIndexError(index, a->m_length);
    return;
  }
  if (index >= a->m_length && index >= 0) {
    // The source may be an element of this array: re-address it into the grown block.
    const RValue* oldItems = a->m_items;
    const bool inside = oldItems && source >= oldItems && source < oldItems + a->m_length;
    const ptrdiff_t at = inside ? source - oldItems : 0;
    Array_Resize(a, index + 1);
    if (inside) source = a->m_items + at;
  }
  if (index < 0) {
    Array_RecordIndexError(index, a->m_length);
    return;
  }
  GCRootScope root(a);
  Property_Set(&a->m_items[index], source, ARRAY_NO_INDEX);
}

void RValue_SetIndexed(RValue* target, const RValue* source, int32_t index) {
  if (target->Kind() != VALUE_ARRAY) {
    if (index == ARRAY_NO_INDEX) {
      Property_Set(target, source, ARRAY_NO_INDEX);
      return;
    }
    Array_MakeIn(target, BarrierContainer());
  } else if (index == ARRAY_NO_INDEX) {
    if (source->Kind() == VALUE_ARRAY && source->pArray) Array_SetOwnerIfNone(source->pArray);
    RValue_Assign(target, source);
    return;
  }
  if (target->pArray != nullptr) {
    CopyIfShared(target);
  } else {
    Array_MakeIn(target, BarrierContainer());
  }
  Array_SetOwnerIfNone(target->pArray);
  Array_SetValue(target, source, index);
}

bool RValue_GetIndexed(RValue* result, RValue* source, int32_t index, bool makeArrays, bool grow) {
  if (source->Kind() != VALUE_ARRAY) {
    if (index != ARRAY_NO_INDEX && makeArrays) {
      Array_MakeIn(source, g_ArrayIndexContainer ? g_ArrayIndexContainer : g_GlobalObject);
    } else {
      if (index != ARRAY_NO_INDEX && !Property_IsPropertyValue(source))
        Error_Report("trying to index a variable which is not an array");
      Property_Get(result, source, index);
      return index == ARRAY_NO_INDEX;
    }
  }
  RefDynamicArrayOfRValue* a = source->pArray;
  if (a) Array_SetOwnerIfNone(a);
  if (index == ARRAY_NO_INDEX) {
    RValue_Assign(result, source);
    return true;
  }
  if (index >= 0 && a != nullptr) {
    if (makeArrays && grow) {
      // Copy before growing, so that other holders never see the new length.
      if (a->m_owner != g_CurrentArrayOwner) {
        a = Array_Copy(a, g_CurrentArrayOwner);
        source->pArray = a;
        GC_WriteBarrier(BarrierContainer(), a);
      }
      if (index >= a->m_length) Array_Resize(a, index + 1);
    }
    if (index < a->m_length) {
      RValue* element = &a->m_items[index];
      if (!makeArrays) {
        Property_Get(result, element, ARRAY_NO_INDEX);
        return true;
      }
      if (element->Kind() != VALUE_ARRAY) Array_MakeIn(element, a);
      RValue_Free(result);
      result->v64 = 0;
      result->ptr = element;
      result->flags = 0;
      result->kind = VALUE_PTR;
      return true;
    }
  }
  Array_RecordIndexError(index, a ? a->m_length : 0);
  RValue_Free(result);
  RValue_SetReal(result, 0.0);
  return false;
}

RValue* RValue_ReadElement(RValue* v, int32_t index) {
  if (v->Kind() == VALUE_ARRAY && v->pArray != nullptr) {
    RefDynamicArrayOfRValue* a = v->pArray;
    Array_SetOwnerIfNone(a);
    if (index >= 0 && index < a->m_length) return &a->m_items[index];
    Error_Report("index out of bounds request %d maximum size is %d", index, a->m_length);
    return nullptr;
  }
  Error_Report("trying to index variable that is not an array");
  return nullptr;
}
