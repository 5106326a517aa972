// Scripts and timelines: the tables, Script_Run's argument slots, compile
// failures, moment editing and searches.
#include <string>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "GameTest.h"
#include "Object/Object_Event.h"
#include "Game/Room_Change.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

// Fixture for the script and timeline tests; its only addition to GameTest is a helper that
// compiles script text.
class ScriptTest : public GameTest {
protected:
    static CCode* Compiled(const std::string& text)
    {
        // Gets the compiler's message so that a failed compile prints why.
        std::string error;
        CCode* code = VMHarness::Compile(text, &error);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void; on failure the null pointer is passed on to the caller.
        EXPECT_NE(code, nullptr) << error;
        return code;
    }
};

TEST_F(ScriptTest, TableLookups)
{
    // Setting index 2 grows the table to three entries, leaving index 1 empty, and gives two
    // entries the same name.
    Script_Set(0, "scr_same", new CCode);
    Script_Set(2, "scr_same", new CCode);
    EXPECT_EQ(Script_Count(), 3);
    // With the name at both 0 and 2, the lookup answers the lower index.
    EXPECT_EQ(Script_Find("scr_same"), 0);
    EXPECT_EQ(Script_Find("scr_none"), -1);
    // Out of range below (-1), out of range above (3) and the empty entry (1) all give the same
    // placeholder name.
    for (int index : {-1, 1, 3}) EXPECT_STREQ(Script_Name(index), "<undefined>") << index;
    EXPECT_STREQ(Script_Name(2), "scr_same");
    EXPECT_FALSE(Script_Exists(1));
    // An empty entry cannot be run, while an entry whose code object exists runs even without byte
    // code.
    EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(Script_Run(0, nullptr, nullptr, 0, nullptr, nullptr));  // no byte code
}

TEST_F(ScriptTest, RunFillsAndRestoresTheArgumentSlots)
{
    Script_Set(0, "scr_args",
               Compiled("return string(test_argc()) + \":\" + string(test_arg(0)) + \",\" + test_arg(1) + \",\" + "
                        "string(test_arg(2)) + \",\" + string(test_arg(3)) + \",\" + string(test_arg(15));"));
    // An outer call's state: slot 0 holds 99 and the count is 1, so the test can see that the run
    // saves and restores them.
    VMValue outer{};
    outer.real = 99;
    g_Code.argumentSlots[0] = outer;
    g_Code.argumentCount = 1;

    VMValue args[3] = {};
    args[0].real = 1;
    args[1].kind = VALUE_STRING;
    // Allocated through the memory manager, because Value_Free releases it at the end.
    args[1].str = (char*)MEM_STRDUP("two");
    args[2].real = 3;
    VMValue result{};
    EXPECT_TRUE(Script_Run(0, VMHarness::Dummy(), VMHarness::Dummy(), 3, &result, args));
    // "3:1,two,3,0,0": the count is 3, slots 0 to 2 hold the passed values, and slots 3 and 15,
    // past the count, read as 0.
    EXPECT_EQ(VMHarness::ValueText(result), "3:1,two,3,0,0");
    EXPECT_STREQ(args[1].str, "two");  // the caller's value is untouched
    EXPECT_EQ(g_Code.argumentSlots[0].real, 99.0);
    EXPECT_EQ(g_Code.argumentCount, 1);
    Value_Free(&result);
    Value_Free(&args[1]);
    // Clears the globals this test set, so later tests start from an empty argument state.
    g_Code.argumentCount = 0;
    g_Code.argumentSlots[0] = VMValue{};
}

// The interpreter keeps what the script table answered for each script it
// called; replacing, removing or renaming a script, or another world, is
// seen at the next call.
TEST_F(ScriptTest, CallsFollowTheScriptTable)
{
    Script_Set(0, "scr_a", Compiled("return test_arg(0) * 10;"));
    std::string error;
    // The caller is compiled once and run several times, so an answer kept from an earlier call
    // would show up in later results.
    CCode* caller = VMHarness::Compile("return scr_a(2);", &error);
    ASSERT_NE(caller, nullptr) << error;
    auto call = [&]() {
        VMValue result{};
        VMHarness::Run(caller, &result);
        std::string text = VMHarness::ValueText(result);
        Value_Free(&result);
        return text;
    };
    EXPECT_EQ(call(), "20");
    // The second call goes through whatever the first call kept, and it still gives 20.
    EXPECT_EQ(call(), "20");
    Script_Set(0, "scr_a", Compiled("return test_arg(0) * 100;"));
    EXPECT_EQ(call(), "200");
    // The old code object is gone: a call through a kept answer would read
    // freed memory (the sanitizer's report) or run the old code.
    Script_Set(0, "scr_a", Compiled("return \"new\";"));
    EXPECT_EQ(call(), "new");
    // A script the table no longer has.
    Script_Reset();
    // After Script_Reset the table is empty: the call ends the game with code 255 and this
    // message.
    EXPECT_TRUE(EndedWith(RunUntilEnd([&] { call(); }), 255, "call to non-existent script"));
    // The caller was never put in the script table, so the test deletes it itself.
    delete caller;
}

// int64(power(2, 32)) + 1 names no script, as power(2, 32) + 1 does; its
// low 32 bits would name scr_one.
TEST_F(ScriptTest, ScriptExecuteOfAnInt64PastInt32RunsNoScript)
{
    Script_Set(0, "scr_zero", Compiled("global.ran = \"scr_zero\";"));
    // Index 1 is what the low 32 bits of 2^32 + 1 would select, so a truncated number would run
    // this script and change global.ran.
    Script_Set(1, "scr_one", Compiled("global.ran = \"scr_one \" + string(test_arg(0));"));
    for (const char* number : {"int64(power(2, 32)) + 1", "power(2, 32) + 1"}) {
        // global.ran is reset to "none" on each pass, so any script that wrongly ran shows in the
        // check below.
        std::string code = std::string("global.ran = \"none\"; script_execute(") + number + ", 7);";
        // The message shows the full 4294967297, not a truncated index.
        EXPECT_TRUE(EndedWith(VMHarness::RunToEnd(code), 255, "\ncall to non-existent script 4294967297\n")) << code;
        EXPECT_EQ(VMHarness::EvalText("global.ran", true), "none") << code;
    }
    // A small int64 still selects scr_one; the script returns nothing, which reads as 0.
    EXPECT_EQ(VMHarness::EvalText("script_execute(int64(1), 7)", true), "0");
    EXPECT_EQ(VMHarness::EvalText("global.ran", true), "scr_one 7");
}

TEST_F(ScriptTest, ACompileErrorInAScriptStopsThePreparation)
{
    std::string log;
    EXPECT_FALSE(Load(R"({"scripts": {"scr_ok": "return 1;", "scr_bad": "a = ;"}, "rooms": {"rm": {}}})",
                      twpack::CodeMode::Source, &log, false));
    // The log names the failing script and the line of the error.
    EXPECT_NE(log.find("ERROR!!! :: COMPILATION ERROR in Script: scr_bad\nError in code at line 1:\n"),
              std::string::npos)
        << log;
    // The failed preparation leaves the abort code as the pending room change.
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
    // scr_ok, at index 0, still has its compiled code under the name "Script.scr_ok".
    EXPECT_STREQ(Script_Data(0)->GetCode()->name, "Script.scr_ok");
}

TEST_F(ScriptTest, MomentEditingAndSearches)
{
    int index = TimeLine_Add();
    EXPECT_STREQ(TimeLine_Name(index), "__newtimeline0");
    CTimeLine* t = TimeLine_Data(index);
    // On an empty timeline the first search answers the count (0) and the last search answers -1.
    EXPECT_EQ(t->FindFirstAtOrAfter(3), 0);
    EXPECT_EQ(t->FindLastAtOrBefore(3), -1);
    // Moments added out of order end up sorted by time: 0, 5, 10.
    t->AddScriptMoment(10, 1);
    t->AddScriptMoment(0, 2);
    t->AddScriptMoment(5, 3);
    t->AddScriptMoment(5, 4);  // the step has a moment: unchanged
    ASSERT_EQ(t->GetCount(), 3);
    EXPECT_EQ(t->GetTime(0), 0);
    EXPECT_EQ(t->GetTime(1), 5);
    EXPECT_EQ(t->GetTime(2), 10);
    // The moment at time 5 keeps script 3 from the first add, not script 4.
    EXPECT_EQ(CTimeLine::ScriptOf(t->GetEvent(1)), 3);
    EXPECT_TRUE(CTimeLine::IsScript(t->GetEvent(1)));
    // Indices out of range give 0 for both the event and the time.
    EXPECT_EQ(t->GetEvent(3), 0u);
    EXPECT_EQ(t->GetTime(-1), 0);
    struct Search {
        double position;
        int first, last;
    } searches[] = {{-1, 0, -1}, {0, 0, 0}, {4.5, 1, 0}, {5, 1, 1}, {10, 2, 2}, {11, 3, 2}};
    for (const Search& s : searches) {
        EXPECT_EQ(t->FindFirstAtOrAfter(s.position), s.first) << s.position;
        EXPECT_EQ(t->FindLastAtOrBefore(s.position), s.last) << s.position;
    }
    // FindStep matches an exact time only: 6 falls between moments.
    EXPECT_EQ(t->FindStep(5), 1);
    EXPECT_EQ(t->FindStep(6), -1);
    // A time with no moment: nothing is removed.
    t->ClearMoment(7);
    EXPECT_EQ(t->GetCount(), 3);
    t->ClearMoment(5);
    EXPECT_EQ(t->GetCount(), 2);
    EXPECT_EQ(t->GetTime(1), 10);

    // Added before the delete, so it takes index 1 while index 0 is still in use.
    int second = TimeLine_Add();
    EXPECT_TRUE(TimeLine_Delete(index));
    EXPECT_FALSE(TimeLine_Delete(index));
    EXPECT_STREQ(TimeLine_Name(index), "<undefined>");
    EXPECT_STREQ(TimeLine_Name(second), "__newtimeline1");  // indices stay
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), 1);
    // The freed index 0 is not reused; the next timeline gets 2.
    EXPECT_EQ(TimeLine_Add(), 2);
    // Running a moment that does not exist does nothing.
    Event_PerformTimeline(nullptr, nullptr, index, 0);
    Event_PerformTimeline(nullptr, nullptr, second, 4);
}

TEST_F(ScriptTest, TimelineBuiltins)
{
    std::string log;
    // Timelines load in order: tl_a is index 0 with moments 3 and 8, and tl_b is index 1 with
    // none.
    ASSERT_TRUE(Load(R"({"scripts": {"scr_s": "return 0;"},
                        "timelines": {"tl_a": {"3": "", "8": ""}, "tl_b": {}},
                        "rooms": {"rm": {}}})",
                     twpack::CodeMode::Source, &log))
        << log;
    auto run = [](const std::string& text) { return VMHarness::EvalText(text, true); };
    EXPECT_EQ(run("timeline_max_moment(tl_a)"), "8");
    EXPECT_EQ(run("timeline_size(tl_a)"), "2");
    EXPECT_EQ(run("timeline_max_moment(tl_b)"), "0");
    // Index 7 names no timeline: its size reads as 0.
    EXPECT_EQ(run("timeline_size(7)"), "0");
    // tl_b exists (1) and index 2 does not yet (0).
    EXPECT_EQ(run("timeline_exists(tl_b) + timeline_exists(2)"), "1");
    EXPECT_EQ(run("timeline_get_name(tl_b) + timeline_name(5)"), "tl_b<undefined>");
    EXPECT_EQ(run("timeline_add()"), "2");
    EXPECT_EQ(run("timeline_name(2)"), "__newtimeline2");
    run("timeline_moment_add_script(2, 40, scr_s)");
    // A second add at step 40, which already has a moment, changes nothing; so the size is 2 and
    // the latest moment is 40, giving 2 * 100 + 40 = 240.
    run("timeline_moment_add_script(2, 40, scr_s)");
    run("timeline_moment_add_script(2, 10, scr_s)");
    EXPECT_EQ(run("timeline_size(2) * 100 + timeline_max_moment(2)"), "240");
    // With step 40 cleared, step 10 is the latest moment.
    run("timeline_moment_clear(2, 40)");
    EXPECT_EQ(run("timeline_max_moment(2)"), "10");
    run("timeline_clear(tl_a)");
    EXPECT_EQ(run("timeline_size(tl_a)"), "0");
    // The deprecated builtin only prints its notice.
    EXPECT_EQ(Capture([&] { run("timeline_moment_add(0, 1, 2)"); }), "timeline_moment_add :: deprecated function\n");
    EXPECT_EQ(run("timeline_delete(tl_b)"), "1");
    // A deleted timeline's name no longer names it: the index it had.
    std::string out = Capture([&] { EXPECT_EQ(run("timeline_delete(1)"), "0"); });
    EXPECT_NE(out.find("\n\n\nTrying to delete non-existing timeline.\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace gametest
