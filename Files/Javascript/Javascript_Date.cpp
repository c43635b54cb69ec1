// Date: time values in milliseconds since 1970-01-01T00:00:00Z without time
// zones, made from the clock, a number, parts or an ISO-style text, written by
// toISOString; the other prototype methods are unimplemented.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

// Keeps a date as one number, milliseconds in UTC, in the [[PrimitiveValue]] property of an
// object. JS_Date_Construct turns its arguments into that number and NewDate wraps it;
// DateToISOString reads it back and splits it into calendar fields. Calendar parts pass through
// JS_Date_MakeDay and JS_Date_MakeTime into JS_Date_MakeDate, and NaN from any of these marks an
// invalid time. Until JS_InitDate has stored the prototype, NewDate leaves new objects with the
// one a plain object gets.
QBObjectBase* g_JSDatePrototype = nullptr;

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool Finite(double x) { return std::isfinite(x); }

double Now() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

// The time value of the Date arguments (two or more): year, month, date, hours, minutes, seconds, ms.
double TimeFromParts(int argc, RValue* args) {
  double parts[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < argc && i < 7; ++i) parts[i] = Arg_GetReal(args, i);
  // A year from 0 to 99 is counted from 1900: 99 becomes 1999, while 100 stays the year 100.
  if (!std::isnan(parts[0]) && parts[0] >= 0 && parts[0] <= 99) parts[0] += 1900;
  return JS_Date_TimeClip(JS_Date_MakeDate(JS_Date_MakeDay(parts[0], parts[1], parts[2]),
                                           JS_Date_MakeTime(parts[3], parts[4], parts[5], parts[6])));
}

// Reads count decimal digits at the position; false when they are not there.
bool Digits(const char*& p, int count, int* value) {
  // The position and the value change on success alone, so a field that does not match keeps the
  // caller's default. A terminating zero is no digit, which stops the loop before it reads past
  // the text.
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  p += count;
  *value = v;
  return true;
}

// Reads the form YYYY-MM-DDTHH:MM:SS.mmm+HH:MM field by field and stops at the first thing that
// does not fit; fields read so far count and the rest keep their defaults. "2020-05" gives
// midnight on 1 May 2020. Ranges are not checked here: month 13 is carried into the next year by
// JS_Date_MakeDay.
double ParseText(const char* text) {
  int year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  int sign = 1, offsetHours = 0, offsetMinutes = 0;
  const char* p = text ? text : "";
  [&] {
    if (!Digits(p, 4, &year) || *p++ != '-') return;
    if (!Digits(p, 2, &month) || *p++ != '-') return;
    if (!Digits(p, 2, &day) || *p++ != 'T') return;
    if (!Digits(p, 2, &hours) || *p++ != ':') return;
    if (!Digits(p, 2, &minutes) || *p++ != ':') return;
    if (!Digits(p, 2, &seconds) || *p++ != '.') return;
    if (!Digits(p, 3, &ms)) return;
    if (*p != '+' && *p != '-') return;
    sign = *p++ == '-' ? -1 : 1;
    if (!Digits(p, 2, &offsetHours)) {
      sign = 1;
      return;
    }
    if (*p++ != ':') return;
    Digits(p, 2, &offsetMinutes);
  }();
  // The offset is subtracted because a positive one means local time runs ahead of UTC: 12:00 at
  // +02:00 is 10:00 UTC.
  return JS_Date_MakeDate(JS_Date_MakeDay(year, month - 1, day), JS_Date_MakeTime(hours, minutes, seconds, ms)) -
         sign * JS_Date_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

double ParseArgument(const RValue* args, int i) { return ParseText(Arg_GetString(args, i)); }

void NewDate(RValue* result, double time) {
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  if (g_JSDatePrototype) {
    o->m_prototype = g_JSDatePrototype;
    GC_WriteBarrier(o, g_JSDatePrototype);
  }
  o->m_class = "Date";
  o->AddReal("[[PrimitiveValue]]", time, 0);
}

TESSARO_BUILTIN(DateNow) { RValue_SetReal(result, Now()); }

TESSARO_BUILTIN(DateUTC) {
  RValue_SetReal(result, TimeFromParts(argc, args));
}

TESSARO_BUILTIN(DateParse) {
  RValue_SetReal(result, argc > 0 ? ParseArgument(args, 0) : ParseText(""));
}

TESSARO_BUILTIN(DateToISOString) {
  QBObjectBase* o = reinterpret_cast<QBObjectBase*>(self);
  RValue v;
  RValue_Init(&v);
  if (o) JS_GetPropertyValue(o, &v, "[[PrimitiveValue]]");
  if (v.Kind() == VALUE_UNSET) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const double t = RValue_ToReal(&v);
  RValue_Free(&v);
  if (!Finite(t)) {
    RValue_SetString(result, "Invalid Date");
    return;
  }
  // Floored remainders keep the fields in range for times before 1970.
  auto mod = [](double a, double b) {
    // fmod keeps the sign of a, so a negative remainder is lifted by b. At t = -1 the milliseconds
    // are -1 + 1000 = 999, and seconds, minutes and hours become 59, 59 and 23.
    const double r = std::fmod(a, b);
    return static_cast<int>(r < 0 ? r + b : r);
  };
  const int ms = mod(std::floor(t), 1000);
  const int seconds = mod(std::floor(t / 1000), 60);
  const int minutes = mod(std::floor(t / 60000), 60);
  const int hours = mod(std::floor(t / 3600000), 24);
  const double year = Date_YearFromTime(t);
  const int month = static_cast<int>(JS_Date_MonthFromTime(t)) + 1;
  const int date = static_cast<int>(Date_DateFromTime(t));
  char text[1024];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(year), month, date, hours,
                minutes, seconds, ms);
  RValue_SetString(result, text);
}

}  // namespace

double JS_Date_MakeTime(double h, double m, double s, double ms) {
  if (!Finite(h) || !Finite(m) || !Finite(s) || !Finite(ms)) return kNaN;
  return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

// Gives the day number counted from 1970-01-01. Months are zero-based and carry into the year:
// month 14 of 2020 becomes month 2 of 2021, and month -1 becomes December of the year before. The
// date may lie outside its month too, so 0 names the last day of the previous month.
double JS_Date_MakeDay(double year, double month, double date) {
  if (!Finite(year) || !Finite(month) || !Finite(date)) return kNaN;
  const double m = std::floor(month);
  const double ym = std::floor(year) + std::floor(m / 12);
  const int mn = static_cast<int>(m - 12 * std::floor(m / 12));
  double t = Date_TimeFromYear(ym) + kMonthStart[mn] * kMsPerDay;
  // March 2020 starts at day 18262 + 59 + 1 = 18322; January and February start before the leap
  // day and need no shift.
  if (mn > 1 && Date_DaysInYear(ym) == 366) t += kMsPerDay;
  return std::floor(t / kMsPerDay) + std::floor(date) - 1;
}

double JS_Date_MakeDate(double day, double time) {
  if (!Finite(day) || !Finite(time)) return kNaN;
  return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t) {
  // The limit is 100 million days of 86400000 ms on either side of 1970; a time beyond it becomes
  // NaN.
  if (!Finite(t) || std::fabs(t) > 8.64e15) return kNaN;
  return std::floor(t);
}

double JS_Date_MonthFromTime(double t) {
  const double d = std::floor(t / kMsPerDay) - Date_DayFromYear(Date_YearFromTime(t));
  const double leap = Date_DaysInYear(Date_YearFromTime(t)) == 366 ? 1 : 0;
  static constexpr double kEnds[12] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  if (d >= 0 && d < 31) return 0;
  // January is tested on its own because the leap day must not lengthen it. The lower bounds need
  // no leap shift, as the months are tried in order: in a leap year the zero-based day 59 passes d
  // < 59 + 1 and is in February, while day 60 falls through to March.
  for (int k = 1; k < 12; ++k)
    if (d >= kEnds[k - 1] && d < kEnds[k] + leap) return k;
  return -1;
}

TESSARO_BUILTIN(JS_Date_Construct) {
  double time = 0;
  if (argc == 0) {
    time = Now();
  } else if (argc == 1) {
    time = args[0].Kind() == VALUE_STRING ? ParseArgument(args, 0) : Arg_GetReal(args, 0);
  } else {
    const bool pendingBefore = g_JSExceptionPending;
    time = TimeFromParts(argc, args);
    // An exception raised while the arguments were converted gives the time 0; one that was
    // already pending does not count. The object is made in both cases.
    if (!pendingBefore && g_JSExceptionPending) time = 0;
  }
  NewDate(result, time);
}

// Date called without new builds a date from the arguments and returns its text. If the conversion
// fails, result keeps what it held; otherwise the text's reference moves into it, so text is not
// freed here.
TESSARO_BUILTIN(JS_Date_Call) {
  RValue date;
  RValue_Init(&date);
  JS_Date_Construct(&date, self, other, argc, args);
  GCRootScope root(date.pObj);
  RValue text;
  RValue_Init(&text);
  if (F_JS_ToString(&text, &date) == 0) {
    RValue_Free(result);
    *result = text;
  }
}

void JS_InitDate() {
  QBObjectBase* prototype = JS_NewPlainObjectRaw();
  GCRootScope root(prototype);
  prototype->m_class = "Date";
  g_JSDatePrototype = prototype;
  static const char* const kUnimplemented[] = {
      "toString",       "toDateString",       "toTimeString",       "toLocaleString",     "toLocaleDateString",
      "toLocaleTimeString", "valueOf",        "getTime",            "getFullYear",        "getUTCFullYear",
      "getMonth",       "getUTCMonth",        "getDate",            "getUTCDate",         "getDay",
      "getUTCDay",      "getHours",           "getUTCHours",        "getMinutes",         "getUTCMinutes",
      "getSeconds",     "getUTCSeconds",      "getMilliseconds",    "getUTCMilliseconds", "getTimezoneOffset",
      "setTime",        "setMilliseconds",    "setUTCMilliseconds", "setSeconds",         "setUTCSeconds",
      "setMinutes",     "setUTCMinutes",      "setHours",           "setUTCHours",        "setDate",
      "setUTCDate",     "setMonth",           "setUTCMonth",        "setFullYear",        "setUTCFullYear",
      "toUTCString",
  };
  for (const char* name : kUnimplemented) JS_AddMethod(prototype, name, &JS_Unimplemented, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toISOString", &DateToISOString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toJSON", &JS_Unimplemented, 0, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_Date_Call, 7, false);
  GCRootScope rootConstructor(constructor);
  constructor->m_construct = reinterpret_cast<void*>(
      +[](RValue* result, QBObjectBase*, CInstance* other, int argc, RValue* args) {
        JS_Date_Construct(result, nullptr, other, argc, args);
      });
  JS_AddMethod(constructor, "now", &DateNow, 0, 0);
  JS_AddMethod(constructor, "UTC", &DateUTC, 7, 0);
  JS_AddMethod(constructor, "parse", &DateParse, 0, 0);
  RValue link;
  JS_SetObject(&link, prototype);
  // Internal slot 0 of the constructor holds the prototype, whose constructor property points
  // back.
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  prototype->AddObject("constructor", constructor, 0);
  if (g_GlobalObject) g_GlobalObject->AddObject("Date", constructor, 0);
}
