// Errors that stop a run, with texts and values on its stack, inside
// with-environments, script calls, built-ins and nested runs: what the run
// held is released and what it changed is back, whether the error ends the
// run (it unwinds to the boundary) or silently stops it (the debugger
// evaluating).
#include "Base/MemoryManager.h"
#include "VMTestSupport.h"
#include "Code/Code_State.h"

namespace vmtest {
namespace {

// t_nested(): runs the nested code object in a run of its own.
CCode* g_nested = nullptr;
void T_Nested(VMValue*, CInstance* self, CInstance* other, int, VMValue*)
{
    Code_Execute(self, other, g_nested, nullptr);
}

class UnwindTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        int id;
        if (!Builtin_Find("t_nested", &id)) Builtin_Register("t_nested", T_Nested, 0);
        world.AddObject(1, "obj_a");
        for (int i = 0; i < 3; ++i) world.AddInstance(1);
        // scr_fail(x): a value of its own, then a built-in that refuses a
        // text.
        world.AddScript(0, "scr_fail",
                        Code("push.s \"deep\"\nconv.s.v\npush.s \"x\"\nconv.s.v\ncall t_i32, 1\n"
                             "discard.v\ndiscard.v\n",
                             "scr_fail"));
        g_nested = Code("push.s \"inner\"\nconv.s.v\npush.s \"y\"\npush.i 1\npush.i 0\ndiv.i.i\n", "nested");
    }
    void TearDown() override
    {
        delete g_nested;
        g_nested = nullptr;
        VMTest::TearDown();
    }

    // Runs text until the error; every block it took is back, and so are
    // the current run, the argument slots and the event context.
    void ExpectClean(const std::string& text, int status)
    {
        CCode* code = Code(text);
        ASSERT_NE(code, nullptr);
        auto run = [&] { return RunUntilEnd([&] { VMHarness::Run(code, nullptr); }); };
        run();  // blocks the interpreter keeps (stacks, pools) are made once
        int blocks = MemoryManager::BlockCount();
        RunEnd end = run();
        EXPECT_EQ(end.status, status) << text << end.output;
        EXPECT_EQ(MemoryManager::BlockCount(), blocks) << text;
        EXPECT_EQ(g_Code.currentState, nullptr);
        EXPECT_EQ(g_Code.argumentCount, 0);
        EXPECT_EQ(g_Code.argumentSlotsUsed, 0);
        EXPECT_EQ(g_Code.argumentSlots, g_Code.topSlots) << text;
        for (const VMValue& v : g_Code.topSlots) EXPECT_EQ(Kinded(v), "real 0") << text;
        // Silently stopped: the same, and the run ends normally.
        g_Code.silentErrors = true;
        g_Code.errorFlag = false;
        end = run();
        g_Code.silentErrors = false;
        EXPECT_EQ(end.status, -1) << text;
        EXPECT_TRUE(g_Code.errorFlag) << text;
        EXPECT_EQ(MemoryManager::BlockCount(), blocks) << text;
        EXPECT_EQ(g_Code.currentState, nullptr);
        delete code;
        // The interpreter goes on as before.
        EXPECT_EQ(RunText("push.s \"a\"\npush.s \"b\"\nadd.s.s\nret.s\n"), "string ab");
    }
};

TEST_F(UnwindTest, TextsAndValuesBelowTheFailingInstruction)
{
    ExpectClean("push.s \"a\"\nconv.s.v\npush.s \"b\"\npush.i 1\npush.i 0\ndiv.i.i\n", EXIT_STATUS_VM_ERROR);
    // The failing instruction's own operands: a text with a number.
    ExpectClean("push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npush.i 1\nsub.v.i\n", EXIT_STATUS_VM_ERROR);
    // Duplicates and a rearrangement on the way.
    ExpectClean("push.s \"x\"\ndup.s 1\npush.i 1\npush.i 2\npop.e.i 1 0\npush.i 0\ndiv.i.i\n", EXIT_STATUS_VM_ERROR);
}

TEST_F(UnwindTest, InsideWithEnvironmentsOverOneAndManyInstances)
{
    // All three instances (the array form), the object's (the same), one by
    // id.
    for (const char* target : {"-3", "1", "100001"})
        ExpectClean(std::string("push.s \"k\"\nconv.s.v\npush.i ") + target +
                        "\npushenv end\nbody:\npush.s \"in\"\npush.i 1\npush.i 0\ndiv.i.i\ndiscard.i\ndiscard.s\n"
                        "end:\npopenv body\n",
                    EXIT_STATUS_VM_ERROR);
}

TEST_F(UnwindTest, InScriptsBuiltinsAndNestedRuns)
{
    // A built-in's error in a script, the caller holding a text and a with
    // environment.
    ExpectClean("push.s \"held\"\nconv.s.v\npush.i -3\npushenv end\nbody:\npush.s \"arg\"\nconv.s.v\n"
                "call scr_fail, 1\ndiscard.v\nend:\npopenv body\n",
                EXIT_STATUS_RUNTIME_ERROR);
    // A built-in refusing a text argument that sits off the 8-byte grid.
    ExpectClean("push.i 1\npush.s \"x\"\nconv.s.v\ncall t_i32, 1\n", EXIT_STATUS_RUNTIME_ERROR);
    // An error in a run that a built-in started, each run holding texts.
    ExpectClean("push.s \"outer\"\nconv.s.v\ncall t_nested, 0\ndiscard.v\ndiscard.v\n", EXIT_STATUS_VM_ERROR);
}

TEST_F(UnwindTest, BuiltinsThatOnlyReadFailingWithTextsLentToThem)
{
    // t_i32 as a built-in that only reads: a local's text and a constant
    // are lent to it (not copied), and it refuses the text; the local keeps
    // its text until the run ends. On and off the 8-byte grid.
    int id;
    if (!Builtin_Find("t_i32_read", &id)) {
        ASSERT_TRUE(Builtin_Find("t_i32", &id));
        BuiltinFunction i32 = g_Builtins[id].function;
        Builtin_Register("t_i32_read", i32, -1);
        Builtin_MarkReadsOnly("t_i32_read", i32);
    }
    for (const char* below : {"", "push.i 1\n"})
        ExpectClean(std::string("push.s \"abc\"\nconv.s.v\npop.v.v local.s\n") + below +
                        "push.v local.s\npush.s \"k\"\nconv.s.v\ncall t_i32_read, 2\n",
                    EXIT_STATUS_RUNTIME_ERROR);
}

TEST_F(UnwindTest, CodeTheLayoutCannotFollowIsLeftAlone)
{
    // Popping more than was pushed: nothing is released, nothing breaks.
    RunEnd end = RunToEnd("push.i 1\ndiscard.i\ndiscard.d\npush.s \"a\"\n");
    EXPECT_EQ(end.status, EXIT_STATUS_VM_ERROR) << end.output;
    EXPECT_EQ(g_Code.currentState, nullptr);
    EXPECT_EQ(RunText("push.i 7\nret.i\n"), "int32 7");
}

}  // namespace
}  // namespace vmtest
