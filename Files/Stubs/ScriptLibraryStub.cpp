// Stand-in for the script object library: numbers and texts convert as the
// library converts them, objects do not convert; only the engine's own method
// values are function objects, and none of them can be called from here;
// property reads find nothing; the prototypes and the resource name object
// are not built, and the library's internal built-ins are not registered.
#include "Files/Javascript/Javascript.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Files/Code/QBObject.h"
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The script object library");

double FailNaN() { return std::bit_cast<double>(JS_TONUMBER_FAIL_BITS); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whole-text conversion; false when the text is not a number.
bool TextToNumber(const char* text, RValue* out, bool keepInt64) {
  const char* b = text ? text : "";
  while (IsSpace(*b)) ++b;
  const char* e = b + std::strlen(b);
  while (e > b && IsSpace(e[-1])) --e;
  if (b == e) {
    RValue_SetReal(out, 0.0);
    return true;
  }
  std::string_view s(b, static_cast<size_t>(e - b));
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    uint64_t v = 0;
    double d = 0.0;
    for (size_t i = 2; i < s.size(); ++i) {
      const int c = static_cast<unsigned char>(s[i]);
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      v = v * 16 + static_cast<uint64_t>(digit);
      d = d * 16.0 + digit;
    }
    if (keepInt64) RValue_SetInt64(out, static_cast<int64_t>(v));
    else RValue_SetReal(out, d);
    return true;
  }
  if (s == "Infinity" || s == "+Infinity") { RValue_SetReal(out, HUGE_VAL); return true; }
  if (s == "-Infinity") { RValue_SetReal(out, -HUGE_VAL); return true; }
  // [+-] digits [. digits] [(e|E) [+-] digits], at least one digit in the mantissa.
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++exp; }
    if (exp == 0) return false;
  }
  if (i != s.size()) return false;
  std::string copy(s);
  RValue_SetReal(out, std::strtod(copy.c_str(), nullptr));
  return true;
}
}  // namespace

int F_JS_ToNumber(RValue* out, const RValue* in, bool keepInt64) {
  switch (in->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      RValue_SetReal(out, in->val);
      return 0;
    case VALUE_INT32:
      RValue_SetReal(out, in->v32);
      return 0;
    case VALUE_INT64:
      if (keepInt64) RValue_SetInt64(out, in->v64);
      else RValue_SetReal(out, static_cast<double>(in->v64));
      return 0;
    case VALUE_STRING:
      if (TextToNumber(RValue_GetString(in), out, keepInt64)) return 0;
      break;
    case VALUE_UNDEFINED:
      RValue_SetReal(out, FailNaN());
      return 0;
    case VALUE_NULL:
      RValue_SetReal(out, 0.0);
      return 0;
    default:
      break;
  }
  // Objects convert through their primitive value, which the library gives.
  if (in->Kind() == VALUE_OBJECT) s_standIn.Missing();
  RValue_SetReal(out, FailNaN());
  return 1;
}

bool JS_IsFunctionObject(const QBObjectBase* object) {
  return object != nullptr && object->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool JS_IsCallable(const RValue* value) {
  return value->Kind() == VALUE_OBJECT && JS_IsFunctionObject(value->pObj);
}

bool JS_Call(QBObjectBase*, RValue*, const RValue*, int, RValue*) {
  s_standIn.Missing();
  return false;
}

int JS_GetPropertyValue(QBObjectBase*, RValue* result, const char*) {
  s_standIn.Missing();
  return static_cast<int>(result->Kind());
}

void JS_StructToString(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("toString"); }

void JS_InitPrototypes() { s_standIn.Missing(); }
void JS_InitResourceObject() { s_standIn.Missing(); }
void JS_RegisterInternals() { s_standIn.Missing(); }
