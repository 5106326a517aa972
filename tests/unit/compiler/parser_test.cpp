// Name resolution and the parser: trees of the tricky constructs, and the
// message and position of every syntax error.
#include <gtest/gtest.h>

#include <string>

#include "Code/ErrorReport.h"
#include "Code/Code_State.h"
#include "Code/Resolver.h"
#include "Code/VariableNames.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// Source text and the tree expected from Test_Tree.
struct ParseCase {
    const char* text;
    const char* tree;
};

TEST(Parser, ExpressionTrees)
{
    // Operators of one level group from the left, so or, and, xor, || and && chain in order. In an
    // expression "=" compares, and "<>" is "!=". Unary minus binds tighter than "*" but looser
    // than ".". The "|" operator binds tighter than "<", and "<<" binds looser than "+". Empty
    // brackets drop away, trailing commas are allowed, and tokens after a complete expression are
    // ignored. In 'it''s' the second quote closes the string rather than escaping. pi shows as the
    // float value.
    const ParseCase cases[] = {
        {"", "0"},
        {"a or b and c", "(and (or a b) c)"},
        {"a xor b || c && d ^^ e", "(xor (and (or (xor a b) c) d) e)"},
        {"a = b", "(= a b)"},
        {"a == b", "(== a b)"},
        {"a = b = c", "(= (= a b) c)"},
        {"a <> b != c", "(!= (!= a b) c)"},
        {"a.b.c", "(. (. a b) c)"},
        {"a[1].b[2, 3]", "(index (. (index a 1) b) 2 3)"},
        {"-a*b", "(* (- a) b)"},
        {"-a.b", "(- (. a b))"},
        {"not a = b", "(= (not a) b)"},
        {"!~+a", "(not (~ (+ a)))"},
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a * b div c mod d % e / f", "(/ (mod (mod (div (* a b) c) d) e) f)"},
        {"a < b | c", "(< a (| b c))"},
        {"a | b & c ^ d", "(^ (& (| a b) c) d)"},
        {"a << 1 + 2", "(<< a (+ 1 2))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"(a).x", "(. a x)"},
        {"a[]", "a"},
        {"a[1,]", "(index a 1)"},
        {"test_any(1, 2,)", "(call 2 1 2)"},
        {"test_any()", "(call 2)"},
        {"scr_test(a)", "(call 100000 a)"},
        {"1.5", "1.5"},
        {".25", "0.25"},
        {"$1F + $1f", "(+ 31 31)"},
        {"$", "0"},
        {"'it''s'", "\"it\""},
        {"\"say 'hi'\"", "\"say 'hi'\""},
        {"self + local + c_red + pi", "(+ (+ (+ -1 -7) 255) 3.1415927410125732)"},
        {"x y", "x"},
    };
    // The second argument true parses the text as one expression, not as statements.
    for (const ParseCase& c : cases) EXPECT_EQ(Test_Tree(c.text, true), c.tree) << c.text;
}

TEST(Parser, StatementTrees)
{
    // Leading semicolons give a single (empty) statement, while trailing ones give nothing. A var
    // list needs no commas and stops before the call. In "var a b c = 1" it takes c as a name, so
    // the "=" at column 11 fails. A for loop needs no semicolons, and other resolves to -2. Case
    // and default parse outside a switch, and a call takes 16 arguments.
    const ParseCase cases[] = {
        {"", "(empty-program)"},
        {"x = 5", "{(:= x 5)}"},
        {"x := 5; x += 1; x -= 1; x *= 2; x /= 2; x |= 1; x &= 1; x ^= 1",
         "{(:= x 5) (+= x 1) (-= x 1) (*= x 2) (/= x 2) (|= x 1) (&= x 1) (^= x 1)}"},
        {"{ a = 1; }", "{(:= a 1)}"},
        {"begin a = 1 end", "{(:= a 1)}"},
        {";;a = 1;;", "{(empty) (:= a 1)}"},
        {"var a b show_debug_message(a)", "{(var a b) (call 0 a)}"},
        {"var a b c = 1", "error: Unexpected symbol in expression. @11"},
        {"var a, b, c; globalvar g", "{(var a b c) (globalvar g)}"},
        {"var", "{(var)}"},
        {"if a then b = 1 else b = 2", "{(if a (:= b 1) (:= b 2))}"},
        {"if a b = 1; else { b = 2 }", "{(if a (:= b 1) {(:= b 2)})}"},
        {"if (a = 1) b = 1", "{(if (= a 1) (:= b 1))}"},
        {"while a < 3 do a += 1", "{(while (< a 3) (+= a 1))}"},
        {"do a += 1 until a > 3", "{(do (+= a 1) (> a 3))}"},
        {"for (i = 0; i < 3; i += 1) a = i", "{(for (:= i 0) (< i 3) (+= i 1) (:= a i))}"},
        {"for (i = 0 i < 3 i += 1) {}", "{(for (:= i 0) (< i 3) (+= i 1) {})}"},
        {"repeat 3 a += 1", "{(repeat 3 (+= a 1))}"},
        {"with (other) do x = 1", "{(with -2 (:= x 1))}"},
        {"exit; break; continue", "{(exit) (break) (continue)}"},
        {"return a + 1", "{(return (+ a 1))}"},
        {"switch a { case 1: case 2: b = 1; break; default: b = 2 }",
         "{(switch a (case 1) (case 2) (:= b 1) (break) (default) (:= b 2))}"},
        {"case 1: default:", "{(case 1) (default)}"},
        {"show_debug_message(1)", "{(call 0 1)}"},
        {"a.b.c = 1", "{(:= (. (. a b) c) 1)}"},
        {"(a) = 1", "{(:= a 1)}"},
        {"a[i, j] = 1", "{(:= (index a i j) 1)}"},
        {"scr_test(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)",
         "{(call 100000 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16)}"},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(Test_Tree(c.text), c.tree) << c.text;
}

// The column is the 1-based position in the compile error text.
struct ErrorCase {
    const char* text;
    const char* message;
    // The 1-based position reported after "@".
    int column;
};

TEST(Parser, ErrorMessagesAndPositions)
{
    std::string seventeen = "test_any(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)";
    // Argument counts include values before a trailing comma: test_four gets three. With 17
    // arguments the error stands at the closing parenthesis. Only the first unknown function is
    // reported. Some messages carry a doubled blank before or after the symbol, exactly as given.
    const ErrorCase cases[] = {
        {"if a", "Unexpected end of code reached.", 5},
        {"{ x = 1 } y = 2", "Program ends before end of the code.", 11},
        {"{ x = 1 };", "Program ends before end of the code.", 10},
        {"{ x = 1", "Symbol  } expected.", 8},
        {"switch a { case 1: b = 1", "Symbol  } expected.", 25},
        {"switch a b = 1", "Symbol {  expected.", 10},
        {"do a = 1 b = 2", "Keyword until expected.", 10},
        {"case 1 b = 1", "Symbol : expected.", 8},
        {"default b = 1", "Symbol : expected.", 9},
        {"for i = 0", "Symbol ( expected.", 5},
        {"for (i = 0; i < 1; i += 1 a = 1", "Symbol ) expected.", 27},
        {"a = (1 + 2", "Symbol ) expected.", 11},
        {"a = test_any(1, 2", "Symbol ) expected.", 18},
        {"a = test_any(1 2)", "Symbol , or ) expected.", 16},
        {"a = test_one(1, 2)", "Wrong number of arguments to function or script.", 18},
        {"a = test_one()", "Wrong number of arguments to function or script.", 14},
        {"test_four(1, 2, 3,)", "Wrong number of arguments to function or script.", 19},
        {seventeen.c_str(), "Wrong number of arguments to function or script.", (int)seventeen.size()},
        {"a = b[1 2]", "Symbol , or ] expected.", 9},
        {"a = b[1", "Symbol ] expected.", 8},
        {"a = b[1, 2, 3]", "Only 1- and 2-dimensional arrays are supported.", 13},
        {"a = * 2", "Unexpected symbol in expression.", 5},
        {"a = 1 }", "Unexpected symbol in expression.", 7},
        {"x = ", "Unexpected symbol in expression.", 5},
        {"5 = a", "Variable name expected.", 1},
        {"(1) = a", "Variable name expected.", 1},
        {"-a = 1", "Variable name expected.", 1},
        {"a.(b) = 1", "Variable name expected.", 3},
        {"a b", "Assignment operator expected.", 3},
        {"a == 1", "Assignment operator expected.", 3},
        {"var a direction", "Cannot redeclare a builtin variable.", 7},
        {"a = foo(1); bar(2)", "Unknown function or script: foo", 5},
    };
    // Each result must read "error: ", then the message, then " @" and the column.
    for (const ErrorCase& c : cases)
        EXPECT_EQ(Test_Tree(c.text), std::string("error: ") + c.message + " @" + std::to_string(c.column))
            << c.text;
}

TEST(Parser, CompileErrorText)
{
    Test_Tree("x = 1;\nyy = (2");
    // A statement error names the line, repeats it indented by three blanks, adds a blank line,
    // then gives the column within that line; position 8 is just past the end of "yy = (2".
    EXPECT_STREQ(g_Code.lastCompileError, "Error in code at line 2:\n   yy = (2\n\nat position 8: Symbol ) expected.");
    Test_Tree("1 +\n * 2", true);
    EXPECT_STREQ(g_Code.lastCompileError, "Error in expression: 1 +\n * 2\n position 2: Unexpected symbol in expression.");
}

TEST(Parser, DeepNestingIsAnErrorNotACrash)
{
    std::string parens = "a = " + std::string(3000, '(') + "1" + std::string(3000, ')');
    // 3000 parentheses, unary minuses or blocks each exceed the nesting limit and fail with a
    // message instead of overflowing the stack.
    EXPECT_EQ(Test_Tree(parens.c_str()).substr(0, 33), "error: Code is nested too deeply.");
    std::string unary = "a = " + std::string(3000, '-') + "1";
    EXPECT_EQ(Test_Tree(unary.c_str()).substr(0, 33), "error: Code is nested too deeply.");
    std::string blocks = std::string(3000, '{') + std::string(3000, '}');
    EXPECT_EQ(Test_Tree(blocks.c_str()).substr(0, 33), "error: Code is nested too deeply.");

    std::string chain = "a = 1";
    for (int i = 0; i < 20000; ++i) chain += " + b";
    // A left-grouping chain of 20000 additions nests its tree that deep as well and is refused.
    EXPECT_EQ(Test_Tree(chain.c_str()).substr(0, 33), "error: Code is nested too deeply.");

    std::string fine = "a = 1";
    for (int i = 0; i < 3000; ++i) fine += " + b";
    // 3000 additions stay within the limit and produce a tree, so the limit lies between the two
    // chains.
    EXPECT_EQ(Test_Tree(fine.c_str(), false, true).substr(0, 8), "{(:= a@-");
}

TEST(Resolver, NumberTexts)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5}, {".25", 0.25}, {"$1F", 31}, {"$1f", 31}, {"$", 0}, {"7.", 7}, {"0010", 10},
                 {"$FFFFFFFF", 4294967295.0}};
    // Leading zeros are decimal, so "0010" is 10; "$FFFFFFFF" is read unsigned, and "$" alone is
    // 0.
    for (const auto& c : cases) EXPECT_EQ(Resolver_NumberValue(c.text), c.value) << c.text;
}

TEST(Resolver, NamesBecomeOneVariableIdEverywhere)
{
    Test_Init();
    // The name counter makes a name that no earlier test has added.
    std::string name = "fresh_name_" + std::to_string(Variable_UserNameCount());
    EXPECT_EQ(Variable_FindUserId(name.c_str()), -1);
    std::string text = name + " = " + name;
    // Compiling registers the name once, though it appears twice.
    Test_Tree(text.c_str());
    int id = Variable_FindUserId(name.c_str());
    EXPECT_GE(id, VARIABLE_USER_BASE);
    EXPECT_EQ(Variable_FindOrAddId(name.c_str()), id);
    EXPECT_STREQ(Variable_GetName(id), name.c_str());
    // Built-in names keep their fixed ids; speed is 1.
    EXPECT_EQ(Variable_FindOrAddId("speed"), 1);
    // An id just past the last user name has no name.
    EXPECT_STREQ(Variable_GetName(VARIABLE_USER_BASE + Variable_UserNameCount()), "<unknown variable>");
    int empty = Variable_AddName(nullptr);
    // A null name is stored as the empty name.
    EXPECT_EQ(Variable_FindUserId(""), empty);
}

}  // namespace
