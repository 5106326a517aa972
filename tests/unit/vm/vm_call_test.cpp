// Calls: built-ins by id with the argument readers, scripts with the
// argument slots, script_execute, extensions, returns and exit; the
// registry.
#include <cmath>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/VMOpcodes.h"
#include "Function/Function_DSArgs.h"
#include "Function/Function_FileArgs.h"
#include "Function/Function_GameArgs.h"
#include "Function/Function_MathArgs.h"
#include "VMTestSupport.h"

namespace vmtest {
namespace {

using CallTest = VMTest;

// Stores built-in call `call` (with no arguments) into global name.
std::string StoreCall(const std::string& call, const char* global)
{
    return call + "\npop.v.v global." + global + "\n";
}

std::string SlotInto(int slot, const char* global)
{
    return "push.d " + std::to_string(slot) + "\nconv.d.v\ncall t_slot, 1\npop.v.v global." + global + "\n";
}

TEST_F(CallTest, ScriptsSeeTheirSlotsAndRestoreTheCallers)
{
    // scr_probe(a, b, c): records the count and slots 0, 3, 15; returns c.
    world.AddScript(0, "scr_probe",
                    Code(StoreCall("call t_argc, 0", "c") + SlotInto(0, "s0") + SlotInto(3, "s3") + SlotInto(15, "s15") +
                             "push.d 2\nconv.d.v\ncall t_slot, 1\nret.v\n",
                         "scr_probe"));
    // scr_outer(x, y): calls scr_probe(10, 20, "z"), then records its own
    // count and slots.
    world.AddScript(1, "scr_outer",
                    Code("push.s \"z\"\nconv.s.v\npush.d 20\nconv.d.v\npush.d 10\nconv.d.v\n"
                         "call scr_probe, 3\npop.v.v global.r\n" +
                             StoreCall("call t_argc, 0", "oc") + SlotInto(0, "o0") + SlotInto(1, "o1") + SlotInto(2, "o2"),
                         "scr_outer"));
    EXPECT_EQ(RunText("push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall scr_outer, 2\nret.v\n"), "real 0");
    EXPECT_EQ(Global("c"), "real 3");
    EXPECT_EQ(Global("s0"), "real 10");
    EXPECT_EQ(Global("s3"), "real 0");
    EXPECT_EQ(Global("s15"), "real 0");
    EXPECT_EQ(Global("r"), "string z");
    EXPECT_EQ(Global("oc"), "real 2");
    EXPECT_EQ(Global("o0"), "real 1");
    EXPECT_EQ(Global("o1"), "real 2");
    EXPECT_EQ(Global("o2"), "real 0");
    EXPECT_EQ(g_Code.argumentCount, 0);
    EXPECT_EQ(g_Code.argumentSlots, g_Code.topSlots);
    for (const VMValue& v : g_Code.topSlots) EXPECT_EQ(Kinded(v), "real 0");
}

TEST_F(CallTest, ScriptExecuteShiftsItsArguments)
{
    world.AddScript(2, "scr_two",
                    Code(StoreCall("call t_argc, 0", "c") + "push.d 1\nconv.d.v\ncall t_slot, 1\nret.v\n", "scr_two"));
    EXPECT_EQ(RunText("push.s \"x\"\nconv.s.v\npush.d 7\nconv.d.v\npush.d 2\nconv.d.v\n"
                      "call script_execute, 3\nret.v\n"),
              "string x");
    EXPECT_EQ(Global("c"), "real 2");
}

TEST_F(CallTest, ReturnsAndExit)
{
    world.AddScript(0, "scr_exit", Code("push.d 9\nconv.d.v\nexit\npush.d 1\nconv.d.v\nret.v\n"));
    world.AddScript(1, "scr_end", Code("push.d 9\npop.v.d global.z\n"));
    world.AddScript(2, "scr_text", Code("push.s \"abc\"\nconv.s.v\nret.v\n"));
    world.AddScript(3, "scr_empty", new CCode);
    EXPECT_EQ(RunText("call scr_exit, 0\nret.v\n"), "real 0");
    EXPECT_EQ(RunText("call scr_end, 0\nret.v\n"), "real 0");
    EXPECT_EQ(RunText("call scr_text, 0\nret.v\n"), "string abc");
    EXPECT_EQ(RunText("push.d 1\nconv.d.v\ncall scr_empty, 1\nret.v\n"), "real 0");
    // A script called from a script inside a script: depth unwinds fully.
    world.AddScript(4, "scr_deep", Code("call scr_text, 0\nret.v\n"));
    EXPECT_EQ(RunText("call scr_deep, 0\ncall scr_text, 0\nadd.v.v\nret.v\n"), "string abcabc");
}

TEST_F(CallTest, RecursionDeepEnoughToGrowTheStack)
{
    // scr_count(n): n <= 0 ? 0 : 1 + scr_count(n - 1)
    world.AddScript(0, "scr_count",
                    Code("push.d 0\nconv.d.v\ncall t_slot, 1\npush.e 0\nle.v.i\nbf more\n"
                         "push.d 0\nconv.d.v\nret.v\n"
                         "more:\npush.d 0\nconv.d.v\ncall t_slot, 1\npush.e 1\nsub.v.i\ncall 100000, 1\n"
                         "push.e 1\nadd.v.i\nret.v\n"));
    EXPECT_EQ(RunText("push.d 500\nconv.d.v\ncall scr_count, 1\nret.v\n"), "real 500");
}

TEST_F(CallTest, BuiltinArgumentsArriveInOrder)
{
    // The int32 below the arguments leaves them off 8-byte alignment.
    EXPECT_EQ(RunText("push.i 5\npush.s \"b\"\nconv.s.v\npush.d 1\nconv.d.v\ncall t_args, 2\nret.v\n"),
              "string 2:real 1:string b");
    EXPECT_EQ(RunText("push.s \"b\"\nconv.s.v\npush.d 1\nconv.d.v\ncall t_args, 2\nret.v\n"),
              "string 2:real 1:string b");
}

TEST_F(CallTest, ExtensionCalls)
{
    world.AddExtension(3, "ext_add", 2, [](int argc, VMValue* args, VMValue* result) {
        result->real = argc == 2 ? args[0].real + args[1].real : -1;
    });
    int id = -1;
    ASSERT_TRUE(Builtin_Find("ext_add", &id));
    EXPECT_EQ(id, 500003);
    EXPECT_EQ(Builtin_GetArgCount(id), 2);
    EXPECT_EQ(Builtin_GetArgCount(500004), -100);
    EXPECT_EQ(RunText("push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall ext_add, 2\nret.v\n"), "real 3");
    EXPECT_EQ(RunText("call 500009, 0\nret.v\n"), "real 0");  // unknown: result stays 0
}

TEST_F(CallTest, CallErrors)
{
    struct Error {
        std::string code;
        int status;
        const char* message;
    } errors[] = {
        // The script index named: the call's, or script_execute's argument.
        {"call 100050, 0\n", 255, "\ncall to non-existent script 50\n"},
        {"push.d 7\nconv.d.v\ncall script_execute, 1\n", 255, "\ncall to non-existent script 7\n"},
        {"push.d -3\nconv.d.v\ncall script_execute, 1\n", 255, "\ncall to non-existent script -3\n"},
        {"push.d 3e9\nconv.d.v\ncall script_execute, 1\n", 255, "\ncall to non-existent script 3000000000\n"},
        {"call -5, 0\n", 255, "\ncall to non-existent script -5\n"},
        {"push.s \"x\"\nconv.s.v\ncall t_i32, 1\n", 3, "\nt_i32 argument 1 incorrect type expecting a Number\n"},
        {"call t_undef, 0\ncall t_i64, 1\n", 3, "\nt_i64 argument 1 incorrect type expecting a Number or Pointer\n"},
        {"push.d 1\nconv.d.v\ncall t_report, 1\n", 3, "\nt_report argument 1 incorrect type expecting a String\n"},
    };
    for (const Error& e : errors)
        EXPECT_TRUE(EndedWith(RunToEnd(e.code), e.status, e.message)) << e.code;
}

// script_execute's argument names a script only as a number of one: NaN,
// the infinities and numbers past int32 name none, though script 0 (which
// NaN once read as) is there; the report says what was given, not the
// int32 a number past int32 is held at (two of them would read alike).
TEST_F(CallTest, ScriptExecuteOfNoScriptNumberRunsNothing)
{
    world.AddScript(0, "scr_zero", Code("push.e 1\npop.v.i global.ran\n", "scr_zero"));
    struct Case {
        const char* push;  // the argument's push and its conversion to a variable
        const char* reported;
    } cases[] = {
        {"push.d nan\nconv.d.v", "NaN"},
        {"push.d inf\nconv.d.v", "inf"},
        {"push.d -inf\nconv.d.v", "-inf"},
        {"push.d 4294967296\nconv.d.v", "4294967296"},   // 2^32: its low 32 bits are 0
        {"push.d 4294967296.5\nconv.d.v", "4294967296.50"},
        {"push.d 1e10\nconv.d.v", "10000000000"},
        {"push.d -1e10\nconv.d.v", "-10000000000"},
        {"push.d 2147483648\nconv.d.v", "2147483648"},   // 2^31, one past int32
        {"push.d 3e9\nconv.d.v", "3000000000"},
        {"push.d -3e9\nconv.d.v", "-3000000000"},
        {"push.d 1180591620717411303424\nconv.d.v", "1180591620717411303424.00"},  // 2^70, past 64 bits
        {"push.d 2147483647.5\nconv.d.v", "2147483647"},  // truncates to the last int32
        {"push.d -2147483648.5\nconv.d.v", "-2147483648"},
        {"push.d -1\nconv.d.v", "-1"},
        {"push.d 4294967296\nconv.d.v\ncall t_i64, 1", "4294967296"},   // an int64 past int32
        {"push.d 7\nconv.d.v\ncall t_i64, 1", "7"},
    };
    for (const Case& c : cases) {
        std::string code = std::string(c.push) + "\ncall script_execute, 1\n";
        EXPECT_TRUE(EndedWith(RunToEnd(code), 255, std::string("\ncall to non-existent script ") + c.reported + "\n"))
            << c.push;
        EXPECT_EQ(Global("ran"), "real 0") << c.push;
    }
    RunText("push.d 0.5\nconv.d.v\ncall script_execute, 1\n");  // a fraction names the script below it
    EXPECT_EQ(Global("ran"), "real 1");
}

// script_execute reads an int64 as the real of the same number: past int32
// it names no script, whatever its low 32 bits name (scripts 0 and 1 are
// there), and the report prints it as given, as it prints the real.
TEST_F(CallTest, ScriptExecuteOfAnInt64ActsAsItsReal)
{
    world.AddScript(0, "scr_zero", Code("push.d 1\npop.v.d global.ran\n", "scr_zero"));
    world.AddScript(1, "scr_one", Code("push.d 2\npop.v.d global.ran\n", "scr_one"));
    const char* numbers[] = {
        "4294967297",    // 2^32 + 1: its low 32 bits are 1
        "4294967296",    // 2^32: 0
        "2147483648",    // 2^31: -2^31
        "-2147483649",   // 2^31 - 1
        "-4294967295",   // 1
        "-4294967296",   // 0
        "1099511627781", // 2^40 + 5: 5
    };
    for (const char* n : numbers) {
        std::string expected = std::string("\ncall to non-existent script ") + n + "\n";
        for (const char* kind : {"", "call t_i64, 1\n"}) {
            std::string push = std::string("push.d ") + n + "\nconv.d.v\n" + kind;
            EXPECT_TRUE(EndedWith(RunToEnd(push + "call script_execute, 1\n"), 255, expected)) << push;
            EXPECT_EQ(Global("ran"), "real 0") << push;
        }
    }
    // Within int32 an int64 names the script its real names.
    for (const char* kind : {"", "call t_i64, 1\n"}) {
        std::string push = std::string("push.d 1\nconv.d.v\n") + kind;
        RunText(push + "call script_execute, 1\n");
        EXPECT_EQ(Global("ran"), "real 2") << push;
        RunText("push.d 0\npop.v.d global.ran\n");
    }
}

TEST_F(CallTest, SilentErrorInsideAScriptRestoresTheCaller)
{
    world.AddScript(0, "scr_fail", Code("push.i 1\npush.i 0\ndiv.i.i\n"));
    g_Code.silentErrors = true;
    CCode* code = Code("push.d 4\nconv.d.v\ncall scr_fail, 1\npush.e 1\npop.v.i global.after\n");
    VMValue result{};
    EXPECT_FALSE(Code_ExecuteScript(VMHarness::Dummy(), VMHarness::Dummy(), code, &result));
    EXPECT_TRUE(g_Code.errorFlag);
    EXPECT_EQ(Global("after"), "real 0");
    EXPECT_EQ(g_Code.argumentCount, 0);
    EXPECT_EQ(g_Code.argumentSlots, g_Code.topSlots);
    EXPECT_EQ(Kinded(g_Code.topSlots[0]), "real 0");
    delete code;
    g_Code.silentErrors = false;
}

TEST_F(CallTest, CallTrace)
{
    world.AddScript(0, "scr_t", Code("call t_argc, 0\nret.v\n", "scr_t"));
    CCode* code = Code("call scr_t, 0\nret.v\n", "main");
    g_Code.trace = true;
    testing::internal::CaptureStdout();
    VMValue result{};
    Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), code, &result);
    std::string out = testing::internal::GetCapturedStdout();
    g_Code.trace = false;
    EXPECT_EQ(out, "script = main\nscript call = scr_t\nfunc call = t_argc\n");
    delete code;
}

TEST(ArgumentReaders, ConversionsAndFallbacks)
{
    auto real = [](double d) {
        VMValue v{};
        v.real = d;
        return v;
    };
    VMValue v = real(-2.7);
    EXPECT_EQ(Arg_GetInt32(&v, 0), -2);
    v = real(3e10);
    EXPECT_EQ(Arg_GetInt32(&v, 0), 2147483647);
    v = real(-3e10);
    EXPECT_EQ(Arg_GetInt32(&v, 0), INT32_MIN);
    v = real(NAN);
    EXPECT_EQ(Arg_GetInt32(&v, 0), 0);
    v = real(3e10);
    EXPECT_EQ(Arg_GetInt64(&v, 0), 30000000000LL);
    v.kind = VALUE_INT64;
    v.v64 = (1LL << 40) + 5;
    EXPECT_EQ(Arg_GetInt32(&v, 0), 2147483647);
    EXPECT_EQ(Arg_GetReal(&v, 0), (double)((1LL << 40) + 5));
    v.kind = VALUE_INT32;
    v.v64 = 0;
    v.v32 = -4;
    EXPECT_EQ(Arg_GetInt64(&v, 0), -4);
    v.kind = VALUE_PTR;
    v.ptr = (void*)0x10;
    EXPECT_EQ(Arg_GetInt64(&v, 0), 16);

    g_Code.silentErrors = true;
    g_Code.errorFlag = false;
    VMValue text{};
    text.kind = VALUE_STRING;
    text.str = MEM_STRDUP("7");
    EXPECT_EQ(Arg_GetInt64(&text, 0), -1);
    EXPECT_EQ(Arg_GetInt32(&text, 0), 0);
    EXPECT_EQ(Arg_GetReal(&text, 0), 0.0);
    EXPECT_STREQ(Arg_GetString(&text, 0), "7");
    VMValue ptr{};
    ptr.kind = VALUE_PTR;
    EXPECT_EQ(Arg_GetReal(&ptr, 0), 0.0);
    EXPECT_EQ(Arg_GetString(&ptr, 0), nullptr);
    EXPECT_TRUE(g_Code.errorFlag);
    g_Code.silentErrors = false;
    g_Code.errorFlag = false;
    Value_Free(&text);
}

VMValue RealOf(double d)
{
    VMValue v{};
    v.real = d;
    return v;
}

VMValue Int64Of(long long n)
{
    VMValue v{};
    v.kind = VALUE_INT64;
    v.v64 = n;
    return v;
}

// Every reader of a whole number reads an int64 as it reads the real of the
// same number: held at int32's bounds past them, never cut to its low 32
// bits (2^32 + 1 is not 1, -2^31 - 1 not 2^31 - 1). The values are reals
// exactly.
TEST(ArgumentReaders, AnInt64ReadsAsItsReal)
{
    struct Reader {
        const char* name;
        long long (*read)(const VMValue* v);
    } readers[] = {
        {"Arg_GetInt32", [](const VMValue* v) -> long long { return Arg_GetInt32(v, 0); }},
        {"Arg_GetInt64", [](const VMValue* v) -> long long { return Arg_GetInt64(v, 0); }},
        {"GameArg_Trunc", [](const VMValue* v) -> long long { return GameArg_Trunc(v, 0); }},
        {"GameArg_Round", [](const VMValue* v) -> long long { return GameArg_Round(v, 0); }},
        {"gameargs::RoundArg", [](const VMValue* v) -> long long { return gameargs::RoundArg(v, 0); }},
        {"FileArg_Int", [](const VMValue* v) -> long long { return FileArg_Int(v, 1, 0); }},
        {"dsargs::TruncArg", [](const VMValue* v) -> long long { return dsargs::TruncArg(v, 0); }},
        {"dsargs::RoundArg", [](const VMValue* v) -> long long { return dsargs::RoundArg(v, 0); }},
        {"dsargs::CoordArg", [](const VMValue* v) -> long long { return dsargs::CoordArg(v, 0); }},
        {"MathArg_Position",
         [](const VMValue* v) -> long long {
             int out = -99;
             return MathArg_Position(v, &out) ? out : -99;
         }},
    };
    struct Case {
        long long number;
        s32 int32;  // what Arg_GetInt32 gives for it
    } cases[] = {
        {0, 0},
        {7, 7},
        {-7, -7},
        {2147483647, 2147483647},
        {2147483648, 2147483647},             // just past int32: its low 32 bits are -2^31
        {-2147483648, INT32_MIN},
        {-2147483649, INT32_MIN},             // its low 32 bits are 2^31 - 1
        {4294967296, 2147483647},             // 2^32: its low 32 bits are 0
        {4294967297, 2147483647},             // 2^32 + 1: 1
        {-4294967295, INT32_MIN},             // -2^32 + 1: 1
        {(1LL << 40) + 5, 2147483647},        // 5
        {-(1LL << 40) - 5, INT32_MIN},        // -5
        {INT64_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        VMValue whole = Int64Of(c.number), real = RealOf((double)c.number);
        EXPECT_EQ(Arg_GetInt32(&whole, 0), c.int32) << c.number;
        for (const Reader& r : readers)
            EXPECT_EQ(r.read(&whole), r.read(&real)) << r.name << " of " << c.number;
    }
}

void F_A(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    r->real = 1;
}
void F_B(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    r->real = 2;
}

TEST_F(CallTest, RegistryLookups)
{
    Builtin_Register("reg_dup", F_A, 0);
    int first = g_BuiltinCount - 1;
    Builtin_Register("reg_dup", F_B, 3);
    int id = -1;
    ASSERT_TRUE(Builtin_Find("reg_dup", &id));
    EXPECT_EQ(id, first);  // the first registration wins
    EXPECT_EQ(Builtin_GetArgCount(id), 0);
    Builtin_Replace("reg_dup", F_B);
    EXPECT_EQ(g_Builtins[first].function, F_B);
    EXPECT_EQ(g_Builtins[first + 1].reserved, -1);
    EXPECT_EQ(RunText("call reg_dup, 0\nret.v\n"), "real 2");

    EXPECT_TRUE(Builtin_Find("script_execute", &id));
    EXPECT_EQ(id, FUNCTION_SCRIPT_EXECUTE);
    world.AddScript(5, "reg_dup", Code("push.e 0\ndiscard.i\n"));
    EXPECT_TRUE(Builtin_Find("reg_dup", &id));
    EXPECT_EQ(id, 100005);  // a script hides the built-in
    EXPECT_FALSE(Builtin_Find("no_such_function", &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Builtin_Find("", &id));
    EXPECT_FALSE(Builtin_Find(nullptr, &id));

    EXPECT_EQ(Builtin_GetArgCount(100005), -1);
    EXPECT_EQ(Builtin_GetArgCount(FUNCTION_SCRIPT_EXECUTE), -1);
    EXPECT_EQ(Builtin_GetArgCount(g_BuiltinCount), -100);
    EXPECT_EQ(Builtin_GetArgCount(-1), -100);

    std::string longName(64, 'n');
    int count = g_BuiltinCount;
    Builtin_Register(longName.c_str(), F_A, 0);
    EXPECT_EQ(g_BuiltinCount, count);  // refused
}

// Names given from a buffer the caller then reuses, enough of them to fill
// several of the registry's name blocks: each entry keeps its own.
TEST_F(CallTest, RegistryKeepsItsOwnCopyOfEachName)
{
    auto nameOf = [](int i) { return "registry_keeps_its_own_copy_" + std::to_string(i); };
    const int first = g_BuiltinCount;
    std::string buffer;
    for (int i = 0; i < 1200; ++i) {
        buffer = nameOf(i);
        Builtin_Register(buffer.c_str(), F_A, i % 3);
    }
    buffer.assign(buffer.size(), 'x');
    for (int i : {0, 1, 470, 471, 599, 1199}) {
        int id = -1;
        ASSERT_TRUE(Builtin_Find(nameOf(i).c_str(), &id)) << i;
        EXPECT_EQ(id, first + i);
        EXPECT_EQ(g_Builtins[id].name, nameOf(i));
        EXPECT_EQ(g_Builtins[id].argCount, i % 3);
    }
}

TEST_F(CallTest, RegistryGrowsBy500)
{
    int capacity = Builtin_Capacity();
    EXPECT_EQ(capacity % 500, 0);
    while (g_BuiltinCount <= capacity) Builtin_Register("grow_filler", F_A, 0);
    EXPECT_EQ(Builtin_Capacity(), capacity + 500);
}

}  // namespace
}  // namespace vmtest
