// Instruction handlers: results, result placement and error texts of the
// arithmetic, comparison, conversion and unary handlers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VMTestSupport.h"
#include "Code/Code_State.h"

namespace vmtest {
namespace {

// Each of these leaves one variable entry on the stack: real 3 or real 2, or, after t_i32 or
// t_i64, a variable whose results below print as int32 or int64 rather than real.
const char* const kVar3 = "push.d 3\nconv.d.v";
const char* const kVar2 = "push.d 2\nconv.d.v";
const char* const kVarI7 = "push.d 7\nconv.d.v\ncall t_i32, 1";
const char* const kVarI2 = "push.d 2\nconv.d.v\ncall t_i32, 1";
const char* const kVarL7 = "push.d 7\nconv.d.v\ncall t_i64, 1";

// Adds Eval, which wraps a snippet in a sentinel and pop so a test can see both its value and
// whether it left exactly one entry.
class OpsTest : public VMTest {
protected:
    // Runs setup, stores the top entry (of type resultType) in global r and
    // checks that exactly that entry was left above a sentinel.
    std::string Eval(const std::string& setup, const std::string& resultType)
    {
        // The id of global r, registered before the run so that pop.v.<type> global.r resolves and
        // Variable_GetGlobal can read it back.
        int r = Variable_AddName("r");
        // The sentinel 99 sits below the setup; if the setup leaves an extra entry or eats one too
        // many, ret.i returns something other than int32 99.
        std::string text = "push.e 99\n" + setup + "\npop.v." + resultType + " global.r\nret.i\n";
        VMValue sentinel = Run(text);
        // A failure here means the setup's result left the wrong number of bytes on the stack.
        EXPECT_EQ(Kinded(sentinel), "int32 99") << setup;
        Value_Free(&sentinel);
        VMValue v{};
        // The expected texts show that pops of i, l, d and b into a variable store a real, while
        // pop.v.v keeps an int32 or int64 variable as it was.
        Variable_GetGlobal(r, ARRAY_WHOLE, &v);
        std::string s = Kinded(v);
        Value_Free(&v);
        return s;
    }
};

// One table row: the snippet, the type letter its result is popped with, and the Kinded text
// expected in global r.
struct Case {
    std::string setup;
    const char* resultType;
    const char* expected;
};

TEST_F(OpsTest, ArithmeticResultsAndPlacement)
{
    // Worked cases: rem takes the dividend's sign (-7 rem 2 is -3), mod.i.i truncates (-7 mod 3 is
    // -1), int32 overflow wraps (2147483647 + 1 and -2147483648 div -1), shl.i.i by 33 gives 2 but
    // shl.l.i by 33 gives 8589934592, and mul of a count by a string repeats it, 3.9 counting as
    // 3.
    const Case cases[] = {
        {"push.d 7\npush.d 2\nrem.d.d", "d", "real 3"},
        {"push.d -7\npush.d 2\nrem.d.d", "d", "real -3"},
        {"push.i 7\npush.i 2\nrem.i.i", "i", "real 3"},
        {"push.d 7.5\npush.d 2\nmod.d.d", "d", "real 1.50"},
        {"push.i -7\npush.i 3\nmod.i.i", "i", "real -1"},
        {"push.i 7\npush.i 2\ndiv.i.i", "i", "real 3"},
        {"push.d 7\npush.d 2\ndiv.d.d", "d", "real 3.50"},
        {"push.i 7\npush.d 2\ndiv.i.d", "d", "real 3.50"},
        {"push.l 7\npush.l -2\ndiv.l.l", "l", "real -3"},
        {"push.i -2147483648\npush.i -1\ndiv.i.i", "i", "real -2147483648"},
        {"push.i 2147483647\npush.i 1\nadd.i.i", "i", "real -2147483648"},
        {"push.d 2.5\npush.i 2\nadd.d.i", "d", "real 4.50"},
        {"push.l 5\npush.i 2\nmul.l.i", "l", "real 10"},
        {"push.i 5\npush.i 7\nsub.i.i", "i", "real -2"},
        {std::string(kVar3) + "\npush.i 2\nadd.v.i", "v", "real 5"},
        {std::string(kVar3) + "\n" + kVar2 + "\nmul.v.v", "v", "real 6"},
        {std::string(kVar3) + "\npush.d 0.5\nsub.v.d", "v", "real 2.50"},
        {std::string("push.i 2\n") + kVar3 + "\nsub.i.v", "v", "real -1"},
        {std::string(kVarI7) + "\n" + kVarI2 + "\ndiv.v.v", "v", "int32 3"},
        {std::string(kVarL7) + "\npush.i 2\nsub.v.i", "v", "int64 5"},
        {std::string(kVarI7) + "\npush.l 1\nadd.v.l", "v", "int64 8"},
        {"push.i 3\npush.s \"ab\"\nmul.i.s", "s", "string ababab"},
        {"push.d 3.9\npush.s \"ab\"\nmul.d.s", "s", "string ababab"},
        {"push.i 0\npush.s \"ab\"\nmul.i.s", "s", "string "},
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s", "s", "string abcd"},
        {"push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nadd.v.s", "v", "string abcd"},
        {"push.i 1\npush.i 33\nshl.i.i", "i", "real 2"},
        {"push.l 1\npush.i 33\nshl.l.i", "l", "real 8589934592"},
        {"push.i -8\npush.i 1\nshr.i.i", "i", "real -4"},
        {"push.d 5.9\npush.i 1\nshl.d.i", "d", "real 10"},
        {"push.d 3.9\npush.i 1\nor.d.i", "d", "real 3"},
        {"push.i 12\npush.i 10\nxor.i.i", "i", "real 6"},
        {"push.i 12\npush.i 10\nand.i.i", "i", "real 8"},
        {"push.b 1\npush.b 0\nand.b.b", "b", "real 0"},
        {"push.b 1\npush.b 0\nor.b.b", "b", "real 1"},
        {"push.b 2\npush.b 0\nxor.b.b", "b", "real 1"},
        {"push.b 2\npush.b 1\nand.b.b", "b", "real 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.setup, c.resultType), c.expected) << c.setup;
}

TEST_F(OpsTest, Comparisons)
{
    // A debugger-string table of one null entry, so push.t 0 pushes a null text that the cases
    // compare equal to "" and unequal to "x".
    const char* nullText[] = {nullptr};
    VM_SetDebuggerStrings(nullText, 1);
    // Doubles compare with a tolerance: 1 equals 1.000009 but not 1.00002, and lt and ge agree
    // with eq on both sides of it. An undefined value equals only another undefined value and is
    // not less than a string.
    const Case cases[] = {
        {"push.d 1\npush.d 1.000009\neq.d.d", "b", "real 1"},
        {"push.d 1\npush.d 1.00002\neq.d.d", "b", "real 0"},
        {"push.d 1\npush.d 1.00002\nlt.d.d", "b", "real 1"},
        {"push.d 1\npush.d 1.000009\nlt.d.d", "b", "real 0"},
        {"push.d 1\npush.d 1.000009\nge.d.d", "b", "real 1"},
        {"push.i 3\npush.i 2\ngt.i.i", "b", "real 1"},
        {"push.i 2\npush.i 2\nle.i.i", "b", "real 1"},
        {"push.i 2\npush.i 2\nne.i.i", "b", "real 0"},
        {"push.l 5\npush.d 5.000001\neq.l.d", "b", "real 1"},
        {"push.b 1\npush.d 1.4\neq.b.d", "b", "real 1"},
        {std::string(kVar2) + "\npush.i 2\neq.v.i", "b", "real 1"},
        {std::string(kVar2) + "\npush.i 3\nlt.v.i", "b", "real 1"},
        {std::string(kVar2) + "\n" + kVar3 + "\ngt.v.v", "b", "real 0"},
        {"push.s \"a\"\npush.s \"b\"\nlt.s.s", "b", "real 1"},
        {"push.s \"b\"\npush.s \"b\"\nge.s.s", "b", "real 1"},
        {"push.t 0\npush.s \"\"\neq.s.s", "b", "real 1"},
        {"push.t 0\npush.s \"x\"\neq.s.s", "b", "real 0"},
        {"push.s \"x\"\npush.b 1\neq.s.b", "b", "real 1"},
        {"call t_undef, 0\ncall t_undef, 0\neq.v.v", "b", "real 1"},
        {"call t_undef, 0\npush.i 1\neq.v.i", "b", "real 0"},
        {"call t_undef, 0\npush.i 1\nne.v.i", "b", "real 1"},
        {"call t_undef, 0\npush.s \"a\"\nlt.v.s", "b", "real 0"},
        {"call t_ptr, 0\npush.l 4660\neq.v.l", "b", "real 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.setup, c.resultType), c.expected) << c.setup;
    // Clears the table so later tests never read the null entry.
    VM_SetDebuggerStrings(nullptr, 0);
}

TEST_F(OpsTest, Conversions)
{
    // Edges the rows pin down: conv.d.b needs more than 0.5, conv.l.i of 2^40 keeps none of its
    // set bit, conv.i.b of -1 is false, conv.s.b accepts only the exact text "true", "42x" reads
    // as 42, and a float 2.75 converted to a double reads back as real 2.
    const Case cases[] = {
        {"push.d 2.5\nconv.d.s", "s", "string 2.5"},
        {"push.d 2.7\nconv.d.i", "i", "real 2"},
        {"push.d -2.7\nconv.d.l", "l", "real -2"},
        {"push.d 0.5\nconv.d.b", "b", "real 0"},
        {"push.d 0.6\nconv.d.b", "b", "real 1"},
        {"push.d 2.5\nconv.d.v", "v", "real 2.50"},
        {"push.l 1099511627776\nconv.l.i", "i", "real 0"},
        {"push.l 1099511627776\nconv.l.s", "s", "string 1099511627776"},
        {"push.l 3\nconv.l.v", "v", "real 3"},
        {"push.i -1\nconv.i.b", "b", "real 0"},
        {"push.i 1\nconv.i.b", "b", "real 1"},
        {"push.i -12\nconv.i.s", "s", "string -12"},
        {"push.i 7\nconv.i.v", "v", "real 7"},
        {"push.b 1\nconv.b.s", "s", "string true"},
        {"push.b 0\nconv.b.s", "s", "string false"},
        {"push.b 5\nconv.b.b", "b", "real 1"},
        {"push.b 1\nconv.b.d", "d", "real 1"},
        {"push.b 1\nconv.b.v", "v", "real 1"},
        {"push.s \"true\"\nconv.s.b", "b", "real 1"},
        {"push.s \"True\"\nconv.s.b", "b", "real 0"},
        {"push.s \"12.5\"\nconv.s.d", "d", "real 12.50"},
        {"push.s \"42x\"\nconv.s.i", "i", "real 42"},
        {"push.s \"7\"\nconv.s.l", "l", "real 7"},
        {"push.s \"ab\"\nconv.s.v", "v", "string ab"},
        {"push.f 2.75\nconv.f.d", "d", "real 2"},
        {"push.f 2.75\nconv.f.i", "i", "real 2"},
        {"push.f 2.75\nconv.f.v", "v", "real 2.75"},
        {"push.d 2.5\nconv.d.f\nconv.f.d", "d", "real 2"},
        {"call t_undef, 0\nconv.v.b", "b", "real 0"},
        {"call t_undef, 0\nconv.v.d", "d", "real 0"},
        {std::string(kVar3) + "\nconv.v.i", "i", "real 3"},
        {std::string(kVarI7) + "\nconv.v.s", "s", "string 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.setup, c.resultType), c.expected) << c.setup;
}

TEST_F(OpsTest, NegateAndComplementInPlace)
{
    // neg.b is popped as an int32 and gives -1. not.i is the bitwise complement (5 gives -6),
    // not.d truncates first (5.7 gives -6), and not.b of any nonzero is 0.
    const Case cases[] = {
        {"push.d 2.5\nneg.d", "d", "real -2.50"},
        {"push.i 5\nneg.i", "i", "real -5"},
        {"push.l 5\nneg.l", "l", "real -5"},
        {"push.b 1\nneg.b", "i", "real -1"},
        {std::string(kVarI7) + "\nneg.v", "v", "int32 -7"},
        {std::string(kVar3) + "\nneg.v", "v", "real -3"},
        {"push.b 0\nnot.b", "b", "real 1"},
        {"push.b 3\nnot.b", "b", "real 0"},
        {"push.i 5\nnot.i", "i", "real -6"},
        {"push.d 5.7\nnot.d", "d", "real -6"},
        {std::string(kVarL7) + "\nnot.v", "v", "int64 -8"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.setup, c.resultType), c.expected) << c.setup;
}

// div, mod and the bitwise operators on real variables take a whole-number
// path: every pair gives the bits the general path (the same operation on
// doubles) gives, zero's sign included, or the same error; non-whole
// operands, NaN and numbers past 2^53 step aside to the general path.
TEST_F(OpsTest, WholeNumberOperatorsMatchTheGeneralPath)
{
    // The id of global r, read back after each run.
    int r = Variable_AddName("r");
    auto result = [&](const std::string& code) {
        // Each snippet's result is popped into r, and the sentinel is returned so the run ends
        // normally.
        RunEnd end = RunToEnd("push.e 99\n" + code + "\npop.v.v global.r\nret.i\n");
        // A non-negative status means the run ended with a fatal error; its output text is then
        // the result, so matching errors compare equal.
        if (end.status >= 0) return end.output;
        VMValue v{};
        Variable_GetGlobal(r, ARRAY_WHOLE, &v);
        char bits[64];
        // Kind and raw 64 bits in hex rather than Kinded text, so that the two zeros and different
        // NaN bit patterns are told apart.
        std::snprintf(bits, sizeof bits, "%u %016llx", v.kind, (unsigned long long)v.bits);
        Value_Free(&v);
        return std::string(bits);
    };
    // Pairs cover every sign combination, zeros of both signs, divisors 0 and -1, magnitudes at
    // and beyond 9007199254740992, fractions, NaN and infinity.
    const char* operands[][2] = {
        {"7", "3"}, {"-7", "3"}, {"7", "-3"}, {"-7", "-3"}, {"-4", "2"}, {"4", "-2"}, {"-0", "5"}, {"0", "-5"},
        {"5", "-1"}, {"9007199254740992", "3"}, {"-9007199254740992", "-7"}, {"9007199254740992", "9007199254740992"},
        {"18014398509481984", "5"}, {"7", "18014398509481988"}, {"7.5", "2"}, {"7", "2.5"}, {"6", "0"},
        {"0", "0"}, {"-6", "-0"}, {"nan", "3"}, {"3", "nan"}, {"inf", "2"}, {"5", "0.5"}, {"-1", "2"},
    };
    // The double-on-double result is the reference; two variables and a variable with a double
    // operand must match it exactly.
    for (const char* op : {"rem", "mod", "and", "or", "xor"}) {
        for (auto& [a, b] : operands) {
            std::string general = std::string("push.d ") + a + "\npush.d " + b + "\n" + op + ".d.d\nconv.d.v";
            std::string variables = std::string("push.d ") + a + "\nconv.d.v\npush.d " + b + "\nconv.d.v\n" + op + ".v.v";
            std::string onDouble = std::string("push.d ") + a + "\nconv.d.v\npush.d " + b + "\n" + op + ".v.d";
            std::string expected = result(general);
            EXPECT_EQ(result(variables), expected) << a << " " << op << " " << b;
            EXPECT_EQ(result(onDouble), expected) << a << " " << op << " " << b;
            double bd = std::strtod(b, nullptr);
            // The int form is tried only when b is whole, has no decimal point and is under 1e9 in
            // size, so that push.i holds the same value; "nan" fails the size test and is skipped.
            if (std::fabs(bd) < 1e9 && bd == (int)bd && std::strchr(b, '.') == nullptr) {
                std::string onInt = std::string("push.d ") + a + "\nconv.d.v\npush.i " + b + "\n" + op + ".v.i";
                EXPECT_EQ(result(onInt), expected) << a << " " << op << " int " << b;
            }
        }
    }
}

// Each row is a snippet and the line a fatal run must end with.
TEST_F(OpsTest, OperandErrorsAreFatalWithTheirTexts)
{
    struct Error {
        const char* code;
        const char* message;
    } errors[] = {
        {"push.i 7\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
        {"push.d 1\npush.d 1e-11\ndiv.d.d", "DoDiv :: Divide by zero"},
        {"push.d 7\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
        {"push.i 5\npush.i 0\nmod.i.i", "DoMod :: Divide by zero"},
        {"push.d 5\npush.d 1e-12\nmod.d.d", "DoMod :: Divide by zero"},
        {"push.s \"a\"\npush.i 1\nsub.s.i", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\npush.i 1\nshr.s.i", "DoShr :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\npush.i 1\nxor.s.i", "DoXor :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\npush.i 1\nadd.s.i", "DoAdd :: Execution Error"},
        {"push.s \"a\"\npush.i 1\nmul.s.i", "DoMul :: Execution Error"},
        {"push.b 1\npush.i 1\nsub.b.i", "DoSub:: Execution Error"},
        {"push.b 1\npush.i 1\ndiv.b.i", "DoDiv :: Execution Error"},
        {"call t_array, 0\npush.i 1\nadd.v.i", "illegal array use"},
        {"call t_undef, 0\npush.i 1\nadd.v.i", "undefined value"},
        {"call t_ptr, 0\npush.i 1\nadd.v.i", "illegal pointer use"},
        {"push.s \"a\"\npush.i 1\neq.s.i", "DoSet :: Invalid comparison type"},
        {"call t_array, 0\npush.i 1\neq.v.i", "illegal array use"},
        {"push.s \"a\"\nneg.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\nconv.s.v\nnot.v", "DoNot :: Execution Engine - Cannot operate on string type"},
        {"call t_array, 0\nnot.v", "illegal array use"},
        {"call t_ptr, 0\nconv.v.d", "illegal pointer use"},
        {"push.i -1\nchkindex", "Array index must be \\+'ve"},
        {"push.i 32000\nchkindex", "Array index must be < 32000"},
    };
    for (const Error& e : errors)
        EXPECT_TRUE(EndedWith(RunToEnd(e.code), 255, std::string("\n") + e.message + "\n")) << e.code;
}

TEST_F(OpsTest, ArrayIndexCheckLeavesTheIndex)
{
    // 31999 is the largest index that passes, 32000 being refused above; chkindex leaves the index
    // on the stack, so ret.i returns it unchanged.
    EXPECT_EQ(RunText("push.i 31999\nchkindex\nret.i"), "int32 31999");
}

TEST_F(OpsTest, SilentErrorStopsTheCodeQuietly)
{
    // Registered so Globals()->Exists can show whether the store after the error ran.
    int after = Variable_AddName("after");
    // With silent errors the division by zero prints nothing and sets errorFlag, and the code
    // stops before push.e 5 and its pop.
    g_Code.silentErrors = true;
    testing::internal::CaptureStdout();
    VMValue v = Run("push.i 7\npush.i 0\ndiv.i.i\npush.e 5\npop.v.i global.after\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_Code.errorFlag);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Globals()->Exists(after));
    // The stopped run yields real 0, not a value from the code.
    EXPECT_EQ(Kinded(v), "real 0");
}

}  // namespace
}  // namespace vmtest
