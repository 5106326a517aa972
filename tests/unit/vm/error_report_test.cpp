// The runtime error report with its call stack, the error box text, the
// abort rules and the line tables the report reads.
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/LineTable.h"
#include "Game/Room_Change.h"
#include "TimeLine/TimeLine_Main.h"
#include "VMTestSupport.h"

namespace vmtest {
namespace {

// Builds a line table from (code offset, source offset) pairs, written as two words each in the
// order given. LineTable_Find picks the last pair at or before an offset, so the pairs should
// ascend by code offset.
VMBuffer* LineTable(std::initializer_list<std::pair<u32, u32>> pairs)
{
    auto* table = new VMWriteBuffer(16);
    for (auto [code, source] : pairs) {
        table->WriteWord(code);
        table->WriteWord(source);
    }
    table->Finish();
    return table;
}

// One rule line of the report: 92 copies of c and a line feed. Rule('#') frames the error text and
// Rule('-') opens each later section.
std::string Rule(char c)
{
    return std::string(92, c) + "\n";
}

class ReportTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        // Headless, a non-fatal error is reported but does not abort, as RuntimeErrorWithCallStack
        // checks.
        g_Code.headless = true;
        world.AddObject(3, "obj_player");
        // Object index 3 matches the object added above, so reports name obj_player. The last
        // field is the zero-based action index, printed plus one as "action number 1".
        g_Code.eventContext = EventContext{3, 0, 0, 0};  // Create of obj_player
    }
};

TEST_F(ReportTest, RuntimeErrorWithCallStack)
{
    // The trailing comments mark the code offset of each pair of instructions, which the line
    // tables below refer to.
    CCode* script = Code("push.d 5\npop.v.d local.q\n"       // 0
                         "push.s \"boom\"\nconv.s.v\n"       // 12
                         "call t_report, 1\ndiscard.v\n",    // 24
                         "scr_b");
    script->text = "var q = 5;\nt_report(\"boom\");\n";
    script->lineTable = LineTable({{0, 0}, {12, 11}});
    world.AddScript(0, "scr_b", script);

    CCode* main = Code("push.e 1\npop.v.i global.x\n"  // 0
                       "call scr_b, 0\ndiscard.v\n",   // 12
                       "main");
    main->text = "x = 1\nscr_b()\n";
    main->lineTable = LineTable({{0, 0}, {12, 6}});
    // The ids returned here are what the variable dump prints in parentheses after each name.
    int q = Variable_AddName("q"), x = Variable_AddName("x");

    testing::internal::CaptureStdout();
    VMValue result{};
    Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), main, &result);
    std::string out = testing::internal::GetCapturedStdout();

    // errorLast keeps only this part. The console copy adds the "ERROR!!! :: " prefix, a blank
    // line and the local and global variable sections, each opened by a dashed rule.
    std::string report = Rule('#') +
                         "ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\nboom\n"
                         " at scr_b (line 2) - t_report(\"boom\");\n" +
                         Rule('#') + Rule('-') +
                         "stack frame is\nscr_b (line 2)\n"
                         "called from - main (line 2) - scr_b()\n";
    std::string expected = "ERROR!!! :: " + report + "\n" + Rule('-') + "Local Variables : \n" + "q(" +
                           std::to_string(q) + ") = 5\n" + Rule('-') + "Global Variables : \n" + "x(" +
                           std::to_string(x) + ") = 1\n";
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(g_Code.errorOccurred);
    ASSERT_NE(g_Code.errorLast, nullptr);
    EXPECT_EQ(std::string(g_Code.errorLast), report);
    EXPECT_FALSE(g_Code.errorAborting);  // headless, not fatal: no abort
    // Reporting the error cleared input exactly once.
    EXPECT_EQ(world.clearInputCalls, 1);
    delete main;
}

TEST_F(ReportTest, DeepCallStacksListTheirEnds)
{
    // scr_r calls itself until global.n runs out, then reports: 150 frames
    // (149 of scr_r, then main), of which the innermost 100 and the
    // outermost 20 are listed.
    world.AddScript(0, "scr_r", nullptr);  // named first: the code calls it
    CCode* script = Code("push.v global.n\npush.e 1\nsub.v.i\npop.v.v global.n\n"
                         "push.v global.n\npush.e 0\ngt.v.i\nbf bottom\n"
                         "call scr_r, 0\ndiscard.v\nb end\n"
                         "bottom:\npush.s \"deep\"\nconv.s.v\ncall t_report, 1\ndiscard.v\nend:\n",
                         "scr_r");
    world.AddScript(0, "scr_r", script);
    CCode* main = Code("push.e 150\npop.v.i global.n\ncall scr_r, 0\ndiscard.v\n", "main");
    testing::internal::CaptureStdout();
    VMValue result{};
    Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), main, &result);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_Code.errorLast, nullptr);
    std::string report = g_Code.errorLast;
    std::string frames = report.substr(report.find("stack frame is\nscr_r (line 0)\n") + 30);
    std::string listed;
    for (int i = 0; i < 100; ++i) listed += "scr_r\n";
    // The frames between the listed ends are folded into this one count line.
    listed += "... 30 frames ...\n";
    for (int i = 0; i < 19; ++i) listed += "scr_r\n";
    listed += "main\n";
    EXPECT_EQ(frames, listed);
    delete main;
}

// Where a deep stack was is shown whole, past what one console entry holds.
TEST_F(ReportTest, WhereOfADeepStackIsShownWhole)
{
    // Registered empty first so the script's own call to this name resolves; the long name
    // lengthens every listed frame.
    world.AddScript(0, "scr_recurse_to_the_end", nullptr);
    CCode* script = Code("push.v global.n\npush.e 1\nsub.v.i\npop.v.v global.n\n"
                         "push.v global.n\npush.e 0\ngt.v.i\nbf bottom\n"
                         "call scr_recurse_to_the_end, 0\ndiscard.v\nb end\n"
                         "bottom:\npush.i " + std::to_string((int)VMInterrupt::TimedOut) +
                             "\nconv.i.v\ncall t_interrupt, 1\ndiscard.v\nend:\n",
                         "scr_recurse_to_the_end");
    world.AddScript(0, "scr_recurse_to_the_end", script);
    CCode* main = Code("push.e 150\npop.v.i global.n\ncall scr_recurse_to_the_end, 0\ndiscard.v\n", "main");
    // RunUntilEnd gathers the run's exit status and what it printed. Here the TimedOut interrupt
    // raised at the bottom of the recursion ends the run.
    RunEnd end = RunUntilEnd([&] {
        VMValue result{};
        Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), main, &result);
    });
    EXPECT_EQ(end.status, EXIT_STATUS_TIMED_OUT);
    // Unlike the error report, this text has no colon after the object name, and its "at" line
    // carries no source text.
    std::string listed = "Timed out: the game code was running in\n";
    listed += "action number 1\nof Create Event\nfor object obj_player\nat scr_recurse_to_the_end\n" + Rule('-') +
              "stack frame is\nscr_recurse_to_the_end (line 0)\n";
    for (int i = 0; i < 100; ++i) listed += "scr_recurse_to_the_end\n";
    listed += "... 30 frames ...\n";
    for (int i = 0; i < 19; ++i) listed += "scr_recurse_to_the_end\n";
    listed += "main\n";
    EXPECT_EQ(end.output, listed);
    delete main;
}

TEST_F(ReportTest, FatalErrorInAScriptEndsTheRun)
{
    CCode* script = Code("push.i 1\npush.i 0\ndiv.i.i\n", "scr_div");
    world.AddScript(0, "scr_div", script);
    // The expected text is a pattern: "#+" and "-+" stand for the rule lines, the parentheses are
    // escaped, and the outermost frame, named harness, is the code RunToEnd ran. The divide by
    // zero ends the run as fatal with status 255.
    EXPECT_TRUE(EndedWith(RunToEnd("call scr_div, 0\n"), 255, "FATAL ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\nDoDiv :: Divide by "
                "zero\nat scr_div\n#+\n-+\nstack frame is\nscr_div \\(line 0\\)\nharness\n"));
}

TEST_F(ReportTest, ContextsWithoutRunningCode)
{
    testing::internal::CaptureStdout();
    // With no code running, the report has only the event context and the message: no "at" line,
    // no stack frame section and no variable dump.
    ReportRuntimeError("lost", false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "ERROR!!! :: " + Rule('#') +
                       "ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\nlost\n" + Rule('#') +
                       "\n");

    TimeLine_Reset();
    TimeLine_Add();  // timeline 0, "__newtimeline0"
    // The context names timeline 0, step 30 and zero-based action 2. The report prints these as
    // "action number 3", "at time step30" and the timeline's generated name.
    g_Code.eventContext = EventContext{0, 100000, 30, 2};
    testing::internal::CaptureStdout();
    // A null message leaves the message line empty, hence the run of line feeds in the expected
    // text.
    ReportRuntimeError(nullptr, false);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR in\naction number 3\nat time step30\nof time line __newtimeline0:\n\n\n\n"), std::string::npos)
        << out;
}

TEST_F(ReportTest, ObjectEventDirectiveNamesTheAction)
{
    CCode* code = Code("push.s \"bad\"\nconv.s.v\ncall t_report, 1\ndiscard.v\n", "Object.obj.Step.0");
    code->text = "// header\n#line twl_ObjectStep_4 1\ny = z\n";
    code->lineTable = LineTable({{0, 37}});
    testing::internal::CaptureStdout();
    VMValue result{};
    Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), code, &result);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("action number 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" at twl_ObjectStep_4 (line 1) - y = z\n"), std::string::npos) << out;
    delete code;
}

TEST_F(ReportTest, AbortRules)
{
    // Not headless, and with errors shown (showErrors is only cleared further down), a
    // non-aborting ShowError still aborts: it sets the aborting flag and the room code and makes
    // one abort call.
    g_Code.headless = false;
    testing::internal::CaptureStdout();
    ShowError("first\nsecond", false);
    std::string out = testing::internal::GetCapturedStdout();
    // Printed once: the box adds nothing to the console on this platform.
    EXPECT_EQ(out, "ERROR!!! :: first\nsecond\n");
    EXPECT_TRUE(g_Code.errorAborting);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
    EXPECT_EQ(world.abortCalls, 1);

    testing::internal::CaptureStdout();
    // Once aborting, later calls print nothing and leave errorLast holding the first message.
    ShowError("ignored", true);
    ReportRuntimeError("ignored too", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(g_Code.errorLast, "first\nsecond");

    // Without the box only aborting errors abort.
    Error_Reset();
    // NewRoomCode is cleared here as well as calling Error_Reset, because the checks below expect
    // it back at none.
    NewRoomCode = ROOM_CODE_NONE;
    g_Code.showErrors = false;
    testing::internal::CaptureStdout();
    ShowError("quiet", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: quiet\n");
    EXPECT_FALSE(g_Code.errorAborting);
    EXPECT_TRUE(g_Code.errorOccurred);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_NONE);
    // With the box off, errorsAbort makes even a non-aborting call abort.
    g_Code.errorsAbort = true;
    testing::internal::CaptureStdout();
    ShowError("now aborting", false);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_Code.errorAborting);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
}

// Error_Report's rule, outcome by outcome: whether the caller goes on, the
// run's status, the abort and the flags; headless, so only the outcome
// decides.
TEST_F(ReportTest, OutcomesDecideWhetherTheCallerGoesOn)
{
    struct Case {
        ErrorForm form;
        ErrorOutcome outcome;
        bool silent;
        // -1 is what RunUntilEnd gives when the lambda returns instead of ending the run.
        int status;  // -1: the caller went on
        bool aborting, errorFlag;
        const char* logged;  // "": nothing
    };
    const Case cases[] = {
        {ErrorForm::Text, ErrorOutcome::GoOn, false, -1, false, false, "ERROR!!! :: oops\n"},
        {ErrorForm::Text, ErrorOutcome::AbortGame, false, -1, true, false, "ERROR!!! :: oops\n"},
        {ErrorForm::Report, ErrorOutcome::GoOn, false, -1, false, false, "\nERROR in\n"},
        {ErrorForm::Report, ErrorOutcome::AbortGame, false, -1, true, false, "\nFATAL ERROR in\n"},
        {ErrorForm::Report, ErrorOutcome::Fatal, false, EXIT_STATUS_RUNTIME_ERROR, true, true, "\nFATAL ERROR in\n"},
        {ErrorForm::Report, ErrorOutcome::FatalInterpreter, false, EXIT_STATUS_VM_ERROR, true, true,
         "\nFATAL ERROR in\n"},
        // Silent: the fatal ones show nothing and, without a run to stop, go on.
        {ErrorForm::Report, ErrorOutcome::Fatal, true, -1, false, true, ""},
        {ErrorForm::Report, ErrorOutcome::FatalInterpreter, true, -1, false, true, ""},
        {ErrorForm::Text, ErrorOutcome::GoOn, true, -1, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "form " << (int)c.form << ", outcome " << (int)c.outcome << ", silent "
                                        << c.silent);
        // Each case starts from a cleared error state, room code and flag, so one case's abort
        // cannot leak into the next.
        Error_Reset();
        NewRoomCode = ROOM_CODE_NONE;
        g_Code.errorFlag = false;
        g_Code.silentErrors = c.silent;
        RunEnd end = RunUntilEnd([&] {
            Error_Report(c.form, c.outcome, "oops");
            // Still here: what the caller would see.
            EXPECT_EQ(g_Code.errorAborting, c.aborting);
            EXPECT_EQ(NewRoomCode, c.aborting ? ROOM_CODE_ABORT : ROOM_CODE_NONE);
        });
        // Restored after each case so that the silent setting outlives no case, the last one
        // included.
        g_Code.silentErrors = false;
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(g_Code.errorFlag, c.errorFlag);
        // An empty logged string means the run printed nothing at all; otherwise only the line
        // shown is looked for in the output.
        if (c.logged[0] == '\0') EXPECT_EQ(end.output, "");
        else EXPECT_NE(end.output.find(c.logged), std::string::npos) << end.output;
    }
    // Left clear so no abort request from the last case reaches the next test.
    NewRoomCode = ROOM_CODE_NONE;
}

// Silent: an interpreter error stops the run it happens in, which returns;
// the code after it in that run does not run and nothing is shown.
TEST_F(ReportTest, SilentInterpreterErrorStopsOnlyItsRun)
{
    g_Code.silentErrors = true;
    RunEnd end = RunUntilEnd([&] {
        // The division by zero is the interpreter error, and the pop into global.after follows it
        // in the same run.
        Run("push.i 1\npop.v.i global.before\npush.i 1\npush.i 0\ndiv.i.i\npop.v.i global.after\n");
    });
    g_Code.silentErrors = false;
    // The silent error ended only this run, not the program, printed nothing and still set
    // errorFlag.
    EXPECT_EQ(end.status, -1);
    EXPECT_EQ(end.output, "");
    EXPECT_TRUE(g_Code.errorFlag);
    EXPECT_EQ(Global("before"), "real 1");
    EXPECT_NE(Global("after"), "real 1");
}

// An interrupt ends the run before the next instruction as its kind says;
// the time limit and a slow frame's signal show where the code was, in the
// layout of the error report.
TEST_F(ReportTest, InterruptsShowWhereTheCodeWas)
{
    // scr_spin raises whatever interrupt global.kind holds, so each case picks its kind by setting
    // that global.
    CCode* script = Code("push.v global.kind\ncall t_interrupt, 1\ndiscard.v\n", "scr_spin");
    script->text = "t_interrupt(global.kind);\n";
    script->lineTable = LineTable({{0, 0}});
    world.AddScript(0, "scr_spin", script);
    CCode* main = Code("push.e 1\npop.v.i global.x\n"  // 0
                       "call scr_spin, 0\ndiscard.v\n",  // 12
                       "main");
    main->text = "x = 1\nscr_spin()\n";
    main->lineTable = LineTable({{0, 0}, {12, 6}});
    const std::string where = "the game code was running in\naction number 1\nof Create Event\nfor object obj_player\n"
                              " at scr_spin (line 1) - t_interrupt(global.kind);\n" +
                              Rule('-') +
                              "stack frame is\nscr_spin (line 1)\n"
                              "called from - main (line 2) - scr_spin()\n";
    struct Case {
        VMInterrupt kind;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {VMInterrupt::End, EXIT_STATUS_GAME_ENDED, "Interrupted: the run ends\n"},
        {VMInterrupt::EndShowingWhere, EXIT_STATUS_GAME_ENDED, "Interrupted: the run ends\nInterrupted: " + where},
        {VMInterrupt::TimedOut, EXIT_STATUS_TIMED_OUT, "Timed out: " + where},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.kind);
        // A separate run stores the kind before main runs, so this run itself raises nothing.
        Run("push.i " + std::to_string((int)c.kind) + "\npop.v.i global.kind\n");
        RunEnd end = RunUntilEnd([&] {
            VMValue result{};
            Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), main, &result);
        });
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.output, c.output);
        // No interrupt is left pending after the run ends, so the next case starts clean.
        EXPECT_FALSE(VM_InterruptPending());
    }
    delete main;
}

// ErrorBox_Format returns CRLF, 43 underscores and CRLF, then the message. Each line feed becomes
// CRLF and empty lines are dropped, and a tab after "a" pads to column eight: "a", seven spaces,
// "b". An empty message gives only the heading.
TEST(ErrorBox, TextLayout)
{
    struct Case {
        const char* message;
        const char* lines;
    } cases[] = {
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\n\ntwo", "one\r\ntwo"},  // an empty line disappears
        {"a\tb\n", "a       b\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* box = ErrorBox_Format(c.message);
        EXPECT_EQ(std::string(box), "\r\n" + std::string(43, '_') + "\r\n" + c.lines) << c.message;
        // The box is allocated through the memory manager, so it is released with MEM_FREE.
        MEM_FREE(box);
    }
}

TEST(ErrStreamConsole, CollectsAndGrows)
{
    TErrStreamConsole console;
    EXPECT_EQ(console.Capacity(), 102400);
    EXPECT_STREQ(console.Text(), "");
    console.Output("%s=%d\n", "a", 1);
    EXPECT_STREQ(console.Text(), "a=1\n");
    std::string big(102396, 'x');
    // Growing adds the appended length plus 1024 to the old capacity: 102400 + 102396 + 1024. The
    // text is then 4 + 102396 = 102400 characters.
    console.Append(big.c_str());  // 4 + 102396 + 2 > capacity: grows
    EXPECT_EQ(console.Capacity(), 102400 + 102396 + 1024);
    EXPECT_EQ(console.Length(), 102400);
}

TEST(LineTables, FindAndSourceLines)
{
    // LineTable_Find gives the last pair whose code offset is at or below the one asked: 11 gives
    // the pair at 0, 12 the pair at 12, and 1000 the last pair. It gives null when the first pair
    // starts past the offset, for an empty buffer and for a null table.
    VMBuffer* table = LineTable({{0, 0}, {12, 5}, {40, 9}});
    EXPECT_EQ(LineTable_Find(table, 11)->codeOffset, 0u);
    EXPECT_EQ(LineTable_Find(table, 12)->codeOffset, 12u);
    EXPECT_EQ(LineTable_Find(table, 1000)->codeOffset, 40u);
    delete table;
    table = LineTable({{8, 0}});
    EXPECT_EQ(LineTable_Find(table, 4), nullptr);
    delete table;
    VMBuffer empty;
    EXPECT_EQ(LineTable_Find(&empty, 0), nullptr);
    EXPECT_EQ(LineTable_Find(nullptr, 0), nullptr);

    const char* source = "one\ntwo\nthree\n";
    LineTablePair p{0, 9};
    EXPECT_EQ(LineTable_SourceLine(&p, source, nullptr), 3);
    p.sourceOffset = 3;  // the line feed ending line 1 counts
    EXPECT_EQ(LineTable_SourceLine(&p, source, nullptr), 2);
    EXPECT_STREQ(LineTable_SourceText(&p, source), "one");
    // A null pair gives -1 and a fixed placeholder text.
    EXPECT_EQ(LineTable_SourceLine(nullptr, source, nullptr), -1);
    EXPECT_STREQ(LineTable_SourceText(nullptr, source), "<unknown source line>");

    const char* directive = "a\n#line scr_move 10\nb = 1\r\n";
    char* name = nullptr;
    p.sourceOffset = 21;
    EXPECT_EQ(LineTable_SourceLine(&p, directive, &name), 10);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "scr_move");
    free(name);
    // The trailing carriage return is not part of the returned text.
    EXPECT_STREQ(LineTable_SourceText(&p, directive), "b = 1");
    name = nullptr;
    p.sourceOffset = 0;
    // Before the directive, numbering is plain and name stays null.
    EXPECT_EQ(LineTable_SourceLine(&p, directive, &name), 1);
    EXPECT_EQ(name, nullptr);

    std::string longLine(300, 'q');
    p.sourceOffset = 5;
    // A single line longer than 255 characters is cut at 255.
    EXPECT_EQ(std::strlen(LineTable_SourceText(&p, longLine.c_str())), 255u);
}

}  // namespace
}  // namespace vmtest
