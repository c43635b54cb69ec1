// Date values: days since 30 December 1899 00:00 as a double (25569 is
// 1 January 1970 00:00:00 UTC); the fraction is the time of day. A date is an
// instant in UTC; the timezone setting only changes the calendar fields.
#pragma once

#include <cstdint>
#include <ctime>

constexpr double DATE_UNIX_EPOCH = 25569.0;

// 1: calendar fields are local time; 0: UTC. 1 at start-up.
extern uint8_t g_DateUseLocal;

// POSIX seconds to a date: (t + 0.5) / 86400 + 25569 (the half second makes
// the decoding give back t).
double Date_FromSeconds(int64_t seconds);
// A date back to POSIX seconds, rounded down (so dates before 1970 decode
// to the second they were made from); whole seconds reached by arithmetic on
// dates (a hair below the second) stay on that second.
int64_t Date_ToSeconds(double date);

// Seconds to calendar fields, local or UTC; false when the conversion fails.
bool Date_ToFields(int64_t seconds, bool local, tm* out);
// Calendar fields to seconds (out-of-range fields normalised); false on failure.
bool Date_FromFields(tm* fields, bool local, int64_t* seconds);

bool Date_IsLeapYear(int32_t year);
int32_t Date_DaysInMonth(int32_t year, int32_t month);  // month 1..12
// month 1..12, day 1..length of the month, year above 1969.
bool Date_IsValid(int32_t day, int32_t month, int32_t year);
// Seconds since 1 January 00:00 of the year; 0 for a negative year.
int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// The current time's calendar fields by g_DateUseLocal; false when the conversion fails.
bool Date_CurrentFields(tm* out);
