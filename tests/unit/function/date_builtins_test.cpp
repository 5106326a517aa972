// The date built-ins where the game test cannot reach easily: conversions at
// the edges of the C library and of 64 bits, daylight saving, argument kinds.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Code/Builtin.h"
#include "Function/Function_Date.h"
#include "Run/Run_Date.h"
#include "Run/Run_State.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

class DateBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("date_create_date", &id)) InitDateFunctions();
        // Central European time: UTC+1, UTC+2 from the last Sunday of March
        // to the last Sunday of October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        Date_Reset();
    }
    void TearDown() override
    {
        Date_Reset();
        FunctionTest::TearDown();
    }
};

TEST_F(DateBuiltinsTest, SecondsOutsideSixtyFourBitsFailTheConversion)
{
    s64 seconds = 7;
    EXPECT_TRUE(Date_ToSeconds(kDateUnixEpoch, &seconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_TRUE(Date_ToSeconds(kDateUnixEpoch - 1.5 / kDateSecondsPerDay, &seconds));
    EXPECT_EQ(seconds, -2);  // down to the second that holds it
    for (double bad : {1e300, -1e300, 1.1e14, -1.1e14, std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_FALSE(Date_ToSeconds(bad, &seconds)) << bad;
    // Fits 64 bits but not the library's years.
    std::tm fields;
    EXPECT_FALSE(Date_BreakDown(1e13, true, &fields));
    Check({
        {"date_get_month(power(10, 13))", "real -1"},
        {"date_get_second_of_year(-power(10, 13))", "real 0"},
        {"date_inc_hour(power(10, 13), 1)", "real -1"},
        {"date_days_in_month(power(10, 13))", "real 0"},
        {"date_leap_year(power(10, 13))", "real 0"},
        {"date_is_today(power(10, 13))", "real 0"},
        {"date_time_string(-power(10, 300))", "string invalid time"},
    });
}

TEST_F(DateBuiltinsTest, IncrementsThatCannotBeBuiltGiveMinusOne)
{
    Check({
        {"date_set_timezone(timezone_utc)", "real 0"},
        // Field sums beyond 32 bits, years beyond the library's.
        {"date_inc_year(date_create_date(2024, 1, 1), 2147483647)", "real -1"},
        {"date_inc_second(date_create_date(2024, 1, 1), power(10, 20))", "real -1"},
        {"date_inc_day(date_create_date(2024, 1, 1), power(2, 31) * 4000)", "real -1"},
        {"date_inc_week(date_create_date(2024, 1, 1), 1000000000)", "real -1"},
    });
    // One second before 1970 is a date like any other when reached by an
    // increment, and dates before 1970 read the second they hold.
    double d = Real("date_inc_second(date_create_datetime(1970, 1, 1, 0, 0, 0), -1)");
    EXPECT_DOUBLE_EQ(d, Date_FromSeconds(-1));
    Check({
        {"d = date_inc_second(date_create_datetime(1970, 1, 1, 0, 0, 0), -1); "
         "return string(date_get_year(d)) + \" \" + string(date_get_second(d));",
         "string 1969 59"},
        {"return date_get_second(date_create_time(12, 0, 0));", "real 0"},
        {"return date_get_second(date_create_datetime(1969, 7, 20, 20, 17, 40));", "real 40"},
    });
    bool failed = true;
    std::tm fields{};
    fields.tm_year = 69;
    fields.tm_mon = 11;
    fields.tm_mday = 31;
    fields.tm_hour = 23;
    fields.tm_min = 59;
    fields.tm_sec = 59;
    EXPECT_EQ(Date_Build(&fields, true, &failed), -1);
    EXPECT_FALSE(failed);
    fields.tm_year = 2147483647;
    fields.tm_mon = 30;
    Date_Build(&fields, true, &failed);
    EXPECT_TRUE(failed);
}

TEST_F(DateBuiltinsTest, LocalTimeFollowsDaylightSaving)
{
    Check({
        // Summer: UTC+2; winter: UTC+1.
        {"date_get_hour(date_create_datetime(2024, 7, 1, 12, 0, 0))", "real 12"},
        {"date_get_hour(date_create_datetime(2024, 1, 1, 12, 0, 0))", "real 12"},
        {"date_set_timezone(0.4)", "real 0"},
        {"date_get_timezone()", "real 0"},
        {"date_set_timezone(0.6)", "real 0"},
        {"date_get_timezone()", "real 1"},
    });
    Check({
        {"date_set_timezone(0); d = date_create_datetime(2024, 7, 1, 12, 0, 0); date_set_timezone(1); "
         "return date_get_hour(d);",
         "real 10"},
        {"date_set_timezone(0); d = date_create_datetime(2024, 1, 1, 12, 0, 0); date_set_timezone(1); "
         "return date_get_hour(d);",
         "real 11"},
        // Increments work in UTC whatever the setting: a day is 24 hours
        // even across the change to summer time.
        {"date_set_timezone(0); d = date_create_datetime(2024, 3, 30, 12, 0, 0); e = date_inc_day(d, 1); "
         "return string(date_get_hour(e)) + \" \" + string(date_hour_span(d, e));",
         "string 13 24"},
    });
}

TEST_F(DateBuiltinsTest, ValidatorsWantWholeRealArguments)
{
    Check({
        {"date_valid_date(2024, 2, \"29\")", "real 0"},
        {"date_valid_date(2024, 2, t_i32(29))", "real 0"},
        {"date_valid_date(2024, 2, 28.5)", "real 0"},
        {"date_valid_date(power(10, 300), 2, 28)", "real 0"},
        {"date_valid_date(2024, 0, 1)", "real 0"},
        {"date_valid_date(2024, 4, 31)", "real 0"},
        {"date_valid_time(-1, 0, 0)", "real 0"},
        {"date_valid_datetime(1970, 1, 1, 0, 0, 0)", "real 1"},
        {"date_valid_datetime(1970, 1, 1, 0, 0, 60)", "real 0"},
    });
}

TEST_F(DateBuiltinsTest, StringsLeaveTheProcessLocaleAlone)
{
    std::string before = std::setlocale(LC_ALL, nullptr);
    g_Run.date.useUTC = true;
    EXPECT_EQ(Text("date_date_string(date_create_date(2024, 3, 5))").substr(0, 7), "string ");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    // Other argument kinds read as 0 (1899-12-30, before the library's
    // years on no platform here).
    EXPECT_EQ(Text("date_get_year(\"x\")"), "real 1899");
}

TEST_F(DateBuiltinsTest, DaySpanReportsAWrongKindAndCreateReportsMinusOne)
{
    CheckFatal({
        {"date_day_span(\"a\", 1)", "date_day_span argument 1 incorrect type expecting a Number"},
        {"date_create_date(power(10, 300), 1, 1)", "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"},
        {"date_set_timezone(1); return date_create_time(23, 59, 59 + 86400 * 25568);",
         "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"},
    });
}

}  // namespace
}  // namespace fntest
