// The date built-ins (part of the miscellaneous group): dates are reals
// (Run/Run_Date.h). Arguments are read as reals without a kind check, except
// that date_day_span reports a wrong kind and the validators want whole
// numbers.
#include "Function/Function_Date.h"

#include <cmath>
#include <climits>

#include "Code/Builtin.h"
#include "Code/RuntimeError.h"
#include "Function/Function_GameArgs.h"
#include "Run/Run_Date.h"
#include "Run/Run_State.h"

namespace {

// DATE_BUILTIN gives every date body the game group's builtin signature, so each body below sees
// result, argc and args.
#define DATE_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// std::tm counts years from 1900, so tm_year 124 is 2024; every read of tm_year adds this back and
// every build subtracts it.
constexpr s64 kTmYearBase = 1900;

// An index past argc reads 0.0 without touching args, so a short call builds from zeros.
double Arg(const VMValue* args, int argc, int i)
{
    return i < argc ? GameArg_Real(args, i) : 0.0;
}

// A whole number (already rounded or truncated) plus add as a broken-down
// field; false when it does not fit.
bool Field(double whole, s64 add, int* out)
{
    // The negated test also rejects NaN, since every comparison with NaN is false, and testing int
    // limits first keeps the cast to s64 defined.
    if (!(whole >= (double)INT_MIN && whole <= (double)INT_MAX)) return false;
    // The addition is done in 64 bits and checked again, so INT_MIN plus -1900 is refused rather
    // than wrapped; 2024 with add -1900 stores 124.
    s64 v = (s64)whole + add;
    if (v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

double Rounded(double v)
{
    // nearbyint follows the current rounding mode; in the default round-to-nearest mode ties go to
    // even, so 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

// ---- Current and create -------------------------------------------------------

DATE_BUILTIN(F_DateCurrent)
{
    // date_current_datetime, date_current_date and date_current_time all register this body, so
    // all three return the full current date and time.
    Value_SetReal(result, Date_Now());
}

// Builds the fields by the setting; a conversion that gives -1 (a failure,
// or one second before 1970 UTC) is the fatal error, and a result that goes
// on is computed from -1.
void Create(VMValue* result, bool fieldsFit, std::tm* fields)
{
    // A field that did not fit skips Date_Build and takes the same -1 path as a failed conversion;
    // the timezone is the flag date_set_timezone stores.
    s64 seconds = fieldsFit ? Date_Build(fields, g_Run.date.useUTC) : -1;
    if (seconds == -1) RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    Value_SetReal(result, Date_FromSeconds(seconds));
}

DATE_BUILTIN(F_DateCreateDatetime)
{
    std::tm f{};
    // Only the year is rounded; the other five fields are truncated, so 6.7 as a month becomes
    // tm_mon 5 while 2023.5 as a year becomes 2024.
    double year = Rounded(Arg(args, argc, 0));
    if (year < (double)kTmYearBase) year = (double)kTmYearBase;  // earlier years become 1900
    // The && chain stops at the first field that does not fit, leaving later fields 0 from f{};
    // months are one-based in the arguments and zero-based in std::tm, hence -1. A NaN year passes
    // the clamp and is refused here.
    bool fit = Field(year, -kTmYearBase, &f.tm_year) && Field(std::trunc(Arg(args, argc, 1)), -1, &f.tm_mon) &&
               Field(std::trunc(Arg(args, argc, 2)), 0, &f.tm_mday) &&
               Field(std::trunc(Arg(args, argc, 3)), 0, &f.tm_hour) &&
               Field(std::trunc(Arg(args, argc, 4)), 0, &f.tm_min) &&
               Field(std::trunc(Arg(args, argc, 5)), 0, &f.tm_sec);
    Create(result, fit, &f);
}

DATE_BUILTIN(F_DateCreateDate)
{
    std::tm f{};
    // All three fields are rounded and there is no 1900 clamp here: year 1850 gives tm_year -50,
    // which goes to Date_Build as it is.
    bool fit = Field(Rounded(Arg(args, argc, 0)), -kTmYearBase, &f.tm_year) &&
               Field(Rounded(Arg(args, argc, 1)), -1, &f.tm_mon) && Field(Rounded(Arg(args, argc, 2)), 0, &f.tm_mday);
    Create(result, fit, &f);
}

// On day 0 of January 1900 (1899-12-31): the result is 1 plus the time.
DATE_BUILTIN(F_DateCreateTime)
{
    std::tm f{};
    // Each time field is rounded, so 1.5 hours gives tm_hour 2.
    bool fit = Field(Rounded(Arg(args, argc, 0)), 0, &f.tm_hour) && Field(Rounded(Arg(args, argc, 1)), 0, &f.tm_min) &&
               Field(Rounded(Arg(args, argc, 2)), 0, &f.tm_sec);
    Create(result, fit, &f);
}

// ---- Validate ------------------------------------------------------------------

// Every argument a whole number (an int64 as its real); false otherwise (no
// message).
bool WholeArgs(const VMValue* args, int argc, int wanted, s64* out)
{
    // The count must match exactly, and only reals and int64 values are read; anything else makes
    // the validator return 0.
    if (argc != wanted) return false;
    for (int i = 0; i < argc; ++i) {
        double v;
        if (args[i].Kind() == VALUE_REAL) v = args[i].real;
        else if (args[i].Kind() == VALUE_INT64) v = (double)args[i].v64;  // as its real
        else return false;
        // The bound also rejects NaN and infinities and keeps the cast exact; v != trunc(v)
        // rejects fractions, so 3.0 passes and 3.5 fails the whole call.
        if (!(std::fabs(v) < 1e15) || v != std::trunc(v)) return false;
        out[i] = (s64)v;
    }
    return true;
}

bool ValidDate(s64 year, s64 month, s64 day)
{
    // The month range is tested before Date_DaysInMonth, so that call only sees a zero-based month
    // 0..11; years before 1970 are invalid here.
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, (int)month - 1);
}

bool ValidTime(s64 hour, s64 minute, s64 second)
{
    // Seconds stop at 59, so 60 is invalid.
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

DATE_BUILTIN(F_DateValidDatetime)
{
    s64 v[6];
    bool ok = WholeArgs(args, argc, 6, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]);
    Value_SetReal(result, ok ? 1 : 0);
}

DATE_BUILTIN(F_DateValidDate)
{
    s64 v[3];
    Value_SetReal(result, WholeArgs(args, argc, 3, v) && ValidDate(v[0], v[1], v[2]) ? 1 : 0);
}

DATE_BUILTIN(F_DateValidTime)
{
    s64 v[3];
    Value_SetReal(result, WholeArgs(args, argc, 3, v) && ValidTime(v[0], v[1], v[2]) ? 1 : 0);
}

// ---- Increment (always in UTC) --------------------------------------------------

enum class DateField { Year, Month, Day, Hour, Minute, Second };

// The date with n added to one field, built again in UTC; -1 when it cannot
// be taken apart or built.
double Increment(double date, DateField which, double n)
{
    std::tm f;
    // Taken apart and rebuilt with true, so increments ignore the date_set_timezone flag that
    // Create follows.
    if (!Date_BreakDown(date, true, &f)) return -1;
    int* field = which == DateField::Year    ? &f.tm_year
                 : which == DateField::Month ? &f.tm_mon
                 : which == DateField::Day   ? &f.tm_mday
                 : which == DateField::Hour  ? &f.tm_hour
                 : which == DateField::Minute ? &f.tm_min
                                              : &f.tm_sec;
    // Bounding n keeps the sum exact in a double and rejects NaN and infinities; Field then
    // requires the field plus n to fit an int.
    if (!(std::fabs(n) < 1e15)) return -1;
    double sum = (double)*field + n;
    // Only the chosen field moves and the result is left for Date_Build: tm_mday 30 plus 5 goes in
    // as 35.
    if (!Field(sum, 0, field)) return -1;
    bool failed = false;
    // Failure comes from the failed flag, not from a -1 result, so one second before 1970 is not
    // taken as an error here as it is in Create.
    s64 seconds = Date_Build(&f, true, &failed);
    return failed ? -1 : Date_FromSeconds(seconds);
}

template <DateField Which>
DATE_BUILTIN(F_DateInc)
{
    // The count is rounded: 1.6 months adds 2, and 2.5 adds 2 with ties to even.
    Value_SetReal(result, Increment(Arg(args, argc, 0), Which, Rounded(Arg(args, argc, 1))));
}

DATE_BUILTIN(F_DateIncWeek)
{
    // Weeks are rounded before multiplying: 1.6 weeks adds 14 days, not 11.2.
    Value_SetReal(result, Increment(Arg(args, argc, 0), DateField::Day, 7 * Rounded(Arg(args, argc, 1))));
}

DATE_BUILTIN(F_DateIncDay)
{
    // Days are truncated toward zero, so 1.9 adds 1 and -1.9 subtracts 1; date_inc_day uses this
    // instead of F_DateInc<DateField::Day>.
    Value_SetReal(result, Increment(Arg(args, argc, 0), DateField::Day, std::trunc(Arg(args, argc, 1))));
}

// ---- Get ---------------------------------------------------------------------------

enum class DatePart {
    // Order matters: Part treats HourOfYear and everything after it as the of-year group.
    Year, Month, Week, Day, Hour, Minute, Second, Weekday, DayOfYear,
    HourOfYear, MinuteOfYear, SecondOfYear,
};

double Part(double date, DatePart part)
{
    // f{} makes year and dayOfYear defined even when the breakdown fails; they are not returned
    // then.
    std::tm f{};
    bool ok = Date_BreakDown(date, &f);
    s64 year = (s64)f.tm_year + kTmYearBase;
    s64 dayOfYear = f.tm_yday + 1;
    if (part >= DatePart::HourOfYear) {
        // Zero, not -1, when the date cannot be taken apart or its year is
        // negative.
        if (!ok || year < 0) return 0;
        // Example: tm_yday 33 at 04:05:06 gives hours 33*24+4 = 796, minutes 796*60+5 = 47765,
        // seconds 47765*60+6 = 2865906.
        s64 hours = (dayOfYear - 1) * 24 + f.tm_hour;
        if (part == DatePart::HourOfYear) return (double)hours;
        s64 minutes = hours * 60 + f.tm_min;
        if (part == DatePart::MinuteOfYear) return (double)minutes;
        return (double)(minutes * 60 + f.tm_sec);
    }
    if (!ok) return -1;
    switch (part) {
    case DatePart::Year: return (double)year;
    case DatePart::Month: return f.tm_mon + 1;
    // Whole sevens of the zero-based tm_yday: days 0..6 are week 0 and tm_yday 13 is week 1.
    case DatePart::Week: return f.tm_yday / 7;
    case DatePart::Day: return f.tm_mday;
    case DatePart::Hour: return f.tm_hour;
    case DatePart::Minute: return f.tm_min;
    case DatePart::Second: return f.tm_sec;
    case DatePart::Weekday: return f.tm_wday;
    // Only DayOfYear reaches default, as the of-year parts returned above; 1 January gives 1.
    default: return (double)dayOfYear;
    }
}

template <DatePart Which>
DATE_BUILTIN(F_DateGet)
{
    Value_SetReal(result, Part(Arg(args, argc, 0), Which));
}

// ---- Spans, comparisons, parts of a date ---------------------------------------------

// Days to each span's unit.
struct PerYear { static constexpr double kFactor = 1.0 / 365.25; };
// A month here is 365.25 / 12 = 30.4375 days, so a 60.875-day gap is exactly 2 months.
struct PerMonth { static constexpr double kFactor = 12.0 / 365.25; };
struct PerWeek { static constexpr double kFactor = 1.0 / 7.0; };
struct PerHour { static constexpr double kFactor = 24.0; };
struct PerMinute { static constexpr double kFactor = 1440.0; };
struct PerSecond { static constexpr double kFactor = 86400.0; };

// |a - b| in days times the unit's factor.
template <class Unit>
DATE_BUILTIN(F_DateSpan)
{
    // The absolute value makes argument order irrelevant; 730.5 days gives 2.0 years.
    Value_SetReal(result, std::fabs(Arg(args, argc, 0) - Arg(args, argc, 1)) * Unit::kFactor);
}

DATE_BUILTIN(F_DateDaySpan)
{
    Value_SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)));
}

int Compare(double a, double b)
{
    // NaN makes both tests false, so any comparison with NaN gives 0.
    return a < b ? -1 : a > b ? 1 : 0;
}

double Fraction(double v)
{
    double whole;
    // modf keeps the input's sign: 45000.75 gives 0.75 and -1.25 gives -0.25.
    return std::modf(v, &whole);
}

DATE_BUILTIN(F_DateCompareDatetime)
{
    Value_SetReal(result, Compare(Arg(args, argc, 0), Arg(args, argc, 1)));
}

DATE_BUILTIN(F_DateCompareDate)
{
    // Only the results of Math_TruncToInt32 are compared, so 45000.2 and 45000.9 compare as 0.
    Value_SetReal(result, Compare(Math_TruncToInt32(Arg(args, argc, 0)), Math_TruncToInt32(Arg(args, argc, 1))));
}

DATE_BUILTIN(F_DateCompareTime)
{
    // Only the fractions are compared, so 45000.75 and 45100.75 compare as 0.
    Value_SetReal(result, Compare(Fraction(Arg(args, argc, 0)), Fraction(Arg(args, argc, 1))));
}

DATE_BUILTIN(F_DateDateOf)
{
    Value_SetReal(result, Math_TruncToInt32(Arg(args, argc, 0)));
}

DATE_BUILTIN(F_DateTimeOf)
{
    Value_SetReal(result, Fraction(Arg(args, argc, 0)));
}

// ---- Strings --------------------------------------------------------------------------

template <char Conversion>
DATE_BUILTIN(F_DateString)
{
    // 'c', 'x' and 'X' make the formats "%c", "%x" and "%X" for the datetime, date and time
    // strings.
    const char format[3] = {'%', Conversion, '\0'};
    // One byte past kDateTextMax holds the terminator, and sizeof text hands Date_Format that full
    // size.
    char text[kDateTextMax + 1];
    Date_Format(Arg(args, argc, 0), format, text, sizeof text);
    BuiltinValue_SetText(result, text);
}

// ---- Others ------------------------------------------------------------------------------

DATE_BUILTIN(F_DateDaysInMonth)
{
    std::tm f;
    bool ok = Date_BreakDown(Arg(args, argc, 0), &f);
    // The month goes in zero-based as tm_mon, as in ValidDate; a date that cannot be taken apart
    // gives 0.
    Value_SetReal(result, ok ? Date_DaysInMonth((s64)f.tm_year + kTmYearBase, f.tm_mon) : 0);
}

DATE_BUILTIN(F_DateDaysInYear)
{
    std::tm f;
    // A date that cannot be taken apart counts as not leap: 365 here and 0 from date_leap_year.
    bool leap = Date_BreakDown(Arg(args, argc, 0), &f) && Date_IsLeapYear((s64)f.tm_year + kTmYearBase);
    Value_SetReal(result, leap ? 366 : 365);
}

DATE_BUILTIN(F_DateLeapYear)
{
    std::tm f;
    bool leap = Date_BreakDown(Arg(args, argc, 0), &f) && Date_IsLeapYear((s64)f.tm_year + kTmYearBase);
    Value_SetReal(result, leap ? 1 : 0);
}

DATE_BUILTIN(F_DateIsToday)
{
    std::tm f;
    // Returns before writing result when the date cannot be taken apart.
    if (!Date_BreakDown(Arg(args, argc, 0), &f)) return;
    std::tm now = Date_CurrentTime();
    bool today = f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday;
    Value_SetReal(result, today ? 1 : 0);
}

DATE_BUILTIN(F_DateSetTimezone)
{
    // Any argument that does not round to kDateTimezoneLocal turns UTC on; Create reads this flag.
    Date_SetUTC(Rounded(Arg(args, argc, 0)) != kDateTimezoneLocal);
}

DATE_BUILTIN(F_DateGetTimezone)
{
    Value_SetReal(result, g_Run.date.useUTC ? kDateTimezoneUTC : kDateTimezoneLocal);
}

// Each entry pairs a script name, a body and its argument count; template instances select the
// field, part, unit or format.
const BuiltinRegistration kDateBuiltins[] = {
    {"date_current_datetime", F_DateCurrent, 0},
    {"date_current_date", F_DateCurrent, 0},
    {"date_current_time", F_DateCurrent, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateInc<DateField::Year>, 2},
    {"date_inc_month", F_DateInc<DateField::Month>, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateInc<DateField::Hour>, 2},
    {"date_inc_minute", F_DateInc<DateField::Minute>, 2},
    {"date_inc_second", F_DateInc<DateField::Second>, 2},
    {"date_get_year", F_DateGet<DatePart::Year>, 1},
    {"date_get_month", F_DateGet<DatePart::Month>, 1},
    {"date_get_week", F_DateGet<DatePart::Week>, 1},
    {"date_get_day", F_DateGet<DatePart::Day>, 1},
    {"date_get_hour", F_DateGet<DatePart::Hour>, 1},
    {"date_get_minute", F_DateGet<DatePart::Minute>, 1},
    {"date_get_second", F_DateGet<DatePart::Second>, 1},
    {"date_get_weekday", F_DateGet<DatePart::Weekday>, 1},
    {"date_get_day_of_year", F_DateGet<DatePart::DayOfYear>, 1},
    {"date_get_hour_of_year", F_DateGet<DatePart::HourOfYear>, 1},
    {"date_get_minute_of_year", F_DateGet<DatePart::MinuteOfYear>, 1},
    {"date_get_second_of_year", F_DateGet<DatePart::SecondOfYear>, 1},
    {"date_year_span", F_DateSpan<PerYear>, 2},
    {"date_month_span", F_DateSpan<PerMonth>, 2},
    {"date_week_span", F_DateSpan<PerWeek>, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateSpan<PerHour>, 2},
    {"date_minute_span", F_DateSpan<PerMinute>, 2},
    {"date_second_span", F_DateSpan<PerSecond>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateString<'c'>, 1},
    {"date_date_string", F_DateString<'x'>, 1},
    {"date_time_string", F_DateString<'X'>, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

}  // namespace

void InitDateFunctions()
{
    // The date_* names exist only once this has run.
    Builtin_RegisterAll(kDateBuiltins);
}
