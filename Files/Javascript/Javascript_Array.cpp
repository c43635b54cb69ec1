// Array objects: making them, element and "length" access, the Array hooks
// and the sort machinery.
#include "Files/Code/Function.h"
#include "Files/Javascript/Javascript_Array.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Platform/MemoryManager.h"

namespace {

// Element positions are 32-bit counts: an element index stays below this.
constexpr int64_t kMaxElements = INT32_MAX;
// Elements written by JS_ArrayStore_SetAt and by the constructor's argument list carry these
// flags; JS_NewArray marks its elements PROPERTY_ASSIGNED instead.
constexpr uint32_t kElementFlags = PROPERTY_HIDDEN;
// JS_NewArray asks for at least this much room: an array of 3 elements can take 5 more before
// Reserve has to reallocate.
constexpr int32_t kNewArrayMinCapacity = 8;

// Overwrites without releasing, so the value must be raw memory or already freed.
void SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// Grows the store's slot array to hold at least `capacity` slots (new ones
// unset); false when the memory cannot be had.
bool Reserve(QBObjectBase* store, int64_t capacity) {
  // A smaller request never shrinks the store.
  if (capacity <= store->m_capacity) return true;
  if (capacity > kMaxElements) return false;
  auto* slots = static_cast<RValue*>(MEM_REALLOC(store->m_yyvars, sizeof(RValue) * size_t(capacity)));
  // The store's fields change only after this test, so a failed growth leaves its old pointer and
  // capacity in place.
  if (!slots) return false;
  // The memory added by the reallocation is not initialised; it has to read as unset before
  // anything looks at it.
  for (int64_t i = store->m_capacity; i < capacity; ++i) SetUnset(&slots[i]);
  store->m_yyvars = slots;
  store->m_capacity = static_cast<int32_t>(capacity);
  return true;
}

// The integral element index a number value names, or -1.
int64_t IndexOfNumber(const RValue* v) {
  double d;
  switch (v->Kind()) {
    case VALUE_REAL: d = v->val; break;
    case VALUE_INT32: return v->v32 >= 0 ? v->v32 : -1;
    case VALUE_INT64: return (v->v64 >= 0 && v->v64 < kMaxElements) ? v->v64 : -1;
    default: return -1;
  }
  // The first test is written negated so that NaN fails it too. 2.0 gives 2, while 2.5 and -1.0
  // give -1.
  if (!(d >= 0.0) || d >= double(kMaxElements) || d != std::floor(d)) return -1;
  return static_cast<int64_t>(d);
}

// Stores a copy of the value (flags 0) under the property that the index's text names.
void StoreNamed(QBObjectBase* target, const RValue* index, const RValue* value) {
  RValue text;
  RValue_Init(&text);
  // A failed conversion stores nothing; the text is released on both ways out.
  if (F_JS_ToString(&text, index) != JS_RESULT_DONE) {
    RValue_Free(&text);
    return;
  }
  const char* name = RValue_GetString(&text);
  const int id = Code_Variable_FindAlloc(name ? name : "");
  if (id >= 0) JS_StoreSlot(target, target->FindOrAllocSlot(id), value, 0);
  RValue_Free(&text);
}

// Built-in routines receive "this" typed as CInstance*, and the cast takes it back to the object.
// The class test gives the "length" accessors null for objects of other classes.
QBObjectBase* ArrayOf(CInstance* self) {
  auto* o = reinterpret_cast<QBObjectBase*>(self);
  return JS_ClassIs(o, "Array") ? o : nullptr;
}

// A new array of length n whose elements stay unset; null (after a RangeError) when it cannot be made.
QBObjectBase* NewArrayOfLength(RValue* result, CInstance* self, CInstance* other, int64_t n) {
  // Tested before the length is narrowed to 32 bits: 4294967295 passes the constructor's own check
  // but ends here with a RangeError.
  if (n > kMaxElements) {
    JS_ThrowRangeError("NoMessage");
    return nullptr;
  }
  JS_NewArrayObject(result, self, other, static_cast<int32_t>(n), nullptr);
  QBObjectBase* store = JS_ElementStore(result->pObj);
  // JS_NewArrayObject reports no failure, so a capacity below n is the sign that the slots could
  // not be had.
  if (store->m_capacity < n) {
    JS_ThrowRangeError("NoMessage");
    return nullptr;
  }
  // The slots are unset already, so raising the count alone turns them into n holes.
  store->m_numVars = static_cast<int32_t>(n);
  return store;
}

}  // namespace

// ---------------------------------------------------------------------------
// Making arrays

QBObjectBase* JS_NewElementStore(int32_t capacity) {
  if (capacity < 0) capacity = 0;
  QBObjectBase* store = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
  store->m_prototype = nullptr;
  store->m_class = nullptr;
  store->m_numVars = 0;
  // Reserve clears only the slots it adds; those that came with the allocation are cleared here.
  for (int32_t i = 0; i < store->m_capacity; ++i) SetUnset(&store->m_yyvars[i]);
  // The outcome is not returned: callers that need the room compare m_capacity with what they
  // asked for.
  Reserve(store, capacity);
  return store;
}

QBObjectBase* JS_ElementStore(QBObjectBase* object) {
  QBObjectBase* store = JS_InternalObject(object, 1);
  // A store of capacity 0 may lack a slot array and is still a valid empty store; a positive
  // capacity without slots counts as no store.
  return (store && (store->m_yyvars || store->m_capacity == 0)) ? store : nullptr;
}

void JS_NewArrayObject(RValue* result, CInstance*, CInstance*, int32_t capacity, void*) {
  JS_NewPlainObject(result);
  QBObjectBase* a = result->pObj;
  // Keeps the array alive while the companion and the store are allocated, before they are linked
  // to it.
  GCRootScope root(a);
  a->m_prototype = g_JSArrayPrototype;
  if (g_JSArrayPrototype) GC_WriteBarrier(a, g_JSArrayPrototype);
  a->m_class = "Array";
  // These two hooks lead names made of digits to the element store instead of the named
  // properties.
  a->m_getOwnProperty = reinterpret_cast<void*>(&JS_Array_GetOwnProperty);
  a->m_defineOwnProperty = reinterpret_cast<void*>(&JS_Array_DefineOwnProperty);
  // "length" is an accessor pair and holds no number itself; the store's slot count is the one
  // place where the length is kept.
  a->AddObject("length", JS_NewNativeAccessorProperty(&JS_Array_GetLength, &JS_Array_SetLength), PROPERTY_HIDDEN);

  // Internal slot 0 holds a companion object whose hidden "constructor" refers back to the array;
  // internal slot 1 holds the store that JS_ElementStore returns.
  QBObjectBase* companion = JS_NewPlainObjectRaw();
  companion->AddObject("constructor", a, PROPERTY_HIDDEN);
  JS_SetObject(JS_InternalSlot(a, 0), companion);
  GC_WriteBarrier(a, companion);

  QBObjectBase* store = JS_NewElementStore(capacity);
  JS_SetObject(JS_InternalSlot(a, 1), store);
  GC_WriteBarrier(a, store);
}

// Each argument becomes an element, so a single 3 gives one element, where JS_Array_Construct
// makes an array of length 3.
TESSARO_BUILTIN(JS_NewArray) {
  if (argc < 0) argc = 0;
  JS_NewArrayObject(result, self, other, argc > kNewArrayMinCapacity ? argc : kNewArrayMinCapacity, nullptr);
  QBObjectBase* store = JS_ElementStore(result->pObj);
  if (!store || store->m_capacity < argc) return JS_ThrowRangeError("NoMessage");
  store->m_numVars = argc;
  for (int i = 0; i < argc; ++i) JS_StoreSlot(store, &store->m_yyvars[i], &args[i], PROPERTY_ASSIGNED);
}

// A single number is a length, anything else is content: 3 gives three holes, "3" gives one
// element, and 1, 2 gives two elements.
TESSARO_BUILTIN(JS_Array_Construct) {
  if (argc == 1) {
    const RValue& a = args[0];
    int64_t n = -1;
    switch (a.Kind()) {
      case VALUE_REAL: {
        const double d = a.val;
        // The range is tested before the cast because converting a double outside uint32_t is
        // undefined in C++. A fraction fails the comparison (2.5 becomes 2), so n stays -1 and a
        // RangeError follows.
        if (d >= 0.0 && d <= 4294967295.0 && d == double(static_cast<uint32_t>(d))) n = static_cast<int64_t>(d);
        break;
      }
      case VALUE_INT32: n = a.v32; break;
      // A negative integer passes through unchanged and is caught by the test after the switch.
      case VALUE_INT64: n = (a.v64 <= 4294967295ll) ? a.v64 : -1; break;
      default: {
        // Any other single value is the array's one element.
        QBObjectBase* store = NewArrayOfLength(result, self, other, 1);
        if (store) JS_StoreSlot(store, &store->m_yyvars[0], &a, a.flags);
        return;
      }
    }
    if (n < 0) return JS_ThrowRangeError("NoMessage");
    NewArrayOfLength(result, self, other, n);
    return;
  }
  if (argc < 0) argc = 0;
  QBObjectBase* store = NewArrayOfLength(result, self, other, argc);
  // NewArrayOfLength has raised the RangeError already.
  if (!store) return;
  for (int i = 0; i < argc; ++i) JS_StoreSlot(store, &store->m_yyvars[i], &args[i], kElementFlags);
}

// ---------------------------------------------------------------------------
// Length

TESSARO_BUILTIN(JS_Array_GetLength) {
  QBObjectBase* a = ArrayOf(self);
  QBObjectBase* store = a ? JS_ElementStore(a) : nullptr;
  RValue_SetReal(result, store ? store->m_numVars : 0);
}

TESSARO_BUILTIN(JS_Array_SetLength) {
  QBObjectBase* a = ArrayOf(self);
  QBObjectBase* store = a ? JS_ElementStore(a) : nullptr;
  if (!store || argc < 1) return;
  const uint32_t n = Arg_GetUint32(args, 0);
  const int32_t length = store->m_numVars;
  if (int64_t(n) < length) {
    // Shrinking from 5 to 2 releases elements 2, 3 and 4. They must become unset, because
    // JS_ArrayStore_SetAt fills only unset slots of a gap and would otherwise bring old values
    // back.
    for (int32_t i = int32_t(n); i < length; ++i) {
      RValue_Free(&store->m_yyvars[i]);
      SetUnset(&store->m_yyvars[i]);
    }
    store->m_numVars = int32_t(n);
  } else if (int64_t(n) > length) {
    // Reserve refuses counts above INT32_MAX, which keeps the narrowing below in range.
    if (!Reserve(store, n)) return JS_ThrowRangeError("NoMessage");
    // Elements gained this way are undefined and not holes, so forEach and its relatives visit
    // them, unlike those of an array constructed with a length.
    for (int32_t i = length; i < int32_t(n); ++i) RValue_SetUndefined(&store->m_yyvars[i]);
    store->m_numVars = int32_t(n);
  }
}

TESSARO_BUILTIN(JS_Array_IsArray) {
  RValue_SetBool(result, argc >= 1 && args[0].Kind() == VALUE_OBJECT && JS_ClassIs(args[0].pObj, "Array"));
}

// ---------------------------------------------------------------------------
// Elements

bool JS_Array_GetElement(const RValue* array, const RValue* index, RValue* result) {
  if (array->Kind() != VALUE_OBJECT || !array->pObj) return false;
  QBObjectBase* o = array->pObj;
  if (JS_ClassIs(o, "Array")) {
    // An undefined index is answered directly, without being converted to a number.
    if (index->Kind() == VALUE_UNDEFINED) {
      RValue_SetUndefined(result);
      return true;
    }
    // Any other index is converted to an integer, so for an array nothing is looked up by name
    // here. Outside the length the read still succeeds and gives undefined.
    const int32_t i = Arg_GetInt32(index, 0);
    QBObjectBase* store = JS_ElementStore(o);
    if (store && i >= 0 && i < store->m_numVars) RValue_Copy(result, &store->m_yyvars[i]);
    else RValue_SetUndefined(result);
    return true;
  }
  RValue text;
  RValue_Init(&text);
  if (F_JS_ToString(&text, index) != JS_RESULT_DONE) {
    RValue_Free(&text);
    return false;
  }
  const char* name = RValue_GetString(&text);
  const int id = Code_Variable_Find(name ? name : "");
  RValue_Free(&text);
  const RValue* found = id >= 0 ? o->FindSlotInMap(id) : nullptr;
  if (!found || found->Kind() == VALUE_UNSET) return false;
  RValue_Copy(result, found);
  return true;
}

bool JS_Array_SetElement(const RValue* array, const RValue* index, const RValue* value) {
  if (array->Kind() != VALUE_OBJECT || !array->pObj) return false;
  QBObjectBase* o = array->pObj;
  const bool isArray = JS_ClassIs(o, "Array");
  QBObjectBase* store = isArray ? JS_ElementStore(o) : nullptr;
  if (isArray && store) {
    // Only whole numbers from 0 up are elements; -1, 1.5 or a text index gives -1 and is stored
    // under its text instead.
    const int64_t i = IndexOfNumber(index);
    if (i >= 0) {
      // True is returned even when the store cannot grow; the RangeError is what reports that.
      if (!JS_ArrayStore_SetAt(store, int32_t(i), value)) JS_ThrowRangeError("NoMessage");
      return true;
    }
  }
  StoreNamed(store ? store : o, index, value);
  return false;
}

bool JS_ArrayStore_SetAt(QBObjectBase* store, int32_t i, const RValue* value) {
  if (i < 0) return false;
  // The value may be an element of this store: keep a copy across the growth.
  RValue copy;
  RValue_Copy(&copy, value);
  if (i >= store->m_capacity) {
    // Grows by half, or just far enough when that is too little: from capacity 8, writing element
    // 8 reserves 12 and writing element 20 reserves 21. The product is taken in 64 bits so it
    // cannot overflow.
    const int64_t grown = int64_t(store->m_capacity) * 3 / 2;
    if (!Reserve(store, i < grown ? grown : int64_t(i) + 1)) {
      RValue_Free(&copy);
      return false;
    }
  }
  if (i >= store->m_numVars) {
    // Writing element 5 of a store of length 2 makes 2, 3 and 4 undefined and the length 6. Holes
    // below the old length stay holes.
    for (int32_t j = store->m_numVars; j < i; ++j)
      if (store->m_yyvars[j].Kind() == VALUE_UNSET) RValue_SetUndefined(&store->m_yyvars[j]);
    store->m_numVars = i + 1;
  }
  JS_StoreSlot(store, &store->m_yyvars[i], &copy, kElementFlags);
  RValue_Free(&copy);
  return true;
}

// ---------------------------------------------------------------------------
// Hooks

void JS_Array_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name) {
  SetUnset(result);
  bool digits = true;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') digits = false;
  if (digits) {
    int64_t index = 0;
    JS_NameIsIndex(name, &index);  // the empty name is element 0
    QBObjectBase* store = JS_ElementStore(object);
    // Past the length the answer is undefined, but a hole gives its unset value, which callers
    // take as absent.
    if (store && index < store->m_numVars) *result = store->m_yyvars[index];  // borrowed
    else RValue_SetUndefined(result);
    return;
  }
  if (!object->m_yyvarsMap) return;
  const int id = Code_Variable_FindAlloc(name);
  if (id < 0) return;
  // This value is borrowed from the cell as well, so the caller must not release it.
  if (RValue** cell = object->m_yyvarsMap->Find(id)) *result = **cell;
}

namespace {
// Stores at an all-digit name's index; false when the name is not all digits.
bool PutIndexed(QBObjectBase* object, const char* name, const RValue* value) {
  int64_t index;
  if (!JS_NameIsIndex(name, &index)) return false;
  RValue number;
  // Repacks the name as a number so that JS_Array_SetElement does the store. Digits too large for
  // an element, such as 4000000000, are stored by name there and still count as handled.
  RValue_SetReal(&number, double(index));
  RValue array;
  JS_SetObject(&array, object);
  JS_Array_SetElement(&array, &number, value);
  return true;
}
}  // namespace

int JS_Array_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  // An element gets kElementFlags whatever flags the given value carries.
  if (PutIndexed(object, name, value)) return JS_DEFINE_DONE;
  return JS_DefaultDefineOwnProperty(object, name, value, throwFlag);
}

int JS_Array_PutByName(QBObjectBase* object, const RValue* value, const char* name) {
  if (PutIndexed(object, name, value)) return 1;
  JS_DefineOwnPropertyHook hook = JS_FindDefineHook(object);
  if (!hook) hook = &JS_DefaultDefineOwnProperty;
  // The hook takes a value it may change, so it is given a bitwise copy and the caller's value
  // stays as it was.
  RValue copy = *value;
  return hook(object, name, &copy, false);
}

// ---------------------------------------------------------------------------
// Sorting

int JS_Array_QuickSort(RValue* e, int first, int last, void* context, JS_ArrayComparator comparator) {
  if (first >= last) return 0;
  // Taking the middle element as pivot splits input that is already sorted evenly, instead of
  // recursing once per element.
  std::swap(e[first], e[first + (last - first) / 2]);
  int i = first;
  // During the loop, elements first+1 to i are less than the pivot and those from i+1 to j-1 are
  // not. For 2, 3, 1 the pivot 3 goes to the front, both others are less, and the final swap gives
  // 1, 2, 3.
  for (int j = first + 1; j <= last; ++j) {
    const int r = comparator(context, &e[j], &e[first]);
    // Elements have only been swapped so far, so an abort leaves all of them present in a partly
    // sorted order.
    if (r == JS_SORT_UNWINDING || r == JS_SORT_FAILED) return r;
    if (r < 0) std::swap(e[++i], e[j]);
  }
  // The pivot lands between the two parts and belongs to neither, so each recursion gets fewer
  // elements.
  std::swap(e[first], e[i]);
  if (const int r = JS_Array_QuickSort(e, first, i - 1, context, comparator)) return r;
  return JS_Array_QuickSort(e, i + 1, last, context, comparator);
}

int JS_Array_DefaultCompare(void*, const RValue* a, const RValue* b) {
  // Undefined is placed without being converted to text.
  if (a->Kind() == VALUE_UNDEFINED) return 1;
  if (b->Kind() == VALUE_UNDEFINED) return -1;
  RValue ta, tb;
  RValue_Init(&ta);
  RValue_Init(&tb);
  int code = F_JS_ToString(&ta, a);
  if (code == JS_RESULT_DONE) code = F_JS_ToString(&tb, b);
  int r;
  if (code == JS_RESULT_FAILED) {
    r = JS_SORT_FAILED;
  } else if (code == JS_RESULT_UNWINDING) {
    r = JS_SORT_UNWINDING;
  } else {
    const char* sa = RValue_GetString(&ta);
    const char* sb = RValue_GetString(&tb);
    // Values compare as texts, so 10 sorts before 9. The sign is reduced to -1, 0 or 1 because
    // strcmp may return any negative number, including the abort codes.
    const int c = std::strcmp(sa ? sa : "", sb ? sb : "");
    r = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  RValue_Free(&ta);
  RValue_Free(&tb);
  return r;
}

int JS_Array_UserCompare(void* context, const RValue* a, const RValue* b) {
  const auto* comparator = static_cast<const RValue*>(context);
  if (!comparator || comparator->Kind() != VALUE_OBJECT || !JS_IsFunctionObject(comparator->pObj))
    return JS_SORT_FAILED;
  RValue args[2] = {*a, *b};  // bitwise: the elements keep their references
  RValue got;
  RValue_SetUndefined(&got);
  const int code = JS_CallFunction(nullptr, nullptr, &got, comparator->pObj, 2, args);
  if (code == JS_RESULT_FAILED) {
    RValue_Free(&got);
    return JS_SORT_FAILED;
  }
  if (code == JS_RESULT_UNWINDING) {
    RValue_Free(&got);
    return JS_SORT_UNWINDING;
  }
  RValue n;
  RValue_SetReal(&n, 0.0);
  // A result that cannot be converted leaves a NaN, which fails both comparisons at the end and so
  // counts as equal.
  F_JS_ToNumber(&n, &got, false);
  RValue_Free(&got);
  const double d = n.Kind() == VALUE_INT64 ? double(n.v64) : (n.Kind() == VALUE_REAL ? n.val : 0.0);
  // The fraction is dropped first: 0.5 counts as equal and -1.5 as less. Returning only the sign
  // keeps a comparator's own -4 or -5 from being taken for an abort code.
  const double t = std::trunc(d);
  return t < 0 ? -1 : (t > 0 ? 1 : 0);
}
