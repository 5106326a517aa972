/*
 * Converts between day-count dates and C library seconds. Seconds are taken apart with the
 * reentrant gmtime_r or localtime_r according to g_Run.date.useUTC and built back with timegm or
 * mktime. Formatting goes through strftime_l with a locale object cached in g_Run.date. Date_Reset
 * frees that cached locale before the state is replaced.
 */
#include "Run/Run_Date.h"

#include <cmath>
#include <cstdio>

#include "Run/Run_State.h"

namespace {

// 2^63 as a double: the first value that does not fit 64 bits.
constexpr double kInt64Limit = 9223372036854775808.0;

bool SameFields(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

bool BreakDownSeconds(s64 seconds, bool utc, std::tm* out)
{
    std::time_t t = (std::time_t)seconds;
    // The round trip catches a time_t narrower than s64: a value that does not survive the cast is
    // refused rather than wrapped.
    if ((s64)t != seconds) return false;
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

locale_t UserLocale()
{
    // The locale is made once and reused until Date_Reset frees it. If even the C locale cannot be
    // made, the null result makes Date_Format fall back to plain strftime.
    if (g_Run.date.userLocale == (locale_t)0) {
        g_Run.date.userLocale = newlocale(LC_ALL_MASK, "", (locale_t)0);
        // An unknown LANG or LC_ALL: the C locale.
        if (g_Run.date.userLocale == (locale_t)0) g_Run.date.userLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    }
    return g_Run.date.userLocale;
}

}  // namespace

void Date_Reset()
{
    if (g_Run.date.userLocale != (locale_t)0) freelocale(g_Run.date.userLocale);
    g_Run.date = DateState{};
}

void Date_SetUTC(bool utc)
{
    g_Run.date.useUTC = utc;
}

double Date_FromSeconds(s64 seconds)
{
    return ((double)seconds + 0.5) / kDateSecondsPerDay + kDateUnixEpoch;
}

bool Date_ToSeconds(double date, s64* seconds)
{
    // Down, not toward zero, so that dates before 1970 read the second that
    // holds them.
    double s = std::floor((date - kDateUnixEpoch) * kDateSecondsPerDay);
    // The test is written as a negated range so that NaN, which fails every comparison, is refused
    // too.
    if (!(s > -kInt64Limit && s < kInt64Limit)) return false;
    *seconds = (s64)s;
    return true;
}

bool Date_BreakDown(double date, std::tm* out)
{
    return Date_BreakDown(date, g_Run.date.useUTC, out);
}

bool Date_BreakDown(double date, bool utc, std::tm* out)
{
    s64 seconds;
    return Date_ToSeconds(date, &seconds) && BreakDownSeconds(seconds, utc, out);
}

s64 Date_Build(std::tm* fields, bool utc, bool* failed)
{
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies to the given fields;
    // timegm has no daylight saving, so the field is left alone for UTC.
    if (!utc) fields->tm_isdst = -1;
    std::time_t t = utc ? timegm(fields) : mktime(fields);
    bool bad = false;
    if (t == (std::time_t)-1) {
        // -1 is also one second before 1970 (UTC): a success normalised the
        // fields to what -1 takes apart to.
        std::tm check{};
        bad = !BreakDownSeconds(-1, utc, &check) || !SameFields(check, *fields);
    }
    if (failed != nullptr) *failed = bad;
    return (s64)t;
}

double Date_Now()
{
    return Date_FromSeconds((s64)std::time(nullptr));
}

std::tm Date_CurrentTime()
{
    std::tm out{};
    BreakDownSeconds((s64)std::time(nullptr), g_Run.date.useUTC, &out);
    return out;
}

bool Date_IsLeapYear(s64 year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int Date_DaysInMonth(s64 year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) return 0;
    return month == 1 && Date_IsLeapYear(year) ? 29 : kDays[month];
}

void Date_Format(double date, const char* format, char* out, int size)
{
    if (size <= 0) return;
    std::tm fields;
    if (!Date_BreakDown(date, &fields)) {
        std::snprintf(out, (size_t)size, "%s", "invalid time");
        return;
    }
    // Example: size 10 gives room 10 (9 characters and the terminator), while size 5000 is capped
    // at 1024, which is kDateTextMax characters and the terminator.
    int room = size - 1 < kDateTextMax ? size : kDateTextMax + 1;
    locale_t locale = UserLocale();
    size_t n = locale != (locale_t)0 ? strftime_l(out, (size_t)room, format, &fields, locale)
                                      : std::strftime(out, (size_t)room, format, &fields);
    // strftime returns 0 when the text does not fit, so this leaves an empty string; otherwise it
    // writes the terminator at n.
    out[n] = '\0';
}
