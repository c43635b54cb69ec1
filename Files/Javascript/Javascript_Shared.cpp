// Routines the standard constructors share: the Boolean and String calls and
// the Boolean construct, isNaN and isFinite, the day arithmetic of dates, the
// expansion of replacement texts, the separator test of split, and the
// default text of a struct.
#include <bit>
#include <cmath>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

QBObjectBase* g_JSBooleanPrototype = nullptr;

namespace {

constexpr double kMsPerDay = 86400000.0;

double NumberArgument(int argc, RValue* args) {
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  RValue n;
  RValue_Init(&n);
  F_JS_ToNumber(&n, argc > 0 ? &args[0] : &undefinedValue, false);
  const double d = RValue_ToReal(&n);
  RValue_Free(&n);
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Boolean and String calls

TESSARO_BUILTIN(JS_Boolean_Call) {
  RValue_Free(result);
  RValue_SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

TESSARO_BUILTIN(JS_Boolean_Construct) {
  const bool v = argc > 0 && JS_ToBoolean(&args[0]);
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  if (g_JSBooleanPrototype) {
    o->m_prototype = g_JSBooleanPrototype;
    GC_WriteBarrier(o, g_JSBooleanPrototype);
  }
  o->m_class = "Boolean";
  o->AddBool("[[PrimitiveValue]]", v, 0);
  QBObjectBase* companion = JS_NewPlainObjectRaw();
  GCRootScope rootCompanion(companion);
  companion->AddObject("constructor", o, PROPERTY_HIDDEN);
  RValue link;
  JS_SetObject(&link, companion);
  JS_StoreSlot(o, JS_InternalSlot(o, 0), &link, PROPERTY_HIDDEN);
}

TESSARO_BUILTIN(JS_String_Call) {
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
    RValue_SetString(result, "");
    return;
  }
  RValue text;
  RValue_Init(&text);
  const int code = F_JS_ToString(&text, &args[0]);
  if (code == 1) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (code == 2) return;
  RValue_Free(result);
  *result = text;
}

TESSARO_BUILTIN(JS_Global_IsNaN) {
  RValue_SetBool(result, std::isnan(NumberArgument(argc, args)));
}

TESSARO_BUILTIN(JS_Global_IsFinite) {
  const uint64_t bits = std::bit_cast<uint64_t>(NumberArgument(argc, args));
  RValue_SetBool(result, (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull);
}

// ---------------------------------------------------------------------------
// Day arithmetic

double Date_DayFromYear(double y) {
  return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double Date_TimeFromYear(double y) { return kMsPerDay * Date_DayFromYear(std::floor(y)); }

double Date_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) != 0) return 366;
  if (std::fmod(y, 400) != 0) return 365;
  return 366;
}

double Date_YearFromTime(double t) {
  if (!std::isfinite(t)) return t;
  // A first guess near the year, then whole years to the exact one.
  double year = std::floor(1970 + t / (kMsPerDay * 365.2425));
  while (Date_TimeFromYear(year) > t) year -= 1;
  while (Date_TimeFromYear(year + 1) <= t) year += 1;
  return year;
}

namespace {

// The month (0 January .. 11 December) of a day within a year.
int MonthOfDay(double day, double leap) {
  static constexpr double kEnds[11] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (day < 31) return 0;
  for (int m = 1; m < 11; ++m)
    if (day < kEnds[m] + leap) return m;
  return 11;
}

}  // namespace

double Date_DateFromTime(double t) {
  if (!std::isfinite(t)) return t;
  const double y = Date_YearFromTime(t);
  const double d = std::floor(t / kMsPerDay) - Date_DayFromYear(y);
  const double leap = Date_DaysInYear(y) != 365 ? 1 : 0;
  static constexpr double kOffsets[12] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
  const int month = MonthOfDay(d, leap);
  return month == 0 ? d + 1 : (month == 1 ? d - 30 : d - kOffsets[month] - leap);
}

// ---------------------------------------------------------------------------
// Replacement texts

int JS_String_ReplaceMatches(TextBuffer* out, bool replaceFunction, const RValue* replacement, const RValue* subject,
                             int32_t start, const JS_MatchRecord* matches, int32_t count) {
  const char* s = RValue_GetString(subject);
  if (!s) s = "";
  const int32_t length = static_cast<int32_t>(std::strlen(s));
  auto appendRange = [&](int32_t from, int32_t to) {
    if (from < 0) from = 0;
    if (to > length) to = length;
    if (to > from) out->Append(s + from, to - from);
  };
  TextBuffer replacementText;
  if (!replaceFunction) RValue_ToStringForConcat(&replacementText, replacement);
  int code = 0;
  for (int32_t m = 0; m < count && code == 0; ++m) {
    const JS_MatchRecord& match = matches[m];
    if (match.count < 1) continue;
    const JS_MatchSubstring& whole = match.substrings[0];
    const int32_t next = (m + 1 < count && matches[m + 1].count > 0) ? matches[m + 1].substrings[0].start : length;
    if (m == 0) appendRange(start, whole.start);
    if (replaceFunction) {
      const int32_t argc = match.count + 2;
      RValue* callArgs = new RValue[static_cast<size_t>(argc)];
      for (int32_t i = 0; i < match.count; ++i) {
        RValue_Init(&callArgs[i]);
        RValue_SetString(&callArgs[i], match.substrings[i].text ? match.substrings[i].text : "");
      }
      RValue_SetReal(&callArgs[match.count], whole.start);
      callArgs[match.count + 1] = *subject;
      RValue called;
      RValue_SetUndefined(&called);
      if (replacement->Kind() == VALUE_OBJECT)
        code = JS_CallFunction(g_GlobalObject, g_GlobalObject, &called, replacement->pObj, argc, callArgs);
      if (code == 0) RValue_ToStringForConcat(out, &called);
      RValue_Free(&called);
      for (int32_t i = 0; i < match.count; ++i) RValue_Free(&callArgs[i]);
      delete[] callArgs;
    } else {
      const char* r = replacementText.Text();
      for (const char* p = r; *p; ++p) {
        if (*p != '$' || !p[1]) {
          out->Append(p, 1);
          continue;
        }
        const char c = p[1];
        if (c == '$') {
          out->Append("$", 1);
          ++p;
        } else if (c == '&') {
          appendRange(whole.start, whole.end);
          ++p;
        } else if (c == '\'') {
          appendRange(whole.end, length);
          ++p;
        } else if (c == '`') {
          appendRange(start, whole.start);
          ++p;
        } else if (c >= '0' && c <= '9') {
          int n = c - '0';
          ++p;
          if (match.count >= 10 && p[1] >= '0' && p[1] <= '9') {
            n = n * 10 + (p[1] - '0');
            ++p;
          }
          if (n < match.count && match.substrings[n].text) out->Append(match.substrings[n].text);
        } else {
          out->Append(p, 2);
          ++p;
        }
      }
    }
    appendRange(whole.end, next);
  }
  replacementText.Free();
  return code == JS_RESULT_UNWINDING ? JS_RESULT_UNWINDING : 0;
}

int32_t JS_String_SplitMatch(const char* text, int32_t position, const char* separator) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t n = static_cast<int32_t>(std::strlen(separator));
  if (position < 0 || length < position + n) return -1;
  if (std::memcmp(text + position, separator, static_cast<size_t>(n)) != 0) return -1;
  return position + n;
}

void JS_AppendChar(char* buffer, char c) {
  const size_t n = std::strlen(buffer);
  buffer[n] = c;
  buffer[n + 1] = '\0';
}

void JS_AppendText(char* buffer, const char* text) { std::strcat(buffer, text); }

// ---------------------------------------------------------------------------
// The text of a struct

TESSARO_BUILTIN(JS_StructToString) {
  auto* object = reinterpret_cast<QBObjectBase*>(self);
  TextBuffer text;
  text.Append("{ ");
  bool first = true;
  if (object && object->m_yyvarsMap) {
    int32_t index = 0;
    int32_t key = 0;
    while (RValue** cell = object->m_yyvarsMap->GetNext(index, &key)) {
      RValue* value = *cell;
      if (value->Kind() == VALUE_UNSET) continue;
      if (!first) text.Append(", ");
      first = false;
      const char* name = Code_Variable_Name(nullptr, VARIABLE_KIND_SELF, key);
      text.Append(name ? name : "");
      text.Append(" : ");
      if (value->Kind() == VALUE_UNDEFINED) {
        text.Append("undefined");
      } else {
        RValue read;
        RValue_Init(&read);
        RValue_GetIndexed(&read, value, ARRAY_NO_INDEX, false, false);
        RValue_ToStringForConcat(&text, &read);
        RValue_Free(&read);
      }
    }
  }
  text.Append(" }");
  RValue_SetString(result, text.Text());
  text.Free();
}
