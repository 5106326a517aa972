// With-environments over every kind of target, and variable access by
// target with its messages; the built-in variable table and the globals.
#include <vector>

#include "Base/MemoryManager.h"
#include "VMTestSupport.h"
#include "support/TestStreams.h"
#include "Code/Code_State.h"

namespace vmtest {
namespace {

// o = o * 10 + t_self() for every instance the with-statement visits; then
// the ids of self and other after it.
std::string WithProgram(int target)
{
    return "push.e 0\npop.v.i global.o\n"
           "push.i " + std::to_string(target) + "\n"
           "pushenv end\n"
           "body:\npush.v global.o\npush.e 10\nmul.v.i\ncall t_self, 0\nadd.v.v\npop.v.v global.o\n"
           "end:\npopenv body\n"
           "call t_self, 0\npop.v.v global.after_self\ncall t_other, 0\npop.v.v global.after_other\n"
           "push.v global.o\nret.v\n";
}

class WorldTest : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        world.AddObject(1, "obj_a");
        world.AddObject(2, "obj_b");
        world.AddObject(3, "obj_empty");
        a = world.AddInstance(1);  // ids 100001 ...
        b = world.AddInstance(1);
        c = world.AddInstance(1);
        d = world.AddInstance(2);
        e = world.AddInstance(2);
        x = Variable_AddName("x");
    }

    static std::string Var(CInstance* inst, int id)
    {
        VMValue v{};
        Variable_GetValue(inst, id, ARRAY_WHOLE, &v);
        std::string s = Kinded(v);
        Value_Free(&v);
        return s;
    }
    static void SetVar(CInstance* inst, int id, double d)
    {
        VMValue v{};
        v.real = d;
        Variable_SetValue(inst, id, ARRAY_WHOLE, &v);
    }

    CInstance *a, *b, *c, *d, *e;
    int x;
};

TEST_F(WorldTest, WithVisitingOrders)
{
    struct Case {
        int target;
        const char* visits;
    } cases[] = {
        {1, "real 321"},     // three or more: reverse collection order
        {2, "real 45"},      // two: collection order
        {-3, "real 54321"},  // all: the active list
        {100002, "real 2"},  // an instance id
        {-4, "real 0"},      // noone
        {3, "real 0"},       // an object without instances
        {77, "real 0"},      // no such object
        {-8, "real 0"},      // other negative targets skip
        {100077, "real 0"},  // no such instance
        {-1, "real 0"},      // self (the dummy, id 100000)
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RunText(WithProgram(k.target)), k.visits) << k.target;
        EXPECT_EQ(Global("after_self"), "real 0") << k.target;
        EXPECT_EQ(Global("after_other"), "real 0") << k.target;
    }
}

TEST_F(WorldTest, WithSkipsUnusableAndTakesTheQueues)
{
    b->deleted = true;
    EXPECT_EQ(RunText(WithProgram(1)), "real 13");
    EXPECT_EQ(RunText(WithProgram(100002)), "real 0");
    b->deleted = false;
    b->deactivated = true;
    EXPECT_EQ(RunText(WithProgram(-3)), "real 5431");
    b->deactivated = false;

    // Instances waiting in the deferred queues join, without repeats and
    // only for their own object.
    CInstance* f = world.AddInstance(-1, false);  // id 100006
    CInstance* g = world.AddInstance(-1, false);  // id 100007
    f->objectIndex = 1;
    g->objectIndex = 1;
    world.SetDepthQueue({a, f, d});
    world.SetActivationQueue({g, f});
    EXPECT_EQ(RunText(WithProgram(1)), "real 76321");
    world.SetDepthQueue({});
    world.SetActivationQueue({});
}

TEST_F(WorldTest, WithOtherSwapsAndBreakRestores)
{
    // Run for self a, other b: with(other) sees b as self and a as other.
    CCode* code = Code("push.i -2\npushenv end\nbody:\ncall t_self, 0\npush.e 10\nmul.v.i\ncall t_other, 0\n"
                       "add.v.v\npop.v.v global.o\nend:\npopenv body\n"
                       "call t_self, 0\npush.e 10\nmul.v.i\ncall t_other, 0\nadd.v.v\nret.v\n");
    VMValue result{};
    Code_Execute(a, b, code, &result);
    EXPECT_EQ(Global("o"), "real 21");
    EXPECT_EQ(Kinded(result), "real 12");
    delete code;

    // break inside a with over three instances: one pass, then out.
    EXPECT_EQ(RunText("push.e 0\npop.v.i global.o\npush.i 1\npushenv end\n"
                      "body:\ncall t_self, 0\npop.v.v global.o\nb out\n"
                      "end:\npopenv body\nb after\nout:\npopenv.break\nafter:\n"
                      "call t_self, 0\nret.v\n"),
              "real 0");
    EXPECT_EQ(Global("o"), "real 3");

    // with(other) inside a with over an instance swaps for its own body.
    EXPECT_EQ(RunText("push.i 100001\npushenv end1\nbody1:\n"
                      "push.i -2\npushenv end2\nbody2:\ncall t_self, 0\npush.e 10\nmul.v.i\ncall t_other, 0\nadd.v.v\n"
                      "pop.v.v global.o\nend2:\npopenv body2\n"
                      "call t_self, 0\npop.v.v global.p\nend1:\npopenv body1\ncall t_self, 0\nret.v\n"),
              "real 0");
    EXPECT_EQ(Global("o"), "real 1");
    EXPECT_EQ(Global("p"), "real 1");
}

// The step to the next instance of a with over three or more runs planned
// without a debugger: the same visits, self variables, locals and ends as
// one instruction at a time (break, exit and an empty collection too; -3 is
// all).
TEST_F(WorldTest, WithLoopsMatchOneInstructionAtATime)
{
    struct Case {
        const char* source;
        const char* expected;  // null: as one instruction at a time gives
    } cases[] = {
        // x doubled everywhere, then obj_a's (c, b, a) appended.
        {"var s, n; s = 0; n = 0; with (-3) { s += x; x = x * 2; n += 1; } with (1) s = s * 10 + x;"
         " return s * 100 + n;",
         "real 1564205"},
        {"var s; s = 0; with (2) { s += x; with (1) s = s * 10 + x; } return s;", nullptr},
        {"var s; s = 0; with (-3) { s += x; if (x >= 3) break; } return s * 10 + t_self();", nullptr},
        {"var s; s = 0; with (3) s += 1; with (-3) { s += x; if (s > 4) exit; } return s;", nullptr},
    };
    for (const Case& k : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(k.source, &error);
        ASSERT_NE(code, nullptr) << k.source << ": " << error;
        std::string results[2], xs[2];
        for (int connected = 0; connected < 2; ++connected) {
            int n = 1;
            for (CInstance* inst : {a, b, c, d, e}) SetVar(inst, x, n++);
            g_Code.debuggerAttached = connected != 0;
            VMValue result{};
            VMHarness::Run(code, &result);
            g_Code.debuggerAttached = false;
            results[connected] = Kinded(result);
            Value_Free(&result);
            for (CInstance* inst : {a, b, c, d, e}) xs[connected] += Var(inst, x) + ",";
        }
        delete code;
        EXPECT_EQ(results[0], results[1]) << k.source;
        EXPECT_EQ(xs[0], xs[1]) << k.source;
        if (k.expected != nullptr) {
            EXPECT_EQ(results[0], k.expected) << k.source;
        }
    }
}

TEST_F(WorldTest, ReturnFromAScriptInsideAWith)
{
    world.AddScript(0, "scr_find",
                    Code("push.i 1\npushenv end\nbody:\ncall t_self, 0\nret.v\nend:\npopenv body\n"
                         "push.d -1\nconv.d.v\nret.v\n"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RunText("call scr_find, 0\ncall t_self, 0\nadd.v.v\nret.v\n"), "real 3");
    }
}

TEST_F(WorldTest, WithOnLocalOrGlobalIsAnError)
{
    EXPECT_TRUE(EndedWith(RunToEnd("push.i -7\npushenv pop\npop:\npopenv pop\n"), 255,
                          "\nCannot use local in with statement\n"));
    EXPECT_TRUE(EndedWith(RunToEnd("push.i -5\npushenv pop\npop:\npopenv pop\n"), 255,
                          "\nCannot use global in with statement\n"));
}

TEST_F(WorldTest, ReadsAndWritesByTarget)
{
    SetVar(a, x, 1);
    SetVar(b, x, 2);
    SetVar(c, x, 3);
    EXPECT_EQ(RunText("push.v 1.x\nret.v\n"), "real 1");
    a->deactivated = true;
    EXPECT_EQ(RunText("push.v 1.x\nret.v\n"), "real 2");
    EXPECT_EQ(RunText("push.v all.x\nret.v\n"), "real 2");
    EXPECT_EQ(RunText("push.v 100001.x\nret.v\n"), "real 1");  // ids may be deactivated
    EXPECT_EQ(RunText("push.i 100003\npush.v stack.x\nret.v\n"), "real 3");

    EXPECT_EQ(RunText("push.d 7\npop.v.d 1.x\npush.e 0\nret.i\n"), "int32 0");
    EXPECT_EQ(Var(a, x), "real 1");  // not usable: untouched
    EXPECT_EQ(Var(b, x), "real 7");
    EXPECT_EQ(Var(c, x), "real 7");
    RunText("push.d 9\npop.v.d 100001.x\n");
    EXPECT_EQ(Var(a, x), "real 9");
    RunText("push.d 4\npush.i 100002\npop.v.d stack.x\n");
    EXPECT_EQ(Var(b, x), "real 4");
    // The value above the target form.
    RunText("push.i 100003\npush.d 5\npop.i.d stack.x\n");
    EXPECT_EQ(Var(c, x), "real 5");
    a->deactivated = false;
}

TEST_F(WorldTest, SelfGlobalAndLocalTargets)
{
    CInstance* self = VMHarness::Dummy();
    // -6: global when declared, else self.
    RunText("push.d 1\npop.v.d gvar.x\n");
    EXPECT_EQ(Var(self, x), "real 1");
    EXPECT_FALSE(Globals()->Exists(x));
    Global_Declare(x);
    RunText("push.d 2\npop.v.d gvar.x\n");
    EXPECT_EQ(Var(self, x), "real 1");
    EXPECT_EQ(Global("x"), "real 2");
    EXPECT_EQ(RunText("push.v gvar.x\npush.v global.x\nadd.v.v\npush.v self.x\nadd.v.v\nret.v\n"), "real 5");

    // -7 locals live for the run; -8 reads the local when present.
    int y = Variable_AddName("y");
    EXPECT_EQ(RunText("push.d 3\npop.v.d local.y\npush.v lvar.y\npush.v local.y\nadd.v.v\nret.v\n"), "real 6");
    EXPECT_FALSE(self->variables->Exists(y));
    EXPECT_EQ(RunText("push.v local.y\nret.v\n"), "real 0");  // a new run, new locals
    SetVar(self, y, 10);
    EXPECT_EQ(RunText("push.v lvar.y\nret.v\n"), "real 10");
    RunText("push.d 11\npop.v.d lvar.y\n");
    EXPECT_EQ(Var(self, y), "real 11");
    // other is the dummy here too.
    EXPECT_EQ(RunText("push.v other.y\nret.v\n"), "real 11");
}

TEST_F(WorldTest, VariableAccessErrors)
{
    world.AddObject(5, "obj_five");
    b->deleted = true;
    struct Error {
        const char* code;
        int status;
        const char* message;
    } errors[] = {
        {"push.v noone.x\n", 255, "\nUnable to find any instance for object index '-4' name '<undefined>'\n"},
        {"push.v 5.x\n", 255, "\nUnable to find any instance for object index '5' name 'obj_five'\n"},
        {"push.v 100002.x\n", 255, "\nUnable to find any instance for object index '100002' name '<undefined>'\n"},
        {"push.d 1\npop.v.d all.x\n", 255, "\nPop :: Execution Error - Variable references invalid object \\(-3\\).x\n"},
        {"push.d 1\npop.v.d noone.x\n", 255, "\nPop :: Execution Error - Variable references invalid object \\(-4\\).x\n"},
        {"push.d 1\npop.v.d 5.x\n", 3, "\nUnable to find any instance for object index '5'\n"},
        {"call t_array, 0\npop.v.v self.arr\npush.i 64000\npush.v self.arr[]\n", 255,
         "\nPush :: Execution Error - Variable Index \\[2,0\\] out of range \\[1,-1\\] - -1.arr\\([0-9]+,64000\\)\n"},
        {"push.d 1\npush.i -1\npop.v.d self.arr[]\n", 255,
         "\nPop :: Execution Error - Variable Index \\[0,-1\\] out of range \\[1,0\\] - -1.arr\\([0-9]+,-1\\)\n"},
    };
    for (const Error& k : errors) {
        VMHarness::Dummy()->variables->Clear();
        EXPECT_TRUE(EndedWith(RunToEnd(k.code), k.status, k.message)) << k.code;
    }

    // Strict variables: a variable never set fails to read.
    g_Code.strictVariables = true;
    EXPECT_TRUE(EndedWith(RunToEnd("push.v self.nope\n"), 255, "\nPush :: Execution Error - Variable Get -1.nope\\([0-9]+, -2147483648\\)\n"));
    g_Code.strictVariables = false;
}

// Two indexes whose row times 32000 goes past int32: the report names the
// row and column as given (not the halves of the wrapped element number)
// and the row limit; rows within it, and negative indexes, keep the plain
// report. Compiled source, planned and one instruction at a time.
TEST_F(WorldTest, RowsPastTheLimitAreReportedAsGiven)
{
    const std::string note = " - the row limit is 67108 \\(row x 32000 \\+ column must be below 2147483648\\)";
    struct Case {
        const char* source;
        std::string message;  // a pattern
    } cases[] = {
        {"b[67109, 1] = 1;",
         "\nPop :: Execution Error - Variable Index \\[67109,1\\] out of range \\[0,-1\\] - "
         "-6.b\\([0-9]+,2147488001\\)" + note + "\n"},
        {"b[0] = 5; r = b[67109, 1];",
         "\nPush :: Execution Error - Variable Index \\[67109,1\\] out of range \\[1,-1\\] - "
         "-6.b\\([0-9]+,2147488001\\)" + note + "\n"},
        {"var i, j; i = 67108; j = 27649; b[i, j] = 1;",  // past the last element
         "\nPop :: Execution Error - Variable Index \\[67108,27649\\] out of range \\[0,-1\\] - "
         "-6.b\\([0-9]+,2147483649\\)" + note + "\n"},
        // The one element number that wraps onto 0x80000000 (the whole
        // value): out of range too, the array left alone.
        {"b[2] = 7; b[67108, 27648] = 1;",
         "\nPop :: Execution Error - Variable Index \\[67108,27648\\] out of range \\[1,-1\\] - "
         "-6.b\\([0-9]+,2147483648\\)" + note + "\n"},
        {"var i, j; b[2] = 7; i = 67108; j = 27648; r = b[i, j];",
         "\nPush :: Execution Error - Variable Index \\[67108,27648\\] out of range \\[1,-1\\] - "
         "-6.b\\([0-9]+,2147483648\\)" + note + "\n"},
        {"var i, k; b[0] = 1; for (i = 1; i < 3; i += 1) k = b[i * 100000, 2];",
         "\nPush :: Execution Error - Variable Index \\[100000,2\\] out of range \\[1,-1\\] - "
         "-6.b\\([0-9]+,3200000002\\)" + note + "\n"},
        {"b[0] = 1; r = b[-67109, 0];",
         "\nPush :: Execution Error - Variable Index \\[-67109,0\\] out of range \\[1,-1\\] - "
         "-6.b\\([0-9]+,-2147488000\\)" + note + "\n"},
        // Within int32: the plain report.
        {"b[67107, 31999] = 1; r = b[67107, 0]; b[-1, 5] = 2;",
         "\nPop :: Execution Error - Variable Index \\[0,-31995\\] out of range \\[67108,0\\] - "
         "-6.b\\([0-9]+,-31995\\)\n"},
    };
    for (const Case& k : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(k.source, &error);
        ASSERT_NE(code, nullptr) << k.source << ": " << error;
        for (bool connected : {false, true}) {
            VMHarness::Dummy()->variables->Clear();
            g_Code.debuggerAttached = connected;
            RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
            g_Code.debuggerAttached = false;
            EXPECT_TRUE(EndedWith(end, 255, k.message)) << k.source << (connected ? " (one at a time)" : "");
        }
        delete code;
    }
    VMHarness::Dummy()->variables->Clear();
}

// The accesses the out-of-range tests make, at indexes written as
// constants and at locals (setLocals sets them): reads and stores of b, in
// expressions and compound stores, and of a local g sharing b's array (the
// planned steps' registers). The handler and the holder each reports.
struct Access {
    std::string code;
    const char* handler;
    const char* holder;  // a pattern
};

std::vector<Access> Accesses(const std::string& constant, const std::string& locals, const std::string& setLocals)
{
    return {
        {"r = b[" + constant + "];", "Push", "-6\\.b"},
        {setLocals + "r = b[" + locals + "];", "Push", "-6\\.b"},
        {setLocals + "r = b[" + locals + "] * 2 + 1;", "Push", "-6\\.b"},
        {"b[" + constant + "] = 99;", "Pop", "-6\\.b"},
        {setLocals + "b[" + locals + "] = 99;", "Pop", "-6\\.b"},
        {setLocals + "r = 2; b[" + locals + "] = r * 3 + 1;", "Pop", "-6\\.b"},
        {setLocals + "b[" + locals + "] += 1;", "Push", "-6\\.b"},
        {setLocals + "g = b; r = g[" + locals + "] * 2 + 1;", "Push", "-7\\.g"},
        {setLocals + "g = b; r = 2; g[" + locals + "] = r * 3 + 1;", "Pop", "-7\\.g"},
    };
}

// Runs each access after the fixture (b[0, 0] = 3, b[0, 5] = 4 and
// b[0, 8704] = 7: b[0], b[5] and b[8704] with one index), planned and one
// instruction at a time. Each run ends with the handler's "Variable Index"
// report, report after it (a pattern from the indexes on), and leaves b as
// it was.
void ExpectOutOfRange(const std::vector<Access>& accesses, const std::string& report)
{
    const std::string fixture = "b[0, 8704] = 7; b[0, 0] = 3; b[0, 5] = 4; var i, j, r, g; ";
    int bId = Variable_AddName("b");
    for (const Access& f : accesses) {
        std::string source = fixture + f.code;
        std::string pattern = std::string("\n") + f.handler + " :: Execution Error - Variable Index " + report;
        pattern.replace(pattern.find("HOLDER"), 6, f.holder);
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << source << ": " << error;
        for (bool connected : {false, true}) {
            SCOPED_TRACE(source + (connected ? " (one at a time)" : ""));
            VMHarness::Dummy()->variables->Clear();
            g_Code.debuggerAttached = connected;
            RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
            g_Code.debuggerAttached = false;
            EXPECT_TRUE(EndedWith(end, 255, pattern));
            VMValue b{};
            ASSERT_TRUE(Variable_GetValue(VMHarness::Dummy(), bId, ARRAY_WHOLE, &b));
            ASSERT_EQ(b.Kind(), VALUE_ARRAY);
            ASSERT_EQ(b.arr->rowCount, 1);
            const VMArrayRow& r0 = b.arr->rows[0];
            ASSERT_EQ(r0.length, 8705);
            EXPECT_EQ(r0.items[0].real, 3);
            EXPECT_EQ(r0.items[5].real, 4);
            EXPECT_EQ(r0.items[8704].real, 7);
            Value_Free(&b);
        }
        delete code;
    }
    VMHarness::Dummy()->variables->Clear();
}

// The row limit's report after "Variable Index" for row and column as
// given, b's rows (one, 8705 long) and the holder.
std::string RowLimitReport(long long row, long long column)
{
    std::string at = std::to_string(row) + "," + std::to_string(column);
    return "\\[" + at + "\\] out of range \\[1," + (row == 0 ? "8705" : "-1") + "\\] - HOLDER\\([0-9]+," +
           std::to_string(row * 32000 + column) +
           "\\) - the row limit is 67108 \\(row x 32000 \\+ column must be below 2147483648\\)\n";
}

// Every row past the row limit is out of range, whatever element its
// wrapped number would name: b holds a[0, 0], a[0, 5] and a[0, 8704], where
// these rows wrap to, and a[1000000, 0] would make rows up to 60475. A read
// or a store ends the run with the row limit's report and leaves b as it
// was. The indexes as constants and in locals (the planned steps'), run
// planned and one instruction at a time; rows beyond int32 count whole.
TEST_F(WorldTest, RowsPastTheLimitAreOutOfRangeWhateverTheyWrapOnto)
{
    struct Row {
        long long row, column;
    } rows[] = {
        {67108, 27648},     // element 2147483648: the whole value's index
        {134217, 23296},    // onto b[0, 0]
        {134218, 0},        // onto b[0, 8704]
        {1000000, 0},       // onto b[60475, 28928]
        {2147483648, 5},    // its int32 is -2^31, whose product wraps to 0: b[0, 5]
        {4294967296, 5},    // its low 32 bits are 0: b[0, 5]
        {-134218, 8704},    // onto b[0, 0]
        {134218, -8704},    // onto b[0, 0]
    };
    for (const Row& k : rows) {
        std::string row = std::to_string(k.row), column = std::to_string(k.column);
        SCOPED_TRACE(row + ", " + column);
        ExpectOutOfRange(Accesses(row + ", " + column, "i, j", "i = " + row + "; j = " + column + "; "),
                         RowLimitReport(k.row, k.column));
    }
}

// A row past the limit is out of range whatever comes between it and its
// column: a column past int32 as well (both named as given), or a column
// whose code calls a script that converts a number past int32 to int32 on
// its own (a repeat count).
TEST_F(WorldTest, ARowPastTheLimitWaitsForItsColumn)
{
    std::string error;
    CCode* column = VMHarness::Compile("var k; k = 0; repeat (4294967297) k += 1; return k * 5;", &error);
    ASSERT_NE(column, nullptr) << error;
    world.AddScript(0, "scr_column", column);
    ExpectOutOfRange({{"r = b[134218, scr_column()];", "Push", "-6\\.b"},
                      {"b[134218, scr_column()] = 99;", "Pop", "-6\\.b"},
                      {"i = 134218; r = 2; b[i, scr_column()] = r * 3 + 1;", "Pop", "-6\\.b"}},
                     RowLimitReport(134218, 5));
    ExpectOutOfRange(Accesses("134218, 4294967301", "i, j", "i = 134218; j = 4294967301; "),
                     RowLimitReport(134218, 4294967301));
}

// A column that makes no element number with a row within the limit (one
// past int32, or one that takes row x 32000 + column past int32 or onto
// -2^31, the whole value's index) is out of range the same way: b is read
// or written at none of the elements it would wrap onto.
TEST_F(WorldTest, ColumnsPastTheElementNumbersAreOutOfRange)
{
    struct Column {
        long long row, column;
    } columns[] = {
        {0, 2147483648},            // its int32 is -2^31: the whole value
        {0, 4294967296},            // its low 32 bits are 0: b[0, 0]
        {0, 4294967301},            // onto b[0, 5]
        {0, 4294976000},            // onto b[0, 8704]
        {0, -4294967291},           // onto b[0, 5]
        {0, -2147483648},           // the whole value's index itself
        {-1, -2147451648},          // -32000 - 2147451648 is -2^31 too
        {1, 2147483647},            // 32000 + 2147483647 wraps to -2147451649
        {-67107, -2147483647},      // wraps to 59649, b[1, 27649]
        {67107, 4294967301},        // onto b[67107, 5], which a store would make
        {2, 1000000000000000},      // far past int32
    };
    for (const Column& k : columns) {
        std::string row = std::to_string(k.row), column = std::to_string(k.column);
        SCOPED_TRACE(row + ", " + column);
        ExpectOutOfRange(Accesses(row + ", " + column, "i, j", "i = " + row + "; j = " + column + "; "),
                         RowLimitReport(k.row, k.column));
    }
}

// One index past int32 is out of range with the report of any index outside
// the array (its row and column the index's halves, as for b[-1] or
// b[100000]), however its int32 would wrap: onto b[0], b[5], b[8704] or the
// whole value. -2^31, the whole value's index, is out of range too.
TEST_F(WorldTest, IndexesPastInt32AreOutOfRange)
{
    const long long indexes[] = {
        4294967296,            // its low 32 bits are 0: b[0]
        4294967301,            // b[5]
        4294976000,            // b[8704]
        -4294967291,           // b[5]
        2147483648,            // -2^31: the whole value
        -2147483648,           // the whole value's index itself
        1000000000000000,      // far past int32
    };
    for (long long k : indexes) {
        std::string index = std::to_string(k);
        SCOPED_TRACE(index);
        std::string report = "\\[" + std::to_string(k / 32000) + "," + std::to_string(k % 32000) +
                             "\\] out of range \\[1,-1\\] - HOLDER\\([0-9]+," + index + "\\)\n";
        ExpectOutOfRange(Accesses(index, "i", "i = " + index + "; "), report);
    }
}

// Rows up to the limit are elements; the last row ends at column 27647,
// however long its block has grown. Arrays in locals (the planned steps'
// registers) and in an instance's variable.
TEST_F(WorldTest, TheLastRowEndsWhereTheElementNumbersDo)
{
    const char* note = " - the row limit is 67108 \\(row x 32000 \\+ column must be below 2147483648\\)\n";
    struct Case {
        const char* source;
        std::string message;  // a pattern; empty: the run ends well
    } cases[] = {
        {"var g, i, j, r; i = 67108; j = 20000; g[i, j] = 1; j = 27647; g[i, j] = 2; r = g[i, j] + g[i, 20000]; "
         "if (r != 3) r = g[-1];",
         ""},
        {"var g, i, j, k; i = 67108; j = 20000; g[i, j] = 1; j = 27647; g[i, j] = 2; j = 30000; k = 2; "
         "g[i, j] = k * 3 + 1;",
         "\nPop :: Execution Error - Variable Index \\[67108,30000\\] out of range \\[67109,27648\\] - "
         "-7.g\\([0-9]+,2147486000\\)" + std::string(note)},
        {"var g, i, j, k; i = 67108; j = 20000; g[i, j] = 1; j = 27647; g[i, j] = 2; j = 30000; k = g[i, j] + 1;",
         "\nPush :: Execution Error - Variable Index \\[67108,30000\\] out of range \\[67109,27648\\] - "
         "-7.g\\([0-9]+,2147486000\\)" + std::string(note)},
        {"var i, j; i = 67108; j = 20000; b[i, j] = 1; j = 27647; b[i, j] = 2; j = 30000; b[i, j] = 3;",
         "\nPop :: Execution Error - Variable Index \\[67108,30000\\] out of range \\[67109,27648\\] - "
         "-6.b\\([0-9]+,2147486000\\)" + std::string(note)},
    };
    for (const Case& k : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(k.source, &error);
        ASSERT_NE(code, nullptr) << k.source << ": " << error;
        for (bool connected : {false, true}) {
            SCOPED_TRACE(std::string(k.source) + (connected ? " (one at a time)" : ""));
            VMHarness::Dummy()->variables->Clear();
            g_Code.debuggerAttached = connected;
            RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
            g_Code.debuggerAttached = false;
            if (k.message.empty()) EXPECT_EQ(end.status, -1) << end.output;
            else EXPECT_TRUE(EndedWith(end, 255, k.message));
        }
        delete code;
    }
    VMHarness::Dummy()->variables->Clear();
}

TEST_F(WorldTest, SetByTargetWithoutInstancesReports)
{
    for (CInstance* inst : {a, b, c, d, e}) inst->deactivated = true;
    VMValue one{};
    one.real = 1;
    EXPECT_TRUE(EndedWithText(RunUntilEnd([&] { Variable_SetByTarget(-3, x, ARRAY_WHOLE, &one); }),
                              EXIT_STATUS_RUNTIME_ERROR, "\nUnable to find any instance for object index '-3'\n"));
    EXPECT_FALSE(Variable_SetByTarget(-7, x, ARRAY_WHOLE, &one));
    VMValue out{};
    EXPECT_FALSE(Variable_GetByTarget(-3, x, ARRAY_WHOLE, &out));
    EXPECT_TRUE(g_Code.variableNotFound);
}

// Built-in variables: a read-only one and one with a setter.
double g_level = 4;
bool GV_Level(CInstance*, int, VMValue* out)
{
    Value_SetReal(out, g_level);
    return true;
}
bool SV_Level(CInstance*, int, const VMValue* v)
{
    g_level = v->real;
    return true;
}

TEST_F(WorldTest, BuiltinVariables)
{
    Variable_ClearBuiltins();
    Variable_AddBuiltin("level", GV_Level, SV_Level);
    Variable_AddBuiltin("level_ro", GV_Level, nullptr);
    EXPECT_EQ(Variable_FindBuiltin("level_ro"), 1);
    EXPECT_EQ(Variable_FindBuiltin("nothing"), -1);
    EXPECT_STREQ(Variable_BuiltinName(1), "level_ro");
    EXPECT_STREQ(Variable_BuiltinName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltinName(2), "<unknown built-in variable>");

    EXPECT_EQ(RunText("push.d 6\npop.v.d self.level\npush.v self.level_ro\nret.v\n"), "real 6");
    VMValue v{};
    v.real = 1;
    EXPECT_FALSE(Variable_SetValue(VMHarness::Dummy(), 1, ARRAY_WHOLE, &v));
    EXPECT_FALSE(Variable_SetValue(VMHarness::Dummy(), 7, ARRAY_WHOLE, &v));  // outside the table
    EXPECT_TRUE(EndedWith(RunToEnd("push.d 1\npop.v.d self.level_ro\n"), 255, "\nPop :: Execution Error - Variable set failed level_ro - read only variable\\?\n"));

    for (int i = 2; i < BUILTIN_VARIABLE_MAX; ++i) Variable_AddBuiltin("filler", GV_Level, nullptr);
    testing::internal::CaptureStdout();
    Variable_AddBuiltin("one_too_many", GV_Level, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tarnwick: INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(Variable_BuiltinCount(), BUILTIN_VARIABLE_MAX);
    Variable_ClearBuiltins();
}

TEST_F(WorldTest, GlobalsDeclaredFlagsAndSaving)
{
    EXPECT_EQ(Global_DeclaredCapacity(), 10000);
    Global_Declare(100000 + 12500);
    EXPECT_EQ(Global_DeclaredCapacity(), 13000);
    EXPECT_TRUE(Global_IsDeclared(100000 + 12500));
    EXPECT_FALSE(Global_IsDeclared(100000 + 12501));
    EXPECT_FALSE(Global_IsDeclared(5));
    Global_Declare(5);  // built-in ids are ignored
    EXPECT_FALSE(Global_IsDeclared(5));

    Global_Declare(x);
    VMValue text{};
    text.kind = VALUE_STRING;
    text.str = MEM_STRDUP("kept");
    Variable_SetGlobal(x, ARRAY_WHOLE, &text);
    Value_Free(&text);
    MemoryValueStream stream;
    ASSERT_TRUE(Globals_Save(&stream));

    Globals_Init();
    EXPECT_FALSE(Global_IsDeclared(x));
    ASSERT_TRUE(Globals_Load(&stream));
    EXPECT_TRUE(Global_IsDeclared(x));
    EXPECT_TRUE(Global_IsDeclared(100000 + 12500));
    EXPECT_EQ(Global_DeclaredCapacity(), 13000);
    EXPECT_EQ(Global("x"), "string kept");
}

}  // namespace
}  // namespace vmtest
