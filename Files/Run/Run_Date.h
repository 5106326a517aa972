// Dates: a date is a real counting days since 1899-12-30 00:00, the whole
// part the day and the fraction the time of day (1970-01-01 00:00 is 25569).
// Dates convert to and from the C library's seconds since 1970 and are taken
// apart and built in local time or in UTC by one setting; the time zone is
// the process's (TZ). Main thread only.
#pragma once

#include <locale.h>

#include <ctime>

#include "Base/Types.h"

constexpr double kDateUnixEpoch = 25569.0;  // 1970-01-01 00:00
constexpr double kDateSecondsPerDay = 86400.0;
constexpr int kDateTimezoneLocal = 0;  // timezone_local
constexpr int kDateTimezoneUTC = 1;    // timezone_utc
constexpr int kDateTextMax = 1023;     // characters of a formatted date

struct DateState {
    bool useUTC = false;  // date_set_timezone; local time at start
    // The user's locale for formatting (made on first use), so that the
    // process locale, which other threads read, is never switched.
    locale_t userLocale = (locale_t)0;
};
// The state is g_Run.date (Run/Run_State.h).

// Local time again; frees the locale object.
void Date_Reset();
// date_set_timezone: UTC or local time.
void Date_SetUTC(bool utc);

// Seconds since 1970 to a date: (t + 0.5) / 86400 + 25569 (the half second
// keeps later truncation on the right second).
double Date_FromSeconds(s64 seconds);
// A date to whole seconds since 1970, rounded down; false when the date is
// not a number or its seconds do not fit 64 bits.
bool Date_ToSeconds(double date, s64* seconds);

// Takes a date apart in UTC or local time; false when it cannot be.
bool Date_BreakDown(double date, bool utc, std::tm* out);
// By the setting.
bool Date_BreakDown(double date, std::tm* out);
// Builds seconds from broken-down fields, normalising overflowing fields
// (month 13 is January of the next year); local time leaves daylight saving
// to the library. -1 when the library fails, which is also the answer for
// 1969-12-31 23:59:59 UTC; *failed (when given) tells the two apart.
s64 Date_Build(std::tm* fields, bool utc, bool* failed = nullptr);

// The current date, and the current time taken apart by the setting (the
// current_* built-in variables).
double Date_Now();
std::tm Date_CurrentTime();

// y is a leap year when divisible by 4 and by 400 or not by 100.
bool Date_IsLeapYear(s64 year);
// Days of month 0..11 of year.
int Date_DaysInMonth(s64 year, int month);

// Formats the date taken apart by the setting with strftime in the user's
// locale into out (size bytes, at most kDateTextMax characters); "invalid
// time" when it cannot be taken apart.
void Date_Format(double date, const char* format, char* out, int size);
