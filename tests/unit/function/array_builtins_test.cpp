// The whole-array built-ins on 2D arrays, run as game code: sizes, reads and
// stores by index, the in-place store seen by every holder, and wrong kinds.
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

using ArrayBuiltins = FunctionTest;

TEST_F(ArrayBuiltins, SizesOfA2DArray)
{
    // a[1,2] = 5 makes row 0 empty and row 1 three elements long.
    Check({
        {"a[1,2] = 5; return array_height_2d(a)", "real 2"},
        {"a[1,2] = 5; return array_length_1d(a)", "real 0"},
        {"a[1,2] = 5; return array_length_2d(a, 1)", "real 3"},
        {"a[1,2] = 5; return array_length_2d(a, 0)", "real 0"},
        {"a[1,2] = 5; return array_length_2d(a, 2)", "real 0"},
        {"a[1,2] = 5; return array_length_2d(a, -1)", "real 0"},
        {"a[1,2] = 5; return array_length_2d(a, \"1\")", "real 0"},
        {"a[0] = 1; a[3] = 1; return array_length_1d(a)", "real 4"},
        {"return array_length_1d(1)", "real 0"},
        {"return array_height_2d(\"a\")", "real 0"},
        {"return array_length_2d(3, 0)", "real 0"},
    });
}

TEST_F(ArrayBuiltins, GetAndSetIn2D)
{
    Check({
        {"a[1,2] = 5; return array_get_2D(a, 1, 2)", "real 5"},
        {"a[1,2] = 5; return array_get_2D(a, 1, 0)", "real 0"},  // grown elements
        {"a[1,2] = 5; return array_get_2D(a, 5, 5)", "real 0"},  // outside the array
        {"a[1,2] = 5; return array_get(a, 32002)", "real 5"},     // row 1, column 2
        {"a[1,2] = 5; array_set_2D(a, 2, 1, \"x\"); return string(a)", "string { {  }, { 0,0,5 }, { 0,x },  }"},
        {"a[0,0] = 7; return array_set_2D_pre(a, 0, 1, 8)", "real 8"},
        {"a[0,0] = 7; return array_set_2D_post(a, 0, 0, 8)", "real 7"},
        {"a[0,0] = 7; array_set_2D_post(a, 0, 0, 8); return a[0,0]", "real 8"},
        {"a[0] = 7; return array_set_post(a, 3, \"y\")", "real 0"},  // was missing
        {"a[0] = 7; array_set_pre(a, 2, \"y\"); return string(a)", "string { { 7,0,y },  }"},
        {"a[0] = 7; return array_set(a, 0, 1)", "real 0"},
        {"a[0] = 7; b[0] = a; c = array_get(b, 0); return c[0]", "real 7"},
    });
}

TEST_F(ArrayBuiltins, StoresChangeEveryHolderOfTheArray)
{
    Check({
        // array_set writes into the shared array, whoever holds it...
        {"a[0] = 1; b = a; array_set(b, 0, 9); return a[0]", "real 9"},
        {"a[0,0] = 1; b = a; array_set_2D(b, 1, 1, 9); return array_height_2d(a)", "real 2"},
        // ...while an element write by a holder that does not own it copies
        {"a[0] = 1; b = a; b[0] = 9; return a[0]", "real 1"},
    });
}

TEST_F(ArrayBuiltins, WrongKindsDoNothing)
{
    Check({
        {"return array_get(5, 0)", "real 0"},
        {"return array_set(\"s\", 0, 5)", "real 0"},
        {"return array_set_pre(1, 0, 5)", "real 0"},
        {"return array_get_2D(t_undef(), 0, 0)", "real 0"},
    });
    CheckFatal({
        {"a[0] = 1; return array_get(a, \"0\")", "array_get argument 2 incorrect type expecting a Number"},
        {"a[0] = 1; return array_set_2D(a, 0, t_undef(), 1)",
         "array_set_2D argument 3 incorrect type expecting a Number"},
    });
}

}  // namespace
}  // namespace fntest
