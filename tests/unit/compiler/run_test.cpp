// Source text compiled and run in the interpreter's harness: the console
// lines of show_debug_message.
#include <gtest/gtest.h>


#include <cstdio>
#include <string>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "support/RunEnd.h"
#include "support/VMHarness.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// A code object compiled from text (which must outlive it); null after a
// compile error (reported as a test failure).
CCode* CompileCode(const char* text, bool expression = false, const char* name = "test")
{
    // CCode_FromSource returns the code object it was given, so a failed compile can delete it
    // here.
    CCode* code = CCode_FromSource(new CCode, text, expression);
    if (CCode_Compile(code, name)) return code;
    ADD_FAILURE() << g_Code.lastCompileError;
    delete code;
    return nullptr;
}

// Compiles text, runs it for the tests' instance and returns the console
// lines, joined by '|'.
std::string RunSource(const char* text)
{
    CCode* code = CompileCode(text);
    // A failed compile returns "", and the failure added above tells it apart from a run that
    // printed nothing.
    if (code == nullptr) return "";
    // Only the run's output is captured, so compile messages are left out.
    testing::internal::CaptureStdout();
    VMHarness::RunOn(Test_Instance(), code, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    delete code;
    return VMHarness::JoinLines(out);
}

TEST(Run, ConstantsAndOperators)
{
    EXPECT_EQ(RunSource("show_debug_message(3 * \"ab\")"), "ababab");
    // Folding and the interpreter agree: 3 * "ab" repeats the string, and 0 * s is empty.
    EXPECT_EQ(RunSource("s = \"ab\"; n = 3; show_debug_message(n * s); show_debug_message(0 * s + \"|\")"), "ababab||");
    EXPECT_EQ(RunSource("show_debug_message(vk_f11); show_debug_message(vk_f12)"), "128|129");
    // div truncates, so 7 div 2 = 3, and mod keeps the sign of the dividend, giving -1; the folded
    // 3.5 | 0 rounds to 4.
    EXPECT_EQ(RunSource("show_debug_message(7 div 2); show_debug_message(-7 mod 3); show_debug_message(3.5 | 0)"),
              "3|-1|4");
    // At run time "|" truncates 3.5 to 3, unlike the folded 4 above.
    EXPECT_EQ(RunSource("a = 3.5; show_debug_message(a | 0)"), "3");
    // Left to right: (1 and 0) = 0, then 0 or 1 = 1, then 1 xor 0 = 1; "a = 1" inside a call is a
    // comparison.
    EXPECT_EQ(RunSource("a = 1; b = 0; show_debug_message(a and b or a xor b); show_debug_message(a = 1)"), "1|1");
}

TEST(Run, PiFoldsExactlyAndComparesWithToleranceAtRunTime)
{
    // Folding compares exactly; the interpreter within 1e-5.
    EXPECT_EQ(RunSource("show_debug_message(pi == 3.14159265); p = pi; show_debug_message(p == 3.14159265)"), "0|1");
    // pi is the single-precision value, above the double one by about 9e-8.
    EXPECT_EQ(RunSource("show_debug_message(pi > 3.14159265358979); p = pi; show_debug_message(p > 3.14159265358979)"),
              "1|0");
    // The folded compare of 1 and 1.000001 is exact and gives 0; the run-time one uses a tolerance
    // and gives 1.
    EXPECT_EQ(RunSource("show_debug_message(1 == 1.000001); a = 1; show_debug_message(a == 1.000001)"), "0|1");
}

TEST(Run, Repeat)
{
    // A zero or negative count runs the body no times, and a count of 2.7 runs it twice.
    EXPECT_EQ(RunSource("n = 0; repeat 3 n += 1; show_debug_message(n);"
                  "n = 0; repeat 0 n += 1; show_debug_message(n);"
                  "n = 0; repeat -1 n += 1; show_debug_message(n);"
                  "c = 2.7; n = 0; repeat c n += 1; show_debug_message(n)"),
              "3|0|0|2");
    // break leaves the repeat at once, at n = 4.
    EXPECT_EQ(RunSource("n = 0; repeat 10 { n += 1; if n == 4 break } show_debug_message(n)"), "4");
    // A continue repeats the body without counting.
    EXPECT_EQ(RunSource("n = 0; k = 0; repeat 5 { n += 1; if n < 3 continue; k += 1 } show_debug_message(n); "
                  "show_debug_message(k)"),
              "7|5");
}

TEST(Run, SwitchWithDefaultBeforeLaterCases)
{
    const char* program =
        "switch v { case 1: show_debug_message(\"one\"); break;"
        " default: show_debug_message(\"default\");"
        " case 2: show_debug_message(\"two\"); break;"
        " case 3: show_debug_message(\"three\") }"
        " show_debug_message(\"after\")";
    // The same switch runs with three values of v.
    std::string one = std::string("v = 1; ") + program;
    std::string two = std::string("v = 2; ") + program;
    std::string three = std::string("v = 3; ") + program;
    EXPECT_EQ(RunSource(one.c_str()), "one|after");
    // default falls through into case 2 until its break.
    EXPECT_EQ(RunSource(two.c_str()), "default|two|after");
    EXPECT_EQ(RunSource(three.c_str()), "default|two|after");  // the test for 3 is never reached
    // Without break, a matched string case falls into the next, so "b" prints 2 and 3.
    EXPECT_EQ(RunSource("switch \"b\" { case \"a\": show_debug_message(1) case \"b\": show_debug_message(2) "
                  "case \"c\": show_debug_message(3) }"),
              "2|3");
    // A matching case with no statements prints nothing.
    EXPECT_EQ(RunSource("switch 4 { case 1: show_debug_message(1) case 4: }"), "");
    // continue inside a switch continues the enclosing for, so i = 1 is skipped.
    EXPECT_EQ(RunSource("for (i = 0; i < 3; i += 1) switch i { case 1: continue; default: show_debug_message(i) }"),
              "0|2");
}

TEST(Run, Loops)
{
    // A continue goes to the start of the body without testing the condition.
    EXPECT_EQ(RunSource("i = 0; do { i += 1; if i < 3 continue } until true; show_debug_message(i)"), "3");
    // n counts only i = 3, 4 and 5.
    EXPECT_EQ(RunSource("i = 0; n = 0; do { i += 1; if i < 3 continue; n += 1 } until i >= 5; show_debug_message(n)"),
              "3");
    // i = 2 skips its print and i = 4 stops the loop, so only 1 and 3 print.
    EXPECT_EQ(RunSource("i = 0; while i < 5 { i += 1; if i == 2 continue; if i == 4 break; show_debug_message(i) }"),
              "1|3");
    EXPECT_EQ(RunSource("for (i = 0; i < 10; i += 1) { if i == 1 continue; if i == 3 break; show_debug_message(i) }"),
              "0|2");
    // break leaves the with body.
    EXPECT_EQ(RunSource("with (self) { show_debug_message(1); break; show_debug_message(2) } show_debug_message(3)"),
              "1|3");
    EXPECT_EQ(RunSource("with (other) { if true continue; show_debug_message(2) } show_debug_message(3)"), "3");
    // 0.4 is false, as in folding.
    EXPECT_EQ(RunSource("if 0.4 show_debug_message(1) else show_debug_message(2)"), "2");
}

TEST(Run, GlobalvarAndVarScoping)
{
    // globalvar makes score global for later runs too.
    EXPECT_EQ(RunSource("globalvar score; score = 5; show_debug_message(global.score)"), "5");
    // The next run reads score without a prefix and sees the 5 left by the previous run.
    EXPECT_EQ(RunSource("show_debug_message(score); score += 1; show_debug_message(global.score)"), "5|6");
    // The var local t hides the instance's t, which stays 1.
    EXPECT_EQ(RunSource("self.t = 1; var t; t = 2; show_debug_message(self.t); show_debug_message(t)"), "1|2");
    EXPECT_EQ(RunSource("show_debug_message(t)"), "1");  // the local did not outlive its run
    // u stays the local after its block, so it ends at 3 + 1 = 4 while self.u keeps 0.
    EXPECT_EQ(RunSource("u = 0; if true { var u; u = 3 } u += 1; show_debug_message(u); show_debug_message(self.u)"),
              "4|0");
}

TEST(Run, CallsAndScripts)
{
    // scr_test prints "in script" before its result 42 is shown.
    EXPECT_EQ(RunSource("show_debug_message(scr_test())"), "in script|42");
    EXPECT_EQ(RunSource("scr_test(); show_debug_message(scr_exit())"), "in script|0");
    // exit ends the run before the print.
    EXPECT_EQ(RunSource("exit; show_debug_message(1)"), "");
}

TEST(Run, ExpressionCodeObjects)
{
    CCode* constant = CompileCode("c_red + $100", true);
    ASSERT_NE(constant, nullptr);
    // An expression that folds to one value compiles to a constant code object, here 255 + 256 =
    // 511.
    EXPECT_EQ(constant->kind, CODE_CONSTANT);
    VMValue result{};
    VMHarness::RunOn(Test_Instance(), constant, &result);
    EXPECT_EQ(VMHarness::ValueText(result), "511");
    delete constant;

    CCode* expression = CompileCode("t * 2 < 3", true);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->kind, CODE_EXPRESSION);
    // This reads t, which the scoping runs left at 1 on the shared instance, so 1 * 2 < 3 gives 1.
    VMHarness::RunOn(Test_Instance(), expression, &result);
    EXPECT_EQ(VMHarness::ValueText(result), "1");
    // Freed after the second run only, since the first result was a plain real.
    Value_Free(&result);
    delete expression;
}

// Compiles text as "twl_source" and runs it until the error that ends the
// run.
RunEnd RunToEnd(const char* text)
{
    CCode* code = CCode_FromSource(new CCode, text, false);
    // A default RunEnd is returned when the compile fails.
    RunEnd end;
    if (!CCode_Compile(code, "twl_source")) ADD_FAILURE() << g_Code.lastCompileError;
    else end = RunUntilEnd([&] { VMHarness::RunOn(Test_Instance(), code, nullptr); });
    delete code;
    return end;
}

TEST(RunErrorTest, LineDirectiveNamesTheLineOfARuntimeError)
{
    const char* text = "a = 1;\n#line scr_move 10\nb = 2;\ns = \"x\";\nc = 1 - s;\nd = 4;";
    EXPECT_TRUE(EndedWithText(RunToEnd(text), 255,
                              "DoSub :: Execution Engine - Cannot operate on string type\n at scr_move (line 12) - c = 1 - s;"));
    // Without a directive, the plain line number and the code's own name are used.
    EXPECT_TRUE(EndedWithText(RunToEnd("a = 1;\ns = \"x\";\nb = s - 1;"), 255, " at twl_source (line 3) - b = s - 1;"));
}

}  // namespace
