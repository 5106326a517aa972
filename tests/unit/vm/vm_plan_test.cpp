// Planned steps: every sequence the interpreter runs as one step leaves what
// the instructions leave one by one. Each case runs twice, planned and with a
// debugger connection standing (which runs every instruction on its own).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMPlan.h"
#include "Code/VM.h"
#include "Variable/Variable_BuiltIn.h"
#include "VMTestSupport.h"

namespace vmtest {
namespace {

class PlanTest : public VMTest {
protected:
    // Result of the code, planned (connected = false) or one instruction at
    // a time; self's variables start empty each time.
    std::string Result(CCode* code, bool connected)
    {
        if (m_reset != nullptr) m_reset();
        VMHarness::Dummy()->variables->Clear();
        Globals_Init();
        g_Code.debuggerAttached = connected;
        VMValue result{};
        VMHarness::Run(code, &result);
        g_Code.debuggerAttached = false;
        std::string text = Kinded(result);
        Value_Free(&result);
        return text;
    }

    // Runs code both ways and deletes it.
    void Check(CCode* code, const std::string& label, const char* expected)
    {
        ASSERT_NE(code, nullptr) << label;
        std::string planned = Result(code, false);
        std::string single = Result(code, true);
        delete code;
        EXPECT_EQ(planned, single) << label;
        EXPECT_EQ(planned, expected) << label;
    }

    void CheckSource(const char* source, const char* expected)
    {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        EXPECT_NE(code, nullptr) << source << ": " << error;
        if (code == nullptr) return;
        EXPECT_NE(VMPlan_Get(code->code), nullptr) << source;
        Check(code, source, expected);
    }

    // The source fails with an interpreter error, planned and one
    // instruction at a time alike.
    void CheckFailsAlike(const char* source)
    {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << error;
        RunEnd planned = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        g_Code.debuggerAttached = true;
        RunEnd single = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        g_Code.debuggerAttached = false;
        delete code;
        EXPECT_EQ(planned.status, 255) << source;
        EXPECT_EQ(planned.status, single.status) << source;
        EXPECT_EQ(planned.output, single.output) << source;
    }

    // The steps of the compiled source's plan that start at entry.
    static int Entries(const char* source, u8 entry)
    {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        EXPECT_NE(code, nullptr) << error;
        if (code == nullptr) return -1;
        VMPlan* plan = VMPlan_Get(code->code);
        int n = 0;
        for (int i = 1; plan != nullptr && i < plan->count; ++i) n += plan->steps[i].entry == entry;
        delete code;
        return n;
    }

    // Code that runs for ever ends for an interrupt asked while it runs and
    // for a spent budget.
    static void EndsForInterruptsAndBudgets(CCode* code, const char* label)
    {
        std::thread interrupter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            VM_RequestInterrupt();
        });
        RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        interrupter.join();
        VM_ClearInterrupt();
        EXPECT_TRUE(EndedWithText(end, 0, "Interrupted: the run ends")) << label << ": " << end.output;
        VM_SetInstructionBudget(10000);
        end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        VM_SetInstructionBudget(0);
        EXPECT_TRUE(EndedWithText(end, 0, "Instruction budget spent: the run ends")) << label << ": " << end.output;
    }

    void (*m_reset)() = nullptr;  // called before each run
};

struct SourceCase {
    const char* source;
    const char* expected;
};

TEST_F(PlanTest, CompiledSequencesMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        // Arithmetic into variables, loops, comparisons with the tolerance.
        {"var a, b; a = 2; b = 3; a = a + b; return a;", "real 5"},
        {"var a; a = 7; a = a - 2.5; return a;", "real 4.50"},
        {"var i, n, s; n = 5; s = 0; for (i = 0; i < n; i += 1) s += i * i; return s;", "real 30"},
        {"var i; i = 10; while (i >= 0.5) i -= 1; return i;", "real 0"},
        {"var a; a = 1; if (a == 1.000001) return 1; return 0;", "real 1"},
        {"var a; a = 1; if (a != 1.00002) return 1; return 0;", "real 1"},
        {"var a; a = 2.5; return (a < 2.6) + (a >= 2.5) * 2 + (a > 3) * 4 + (a <= 2.5) * 8;", "real 11"},
        {"var a, i; a = 0; repeat (3) { i = a; a = i + 40000; } return a;", "real 120000"},
        // Operands the steps do not take: other kinds, missing variables.
        {"var a, b; a = \"x\"; b = a + \"y\"; return b;", "string xy"},
        {"var a, b; a = t_i32(7); b = 2; a = a * b; return a;", "real 14"},
        {"var a; a = t_i64(5); a = a + 1; return a;", "int64 6"},
        {"var a, b; a = t_undef(); b = 1; return a == b;", "real 0"},
        {"var a, b; b = a + 1; return b;", "real 1"},
        {"var a, b; b = \"old\"; a = 3; b = a; return b;", "real 3"},
        {"var a, b; b = \"s\"; a = 2; b = a * 3; return b;", "real 6"},
        {"var a, b; a = \"t\"; b = a; return b;", "string t"},
        {"var a, b; a = t_array(); b = a; return b[1];", "real 2"},
        // Division, and operations on values computed on the stack.
        {"var a, b; a = 7; b = 2; a = a / b; return a;", "real 3.50"},
        {"var a; a = 7; a = a / 4; return a / 0.5;", "real 3.50"},
        {"var a, b, c; a = 2; b = 3; c = a * b + a * a; return c;", "real 10"},
        {"var a, b, c; a = 9; b = 3; c = (a - b) / (a / b); return c - (b - a) * 2;", "real 14"},
        {"var a, b, c; a = \"p\"; b = 3; c = (a + \"q\") + (a + \"r\"); return c;", "string pqpr"},
        {"var a, b, c; a = t_i32(6); b = 4; c = (a * 1) / (b * 1); return c;", "real 1.50"},
        // Conditions and indexes converted from real variables.
        {"var a, n; a = 0.5; n = 0; if (a) n += 1; a = 0.51; if (a) n += 10; a = -3; if (a) n += 100; return n;",
         "real 10"},
        {"var a, i; i = -2.7; a[0] = 4; if (t_i32(1)) return a[0] + i; return 0;", "real 1.30"},
        {"var i, n; n = 0; i = 2.9; repeat (i) n += 1; i = -1; repeat (i) n += 10; return n;", "real 2"},
        // Self and declared-global variables.
        {"x1 = 4; var b; b = x1 * 2; x1 = b; return x1;", "real 8"},
        {"globalvar gv1; gv1 = 6; var b; b = gv1 + 1; return b;", "real 7"},
        // Element reads: in range, truncated indexes, other kinds, copies.
        {"var a, i, s; for (i = 0; i < 4; i += 1) a[i] = i * 2; s = 0; for (i = 0; i < 4; i += 1) s += a[i]; return s;",
         "real 12"},
        {"var a, i; a[0] = 5; a[1] = 6; i = 1.7; return a[i];", "real 6"},
        {"var a, i; a[0] = \"s\"; i = 0; return a[i];", "string s"},
        {"var a, i; a[0] = t_i32(3); i = 0; return a[i];", "int32 3"},
        {"var a, b, i; a[0] = 1; b = a; b[0] = 2; i = 0; return a[i] * 10 + b[i];", "real 12"},
        {"var a, b, i; a[0] = 1; i = 0; b = a[i]; a[0] = 9; return b;", "real 1"},
        {"var b, i, j; b[1, 2] = 7; i = 1; j = 2; return b[i, j];", "real 7"},
        {"var a, i; a = 4; i = \"0\"; return a;", "real 4"},
        // Element writes: value kinds, shared arrays, growth, other items.
        {"var a, i; for (i = 0; i < 3; i += 1) a[i] = i + 0.5; return a[1] + a[2];", "real 4"},
        {"var a, i; a[1] = 0; i = 1; a[i] = 7; return a[i];", "real 7"},
        {"var a, i; a[1] = 0; i = 1; a[i] = 2.5; a[i] = t_i32(4); return a[i];", "int32 4"},
        {"var a, b, i; a[0] = 1; b = a; i = 0; b[i] = 5; return a[i] * 10 + b[i];", "real 15"},
        {"var a, b, i; a[0] = 1; b = a; i = 0; a[i] = 5; return a[i] * 10 + b[i];", "real 55"},
        {"var a, i; a[0] = 1; i = 3; a[i] = 4; return a[i] + a[2];", "real 4"},
        {"var a, i; for (i = 0; i < 100; i += 1) a[i] = i; return a[99] + a[50];", "real 149"},
        {"var a, i; for (i = 0; i < 5; i += 1) a[i] = 1; i = 6; a[i] = 5; i = 5; return a[i] * 100 + a[6];", "real 5"},
        {"var b, i, j; for (i = 0; i < 3; i += 1) for (j = 0; j < 9; j += 1) b[i, j] = j; return b[2, 8] + b[1, 0];",
         "real 8"},
        {"var a, i; a[0] = 1; i = 0; a[i] = \"s\"; return a[i];", "string s"},
        {"var a, i; a[0] = \"s\"; i = 0; a[i] = 2; return a[i];", "real 2"},
        {"var b, i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) b[i, j] = i * 10 + j;"
         " s = 0; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) s += b[i, j]; return s;",
         "real 99"},
        {"var b, i, j; b[2, 1] = 6; i = 1.5; j = 1; b[i, j] = 3; i = 2; return b[i, j] * 10 + b[1, 1];", "real 63"},
        {"arr1[2] = 8; var i; i = 2; return arr1[i];", "real 8"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
}

// Appends to a local's text move it onto the stack and grow it in place;
// the fast path steps aside when the text is read on the way (s += s), when
// the local holds no text, and a copy taken earlier never changes.
TEST_F(PlanTest, AppendsToTextsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var s, i; s = \"\"; for (i = 0; i < 5; i += 1) s += \"ab\"; return s;", "string ababababab"},
        {"var s, t, i; s = \"\"; for (i = 0; i < 3; i += 1) { s += \"xy\"; if (i == 1) t = s; } return t + \"|\" + s;",
         "string xyxy|xyxyxy"},
        {"var s, t; s = \"x\"; t = s; s += \"y\"; return t + \"|\" + s;", "string x|xy"},
        {"var s; s = \"ab\"; s += s; s += s; return s;", "string abababab"},
        {"var s; s = \"a\"; s = s + \"c\"; s = s + (\"d\" + \"e\"); return s;", "string acde"},
        {"var s, n; s = \"a\"; n = \"b\"; s += n + t_args(n); return s;", "string ab1:string b"},
        {"var s; s = 1; s += 2; return s;", "real 3"},
        {"var s; s = t_undef(); s = \"a\"; s += \"\"; s += \"\"; return s;", "string a"},
        {"s1 = \"p\"; s1 += \"q\"; return s1;", "string pq"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // Many appends: the text is whole.
    std::string expected(3000, 'z');
    std::string error;
    CCode* code = VMHarness::Compile("var s, i; s = \"\"; for (i = 0; i < 3000; i += 1) s += \"z\"; return s;", &error);
    Check(code, "3000 appends", ("string " + expected).c_str());
    // Under a budget every instruction runs on its own, the text still moving:
    // a copy on each read and store made the appends quadratic (2 GB copied
    // here, where 2 MB of text is built).
    VM_SetInstructionBudget(1000000);
    for (const SourceCase& c : cases) {
        CCode* budgeted = VMHarness::Compile(c.source, &error);
        ASSERT_NE(budgeted, nullptr) << c.source << ": " << error;
        EXPECT_EQ(Result(budgeted, false), c.expected) << c.source << " under a budget";
        delete budgeted;
    }
    std::string piece(2000, 'q');
    std::string source = "var s, i; s = \"\"; for (i = 0; i < 1000; i += 1) s += \"" + piece + "\"; return s;";
    CCode* big = VMHarness::Compile(source.c_str(), &error);
    ASSERT_NE(big, nullptr) << error;
    s64 before = MemoryManager::AllocatedBytes();
    std::string text = Result(big, false);
    s64 allocated = MemoryManager::AllocatedBytes() - before;
    VM_SetInstructionBudget(0);
    delete big;
    EXPECT_EQ(text.size(), std::string("string ").size() + piece.size() * 1000);
    EXPECT_LT(allocated, 50 << 20) << "bytes allocated for 1000 appends under a budget";
}

// Locals are reached through the frame's slots once they exist: before
// that (a read of a local not yet written, one an element write made), and
// for values the steps do not take, the ordinary path runs.
TEST_F(PlanTest, LocalsInSlotsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var a, s; s = 0; a = 2; repeat (3) { s += a; a = a * 2; } return s;", "real 14"},
        {"var a, b; b = a + 1; a = 5; b = b + a; return b;", "real 6"},
        {"var a, b, i; i = 0; a[i] = 3; b = a[i] + 1; a[1] = b; return a[1] * 10 + a[0];", "real 43"},
        {"var a, b; a = 1; b = a + 1; a = \"t\"; a = a + \"u\"; a = 2; return b + a;", "real 4"},
        {"var a, b; a = t_i32(3); b = 1; b = a + b; a = 2; b = a + b; return b;", "real 6"},
        {"x1 = 5; var b; b = x1 * 2; var x1; x1 = 3; x1 = x1 + b; return x1;", "real 13"},
        {"var i, n; n = 0; while (i < 3) { i += 1; n += 2; } return n * 10 + i;", "real 63"},
        {"var a, b, n; a = t_i32(0); b = 3; n = 0; while (a < b) { a += 1; n += 1; } return a * 10 + n;", "real 33"},
        {"var a, b, n; a = 0; b = 3; n = 0; while (a < b) { a += 1; if (a == 2) b = t_i32(4); n = n + a; } return n;",
         "real 10"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
}

// Each script call has its own locals: a caller's local is reached through
// its own slot again after the call returns, however deep the calls went.
TEST_F(PlanTest, EachCallHasItsOwnLocalSlots)
{
    // (The script's name is known before its code is compiled.)
    world.AddScript(0, "scr_rec", Code("push.e 0\nconv.i.v\nret.v\n"));
    std::string error;
    CCode* script = VMHarness::Compile(
        "var k, j, n; n = t_slot(0); k = n * 10; j = k; if (n > 0) k += scr_rec(n - 1); return k + j - j;", &error);
    ASSERT_NE(script, nullptr) << error;
    world.AddScript(0, "scr_rec", script);
    CheckSource("var k, j; k = 1; j = 2; k = k + scr_rec(3); return k * 10 + j;", "real 612");
    // Deeper than the frames made at the start.
    CheckSource("var k; k = 1; k = k + scr_rec(40); return k;", "real 8201");
}

// A call's arguments fill the slots it gives and clear the rest; the
// caller's slots and count are back after the call, at every depth, and
// recursion deep enough to grow the stack many times comes back whole.
TEST_F(PlanTest, ScriptCallsKeepEachCallersArguments)
{
    world.AddScript(0, "scr_r", Code("push.e 0\nconv.i.v\nret.v\n"));
    world.AddScript(1, "scr_depth", Code("push.e 0\nconv.i.v\nret.v\n"));
    std::string error;
    // scr_r(n [, extra]): the sum of each call's slot 1 and count (a call
    // with one argument between calls with two), a million more where a
    // caller's slot 1 and count differ after its call.
    CCode* r = VMHarness::Compile("var n, k, e; n = t_slot(0); e = t_slot(1) + t_argc() * 10; if (n <= 0) return e;"
                                  " if (n == 2) k = scr_r(n - 1); else k = scr_r(n - 1, n * 100);"
                                  " return k + e + (t_slot(1) + t_argc() * 10 != e) * 1000000;",
                                  &error);
    ASSERT_NE(r, nullptr) << error;
    world.AddScript(0, "scr_r", r);
    CCode* depth =
        VMHarness::Compile("var n; n = t_slot(0); if (n <= 0) return 0; return 1 + scr_depth(n - 1);", &error);
    ASSERT_NE(depth, nullptr) << error;
    world.AddScript(1, "scr_depth", depth);
    CheckSource("var a; a = 3; a = a + 0; return scr_r(a, 5);", "real 475");
    CheckSource("var a; a = 5000; a = a + 0; return scr_depth(a) + t_argc();", "real 5000");
}

// A script whose code cannot reach its locals enters no local frame; code
// that can (a local named in a word, a target taken from the stack, a push
// hidden in another instruction's operand that a branch lands in) enters one
// as before. Callers' locals are whole after calls of either kind, however
// they nest, and errors deep in such calls unwind to frames that still work.
TEST_F(PlanTest, ScriptsThatCannotReachLocalsEnterNoLocalFrame)
{
    Variable_InitBuiltins();
    int q = Variable_FindOrAddId("q");
    char hidden[160];
    // b +2 | push.d whose operand is "push.v lvar.q" | ret.v
    std::snprintf(hidden, sizeof hidden, "b +2\nword 0x%08X 0x%08X 0x%08X\nret.v\n", VM_Word(VMB_PUSH, 0, VMT_DOUBLE, 0),
                  VM_Word(VMB_PUSH, 0, VMT_VARIABLE, (u32)VMTARGET_LOCAL_OR_SELF),
                  VMREF_WHOLE | VMREF_IMMEDIATE_TARGET | (u32)q);
    const struct {
        const char* name;
        const char* text;  // source, or byte code when it starts with a mnemonic
        bool assembled;
        bool reachesNoLocals;
    } scripts[] = {
        {"scr_plain", "if (argument0 <= 0) return q; return argument0 * 2 + scr_loc(argument0 - 1);", false, true},
        {"scr_loc", "var k; k = argument0; if (k <= 0) return scr_plain(k) * 100; k += scr_plain(k - 1); return k;",
         false, false},
        {"scr_glob", "push.d 5\nconv.d.v\npop.v.v global.g\npush.v global.g\npush.v gvar.q\nadd.v.v\nret.v\n", true,
         true},
        {"scr_stack", "push.d 3\nconv.d.v\npush.e -7\npop.v.v stack.q\npush.e -7\npush.v stack.q\nret.v\n", true,
         false},
        {"scr_lvar", "push.v lvar.q\nret.v\n", true, false},
        {"scr_hidden", hidden, true, false},
        {"scr_deep", "if (argument0 <= 0) return t_undef() + 1; return scr_deep(argument0 - 1);", false, true},
    };
    int index = 0;
    for (const auto& script : scripts) world.AddScript(index++, script.name, Code("push.e 0\nconv.i.v\nret.v\n"));
    index = 0;
    for (const auto& script : scripts) {
        std::string error;
        CCode* code = script.assembled ? Code(script.text, script.name)
                                       : VMHarness::Compile(script.text, &error, false, script.name);
        ASSERT_NE(code, nullptr) << script.name << ": " << error;
        const VMPlan* plan = VMPlan_Get(code->code);
        ASSERT_NE(plan, nullptr) << script.name;
        EXPECT_EQ(plan->reachesNoLocals, script.reachesNoLocals) << script.name;
        world.AddScript(index++, script.name, code);
    }
    // q of self is 7 (the locals of a frame hide it where they hold it).
    const SourceCase cases[] = {
        {"var a, b; a = 1; q = 7; b = scr_plain(5); return a * 1000 + b;", "real 1724"},
        {"var a, b; a = 2; q = 7; b = scr_loc(6); return a * 10000 + b + a;", "real 20732"},
        {"var a; a = 4; q = 7; return scr_glob() * 100 + a;", "real 1204"},
        {"var a; a = 4; q = 7; return scr_stack() * 100 + a + q * 10;", "real 374"},
        {"var a; a = 4; q = 7; return scr_lvar() * 100 + a;", "real 704"},
        {"var a; a = 4; q = 7; return scr_hidden() * 100 + a;", "real 704"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // An error deep in calls without frames: the same report both ways, and
    // the next run's locals and calls work.
    std::string error;
    CCode* failing = VMHarness::Compile("var a; a = 1; return scr_loc(1) + scr_deep(4) + a;", &error);
    ASSERT_NE(failing, nullptr) << error;
    RunEnd ends[2];
    for (int connected = 0; connected < 2; ++connected) {
        g_Code.debuggerAttached = connected != 0;
        ends[connected] = RunUntilEnd([&] { VMHarness::RunOn(VMHarness::Dummy(), failing, nullptr); });
        g_Code.debuggerAttached = false;
    }
    delete failing;
    EXPECT_TRUE(EndedWithText(ends[0], 255, "\nundefined value\n at scr_deep")) << ends[0].output;
    EXPECT_EQ(ends[0].status, ends[1].status);
    EXPECT_EQ(ends[0].output, ends[1].output);
    CheckSource("var a, b; a = 3; q = 7; b = scr_loc(4); return a * 10000 + b;", "real 30714");
    Variable_ClearBuiltins();
}

// A script replaced while calls of it run (here by its deepest call) stays
// alive until the last of them returns, however the calls nest: each
// returns through its code, and the calls made after the change run the new
// one.
TEST_F(PlanTest, ScriptsReplacedWhileTheirCallsRunLiveUntilTheLastReturns)
{
    Variable_InitBuiltins();
    static FakeWorld* replacing;
    replacing = &world;
    Builtin_Register("t_replace", [](VMValue*, CInstance*, CInstance*, int, VMValue*) {
        replacing->AddScript(0, "scr_rr", Code("push.d 100\nconv.d.v\nret.v\n", "scr_rr"));
    }, 0);
    const SourceCase cases[] = {
        {"return scr_rr(3);", "real 35"},
        {"return scr_rr(2) * 1000 + scr_rr(2);", "real 25100"},
        {"var a; a = 2; a = scr_rr(a) + scr_rr(a); return a;", "real 125"},
    };
    for (const SourceCase& c : cases) {
        for (int connected = 0; connected < 2; ++connected) {
            world.AddScript(0, "scr_rr", Code("push.e 0\nconv.i.v\nret.v\n"));
            std::string error;
            CCode* script = VMHarness::Compile(
                "if (argument0 <= 0) { t_replace(); return 5; } return scr_rr(argument0 - 1) + scr_rr(-1) * 0 + 10;",
                &error, false, "scr_rr");
            ASSERT_NE(script, nullptr) << error;
            world.AddScript(0, "scr_rr", script);
            CCode* code = VMHarness::Compile(c.source, &error);
            ASSERT_NE(code, nullptr) << error;
            EXPECT_EQ(Result(code, connected != 0), c.expected) << c.source << (connected ? " connected" : "");
            delete code;
        }
    }
    Variable_ClearBuiltins();
}

// Script calls run as steps of their own and argumentN is read from its
// slot: values, arguments not given, argument arrays, recursion, and errors
// deep in calls with their stacks, as one instruction at a time gives them.
TEST_F(PlanTest, ScriptCallsAndArgumentReadsMatchTheOrdinaryPath)
{
    Variable_InitBuiltins();
    const struct {
        const char* name;
        const char* source;
    } scripts[] = {
        {"scr_fib", "if (argument0 < 2) return argument0; return scr_fib(argument0 - 1) + scr_fib(argument0 - 2);"},
        {"scr_pair", "return argument0 * 10 + argument1;"},
        {"scr_down", "if (argument0 <= 0) return 0; return scr_down(argument0 - 1) + 1;"},
        {"scr_sign", "if (argument0 < 0) return -1; if (argument0 > 0) return 1; return argument0 - 1;"},
        {"scr_arr", "argument0[0] = 5; return argument0[0] + argument0[1] * 10 + argument1;"},
        {"scr_fail", "if (argument0 <= 0) return t_undef() + 1; return scr_fail(argument0 - 1);"},
        {"scr_self", "return argument0 + 1;"},
        // Arguments read after calls deep enough to move the stack, and
        // slots written past the count.
        {"scr_sum", "if (argument0 <= 0) return 0; return scr_sum(argument0 - 1) + argument0;"},
        {"scr_past", "argument2 = argument0 * 3; if (argument0 <= 0) return argument1;"
                     " return scr_past(argument0 - 1) + argument2 + argument1 * 1000;"},
        {"scr_text", "if (argument0 <= 0) return argument1; return scr_text(argument0 - 1, argument1 + \"b\") + argument1;"},
        // Computed first arguments that go straight into the call's
        // slots, with arguments pushed before them, and one before a call
        // that takes none.
        {"scr_three", "if (argument0 <= 0) return argument1 * 10 + argument2;"
                      " return scr_three(argument0 - 1, argument1 + 1, argument2 * 2);"},
        {"scr_zero", "return 7;"},
        {"scr_late", "if (argument1 <= 0) return argument0; return scr_late(scr_zero() + argument0, argument1 - 1);"},
        // Each comparison of an argument, within the tolerance too.
        {"scr_cmp", "if (argument0 == 3) return 1; if (argument0 != 4) { if (argument0 >= 5) return 2;"
                    " if (argument0 > 1.5) return 6; return 3; } if (!(argument0 <= 4)) return 4; return 5;"},
    };
    // (A script's name is known before its code is compiled.)
    int index = 0;
    for (const auto& script : scripts) world.AddScript(index++, script.name, Code("push.e 0\nconv.i.v\nret.v\n"));
    index = 0;
    for (const auto& script : scripts) {
        std::string error;
        CCode* code = VMHarness::Compile(script.source, &error, false, script.name);
        ASSERT_NE(code, nullptr) << script.name << ": " << error;
        world.AddScript(index++, script.name, code);
        if (index > 1) continue;
        // scr_fib's calls, returns and argument reads are steps of their own.
        const VMPlan* plan = VMPlan_Get(code->code);
        ASSERT_NE(plan, nullptr);
        int entries[PLAN_KIND_COUNT] = {};
        for (int i = 1; i < plan->count; ++i) ++entries[plan->steps[i].entry];
        EXPECT_EQ(entries[PLAN_CALL], 2);
        EXPECT_EQ(entries[PLAN_RET], 2);
        EXPECT_EQ(entries[PLAN_ARG_COMPARE_JUMP], 1);
        EXPECT_EQ(entries[PLAN_ARG_ARITH], 2);
    }
    const SourceCase cases[] = {
        {"return scr_fib(15);", "real 610"},
        {"return scr_down(3000);", "real 3000"},
        // argument1 not given reads as the cleared slot, after a call that gave it.
        {"return scr_pair(7, 2) * 1000 + scr_pair(3);", "real 72030"},
        {"var a; a[0] = 1; a[1] = 2; return scr_arr(a, 300) * 10 + a[0];", "real 3251"},
        // Arguments the steps leave to the ordinary path.
        {"return scr_fib(t_i32(12));", "int32 144"},
        {"return scr_pair(t_i64(9007199254740992) + 1);", "real 90071992547409936"},
        {"return scr_sign(-0.5) * 10 + scr_sign(0);", "real -11"},
        {"return scr_sum(3000);", "real 4501500"},
        {"return scr_past(2000) + scr_pair(1);", "real 6003010"},
        {"return scr_text(3, \"a\");", "string abbbabbaba"},
        {"return scr_three(3, 1, 1) + scr_three(0, 2, 5) * 1000;", "real 25048"},
        {"return scr_late(0, 3);", "real 21"},
        // A value the top level returns after calls.
        {"return scr_pair(1, 2) - 2 * scr_pair(2, 1);", "real -30"},
        {"return scr_cmp(3) + scr_cmp(6) * 10 + scr_cmp(1) * 100 + scr_cmp(4) * 1000 + scr_cmp(3.000000001) * 10000"
         " + scr_cmp(4.5) * 100000 + scr_cmp(2) * 1000000 + scr_cmp(4.000000001) * 10000000;",
         "real 56615321"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // NaN compares false both ways.
    Check(Code("push.d 0\nconv.d.v\npush.d 0\nconv.d.v\nmul.v.v\npush.d 1e400\nconv.d.v\nmul.v.v\n"
               "call scr_sign, 1\nret.v\n"),
          "NaN", "real NaN");
    // Errors, three calls deep and in a text argument: the same report and
    // stack both ways.
    const struct {
        const char* source;
        const char* message;
        size_t callers;
    } failures[] = {
        {"return scr_fail(3);", "\nundefined value\n at scr_fail", 4},
        {"return scr_sign(\"a\") + 1;", "\nDoSet :: Invalid comparison type\n", 1},
        {"return scr_pair(\"a\", 1);", "\nDoMul :: Execution Error\n", 1},
        {"return scr_fib(t_undef());", "\nundefined value\n at scr_fib", 1},
        {"return scr_self(4);", "\nPush :: Execution Error - Variable Get -6.argument0", 1},
    };
    for (const auto& f : failures) {
        std::string error;
        CCode* failing = VMHarness::Compile(f.source, &error);
        ASSERT_NE(failing, nullptr) << error;
        // (Without a self, argumentN fails as its getter fails.)
        CInstance* self = std::strstr(f.source, "scr_self") != nullptr ? nullptr : VMHarness::Dummy();
        RunEnd ends[2];
        for (int connected = 0; connected < 2; ++connected) {
            g_Code.debuggerAttached = connected != 0;
            ends[connected] = RunUntilEnd([&] { VMHarness::RunOn(self, failing, nullptr); });
            g_Code.debuggerAttached = false;
        }
        delete failing;
        EXPECT_TRUE(EndedWithText(ends[0], 255, f.message)) << f.source;
        EXPECT_EQ(ends[0].status, ends[1].status) << f.source;
        EXPECT_EQ(ends[0].output, ends[1].output) << f.source;
        size_t callers = 0;
        for (size_t at = ends[0].output.find("called from"); at != std::string::npos;
             at = ends[0].output.find("called from", at + 1))
            ++callers;
        EXPECT_EQ(callers, f.callers) << ends[0].output;
    }
    Variable_ClearBuiltins();
}

// div, mod on whole numbers compute in integers; anything else (fractions,
// NaN, past 2^53, int32 operands) takes the ordinary path with its results.
TEST_F(PlanTest, WholeNumberOperatorsMatchTheOrdinaryPath)
{
    struct Operands {
        const char* a;
        const char* b;
        const char* mod;
        const char* div;
    };
    const Operands table[] = {
        {"7", "3", "1", "2"},
        {"-7", "3", "-1", "-2"},
        {"7", "-3", "1", "-2"},
        {"-7", "-3", "-1", "2"},
        {"-6", "3", "0", "-2"},
        {"7.5", "2", "1.50", "3"},
        {"7", "2.5", "2", "3"},
        {"9007199254740992 * 4 + 8", "3", "1", "12009599006321324"},
        {"1; repeat (1100) a = a * 2; a = a - a", "3", "NaN", "0"},  // NaN
        {"t_i32(-9)", "4", "-1", "-2"},
    };
    // The variable with a variable and with a constant, then the value on
    // the stack with either. An int32 with the constant stays an int32.
    const char* const forms[] = {
        "var a, b, r; a = %A%; b = %B%; r = a %OP% b; return r;",
        "var a, r; a = %A%; r = a %OP% %B%; return r;",
        "var a, b, r; a = %A%; b = %B%; r = (a * 1) %OP% b; return r;",
        "var a, r; a = %A%; r = 0; r += (a * 1) %OP% %B%; return r;",
    };
    auto fill = [](std::string text, const char* key, const std::string& value) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::strlen(key), value);
        return text;
    };
    for (const Operands& o : table) {
        for (const char* form : forms) {
            for (const char* op : {"mod", "div"}) {
                bool int32 = std::strncmp(o.a, "t_i32", 5) == 0 && form == forms[1];
                std::string expected = std::string(int32 ? "int32 " : "real ") + (op[0] == 'm' ? o.mod : o.div);
                std::string source = fill(fill(fill(form, "%A%", o.a), "%B%", o.b), "%OP%", op);
                CheckSource(source.c_str(), expected.c_str());
            }
        }
    }
    // A zero divisor is reported as the instruction reports it.
    const char* const zero[][2] = {
        {"var a, b; a = 5; b = 0; a = a mod b;", "\nDoMod :: Divide by zero\n"},
        {"var a; a = 5; a = (a * 1) mod 0;", "\nDoMod :: Divide by zero\n"},
        {"var a, b; a = 5; b = 0; a = a div b;", "\nDoRem :: Divide by zero\n"},
        {"var a; a = 5; a = (a * 1) div 0;", "\nDoRem :: Divide by zero\n"},
    };
    for (const auto& z : zero) {
        std::string error;
        CCode* code = VMHarness::Compile(z[0], &error);
        ASSERT_NE(code, nullptr) << error;
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] { VMHarness::Run(code, nullptr); }), 255, z[1])) << z[0];
        delete code;
    }
}

// Expressions of two operations or more over locals and constants run in
// registers; a leaf of another kind, a missing local, a fraction or a value
// past 2^53 under a whole-number operator, a destination holding a text, and
// a division by zero send the whole expression back to the ordinary path.
TEST_F(PlanTest, ExpressionsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var i, s; s = 0; for (i = 0; i < 20; i += 1) s += i * 2 mod 7; return s;", "real 58"},
        {"var a, b, c, r; a = 2; b = 3; c = 4; r = a * (b + c * (a - b)); return r;", "real -2"},
        {"var a, r; a = 12; r = 0; r = (a & 10) | 5 ^ 1; return r;", "real 12"},
        {"var a, r; a = 7; r = 0; r = a div 2 + a / 2; return r;", "real 6.50"},
        {"var a, r; a = 3; r = a * a * a - a; return r;", "real 24"},
        // A product added or taken away is rounded before the sum: with
        // x = 1 + 2^-30 and y = 1 - 2^-30, x * y rounds to 1 (one rounding
        // of the whole, as a fused multiply-add makes it, leaves -2^-60).
        {"var e, x, y, z, r; e = 1; repeat (30) e = e / 2; x = 1 + e; y = 1 - e; z = -1; r = z + x * y;"
         " return r / e / e;",
         "real 0"},
        {"var e, x, y, z, r; e = 1; repeat (30) e = e / 2; x = 1 + e; y = 1 - e; z = 1; r = z - x * y;"
         " return r / e / e;",
         "real 0"},
        {"var e, x, z, r; e = 1; repeat (30) e = e / 2; x = 1 + e; z = -1; r = z + x * 0.999999999068677425384521484375;"
         " return r / e / e;",
         "real 0"},
        {"var e, x, y, s, i; e = 1; repeat (30) e = e / 2; x = 1 + e; y = 1 - e; s = -3;"
         " for (i = 0; i < 3; i += 1) s = s + x * y; return s / e / e;",
         "real 0"},
        {"var a, b, c, d, r; a = 2; b = 3; c = 5; d = 7; r = a * b + c * d - a * d; return r;", "real 27"},
        {"var a, b, c, d, e, f, g, h, k, r; a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7; h = 8; k = 9;"
         " r = a + b + c + d + e + f + g + h + k; return r;",
         "real 45"},
        // Leaves of other kinds, locals not made yet, a text in the destination.
        {"var a, b; a = t_i32(5); b = 0; b = a * 2 + 1; return b;", "int32 11"},
        {"var a, b; a = t_i64(5); b = 0; b = a * 2 + 1; return b;", "int64 11"},
        {"var a, b; b = a * 2 + 1; return b;", "real 1"},
        {"var a, b; a = 3; b = a * 2 + 1; return b;", "real 7"},
        {"var a, b; a = 2; b = \"s\"; b = a * 3 + 1; return b;", "real 7"},
        // Whole-number operators past 2^53, on NaN and on fractions.
        {"var a, r; a = 9007199254740992 * 4 + 8; r = 0; r = a mod 3 + 1; return r;", "real 2"},
        {"var a, r; a = 1; repeat (1100) a = a * 2; a = a - a; r = 0; r = a mod 3 * 2; return r;", "real NaN"},
        {"var a, r; a = 7.5; r = 0; r = a mod 2 * 2; return r;", "real 3"},
        {"var a, r; a = -6; r = 0; r = a mod 3 * 1; return r;", "real 0"},
        // Kinds changing in a loop: each pass takes the path its values need.
        {"var i, s, a; s = 0; a = 1; for (i = 0; i < 6; i += 1) { s = s + a * 2 + i; if (i == 2) a = t_i32(3);"
         " if (i == 4) a = 0.5; } return s;",
         "real 34"},
        {"var i, s, a; s = 0; a = 1; for (i = 0; i < 4; i += 1) { s = s + a * 2 mod 5; a = a + 0.25; } return s;",
         "real 11"},
        // Texts: the append still moves the text and grows it in place.
        {"var s, t; s = \"a\"; t = \"b\"; s = s + t + t; return s;", "string abb"},
        {"var s, t, i; s = \"\"; t = \"x\"; for (i = 0; i < 4; i += 1) s = s + t + t; return s;",
         "string xxxxxxxx"},
        // Expressions that end in a comparison and its branch.
        {"var i, n; n = 0; for (i = 0; i < 10; i += 1) if (i mod 3 == 0) n += 1; return n;", "real 4"},
        {"var a; a = 0.1; if (a * 3 - 0.3 == 0) return 1; return 0;", "real 1"},
        {"var i; i = 0; do { i += 1; } until (i * 2 + 1 >= 9); return i;", "real 4"},
        {"var i, a, n; n = 0; a = 1; for (i = 0; i < 5; i += 1) { if (a * 2 - 1 > 2) n += 1; if (i == 1) a = t_i32(4);"
         " } return n;",
         "real 3"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // The loop's sum is one planned expression.
    EXPECT_EQ(Entries("var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i * 2 mod 7; return s;", PLAN_EXPR), 1);
    // Errors inside an expression are reported by their instructions.
    std::string error;
    CCode* code;
    const char* const failing[][2] = {
        {"var a, b; a = 1; b = 0; a = a * 2 / b;", "\nDoDiv :: Divide by zero\n"},
        {"var a, b; a = t_undef(); b = 0; b = a * 2 + 1;", "\nundefined value\n"},
    };
    for (const auto& f : failing) {
        code = VMHarness::Compile(f[0], &error);
        ASSERT_NE(code, nullptr) << error;
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] { VMHarness::Run(code, nullptr); }), 255, f[1])) << f[0];
        delete code;
    }
}

// Expressions that read elements of arrays at indexes held in locals, or
// store into one, run in registers; anything else steps aside to the
// instructions: elements of other kinds, indexes out of range, arrays made
// or grown by the write, shared arrays, rows not made yet, instance
// variables holding the array.
TEST_F(PlanTest, ElementsInExpressionsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        // Reads into locals, with and without operations; the same element twice.
        {"var a, i, j, x; a[0] = 1.5; a[1] = 4; i = 0; j = 1; x = a[i] - a[j]; return x;", "real -2.50"},
        {"var a, i, x; a[0] = 2; a[1] = 3; i = 1.9; x = a[i]; return x;", "real 3"},
        {"var a, i, x; a[2] = 3; i = 2; x = a[i] * a[i] + 1; return x;", "real 10"},
        {"var a, i; a[0] = 1; a[1] = 7; i = 1; i = a[i] * 1; return i;", "real 7"},
        // Updates of an element by itself and by others, into one array or two.
        {"var a, i, j, d; for (i = 0; i < 3; i += 1) a[i] = i; i = 1; j = 2; d = 0.5; a[i] += a[j] * d; return a[1];",
         "real 2"},
        {"var v, p, i, dt; for (i = 0; i < 4; i += 1) { v[i] = i; p[i] = 10; } dt = 2;"
         " for (i = 0; i < 4; i += 1) p[i] += dt * v[i]; return p[3] * 100 + p[0];",
         "real 1610"},
        {"var a, i, s; for (i = 0; i < 10; i += 1) a[i] = i; s = 0; for (i = 0; i < 10; i += 1) s += a[i]; return s;",
         "real 45"},
        // Comparisons of elements and their branches.
        {"var a, i, n; for (i = 0; i < 6; i += 1) a[i] = i mod 3; n = 0; for (i = 0; i < 6; i += 1) if (a[i] < 1) n += 1;"
         " return n;",
         "real 2"},
        // Elements of other kinds: texts, whole numbers, undefined.
        {"var a, i, x; a[0] = \"s\"; i = 0; x = a[i] + \"t\"; return x;", "string st"},
        {"var a, i, x; a[0] = t_i32(4); i = 0; x = a[i] * 2; return x;", "int32 8"},
        {"var a, i, x; a[0] = t_i64(4); i = 0; x = a[i] + 1; return x;", "int64 5"},
        {"var a, i, x; a[0] = 1; a[0] = t_undef(); a[1] = 2; i = 1; x = a[i] * 2; return x;", "real 4"},
        {"var a, i, x; a[0] = \"s\"; i = 0; x = 2; a[i] = x * 3; return a[i];", "real 6"},
        {"var a, i, x; a[0] = 1; i = 0; x = \"u\"; a[i] = x; return a[i];", "string u"},
        // Indexes of other kinds and truncated ones.
        {"var a, i, x; a[0] = 5; a[1] = 6; i = t_i32(1); x = a[i] + 1; return x;", "real 7"},
        {"var a, i, x; a[0] = 5; a[1] = 6; i = -0.5; x = a[i] + 1; return x;", "real 6"},
        // Writes that make the array, grow it, or fall in a shared array.
        {"var a, i, x; i = 2; x = 3; a[i] = x * 2; return a[2] + a[0];", "real 6"},
        {"var a, i, x; a[0] = 1; i = 5; x = 2; a[i] = x + 1; return a[5] * 10 + a[3];", "real 30"},
        {"var a, i, x; for (i = 0; i < 200; i += 1) a[i] = i; x = 0; for (i = 0; i < 200; i += 1) x += a[i]; return x;",
         "real 19900"},
        {"var a, b, i, x; a[0] = 1; b = a; i = 0; x = 4; b[i] = x + 1; return a[0] * 10 + b[0];", "real 15"},
        {"var a, b, i, x; a[0] = 1; b = a; i = 0; x = 4; a[i] = x + 1; return a[0] * 10 + b[0];", "real 55"},
        // An element read and stored by one expression: in place for the
        // array's owner, a copy for another holder.
        {"var a, b, i, x; a[0] = 1; b = a; i = 0; x = 4; a[i] += x * 1; return a[0] * 10 + b[0];", "real 55"},
        {"var a, b, i, x; a[0] = 1; b = a; i = 0; x = 4; b[i] += x * 1; return a[0] * 10 + b[0];", "real 15"},
        {"var a, b, i, x; a[0] = 1; b = a; i = 0; x = 4; b[i] = b[i] * x - 1; b[i] = b[i] * x - 1;"
         " return a[0] * 100 + b[0];",
         "real 111"},
        // Two dimensions: rows made by the write, reads across rows.
        {"var b, i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) b[i, j] = i * 10 + j; s = 0;"
         " for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) s += b[i, j]; return s;",
         "real 138"},
        {"var b, i, j, x; b[0, 0] = 1; i = 2; j = 1; x = 5; b[i, j] = x * 2; return b[2, 1] + b[2, 0];", "real 10"},
        // Second indexes past a row's end or below 0 reach into the rows
        // around, as the element number they make does.
        {"var b, i, j, x; b[1, 8000] = 5; i = 0; j = 40000; x = b[i, j] + 1; return x;", "real 6"},
        {"var b, i, j, x; b[1, 8000] = 5; i = 0; j = 40000; x = 2; b[i, j] = x * 3; return b[1, 8000];", "real 6"},
        {"var b, i, j, x; b[0, 31999] = 4; i = 1; j = -1; x = b[i, j] + 1; return x;", "real 5"},
        // An instance variable holding the array.
        {"var i, x; arr2[0] = 3; arr2[1] = 4; i = 1; x = 2; arr2[i] += arr2[i - 1] * x; x = arr2[i] + 0; return x;",
         "real 10"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // Reads, updates and stores of elements are planned expressions.
    EXPECT_EQ(Entries("var a, v, i, j, d, x; x = a[i] - a[j]; a[i] += v[j] * d; a[i] = x; x = a[i, j] + 1;", PLAN_EXPR),
              4);
    // Indexes out of range are reported by the instructions, both ways.
    const char* const failing[] = {
        "var a, i, x; a[0] = 1; i = 3; x = a[i] * 2;",
        "var a, i, x; a[0] = 1; i = -1; x = a[i] + 1;",
        "var a, i, x; a[0] = 1; i = -1; x = 2; a[i] = x * 2;",
        "var b, i, j, x; b[0, 0] = 1; i = 1; j = 0; x = b[i, j] + 1;",
    };
    for (const char* f : failing) CheckFailsAlike(f);
}

// A loop whose body is one expression over elements runs in registers too,
// the elements read again and the element stored at each pass; a pass that
// meets what the instructions must take (an array to make or grow past its
// block, an element of another kind, a shared array) goes on the ordinary
// way from that pass, with what the passes before it did kept.
TEST_F(PlanTest, LoopsOverElementsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var a, i, n, s; n = 1000; for (i = 0; i < n; i += 1) a[i] = i; s = 0; for (i = 0; i < n; i += 1) s += a[i];"
         " return s * 10000 + i;",
         "real 4995001000"},
        {"var a, i, s; for (i = 0; i < 6; i += 1) a[i] = i; a[3] = \"s\"; for (i = 0; i < 6; i += 1) a[i] = i * 2;"
         " s = 0; for (i = 0; i < 6; i += 1) s += a[i]; return s;",
         "real 30"},
        {"var a, i, s; for (i = 0; i < 3; i += 1) a[i] = \"ab\"; s = \"\"; for (i = 0; i < 3; i += 1) s += a[i];"
         " return s;",
         "string ababab"},
        {"var a, i, s; for (i = 0; i < 6; i += 1) a[i] = i; a[3] = t_i32(30); s = 0; for (i = 0; i < 6; i += 1) s += a[i];"
         " return s;",
         "real 42"},
        {"var a, b, i, k; for (i = 0; i < 5; i += 1) a[i] = 1; b = a; k = 3; for (i = 0; i < 5; i += 1) b[i] = a[i] * k;"
         " return a[4] * 10 + b[4];",
         "real 13"},
        {"var a, i, j; for (i = 0; i < 8; i += 1) a[i] = 1; j = 1; for (i = 1; i < 8; i += 1) a[i] = a[j] * 2;"
         " return a[7] * 1000 + a[2];",
         "real 4004"},
        {"var a, i; a[0] = 1; for (i = 1; i < 10; i += 1) a[i] = a[0] + i; return a[9];", "real 10"},
        {"var a, b, i, k; for (i = 0; i < 5; i += 1) a[i] = i; b = a; k = 3; for (i = 0; i < 5; i += 1) b[i] = b[i] * k + 1;"
         " for (i = 0; i < 5; i += 1) b[i] = b[i] * k + 1; return a[4] * 1000 + b[4] * 10 + b[0];",
         "real 4404"},
        {"var b, i, j, x; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) b[i, j] = i + j; x = 2;"
         " j = 2; for (i = 0; i < 3; i += 1) b[i, j] = b[i, j] * x; return b[2, 2] * 100 + b[0, 2] * 10 + b[2, 1];",
         "real 843"},
        {"var b, i, j, s; for (i = 0; i < 4; i += 1) for (j = 0; j < 5; j += 1) b[i, j] = i * j; s = 0;"
         " for (i = 0; i < 4; i += 1) for (j = 0; j < 5; j += 1) s += b[i, j]; return s;",
         "real 60"},
        // Second indexes that reach past a row into the next, read and stored.
        {"var b, i, j, s; b[0, 31999] = 4; b[1, 1] = 5; i = 0; s = 0; for (j = 31999; j < 32002; j += 1) s += b[i, j];"
         " for (j = 31999; j < 32002; j += 1) b[i, j] = j * 2 + 0; return s * 1000000 + b[1, 1] + b[0, 31999];",
         "real 9128000"},
        // Across rows of one dimension, forwards and back, with a gap left
        // by a store past the end (it reads as 0).
        {"var a, i, s; for (i = 0; i < 70000; i += 1) a[i] = i * 2; a[70005] = 1; s = 0;"
         " for (i = 70005; i >= 0; i -= 1) s += a[i]; return s;",
         "real 4899930001"},
        {"var a, b, i, s; for (i = 0; i < 40000; i += 1) a[i] = 1; b = a; for (i = 31990; i < 32010; i += 1)"
         " b[i] = b[i] * 3 + i; s = 0; for (i = 0; i < 40000; i += 1) s += a[i] - b[i]; return s;",
         "real -640030"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // Indexes that leave the array in a later pass are reported by the
    // instructions, both ways.
    for (const char* f : {"var a, i, s; for (i = 0; i < 5; i += 1) a[i] = i; s = 0; for (i = 0; i < 7; i += 1) s += a[i];",
                          "var a, i, s; for (i = 0; i < 5; i += 1) a[i] = i; s = 0; for (i = 4; i > -3; i -= 1) s += a[i];",
                          "var a, i; for (i = 0; i < 5; i += 1) a[i] = i; for (i = 4; i > -3; i -= 1) a[i] = i * 2;"})
        CheckFailsAlike(f);
    EXPECT_EQ(Entries("var a, i, n, s; for (i = 0; i < n; i += 1) a[i] = i; for (i = 0; i < n; i += 1) s += a[i];",
                      PLAN_LOOP),
              2);
}

// Expressions that follow each other, with the steps of locals between
// them (stores of an operation into a local, a loop's counter and test), run
// one after the other holding the locals they read and store in registers:
// a local changed by such a step is read again, elements are found in
// arrays held by locals (shared ones, ownerless ones, rows grown by the
// store, indexes past a row or past int32), leaves past the registers of
// locals take the expression's own registers, and a step that takes the
// ordinary path in the middle leaves what the steps before it did.
TEST_F(PlanTest, RunsOfExpressionsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        // A kernel of the n-body kind: elements updated in place, locals
        // carried from one expression to the next.
        {"var px, vx, m, i, j, n, dx, d2, mag, mi, s; n = 4;"
         " for (i = 0; i < n; i += 1) { px[i] = i * 1.5; vx[i] = 0; m[i] = i + 1; }"
         " for (i = 0; i < n; i += 1) { mi = m[i]; for (j = i + 1; j < n; j += 1) {"
         " dx = px[i] - px[j]; d2 = dx * dx + 0.25; mag = 0.01 / (d2 * d2); vx[i] -= dx * m[j] * mag;"
         " mi = mi * mag; vx[j] += dx * mi; mi = m[i]; } }"
         " s = vx[0] * 1000000 + vx[1] * 10000 + vx[2] * 100 + vx[3]; return s * 1000;",
         "real 6342640.92"},
        // A local changed by a step between expressions is read again.
        {"var a, i, j, x, y; for (i = 0; i < 5; i += 1) a[i] = i * 10; i = 1;"
         " x = a[i] * 2 + i; j = i + 2; y = a[j] * 2 + j; i += 2; x = a[i] + x * 1 + j * 100; return x * 1000 + y;",
         "real 351063"},
        // A store into a shared array (a copy first: the ordinary path) in
        // the middle of a run, and the expressions after it.
        {"var a, b, i, x; for (i = 0; i < 3; i += 1) a[i] = i; b = a; i = 1; x = a[i] * 2 + 1; b[i] = x * 1 + 1;"
         " x = b[i] * 3 + x; a[i] += x * 1; return a[1] * 10000 + b[1] * 100 + x;",
         "real 160415"},
        // An ownerless array from a built-in, read and stored in a run.
        {"var a, b, i, j, x; a = t_array(); i = 0; j = 1; x = a[i] * 3 + a[j]; a[j] = x * 2 + 1; x = a[j] - a[i] * 1;"
         " b = a; b[i] = 9; return x * 100 + a[0] * 10 + b[0];",
         "real 1019"},
        // A text met in the middle of a run: what came before it stays.
        {"var a, i, x, y; a[0] = 2; a[1] = \"t\"; i = 0; x = a[i] * 2 + 1; i += 1; y = a[i] + \"u\"; i -= 1;"
         " x = a[i] * x + 1; if (y == \"tu\") return x; return -1;",
         "real 11"},
        // Rows grown by the store within their blocks, second indexes past
        // a row, indexes past 32000 and back in the first row (past int32 they
        // are out of range: WorldTest.IndexesPastInt32AreOutOfRange).
        {"var b, i, j, x; for (i = 0; i < 3; i += 1) for (j = 0; j < 40; j += 1) b[i, j] = i + j;"
         " for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) { x = b[i, j] * 2 + 1; b[i, j + 0] = x * 1 + 0; }"
         " return b[2, 3] * 1000 + b[1, 39];",
         "real 11040"},
        {"var a, i, x; for (i = 0; i < 4; i += 1) a[i] = 0; for (i = 4; i < 6; i += 1) { x = i * 2 + 1; a[i] = x * 1 + i; }"
         " return a[5] * 100 + a[4];",
         "real 1613"},
        {"var a, i, x; a[40000] = 3; a[5] = 2; i = 40000; x = a[i] * 2 + 1; i = 5; x = a[i] * x + 1;"
         " a[i] = x * 1 + 1; return a[5] * 100 + x;",
         "real 1615"},
        // Constants stored in a run: a counter set back (short and long
        // whole numbers, reals), into a local holding a text, into one not
        // made yet, into an instance's variable and over an array.
        {"var a, i, j, s; for (i = 0; i < 3; i += 1) a[i] = i + 1; s = 0; for (j = 0; j < 2; j += 1) {"
         " for (i = 0; i < 3; i += 1) s = s * 2 + a[i]; i = -2.5; s = s + i * 2; i = 100000; s = s - i * 0; }"
         " return s * 10 + i;",
         "real 100540"},
        {"var a, i, s, x; a[0] = 2; i = 0; s = \"t\"; x = a[i] * 2 + 1; s = 3; x = a[i] * s + x * 1; return x;",
         "real 11"},
        {"var i, x, y; i = 1; x = i * 2 + 1; y = 7; x = y * x + 1; return x;", "real 22"},
        {"var x; x = 2; inst_c = 4; x = inst_c * x + 1; return x + inst_c;", "real 13"},
        {"var a, i, x; a[0] = 1; i = 0; x = a[i] * 2 + 1; a = 5; x = a * x + 1; return x;", "real 16"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    EXPECT_EQ(Entries("var i, s; for (i = 0; i < 3; i += 1) s = 2.5; return s;", PLAN_CONST_STORE), 2);
    // Locals past the registers of locals (the 70 named after the first
    // four), in a run with expressions whose registers theirs overlap.
    std::string many = "var a, i, x, y";
    for (int k = 0; k < 70; ++k) many += ", v" + std::to_string(k);
    many += "; a[0] = 1; a[1] = 2; i = 0; x = 1; y = 2;";
    for (int k = 0; k < 70; ++k) many += " v" + std::to_string(k) + " = " + std::to_string(k) + ";";
    many += " for (i = 0; i < 3; i += 1) { x = y * 2 + i; v69 = v68 * v67 + x; y = x * 3 - i; a[i] = x * 1 + a[0];"
            " v68 = v69 - x * y; } return v68 * 1000000 + x * 1000 + y * 10 + a[2];";
    CheckSource(many.c_str(), "real 20065043154635");
}

// A loop whose body is one expression stored into a local, with a counter
// stepped by a constant and tested, runs whole in registers; what it leaves
// is what the instructions leave, including where it steps aside: leaves
// of other kinds (a text shared by two locals), locals not made yet, NaN,
// operands past 2^53 and fractions under mod, kinds changed between runs of
// the loop, and the destination, counter and limit being the same locals.
TEST_F(PlanTest, LoopsInRegistersMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var i, n, s; n = 1000; s = 0; for (i = 0; i < n; i += 1) s += i * 2 mod 7; return s * 10000 + i;",
         "real 29981000"},
        {"var i, s; s = 0; i = 0; while (i < 10) { s = s * 3 mod 1000 + i; i += 1; } return s;", "real 757"},
        {"var i, s; s = 0; i = 0; do { s = s + i * i; i += 1; } until (i >= 5); return s * 10 + i;", "real 305"},
        // Bodies of one operation.
        {"var i, n, s; n = 100; s = 0; for (i = 0; i < n; i += 1) s += i; return s;", "real 4950"},
        {"var i, s; i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s * 100 + i;", "real 4510"},
        {"var i, s, t; s = \"a\"; t = \"b\"; for (i = 0; i < 3; i += 1) s += t; return s;", "string abbb"},
        {"var i, s; s = 1; for (i = 0; i < 5; i += 1) s = s * i; return s;", "real 0"},
        // Each operation with the counter, another local or a constant.
        {"var i, s; s = 100; for (i = 0; i < 10; i += 1) s -= i; return s * 100 + i;", "real 5510"},
        {"var i, s; s = 1; for (i = 1; i <= 5; i += 1) s *= i; return s;", "real 120"},
        {"var i, s, a; a = 2; s = 1; for (i = 0; i < 4; i += 1) s *= a; return s * 10 + i;", "real 164"},
        {"var i, s, a; a = 0.25; s = 0; for (i = 0; i < 6; i += 1) s -= a; return s * 100 + i;", "real -144"},
        {"var i, s; s = 0; for (i = 0; i < 10; i += 1) s += 3; return s + i;", "real 40"},
        {"var i, s; s = 0; for (i = 10; i > 0; i += -2) s -= 0.5; return s * 100 + i;", "real -250"},
        {"var i, s; s = 3; for (i = 0; i < 3; i += 1) s *= 0.5; return s * 1000;", "real 375"},
        // The operand on top is the destination, the destination the limit.
        {"var i, s; s = 1; for (i = 0; i < 10; i += 1) s += s; return s;", "real 1024"},
        {"var i, n; n = 10; for (i = 0; i < n; i += 1) n -= 1; return n * 100 + i;", "real 505"},
        // Tests other than <, the tolerance, steps other than 1.
        {"var i, s; s = 0; for (i = 10; i > 0; i += -1) s = s * 2 + i mod 3; return s;", "real 877"},
        {"var i, s; s = 0; for (i = 0; i <= 2; i += 0.5) s = s + i * 2; return s * 10 + i;", "real 102.50"},
        {"var i, s; s = 0; for (i = 0; i < 3.000001; i += 1) s = s + i * 2; return s * 10 + i;", "real 63"},
        {"var i, s; s = 0; for (i = 0; i != 7; i += 1) s = s + i div 2; return s;", "real 9"},
        // The destination is the counter, the limit, or none of the leaves.
        {"var i; for (i = 0; i < 100; i += 1) i = i * 2 + 1; return i;", "real 126"},
        {"var i, n; n = 10; for (i = 0; i < n; i += 1) n = n * 1 - 1; return n * 10 + i;", "real 55"},
        {"var i, s, a; a = 3; s = 0; for (i = 0; i < 5; i += 1) s = s * 2 + a; return s;", "real 93"},
        {"var i, r, a; a = 2; for (i = 0; i < 4; i += 1) r = a * i + 1; return r;", "real 7"},
        // Leaves of other kinds and locals not made yet.
        {"var i, s, a; s = 0; for (i = 0; i < 3; i += 1) s = s + a * 2; return s * 10 + i;", "real 3"},
        {"var i, s, t; t = \"a\"; s = t; for (i = 0; i < 3; i += 1) s = s + t + t; return t + \"|\" + s;",
         "string a|aaaaaaa"},
        {"var i, s, t; s = \"x\"; t = s; for (i = 0; i < 3; i += 1) s = i * 2 + 1; return t;", "string x"},
        {"var i, s; s = t_i32(1); for (i = 0; i < 3; i += 1) s = s * 2 + 1; return s;", "int32 15"},
        {"var i, s, n; s = 0; n = t_i64(3); for (i = 0; i < n; i += 1) s = s * 2 + 1; return s * 10 + i;",
         "real 73"},
        // NaN, past 2^53, fractions and -0 under mod.
        {"var i, s, a; a = 1; repeat (1100) a = a * 2; a = a - a; s = 0; for (i = 0; i < 3; i += 1)"
         " s = s + a mod 3 * 1; return s;",
         "real NaN"},
        {"var i, n, b; b = 1; repeat (1020) b = b * 2; n = 5; for (i = 0; i < n; i += 1) n = n + i * b * 100 - i * b * 100;"
         " return i;",
         "real 2"},
        {"var i, s; s = 0; for (i = 9007199254740990; i < 9007199254740996; i += 2) s += i mod 3 * 2; return s;",
         "real 6"},
        {"var i, s; s = 0; for (i = 0; i < 4; i += 1) s = s + (i + 0.5) mod 2 * 1; return s;", "real 4"},
        // Kinds changed between runs of the loop.
        {"var i, j, n, s, a; s = 0; n = 4; a = 1; for (j = 0; j < 3; j += 1) { for (i = 0; i < n; i += 1)"
         " s = s + a * i mod 5; if (j == 0) n = t_i32(3); if (j == 1) a = 2.5; } return s;",
         "real 11.50"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // A zero from mod keeps the dividend's sign.
    std::string error;
    CCode* code = VMHarness::Compile("var i, s; s = 1; for (i = -3; i < 1; i += 3) s = (i - 6) mod 3 * 1; return s;", &error);
    ASSERT_NE(code, nullptr) << error;
    for (bool connected : {false, true}) {
        g_Code.debuggerAttached = connected;
        VMValue result{};
        VMHarness::Run(code, &result);
        g_Code.debuggerAttached = false;
        EXPECT_EQ(Kinded(result), "real 0") << connected;
        EXPECT_TRUE(std::signbit(result.real)) << connected;
    }
    delete code;
    // The mod loop is one loop step.
    EXPECT_EQ(Entries("var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i * 2 mod 7; return s;", PLAN_LOOP), 1);
    EXPECT_EQ(Entries("var i, s; s = 0; for (i = 0; i < 3; i += 1) s += i; return s;", PLAN_LOOP), 1);
    // An error in a later pass is reported by its instruction.
    for (const char* failing : {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s = s + (i * 2) / (i - 3);",
                                "var i, s; s = 0; for (i = -2; i < 2; i += 1) s = s / i;"}) {
        code = VMHarness::Compile(failing, &error);
        ASSERT_NE(code, nullptr) << error;
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] { VMHarness::Run(code, nullptr); }), 255, "\nDoDiv :: Divide by zero\n"))
            << failing;
        delete code;
    }
}

// A loop in registers still ends for an interrupt and for a spent budget.
TEST_F(PlanTest, LoopsInRegistersEndForInterruptsAndBudgets)
{
    // (A body of one operation runs in a loop of its own.)
    for (const char* source : {"var i, s; s = 0; for (i = 0; i >= 0; i += 1) s += i * 2 mod 7;",
                               "var i, s; s = 0; for (i = 0; i >= 0; i += 1) s += i;"}) {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << error;
        EndsForInterruptsAndBudgets(code, source);
        delete code;
    }
}

// Script calls that go from step to step, and a test of an argument that
// branches back to itself, still end for an interrupt and for a spent budget,
// however deep they are.
TEST_F(PlanTest, ScriptCallsEndForInterruptsAndBudgets)
{
    Variable_InitBuiltins();
    std::string error;
    world.AddScript(0, "scr_fib", Code("push.e 0\nconv.i.v\nret.v\n"));
    CCode* fib = VMHarness::Compile(
        "if (argument0 < 2) return argument0; return scr_fib(argument0 - 1) + scr_fib(argument0 - 2);", &error, false,
        "scr_fib");
    ASSERT_NE(fib, nullptr) << error;
    world.AddScript(0, "scr_fib", fib);
    // A script whose test of its argument branches back to itself.
    CCode* spin = VMHarness::Compile("do { } until (argument0 > 5); return 1;", &error, false, "scr_spin");
    ASSERT_NE(spin, nullptr) << error;
    world.AddScript(1, "scr_spin", spin);
    // (The second call of scr_spin is a step's: the first made it known.)
    for (const char* source : {"return scr_fib(60);", "return scr_spin(6) + scr_spin(0);"}) {
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << error;
        EndsForInterruptsAndBudgets(code, source);
        EXPECT_EQ(g_Code.argumentSlots, g_Code.topSlots);
        delete code;
    }
    Variable_ClearBuiltins();
}

// Every comparison of a local with a constant, branching by bt and by bf:
// below, within the tolerance, above and NaN. Each jump taken adds its bit.
TEST_F(PlanTest, ComparisonsAndTheirBranchesMatchTheOrdinaryPath)
{
    const char* const ops[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    struct Value {
        const char* a;
        const char* bits;
    };
    const Value values[] = {
        {"0", "real 2661"}, {"1.0000001", "real 2454"}, {"2", "real 1386"}, {"nan", "real 2730"}};
    for (const Value& v : values) {
        std::string text = std::string("push.d ") + v.a + "\nconv.d.v\npop.v.v local.a\n"
                           "push.d 0\nconv.d.v\npop.v.v local.r\n";
        for (int k = 0; k < 12; ++k) {
            std::string n = std::to_string(k);
            text += std::string("push.v local.a\npush.e 1\n") + ops[k / 2] + ".v.i\n" + (k % 2 == 0 ? "bt" : "bf") +
                    " j" + n + "\nb n" + n + "\nj" + n + ":\npush.v local.r\npush.e " + std::to_string(1 << k) +
                    "\nadd.v.i\npop.v.v local.r\nn" + n + ":\n";
        }
        text += "push.v local.r\nret.v\n";
        Check(Code(text), std::string("a = ") + v.a, v.bits);
    }
}

// X += Y and X += k on locals: other kinds, a local not made yet, X and Y
// the same.
TEST_F(PlanTest, AddsToLocalsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var a, b; a = 1; b = t_i32(2); a = a + b; a += b; return a;", "real 5"},
        {"var a, b; a = t_i32(1); b = 2; a = a + b; a += 1; return a;", "real 4"},
        {"var a; a = t_i64(1); a += 1; a = a + a; return a;", "int64 4"},
        {"var a, b; b = 2; a = a + b; return a;", "real 2"},
        {"var a; a += 1; a += 1; return a;", "real 2"},
        {"var a; a = 3; a = a + a; a += 0.5; return a;", "real 6.50"},
        {"var a, i; a = \"x\"; for (i = 0; i < 3; i += 1) a += \"y\"; return a;", "string xyyy"},
        // A loop's step and its test: the limit or the counter changing kind.
        {"var i, n, c; n = 5; c = 0; for (i = 0; i < n; i += 1) { c += 1; if (i == 2) n = t_i32(4); } return c * 10 + i;",
         "real 44"},
        {"var i, c; c = 0; for (i = 0; i < 6; i += 1) { c += 1; if (i == 2) i = t_i32(3); } return c * 10 + i;",
         "real 56"},
        {"var i, c; c = 0; for (i = 0; i <= 2; i += 0.5) c += 1; return c * 10 + i;", "real 52.50"},
        // Y a variable of self or a declared global (total += val in a
        // with-statement): other kinds, a local not made yet.
        {"x1 = 3; var s; s = 1; s += x1; s *= x1; s -= x1; return s;", "real 9"},
        {"x1 = 4; var s; s = 1; s += x1; s = s * x1; return s;", "real 20"},
        {"globalvar gv1; gv1 = 2; var s; s = 5; s += gv1; return s;", "real 7"},
        {"x1 = t_i32(2); var s; s = 1; s += x1; return s;", "real 3"},
        {"x1 = \"a\"; var s; s = \"b\"; s += x1; return s;", "string ba"},
        {"x1 = 2; var s; s += x1; s += x1; return s;", "real 4"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    EXPECT_EQ(Entries("x1 = 1; var s; s = 0; s += x1;", PLAN_LOCAL_ARITH_STORE), 1);
}

// X op B pushed (an argument, a returned value) where X and B are locals or
// B a constant: reals take the short step, anything else the ordinary path.
TEST_F(PlanTest, OperationsOfLocalsPushedMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var a; a = 3; return a * 2;", "real 6"},
        {"var a, b; a = 3; b = 4.5; return a - b;", "real -1.50"},
        {"var a, b; a = 2.5; b = 4; return b * a + t_i32(a + b);", "real 16"},
        {"var a; a = t_i32(3); return a * 2;", "int32 6"},
        {"var a, b; a = 3; b = t_i64(4); return a + b;", "real 7"},
        {"var a, b; a = \"x\"; b = \"y\"; return a + b;", "string xy"},
        {"var a, b; a = 2; return t_i32(a - b) + b;", "real 2"},
        {"var i, s; s = 0; for (i = 0; i < 4; i += 1) s = s * 10 + t_i32(i * 2); return s;", "real 246"},
        {"var i, s; s = 0; for (i = 0; i < 4; i += 1) { s = s * 10 + t_i32(i - 1); if (i == 1) i = t_i64(2); } return s;",
         "real -98"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    EXPECT_EQ(Entries("var a, b; a = 1; b = 2; return t_i32(a * b) + t_i32(a - 1);", PLAN_LOCAL_ARITH), 2);
}

TEST_F(PlanTest, BranchesIntoASequenceAndSequencesCutByTheEnd)
{
    // The jump lands on the second push of a planned sequence: it runs from
    // there (global.a + global.b is never added; 3 * ... is).
    Check(Code("push.d 2\nconv.d.v\npop.v.v global.a\n"
               "push.d 3\nconv.d.v\npop.v.v global.b\n"
               "push.i 10\nconv.i.v\n"
               "b mid\n"
               "push.v global.a\n"
               "mid:\npush.v global.b\n"
               "mul.v.v\npop.v.v global.c\n"
               "push.v global.c\nret.v\n"),
          "jump into a sequence", "real 30");
    // A sequence that the end of the code cuts short is never planned whole.
    Check(Code("push.d 4\nconv.d.v\npop.v.v global.a\npush.v global.a\npush.v global.a\nadd.v.v\n"),
          "sequence at the end", "real 8");
    // The comparison's result feeds a branch that lands on a planned step.
    Check(Code("push.d 1\nconv.d.v\npop.v.v global.a\n"
               "top:\npush.v global.a\npush.i 100\nlt.v.i\nbf done\n"
               "push.v global.a\npush.v global.a\nadd.v.v\npop.v.v global.a\nb top\n"
               "done:\npush.v global.a\nret.v\n"),
          "doubling loop", "real 128");
}

TEST_F(PlanTest, DivisionByZeroIsReportedAsTheInstructionReportsIt)
{
    const char* const texts[] = {
        "var a, b; a = 1; b = 0; a = a / b;",
        "var a; a = 1; a = a / 0;",
        "var a; a = 1; a = a / 0.00000000001;",
        "var a, b, c; a = 1; b = 0; c = (a * 1) / (b * 1);",
    };
    for (const char* text : texts) {
        std::string error;
        CCode* code = VMHarness::Compile(text, &error);
        ASSERT_NE(code, nullptr) << error;
        EXPECT_TRUE(EndedWithText(RunUntilEnd([&] { VMHarness::Run(code, nullptr); }), 255,
                                  "\nDoDiv :: Divide by zero\n"))
            << text;
        delete code;
    }
}

// A built-in variable that counts its reads.
int g_reads = 0;
bool GV_Counted(CInstance*, int, VMValue* out)
{
    Value_SetReal(out, ++g_reads);
    return true;
}

bool GV_Texty(CInstance*, int, VMValue* out)
{
    Value_Free(out);
    out->kind = VALUE_STRING;
    out->str = MEM_STRDUP("ab");
    return true;
}

TEST_F(PlanTest, BuiltinVariablesAreReadThroughTheirGetters)
{
    Variable_ClearBuiltins();
    Variable_AddBuiltin("counted", GV_Counted, nullptr);
    Variable_AddBuiltin("texty", GV_Texty, nullptr);
    m_reset = [] { g_reads = 0; };
    Check(Code("push.v self.counted\npush.v self.counted\nmul.v.v\npush.v self.counted\nadd.v.v\nret.v\n"),
          "reads in order", "real 5");
    EXPECT_EQ(g_reads, 3);
    std::string error;
    Check(VMHarness::Compile("var s; s = 0; repeat (4) s += counted; return s;", &error), "reads in a loop", "real 10");
    // (A run's first instruction always runs on its own: each case starts
    // with another.)
    const SourceCase cases[] = {
        {"var s; s = 0; while (counted < 5) s += 1; return s;", "real 4"},
        {"var a; a = 0; a = counted * 10 + counted; return a;", "real 12"},
        {"var a; a = 0; a = counted / 2; a = a * 10 + (counted >= 2); return a;", "real 6"},
        {"var a; a = 0; a = texty + \"c\"; return a;", "string abc"},
        {"var a, b; a = 0; a = counted + b; return a + counted;", "real 3"},
        {"var a, b; a = 0; b = t_i32(2); a = counted + b; return a;", "real 3"},
        // Values below the sequence show that X was pushed when the step gave up.
        {"var a, b; a = 0; b = t_i32(2); return 100 * (counted + b) + 7;", "real 307"},
        {"var a, b; a = 0; return 100 * (counted - b) + 7;", "real 107"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    m_reset = nullptr;
    CCode* code = VMHarness::Compile("var a; a = 0; a = counted / 0;", &error);
    ASSERT_NE(code, nullptr) << error;
    EXPECT_TRUE(
        EndedWithText(RunUntilEnd([&] { VMHarness::Run(code, nullptr); }), 255, "\nDoDiv :: Divide by zero\n"));
    delete code;
    Variable_ClearBuiltins();
}

// t_stop() asks for an interrupt; t_budget(n) sets an instruction budget of n.
void T_Stop(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    VM_RequestInterrupt();
}

void T_Budget(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    VM_SetInstructionBudget((u64)Arg_GetInt32(args, 0));
}

// Built-in calls run as steps, with the pushes of locals just before them
// and the discard of their results: arguments of every kind, locals not
// made yet, texts and arrays in locals and in results, more arguments than
// a step takes, a stack 4 bytes off (a repeat's counter below), and results
// used, discarded and added up in loops.
TEST_F(PlanTest, BuiltinCallsMatchTheOrdinaryPath)
{
    const SourceCase cases[] = {
        {"var a, b; a = 3; b = 4.5; return t_args(a, b);", "string 2:real 3:real 4.50"},
        {"var a, b, c, d; a = 1; b = 2; c = 3; d = 4; return t_args(a, b, c, d);",
         "string 4:real 1:real 2:real 3:real 4"},
        {"var a, b; a = 1; b = 2; return t_args(a, b * 2, a);", "string 3:real 1:real 4:real 1"},
        {"var a; a = t_i32(7); return t_args(a, t_i64(a), t_undef(), t_ptr());",
         "string 4:int32 7:int64 7:undefined:ptr 4660"},
        {"var a, b; b = 2; return t_args(a, b);", "string 2:real 0:real 2"},
        {"var a, b; a = 1; return t_args(a, b);", "string 2:real 1:real 0"},
        {"var a, s; a = 1; s = \"x\"; return t_args(a, s) + t_args(s, a) + s;",
         "string 2:real 1:string x2:string x:real 1x"},
        {"var a, b; a = t_array(); b = a; return t_args(b, a) + t_args(a[1]);", "string 2:array:array1:real 2"},
        {"var a, b; a = 1; b = a; t_args(a, b); t_array(); t_undef(); return b;", "real 1"},
        {"var a, n; a = 2; n = 0; repeat (3) { t_args(a); n += t_i32(a); } return n;", "real 6"},
        {"var a, n; a = 0.5; n = \"\"; repeat (2) n += t_args(a, n, a); return n;",
         "string 3:real 0.50:string :real 0.503:real 0.50:string 3:real 0.50:string :real 0.50:real 0.50"},
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_i32(i); return s;", "real 10"},
        {"var i, n, t; n = 0; for (i = 0; i < 4; i += 1) { t = t_args(i, n); n += 1; } return t;",
         "string 2:real 3:real 3"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // Which steps the calls are: each push of a local that up to two more
    // such pushes and the call follow starts one (a branch may land on any
    // of them); a push of anything else runs on its own.
    const struct {
        const char* source;
        int args;
        int calls;
    } shapes[] = {
        {"var a, b; a = 1; b = 2; t_args(a, b); return 0;", 2, 1},
        {"var a, b, c, d; a = 1; b = 2; c = 3; d = 4; return t_args(a, b, c, d);", 3, 1},
        {"var a; a = 1; return t_args(a, 2);", 1, 1},
        {"x1 = 1; return t_args(x1);", 0, 1},
        {"return t_undef();", 0, 1},
    };
    for (const auto& shape : shapes) {
        EXPECT_EQ(Entries(shape.source, PLAN_BUILTIN_ARGS), shape.args) << shape.source;
        EXPECT_EQ(Entries(shape.source, PLAN_BUILTIN), shape.calls) << shape.source;
    }
}

// t_dadd(a, b): a + b of two reals, with a direct form; it only reads its
// arguments (constants join the pushes of its calls). Both forms give
// undefined for a below 0 and a text for a of 7, and add every real result
// to g_directTotal (t_total() reads it); the direct form declines a above
// 100 and anything but reals.
double g_directTotal = 0;

bool DirectAdd(VMValue* r, const VMValue* args)
{
    if (args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL || args[0].real > 100) return false;
    if (args[0].real < 0) {
        *r = VMValue{};
        r->kind = VALUE_UNDEFINED;
    } else if (args[0].real == 7) {
        r->str = MEM_STRDUP("seven");
        r->flags = 0;
        r->kind = VALUE_STRING;
    } else {
        r->real = args[0].real + args[1].real;
        g_directTotal += r->real;
    }
    return true;
}

void T_DirectAdd(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    if (DirectAdd(r, args)) return;
    if (args[0].kind == VALUE_REAL && args[1].kind == VALUE_REAL) {
        r->real = args[0].real + args[1].real;
        g_directTotal += r->real;
        return;
    }
    r->str = MEM_STRDUP("other");
    r->flags = 0;
    r->kind = VALUE_STRING;
}

void T_Total(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    r->real = g_directTotal;
}

void RegisterDirectBuiltins()
{
    g_directTotal = 0;
    int id;
    if (Builtin_Find("t_dadd", &id)) return;
    Builtin_Register("t_dadd", T_DirectAdd, 2);
    Builtin_SetDirect("t_dadd", DirectAdd);
    Builtin_MarkReadsOnly("t_dadd", T_DirectAdd);
    Builtin_Register("t_total", T_Total, 0);
}

// Loops whose body is one call of a built-in's direct form, its result
// discarded or added to a local (X += f(...)), and such adds on their own:
// results of every kind, X a text, forms that decline, arguments of two
// operations, counters that go up and down, while and do loops.
TEST_F(PlanTest, CallsByDirectFormsInLoopsMatchTheOrdinaryPath)
{
    RegisterDirectBuiltins();
    m_reset = [] { g_directTotal = 0; };
    const SourceCase cases[] = {
        {"var s, q; s = \"a\"; q = \"q\"; s += t_dadd(q, 1); return s;", "string aother"},
        {"var s, q; s = \"a\"; q = 5; s = t_dadd(q, 200); return s;", "real 205"},
        {"var s, q; s = \"a\"; q = 5; t_dadd(q, 200); return s;", "string a"},
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_dadd(i, i * 2 + 1); return s;", "real 35"},
        {"var i; for (i = 0; i < 5; i += 1) t_dadd(i, i * 0.1 - 0.3); return t_total();", "real 9.50"},
        {"var i, s; s = 1; for (i = 0; i < 4; i += 1) s += t_dadd(s, i); return s;", "real 27"},
        {"var i, s, q; s = \"a\"; q = \"q\"; for (i = 0; i < 3; i += 1) s += t_dadd(q, i); return s;",
         "string aotherotherother"},
        {"var i, s; s = 0; for (i = 99; i < 103; i += 1) s += t_dadd(i, 1); return s;", "real 406"},
        {"var i; for (i = 0; i < 10; i += 1) t_dadd(i, 0); return t_total();", "real 38"},
        {"var i; for (i = -2; i < 3; i += 1) t_dadd(i, 1); return t_total();", "real 6"},
        {"var i, s; s = 0; for (i = 4; i > -1; i += -1) s += t_dadd(i, 0); return s;", "real 10"},
        {"var i, s; s = 0; for (i = 0; i <= 8; i += 2) s += t_dadd(i, 0.5); return s;", "real 22.50"},
        {"var i, s; s = 0; for (i = 0; i != 5; i += 1) s += t_dadd(i, 0); return s;", "real 10"},
        {"var i, s; i = 0; s = 0; while (i < 4) { s += t_dadd(i, 0); i += 1; } return s;", "real 6"},
        {"var i, s; i = 0; s = 0; do { s += t_dadd(i, 0); i += 1; } until (i >= 4); return s;", "real 6"},
        {"var i, s; i = 0; s = 0; while (i < 4) { t_dadd(i, 0); i += 1; } return t_total();", "real 6"},
        {"var i, n, s; n = 3; s = 0; for (i = 0; i < n; i += 1) s += t_dadd(i * 3 - 1 + 1, n); return s;",
         "real 18"},
        {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s += t_dadd(20 - i, 0); return s;", "real 57"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // A result that is not a real, added to a real.
    CheckFailsAlike("var i, s; s = 0; for (i = 1; i > -3; i += -1) s += t_dadd(i, 0); return s;");
    // Which steps they are.
    const struct {
        const char* source;
        u8 entry;
        int count;
    } shapes[] = {
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_dadd(i, 1); return s;", PLAN_CALL_LOOP, 1},
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_dadd(i, 1); return s;", PLAN_ADD_CALL, 1},
        {"var i; for (i = 0; i < 5; i += 1) t_dadd(i, 1); return 0;", PLAN_CALL_LOOP, 1},
        {"var i; for (i = 0; i < 5; i += 1) t_dadd(i * 2 + 1, i); return 0;", PLAN_CALL_LOOP, 1},
        {"var i; for (i = 0; i < 5; i += 1) t_args(i, 1); return 0;", PLAN_CALL_LOOP, 0},
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s += t_args(i, 1); return s;", PLAN_ADD_CALL, 0},
        {"var i, s; s = 0; for (i = 0; i < 5; i += 1) s = t_dadd(i, 1); return s;", PLAN_CALL_LOOP, 0},
        {"var i, s, t; s = 0; t = 0; for (i = 0; i < 5; i += 1) s += t_dadd(i, 1) + t; return s;", PLAN_ADD_CALL, 0},
    };
    for (const auto& shape : shapes) EXPECT_EQ(Entries(shape.source, shape.entry), shape.count) << shape.source;
}

// Such loops still end for an interrupt and for a spent budget.
TEST_F(PlanTest, CallsByDirectFormsInLoopsEndForInterruptsAndBudgets)
{
    RegisterDirectBuiltins();
    for (const char* source : {"var i; for (i = 0; i >= 0; i += 1) t_dadd(1, i);",
                               "var i, s; s = 0; for (i = 0; i >= 0; i += 1) s += t_dadd(1, -1);"}) {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << error;
        EndsForInterruptsAndBudgets(code, source);
        delete code;
    }
}

// t_read(...): t_args under another name, marked as a built-in that only
// reads its arguments (lent texts). t_scribble(text): a built-in that owns
// its arguments: it writes '#' over its text's first byte and takes the
// text over as its result.
void T_Scribble(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    if (args[0].kind != VALUE_STRING || args[0].str == nullptr) return;
    args[0].str[0] = '#';
    *r = args[0];
    args[0] = VMValue{};
}

void RegisterLendingBuiltins()
{
    int id;
    if (Builtin_Find("t_read", &id) || !Builtin_Find("t_args", &id)) return;
    BuiltinFunction args = g_Builtins[id].function;
    Builtin_Register("t_read", args, -1);
    Builtin_MarkReadsOnly("t_read", args);
    Builtin_Register("t_scribble", T_Scribble, 1);
}

// A built-in that only reads its arguments is lent the texts of locals and
// constants: it sees what a copy holds, the locals keep their texts, and
// results stored into locals that hold texts replace them. Any other
// built-in still gets copies of its own.
TEST_F(PlanTest, TextsLentToReadingBuiltinsMatchTheOrdinaryPath)
{
    RegisterLendingBuiltins();
    const SourceCase cases[] = {
        {"var s; s = \"ab\"; return t_read(s) + s;", "string 1:string abab"},
        {"var s, n; s = \"ab\"; n = 3; return t_read(\"x\", s, n);", "string 3:string x:string ab:real 3"},
        {"var s; s = \"ab\"; return t_read(s, 7, \"k\") + t_read(s, s);",
         "string 3:string ab:real 7:string k2:string ab:string ab"},
        {"var s; s = \"ab\"; s = t_read(s); s = t_read(s, \"\"); return s;", "string 2:string 1:string ab:string "},
        {"var s, i; s = \"\"; for (i = 0; i < 3; i += 1) s = t_read(s, \"-\"); return s;",
         "string 2:string 2:string 2:string :string -:string -:string -"},
        {"var s, t; s = \"abc\"; t = t_scribble(s); return s + \"|\" + t;", "string abc|#bc"},
        {"return t_scribble(\"abc\") + t_scribble(\"abc\");", "string #bc#bc"},
        {"var s; s = \"abc\"; return t_scribble(s) + t_read(s, \"k\") + s;", "string #bc2:string abc:string kabc"},
        {"var s, n; s = \"q\"; n = s; s = 5; n = t_read(n, s); return n;", "string 2:string q:real 5"},
    };
    for (const SourceCase& c : cases) CheckSource(c.source, c.expected);
    // Constants join the pushes of a call only for a built-in that reads.
    const struct {
        const char* source;
        int args;
    } shapes[] = {
        {"var s; s = \"a\"; return t_read(\"x\", s);", 2},
        {"var s; s = \"a\"; return t_args(\"x\", s);", 0},
        {"var s; s = \"a\"; return t_args(s);", 1},
        {"var s; s = \"a\"; return t_read(s, 2, s);", 3},
    };
    for (const auto& shape : shapes) EXPECT_EQ(Entries(shape.source, PLAN_BUILTIN_ARGS), shape.args) << shape.source;
}

// t_take(text[, k]): text with its byte k (0 by default) made '#'. It reads
// its arguments and takes texts: a text given to it is changed in place and
// kept as the result (counted in g_given); any other is copied first.
int g_given = 0;

void T_Take(VMValue* r, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (args[0].kind != VALUE_STRING || args[0].str == nullptr) {
        Value_Copy(r, &args[0]);
        return;
    }
    size_t k = argc > 1 && args[1].kind == VALUE_REAL ? (size_t)args[1].real : 0;
    char* text = args[0].str;
    if (args[0].flags == VALUE_TEXT_GIVEN) {
        ++g_given;
        args[0].str = nullptr;
    } else {
        text = MEM_STRDUP(text);
    }
    if (k < std::strlen(text)) text[k] = '#';
    r->str = text;
    r->flags = 0;
    r->kind = VALUE_STRING;
}

// X = f(X, ...) of a built-in that takes texts gives it X's text, when X is
// a local and no other argument names it: no other holder of the text (a
// variable it was copied to, an array, an instance's variable) sees the
// change, and the result is what the ordinary path's copy gives.
TEST_F(PlanTest, TextsGivenToTakingBuiltinsMatchTheOrdinaryPath)
{
    int id;
    if (!Builtin_Find("t_take", &id)) {
        Builtin_Register("t_take", T_Take, -1);
        Builtin_MarkReadsOnly("t_take", T_Take);
        Builtin_MarkTakesText("t_take", T_Take);
    }
    const struct {
        const char* source;
        const char* expected;
        int given;  // planned
    } cases[] = {
        {"var s, t; s = \"abc\"; t = s; s = t_take(s); return t + \"|\" + s;", "string abc|#bc", 1},
        {"var s, i; s = \"abcdef\"; for (i = 0; i < 4; i += 1) s = t_take(s, i); return s;", "string ####ef", 4},
        {"var s, k; s = \"abc\"; k = 2; s = t_take(s, k); return s;", "string ab#", 1},
        {"var s, a; s = \"abc\"; a[0] = s; s = t_take(s); return a[0] + \"|\" + s;", "string abc|#bc", 1},
        {"var s; s = \"abc\"; x1 = s; s = t_take(s, 1); return x1 + \"|\" + s;", "string abc|a#c", 1},
        // Not given: another destination, a second mention, a variable that
        // is not a local, a constant, a value that is no text.
        {"var s, t; s = \"abc\"; t = t_take(s); return s + \"|\" + t;", "string abc|#bc", 0},
        {"var s; s = \"abc\"; s = t_take(s, s); return s;", "string #bc", 0},
        {"var s; x1 = \"abc\"; s = x1; x1 = t_take(x1); return s + \"|\" + x1;", "string abc|#bc", 0},
        {"var s; s = t_take(\"abc\"); s = t_take(s + \"d\"); return s;", "string #bcd", 0},
        {"var s; s = 5; s = t_take(s); return s;", "real 5", 0},
        {"var s; s = t_undef(); s = t_take(s); return s;", "undefined", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(c.source, &error);
        ASSERT_NE(code, nullptr) << c.source << ": " << error;
        g_given = 0;
        std::string planned = Result(code, false);
        EXPECT_EQ(g_given, VMPlan_PlainPath() ? 0 : c.given) << c.source;
        g_given = 0;
        EXPECT_EQ(Result(code, true), planned) << c.source;
        EXPECT_EQ(g_given, 0) << c.source << " with a debugger";
        delete code;
        EXPECT_EQ(planned, c.expected) << c.source;
    }
}

// What a built-in reports names it and its line as the instruction does;
// an interrupt or a budget a built-in asks for stops the run before the
// next instruction, planned or not.
TEST_F(PlanTest, BuiltinCallsReportAndStopAsTheInstructionDoes)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        Builtin_Register("t_stop", T_Stop, 0);
        Builtin_Register("t_budget", T_Budget, 1);
    }
    const struct {
        const char* source;
        int status;
        const char* text;
        const char* reached;
    } runs[] = {
        {"var a; a = 1; n = 1;\nt_report(a); n = 2;", 3, "t_report argument 1 incorrect type expecting a String\n"
         " at harness (line 2)", "real 1"},
        {"var a; a = t_undef(); n = 1;\nt_i32(a); n = 2;", 3, "t_i32 argument 1 incorrect type", "real 1"},
        {"var a; a = 1; n = 1; t_args(a); t_stop(); n = 2;", 0, "Interrupted: the run ends", "real 1"},
        {"var a; a = 1; n = 1; t_args(a, t_stop()); n = 2;", 0, "Interrupted: the run ends", "real 1"},
        {"var a, i; a = 30; n = 0; t_budget(a); for (i = 0; i < 1000; i += 1) n += t_i32(a) * 0 + 1;", 0,
         "Instruction budget spent: the run ends", nullptr},
    };
    for (const auto& run : runs) {
        std::string error;
        CCode* code = VMHarness::Compile(run.source, &error);
        ASSERT_NE(code, nullptr) << run.source << ": " << error;
        RunEnd ends[2];
        std::string reached[2];
        for (int connected = 0; connected < 2; ++connected) {
            VMHarness::Dummy()->variables->Clear();
            g_Code.debuggerAttached = connected != 0;
            ends[connected] = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
            g_Code.debuggerAttached = false;
            VM_ClearInterrupt();
            VM_SetInstructionBudget(0);
            const VariableNode* n = VMHarness::Dummy()->variables->Find(Variable_AddName("n"));
            reached[connected] = n != nullptr ? Kinded(n->value) : "none";
        }
        delete code;
        EXPECT_TRUE(EndedWithText(ends[0], run.status, run.text)) << run.source;
        EXPECT_EQ(ends[0].status, ends[1].status) << run.source;
        EXPECT_EQ(ends[0].output, ends[1].output) << run.source;
        EXPECT_EQ(reached[0], reached[1]) << run.source;
        if (run.reached != nullptr) {
            EXPECT_EQ(reached[0], run.reached) << run.source;
        }
    }
}

// t_root(x): the square root, with a real form; a negative number (the
// real form refuses it) is reported by the whole built-in, which counts its
// calls.
int g_rootWholeCalls = 0;

bool R_Root(double x, double* r)
{
    if (!(x >= 0)) return false;
    *r = std::sqrt(x);
    return true;
}

void T_Root(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    ++g_rootWholeCalls;
    double x = Arg_GetReal(args, 0);
    double r;
    if (!R_Root(x, &r)) return ReportRuntimeError("t_root of a negative number", false);
    Value_SetReal(result, r);
}

// A built-in's real form gives what the whole built-in gives; the whole one
// still takes any other argument, the error the real form refuses, and
// every call while calls are traced.
TEST_F(PlanTest, RealFormsOfBuiltinsMatchTheWholeBuiltin)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        Builtin_Register("t_root", T_Root, 1, false, R_Root);
    }
    const struct {
        const char* source;
        const char* expected;
        int calls;              // of t_root
        int plannedWholeCalls;  // of those, the whole built-in's in planned code
    } cases[] = {
        {"var a, s, i; a = 16; s = 0; for (i = 0; i < 3; i += 1) s += t_root(a) + t_root(a * 4); return s;",
         "real 36", 6, 0},
        {"var a; a = 2; t_root(a); return t_root(a) * t_root(a);", "real 2.00", 3, 0},
        {"var a; a = t_i32(9); return t_root(a) + t_root(t_i64(4));", "real 5", 2, 2},
        {"var a; a = 0; return t_root(a - 0) + t_root(t_i64(25));", "real 5", 2, 1},
        // Inside expressions stored into locals, and as a loop's last operation.
        {"var a, b, r; a = 9; b = 2; r = b * t_root(a * a) - t_root(a); return r;", "real 15", 2, 0},
        {"var i, s; s = 0; for (i = 0; i < 3; i += 1) s = t_root(s * 0 + 16); return s;", "real 4", 3, 0},
        {"var a, b, r; a = t_i32(9); b = 2; r = b * t_root(a) + 1; return r;", "real 7", 1, 1},
        // Stored alone, and tested by a branch (true above one half).
        {"var a, b, n; a = 0.25; n = 0; b = t_root(a); if (t_root(a)) n += 1; a = 0.36; if (t_root(a)) n += 10; "
         "return n + b;",
         "real 10.50", 3, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(c.source, &error);
        ASSERT_NE(code, nullptr) << c.source << ": " << error;
        g_rootWholeCalls = 0;
        EXPECT_EQ(Result(code, false), c.expected) << c.source;
        if (!VMPlan_PlainPath()) {
            EXPECT_EQ(g_rootWholeCalls, c.plannedWholeCalls) << c.source;
        }
        EXPECT_EQ(Result(code, true), c.expected) << c.source;
        g_Code.trace = true;
        g_rootWholeCalls = 0;
        std::string traced = Result(code, false);
        g_Code.trace = false;
        EXPECT_EQ(traced, c.expected) << c.source;
        EXPECT_EQ(g_rootWholeCalls, c.calls) << c.source;
        delete code;
    }
    // The call is an operation of the expression around it.
    EXPECT_EQ(Entries("var a, b, r; r = b * t_root(a * a) - t_root(a);", PLAN_EXPR), 1);
    // A negative number: the whole built-in reports it (and the run goes
    // on), planned or not, called alone or inside an expression.
    for (const char* source : {"var a; a = -4; n = 1;\nn = t_root(a); n = 2;",
                               "var a, b; a = -4; n = 1;\nb = t_root(a) * 2 + 1; n = 2;"}) {
        std::string error;
        CCode* code = VMHarness::Compile(source, &error);
        ASSERT_NE(code, nullptr) << error;
        RunEnd ends[2];
        for (int connected = 0; connected < 2; ++connected) {
            VMHarness::Dummy()->variables->Clear();
            g_Code.debuggerAttached = connected != 0;
            ends[connected] = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
            g_Code.debuggerAttached = false;
            Error_Reset();
        }
        delete code;
        EXPECT_TRUE(EndedWithText(ends[0], -1, "t_root of a negative number\n at harness (line 2)")) << source;
        EXPECT_EQ(ends[0].status, ends[1].status) << source;
        EXPECT_EQ(ends[0].output, ends[1].output) << source;
    }
}

TEST_F(PlanTest, SilentErrorsInsideAScriptStopTheRun)
{
    // A built-in call with the wrong count, a failed built-in variable read,
    // and one that is an operand: each unwinds the script in silent mode and
    // nothing after it runs, in the script or in its caller.
    Variable_ClearBuiltins();
    Variable_AddBuiltin("counted", GV_Counted, nullptr);
    const char* const failing[] = {
        "push.e 0\npop.v.i global.inner\npush.d 1\nconv.d.v\ncall t_argc, 1\npush.e 5\npop.v.i global.inner\n",
        "push.e 0\npop.v.i global.inner\npush.v 100099.counted\npush.e 5\npop.v.i global.inner\n",
        "push.e 0\npop.v.i global.inner\npush.v 100099.counted\npush.e 1\nadd.v.i\npop.v.v global.inner\n"
        "push.e 5\npop.v.i global.inner\n",
    };
    for (const char* text : failing) {
        world.AddScript(0, "scr_fail", Code(text));
        g_Code.silentErrors = true;
        g_Code.errorFlag = false;
        CCode* code = Code("push.e 0\npop.v.i global.after\ncall scr_fail, 0\npush.e 1\npop.v.i global.after\n");
        VMValue result{};
        Code_ExecuteScript(VMHarness::Dummy(), VMHarness::Dummy(), code, &result);
        g_Code.silentErrors = false;
        EXPECT_TRUE(g_Code.errorFlag) << text;
        VMValue inner{}, after{};
        Variable_GetGlobal(Variable_AddName("inner"), ARRAY_WHOLE, &inner);
        Variable_GetGlobal(Variable_AddName("after"), ARRAY_WHOLE, &after);
        EXPECT_EQ(Kinded(inner), "real 0") << text;
        EXPECT_EQ(Kinded(after), "real 0") << text;
        EXPECT_EQ(g_Code.argumentCount, 0);
        delete code;
    }
    Variable_ClearBuiltins();
}

}  // namespace
}  // namespace vmtest
