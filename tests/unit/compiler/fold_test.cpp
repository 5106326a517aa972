// Constant folding: operators on constants, locals, kind-8 variables and
// constant case labels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Code/ResourceNames.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// Source text and the tree Test_Tree prints for it; with its third argument true, each variable
// carries its owner after "@".
struct TreeCase {
    const char* text;
    const char* tree;
};

int FindTestObject(const char* name)
{
    // Only "obj_fold" is found, as object 3, so "obj_fold.x" folds to "x@3".
    return std::strcmp(name, "obj_fold") == 0 ? 3 : -1;
}

TEST(Fold, Trees)
{
    Resource_SetFinder(RESOURCE_OBJECT, FindTestObject);
    // A plain name gets owner -6, a var local -7, and global, other and local -5, -2 and -7. Reals
    // between 0.4 and 0.5 split truth: -2 + (not 0.4 = 1) + (not 0.5 = 0) = -1. Owners and "|"
    // round halves to even, so 2.5 becomes 2, 3.5 becomes 4 and -0.5 becomes 0. A name read before
    // its var stays -6, and f2 is still a local after its block ends. A case label that folds
    // becomes "case-const".
    const TreeCase cases[] = {
        {"x = 2 * 3 + 1", "{(:= x@-6 7)}"},
        {"x = a + 2 * 3", "{(:= x@-6 (+ a@-6 6))}"},
        {"x = -(2) + not 0.4 + not 0.5", "{(:= x@-6 -1)}"},
        {"x = 3 * \"ab\"", "{(:= x@-6 \"ababab\")}"},
        {"x = 0 * \"ab\" + \"c\"", "{(:= x@-6 \"c\")}"},
        {"x = 1 == 1.000001", "{(:= x@-6 0)}"},
        {"x = 3.5 | 0", "{(:= x@-6 4)}"},
        {"y = f1; var f1; f1 = 1; { var f2 } f2 = 2; w = f2",
         "{(:= y@-6 f1@-6) (var f1) (:= f1@-7 1) {(var f2)} (:= f2@-7 2) (:= w@-6 f2@-7)}"},
        {"global.x = 1; other.x = 2; local.x = 3", "{(:= x@-5 1) (:= x@-2 2) (:= x@-7 3)}"},
        {"obj_fold.x = 1", "{(:= x@3 1)}"},
        {"(100005).x = 1", "{(:= x@100005 1)}"},
        {"(2.5).x = 1; (3.5).y = (-0.5).z", "{(:= x@2 1) (:= y@4 z@0)}"},
        {"x[2] = 1", "{(:= (index x 2) 1)}"},
        {"var f3; f3[1, 2] = 1", "{(var f3) (:= (index (. -7 f3) 1 2) 1)}"},
        {"(a).x = 1", "{(:= (. a@-6 x) 1)}"},
        {"a.b.c = 1", "{(:= (. (. a@-6 b) c) 1)}"},
        {"switch a { case 1 + 1: case b: case -c_red: }",
         "{(switch a@-6 (case-const 2) (case b@-6) (case-const -255))}"},
        {"show_debug_message(2 + 2)", "{(call 0 4)}"},
    };
    for (const TreeCase& c : cases) EXPECT_EQ(Test_Tree(c.text, false, true), c.tree) << c.text;
    // The finder is global state, so it is cleared for the tests that follow.
    Resource_SetFinder(RESOURCE_OBJECT, nullptr);
}

TEST(Fold, Errors)
{
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"x = 1 / 0", "error: Division by 0. @7"},
        {"if a x = 1 else y = (2 mod 0)", "error: Modulo by 0. @24"},
        {"\"a\".x = 1", "error: Left hand side must be a real value. @2"},
        {"x = -\"a\"", "error: Wrong type of arguments to unary operator. @5"},
        {"x = \"a\" < 1", "error: Cannot compare arguments. @9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Test_Tree(c.text, false, true), c.result) << c.text;
}

TEST(Fold, TooManyLocalsIsAnError)
{
    std::string text = "var";
    // i runs from 0 to 10000, giving 10001 names; only the message's start is compared, because a
    // position follows it.
    for (int i = 0; i <= 10000; ++i) text += " many_locals_" + std::to_string(i);
    std::string result = Test_Tree(text.c_str(), false, true);
    EXPECT_EQ(result.substr(0, 32), "error: Too many local variables.");
}

TEST(Fold, ExpressionFoldsToOneConstant)
{
    // 255 + 256 * 2 = 767, with the whole expression folded to one constant; an empty expression
    // folds to 0.
    EXPECT_EQ(Test_Tree("c_red + $100 * 2", true, true), "767");
    EXPECT_EQ(Test_Tree("", true, true), "0");
}

}  // namespace
