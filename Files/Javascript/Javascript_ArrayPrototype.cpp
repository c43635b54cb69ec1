// The Array prototype's methods and the Array constructor. Store methods
// work on the element store of "this"; generic methods work on any object
// through its "length" and its elements' decimal names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {

// Built-in routines receive "this" typed as CInstance*. The result may be null, which the generic
// methods test for.
QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// Makes the decimal property name of an index. The buffer has room for the 20 digits of the
// largest 64-bit value, and a temporary's text lasts until the end of the full expression that
// uses it.
struct IndexName {
  explicit IndexName(uint64_t i) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(i)); }
  char text[32];
};

uint32_t GenericLength(QBObjectBase* o) {
  RValue v;
  RValue_Init(&v);
  JS_GetPropertyValue(o, &v, "length");
  if (g_JSUnwinding) {  // the read raised an exception (a getter nested too deeply): nothing to walk
    RValue_Free(&v);
    return 0;
  }
  // A missing "length" goes through the same conversion as an undefined one.
  if (v.Kind() == VALUE_UNSET) RValue_SetUndefined(&v);
  const uint32_t n = Arg_GetUint32(&v, 0);
  RValue_Free(&v);
  return n;
}

// Takes a double because a length plus an argument count may pass the 32-bit range. For an array,
// "length" is the accessor whose setter cuts or extends the element store.
void SetGenericLength(QBObjectBase* o, double n) {
  RValue v = RValue_MakeReal(n);
  JS_PutProperty(o, &v, "length", false);
}

// The element's value (owned; unset when absent).
void GetAt(QBObjectBase* o, uint64_t i, RValue* v) {
  // Initialises v without releasing it, so a value already held there must be freed by the caller
  // first.
  RValue_Init(v);
  JS_GetPropertyValue(o, v, IndexName(i).text);
}
// The value found is only examined and not released, unlike the one from GetAt. A hole reads as
// unset and so counts as absent.
bool ExistsAt(QBObjectBase* o, uint64_t i) {
  RValue v;
  return JS_GetProperty(o, &v, IndexName(i).text) != VALUE_UNSET;
}
void PutAt(QBObjectBase* o, uint64_t i, const RValue* v) { JS_PutProperty(o, v, IndexName(i).text, false); }
void DeleteAt(QBObjectBase* o, uint64_t i) {
  RValue r;
  RValue_SetBool(&r, false);
  JS_DefaultDeleteProperty(o, &r, IndexName(i).text, true);
}
// Moves element from to to, deleting to when from is absent.
void MoveElement(QBObjectBase* o, uint64_t from, uint64_t to) {
  // Holes move along with the values. The source element stays where it is; the caller overwrites
  // or deletes it afterwards.
  if (ExistsAt(o, from)) {
    RValue v;
    GetAt(o, from, &v);
    PutAt(o, to, &v);
    RValue_Free(&v);
  } else {
    DeleteAt(o, to);
  }
}

// A missing store counts as empty, so the methods built on this find nothing to walk on objects
// without elements.
int32_t StoreCount(QBObjectBase* store) { return store ? store->m_numVars : 0; }
// Gives null once the index lies past the current length, which happens when a callback shortens
// the array. The pointer holds only until the store grows; i must not be negative.
const RValue* StoreAt(QBObjectBase* store, int32_t i) {
  return (store && i < store->m_numVars) ? &store->m_yyvars[i] : nullptr;
}

void NewArray(RValue* result, int32_t capacity) {
  RValue_Free(result);
  JS_NewArrayObject(result, nullptr, nullptr, capacity, nullptr);
}

// The value may lie in the same store, because JS_ArrayStore_SetAt copies it before growing. The
// array must have an element store.
void Append(QBObjectBase* array, const RValue* v) {
  QBObjectBase* store = JS_ElementStore(array);
  JS_ArrayStore_SetAt(store, store->m_numVars, v);
}

// ---------------------------------------------------------------------------
// Callback methods

enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

// The shared loop of every, some, forEach, map and filter. The length is taken once, so elements a
// callback appends are not visited, and removed ones and holes are skipped. The callback receives
// the element, its index and the array.
void CallbackMethod(RValue* result, CInstance* self, int argc, RValue* args, Walk walk, const char* name) {
  QBObjectBase* array = ThisObject(self);
  GCRootScope rootArray(array);
  RValue_Free(result);
  // These are the answers of an early exit: one false result settles every, one true result
  // settles some. The opposite is written after the loop, when all elements have been walked.
  if (walk == Walk::kEvery) RValue_SetBool(result, false);
  else if (walk == Walk::kSome) RValue_SetBool(result, true);
  else RValue_SetUndefined(result);
  const int32_t len = StoreCount(JS_ElementStore(array));
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + name).c_str());
    return;
  }
  QBObjectBase* callback = args[0].pObj;
  GCRootScope rootCallback(callback);
  // Only an object is passed on as "this"; with any other second argument the callback runs with
  // null.
  QBObjectBase* thisArg = (argc > 1 && args[1].Kind() == VALUE_OBJECT) ? args[1].pObj : nullptr;
  if (walk == Walk::kMap || walk == Walk::kFilter) {
    NewArray(result, walk == Walk::kMap ? len : 0);
    // The result of map has its full length from the start, so an element that is skipped stays a
    // hole: mapping 1, hole, 3 gives length 3 with a hole at 1. The result of filter starts empty
    // and is appended to.
    if (walk == Walk::kMap) JS_ElementStore(result->pObj)->m_numVars = len;
  }
  QBObjectBase* made = (walk == Walk::kMap || walk == Walk::kFilter) ? result->pObj : nullptr;
  // The callbacks run script code, so the array being filled is kept alive like the source and the
  // callback.
  GCRootScope rootMade(made);
  for (int32_t i = 0; i < len; ++i) {
    // Looked up anew on each pass, because the callback may have grown the store and moved its
    // slots.
    const RValue* element = StoreAt(JS_ElementStore(array), i);
    if (!element || element->Kind() == VALUE_UNSET) continue;
    RValue callArgs[3];
    // The call holds its own reference, so the callback may overwrite or remove the element
    // meanwhile.
    RValue_Copy(&callArgs[0], element);
    callArgs[1] = RValue_MakeReal(i);
    JS_SetObject(&callArgs[2], array);
    RValue r;
    RValue_SetUndefined(&r);
    if (!JS_IsFunctionObject(callback)) {
      RValue_Free(&callArgs[0]);
      JS_ThrowTypeError((std::string("Type error occurred in function called by Array.prototype.") + name).c_str());
      return;
    }
    const int code = JS_CallFunction(thisArg, thisArg, &r, callback, 3, callArgs);
    RValue_Free(&callArgs[0]);
    if (code == JS_RESULT_UNWINDING) {
      RValue_Free(&r);
      return;
    }
    switch (walk) {
      case Walk::kEvery:
        if (!JS_ToBoolean(&r)) {
          RValue_Free(&r);
          return;  // false
        }
        break;
      case Walk::kSome:
        if (JS_ToBoolean(&r)) {
          RValue_Free(&r);
          RValue_SetBool(result, true);
          return;
        }
        break;
      case Walk::kMap:
        JS_Array_PutByName(made, &r, IndexName(static_cast<uint64_t>(i)).text);
        break;
      case Walk::kFilter:
        if (JS_ToBoolean(&r)) {
          // The element is read again after the call: filter keeps the value the callback left
          // there, or undefined when the array has become too short.
          const RValue* again = StoreAt(JS_ElementStore(array), i);
          RValue undefinedValue;
          RValue_SetUndefined(&undefinedValue);
          Append(made, again ? again : &undefinedValue);
        }
        break;
      case Walk::kForEach:
        break;
    }
    RValue_Free(&r);
  }
  if (walk == Walk::kEvery) RValue_SetBool(result, true);
  if (walk == Walk::kSome) RValue_SetBool(result, false);
}

TESSARO_BUILTIN(Every) { CallbackMethod(result, self, argc, args, Walk::kEvery, "every"); }
TESSARO_BUILTIN(Some) { CallbackMethod(result, self, argc, args, Walk::kSome, "some"); }
TESSARO_BUILTIN(ForEach) {
  CallbackMethod(result, self, argc, args, Walk::kForEach, "forEach");
}
TESSARO_BUILTIN(Map) { CallbackMethod(result, self, argc, args, Walk::kMap, "map"); }
TESSARO_BUILTIN(Filter) {
  CallbackMethod(result, self, argc, args, Walk::kFilter, "filter");
}

// Serves reduce and reduceRight, which differ in the starting index and the step. Holes are
// skipped and leave the accumulator as it is.
void ReduceMethod(RValue* result, CInstance* self, int argc, RValue* args, bool right) {
  const char* name = right ? "reduceRight" : "reduce";
  QBObjectBase* array = ThisObject(self);
  GCRootScope rootArray(array);
  RValue_Free(result);
  RValue_SetUndefined(result);
  const int32_t len = StoreCount(JS_ElementStore(array));
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + name).c_str());
    return;
  }
  QBObjectBase* callback = args[0].pObj;
  GCRootScope rootCallback(callback);
  int32_t i = right ? len - 1 : 0;
  const int32_t step = right ? -1 : 1;
  RValue accumulator;
  if (argc >= 2) {
    RValue_Copy(&accumulator, &args[1]);
  } else {
    // With no elements and no starting value the result stays undefined, and no exception is
    // raised.
    if (len == 0) return;
    // Without a starting value the first element in walking order takes its place, and the walk
    // begins at the next one. Summing 1, 2, 3 starts from 1 and calls back twice, for 3 and then
    // 6. A hole in that position starts the accumulator as undefined.
    const RValue* first = StoreAt(JS_ElementStore(array), i);
    if (first && first->Kind() != VALUE_UNSET) RValue_Copy(&accumulator, first);
    else RValue_SetUndefined(&accumulator);
    i += step;
  }
  // Both bounds are tested because the index runs upwards for reduce and downwards for
  // reduceRight.
  for (; i >= 0 && i < len; i += step) {
    const RValue* element = StoreAt(JS_ElementStore(array), i);
    if (!element || element->Kind() == VALUE_UNSET) continue;
    RValue callArgs[3];
    callArgs[0] = accumulator;  // handed over to the call's list
    RValue_Copy(&callArgs[1], element);
    callArgs[2] = RValue_MakeReal(i);
    RValue r;
    RValue_SetUndefined(&r);
    const int code = JS_CallFunction(nullptr, nullptr, &r, callback, 3, callArgs);
    RValue_Free(&callArgs[0]);
    RValue_Free(&callArgs[1]);
    // The accumulator takes over the reference of r before the exception test, so one release is
    // enough there. The old accumulator went with the call's arguments.
    accumulator = r;
    if (code == JS_RESULT_UNWINDING) {
      RValue_Free(&accumulator);
      return;
    }
  }
  *result = accumulator;
}

TESSARO_BUILTIN(Reduce) { ReduceMethod(result, self, argc, args, false); }
TESSARO_BUILTIN(ReduceRight) { ReduceMethod(result, self, argc, args, true); }

// ---------------------------------------------------------------------------
// Searching and sorting

TESSARO_BUILTIN(IndexOf) {
  RValue_SetReal(result, -1);
  QBObjectBase* store = JS_ElementStore(ThisObject(self));
  const int32_t len = StoreCount(store);
  if (len == 0) return;
  // Called without an argument, the method searches for undefined.
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  const RValue* search = argc > 0 ? &args[0] : &undefinedValue;
  // A negative start becomes a very large unsigned number, so the test below ends the search with
  // -1.
  const uint32_t from = argc >= 2 ? static_cast<uint32_t>(Arg_GetInt32(args, 1)) : 0;
  if (from >= static_cast<uint32_t>(len)) return;
  for (int32_t i = static_cast<int32_t>(from); i < len; ++i) {
    // Strict equality converts nothing, so the text "1" does not match the number 1.
    if (JS_StrictEquals(&store->m_yyvars[i], search)) {
      RValue_SetReal(result, i);
      return;
    }
  }
}

TESSARO_BUILTIN(LastIndexOf) {
  RValue_SetReal(result, -1);
  QBObjectBase* store = JS_ElementStore(ThisObject(self));
  const int32_t len = StoreCount(store);
  if (len == 0) return;
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  const RValue* search = argc > 0 ? &args[0] : &undefinedValue;
  int32_t from = argc >= 2 ? Arg_GetInt32(args, 1) : len - 1;
  // A negative start finds nothing, while one past the end is pulled back to the last element.
  if (from < 0) return;
  if (from >= len) from = len - 1;
  for (int32_t i = from; i >= 0; --i) {
    if (JS_StrictEquals(&store->m_yyvars[i], search)) {
      RValue_SetReal(result, i);
      return;
    }
  }
}

TESSARO_BUILTIN(Sort) {
  QBObjectBase* array = ThisObject(self);
  GCRootScope root(array);
  // A first argument that is not a function is refused before anything moves, an explicit
  // undefined included.
  if (argc > 0 && !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
    return;
  }
  QBObjectBase* store = JS_ElementStore(array);
  int code = 0;
  // With fewer than two elements the comparator is not called.
  if (StoreCount(store) > 1) {
    if (argc > 0)
      code = JS_Array_QuickSort(store->m_yyvars, 0, store->m_numVars - 1, &args[0], &JS_Array_UserCompare);
    else
      code = JS_Array_QuickSort(store->m_yyvars, 0, store->m_numVars - 1, nullptr, &JS_Array_DefaultCompare);
  }
  // The exception is already on its way, so none is raised here; the other abort code still needs
  // its TypeError.
  if (code == JS_SORT_UNWINDING) return;
  if (code == JS_SORT_FAILED) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  RValue_Free(result);
  // The array is sorted in place, and the result is that same array.
  JS_SetObject(result, array);
}

TESSARO_BUILTIN(Unshift) {
  QBObjectBase* store = JS_ElementStore(ThisObject(self));
  const int32_t count = StoreCount(store);
  // Set before the early return, so a call without arguments still gives the length.
  RValue_SetReal(result, static_cast<double>(count) + argc);
  if (argc <= 0 || !store) return;
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  // Storing at the last new position grows the store and raises the length in one step: 3 elements
  // and 2 arguments store at index 4, which makes the length 5.
  if (!JS_ArrayStore_SetAt(store, count + argc - 1, &undefinedValue)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  // The old elements move up (their references with them); the freed slots take the arguments.
  std::memmove(&store->m_yyvars[argc], &store->m_yyvars[0], sizeof(RValue) * static_cast<size_t>(count));
  for (int i = 0; i < argc; ++i) {
    // The low slots still hold bit copies of elements that have moved up. They are overwritten
    // first so that JS_StoreSlot does not meet a value whose reference now belongs to another
    // slot.
    RValue_SetUndefined(&store->m_yyvars[i]);
    JS_StoreSlot(store, &store->m_yyvars[i], &args[i], PROPERTY_HIDDEN);
  }
}

// ---------------------------------------------------------------------------
// Generic methods

// The objects whose elements are being joined on this thread, outermost first.
thread_local std::vector<const QBObjectBase*> t_joining;

// Joins the elements; per-element text through the routine. False when the method ended.
// An object met again while it is being joined (it holds itself, directly or
// through others) joins as the empty text.
template <typename ElementText>
bool JoinWith(QBObjectBase* o, const std::string& separator, std::string* out, ElementText text) {
  if (std::find(t_joining.begin(), t_joining.end(), o) != t_joining.end()) return true;
  t_joining.push_back(o);
  // Takes the object off the list on each way out, so a failed element cannot leave it marked as
  // being joined.
  struct Leave {
    ~Leave() { t_joining.pop_back(); }
  } leave;
  const uint32_t len = GenericLength(o);
  // No separator follows an absent element: 1, hole, 3 joins as "1,3", while 1, undefined, 3 joins
  // as "1,,3".
  bool previousAbsent = false;
  for (uint32_t i = 0; i < len; ++i) {
    if (i != 0 && !previousAbsent) *out += separator;
    RValue element;
    GetAt(o, i, &element);
    previousAbsent = element.Kind() == VALUE_UNSET;
    if (!previousAbsent && element.Kind() != VALUE_UNDEFINED && element.Kind() != VALUE_NULL) {
      // The element is owned here, so it is released before a failure is passed on.
      const bool ok = text(&element, out);
      RValue_Free(&element);
      if (!ok) return false;
    } else {
      RValue_Free(&element);
    }
  }
  return true;
}

TESSARO_BUILTIN(Join) {
  QBObjectBase* o = ThisObject(self);
  if (!o) return;
  GCRootScope root(o);
  std::string separator = ",";
  if (argc > 0) {
    RValue s;
    RValue_Init(&s);
    if (F_JS_ToString(&s, &args[0]) != 0) {
      JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
    // A null text is taken as an empty separator, since a std::string cannot be made from null.
    separator = RValue_GetString(&s) ? RValue_GetString(&s) : "";
    RValue_Free(&s);
  }
  std::string out;
  const bool done = JoinWith(o, separator, &out, [](RValue* element, std::string* text) {
    RValue s;
    RValue_Init(&s);
    if (const int code = F_JS_ToString(&s, element); code != JS_RESULT_DONE) {
      // An exception the conversion raised goes on as it is.
      if (code != JS_RESULT_UNWINDING) JS_ThrowTypeError("Array.join : toString on element caused exception");
      RValue_Free(&s);
      return false;
    }
    if (const char* t = RValue_GetString(&s)) *text += t;
    RValue_Free(&s);
    return true;
  });
  // After a failed join the result is left alone, because an exception has been raised in its
  // place.
  if (done) RValue_SetStringN(result, out.data(), static_cast<int32_t>(out.size()));
}

TESSARO_BUILTIN(ToStringMethod) {
  QBObjectBase* o = ThisObject(self);
  RValue join;
  RValue_Init(&join);
  // "join" is looked up by name, so a script's replacement of it is used. When it is not callable,
  // or there is no object, the text comes from the Object prototype's method.
  if (o) JS_GetPropertyValue(o, &join, "join");
  if (JS_IsCallable(&join)) {
    GCRootScope root(join.pObj);
    JS_CallFunction(o, o, result, join.pObj, 0, nullptr);
  } else {
    JS_ObjectProto_ToString(result, self, other, 0, nullptr);
  }
  RValue_Free(&join);
}

TESSARO_BUILTIN(ToLocaleString) {
  QBObjectBase* o = ThisObject(self);
  if (!o) return;
  GCRootScope root(o);
  std::string out;
  const bool done = JoinWith(o, ",", &out, [](RValue* element, std::string* text) {
    RValue object;
    RValue_Init(&object);
    // The element is made an object first, so that plain numbers and texts also have a
    // "toLocaleString" to look up.
    if (F_JS_ToObject(&object, element) != 0 || object.Kind() != VALUE_OBJECT) {
      JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      return false;
    }
    GCRootScope rootObject(object.pObj);
    RValue method;
    RValue_Init(&method);
    JS_GetPropertyValue(object.pObj, &method, "toLocaleString");
    bool ok = true;
    // An element without a callable method adds no text but still gets its separator.
    if (JS_IsCallable(&method)) {
      RValue r;
      RValue_SetUndefined(&r);
      if (JS_CallFunction(object.pObj, object.pObj, &r, method.pObj, 0, nullptr) == JS_RESULT_UNWINDING) {
        ok = false;
      } else {
        *text += Arg_GetString(&r, 0);
      }
      RValue_Free(&r);
    }
    RValue_Free(&method);
    RValue_Free(&object);
    return ok;
  });
  if (done) RValue_SetStringN(result, out.data(), static_cast<int32_t>(out.size()));
}

// Builds the array in a local value and replaces the result only at the end, so a failed
// conversion leaves the result as it was.
TESSARO_BUILTIN(Concat) {
  RValue made;
  RValue_Init(&made);
  JS_NewArrayObject(&made, nullptr, nullptr, 0, nullptr);
  QBObjectBase* array = made.pObj;
  GCRootScope root(array);
  // Position -1 stands for "this", which is treated like the arguments after it.
  for (int i = -1; i < argc; ++i) {
    RValue item;
    if (i < 0) JS_SetObject(&item, ThisObject(self));
    else item = args[i];
    if (item.Kind() == VALUE_OBJECT && JS_ClassIs(item.pObj, "Array")) {
      QBObjectBase* store = JS_ElementStore(item.pObj);
      // An array is opened one level deep. Its holes are dropped, so the elements after them close
      // up.
      for (int32_t k = 0; k < StoreCount(store); ++k)
        if (store->m_yyvars[k].Kind() != VALUE_UNSET) Append(array, &store->m_yyvars[k]);
      continue;
    }
    RValue text;
    RValue_Init(&text);
    // An item that is not an array is appended as its text, so an argument of 5 adds "5".
    if (F_JS_ToString(&text, &item) != 0) {
      JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return;
    }
    Append(array, &text);
    RValue_Free(&text);
  }
  RValue_Free(result);
  *result = made;
}

TESSARO_BUILTIN(Pop) {
  QBObjectBase* o = ThisObject(self);
  // Released here because GetAt writes over the result without releasing it.
  RValue_Free(result);
  RValue_SetUndefined(result);
  if (!o) return;
  GCRootScope root(o);
  const uint32_t len = GenericLength(o);
  if (len == 0) return;
  GetAt(o, len - 1, result);
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
  // The element is deleted by name as well as cut off by the length, since on an object that is
  // not an array lowering "length" removes nothing.
  DeleteAt(o, len - 1);
  SetGenericLength(o, len - 1);
}

TESSARO_BUILTIN(Push) {
  QBObjectBase* o = ThisObject(self);
  if (!o) return;
  GCRootScope root(o);
  // One value on a real array goes straight to the element store. Several values, other objects,
  // or a store that cannot grow take the way through names.
  if (argc == 1 && JS_ClassIs(o, "Array")) {
    QBObjectBase* store = JS_ElementStore(o);
    if (store && JS_ArrayStore_SetAt(store, store->m_numVars, &args[0])) {
      RValue_SetReal(result, store->m_numVars);
      return;
    }
  }
  const uint32_t len = GenericLength(o);
  // The position is summed in 64 bits so that it does not wrap for lengths near the 32-bit limit.
  // Pushing two values at length 2 writes "2" and "3" and sets the length to 4.
  for (int i = 0; i < argc; ++i) PutAt(o, static_cast<uint64_t>(len) + i, &args[i]);
  SetGenericLength(o, static_cast<double>(len) + argc);
  RValue_SetReal(result, static_cast<double>(len) + argc);
}

TESSARO_BUILTIN(Reverse) {
  QBObjectBase* o = ThisObject(self);
  if (!o) return;
  GCRootScope root(o);
  const uint32_t len = GenericLength(o);
  // Swaps pairs from the outside in; with an odd length the middle element stays where it is.
  for (uint32_t lower = 0; lower < len / 2; ++lower) {
    const uint32_t upper = len - 1 - lower;
    RValue lowerValue, upperValue;
    // Both values are fetched as owned copies before either position is written, otherwise the
    // first write would lose one.
    GetAt(o, lower, &lowerValue);
    GetAt(o, upper, &upperValue);
    // Existence is asked separately so that a hole changes sides too: the one value present moves
    // across and its old position is deleted.
    const bool lowerExists = ExistsAt(o, lower), upperExists = ExistsAt(o, upper);
    if (lowerExists && upperExists) {
      PutAt(o, lower, &upperValue);
      PutAt(o, upper, &lowerValue);
    } else if (lowerExists) {
      PutAt(o, upper, &lowerValue);
      DeleteAt(o, lower);
    } else if (upperExists) {
      PutAt(o, lower, &upperValue);
      DeleteAt(o, upper);
    }
    RValue_Free(&lowerValue);
    RValue_Free(&upperValue);
  }
  RValue_Free(result);
  JS_SetObject(result, o);
}

TESSARO_BUILTIN(Shift) {
  QBObjectBase* o = ThisObject(self);
  RValue_Free(result);
  RValue_SetUndefined(result);
  if (!o) return;
  GCRootScope root(o);
  const uint32_t len = GenericLength(o);
  if (len == 0) {
    // The length is written even when it is 0, so an object that had no "length" gets one.
    SetGenericLength(o, 0);
    return;
  }
  GetAt(o, 0, result);
  if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
  // Going upwards, each element is read before it is overwritten: a, b, c becomes b, c, c, and
  // then the last one is deleted and the length set to 2.
  for (uint32_t k = 1; k < len; ++k) MoveElement(o, k, k - 1);
  DeleteAt(o, len - 1);
  SetGenericLength(o, len - 1);
}

// Turns a script position into one from 0 to len, counting negative ones from the end. With length
// 5, -2 gives 3, -9 gives 0 and 7 gives 5.
int64_t ClampPosition(int64_t v, int64_t len) {
  if (v < 0) return v + len > 0 ? v + len : 0;
  return v < len ? v : len;
}

TESSARO_BUILTIN(Slice) {
  QBObjectBase* o = ThisObject(self);
  RValue made;
  RValue_Init(&made);
  JS_NewArrayObject(&made, nullptr, nullptr, 0, nullptr);
  GCRootScope rootMade(made.pObj);
  if (o) {
    GCRootScope root(o);
    const int64_t len = GenericLength(o);
    const int64_t start = ClampPosition(argc > 0 ? Arg_GetInt32(args, 0) : 0, len);
    const int64_t end = argc >= 2 ? ClampPosition(Arg_GetInt32(args, 1), len) : len;
    uint64_t n = 0;
    // A start at or past the end copies nothing. The target index advances over missing elements
    // too, so slicing 1, hole, 3 puts the 3 at index 2.
    for (int64_t k = start; k < end; ++k, ++n) {
      if (!ExistsAt(o, static_cast<uint64_t>(k))) continue;
      RValue v;
      GetAt(o, static_cast<uint64_t>(k), &v);
      v.flags = PROPERTY_ASSIGNED;
      JS_DefineOwnProperty(made.pObj, IndexName(n).text, &v, false);
      RValue_Free(&v);
    }
  }
  RValue_Free(result);
  *result = made;
}

TESSARO_BUILTIN(Splice) {
  QBObjectBase* o = ThisObject(self);
  RValue made;
  RValue_Init(&made);
  JS_NewArrayObject(&made, nullptr, nullptr, 0, nullptr);
  GCRootScope rootMade(made.pObj);
  // Without an object the result is an empty array.
  if (!o) {
    RValue_Free(result);
    *result = made;
    return;
  }
  GCRootScope root(o);
  const int64_t len = GenericLength(o);
  const int64_t start = ClampPosition(argc > 0 ? Arg_GetInt32(args, 0) : 0, len);
  int64_t deleteCount = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  if (deleteCount < 0) deleteCount = 0;
  // Limits the count to what lies behind start, so the moves below never begin past the end.
  if (deleteCount > len - start) deleteCount = len - start;
  // The removed elements are copied out before anything moves, because the moves overwrite their
  // positions.
  for (int64_t k = 0; k < deleteCount; ++k) {
    if (!ExistsAt(o, static_cast<uint64_t>(start + k))) continue;
    RValue v;
    GetAt(o, static_cast<uint64_t>(start + k), &v);
    v.flags = PROPERTY_ASSIGNED;
    JS_DefineOwnProperty(made.pObj, IndexName(static_cast<uint64_t>(k)).text, &v, false);
    RValue_Free(&v);
  }
  const int64_t itemCount = argc > 2 ? argc - 2 : 0;
  if (itemCount < deleteCount) {
    // Closing the gap runs upwards so that no element is overwritten before it is read. With
    // length 5, start 1, 3 deleted and 1 inserted, element 4 moves to 2, then 4 and 3 are deleted
    // and the length becomes 3.
    for (int64_t k = start; k < len - deleteCount; ++k)
      MoveElement(o, static_cast<uint64_t>(k + deleteCount), static_cast<uint64_t>(k + itemCount));
    for (int64_t k = len - 1; k >= len - deleteCount + itemCount; --k) DeleteAt(o, static_cast<uint64_t>(k));
  } else if (itemCount > deleteCount) {
    // Opening a gap runs downwards for the same reason. With length 4, start 1, nothing deleted
    // and 2 inserted, 3 moves to 5, 2 to 4 and 1 to 3, which frees 1 and 2.
    for (int64_t k = len - deleteCount; k > start; --k)
      MoveElement(o, static_cast<uint64_t>(k + deleteCount - 1), static_cast<uint64_t>(k + itemCount - 1));
  }
  // The first two arguments are the position and the count; the values to insert start at the
  // third.
  for (int64_t i = 0; i < itemCount; ++i) PutAt(o, static_cast<uint64_t>(start + i), &args[2 + i]);
  SetGenericLength(o, static_cast<double>(len - deleteCount + itemCount));
  RValue_Free(result);
  *result = made;
}

// Adapts the constructor to the signature of the construct hook. The object passed in is not used,
// since JS_Array_Construct makes its own array.
void ConstructHook(RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
  JS_Array_Construct(result, nullptr, other, argc, args);
}

}  // namespace

void JS_InitArray() {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  GCRootScope root(prototype);
  prototype->m_class = "[[Array]]";
  // JS_NewArrayObject copies this pointer into each array it makes, so arrays made before this
  // step would have no such prototype.
  g_JSArrayPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  static constexpr struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t count;
  } kMethods[] = {
      {"toString", &ToStringMethod, 0}, {"toLocaleString", &ToLocaleString, 0}, {"concat", &Concat, 1},
      {"join", &Join, 0},               {"pop", &Pop, 0},                       {"push", &Push, 1},
      {"reverse", &Reverse, 0},         {"shift", &Shift, 0},                   {"slice", &Slice, 2},
      {"sort", &Sort, 1},               {"splice", &Splice, 2},                 {"unshift", &Unshift, 1},
      {"indexOf", &IndexOf, 1},         {"lastIndexOf", &LastIndexOf, 1},       {"every", &Every, 1},
      {"some", &Some, 1},               {"forEach", &ForEach, 1},               {"map", &Map, 1},
      {"filter", &Filter, 1},           {"reduce", &Reduce, 1},                 {"reduceRight", &ReduceRight, 1},
  };
  for (const auto& m : kMethods) JS_AddMethod(prototype, m.name, m.routine, m.count, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_Array_Construct, 0, false);
  // Keeps the constructor alive while its method is added, before the prototype and the global
  // object refer to it.
  GCRootScope rootConstructor(constructor);
  // Constructing goes through the hook to the routine that a plain call uses, so both give a new
  // array.
  constructor->m_construct = reinterpret_cast<void*>(&ConstructHook);
  JS_AddMethod(constructor, "isArray", &JS_Array_IsArray, 0, 0);
  RValue link;
  JS_SetObject(&link, prototype);
  // Internal slot 0 leads from the constructor to the prototype, and the prototype's "constructor"
  // property leads back.
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, 0);
  prototype->AddObject("constructor", constructor, 0);
  // This entry lets scripts find the constructor by name; it is left out when there is no global
  // object.
  if (g_GlobalObject) g_GlobalObject->AddObject("Array", constructor, 0);
}
