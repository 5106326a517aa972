// The byte-code check: code whose instructions do not match what lies on the
// stack, leaves the code or names what does not exist is refused before it
// runs (and a run of it ends with the check's message); what the compiler
// makes always passes.
#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/VMCheck.h"
#include "Code/VMOpcodes.h"
#include "VMTestSupport.h"
#include "asm/VMAssembler.h"

namespace vmtest {
namespace {

using CheckTest = VMTest;

std::vector<uint32_t> Words(const std::string& text)
{
    std::vector<uint32_t> words;
    VMAsmError e;
    EXPECT_TRUE(VMAsm_Assemble(text, VMAsm_EngineHooks(), &words, &e)) << e.message << "\n" << text;
    return words;
}

VMCheckResult Check(const std::string& text, bool* ok)
{
    std::vector<uint32_t> words = Words(text);
    VMCheckResult r;
    *ok = VMCheck_Code((const u8*)words.data(), (u32)(words.size() * 4), &r);
    return r;
}

TEST_F(CheckTest, MismatchedAndMalformedCodeIsRefused)
{
    struct Case {
        std::string code;
        u32 offset;  // of the instruction refused
        const char* message;
    } cases[] = {
        // Operand kinds against what lies on the stack.
        {"push.i 1\nconv.s.v\n", 8, "DoConv expects a string, found 4 plain bytes"},
        {"push.d 1\npush.d 2\nret.v\n", 24, "DoRet expects a variable, found 8 plain bytes"},
        {"push.s \"a\"\npush.i 1\nadd.i.i\n", 16, "DoAdd expects an int32, found a string"},
        {"push.d 1\npop.v.s global.x\n", 12, "Pop expects a string, found 8 plain bytes"},
        {"push.l 1\nneg.i\n", 12, "DoNeg expects an int32, found 8 plain bytes"},
        {"push.d 1\nbt +1\n", 12, "DoBranchTrue expects a bool, found 8 plain bytes"},
        {"push.s \"x\"\ndiscard.v\n", 8, "DoBreak expects a variable, found a string"},
        {"push.d 1\nconv.d.v\npush.i 1\nlt.v.v\n", 24, "DoSet expects a variable, found 4 plain bytes"},
        {"push.d 1\npush.v stack.x\n", 12, "DoPush expects an int32, found 8 plain bytes"},
        {"push.s \"x\"\nchkindex\n", 8, "the array index check expects an int32, found a string"},
        // Stack entries made up from numbers: a with-environment, values.
        {"push.l -1\npush.l 0\npush.l 0\npopenv +0\n", 36, "DoPopEnv :: Execution Error"},
        {"push.i 0\npopenv.break\n", 8, "DoPopEnv :: Execution Error"},
        {"push.d 1\ndup.i 0\n", 12, "DoDup copies 4 bytes that are not whole numbers"},
        {"push.s \"a\"\ndup.i 1\n", 8, "DoDup copies 8 bytes that are not whole numbers"},
        {"push.s \"a\"\npush.i 1\npop.e.i 1 0\n", 16, "Pop rearranges part of an entry"},
        {"push.i 1\npop.e.i 1 0\n", 8, "Pop :: Execution Error - Instruction malformed"},
        // Too little on the stack.
        {"add.i.i\n", 0, "DoAdd expects an int32, found nothing"},
        {"push.d 1\nconv.d.v\ncall t_args, 40\n", 16, "DoCall expects a variable, found nothing"},
        // Operands and branches outside the code.
        {"push.i 1\nword 0xC0000000\n", 8, "DoPush's operand runs past the end of the code"},
        {"b +5\n", 0, "DoBranch leads outside the code (to 20)"},
        {"push.e 1\nbf -2\n", 4, "DoBranchFalse leads outside the code (to -4)"},
        // Paths that meet with different stacks: a loop that grows it, ways
        // to the end that leave different things.
        {"top:\npush.i 1\nb top\n", 8, "paths meet at offset 0 with different stacks (0 entries against 1)"},
        {"push.b 1\nbt other\npush.d 1\nconv.d.v\nother:\n", 24,
         "paths meet at offset 28 with different stacks (0 entries against 1)"},
        // Ids.
        {"call 99999, 0\n", 0, "DoCall :: Execution Error - unknown function 99999"},
        {"push.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall t_i32, 2\n", 32,
         "Wrong number of arguments to function or script."},
        {"call 100000, 17\n", 0, "Wrong number of arguments to function or script."},
        {"word 0xC0060000 999999\n", 0, "DoPush :: Execution Error - string 999999 out of range"},
        {"push.v self.9999\n", 0, "unknown built-in variable 9999"},
        // Type fields no handler takes.
        {"push.d 1\nconv.d.e\n", 12, "DoConv :: Execution Error"},
        {"push.d 1\nword 0x41F5FFFF 0xA00186A0\n", 12, "Pop :: Execution Engine"},
        {"push.d 1\nword 0x41030000 0 0\n", 12, "Pop :: Execution Error - Instruction malformed"},
        {"word 0xDA000000 0 0\n", 0, "DoCall :: Execution Engine type error"},
        {"word 0x00000000\n", 0, "DoPush of a double without its operand"},
        {"word 0x80090000\n", 0, "DoPush :: Execution Error"},
        {"push.i 1\nword 0x0E0B0000\n", 8, "DoNot :: Execution Error"},
        {"push.i 1\nword 0x1D0B0000\n", 8, "DoRet of type 11"},
        // A break word other than the debugger's two: it would stand for
        // itself, and the interpreter would run it for ever.
        {"word 0xFF8F0000\n", 0, "a break word that stands for nothing (0xFF8F0000)"},
        {"push.i 1\nword 0xFF1F0000\n", 8, "a break word that stands for nothing (0xFF1F0000)"},
        // More stack than any code needs.
        {"push.d 1\nconv.d.v\ndup.v 65535\n", 16, "the stack grows past 1048576 bytes"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        VMCheckResult r = Check(c.code, &ok);
        EXPECT_FALSE(ok) << c.code;
        EXPECT_EQ(r.offset, c.offset) << c.code;
        EXPECT_STREQ(r.message, c.message) << c.code;
        // A run of it ends with the check's message, naming the code and
        // the offset.
        if (ok) continue;
        char message[256];
        std::snprintf(message, sizeof message, "\nMalformed byte code in harness at offset %u: %s\n", c.offset,
                      c.message);
        EXPECT_TRUE(EndedWithText(RunToEnd(c.code), 255, message)) << c.code;
    }
}

TEST_F(CheckTest, WhatAPassedCheckLearns)
{
    struct Case {
        const char* code;
        u32 maxDepth;
        bool valueAtEnd;
        bool ownedAtExit;  // an exit leaves a text or a value behind
    } cases[] = {
        {"", 0, false, false},
        {"push.d 1\nconv.d.v\n", 16, true, true},
        {"push.d 1\nconv.d.v\nret.v\n", 16, false, false},
        {"push.i 1\npush.i 2\ndup.i 1\ndiscard.i\ndiscard.i\ndiscard.i\ndiscard.i\n", 16, false, false},
        {"push.s \"a\"\npush.d 1\nconv.d.v\nret.v\n", 24, false, true},
        {"push.s \"a\"\nexit\n", 8, false, true},
        {"push.i 3\nexit\n", 4, false, false},
        // A with-environment counts at its largest.
        {"push.i -1\npushenv pop\nbody:\npush.d 1\nconv.d.v\ndiscard.v\npop:\npopenv body\n", 56, false, false},
        // Both ways to the end leave one value.
        {"push.b 1\nbt other\npush.d 1\nconv.d.v\nb end\nother:\npush.s \"a\"\nconv.s.v\nend:\n", 16, true, true},
        // Code after an operation that always fails is not walked.
        {"push.s \"a\"\npush.i 1\nsub.s.i\nadd.v.v\n", 12, false, false},
        // Rearranged entries, whole.
        {"push.d 1.5\npush.d 4\npop.e.d 2 2\nret.d\n", 16, false, false},
    };
    for (const Case& c : cases) {
        bool ok = false;
        VMCheckResult r = Check(c.code, &ok);
        EXPECT_TRUE(ok) << c.code << "\n" << r.message;
        EXPECT_EQ(r.maxDepth, c.maxDepth) << c.code;
        EXPECT_EQ(r.valueAtEnd, c.valueAtEnd) << c.code;
        EXPECT_EQ(r.ownedAtExit, c.ownedAtExit) << c.code;
    }
}

// Every construct of the language, nested, compiles to code that passes
// (compiling checks it) and runs.
TEST_F(CheckTest, CompilerOutputPasses)
{
    world.AddObject(1, "obj_a");
    for (int i = 0; i < 3; ++i) world.AddInstance(1);
    const char* programs[] = {
        "var a, b; a = 1; b[2, 3] = \"x\"; a += b[2, 3] == \"x\"; a = -a; a = !a; a = ~a; a = a << 2 | 1;",
        "var i, n; n = 0; for (i = 0; i < 10; i += 1) { if (i mod 2 == 0) continue; n += i; if (n > 20) break; }",
        "var n; n = 0; while (n < 5) { n += 1; switch (n) { case 1: continue; case 2: break; default: n += 0; } }",
        "var n; n = 0; do { n += 1; switch (n mod 3) { case 0: switch (n) { case 3: continue; } break; } } until (n > 9)",
        "var n; n = 0; repeat (4) { switch (n) { case 1: n += 10; continue; default: n += 1; } }",
        "var n; n = 0; with (1) { switch (n) { case 0: n += 1; continue; case 2: break; } n += 100; if (n > 300) break; }",
        "var t; t = \"\"; repeat (3) { with (all) { t += \"w\"; if (t_i32(t_argc()) > 5) exit; } }",
        "var s; s = \"a\" + t_args(3); switch (s) { case \"a1:real 3\": s = 1; break; default: s = 0; }",
        "return 4 * (2 + 3) div 3;",
    };
    for (const char* text : programs) {
        std::string error;
        CCode* code = VMHarness::Compile(text, &error);
        ASSERT_NE(code, nullptr) << text << "\n" << error;
        ASSERT_NE(code->code, nullptr) << text;
        EXPECT_EQ(code->code->check, VMBUFFER_CHECKED) << text;
        RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, nullptr); });
        EXPECT_EQ(end.status, -1) << text << "\n" << end.output;
        delete code;
    }
}

// A continue out of a switch drops the switch's value first: the stack is
// the loop's own again, however often it goes round.
TEST_F(CheckTest, ContinueOutOfASwitchLeavesNothingBehind)
{
    std::string error;
    CCode* code = VMHarness::Compile(
        "var n, k; n = 0; k = 0; while (n < 20000) { n += 1; switch (n mod 2) { case 0: continue; } k += 1; } "
        "with (1) { switch (k) { case 10000: continue; } k = -1; } return k;",
        &error);
    ASSERT_NE(code, nullptr) << error;
    VMValue result{};
    VMHarness::Run(code, &result);
    EXPECT_EQ(Kinded(result), "real 10000");
    Value_Free(&result);
    delete code;
}

// Returns, exits and the end release the texts and values they leave on the
// stack: those of switches (a return inside one) and of malformed code.
TEST_F(CheckTest, ExitsReleaseWhatTheyLeave)
{
    world.AddScript(0, "scr_pick", VMHarness::Compile(
        "switch (t_slot(0)) { case \"a\": return \"first\"; case \"b\": exit; } with (all) { switch (t_slot(0)) "
        "{ case \"c\": return 3; } }", nullptr, false, "scr_pick"));
    world.AddObject(1, "obj_a");
    world.AddInstance(1);
    struct Case {
        const char* code;
        bool compiled;  // source text, else assembled
    } cases[] = {
        {"var r; r = scr_pick(\"a\"); r = scr_pick(\"b\"); r = scr_pick(\"c\"); r = scr_pick(\"d\");", true},
        {"switch (\"text\" + \"more\") { case \"textmore\": exit; }", true},
        {"push.s \"left\"\npush.s \"behind\"\nconv.s.v\nexit\n", false},
        {"push.s \"left\"\npush.d 1\nconv.d.v\nret.v\n", false},
        {"push.s \"left\"\npush.s \"at the end\"\n", false},
        {"push.s \"x\"\nconv.s.v\npush.s \"y\"\nconv.s.v\n", false},
    };
    for (const Case& c : cases) {
        std::string error;
        CCode* code = c.compiled ? VMHarness::Compile(c.code, &error) : VMHarness::Assemble(c.code, &error);
        ASSERT_NE(code, nullptr) << c.code << "\n" << error;
        VMHarness::Run(code, nullptr);  // blocks the interpreter keeps are made once
        int blocks = MemoryManager::BlockCount();
        VMValue result{};
        VMHarness::Run(code, &result);
        Value_Free(&result);
        EXPECT_EQ(MemoryManager::BlockCount(), blocks) << c.code;
        delete code;
    }
}

}  // namespace
}  // namespace vmtest
