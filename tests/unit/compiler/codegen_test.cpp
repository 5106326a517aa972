// The byte-code generator: the exact words of the examples, constants in
// their short and long forms, conversions, loops, switch, with and the line
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/StringTable.h"
#include "Code/VariableNames.h"
#include "unit/compiler/CompilerTest.h"

namespace {

using Words = std::vector<u32>;

// The byte code of text compiled as statements (empty on a compile error).
Words Compile(const char* text, bool expression = false, std::vector<u32>* lines = nullptr)
{
    // Test_Init runs first so that the built-in functions, variables and constants named in the
    // examples are registered before compiling; it does the work only once per process.
    Test_Init();
    CCode code;
    CCode_FromSource(&code, text, expression);
    Words words;
    // EXPECT_TRUE records a failure without stopping, so a failed compile still returns whatever
    // words exist, or none when no code was made; the message comes from the global g_Code.
    EXPECT_TRUE(CCode_Compile(&code, "test")) << (g_Code.lastCompileError ? g_Code.lastCompileError : "");
    if (code.code != nullptr) {
        // The code buffer's size is in bytes and each word is four, so a size of 12 gives three
        // words, copied in the host's byte order.
        words.resize(code.code->size / 4);
        std::memcpy(words.data(), code.code->data, code.code->size);
    }
    // When asked for, the line table is copied the same way as the words; it stays empty when no
    // table was made.
    if (lines != nullptr) {
        lines->clear();
        if (code.lineTable != nullptr) {
            lines->resize(code.lineTable->size / 4);
            std::memcpy(lines->data(), code.lineTable->data, code.lineTable->size);
        }
    }
    return words;
}

// Looks the variable's id up by name, adding it if new, so the expected words use the same id that
// the compiler emits for that name.
u32 Id(const char* name)
{
    return (u32)Variable_FindOrAddId(name);
}

// Low and High split a double's 64-bit pattern into the two words that follow a real constant; for
// 2.5, whose pattern is 0x4004000000000000, Low gives 0 and High gives 0x40040000.
u32 Low(double d)
{
    u64 bits;
    std::memcpy(&bits, &d, 8);
    return (u32)bits;
}

u32 High(double d)
{
    u64 bits;
    std::memcpy(&bits, &d, 8);
    return (u32)(bits >> 32);
}

TEST(CodeGen, TheExamplesWordForWord)
{
    u32 x = Id("x");
    EXPECT_EQ(Compile("x = 5"), (Words{0xC00F0005, 0x4125FFFA, x | 0xA0000000}));

    u32 i = Id("i");
    EXPECT_EQ(Compile("while (i < 10) i += 1"),
              (Words{0xC005FFFA, i | 0xA0000000, 0xC00F000A, 0x11520000, 0xB9000008, 0xC005FFFA,
                     i | 0xA0000000, 0xC00F0001, 0x08520000, 0x4155FFFA, i | 0xA0000000, 0xB7FFFFF5}));
}

TEST(CodeGen, ConstantForms)
{
    u32 x = Id("x");
    // -32768 is expected inside the first word, while 70000 needs one word after it, 2.5 needs two
    // words from Low and High, and 3000000000 needs two words whose high one is 0.
    EXPECT_EQ(Compile("x = -32768"), (Words{0xC00F8000, 0x4125FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x = 70000"), (Words{0xC0020000, 70000, 0x4125FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x = 2.5"), (Words{0xC0000000, Low(2.5), High(2.5), 0x4105FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x = 3000000000"), (Words{0xC0030000, 3000000000u, 0, 0x4135FFFA, x | 0xA0000000}));

    // A text constant is stored by index: the second word names the string table entry, which is
    // checked by its text and its length of 5 rather than by its number, since that depends on
    // what the table already holds.
    Words s = Compile("x = 'hello'");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], 0xC0060000u);
    int length = 0;
    EXPECT_STREQ(StringTable_Get((int)s[1], &length), "hello");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(s[2], 0x4165FFFAu);
}

TEST(CodeGen, OperandConversions)
{
    u32 a = Id("a"), b = Id("b"), x = Id("x");
    EXPECT_EQ(Compile("x = a and b"),
              (Words{0xC005FFFA, a | 0xA0000000, 0x03450000, 0xC005FFFA, b | 0xA0000000, 0x03450000, 0x0A440000,
                     0x4145FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x = a & b"),
              (Words{0xC005FFFA, a | 0xA0000000, 0x03250000, 0xC005FFFA, b | 0xA0000000, 0x03250000, 0x0A220000,
                     0x4125FFFA, x | 0xA0000000}));
    // A comparison leaves a bool, which becomes an int32 before arithmetic.
    EXPECT_EQ(Compile("x = (a < 1) + 2.5"),
              (Words{0xC005FFFA, a | 0xA0000000, 0xC00F0001, 0x11520000, 0x03240000, 0xC0000000, Low(2.5),
                     High(2.5), 0x08200000, 0x4105FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x = not a"), (Words{0xC005FFFA, a | 0xA0000000, 0x03450000, 0x0E040000, 0x4145FFFA,
                                           x | 0xA0000000}));
    EXPECT_EQ(Compile("x = ~a"), (Words{0xC005FFFA, a | 0xA0000000, 0x03250000, 0x0E020000, 0x4125FFFA,
                                        x | 0xA0000000}));
    EXPECT_EQ(Compile("x = -a"), (Words{0xC005FFFA, a | 0xA0000000, 0x0D050000, 0x4155FFFA, x | 0xA0000000}));
    EXPECT_EQ(Compile("x |= 2.5"), (Words{0xC005FFFA, x | 0xA0000000, 0xC0000000, Low(2.5), High(2.5),
                                          0x03200000, 0x0B520000, 0x4155FFFA, x | 0xA0000000}));
}

TEST(CodeGen, VariableForms)
{
    u32 a = Id("a"), x = Id("x");
    // Global, an instance id and instances outside the short form.
    EXPECT_EQ(Compile("global.x = a"), (Words{0xC005FFFA, a | 0xA0000000, 0x4155FFFB, x | 0xA0000000}));
    EXPECT_EQ(Compile("(100005).x = 1"), (Words{0xC00F0001, 0x41250005, x | 0xE0000000}));
    EXPECT_EQ(Compile("(40000).x = 1"), (Words{0xC00F0001, 0xC0020000, 40000, 0x41250000, x | 0x80000000}));
    EXPECT_EQ(Compile("a = (200000).x"),
              (Words{0xC0020000, 200000, 0xC0050000, x | 0x80000000, 0x4155FFFA, a | 0xA0000000}));
    // Indexes: the value first, then the instance and the element number.
    EXPECT_EQ(Compile("x[a] = 1"), (Words{0xC00F0001, 0xC00FFFFA, 0xC005FFFA, a | 0xA0000000, 0x03250000,
                                          0x41250000, x}));
    EXPECT_EQ(Compile("a = x[1, 2]"), (Words{0xC00FFFFA, 0xC00F0001, 0xC0020000, 32000, 0x04220000, 0xC00F0002,
                                             0x08220000, 0xC0050000, x, 0x4155FFFA, a | 0xA0000000}));
    // After var, the same name is local.
    EXPECT_EQ(Compile("var x; x = 1"), (Words{0xC00F0001, 0x4125FFF9, x | 0xA0000000}));
}

TEST(CodeGen, CallsDiscardAndReturn)
{
    u32 a = Id("a");
    // Arguments from the last to the first, each a variable.
    EXPECT_EQ(Compile("test_any(a, 2)"),
              (Words{0xC00F0002, 0x03520000, 0xC005FFFA, a | 0xA0000000, 0xDA020002, 2, 0x9F050000}));
    EXPECT_EQ(Compile("return 1"), (Words{0xC00F0001, 0x03520000, 0x9D050000}));
    EXPECT_EQ(Compile("exit"), (Words{0x9E020000}));
    // With expression true the text is compiled as a lone expression, so its value is left with no
    // store or discard after it.
    EXPECT_EQ(Compile("a + 1", true), (Words{0xC005FFFA, a | 0xA0000000, 0xC00F0001, 0x08520000}));
    EXPECT_EQ(Compile("a < 1", true),
              (Words{0xC005FFFA, a | 0xA0000000, 0xC00F0001, 0x11520000, 0x03540000}));
}

TEST(CodeGen, RepeatAndDo)
{
    u32 a = Id("a");
    EXPECT_EQ(Compile("repeat 3 a += 1"),
              (Words{0xC00F0003, 0x82020000, 0xC0020000, 0, 0x12220000, 0xB800000D,
                     0xC005FFFA, a | 0xA0000000, 0xC00F0001, 0x08520000, 0x4155FFFA, a | 0xA0000000,
                     0xC0020000, 1, 0x09220000, 0x82020000, 0x03420000, 0xB8FFFFF5, 0x9F020000}));
    EXPECT_EQ(Compile("do { a += 1; continue } until a"),
              (Words{0xC005FFFA, a | 0xA0000000, 0xC00F0001, 0x08520000, 0x4155FFFA, a | 0xA0000000,
                     0xB7FFFFFA, 0xC005FFFA, a | 0xA0000000, 0x03450000, 0xB9FFFFF6}));
}

TEST(CodeGen, SwitchTestsThenClauses)
{
    u32 a = Id("a"), b = Id("b");
    // The byte offsets in the comments below are four per word; all case tests come first and the
    // clause bodies after them, and a break jumps to the shared end at 60.
    Words w = Compile("switch a { case 1: b = 1; break; default: b = 2 }");
    EXPECT_EQ(w, (Words{0xC005FFFA, a | 0xA0000000,                 // 0: the value
                        0x82050000, 0xC00F0001, 0x13520000, 0xB8000003,  // 8: case 1 -> 32
                        0xB7000006,                                 // 24: default -> 48
                        0xB7000008,                                 // 28: no match -> 60
                        0xC00F0001, 0x4125FFFA, b | 0xA0000000,     // 32: b = 1
                        0xB7000004,                                 // 44: break -> 60
                        0xC00F0002, 0x4125FFFA, b | 0xA0000000,     // 48: b = 2
                        0x9F050000}));                              // 60: discard
}

TEST(CodeGen, WithBreakLeavesThroughTheBreakOutWord)
{
    u32 a = Id("a");
    EXPECT_EQ(Compile("with (other) a = 1"),
              (Words{0xC00FFFFE, 0xBB000004, 0xC00F0001, 0x4125FFFA, a | 0xA0000000, 0xBCFFFFFD}));
    // A break inside with does not jump straight out: it goes to the break-out word at 40, while
    // normal completion pops the environment at 32 and then jumps over that word at 36, so only
    // break reaches it.
    EXPECT_EQ(Compile("with (other) { if a break; continue }"),
              (Words{0xC00FFFFE, 0xBB000007,                        // 0: push env -> 28
                     0xC005FFFA, a | 0xA0000000, 0x03450000, 0xB9000002,  // 8: if a
                     0xB7000004,                                    // 24: break -> 40
                     0xB7000001,                                    // 28: continue -> 32
                     0xBCFFFFFA,                                    // 32: pop env, back to 8
                     0xB7000002, 0xBCF00000}));                     // 36: over the break-out word
}

TEST(CodeGen, LineTablePairsPerStatement)
{
    std::vector<u32> lines;
    // var c emits no code, so there are three pairs: byte offsets 0, 12 and 24 (three words per
    // assignment), each paired with the text offset 0, 7 or 21 where a, b or d begins, every line
    // being seven characters long.
    Compile("a = 1;\nb = 2;\nvar c;\nd = 3", false, &lines);
    EXPECT_EQ(lines, (std::vector<u32>{0, 0, 12, 7, 24, 21}));
}

TEST(CodeGen, TooComplexIsACompileError)
{
    // Each level leaves 15 arguments on the stack while the 16th is made.
    std::string inner = "1";
    // After 70 levels about 70 × 15 = 1050 values wait on the stack, which the test expects to
    // exceed the generator's limit and to fail with the message checked below.
    for (int i = 0; i < 70; ++i) inner = "test_any(" + inner + ",1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
    std::string text = "x = " + inner;
    CCode code;
    CCode_FromSource(&code, text.c_str(), false);
    EXPECT_FALSE(CCode_Compile(&code, "deep"));
    ASSERT_NE(g_Code.lastCompileError, nullptr);
    EXPECT_NE(std::strstr(g_Code.lastCompileError, "Expression is too complex."), nullptr);
    EXPECT_FALSE(code.compiled);
}

TEST(CodeGen, DeepButAllowedTreesCompile)
{
    std::string text = "a = 1";
    // 3500 chained additions must still compile, so length alone must not trigger the complexity
    // error.
    for (int i = 0; i < 3500; ++i) text += " + b";
    EXPECT_FALSE(Compile(text.c_str()).empty());
}

TEST(CodeGen, WithoutGenerationCodeCompilesToATreeOnly)
{
    // g_Code is shared by every test in the process, so the flag is restored right after the
    // compile and before any expectation, which keeps later tests on byte-code generation.
    g_Code.byteCodeGeneration = false;
    CCode code;
    CCode_FromSource(&code, "x = 1", false);
    EXPECT_TRUE(CCode_Compile(&code, "old"));
    g_Code.byteCodeGeneration = true;
    // Without generation the code is still marked compiled but holds only the parse tree, whose
    // root is a block.
    EXPECT_TRUE(code.compiled);
    EXPECT_EQ(code.code, nullptr);
    EXPECT_EQ(code.tree.kind, (int)NODE_BLOCK);
}

}  // namespace
