// The lexer: token kinds, texts and positions.
#include <gtest/gtest.h>

#include <string>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Compiler.h"
#include "Code/Lexer.h"
#include "unit/compiler/CompilerTest.h"

namespace {

// "kind:text@position" for each token, separated by blanks; the end and a
// stray character have no text.
std::string Lex(const char* text, bool* ok = nullptr, bool positions = false)
{
    CCode code;
    CCode_FromSource(&code, text, false);
    CodeTokenList list;
    bool result = Lexer_Run(&code, &list);
    if (ok != nullptr) *ok = result;
    std::string out;
    for (int i = 0; i < list.count; ++i) {
        const CodeToken& t = list.tokens[i];
        if (!out.empty()) out += ' ';
        out += std::to_string(t.kind);
        if (t.text != nullptr) {
            out += ':';
            out += t.text;
        }
        if (positions) {
            out += '@';
            out += std::to_string(t.position);
        }
    }
    TokenList_Free(&list);
    return out;
}

struct LexCase {
    const char* text;
    const char* tokens;
};

TEST(Lexer, TokensOfTexts)
{
    const LexCase cases[] = {
        {"", "-2"},
        {"x=1", "0:x 101:= 1:1 -2"},
        {"begin { end }", "11:begin 11:{ 12:end 12:} -2"},
        {"Begin globalvar continue_ continue", "0:Begin 30:globalvar 0:continue_ 23:continue -2"},
        {"if then else while do for until repeat exit break with return switch case default var",
         "13:if 14:then 15:else 16:while 17:do 18:for 19:until 20:repeat 21:exit 22:break 24:with "
         "25:return 26:switch 27:case 28:default 29:var -2"},
        {"and or not div mod xor AND", "201:and 202:or 203:not 214:div 215:mod 216:xor 0:AND -2"},
        {"a<>b", "0:a 207:<> 0:b -2"},
        {"=<", "101:= 204:< -2"},
        {"<-", "204:< 211:- -2"},
        {"<<>>", "221:<< 222:>> -2"},
        {":= += -= *= /= && || <= == != >= |= &= ^= ^^",
         "101::= 102:+= 103:-= 104:*= 105:/= 201:&& 202:|| 205:<= 206:== 207:!= 208:>= 114:|= 115:&= "
         "116:^= 216:^^ -2"},
        {"{}!%&()*+,-./:;< =>[]^|~",
         "11:{ 12:} 203:! 215:% 218:& 106:( 107:) 212:* 210:+ 109:, 211:- 112:. 213:/ 113:: 108:; "
         "204:< 101:= 209:> 110:[ 111:] 219:^ 217:| 220:~ -2"},
        {"/*/ x", "0:x -2"},
        {"a /* b */ c // d\ne", "0:a 0:c 0:e -2"},
        {"a // comment\rb", "0:a 0:b -2"},
        {"a /* never closed", "0:a -2"},
        {"1.2.3", "1:1.2 1:.3 -2"},
        {"1. .25 $1F $ $fg", "1:1. 1:.25 1:$1F 1:$ 1:$f 0:g -2"},
        {"a.b 1.x", "0:a 112:. 0:b 1:1. 0:x -2"},
        {"ab\xc3\xa9" "cd", "0:ab 0:cd -2"},
        {"\"it's\" 'say \"hi\"'", "2:it's 2:say \"hi\" -2"},
        {"\"", "2:   -2"},
        {"\"ab", "2:ab   -2"},
        {"abcdefghij", "0:abcdefghij -2"},
        {"x\n#line scr 4\ny", "0:x 0:y -2"},
    };
    for (const LexCase& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(Lexer, Positions)
{
    EXPECT_EQ(Lex("", nullptr, true), "-2@3");
    EXPECT_EQ(Lex("x = 'ab'", nullptr, true), "0:x@0 101:=@2 2:ab@5 -2@11");
    EXPECT_EQ(Lex("  \"", nullptr, true), "2:  @3 -2@6");
}

TEST(Lexer, StrayCharacterFails)
{
    const struct {
        const char* text;
        int column;
    } cases[] = {{"#", 1}, {"x = 1 ? 2", 7}, {"a@b", 2}, {"a\\b", 2}, {"`", 1}, {"a\x7f", 2},
                 {"#line x 3\ny", 1}, {"x\n#lin x 3", 1}};
    for (const auto& c : cases) {
        bool ok = true;
        std::string tokens = Lex(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(tokens.size() >= 2 && tokens.substr(tokens.size() - 2) == "-1") << tokens;
        EXPECT_EQ(Test_LastError(), "Unexpected symbol. @" + std::to_string(c.column)) << c.text;
    }
}

// The strings of a text as a run reads them: the one no quote closes, and
// the string over a line end that an error on its closing line follows
// (back to where a chain of such strings began).
TEST(Lexer, StringsLeftOpen)
{
    const struct {
        const char* text;
        int open;  // of the string never closed, or -1
    } unclosed[] = {
        {"x = 'abc", 4},
        {"x = \"a\" + 'b", 10},
        {"x = \"it's\"", -1},
        {"// it's\n/* it's */ x = 1", -1},
        {"x = 1\n#line scr \"a\ny = 2", -1},  // a directive line is passed over
        {"x = \"a\" ? \"b", -1},               // the run ends at the stray character
        {"x = \"a\nb\"", -1},
    };
    for (const auto& c : unclosed) EXPECT_EQ(Lexer_UnclosedString(c.text), c.open) << c.text;
    EXPECT_EQ(Lexer_UnclosedString(nullptr), -1);

    const struct {
        const char* text;
        const char* error;   // the error stands at this text's first place
        const char* opened;  // the hint names this text's first place; null: none
    } over[] = {
        // Closed on the error's line by the quote meant to open a string there.
        {"s = \"ab;\nt = \"cd\";", "cd", "\"ab"},
        {"a = \"x;\nb = \"y\" + \"z\" w;", "w;", "\"x"},
        // Each line after the missing quote turned inside out: back to the first.
        {"a = \"x);\nb = \"y\";\nc = \"z\";\nd = 1;", "z\"", "\"x"},
        // Two strings over line ends that do not follow one another: the last.
        {"a = \"p\nq\";\nb = \"r\ns\"; t = ;", " ;", "\"r"},
        // No string over a line end, or not on the error's line.
        {"a = \"x\"; b = ;", " ;", nullptr},
        {"s = \"a\nb\";\nq = ;", " ;", nullptr},
        // The error at the string itself.
        {"x = 1 \"ab\ncd\";", "ab", nullptr},
        // Quotes in comments and directive lines open nothing.
        {"// \"x\ny = \"z\"; w w", "w w", nullptr},
        {"x = 1\n#line a \"b\ny = \"c\"; w w", "w w", nullptr},
    };
    for (const auto& c : over) {
        std::string text = c.text;
        int error = (int)text.find(c.error);
        int expected = c.opened != nullptr ? (int)text.find(c.opened) : -1;
        EXPECT_EQ(Lexer_StringOverLineBefore(c.text, error), expected) << c.text;
    }
}

// A compile error that follows a string over a line end says, after the
// message, where the string opened (line and column as the error's).
TEST(Lexer, CompileErrorNamesTheStringOverALineEnd)
{
    Test_Init();
    const struct {
        const char* text;
        bool expression;
        const char* error;
    } cases[] = {
        {"x = 1;\r\nshow_debug_message(\"ab);\r\nshow_debug_message(\"cd\");", false,
         "Error in code at line 3:\n   show_debug_message(\"cd\");\n\nat position 21: Symbol , or ) expected.\n"
         "(the string opened at 2:20 runs over a line end; is a closing quote missing?)"},
        {"\"a\nb\" c", true,
         "Error in expression: \"a\nb\" c\n position 4: Unexpected symbol in expression.\n"
         "(the string opened at 1:1 runs over a line end; is a closing quote missing?)"},
        // Nothing more after a string on one line.
        {"x = \"ab\" cd;", false, "Error in code at line 1:\n   x = \"ab\" cd;\n\nat position 12: Assignment operator expected."},
    };
    for (const auto& c : cases) {
        if (c.expression) {
            VMValue value{};
            EXPECT_FALSE(Compile_ConstantText(c.text, &value)) << c.text;
            Value_Free(&value);
        } else {
            CCode code;
            CCode_FromSource(&code, c.text, false);
            EXPECT_FALSE(CCode_Compile(&code, "test")) << c.text;
        }
        ASSERT_NE(g_Code.lastCompileError, nullptr);
        EXPECT_EQ(std::string(g_Code.lastCompileError), c.error) << c.text;
    }
}

TEST(Lexer, NullTextGivesEndOnly)
{
    EXPECT_EQ(Lex(nullptr), "-2");
}

TEST(Lexer, LongTextGrowsWorkBufferAndList)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "a = b + 1;\n";
    bool ok = false;
    std::string tokens = Lex(text.c_str(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), ' '), 2000 * 6);
    EXPECT_EQ(Lex("q"), "0:q -2");
}

}  // namespace
