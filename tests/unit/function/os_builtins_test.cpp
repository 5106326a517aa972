// The platform's OS group (the timer) and its constants.
#include <unistd.h>

#include "Code/Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/Timing.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

class OSBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("get_timer", &id)) InitVexaFunctions();
    }
};

TEST_F(OSBuiltinsTest, TimerGivesTheClockInMicroseconds)
{
    double before = (double)Timing_Time();
    double first = Real("get_timer()");
    usleep(3000);
    double second = Real("Vexa_GetTimer()");
    double after = (double)Timing_Time();
    EXPECT_LE(before, first);
    EXPECT_GE(second - first, 3000);
    EXPECT_LE(second, after);
    Check({{"get_timer(1)", "real 0", "Illegal argument count"}});
}

// Under the CPU timer a sleep costs the thread no time, and work does.
TEST_F(OSBuiltinsTest, TheCpuTimerCountsTheThreadsWork)
{
    Timing_UseCpuTimer(true);
    double first = Real("get_timer()");
    usleep(200000);
    double slept = Real("get_timer()");
    volatile double sink = 0;
    for (int i = 0; i < 20000000; ++i) sink = sink + i;
    double worked = Real("get_timer()");
    Timing_UseCpuTimer(false);
    EXPECT_LT(slept - first, 100000);
    EXPECT_GT(worked - slept, 0);
    double before = (double)Timing_Time();
    EXPECT_LE(before, Real("get_timer()"));
}

// Start-up adds the platform's constants after the built-in ones.
TEST_F(OSBuiltinsTest, ThePlatformsConstantsNameTheContainerKinds)
{
    EXPECT_EQ(Real("ds_type_map"), 1);
    EXPECT_EQ(Real("ds_type_grid"), 5);
    EXPECT_EQ(Real("ds_type_priority"), 6);
}

}  // namespace
}  // namespace fntest
