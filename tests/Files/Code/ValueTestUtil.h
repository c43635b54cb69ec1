// Helpers of the value tests: error capture, value makers and the clean-up of
// arrays (the collector frees them in the engine; tests free them by hand).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"

// Runs the statement and returns the reported error text, or "<no error>".
#define REPORTED_ERROR(stmt)                   \
  ([&]() -> std::string {                      \
    try {                                      \
      stmt;                                    \
    } catch (const QBTSLException&) {          \
      return Error_LastReportText();           \
    }                                          \
    return "<no error>";                       \
  }())

inline RValue Real(double d) { return RValue_MakeReal(d); }
inline RValue I32(int32_t i) {
  RValue v;
  RValue_SetInt32(&v, i);
  return v;
}
inline RValue I64(int64_t i) {
  RValue v;
  RValue_SetInt64(&v, i);
  return v;
}
inline RValue Bool(bool b) {
  RValue v;
  RValue_SetBool(&v, b);
  return v;
}
inline RValue Undef() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}
inline RValue Unset() {
  RValue v;
  RValue_Init(&v);
  return v;
}
inline RValue OfKind(uint32_t kind) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = kind;
  return v;
}
// An object value referring to `o` (no reference is taken).
inline RValue ObjectValue(QBObjectBase* o) {
  RValue v;
  v.v64 = 0;
  v.pObj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

// A string value (one reference: release it).
inline RValue Str(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, s);
  return v;
}
inline RValue ArrayOf(std::initializer_list<RValue> items) {
  RValue v;
  RValue_SetUndefined(&v);
  RefDynamicArrayOfRValue* a = Array_Create();
  Array_Resize(a, static_cast<int32_t>(items.size()));
  int32_t i = 0;
  for (const RValue& item : items) a->m_items[i++] = item;  // takes over the item's references
  v.pArray = a;
  v.kind = VALUE_ARRAY;
  return v;
}

inline std::string TextOf(const RValue& v) {
  TextBuffer tb;
  RValue_ToText(&tb, &v);
  std::string s = tb.Text();
  tb.Free();
  return s;
}

namespace value_test_detail {
inline void Gather(const RValue* v, std::set<RefDynamicArrayOfRValue*>& found) {
  if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || found.count(v->pArray)) return;
  found.insert(v->pArray);
  for (int32_t i = 0; i < v->pArray->m_length; ++i) Gather(&v->pArray->m_items[i], found);
}
}  // namespace value_test_detail

// Frees every array reachable from the values (and the extra arrays), then
// releases the values. Stands in for the collector at the end of a test.
inline void FreeValues(std::initializer_list<RValue*> values, std::initializer_list<RefDynamicArrayOfRValue*> extra = {}) {
  std::set<RefDynamicArrayOfRValue*> found;
  for (RValue* v : values) value_test_detail::Gather(v, found);
  for (RefDynamicArrayOfRValue* a : extra) {
    RValue tmp;
    tmp.pArray = a;
    tmp.flags = 0;
    tmp.kind = VALUE_ARRAY;
    value_test_detail::Gather(&tmp, found);
  }
  // Drop array references inside arrays first, so no array touches a freed one.
  for (RefDynamicArrayOfRValue* a : found)
    for (int32_t i = 0; i < a->m_length; ++i)
      if (a->m_items[i].Kind() == VALUE_ARRAY) RValue_SetUndefined(&a->m_items[i]);
  for (RefDynamicArrayOfRValue* a : found) a->Free(false);
  for (RValue* v : values) {
    if (v->Kind() == VALUE_ARRAY) RValue_SetUndefined(v);
    else RValue_Clear(v);
  }
}
