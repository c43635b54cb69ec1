// Array objects of the script object library: ordinary objects of class
// "Array" whose elements live in an element store (a bare object whose fixed
// slot array holds the elements: its slot count is the length, its slot
// capacity the capacity; holes and slots past the length are unset). Making
// arrays, reading and writing elements and "length", the Array hooks, the
// sort machinery, and the property iterator of for-in loops.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// A new element store of the capacity, length 0, every slot unset.
QBObjectBase* JS_NewElementStore(int32_t capacity);
// The element store of an "Array" or "Arguments" object, or null.
QBObjectBase* JS_ElementStore(QBObjectBase* object);

// result := a new empty array of the capacity (the fifth argument is not read).
void JS_NewArrayObject(RValue* result, CInstance* self, CInstance* other, int32_t capacity, void* unused);

// Built-in routines: the Array constructor (call and construct), "@@NewArray@@",
// the native getter and setter of "length", and Array.isArray.
TESSARO_BUILTIN(JS_Array_Construct);
TESSARO_BUILTIN(JS_NewArray);
TESSARO_BUILTIN(JS_Array_GetLength);
TESSARO_BUILTIN(JS_Array_SetLength);
TESSARO_BUILTIN(JS_Array_IsArray);

// Element access of the interpreter. GetElement writes the result without
// releasing what it held; true when something was read. SetElement: true
// when the value was stored as an element.
bool JS_Array_GetElement(const RValue* array, const RValue* index, RValue* result);
bool JS_Array_SetElement(const RValue* array, const RValue* index, const RValue* value);
// Stores element i of a store (growing it; the elements between the old length
// and i become undefined), flags 6. False when the store cannot grow that far.
bool JS_ArrayStore_SetAt(QBObjectBase* store, int32_t i, const RValue* value);

// The hooks of every "Array" object, and the store by name of map and filter.
void JS_Array_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name);
int JS_Array_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag);
int JS_Array_PutByName(QBObjectBase* object, const RValue* value, const char* name);

// Sorting: comparators give -1, 0, 1, or the abort codes -4 (an exception is
// being delivered) and -5 (a conversion or call failed).
constexpr int JS_SORT_UNWINDING = -4;
constexpr int JS_SORT_FAILED = -5;
using JS_ArrayComparator = int (*)(void* context, const RValue* a, const RValue* b);
// Sorts elements first..last in place; 0, or the comparator's abort code.
int JS_Array_QuickSort(RValue* elements, int first, int last, void* context, JS_ArrayComparator comparator);
// By the texts of the values, undefined last (the context is not read).
int JS_Array_DefaultCompare(void* context, const RValue* a, const RValue* b);
// Through a comparator function: the context is the const RValue* holding it.
int JS_Array_UserCompare(void* context, const RValue* a, const RValue* b);

// Walks the names of an object's own entries (named properties, then the
// elements of its element store) and, when asked, those of its prototypes
// that nearer objects do not hide.
class JS_PropertyIterator {
 public:
  // Enumerable properties of the object only, internal names skipped.
  static JS_PropertyIterator* Init(QBObjectBase* object);
  // The same for a prototype, with the given attribute mask.
  static JS_PropertyIterator* InitForPrototype(QBObjectBase* prototype, uint32_t mask);
  ~JS_PropertyIterator();
  JS_PropertyIterator(const JS_PropertyIterator&) = delete;
  JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;

  // The next name as a new string value in result (owned); false at the end.
  bool Next(RValue* result);

  QBObjectBase* m_object = nullptr;
  int m_phase = 0;  // 0 named properties, 1 elements, 2 done
  int m_index = 0;
  uint32_t m_mask = 0;  // attribute bits a property needs one of (0: all)
  bool m_walkPrototypes = false;
  bool m_includeInternal = false;
  QBObjectBase* m_shadow = nullptr;  // for a prototype: the object the walk started from
  JS_PropertyIterator* m_prototypeIterator = nullptr;
  bool m_prototypeWalked = false;  // the prototypes' names were all given

 private:
  JS_PropertyIterator() = default;
  // One entry: its name and stored value (borrowed); false at the end.
  bool NextRaw(const char** name, char* nameBuffer, RValue* value);
};

// The built-ins of for-in loops: start (value), next name (iterator), end (iterator).
TESSARO_BUILTIN(JS_ForInIterator);
TESSARO_BUILTIN(JS_ForInIteratorGetNext);
TESSARO_BUILTIN(JS_ForInIteratorDelete);
