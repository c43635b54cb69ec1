// The statement forms of the game's event functions.
#include "game/GameFrame.h"

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Variable/Variable.h"

namespace game {

// Turns the script's reads, writes and calls into operations on runtime values. Reads and calls
// return their result in a Val, while writes go to a slot found by Own or to a target named by
// number. Built-in variables and functions are looked up through g_VarRefs and g_BuiltinRefs at
// each use, whereas game variable ids are passed on unchanged.
Val Val::Copy(const RValue& from) {
  Val out;
  RValue_Copy(&out.v, &from);
  return out;
}

Val Val::Text(const char* text) {
  Val out;
  RValue_SetString(&out.v, text);
  return out;
}

int Compare(const RValue& a, const RValue& b, bool ordering) { return RValue_Compare(&a, &b, g_MathEpsilon, ordering); }

bool TextEquals(const RValue& a, const char* text) {
  // No conversion takes place: the number 5 does not equal "5". A string without a buffer counts
  // as empty.
  if (a.Kind() != VALUE_STRING) return false;
  const char* mine = a.pRefString ? a.pRefString->m_pString : nullptr;
  return std::strcmp(mine ? mine : "", text) == 0;
}

void Frame::Set(int32_t id, double d) {
  RValue* slot = Own(id);
  // The old value may be a string or array, so it is released before the number overwrites it.
  RValue_Free(slot);
  RValue_SetReal(slot, d);
}

void Frame::Set(int32_t id, const RValue& value) { RValue_Assign(Own(id), &value); }

void Frame::SetText(int32_t id, const char* text) { RValue_AssignString(Own(id), text); }

void Frame::SetElement(int64_t owner, int32_t id, int32_t index, const RValue& value) {
  // Array_GetForWrite takes no owner argument, so the current owner has to be set before it is
  // called.
  Array_SetCurrentOwner(owner);
  RValue* e = Array_GetForWrite(Own(id), index);
  if (e) RValue_Assign(e, &value);
}

void Frame::SetElement2(int64_t owner, int32_t id, int32_t index1, int32_t index2, const RValue& value) {
  Array_SetCurrentOwner(owner);
  RValue* row = Array_GetForWrite(Own(id), index1);
  // The row is itself an array: indices 2 and 5 write element 5 of row 2. If either lookup gives
  // null, the write is skipped.
  RValue* e = row ? Array_GetForWrite(row, index2) : nullptr;
  if (e) RValue_Assign(e, &value);
}

void Frame::SetElementText2(int64_t owner, int32_t id, int32_t index1, int32_t index2, const char* text) {
  Val t = Val::Text(text);
  SetElement2(owner, id, index1, index2, t);
}

Val Frame::Element(const RValue& array, const RValue& index) {
  RValue* e = RValue_ReadElement(const_cast<RValue*>(&array), RValue_ToInt32(&index));
  // An element that can't be read gives a default Val instead of an error.
  return e ? Val::Copy(*e) : Val();
}

Val Frame::Builtin(int32_t ref, int32_t arrayIndex) {
  Val out;
  Variable_GetValueOfObject(self, g_VarRefs[ref].id, arrayIndex, out.p(), false, false);
  return out;
}

void Frame::SetBuiltin(int32_t ref, const RValue& value) {
  Variable_SetValueOfObject(self, g_VarRefs[ref].id, VARIABLE_NO_INDEX, const_cast<RValue*>(&value));
}

Val Frame::GetOf(int32_t target, int32_t id) {
  Val out;
  Variable_GetValue(target, id, VARIABLE_NO_INDEX, out.p(), false, false);
  return out;
}

void Frame::SetOf(int32_t target, int32_t id, const RValue& value) {
  Variable_SetValue(target, id, VARIABLE_NO_INDEX, const_cast<RValue*>(&value));
}

Val Frame::Call(int32_t ref, std::initializer_list<RValue> args) {
  // The built-in receives pointers to the caller's arguments, which live until the call returns.
  // At most 16 are passed on; further ones are dropped.
  RValue* pointers[16];
  int32_t n = 0;
  for (const RValue& a : args)
    if (n < 16) pointers[n++] = const_cast<RValue*>(&a);
  Val out;
  Function_CallBuiltin(self, other, out.p(), n, g_BuiltinRefs[ref].index, pointers);
  return out;
}

void CallInherited(Frame& f) { Event_CallInherited(f.self, f.other); }

}  // namespace game
