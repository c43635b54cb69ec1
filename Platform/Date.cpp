// Date values and their calendar fields.
#include "Platform/Date.h"

#include <cmath>

uint8_t g_DateUseLocal = 1;

double Date_FromSeconds(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / 86400.0 + DATE_UNIX_EPOCH; }

int64_t Date_ToSeconds(double date) {
  // Always from the distance to 1970: a date close to 25569 is a time close
  // to 1970. Rounded down (not towards zero) so that the encoded half second
  // gives back the second also before 1970; a tenth of a millisecond of slack
  // keeps whole seconds reached by date arithmetic on their own second.
  const double s = std::floor((date - DATE_UNIX_EPOCH) * 86400.0 + 1e-4);
  if (!(s >= -9.2e18 && s <= 9.2e18)) return INT64_MIN;
  return static_cast<int64_t>(s);
}

bool Date_ToFields(int64_t seconds, bool local, tm* out) {
  if (seconds == INT64_MIN) return false;
  const time_t t = static_cast<time_t>(seconds);
  return (local ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

bool Date_FromFields(tm* fields, bool local, int64_t* seconds) {
  // -1 is also the last second of 1969: the week day tells a failure apart.
  fields->tm_wday = -1;
  const time_t t = local ? mktime(fields) : timegm(fields);
  if (t == static_cast<time_t>(-1) && fields->tm_wday == -1) return false;
  *seconds = static_cast<int64_t>(t);
  return true;
}

bool Date_IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t Date_DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool Date_IsValid(int32_t day, int32_t month, int32_t year) {
  if (month < 1 || month > 12 || year <= 1969) return false;
  return day >= 1 && day <= Date_DaysInMonth(year, month);
}

int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  if (year < 0) return 0;
  int64_t days = int64_t(day) - 1;
  for (int32_t m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
  return int64_t(second) + 60 * int64_t(minute) + 3600 * int64_t(hour) + 86400 * days;
}

bool Date_CurrentFields(tm* out) { return Date_ToFields(static_cast<int64_t>(time(nullptr)), g_DateUseLocal != 0, out); }
