// The link's commands on the interpreter: watches (linking, the checks that
// refuse code, evaluation), breakpoints through handles, stepping, the VM
// state of code stopped in a script, the state reply, the error box, and
// the trace.
#include "DebugTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <functional>

#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debug_Trace.h"
#include "Debug/Debug_Watch.h"
#include "Object/Instance_Class.h"
#include "support/FakeWorld.h"
#include "support/RunEnd.h"
#include "support/TestValues.h"

using namespace debugtest;

namespace {

// The push of a global (its id linked by the runner) and the conversion of
// a debugger string to a variable.
constexpr u32 kPushGlobal = 0xC005FFFB;
// The linker replaces the low 29 bits with the variable's id and keeps these top bits, as checked
// below.
constexpr u32 kGlobalRef = (1u << 31) | (1u << 29);
constexpr u32 kConvStringToVariable = 0x03560000;
// A push of a double: the next two words are its 8-byte operand.
constexpr u32 kPushDouble = 0xC0000000;
// A call: the word after it holds the function's id, which linking fills in.
constexpr u32 kCallNone = 0xDA020000;

// The opcode goes in the top byte and a signed word offset, relative to the branch itself, in the
// low 24 bits; Branch(0xB8, -3) gives 0xB8FFFFFD.
u32 Branch(u32 opcodeByte, s32 words)
{
    return (opcodeByte << 24) | ((u32)words & 0xFFFFFF);
}

// Packs the words as bytes in host order; the copy is skipped for an empty list, where data() need
// not point anywhere.
DebugWatch Watch(std::vector<u32> words)
{
    DebugWatch w;
    w.code.resize(words.size() * 4);
    if (!words.empty()) std::memcpy(w.code.data(), words.data(), w.code.size());
    return w;
}

// Lower-case hex without a prefix, matched against the log's "0x" plus this text.
std::string Hex(u64 v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", (unsigned long long)v);
    return text;
}

u32 WordAt(const std::vector<u8>& code, u32 offset)
{
    u32 w;
    std::memcpy(&w, code.data() + offset, 4);
    return w;
}

// Renders the result as its kind and value (for example "real 42") and frees it.
std::string Evaluate(const DebugWatch& w)
{
    VMValue result{};
    DebugWatch_Evaluate(w, &result);
    std::string text = VMHarness::KindedText(result);
    Value_Free(&result);
    return text;
}

using LinkTest = DebugTest;

TEST_F(LinkTest, WatchesAreLinkedByName)
{
    Builtin_Register("debug_test_function", [](VMValue*, CInstance*, CInstance*, int, VMValue*) {}, 0);
    // Patch offsets name the instruction, and the linked value goes into the word after it:
    // variable 0 fills word 4, function 8 fills word 12.
    DebugWatch w = Watch({kPushGlobal, kGlobalRef | 0x1FFFFFFF, kCallNone, 0xDEADBEEF, 0, 0});
    w.variables = {{"linked_name", {0}}};
    w.functions = {{"debug_test_function", {8}}};
    w.stringPushes = {20};
    std::vector<u8> code;
    ASSERT_TRUE(DebugWatch_Link(w, &code));
    EXPECT_EQ(WordAt(code, 4), kGlobalRef | (u32)Variable_FindOrAddId("linked_name")) << "the top bits stay";
    int id = -1;
    ASSERT_TRUE(Builtin_Find("debug_test_function", &id));
    EXPECT_EQ(WordAt(code, 12), (u32)id);
    // A string push at 20 rewrites the word before it, at 16, into the watch's string-push word.
    EXPECT_EQ(WordAt(code, 16), kWatchStringPushWord);
    EXPECT_EQ(WordAt(code, 0), kPushGlobal);
}

TEST_F(LinkTest, CodeThatCannotBeTrustedIsRefused)
{
    struct Case {
        const char* what;
        DebugWatch watch;
    };
    // Builds a watch from words, then lets set add the name patches for that case.
    auto with = [](std::vector<u32> words, auto set) {
        DebugWatch w = Watch(std::move(words));
        set(w);
        return w;
    };
    auto none = [](DebugWatch&) {};
    std::vector<Case> refused = {
        {"no code", Watch({})},
        {"a variable patch off a word",
         with({kPushGlobal, kGlobalRef}, [](DebugWatch& w) { w.variables = {{"a", {2}}}; })},
        {"a variable patch past the end",
         with({kPushGlobal, kGlobalRef}, [](DebugWatch& w) { w.variables = {{"a", {4}}}; })},
        {"a function patch past the end", with({kCallNone, 0}, [](DebugWatch& w) { w.functions = {{"abs", {8}}}; })},
        {"a string push before the code", with({0, 0}, [](DebugWatch& w) { w.stringPushes = {0}; })},
        {"a string push off a word", with({0, 0}, [](DebugWatch& w) { w.stringPushes = {6}; })},
        {"an operand cut off", with({kPushDouble, 0}, none)},
        {"a branch past the end", with({Branch(0xB7, 4), kPushGlobal, kGlobalRef}, none)},
        {"a branch before the start", with({kPushGlobal, kGlobalRef, Branch(0xB8, -3)}, none)},
        {"a branch into an operand", with({Branch(0xB9, 2), kPushDouble, 0, 0}, none)},
        {"a with-environment", with({0xBB000001, kPushGlobal, kGlobalRef}, none)},
        {"an end of a with-environment", with({0xBC000001, kPushGlobal, kGlobalRef}, none)},
    };
    refused[0].watch.code.clear();
    for (const Case& c : refused) {
        std::vector<u8> code;
        EXPECT_FALSE(DebugWatch_Link(c.watch, &code)) << c.what;
        // Refused code is never run; evaluation yields the fixed text instead.
        EXPECT_EQ(Evaluate(c.watch), "string Unable to evaluate") << c.what;
    }
    // Branches to an instruction or to the very end are fine.
    std::vector<u8> code;
    // The branch skips push.d and its two operand words to land on word 4, an instruction.
    EXPECT_TRUE(DebugWatch_Link(with({Branch(0xB7, 4), kPushDouble, 0, 0, kPushGlobal, kGlobalRef}, none), &code));
    // From word 2, one word on is word 3: the end of the code.
    EXPECT_TRUE(DebugWatch_Link(with({kPushGlobal, kGlobalRef, Branch(0xB8, 1)}, none), &code));
    DebugWatch size6 = Watch({kPushGlobal, kGlobalRef});
    // Six bytes leave a half word at the end.
    size6.code.resize(6);
    EXPECT_FALSE(DebugWatch_Link(size6, &code)) << "a size that is not whole words";
}

TEST_F(LinkTest, WatchesRunSilentlyOnTheWatchInstance)
{
    int answer = Variable_FindOrAddId("answer");
    VMValue v = R(42);
    Globals()->Set(answer, ARRAY_WHOLE, &v);
    DebugWatch global = Watch({kPushGlobal, kGlobalRef});
    global.variables = {{"answer", {0}}};
    // Word 0 becomes a string push whose operand, at offset 4, selects "hello" from the watch's
    // strings, and the conversion turns it into a variable.
    DebugWatch text = Watch({0, 0, kConvStringToVariable});
    text.strings = {"first", "hello"};
    text.stringPushes = {4};
    std::memcpy(text.code.data() + 4, "\x01\0\0\0", 4);
    DebugWatch failing = Watch({kCallNone, 0});
    failing.functions = {{"no_such_function", {0}}};
    DebugWatch self = Watch({0xC005FFFF, (1u << 31) | (1u << 29)});
    self.variables = {{"id", {0}}};

    // Set beforehand, so the checks below show evaluation puts the previous error flag back and
    // leaves silent errors off.
    g_Code.errorFlag = true;
    std::string log = VMHarness::CaptureConsole([&] {
        EXPECT_EQ(Evaluate(global), "real 42");
        EXPECT_EQ(Evaluate(text), "string hello");
        EXPECT_EQ(Evaluate(failing), "string Unable to evaluate");
        EXPECT_EQ(Evaluate(self), "real 0") << "the watch instance has id 0";
    });
    EXPECT_EQ(log, "") << "errors of a watch are silent";
    EXPECT_TRUE(g_Code.errorFlag) << "the error flag is put back";
    EXPECT_FALSE(g_Code.silentErrors);

    // One watch with id 9: its name, 8 bytes of code, and one variable patch for "answer" at
    // offset 0, with zero for the remaining counts. The reply gives the count, the id and the real
    // value.
    Reply r = Ask(eDbg_Watches, Params().U32(1).U32(9).String("answer").U32(8).Words({kPushGlobal, kGlobalRef})
                                    .U32(1).String("answer").U32(1).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 9u);
    EXPECT_EQ(r.Value(), "0:42");
    EXPECT_TRUE(r.Done());
}

// Handles of a code object; breakpoints only on its instructions.
TEST_F(LinkTest, BreakpointsGoThroughHandles)
{
    // push.d 1.5 (an operand of 8 bytes), then two single words.
    std::vector<CCode*> codes = CompiledEntries({{kPushDouble, 0, 0x3FF80000, 0x9F000000, 0x9E000000}, {0x9E000000}});
    // Handles are (entry index + 1) << 32, and the low 32 bits are a byte offset into the code.
    u64 first = DebugHandle_OfCode(codes[0]);
    EXPECT_EQ(first, 1ull << 32);
    EXPECT_EQ(DebugHandle_OfCode(codes[1]), 2ull << 32);
    EXPECT_EQ(DebugHandle_OfBuffer(codes[1]->code), 2ull << 32);

    auto set = [&](std::vector<std::pair<u64, u32>> items) { return SetBreakpoints(items); };
    EXPECT_EQ(set({{first + 12, 1}, {first + 12, 1}}), "");
    EXPECT_EQ(Breakpoints_Count(), 1) << "the same address twice keeps one slot";
    // A breakpoint stores the raw address of the instruction word, here data + 12.
    EXPECT_EQ(g_Code.breakpoints[0].address, (u64)(uintptr_t)(codes[0]->code->data + 12));

    // Offset 4 is inside push.d's operand. Offsets 2 and 20 (20 is the code's size) are reported
    // as outside it. 3 << 32 names a third entry that does not exist, and handles with a zero top
    // word name no code.
    std::string log = set({{first + 4, 1}, {first + 2, 1}, {first + 20, 1}, {3ull << 32, 1}, {0, 1}, {7, 1}});
    EXPECT_EQ(log,
              "Debugger: breakpoint 0x100000004 ignored: it is not on an instruction\n"
              "Debugger: breakpoint 0x100000002 ignored: it lies outside its code\n"
              "Debugger: breakpoint 0x100000014 ignored: it lies outside its code\n"
              "Debugger: breakpoint 0x300000000 ignored: it names no live code\n"
              "Debugger: breakpoint 0 ignored: it names no code\n"
              "Debugger: breakpoint 0x7 ignored: it names no code\n");
    EXPECT_EQ(Breakpoints_Count(), 1);

    // Armed, the word is the break; the frame's service puts the word back
    // and removing it leaves the code as it was.
    Breakpoints_Arm();
    EXPECT_EQ(WordOf(codes[0], 12), VM_WORD_BREAKPOINT);
    Breakpoints_Disarm();
    EXPECT_EQ(set({{first + 12, 0}}), "");
    Breakpoints_Arm();
    EXPECT_EQ(WordOf(codes[0], 12), 0x9F000000u);
    EXPECT_EQ(Breakpoints_Count(), 0);

    // A code object that is gone is not followed.
    DropCode(codes[1]);
    // After the code object is deleted, its handle must not reach freed memory.
    EXPECT_EQ(set({{2ull << 32, 1}}), "Debugger: breakpoint 0x200000000 ignored: it names no live code\n");
    EXPECT_EQ(Breakpoints_Count(), 0);
}

// Source code the runner compiled has handles of its own, beside the
// entries', numbered in the order compiled and never given again.
TEST_F(LinkTest, CompiledSourceCodeHasHandles)
{
    std::vector<CCode*> entries = CompiledEntries({{0x9E000000}});
    std::string error;
    CCode* first = VMHarness::Compile("x = 1; y = 2;", &error);
    CCode* second = VMHarness::Compile("z = 3;", &error);
    ASSERT_TRUE(first != nullptr && second != nullptr) << error;
    u64 a = DebugHandle_OfCode(first);
    u64 b = DebugHandle_OfCode(second);
    // Compiled source is numbered above kSourceCodeIndexBase, and each new compile takes the next
    // number.
    EXPECT_GT(a >> 32, (u64)kSourceCodeIndexBase);
    EXPECT_EQ(b, a + (1ull << 32));
    EXPECT_EQ(a, (u64)(DebugHandle_CodeIndex(first) + 1) << 32) << "handle = (code index + 1) << 32";
    EXPECT_EQ(DebugHandle_OfBuffer(second->code), b);
    EXPECT_EQ(DebugHandle_OfCode(entries[0]), 1ull << 32);

    EXPECT_EQ(SetBreakpoints({{a + 12, 1}}), "");
    ASSERT_EQ(Breakpoints_Count(), 1);
    EXPECT_EQ(g_Code.breakpoints[0].address, (u64)(uintptr_t)(first->code->data + 12));
    EXPECT_EQ(SetBreakpoints({{a + 12, 0}}), "");
    EXPECT_EQ(Breakpoints_Count(), 0);

    delete second;
    // A deleted code object's handle and the highest possible index both name no live code.
    EXPECT_EQ(SetBreakpoints({{b, 1}, {0xFFFFFFFFull << 32, 1}}),
              "Debugger: breakpoint 0x" + Hex(b) + " ignored: it names no live code\n"
              "Debugger: breakpoint 0xffffffff00000000 ignored: it names no live code\n");
    CCode* third = VMHarness::Compile("w = 4;", &error);
    ASSERT_NE(third, nullptr) << error;
    EXPECT_EQ(DebugHandle_OfCode(third), b + (1ull << 32)) << "a number is not given again";
    EXPECT_EQ(Breakpoints_Count(), 0);
    delete first;
    delete third;
}

// A watch that never ends runs out of instructions and fails; the game's
// code runs on without a budget, and an outer budget keeps what is left.
TEST_F(LinkTest, AWatchThatNeverEndsFails)
{
    // scr_forever becomes script 0 of the fake world, for the case that calls a script that loops.
    FakeWorld world;
    std::string error;
    CCode* forever = VMHarness::Compile("while (1) {}", &error);
    ASSERT_NE(forever, nullptr) << error;
    world.AddScript(0, "scr_forever", forever);
    int answer = Variable_FindOrAddId("answer");
    VMValue v = R(42);
    Globals()->Set(answer, ARRAY_WHOLE, &v);
    DebugWatch global = Watch({kPushGlobal, kGlobalRef});
    global.variables = {{"answer", {0}}};

    struct Case {
        const char* what;
        DebugWatch watch;
    };
    const Case cases[] = {
        {"a branch to itself", Watch({Branch(0xB7, 0)})},
        {"a call of a script that loops", Watch({kCallNone, 100000})},
    };
    for (const Case& c : cases) {
        std::string log = VMHarness::CaptureConsole([&] {
            EXPECT_EQ(Evaluate(c.watch), "string Unable to evaluate") << c.what;
            // An ordinary watch right after a failed one still works, so the spent budget is not
            // left behind.
            EXPECT_EQ(Evaluate(global), "real 42") << "an ordinary watch after " << c.what;
        });
        EXPECT_EQ(log, "") << c.what;
    }
    // Over a million instructions.
    CCode* counting = VMHarness::Compile("var i; for (i = 0; i < 200000; i += 1) {} return i;", &error);
    ASSERT_NE(counting, nullptr) << error;
    VMValue result{};
    VMHarness::Run(counting, &result);
    EXPECT_EQ(VMHarness::KindedText(result), "real 200000") << "no budget is left behind";

    // An outer budget of 5000: the endless watch spends what remains of it, so the next run ends
    // with the budget message. The budget goes back to 0 before the check so later code is not
    // limited.
    VM_SetInstructionBudget(5000);
    EXPECT_EQ(Evaluate(global), "real 42");
    EXPECT_EQ(Evaluate(cases[0].watch), "string Unable to evaluate");
    RunEnd end = RunUntilEnd([&] { VMHarness::Run(counting, nullptr); });
    VM_SetInstructionBudget(0);
    EXPECT_TRUE(EndedWithText(end, 0, "Instruction budget spent: the run ends")) << "the watch used the rest";
    delete counting;
}

// Code stopped in a script: what the IDE sees, a watch over the frame's
// locals, and a step that records where it was.
class StoppedTest : public DebugTest {
protected:
    // breakLoop is a lambda without captures, so it reaches the test's callback through the static
    // s_OnBreak; debuggerAttached makes brk stop.
    void SetUp() override
    {
        DebugTest::SetUp();
        s_OnBreak = nullptr;
        VMDebuggerHooks hooks = Code_DebuggerHooks();
        hooks.breakLoop = [] {
            if (s_OnBreak) s_OnBreak();
            return 0;
        };
        Code_SetDebuggerHooks(hooks);
        g_Code.debuggerAttached = true;
    }
    void TearDown() override
    {
        s_OnBreak = nullptr;
        g_Code.debuggerAttached = false;
        DebugTest::TearDown();
    }

    // Runs the caller, which calls scr_stop(5, "two") on the dummy instance;
    // the script sets its local and stops.
    void RunStopped(FakeWorld& world)
    {
        std::string error;
        // The script stores 3 in local "inside", stops at brk, then returns 1.
        CCode* script = VMHarness::Assemble("push.d 3\npop.v.d local.inside\nbrk\npush.d 1\nret.d\n", &error);
        ASSERT_NE(script, nullptr) << error;
        world.AddScript(0, "scr_stop", script);
        // Pushes "two" and then 5 and calls scr_stop with two arguments; the reply lists them as
        // 5, then "two".
        CCode* caller = VMHarness::Assemble(
            "push.s \"two\"\nconv.s.v\npush.d 5\nconv.d.v\ncall scr_stop, 2\ndiscard.v\n", &error);
        ASSERT_NE(caller, nullptr) << error;
        VMHarness::Run(caller, nullptr);
        delete caller;
    }

    static std::function<void()> s_OnBreak;
};
std::function<void()> StoppedTest::s_OnBreak;

TEST_F(StoppedTest, TheVMStateOfCodeStoppedInAScript)
{
    FakeWorld world;
    Debugger_SetPaused(true);
    Reply r;
    std::string watched;
    // Runs inside the break, while the script's frame is live, so the state and the watch see its
    // locals.
    s_OnBreak = [&] {
        r = Ask(eDbg_VMState, Params().S32(0x7F));
        DebugWatch local = Watch({0xC005FFF9, (1u << 31) | (1u << 29)});
        local.variables = {{"inside", {0}}};
        watched = Evaluate(local);
    };
    RunStopped(world);
    ASSERT_FALSE(r.Bytes().empty()) << "the script stopped";
    EXPECT_EQ(watched, "real 3") << "a watch reads the stopped frame's locals";

    int self = VMHarness::Dummy()->id;
    EXPECT_EQ(r.U32(), 1u);  // paused
    r.U32();                 // memory
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.U64(), 0u) << "code compiled at run time has no handle";
    EXPECT_EQ(r.U32(), 20u) << "the position of the break";
    EXPECT_EQ(r.U32(), (u32)self);
    EXPECT_EQ(r.U32(), (u32)self);
    EXPECT_EQ(r.U32(), 1u);  // locals with entries: inside
    EXPECT_EQ(r.U32(), (u32)Variable_FindOrAddId("inside"));
    EXPECT_EQ(r.Value(), "0:3");
    EXPECT_EQ(r.U32(), 1u);  // self's record
    EXPECT_EQ(r.U32(), (u32)self);
    // Skips 78 fixed words of self's record that this test does not check.
    r.Skip(78 * 4);
    u32 variables = r.U32();
    for (u32 i = 0; i < variables; ++i) {
        r.U32();
        r.Value();
    }
    // The call stack: the script's arguments, then its caller.
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Value(), "0:5");
    EXPECT_EQ(r.Value(), "1:two");
    EXPECT_EQ(r.U32(), 1u);   // one frame
    EXPECT_EQ(r.U64(), 0u);   // the caller's code
    EXPECT_EQ(r.U32(), 36u);  // after its call
    EXPECT_EQ(r.U32(), (u32)self);
    EXPECT_EQ(r.U32(), (u32)self);
    EXPECT_EQ(r.U32(), 0u);  // the caller's arguments
    EXPECT_EQ(r.U32(), 0u);  // and locals
    u32 globals = r.U32();
    for (u32 i = 0; i < globals; ++i) {
        r.U32();
        r.Value();
    }
    r.String();  // the trace
    // Skips six fixed words ahead of the room instance count.
    r.Skip(6 * 4);
    EXPECT_EQ(r.U32(), 0u);  // no room instances
    EXPECT_EQ(r.U32(), kDebugDrawingStateWord);
    r.Skip(8 * 4);
    EXPECT_EQ(r.U32(), 0xFF000000u);  // the drawing colour
    EXPECT_EQ(r.U32(), 255u);         // alpha
    EXPECT_EQ(r.U32(), 0u);           // 3D
    EXPECT_EQ(r.S32(), 0);            // no textures: nothing more of surfaces
    EXPECT_EQ(r.String(), "");        // no error box
    EXPECT_TRUE(r.Done());
}

TEST_F(StoppedTest, AStepRecordsWhereTheCodeStopped)
{
    FakeWorld world;
    Debugger_SetPaused(true);
    int depth = -1;
    s_OnBreak = [&] {
        // Inside scr_stop the call depth is 1, and a step over records that depth.
        depth = g_Code.currentState->callDepth;
        EXPECT_EQ(Exchange(Request(eDbg_Step, Params().U32(eStep_Over))).first, 0u);
    };
    RunStopped(world);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(g_Code.stepDepth, 1);
    EXPECT_NE(g_Code.lastStopSource, nullptr);
    EXPECT_FALSE(Debugger_IsPaused());
    g_Code.stepMode = eStep_None;

    // Without code running: no line, no code, depth 0; a mode beyond 2 is refused.
    EXPECT_EQ(Exchange(Request(eDbg_Step, Params().U32(eStep_Into))).first, 0u);
    EXPECT_EQ(g_Code.stepMode, (int)eStep_Into);
    EXPECT_EQ(g_Code.lastStopLine, -1);
    EXPECT_EQ(g_Code.lastStopSource, nullptr);
    EXPECT_EQ(g_Code.stepDepth, 0);
    g_Code.stepMode = eStep_None;
    std::string log = VMHarness::CaptureConsole([&] { Exchange(Request(eDbg_Step, Params().U32(3))); });
    EXPECT_EQ(log, "Debugger: ignored a malformed request (command 6)\n");
    EXPECT_EQ(g_Code.stepMode, (int)eStep_None);
}

TEST_F(LinkTest, StateRepliesCarryTheFrameTimeAndTheTrace)
{
    DebuggerSettings settings;
    settings.port = 0;
    // Port 0 lets the system pick a free port, which Debugger_Port then reports as non-zero.
    std::string log = VMHarness::CaptureConsole([&] { EXPECT_TRUE(Debugger_StartServer(settings)); });
    EXPECT_EQ(log, "Start debug server\nCreating Debugger server port:0\n");
    EXPECT_NE(Debugger_Port(), 0);
    // The state reply below gives 17000, the mean of these two polled times, 16000 and 18000.
    Debugger_Poll(16000);
    Debugger_Poll(18000);
    // Console output goes into the trace the next state reply carries.
    VMHarness::CaptureConsole([] { GameConsole->Output("traced line\n"); });

    Reply r = Ask(eDbg_State, Params().U32(77).S32(0));
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 77u);
    EXPECT_EQ(r.S32(), 17000);
    r.U32();
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.String(), "traced line\n");
    EXPECT_EQ(r.S32(), 0);  // no profiler yet
    EXPECT_TRUE(r.Done());

    // The previous reply consumed the trace and the timing, so a state right after it carries 0
    // and an empty trace.
    r = Ask(eDbg_State, Params().U32(78).S32(0));
    r.U32();
    r.U32();
    EXPECT_EQ(r.S32(), 0) << "a state right after another";
    r.U32();
    r.U64();
    EXPECT_EQ(r.String(), "");
}

TEST_F(LinkTest, TheErrorBoxHoldsTheGameForTheIDE)
{
    DebuggerSettings settings;
    settings.port = 0;
    VMHarness::CaptureConsole([&] {
        ASSERT_TRUE(Debugger_StartServer(settings));
        Debugger_SetConnected(true);
        Error_Reset();
        // With the IDE connected, an error pauses the game; the text is released when the box
        // closes, and no modal level stays open.
        ShowError("something broke", false);
    });
    EXPECT_TRUE(Debugger_IsPaused()) << "the game waits for the IDE after an error";
    EXPECT_EQ(g_Debugger.errorText, nullptr) << "the text goes with the box";
    EXPECT_EQ(g_Debugger.modalDepth, 0);

    // While a box is up its text is in the VM state.
    Debug_ClearTrace();
    // While the service runs, its text is the VM state's error box; with no code running, the code
    // handle is kDebugNoCode.
    Debugger_StartService("the box's text");
    Reply r = Ask(eDbg_VMState, Params().S32(0));
    EXPECT_EQ(r.U32(), 1u);
    r.U32();
    r.U64();
    EXPECT_EQ(r.U64(), kDebugNoCode);
    r.U32();  // globals
    EXPECT_EQ(r.String(), "");  // the trace
    r.Skip(6 * 4);
    EXPECT_EQ(r.U32(), 0u);  // room instances
    EXPECT_EQ(r.U32(), 0u);  // drawing
    EXPECT_EQ(r.U32(), 0u);  // surfaces
    EXPECT_EQ(r.String(), "the box's text");
    EXPECT_TRUE(r.Done());
    Debugger_StopService();
    Error_Reset();
}

}  // namespace

namespace {

// Only the IDE's machine gets in: with a ping host on another machine the
// server takes connections from that host alone.
TEST_F(LinkTest, AnIDEOnAnotherMachineIsTheOnlyOneAdmitted)
{
    DebuggerSettings settings;
    settings.port = 0;
    settings.pingHost = "10.1.2.3";
    settings.pingPort = 0;  // no ping goes out
    VMHarness::CaptureConsole([&] { ASSERT_TRUE(Debugger_StartServer(settings)); });
    EXPECT_TRUE(g_Debugger.admitsRemote);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((u16)Debugger_Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, (sockaddr*)&to, sizeof to), 0);
    std::string log;
    // Accepting happens only inside Debugger_Poll, so the test polls up to 50 times, 2 ms apart,
    // until the refusal is logged.
    for (int i = 0; i < 50 && log.find("refused") == std::string::npos; ++i) {
        log += VMHarness::CaptureConsole([] { Debugger_Poll(0); });
        usleep(2000);
    }
    EXPECT_NE(log.find("Debugger: refused a connection from 127.0.0.1\n"), std::string::npos) << log;
    char byte;
    // A recv result of 0 means the server closed the connection without sending anything.
    EXPECT_EQ(recv(s, &byte, 1, 0), 0) << "closed without a word";
    close(s);
    EXPECT_FALSE(Debugger_IsConnected());
}

}  // namespace
