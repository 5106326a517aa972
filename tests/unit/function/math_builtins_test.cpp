// The maths, random, value-kind and conversion built-ins, run as game code:
// rounding of halves, single-precision results, the trigonometric snap,
// seeded random sequences, aggregates, vectors, the epsilon setting and the
// kind errors with the readers' messages.
#include <cmath>
#include <set>

#include "Base/Random.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

using MathBuiltins = FunctionTest;

// The argCount -1 is used by min, max and the other calls that take any number of arguments, as
// Aggregates calls min() and min(3, 1, 2). Each name must exist before its fields are read, hence
// the ASSERT.
TEST_F(MathBuiltins, RegisteredCountsAndFlags)
{
    struct Entry {
        const char* name;
        int argCount;
        int flag;
    } entries[] = {
        {"min", -1, 0},        {"max", -1, 0},          {"mean", -1, 0},         {"median", -1, 0},
        {"choose", -1, 0},     {"min3", 3, 0},          {"max3", 3, 0},          {"clamp", 3, 1},
        {"lerp", 3, 1},        {"random_get_seed", 0, 0}, {"randomize", 0, 0},   {"math_get_epsilon", 0, 0},
        {"array_set_2D_post", 4, 0}, {"point_distance_3d", 6, 0}, {"string_format", 3, 0}, {"is_vec4", 1, 0},
    };
    for (const Entry& e : entries) {
        int id;
        ASSERT_TRUE(Builtin_Find(e.name, &id)) << e.name;
        EXPECT_EQ(g_Builtins[id].argCount, e.argCount) << e.name;
        EXPECT_EQ(g_Builtins[id].flag, e.flag) << e.name;
    }
}

TEST_F(MathBuiltins, KindTests)
{
    // Check runs each code and compares the result's kind and value as text. int64, int32 and ptr
    // are separate kinds: an int64 is neither int32 nor ptr.
    Check({
        {"is_real(1)", "real 1"},
        {"is_real(\"a\")", "real 0"},
        {"is_string(\"a\")", "real 1"},
        {"is_string(t_undef())", "real 0"},
        {"is_array(1)", "real 0"},
        {"is_int64(int64(1))", "real 1"},
        {"is_int32(int64(1))", "real 0"},
        {"is_int32(t_i32(1))", "real 1"},
        {"is_undefined(t_undef())", "real 1"},
        {"is_ptr(ptr(1))", "real 1"},
        {"is_ptr(int64(1))", "real 0"},
        {"is_vec3(1)", "real 0"},
        {"is_vec4(t_undef())", "real 0"},
        {"is_matrix(\"m\")", "real 0"},
    });
}

TEST_F(MathBuiltins, Rounding)
{
    // Halves round to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, 3.5 to 4, -2.5 to -2. The
    // abs case shows results pass through single precision: 16777217 is 2^24+1, which has no
    // float, so it becomes 16777216.
    Check({
        {"round(0.5)", "real 0"},
        {"round(1.5)", "real 2"},
        {"round(2.5)", "real 2"},
        {"round(3.5)", "real 4"},
        {"round(-2.5)", "real -2"},
        {"round(-0.6)", "real -1"},
        {"floor(-1.5)", "real -2"},
        {"ceil(1.2)", "real 2"},
        {"sign(-3)", "real -1"},
        {"sign(0)", "real 0"},
        {"sign(0.1)", "real 1"},
        {"frac(-2.75)", "real -0.75"},
        {"abs(-2.5)", "real 2.50"},
        {"abs(16777217)", "real 16777216"},  // single precision
    });
    // A value far beyond any integer or float range comes back from round exactly as the double
    // pow gives it.
    EXPECT_EQ(Real("round(power(10, 300))"), std::pow(10.0, 300));
}

TEST_F(MathBuiltins, Arithmetic)
{
    // A third field of nullptr expects no error. sqrt(-1) reports its error but still returns 0
    // and carries on, unlike the CheckFatal cases.
    Check({
        {"sqrt(16)", "real 4", nullptr},
        {"sqrt(-1)", "real 0", "Cannot apply sqrt to negative number."},
        {"sqr(-3)", "real 9", nullptr},
        {"exp(0)", "real 1", nullptr},
        {"ln(1)", "real 0", nullptr},
        {"log10(1000)", "real 3", nullptr},
        {"log2(8)", "real 3", nullptr},
        {"logn(2, 8)", "real 3", nullptr},
        {"power(2, 10)", "real 1024", nullptr},
        {"degtorad(180)", "real 3.14", nullptr},
        {"radtodeg(degtorad(90))", "real 90", nullptr},
    });
    // The exact result is pi rounded to a float and then widened, which shows degtorad works in
    // single precision.
    EXPECT_EQ(Real("degtorad(180)"), 3.1415927410125732);
}

TEST_F(MathBuiltins, Trigonometry)
{
    // The float sine of pi leaves a small residue, which is snapped to exactly 0. The same happens
    // whether pi comes from the constant or from a literal.
    Check({
        {"sin(pi)", "real 0", nullptr},  // snapped
        {"sin(3.141592653589793)", "real 0", nullptr},
        {"cos(0)", "real 1", nullptr},
        {"dcos(90)", "real 0", nullptr},
        {"dsin(90)", "real 1", nullptr},
        {"dtan(45)", "real 1", nullptr},
        {"darcsin(1)", "real 90", nullptr},
        {"darccos(0)", "real 90", nullptr},
        {"darctan(1)", "real 45", nullptr},
        {"darctan2(1, 0)", "real 90", nullptr},
        {"darctan2(0, -1)", "real 180", nullptr},
        {"arcsin(1.0001)", "real 0", "Error in function arcsin()."},
        {"arccos(-2)", "real 0", "Error in function arccos()."},
        {"darcsin(2)", "real 0", "Error in function arcsin()."},
        {"darccos(1.5)", "real 0", "Error in function arccos()."},
    });
    // These results must equal the float library results widened to double, not the double ones.
    EXPECT_EQ(Real("arcsin(1)"), (double)std::asin(1.0f));
    EXPECT_EQ(Real("arctan2(1, 1)"), (double)std::atan2(1.0f, 1.0f));
    EXPECT_EQ(Real("sin(0.5)"), (double)std::sin(0.5f));
    // The true tangent here is about 1e-6, yet the result is exactly 0, so values this small are
    // snapped to zero.
    EXPECT_EQ(Real("tan(0.000001)"), 0.0);
}

TEST_F(MathBuiltins, SeededRandomSequences)
{
    // Seeding with 0 draws 3473694700, 3873705934, 1301109006, ...
    Check({
        {"random_set_seed(0)", "real 0"},
        {"irandom(99)", "real 56"},
        {"irandom(9)", "real 8"},
        {"random_get_seed()", "real 0"},
        {"random_set_seed(0)", "real 0"},
        {"choose(\"a\", \"b\", \"c\")", "string b"},  // 3473694700 mod 3
        {"random_set_seed(12345)", "real 0"},
        {"random_get_seed()", "real 12345"},
        {"random_set_seed(-5)", "real 0"},
        {"random_get_seed()", "real 0"},
        {"random_set_seed(4294967301)", "real 0"},
        {"random_get_seed()", "real 5"},  // the low 32 bits
    });
    // In one run of code, setting the seed restarts the same sequence that separate calls gave.
    EXPECT_EQ(Text("random_set_seed(0); a = irandom(99); b = irandom(9); return string(a) + \",\" + string(b)"),
              "string 56,8");
    Random_SetSeed(0);
    // random(n) scales the first raw draw by 2^32 into [0, 1) and multiplies by n.
    EXPECT_EQ(Real("random(10)"), 3473694700.0 / 4294967296.0 * 10);
    Random_SetSeed(0);
    // The ends are reversed here, so the range starts at 3 with width 2, scaled by the same first
    // draw.
    EXPECT_EQ(Real("random_range(5, 3)"), 3 + 2 * (3473694700.0 / 4294967296.0));

    double seed = Real("randomize()");
    // randomize returns the seed it set. Reading the seed back gives that value cut to 32 bits and
    // taken as unsigned.
    EXPECT_EQ(Real("random_get_seed()"), (double)(u32)(s32)seed);
}

TEST_F(MathBuiltins, IntegerDrawsCoverTheirRanges)
{
    // Each set is every value the call may return: irandom(2.5) reaches 0, 1 and 2, a negative
    // bound mirrors this, and irandom_range gives the same set with its ends swapped.
    struct Range {
        const char* code;
        std::set<double> values;
    } ranges[] = {
        {"irandom(2.5)", {0, 1, 2}},
        {"irandom(-2.5)", {-2, -1, 0}},
        {"irandom(0)", {0}},
        {"irandom_range(-2.5, 3)", {-2, -1, 0, 1, 2, 3}},
        {"irandom_range(3, -2.5)", {-2, -1, 0, 1, 2, 3}},
    };
    // The seed is set once before all the loops, so the 200 draws per case are the same on every
    // run.
    Random_SetSeed(7);
    for (const Range& r : ranges) {
        std::set<double> seen;
        // Each draw must land in the set, and 200 draws must reach every value in it, or the sets
        // differ.
        for (int i = 0; i < 200; ++i) seen.insert(Real(r.code));
        EXPECT_EQ(seen, r.values) << r.code;
    }
}

TEST_F(MathBuiltins, Aggregates)
{
    // Strings make min and max report and return 0, and int64s compare as their reals. For an even
    // count, median takes the upper middle value: 1, 2, 3, 4 gives 3. When clamp's bounds are
    // reversed the result is the upper argument 0, not 5.
    Check({
        {"min(3, 1, 2)", "real 1", nullptr},
        {"max(3, 1, 2)", "real 3", nullptr},
        {"min()", "real 0", nullptr},
        {"max(-1)", "real -1", nullptr},
        {"min(1, \"a\")", "real 0", "Error min(): illegal argument; strings not permitted"},
        {"max(\"a\", 2)", "real 0", "Error max(): illegal argument; strings not permitted"},
        {"min3(4, 2, 8)", "real 2", nullptr},
        {"max3(4, 2, 8)", "real 8", nullptr},
        {"max(int64(3), 1, int64(power(2, 40)))", "real 1099511627776", nullptr},  // int64s as their reals
        {"min3(int64(4), 2, 8)", "real 2", nullptr},
        {"mean(1, 2, 3, 4)", "real 2.50", nullptr},
        {"mean()", "real 0", nullptr},
        {"median(3, 1, 2)", "real 2", nullptr},
        {"median(1, 2, 3, 4)", "real 3", nullptr},
        {"median(3000000000, 5000000000)", "real 5000000000", nullptr},
        {"median()", "real 0", nullptr},
        {"choose(\"only\")", "string only", nullptr},
        {"choose()", "real 0", nullptr},
        {"clamp(5, 10, 0)", "real 0", nullptr},
        {"clamp(5, 0, 10)", "real 5", nullptr},
        {"clamp(-1, 0, 10)", "real 0", nullptr},
        {"lerp(0, 10, 0.25)", "real 2.50", nullptr},
    });
    std::string many = "median(";
    // For i from 16 down to 1, i*7 % 17 is a permutation of 1 to 16, because 7 and 17 share no
    // factor; the first term is 112 % 17 = 10. The upper middle of 1 to 16 is 9.
    for (int i = 16; i >= 1; --i) many += std::to_string(i * 7 % 17) + (i > 1 ? ", " : ")");
    EXPECT_EQ(Text(many), "real 9");
}

TEST_F(MathBuiltins, Conversions)
{
    // Text that is not a number reads as 0 with no error. ptr reads its text as hexadecimal, so
    // "ff" is 255. Undefined cannot be converted and stops the code.
    Check({
        {"real(\"\")", "real 0"},
        {"real(\"3.5\")", "real 3.50"},
        {"real(\"abc\")", "real 0"},
        {"real(int64(7))", "real 7"},
        {"string(3)", "string 3"},
        {"string(2.5)", "string 2.50"},
        {"string(-0.1)", "string -0.10"},
        {"string(\"x\")", "string x"},
        {"string(t_undef())", "string undefined"},
        {"string(int64(-12))", "string -12"},
        {"int64(2.9)", "int64 2"},
        {"int64(\"-12\")", "int64 -12"},
        {"ptr(\"ff\")", "ptr 255"},
        {"int64(ptr(\"ff\"))", "int64 255"},
    });
    CheckFatal({
        {"real(t_undef())", "real argument incorrect type"},
        {"int64(t_undef())", "int64 argument incorrect type"},
    });
}

TEST_F(MathBuiltins, Vectors)
{
    // The y axis points down: a point straight below gives 270 degrees, and lengthdir_y of 90
    // degrees is -10. angle_difference gives the first angle minus the second wrapped into [-180,
    // 180): 10 - 350 gives 20, and 0 - 180 stays at -180.
    Check({
        {"point_distance(0, 0, 3, 4)", "real 5"},
        {"point_distance_3d(0, 0, 0, 1, 2, 2)", "real 3"},
        {"dot_product(1, 2, 3, 4)", "real 11"},
        {"dot_product_3d(1, 2, 3, 4, 5, 6)", "real 32"},
        {"dot_product_normalised(1, 0, 0, 1)", "real 0"},
        {"dot_product_normalised(2, 0, 3, 0)", "real 1"},
        {"dot_product_3d_normalised(1, 0, 0, -2, 0, 0)", "real -1"},
        {"point_direction(0, 0, 0, 10)", "real 270"},
        {"point_direction(0, 0, 0, -10)", "real 90"},
        {"point_direction(0, 0, 10, 0)", "real 0"},
        {"point_direction(0, 0, 0, 0)", "real 0"},
        {"point_direction(0, 0, -10, 0)", "real 180"},
        {"point_direction(0, 0, 10, -10)", "real 45"},
        {"point_direction(0, 0, 10, 10)", "real 315"},
        {"lengthdir_x(10, 0)", "real 10"},
        {"lengthdir_x(10, 90)", "real 0"},
        {"lengthdir_y(10, 90)", "real -10"},
        {"lengthdir_y(10, 270)", "real 10"},
        {"angle_difference(10, 350)", "real 20"},
        {"angle_difference(350, 10)", "real -20"},
        {"angle_difference(0, 180)", "real -180"},
        {"angle_difference(720, 0)", "real 0"},
        {"angle_difference(int64(10), int64(350))", "real 20"},  // an int64 as its real
    });
    // A result just above an integer snaps down to it; one just below stays
    // as it is (the float of 10 * cos(60 degrees) is 4.9999995).
    EXPECT_EQ(Real("lengthdir_x(5.00001, 0)"), 5.0);
    // -(-5.00001) * sin(90 degrees) is just above 5, so it snaps to 5.
    EXPECT_EQ(Real("lengthdir_y(-5.00001, 90)"), 5.0);
    EXPECT_EQ(Real("lengthdir_x(4.99999, 0)"), (double)4.99999f);
    // The expected value is rebuilt in float arithmetic, the same way the built-in computes it.
    EXPECT_EQ(Real("lengthdir_x(10, 60)"), (double)(10.0f * std::cos(60.0f * 3.1415927f / 180.0f)));
    CheckFatal({
        {"angle_difference(\"a\", 1)", "angle_difference: illegal argument or argument count"},
    });
}

TEST_F(MathBuiltins, Epsilon)
{
    // The first read prints 0.00 but the read after setting 0 prints 0, so the starting epsilon is
    // a small nonzero value shown with two decimals. A string argument leaves the setting
    // unchanged.
    Check({
        {"math_get_epsilon()", "real 0.00"},
        {"math_set_epsilon(0.5)", "real 0"},
        {"math_get_epsilon()", "real 0.50"},
        {"math_set_epsilon(\"x\")", "real 0"},  // another kind changes nothing
        {"math_get_epsilon()", "real 0.50"},
        {"math_set_epsilon(0)", "real 0"},
        {"math_get_epsilon()", "real 0"},
    });
    // After math_set_epsilon(0) the interpreter's own field holds exactly 0.
    EXPECT_EQ(g_Code.epsilon, 0.0);
    // Value comparisons of the interpreter use the setting.
    Check({
        {"math_set_epsilon(0.5); a = 1; return a == 1.4", "real 1"},
        {"math_set_epsilon(0.1); a = 1; return a == 1.4", "real 0"},
        {"math_set_epsilon(0.1); a = 1; return a < 1.05", "real 0"},
        {"math_set_epsilon(0); a = 1; return a == 1.000001", "real 0"},
    });
    // Only values from 0 up to but not including 1 are accepted. Values outside that range stop
    // the code.
    CheckFatal({
        {"math_set_epsilon(1)", "math_set_epsilon :: value should be greater than or equal to 0 and less than 1"},
        {"math_set_epsilon(-0.1)", "math_set_epsilon :: value should be greater than or equal to 0 and less than 1"},
    });
}

TEST_F(MathBuiltins, KindErrorsUseTheReaderMessages)
{
    // Each message names the function and the 1-based position of the first argument with the
    // wrong kind, so "3" in mean's third place is reported as argument 3.
    CheckFatal({
        {"sin(\"a\")", "sin argument 1 incorrect type expecting a Number"},
        {"power(2, t_undef())", "power argument 2 incorrect type expecting a Number"},
        {"irandom(\"9\")", "irandom argument 1 incorrect type expecting a Number"},
        {"mean(1, 2, \"3\")", "mean argument 3 incorrect type expecting a Number"},
        {"point_distance(0, 0, ptr(1), 0)", "point_distance argument 3 incorrect type expecting a Number"},
    });
    // An int64 argument passes the number check and returns a real.
    EXPECT_EQ(Text("sqrt(int64(9))"), "real 3");  // integers are numbers
}

}  // namespace
}  // namespace fntest
