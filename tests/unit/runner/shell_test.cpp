// The runner's own command line and the frame pacing.
#include <algorithm>
#include <set>
#include <tuple>

#include "Code/Builtin.h"
#include "RunnerTest.h"
#include "iPad/BuiltinReference.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/ShellWatch.h"
#include "Code/Code.h"
#include "Code/VM.h"
#include "host/HostState.h"
#include "support/VMHarness.h"

namespace {

bool Parse(std::vector<const char*> args, ShellOptions* o, std::string* error)
{
    args.insert(args.begin(), "tarnwick");
    return Shell_ParseArguments((int)args.size(), args.data(), o, error);
}

TEST(ShellArguments, RunnerOptionsGameAndEngineOptions)
{
    ShellOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--offscreen", "--frames", "3", "--fast", "--screenshot=2:a.png", "--save-dir", "s", "g.ios",
                       "-noaudio", "-record", "in put.rec", "--screenshot", "3:b.png", "didizevi:x"},
                      &o, &error))
        << error;
    EXPECT_TRUE(o.offscreen);
    EXPECT_TRUE(o.fast);
    EXPECT_EQ(o.frameLimit, 3);
    EXPECT_EQ(o.saveDir, "s");
    EXPECT_EQ(o.game, "g.ios");
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 2);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_EQ(o.screenshots[1].file, "b.png");
    EXPECT_EQ(o.engineOptions, (std::vector<std::string>{"-noaudio", "-record", "in put.rec", "didizevi:x"}));
    EXPECT_EQ(Shell_EngineOptionsText(o.engineOptions), " -noaudio -record \"in put.rec\" didizevi:x");

    // Without a game, engine options start at the first single-dash token.
    o = ShellOptions();
    ASSERT_TRUE(Parse({"-noaudio", "value"}, &o, &error)) << error;
    EXPECT_EQ(o.game, "");
    EXPECT_EQ(o.engineOptions, (std::vector<std::string>{"-noaudio", "value"}));
    o = ShellOptions();
    ASSERT_TRUE(Parse({"--", "plain", "--frames"}, &o, &error)) << error;
    EXPECT_EQ(o.engineOptions, (std::vector<std::string>{"plain", "--frames"}));
    EXPECT_EQ(o.frameLimit, -1);

    // The console levels (the last --log counts) and the built-in list.
    o = ShellOptions();
    EXPECT_EQ(o.log, ConsoleLog::Normal);
    ASSERT_TRUE(Parse({"--log", "game", "--list-builtins", "--cpu-timer"}, &o, &error)) << error;
    EXPECT_EQ(o.log, ConsoleLog::Game);
    EXPECT_TRUE(o.listBuiltins);
    EXPECT_TRUE(o.cpuTimer);
    for (auto [args, log] : {std::pair{std::vector<const char*>{"--log=all"}, ConsoleLog::All},
                             std::pair{std::vector<const char*>{"--log", "normal"}, ConsoleLog::Normal},
                             std::pair{std::vector<const char*>{"--log", "all", "--log=game"}, ConsoleLog::Game},
                             std::pair{std::vector<const char*>{}, ConsoleLog::Normal}}) {
        ASSERT_TRUE(Parse(args, &o, &error)) << error;
        EXPECT_EQ(o.log, log) << (args.empty() ? "" : args.back());
    }

    // The time limit: whole or decimal seconds.
    EXPECT_EQ(o.timeout, 0.0);
    ASSERT_TRUE(Parse({"--timeout", "5"}, &o, &error)) << error;
    EXPECT_EQ(o.timeout, 5.0);
    ASSERT_TRUE(Parse({"--timeout=0.25"}, &o, &error)) << error;
    EXPECT_EQ(o.timeout, 0.25);
    // Both ends of the range.
    ASSERT_TRUE(Parse({"--timeout", "31622400"}, &o, &error)) << error;
    EXPECT_EQ(o.timeout, 31622400.0);
    ASSERT_TRUE(Parse({"--timeout", ".001"}, &o, &error)) << error;
    EXPECT_EQ(o.timeout, 0.001);
    ASSERT_TRUE(Parse({"--frames", "999999999999999999"}, &o, &error)) << error;
    EXPECT_EQ(o.frameLimit, 999999999999999999L);

    // The development download's host and port.
    for (auto [arg, host, port] : {std::tuple{"192.168.1.20:51268", "192.168.1.20", "51268"},
                                   std::tuple{"dev-box.local:080", "dev-box.local", "80"},
                                   std::tuple{"[::1]:8000", "[::1]", "8000"}}) {
        o = ShellOptions();
        ASSERT_TRUE(Parse({"--download", arg}, &o, &error)) << error;
        EXPECT_EQ(o.downloadHost, host);
        EXPECT_EQ(o.downloadPort, port);
    }
}

TEST(ShellArguments, BadOptionsAreRefusedWithAMessage)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames needs a whole number from 1 to 999999999999999999, not '0'"},
        {{"--frames=-2"}, "--frames needs a whole number from 1 to 999999999999999999, not '-2'"},
        {{"--frames", "3x"}, "--frames needs a whole number from 1 to 999999999999999999, not '3x'"},
        {{"--frames", "1000000000000000000"},
         "--frames needs a whole number from 1 to 999999999999999999, not '1000000000000000000'"},
        {{"--screenshot", "a.png"},
         "--screenshot needs FRAME:FILE with a frame from 1 to 999999999999999999, not 'a.png'"},
        {{"--screenshot", "2:"}, "--screenshot needs FRAME:FILE with a frame from 1 to 999999999999999999, not '2:'"},
        {{"--screenshot", "0:a.png"},
         "--screenshot needs FRAME:FILE with a frame from 1 to 999999999999999999, not '0:a.png'"},
        {{"--fast=1"}, "--fast takes no value"},
        {{"--log", "engine"}, "--log needs all, normal or game, not 'engine'"},
        {{"--log", "ALL"}, "--log needs all, normal or game, not 'ALL'"},
        {{"--log"}, "--log needs a value"},
        {{"--save-dir="}, "--save-dir needs a folder"},
        {{"ga\"me.ios"}, "the game path cannot hold a double quote"},
        {{"g.ios", "-record", "a\"b"}, "engine options cannot hold a double quote: a\"b"},
        {{""}, "the game path is empty"},
        {{"--download", "host"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'host'"},
        {{"--download", ":80"}, "--download needs HOST:PORT with a port from 1 to 65535, not ':80'"},
        {{"--download", "h:0"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'h:0'"},
        {{"--download", "h:65536"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'h:65536'"},
        {{"--download", "h/x:80"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'h/x:80'"},
        {{"--download", "u@h:80"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'u@h:80'"},
        {{"--download", "a b:80"}, "--download needs HOST:PORT with a port from 1 to 65535, not 'a b:80'"},
    };
    for (const Case& c : cases) {
        ShellOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }

    // The time limit: a value outside (0, a year] or in another form (a
    // sign, an exponent, hexadecimal, blanks, a unit) names the whole range
    // and the form taken.
    for (const char* value : {"0", "0.0", "-1", "+5", "1e3", "1E2", "1.2.3", ".", "99999999", "31622400.5", "0x10",
                              " 5", "5s", "inf", "nan", ""}) {
        ShellOptions o;
        std::string error;
        EXPECT_FALSE(Parse({"--timeout", value}, &o, &error)) << value;
        EXPECT_EQ(error, std::string("--timeout needs a number of seconds above 0 and at most 31622400, in digits "
                                     "with at most one '.' (such as 30 or 0.5), not '") +
                             value + "'");
    }
}

// The time limit stops game code that loops: before its next instruction
// it shows where it was and the run ends with status 124, and the run loop
// is told to end with that status too.
TEST(ShellWatch, TheTimeLimitEndsLoopingCode)
{
    VMHarness::Start();
    std::string error;
    CCode* code = VMHarness::Compile("var n;\nn = 0;\nwhile (1) { n += 1; }", &error, false, "Object.obj.Create.0");
    ASSERT_NE(code, nullptr) << error;
    Host_Reset();
    ShellWatch_Start(0.2, 0.0);
    RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
    ShellWatch_Stop();
    EXPECT_EQ(end.status, EXIT_STATUS_TIMED_OUT) << end.output;
    EXPECT_EQ(end.output.rfind("Timed out: the game code was running in\n", 0), 0u) << end.output;
    EXPECT_NE(end.output.find(" at Object.obj.Create.0 (line 3) - while (1) { n += 1; }\n"), std::string::npos)
        << end.output;
    EXPECT_TRUE(g_Host.signalled);
    EXPECT_EQ(g_Host.signalStatus, EXIT_STATUS_TIMED_OUT);
    EXPECT_FALSE(VM_InterruptPending());
    Host_Reset();
    delete code;

    // The runner's limit counts from the start of the process, which the
    // system tells.
    double age = ShellWatch_ProcessAge();
    EXPECT_GT(age, 0.0);
    EXPECT_LT(age, 3600.0);
}

// The built-in list: every registered name once, in name order, with the
// argument names of the reference data (kinds left out); the registry
// listing: every function, variable and constant, tab-separated.
TEST(ShellBuiltins, ListHasEverySignatureOnceInOrder)
{
    std::string list = Shell_BuiltinList();
    for (const char* line : {"\nabs(x)\n", "\nchoose(values...)\n", "\nscript_execute(script, [args...])\n",
                             "\npoint_distance_3d(x1, y1, z1, x2, y2, z2)\n", "\ndraw_sprite(sprite, subimg, x, y)\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
    std::vector<std::string> names;
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(list.substr(at, list.find('(', at) - at));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    std::set<std::string> registered;
    for (int i = 0; i < g_BuiltinCount; ++i) registered.insert(g_Builtins[i].name);
    EXPECT_EQ(names.size(), registered.size());

    EXPECT_EQ(BuiltinReference_Signature("no_such_function"), "");
    std::string registry = Shell_RegistryList();
    for (const char* line : {"\nfunction\tabs\t1\n", "\nfunction\tchoose\t-1\n", "variable\tx\tinstance\trw\n",
                             "\nvariable\tfps\tglobal\tro\n", "\nconstant\tc_red\t255\n",
                             "\nconstant\tpi\t3.1415927410125732\n"})
        EXPECT_NE(registry.find(line), std::string::npos) << line;
}

// A clock that moves only when the pacer sleeps or reads it.
struct FakeClock {
    static double now;
    static double tick;  // added by every read
    static std::vector<double> sleeps;
    static double Read()
    {
        now += tick;
        return now;
    }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        now += seconds;
    }
};
double FakeClock::now = 0;
double FakeClock::tick = 0;
std::vector<double> FakeClock::sleeps;

TEST(FramePacing, SleepsUntilShortlyBeforeTheDeadlineThenWaitsTheRest)
{
    FramePacer pacer;
    FakeClock::now = 10.0;
    FakeClock::tick = 0.0001;
    FakeClock::sleeps.clear();
    pacer.Wait(1.0 / 60, false, FakeClock::Read, FakeClock::Sleep);  // the first call only takes the time
    EXPECT_TRUE(FakeClock::sleeps.empty());
    double start = pacer.previous;

    pacer.Wait(1.0 / 30, false, FakeClock::Read, FakeClock::Sleep);
    ASSERT_EQ(FakeClock::sleeps.size(), 1u);
    EXPECT_NEAR(FakeClock::sleeps[0], 1.0 / 30 - FramePacer::kSpinWindow - 0.0001, 1e-9);
    EXPECT_GE(pacer.previous - start, 1.0 / 30);
    EXPECT_LT(pacer.previous - start, 1.0 / 30 + 0.0002);

    // A late frame is not made up: the next period counts from the end of
    // the wait, and no sleep happens when the frame is already due.
    FakeClock::now += 0.1;
    FakeClock::sleeps.clear();
    double before = FakeClock::now;
    pacer.Wait(1.0 / 30, false, FakeClock::Read, FakeClock::Sleep);
    EXPECT_TRUE(FakeClock::sleeps.empty());
    EXPECT_NEAR(pacer.previous, before + 0.0001, 1e-9);

    // Fast frames never wait.
    pacer.Wait(1.0, true, FakeClock::Read, FakeClock::Sleep);
    EXPECT_TRUE(FakeClock::sleeps.empty());
}

}  // namespace
