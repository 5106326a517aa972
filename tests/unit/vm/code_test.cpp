// Code objects, compile-error texts and the operators on constant values.
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ConstOps.h"
#include "VMTestSupport.h"

namespace vmtest {
namespace {

// A little game data block with compiled entries: entry i at
// offsets[i], named "code_<i>", holding the given words.
struct GameDataFixture {
    // bytes is the whole data block, and offsets[i] is the byte offset of entry i's header.
    std::vector<u8> bytes;
    std::vector<u32> offsets;

    // Appends v little-endian, low byte first; for example, 0x0102 becomes 02 01 00 00.
    void Put32(u32 v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back((u8)(v >> (8 * i)));
    }
    // Returns the offset of a NUL-terminated copy of text, padded with zeros to a 4-byte boundary.
    // For example, "code" placed at 20 takes 5 bytes and is padded to end at 28.
    u32 AddText(const char* text)
    {
        u32 at = (u32)bytes.size();
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    // The name text is written before the header, so the entry's offset is taken after it. The
    // header holds the name offset (0 for none), the body length in bytes, and then the words.
    void AddEntry(const char* name, const std::vector<u32>& words)
    {
        u32 nameAt = name != nullptr ? AddText(name) : 0;
        offsets.push_back((u32)bytes.size());
        Put32(nameAt);
        Put32((u32)words.size() * 4);
        for (u32 w : words) Put32(w);
    }
    // Installs the block as compiled game data with entryCount entries, whose header offsets come
    // from offsets.
    void Install(int entryCount)
    {
        CodeGameData data;
        data.base = bytes.data();
        data.size = (u32)bytes.size();
        data.entryCount = entryCount;
        data.entryOffsets = offsets.data();
        data.compiled = true;
        Code_SetGameData(data);
    }
};

class CodeTest : public VMTest {
protected:
    // Releases every code object and clears the game data before the base teardown, so the next
    // test starts with no entries from this one.
    void TearDown() override
    {
        Code_ReleaseAll();
        Code_SetGameData(CodeGameData{});
        VMTest::TearDown();
    }
};

TEST_F(CodeTest, CodeArrayGrowsByHalf)
{
    GameDataFixture data;
    // 16 bytes of padding keep every name off offset 0, which AddEntry uses to mean no name.
    data.bytes.resize(16);
    for (int i = 0; i < 10; ++i) data.AddEntry("e", {});
    data.Install(10);
    // The first ten adds return indices 0..9 and exactly fill the starting capacity.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Code_Add((u32)i, false), i);
    EXPECT_EQ(Code_Capacity(), 10);
    Code_Add(0, false);
    // The eleventh add grows the capacity by half, from 10 to 15.
    EXPECT_EQ(Code_Capacity(), 15);
    // Indices past the data give null entries 11..15; the sixteenth entry grows 15 to 23, so the
    // half of 15 is rounded up to 8.
    for (int i = 0; i < 5; ++i) Code_Add(0xFFFFFFFFu, false);
    EXPECT_EQ(Code_Capacity(), 23);
    EXPECT_EQ(Code_GetByIndex(15), nullptr);  // a null entry
    EXPECT_EQ(Code_GetByIndex(16), nullptr);  // outside
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
    // Only the eleven entries with code objects count as live; the five null entries do not.
    EXPECT_EQ(Code_LiveCount(), 11);
}

TEST_F(CodeTest, CompiledEntries)
{
    GameDataFixture data;
    data.bytes.resize(16);
    // push.e 4, push.e 3, mul.i.i, ret.i
    data.AddEntry("Script.four", {0xC00F0004, 0xC00F0003, 0x04220000, 0x9D020000});
    data.AddEntry("empty", {});
    data.Install(2);

    CCode good, empty, outside;
    CCode_FromIndex(&good, 0, false);
    CCode_FromIndex(&empty, 1, false);
    // Index 2 is past the installed count, so it gives an object with no name, empty text and no
    // code.
    CCode_FromIndex(&outside, 2, false);
    EXPECT_STREQ(good.name, "Script.four");
    EXPECT_TRUE(good.compiled);
    ASSERT_NE(good.code, nullptr);
    // Four words make a 16-byte body.
    EXPECT_EQ(good.code->size, 16u);
    EXPECT_EQ(outside.name, nullptr);
    EXPECT_STREQ(outside.text, "");
    EXPECT_EQ(outside.code, nullptr);
    EXPECT_EQ(Code_LiveCount(), 3);
    // Each object made is linked into the live list at its head, so the last one made comes first.
    EXPECT_EQ(Code_LiveHead(), &outside);

    VMValue result{};
    EXPECT_TRUE(Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), &good, &result));
    // The body computes 4 * 3 and returns 12 as an int32.
    EXPECT_EQ(Kinded(result), "int32 12");
    for (CCode* c : {&empty, &outside}) {
        Value_Free(&result);
        // A sentinel of real -1 shows whether anything wrote a result. Entries with no body still
        // report success.
        result.real = -1;
        result.kind = VALUE_REAL;
        EXPECT_TRUE(Code_Execute(VMHarness::Dummy(), VMHarness::Dummy(), c, &result));
        EXPECT_EQ(Kinded(result), "real -1");  // nothing ran
    }
    Value_Free(&result);
}

TEST_F(CodeTest, EntryRunningPastTheDataIsRefused)
{
    GameDataFixture data;
    data.bytes.resize(16);
    data.AddEntry("bad", {0xC00F0001});
    // Header byte 4 is the low byte of the length, so 0xF0 claims 240 bytes where only one word
    // follows, and no code is made.
    data.bytes[data.offsets[0] + 4] = 0xF0;  // length far past the end
    data.Install(1);
    CCode code;
    CCode_FromIndex(&code, 0, false);
    EXPECT_EQ(code.code, nullptr);
}

TEST_F(CodeTest, ConstantCodeCopiesItsValue)
{
    CCode code;
    CCode_FromSource(&code, "7", true);
    // The source-made object is turned into a constant by hand, so executing it just copies the
    // constant into result.
    code.kind = CODE_CONSTANT;
    code.compiled = true;
    code.constant.real = 7;
    VMValue result{};
    result.kind = VALUE_STRING;
    result.str = MEM_STRDUP("released first");
    Code_Execute(nullptr, nullptr, &code, &result);
    EXPECT_EQ(Kinded(result), "real 7");

    // The real constant is freed before the field is reused for a string.
    Value_Free(&code.constant);
    code.constant.kind = VALUE_STRING;
    code.constant.str = MEM_STRDUP("text");
    Code_Execute(nullptr, nullptr, &code, &result);
    EXPECT_EQ(Kinded(result), "string text");
    // A string constant is duplicated, not shared, so freeing result leaves the constant intact.
    EXPECT_NE(result.str, code.constant.str);
    Value_Free(&result);
}

TEST_F(CodeTest, CompileNamesAndRecompiling)
{
    CCode code;
    CCode_FromSource(&code, "x = 1", false);
    // Marking the object compiled makes the compile call refuse it.
    code.compiled = true;
    g_Code.errorFlag = false;
    EXPECT_FALSE(CCode_Compile(&code, "obj a\tb"));
    // The name is set even though compiling fails, with the space and the tab turned into
    // underscores.
    EXPECT_STREQ(code.name, "obj_a_b");
    ASSERT_NE(g_Code.lastCompileError, nullptr);
    EXPECT_STREQ(g_Code.lastCompileError,
                 "Error in code at line 1:\n   x = 1\n\nat position 1: Internal Error: Recompiling compiled code.");
}

TEST_F(CodeTest, CompileErrorTexts)
{
    CCode statements;
    CCode_FromSource(&statements, "abcdef\nghijkl\n", false);
    g_Code.errorFlag = false;
    Compile_SetErrorText(&statements, 10, "Unexpected symbol.");
    EXPECT_TRUE(g_Code.errorFlag);
    EXPECT_STREQ(g_Code.lastCompileError, "Error in code at line 2:\n   ghijkl\n\nat position 4: Unexpected symbol.");
    Compile_SetErrorText(&statements, 0, "second");  // the first error stays
    EXPECT_STREQ(g_Code.lastCompileError, "Error in code at line 2:\n   ghijkl\n\nat position 4: Unexpected symbol.");

    CCode expression;
    CCode_FromSource(&expression, "1 +\r\n 2 *", true);
    g_Code.errorFlag = false;
    // An expression error quotes the whole text and gives only a position, with no line number,
    // even for an offset past the end of the text.
    Compile_SetErrorText(&expression, 100, "Unexpected end.");
    EXPECT_STREQ(g_Code.lastCompileError, "Error in expression: 1 +\r\n 2 *\n position 5: Unexpected end.");
    // The flag is cleared so later tests do not start with an error already recorded.
    g_Code.errorFlag = false;
}

// One binary case: after left op right, left should hold expected as a real.
struct ConstCase {
    double left;
    int op;
    double right;
    double expected;
};

// Source places from the debug symbols: a run's line and column as the file
// gives them (from 1, within an int as the walk counts on), else no place;
// near 2^31 they printed negative lines.
TEST_F(CodeTest, SourcePlacesThatCannotBeRightAreDropped)
{
    // Each case gives the run's stored line and column, the text and offset asked about, whether a
    // place is found, and the expected line and column.
    const struct {
        u32 line, column;
        const char* text;
        u32 offset;
        bool found;
        int placeLine, placeColumn;
    } cases[] = {
        {1, 1, "a\nb", 2, true, 2, 1},
        {0x7FFFFFFF, 5, "ab", 1, true, 0x7FFFFFFF, 6},
        {5, 0x7FFFFFFF, "a\nb", 2, true, 6, 1},
        {0x7FFFFFFF, 5, "a\nb", 2, false, 0, 0},
        {5, 0x7FFFFFFF, "ab", 1, false, 0, 0},
        {0x80000000u, 1, "a", 0, false, 0, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, "a", 0, false, 0, 0},
        {0, 3, "a", 0, false, 0, 0},
        {3, 0, "a", 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << ":" << c.column << " at " << c.offset);
        // A word of padding (offset 0 names nothing), the place table of one
        // record, the record with its one run from offset 0, its texts.
        GameDataFixture debug;
        debug.Put32(0);
        debug.Put32(8);
        // The record starts at 8 and is six words long, so the texts start at 8 + 24 = 32; "code"
        // takes 8 bytes with padding, which puts "f.twc" at 40.
        u32 texts = 8 + 12 + 12;
        debug.Put32(texts);
        debug.Put32(texts + 8);  // "code" and its padding
        debug.Put32(1);
        debug.Put32(0);
        debug.Put32(c.line);
        debug.Put32(c.column);
        debug.AddText("code");
        debug.AddText("f.twc");
        CodeGameData data;
        data.debugBase = debug.bytes.data();
        data.debugSize = (u32)debug.bytes.size();
        data.placeCount = 1;
        // placeTable is the offset of the table word, which in turn points at the record at 8.
        data.placeTable = 4;
        Code_SetGameData(data);
        CodeSourcePlace place;
        ASSERT_EQ(Code_SourcePlace("code", c.text, c.offset, &place), c.found);
        // A refused place has no fields to check.
        if (!c.found) continue;
        EXPECT_STREQ(place.file, "f.twc");
        EXPECT_EQ(place.line, c.placeLine);
        EXPECT_EQ(place.column, c.placeColumn);
    }
}

TEST(ConstOps, RealResults)
{
    const ConstCase cases[] = {
        {7, CONST_OP_DIV, 2, 3},        {-7, CONST_OP_DIV, 2, -3},      {7, CONST_OP_DIV, 0.5, 0},
        {7.5, CONST_OP_MOD, 2, 1.5},    {-7, CONST_OP_MOD, 3, -1},      {3.5, CONST_OP_BIT_OR, 0, 4},
        {2.5, CONST_OP_BIT_OR, 0, 2},   {6, CONST_OP_BIT_AND, 3, 2},    {5, CONST_OP_BIT_XOR, 1, 4},
        {1, CONST_OP_SHIFT_LEFT, 33, 2}, {-8, CONST_OP_SHIFT_RIGHT, 1, -4},
        {1, CONST_OP_EQUAL, 1.000001, 0}, {1, CONST_OP_ASSIGN_EQUAL, 1, 1}, {1, CONST_OP_LESS, 1.000001, 1},
        {2, CONST_OP_GREATER_EQUAL, 2, 1}, {2, CONST_OP_NOT_EQUAL, 2, 0},
        {0.5, CONST_OP_AND, 0.4, 0},    {0.5, CONST_OP_OR, 0.4, 1},     {0.5, CONST_OP_XOR, 0.6, 0},
        {1, CONST_OP_PLUS, 2, 3},       {1, CONST_OP_MINUS, 2, -1},     {3, CONST_OP_TIMES, 4, 12},
        {1, CONST_OP_DIVIDE, 4, 0.25},
    };
    for (const ConstCase& c : cases) {
        VMValue l{}, r{};
        l.real = c.left;
        r.real = c.right;
        g_Code.errorFlag = false;
        // Const_Binary leaves its result in l. The cases show DIV truncating (-7 DIV 2 is -3), MOD
        // keeping the left sign, and bit operands rounding half to even (3.5 gives 4, 2.5 gives
        // 2). They also show shift counts wrapping at 32 (1 << 33 is 2) and exact comparison (1
        // against 1.000001).
        EXPECT_TRUE(Const_Binary(nullptr, 0, c.op, &l, &r)) << c.left << " " << c.op << " " << c.right;
        EXPECT_EQ(l.kind, (u32)VALUE_REAL);
        EXPECT_DOUBLE_EQ(l.real, c.expected) << c.left << " " << c.op << " " << c.right;
    }
    struct Unary {
        int op;
        double operand;
        double expected;
    } unary[] = {{CONST_OP_NOT, 0.4, 1}, {CONST_OP_NOT, 0.5, 0}, {CONST_OP_MINUS, 2, -2},
                 {CONST_OP_PLUS, 2, 2},  {CONST_OP_BIT_NOT, 2.5, -3}};
    for (const Unary& u : unary) {
        VMValue v{};
        v.real = u.operand;
        // The logical cases show that 0.5 and above count as true while 0.4 is false; the bit-not
        // case gives ~2 = -3, because 2.5 rounds to 2.
        EXPECT_TRUE(Const_Unary(nullptr, 0, u.op, &v));
        EXPECT_DOUBLE_EQ(v.real, u.expected);
    }
}

// A repeat longer than the compiler folds runs at run time, with its count
// rounded as the fold rounds it (run time alone would truncate).
TEST_F(CodeTest, LongTextRepeatsRunAtRunTimeAsTheyWouldFold)
{
    struct Case {
        const char* code;
        size_t length;
    } cases[] = {
        {"2.5 * \"ab\"", 4},  // folded
        {"600000 * \"ab\"", 1200000},
        {"600000.5 * \"ab\"", 1200000},
        {"600001.5 * \"ab\"", 1200004},
        {"-600001.5 * \"ab\"", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(c.code, &error, true);
        ASSERT_NE(code, nullptr) << c.code << ": " << error;
        VMValue result{};
        VMHarness::Run(code, &result);
        // The 2.5 case folds to 2 copies (4 characters). 600000.5 rounds to 600000 and 600001.5 to
        // 600002 (1200004 characters), both half to even. A negative count gives an empty string.
        ASSERT_EQ(result.Kind(), VALUE_STRING) << c.code;
        // A null string counts as length 0.
        EXPECT_EQ(result.str != nullptr ? std::strlen(result.str) : 0, c.length) << c.code;
        Value_Free(&result);
        delete code;
    }
}

// A text operator whose result no block can hold reports it; the text is
// not silently lost. The block limit stands in for memory running out.
TEST_F(CodeTest, TextsNoBlockCanHoldAreAnError)
{
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"s = \"ab\"; repeat (30) s += s;", "DoAdd :: Execution Error - no memory for a text of 1048576 characters"},
        {"s = \"ab\"; repeat (30) s = s + s;", "DoAdd :: Execution Error - no memory for a text of 1048576 characters"},
        {"var n; n = 600000; s = n * \"ab\";", "DoMul :: Execution Error - no memory for a text of 1200000 characters"},
    };
    // Under a 1 << 20 block limit, the doubling that reaches 2 * 2^19 = 1048576 characters is
    // refused well before the 30 doublings end. The 600000 repeat asks for 1200000 characters and
    // is refused the same way.
    MemoryManager::SetBlockLimit(1 << 20);
    for (const Case& c : cases) {
        std::string error;
        CCode* code = VMHarness::Compile(c.code, &error, false);
        ASSERT_NE(code, nullptr) << c.code << ": " << error;
        VMValue result{};
        RunEnd end = RunUntilEnd([&] { VMHarness::Run(code, &result); });
        EXPECT_TRUE(EndedWith(end, 255, std::string("\n") + c.message + "\n")) << c.code;
        Value_Free(&result);
        delete code;
    }
    // The limit is reset to 0 so it does not carry into later tests.
    MemoryManager::SetBlockLimit(0);
}

TEST(ConstOps, TextsAndErrors)
{
    auto text = [](const char* s) {
        VMValue v{};
        v.kind = VALUE_STRING;
        v.str = s != nullptr ? MEM_STRDUP(s) : nullptr;
        return v;
    };
    auto real = [](double d) {
        VMValue v{};
        v.real = d;
        return v;
    };
    VMValue l = real(3), r = text("ab");
    // 3 * "ab" leaves the repeated text in l. r is reused by the later cases and is freed only at
    // the end.
    ASSERT_TRUE(Const_Binary(nullptr, 0, CONST_OP_TIMES, &l, &r));
    EXPECT_STREQ(l.str, "ababab");
    // l is freed before each reassignment because it holds a string.
    Value_Free(&l);
    l = real(0);
    ASSERT_TRUE(Const_Binary(nullptr, 0, CONST_OP_TIMES, &l, &r));
    EXPECT_STREQ(l.str, "");
    Value_Free(&l);
    l = text("x");
    ASSERT_TRUE(Const_Binary(nullptr, 0, CONST_OP_PLUS, &l, &r));
    EXPECT_STREQ(l.str, "xab");
    Value_Free(&l);
    l = text(nullptr);
    ASSERT_TRUE(Const_Binary(nullptr, 0, CONST_OP_LESS, &l, &r));  // null as minus the first byte
    EXPECT_EQ(l.real, 1);

    CCode code;
    // The errors need an expression code object so that Const_Binary can write lastCompileError.
    CCode_FromSource(&code, "a", true);
    struct Error {
        VMValue left;
        int op;
        VMValue right;
        const char* message;
    } errors[] = {
        {text("a"), CONST_OP_LESS, real(1), "Cannot compare arguments."},
        {real(7), CONST_OP_DIV, real(0), "Division by 0."},
        {real(7), CONST_OP_DIVIDE, real(0), "Division by 0."},
        {real(5), CONST_OP_MOD, real(0), "Modulo by 0."},
        {text("a"), CONST_OP_MINUS, real(1), "Wrong type of arguments to -."},
        {text("a"), CONST_OP_BIT_OR, real(1), "Wrong type of arguments for |."},
        {text("a"), CONST_OP_AND, real(1), "Wrong type of arguments for &&."},
        {real(1), 999, real(1), "Internal error: unknown binary operator."},
    };
    for (Error& e : errors) {
        g_Code.errorFlag = false;
        // Each refused case returns false and leaves a message containing the expected text. Both
        // operands are freed after each case.
        EXPECT_FALSE(Const_Binary(&code, 0, e.op, &e.left, &e.right));
        ASSERT_NE(g_Code.lastCompileError, nullptr);
        EXPECT_NE(std::strstr(g_Code.lastCompileError, e.message), nullptr) << e.message;
        Value_Free(&e.left);
        Value_Free(&e.right);
    }
    VMValue t = text("a");
    g_Code.errorFlag = false;
    EXPECT_FALSE(Const_Unary(&code, 0, CONST_OP_MINUS, &t));
    EXPECT_NE(std::strstr(g_Code.lastCompileError, "Wrong type of arguments to unary operator."), nullptr);
    // A refused unary operator leaves its operand as it was.
    EXPECT_STREQ(t.str, "a");
    Value_Free(&t);
    Value_Free(&r);
    // The flag is cleared so that no error is left recorded for later tests.
    g_Code.errorFlag = false;
}

}  // namespace
}  // namespace vmtest
