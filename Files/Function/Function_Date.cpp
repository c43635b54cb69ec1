// The date_* built-ins.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_MiscMembers.h"
#include "Platform/Date.h"

namespace misc_family {
namespace {

// Fields of a date argument by the timezone setting; false when it cannot be converted.
bool Fields(RValue* args, int i, tm* out) {
  // The timezone setting is applied here, when the number is split into fields, so one stored date
  // can give different hours after date_set_timezone.
  return Date_ToFields(Date_ToSeconds(Arg_GetReal(args, i)), g_DateUseLocal != 0, out);
}

// Builds a date from fields by the timezone setting; years before 1900 count as 1900.
void Create(RValue* result, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The fields are taken as given apart from the year, so an out-of-range month or hour reaches
  // Date_FromFields unchanged.
  tm fields{};
  // tm_year counts from 1900, so 2024 is stored as 124 and 1850 is raised to 1900 and stored as 0.
  fields.tm_year = (year < 1900 ? 1900 : year) - 1900;
  // tm_mon runs from 0 to 11 while scripts count months from 1.
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value says that daylight saving is unknown and has to be worked out from the date
  // itself.
  fields.tm_isdst = -1;
  int64_t seconds = -1;
  if (!Date_FromFields(&fields, g_DateUseLocal != 0, &seconds)) {
    Error_Report("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Set again because the failed call may have written to it. The script still receives a
    // number, the date for one second before 1970, along with the error.
    seconds = -1;
  }
  RValue_SetReal(result, Date_FromSeconds(seconds));
}

// Picks the tm member that Increment changes. Weeks have no member of their own and go through Day
// with a scale of 7.
enum class Field { Year, Month, Day, Hour, Minute, Second };

// Adds to one field in UTC whatever the timezone setting; the inverse normalises overflow.
void Increment(RValue* result, RValue* args, Field field, int32_t scale) {
  tm fields{};
  // UTC is used here and again for the way back, so the two conversions match and no daylight
  // saving change shifts the hour. A date that cannot be split gives -1.
  if (!Date_ToFields(Date_ToSeconds(Arg_GetReal(args, 0)), false, &fields)) return RValue_SetReal(result, -1.0);
  // Widened before the multiplication: 2000000000 weeks are 14000000000 days, which does not fit
  // in 32 bits.
  const int64_t amount = int64_t(Arg_GetInt32(args, 1)) * scale;
  // The sum is formed in 64 bits and then limited to the int range, since the tm members are plain
  // ints and an overflow there would be undefined.
  auto add = [amount](int& f) { f = static_cast<int>(std::clamp<int64_t>(f + amount, INT32_MIN, INT32_MAX)); };
  // The changed field may now be out of range, for example hour 23 plus 2 gives 25.
  // Date_FromFields has to carry the excess into the next field.
  switch (field) {
    case Field::Year: add(fields.tm_year); break;
    case Field::Month: add(fields.tm_mon); break;
    case Field::Day: add(fields.tm_mday); break;
    case Field::Hour: add(fields.tm_hour); break;
    case Field::Minute: add(fields.tm_min); break;
    case Field::Second: add(fields.tm_sec); break;
  }
  int64_t seconds = 0;
  if (!Date_FromFields(&fields, false, &seconds)) return RValue_SetReal(result, -1.0);
  RValue_SetReal(result, Date_FromSeconds(seconds));
}

// A field getter: the value, or `failure` when the date cannot be converted.
template <typename Get>
void Getter(RValue* result, RValue* args, double failure, Get get) {
  tm fields{};
  // The getter runs only after a successful conversion, so it can rely on filled fields.
  RValue_SetReal(result, Fields(args, 0, &fields) ? static_cast<double>(get(fields)) : failure);
}

// Turns the tm conventions back into a full year and a month counted from 1. The day and week
// getters pass an offset of 1, so the 31st is handed over as day 32 and Date_SecondsOfYear has to
// accept a day past the end of the month.
int64_t SecondsOfYear(const tm& f, int32_t dayOffset) {
  return Date_SecondsOfYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday + dayOffset, f.tm_hour, f.tm_min, f.tm_sec);
}

// Dates count in days, so the scale is the number of units in one day. Dates 9.0 and 10.5 with
// scale 24 give 36 hours. The order of the two dates does not matter and the fraction is kept.
void Span(RValue* result, RValue* args, double scale) {
  RValue_SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)) * scale);
}

// If either value is NaN both tests fail and the answer is 0, the same as for equal values.
inline double Compare(double a, double b) { return a > b ? 1.0 : (a < b ? -1.0 : 0.0); }

// modf keeps the sign, so 2.25 gives 0.25 and -2.25 gives -0.25.
inline double Fraction(double d) {
  double whole;
  return std::modf(d, &whole);
}

// Formats the date's fields under the user's locale; "invalid time" when it cannot be converted.
void DateText(RValue* result, RValue* args, const char* format) {
  tm fields{};
  if (!Fields(args, 0, &fields)) return RValue_SetString(result, "invalid time");
  char text[1024];
  // The locale belongs to the whole process, so it is switched just around strftime. Left in
  // place, it could change how numbers are printed and parsed elsewhere, such as the decimal
  // separator.
  std::setlocale(LC_ALL, "");
  const size_t n = std::strftime(text, sizeof text, format, &fields);
  std::setlocale(LC_ALL, "C");
  // strftime returns 0 when the text does not fit, and the buffer contents are then unspecified.
  // Passing the length yields an empty string in that case.
  RValue_SetStringN(result, text, static_cast<int32_t>(n));
}

}  // namespace

// The clock is read as seconds since 1970, so the timezone setting has no part in the stored
// number.
TESSARO_BUILTIN(F_date_current_datetime) { RValue_SetReal(result, Date_FromSeconds(static_cast<int64_t>(time(nullptr)))); }

TESSARO_BUILTIN(F_date_create_datetime) {
  Create(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
         Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}
TESSARO_BUILTIN(F_date_create_date) {
  Create(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), 0, 0, 0);
}
// The time sits on day 0 of January 1900, which by tm counting is the day before the 1st.
TESSARO_BUILTIN(F_date_create_time) {
  Create(result, 1900, 1, 0, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

namespace {
// Stricter than tm itself, which allows a second of 60: both 23:59:60 and 24:00:00 are refused.
bool ValidTime(int32_t h, int32_t m, int32_t s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }
}  // namespace

TESSARO_BUILTIN(F_date_valid_datetime) {
  // Scripts pass year, month, day while Date_IsValid takes day, month, year, hence the reversed
  // indices. The time arguments are read only when the date is valid.
  const bool ok = Date_IsValid(Arg_GetInt32(args, 2), Arg_GetInt32(args, 1), Arg_GetInt32(args, 0)) &&
                  ValidTime(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
  RValue_SetReal(result, ok ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_date_valid_date) {
  RValue_SetReal(result, Date_IsValid(Arg_GetInt32(args, 2), Arg_GetInt32(args, 1), Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
TESSARO_BUILTIN(F_date_valid_time) {
  RValue_SetReal(result, ValidTime(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_date_inc_year) { Increment(result, args, Field::Year, 1); }
// Only the month number moves, so 31 January becomes 31 February and the normalising step decides
// which real day that is.
TESSARO_BUILTIN(F_date_inc_month) { Increment(result, args, Field::Month, 1); }
TESSARO_BUILTIN(F_date_inc_week) { Increment(result, args, Field::Day, 7); }
TESSARO_BUILTIN(F_date_inc_day) { Increment(result, args, Field::Day, 1); }
TESSARO_BUILTIN(F_date_inc_hour) { Increment(result, args, Field::Hour, 1); }
TESSARO_BUILTIN(F_date_inc_minute) { Increment(result, args, Field::Minute, 1); }
TESSARO_BUILTIN(F_date_inc_second) { Increment(result, args, Field::Second, 1); }

TESSARO_BUILTIN(F_date_get_year) { Getter(result, args, -1, [](const tm& f) { return f.tm_year + 1900; }); }
TESSARO_BUILTIN(F_date_get_month) { Getter(result, args, -1, [](const tm& f) { return f.tm_mon + 1; }); }
// Both divisions drop the remainder: 864000 seconds are 10 days, and 10 / 7 gives week 1.
TESSARO_BUILTIN(F_date_get_week) { Getter(result, args, -1, [](const tm& f) { return SecondsOfYear(f, 1) / 86400 / 7; }); }
TESSARO_BUILTIN(F_date_get_day) { Getter(result, args, -1, [](const tm& f) { return f.tm_mday; }); }
TESSARO_BUILTIN(F_date_get_hour) { Getter(result, args, -1, [](const tm& f) { return f.tm_hour; }); }
TESSARO_BUILTIN(F_date_get_minute) { Getter(result, args, -1, [](const tm& f) { return f.tm_min; }); }
TESSARO_BUILTIN(F_date_get_second) { Getter(result, args, -1, [](const tm& f) { return f.tm_sec; }); }
// tm_wday counts from Sunday as 0 to Saturday as 6.
TESSARO_BUILTIN(F_date_get_weekday) { Getter(result, args, -1, [](const tm& f) { return f.tm_wday; }); }
// From here on the of-year getters answer 0 for a date that cannot be converted, not -1 as the
// getters above do.
TESSARO_BUILTIN(F_date_get_day_of_year) { Getter(result, args, 0, [](const tm& f) { return SecondsOfYear(f, 1) / 86400; }); }
TESSARO_BUILTIN(F_date_get_hour_of_year) { Getter(result, args, 0, [](const tm& f) { return SecondsOfYear(f, 0) / 3600; }); }
TESSARO_BUILTIN(F_date_get_minute_of_year) { Getter(result, args, 0, [](const tm& f) { return SecondsOfYear(f, 0) / 60; }); }
TESSARO_BUILTIN(F_date_get_second_of_year) { Getter(result, args, 0, [](const tm& f) { return SecondsOfYear(f, 0); }); }

// The factor is 1 / 365.25, an average year, so 730.5 days give 2 years whatever calendar years
// they cover.
TESSARO_BUILTIN(F_date_year_span) { Span(result, args, 0.0027378507871321013); }
// The factor is 12 / 365.25, so a month counts as 30.4375 days.
TESSARO_BUILTIN(F_date_month_span) { Span(result, args, 0.03285420944558522); }
TESSARO_BUILTIN(F_date_week_span) { Span(result, args, 0.14285714285714285); }
TESSARO_BUILTIN(F_date_day_span) { Span(result, args, 1.0); }
TESSARO_BUILTIN(F_date_hour_span) { Span(result, args, 24.0); }
TESSARO_BUILTIN(F_date_minute_span) { Span(result, args, 1440.0); }
TESSARO_BUILTIN(F_date_second_span) { Span(result, args, 86400.0); }

TESSARO_BUILTIN(F_date_compare_datetime) { RValue_SetReal(result, Compare(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }
// Works on the arguments read as integers, so the time of day is not compared as such.
TESSARO_BUILTIN(F_date_compare_date) { RValue_SetReal(result, Compare(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))); }
// Drops the whole days first: 100.75 against 200.25 compares 0.75 with 0.25 and gives 1.
TESSARO_BUILTIN(F_date_compare_time) {
  RValue_SetReal(result, Compare(Fraction(Arg_GetReal(args, 0)), Fraction(Arg_GetReal(args, 1))));
}
TESSARO_BUILTIN(F_date_date_of) { RValue_SetReal(result, Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_date_time_of) { RValue_SetReal(result, Fraction(Arg_GetReal(args, 0))); }

TESSARO_BUILTIN(F_date_datetime_string) { DateText(result, args, "%c"); }
TESSARO_BUILTIN(F_date_date_string) { DateText(result, args, "%x"); }
TESSARO_BUILTIN(F_date_time_string) { DateText(result, args, "%X"); }

TESSARO_BUILTIN(F_date_days_in_month) {
  Getter(result, args, 0, [](const tm& f) { return Date_DaysInMonth(f.tm_year + 1900, f.tm_mon + 1); });
}
TESSARO_BUILTIN(F_date_days_in_year) {
  // An unconvertible date also answers 365, the same as a common year.
  Getter(result, args, 365, [](const tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 366 : 365; });
}
TESSARO_BUILTIN(F_date_leap_year) {
  Getter(result, args, 0, [](const tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 1 : 0; });
}
TESSARO_BUILTIN(F_date_is_today) {
  tm now{};
  // Read once before the getter runs. If the current time is unavailable, haveNow makes the answer
  // 0 for every date.
  const bool haveNow = Date_CurrentFields(&now);
  Getter(result, args, 0, [&](const tm& f) {
    return haveNow && f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
  });
}

TESSARO_BUILTIN(F_date_set_timezone) {
  // The script value is the reverse of the flag: 0 selects local time and any other value selects
  // UTC. Fields and Create follow the flag, while Increment ignores it.
  g_DateUseLocal = Arg_GetInt32(args, 0) == 0 ? 1 : 0;
  RValue_SetReal(result, 0.0);
}
// Reverses the flag again, so setting 5 reads back as 1.
TESSARO_BUILTIN(F_date_get_timezone) { RValue_SetReal(result, g_DateUseLocal ? 0.0 : 1.0); }

}  // namespace misc_family
