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

// Rows whose row x 32000 + column passes int32 are out of range, however
// the element number would wrap: a[0, 8704], a[0, 0] and a[60475, 28928]
// hold or would hold something. Reads give 0 and stores leave the array as
// it was, with the row limit's report; rows within the limit are elements.
// Columns that make no element number with such a row (past int32, or
// taking row x 32000 + column past it or onto -2^31) are out of range alike.
TEST_F(ArrayBuiltins, RowsPastTheLimitAreOutOfRange)
{
    const std::string fixture = "a[0, 8704] = 7; a[0, 0] = 3; a[0, 5] = 4; ";
    const std::string state = "string(array_height_2d(a)) + \":\" + string(array_length_2d(a, 0)) + \":\" + "
                              "string(a[0, 0]) + \",\" + string(a[0, 5]) + \",\" + string(a[0, 8704])";
    const std::string unchanged = "string 1:8705:3,4,7";
    struct Row {
        const char* row;
        const char* column;
        bool past;             // they make no element number
        const char* height;    // the array's height after a store within it
    } rows[] = {
        {"67107", "0", false, "67108"},
        {"67108", "0", false, "67109"},
        {"67108", "27647", false, "67109"},
        {"67108", "27648", true, nullptr},        // element 2147483648: the whole value's index
        {"134217", "23296", true, nullptr},       // wraps onto a[0, 0]
        {"134218", "0", true, nullptr},           // onto a[0, 8704]
        {"1000000", "0", true, nullptr},          // onto a[60475, 28928]
        {"2147483648", "5", true, nullptr},       // past int32: onto a[0, 5]
        {"4294967296", "5", true, nullptr},       // its low 32 bits are 0
        {"-134218", "8704", true, nullptr},       // onto a[0, 0]
        {"-1", "5", false, nullptr},              // negative: out of range, as ever
        // Columns that make no element number with a row within the limit.
        {"0", "2147483648", true, nullptr},       // past int32
        {"0", "4294967301", true, nullptr},       // its low 32 bits are 5
        {"0", "-2147483648", true, nullptr},      // the whole value's index
        {"1", "2147483647", true, nullptr},       // 32000 + 2147483647 is past int32
        {"-67107", "-2147483647", true, nullptr}, // wraps to 59649: a[1, 27649]
    };
    for (const Row& r : rows) {
        std::string at = std::string(r.row) + ", " + r.column;
        SCOPED_TRACE(at);
        std::string length = std::string(r.row) == "0" ? "8705" : "-1";
        std::string report = std::string("Variable Index [") + r.row + "," + r.column + "] out of range [1," +
                             length + "] - the row limit is 67108 (row x 32000 + column must be below "
                             "2147483648)";
        std::string read = Text(fixture + "return array_get_2D(a, " + at + ")");
        EXPECT_EQ(read, "real 0");
        EXPECT_EQ(TakeError(), r.past ? "array_get_2D :: Execution Error - " + report : "");
        for (const char* store : {"array_set_2D", "array_set_2D_pre", "array_set_2D_post"}) {
            std::string after = Text(fixture + store + "(a, " + at + ", 99); return " + state);
            std::string error = TakeError();
            if (r.past) {
                EXPECT_EQ(after, unchanged) << store;
                EXPECT_EQ(error, std::string(store) + " :: Execution Error - " + report);
            } else if (r.height != nullptr) {
                EXPECT_EQ(after, std::string("string ") + r.height + ":8705:3,4,7") << store;
                EXPECT_EQ(Text(fixture + store + "(a, " + at + ", 99); return array_get_2D(a, " + at + ")"),
                          "real 99") << store;
                EXPECT_EQ(error, "");
            } else {
                EXPECT_EQ(after, unchanged) << store;
                EXPECT_EQ(error, "");
            }
        }
    }
}

// One index past int32, or -2^31 (the whole value's index), is out of range
// as a[-1] is: array_get gives 0 and the stores leave the array as it was,
// without a report. Reals past int32 were held at its bounds (onto
// a[67108, 27647], whose store made 67109 rows, or the whole array) and
// whole numbers of 64 bits cut to their low 32 bits (onto a[5]).
TEST_F(ArrayBuiltins, IndexesPastInt32AreOutOfRange)
{
    const std::string fixture = "a[8704] = 7; a[0] = 3; a[5] = 4; ";
    const std::string state = "string(array_height_2d(a)) + \":\" + string(array_length_1d(a)) + \":\" + "
                              "string(a[0]) + \",\" + string(a[5]) + \",\" + string(a[8704])";
    const char* indexes[] = {
        "4294967296", "4294967301", "2147483648", "-2147483648", "-2147483649", "-4294967291", "power(10, 300)",
        "int64(4294967301)", "int64(-4294967291)", "int64(2147483648)",
    };
    for (const char* index : indexes) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Text(fixture + "return array_get(a, " + index + ")"), "real 0");
        EXPECT_EQ(Text(fixture + "array_set(a, " + index + ", 99); return " + state), "string 1:8705:3,4,7");
        EXPECT_EQ(Text(fixture + "return array_set_pre(a, " + index + ", 99)"), "real 99");
        EXPECT_EQ(Text(fixture + "array_set_pre(a, " + index + ", 99); return " + state), "string 1:8705:3,4,7");
        EXPECT_EQ(Text(fixture + "return array_set_post(a, " + index + ", 99)"), "real 0");
        EXPECT_EQ(Text(fixture + "array_set_post(a, " + index + ", 99); return " + state), "string 1:8705:3,4,7");
        EXPECT_EQ(TakeError(), "");
    }
    // Within int32 the last element is there to store.
    EXPECT_EQ(Text(fixture + "array_set(a, 2147483647, 99); return array_get(a, 2147483647)"), "real 99");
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
