// Every console source (the engine's consoles, the host's log, the platform's
// log) takes one way: the debugger's trace gets each entry, the log only the
// levels "--log" shows.
#include <gtest/gtest.h>

#include <string>

#include "Base/Console.h"
#include "host/HostLog.h"
#include "iPad/RunnerShell.h"

namespace {

std::string g_trace;
std::string g_log;

void TraceInto(const char* text)
{
    g_trace += text;
}

void LogInto(const char* text)
{
    g_log += std::string("[") + text + "]";
}

class ConsoleRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        g_log.clear();
        Console_SetLog(LogInto);
        Console_SetTrace(TraceInto);
    }
    void TearDown() override
    {
        Console_SetTrace(nullptr);
        Console_SetLog(nullptr);
        Console_ShowLog(ConsoleLog::All);
    }
};

struct Source {
    const char* name;
    ConsoleLevel level;
    void (*write)();
    const char* entry;  // the entry as logged: one line, no line feed
};

// Some entries end in a line feed and some do not: the trace ends each line
// once, the log gets none.
const Source kSources[] = {
    {"console engine", ConsoleLevel::Engine, [] { DebugConsole->Output("console %s\n", "engine"); }, "console engine"},
    {"console warning", ConsoleLevel::Warning, [] { WarningConsole->Output("console warning"); }, "console warning"},
    {"console game", ConsoleLevel::Game, [] { GameConsole->Output("console game\n"); }, "console game"},
    {"console error", ConsoleLevel::Error, [] { ErrorConsole->Output("console error\n"); }, "console error"},
    {"host engine", ConsoleLevel::Engine, [] { HostLog_WriteAt(ConsoleLevel::Engine, "host engine"); }, "host engine"},
    {"host warning", ConsoleLevel::Warning, [] { HostLog_WriteAt(ConsoleLevel::Warning, "host warning\n"); },
     "host warning"},
    {"host game", ConsoleLevel::Game, [] { HostLog_WriteAt(ConsoleLevel::Game, "host game"); }, "host game"},
    {"host error", ConsoleLevel::Error, [] { HostLog_WriteAt(ConsoleLevel::Error, "host error"); }, "host error"},
    {"platform log", ConsoleLevel::Engine, [] { Platform_Log("platform %d", 1); }, "platform 1"},
    {"platform warning", ConsoleLevel::Warning, [] { Platform_Warn("platform warning %s\n", "2"); },
     "platform warning 2"},
};

TEST_F(ConsoleRoute, EverySourceReachesTheTraceAndTheShownLevelsTheLog)
{
    struct Log {
        ConsoleLog log;
        bool shown[kConsoleLevelCount];  // engine, warning, game, error
    } logs[] = {
        {ConsoleLog::All, {true, true, true, true}},
        {ConsoleLog::Normal, {false, true, true, true}},
        {ConsoleLog::Game, {false, false, true, true}},
    };
    for (const Log& l : logs) {
        Console_ShowLog(l.log);
        for (const Source& s : kSources) {
            g_trace.clear();
            g_log.clear();
            s.write();
            std::string context = std::string(s.name) + " at log " + std::to_string((int)l.log);
            EXPECT_EQ(g_trace, std::string(s.entry) + "\n") << context;
            EXPECT_EQ(g_log, l.shown[(int)s.level] ? std::string("[") + s.entry + "]" : "") << context;
        }
    }
}

// Without a trace, a hidden entry goes nowhere and a shown one to the log.
TEST_F(ConsoleRoute, WithoutATraceOnlyShownEntriesAreWritten)
{
    Console_SetTrace(nullptr);
    Console_ShowLog(ConsoleLog::Game);
    for (const Source& s : kSources) s.write();
    EXPECT_EQ(g_log, "[console game][console error][host game][host error]");
}

// The trace may itself write console entries (the debugger link logs): they
// are logged, but not traced again, and nothing loops.
TEST_F(ConsoleRoute, EntriesWrittenFromTheTraceAreLoggedNotTraced)
{
    Console_SetTrace([](const char* text) {
        g_trace += text;
        HostLog_WriteAt(ConsoleLevel::Warning, "link: sent");
        DebugConsole->Output("link: %s\n", "engine");
    });
    GameConsole->Output("game\n");
    EXPECT_EQ(g_trace, "game\n");
    EXPECT_EQ(g_log, "[link: sent][link: engine][game]");

    // Hidden from the log and not traced: not written at all.
    g_trace.clear();
    g_log.clear();
    Console_ShowLog(ConsoleLog::Game);
    Platform_Warn("platform");
    EXPECT_EQ(g_trace, "platform\n");
    EXPECT_EQ(g_log, "");
}

}  // namespace
