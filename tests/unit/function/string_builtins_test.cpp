// The string built-ins, run as game code: code-point positions and lengths
// over multi-byte characters, the byte built-ins, out-of-range positions,
// wrong kinds and string_format.
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

using StringBuiltins = FunctionTest;

// Each row is a line of game code, its expected result as a kind and a value, and in some rows an
// expected report.
TEST_F(StringBuiltins, CharactersAndCodes)
{
    // Fractional codes are truncated: chr(65.9) is 'A'. For -191, the low 7 bits are 1000001,
    // which is 65, 'A'. Codes 233 and 8364 come out as the two-byte é and the three-byte €.
    Check({
        {"chr(65)", "string A"},
        {"chr(65.9)", "string A"},
        {"chr(0)", "string "},
        {"chr(-191)", "string A"},  // below 128: the low 7 bits
        {"chr(233)", "string é"},
        {"chr(8364)", "string €"},
        {"string_byte_length(chr(65601))", "real 3"},  // bits 0-15 in three bytes
        {"string_byte_at(chr(65601), 1)", "real -32"},
        {"ansi_char(65.5)", "string B"},
        {"ansi_char(66.5)", "string B"},
        {"ansi_char(0)", "string "},
        {"string_byte_length(ansi_char(233))", "real 1"},
        {"string_byte_at(ansi_char(489), 1)", "real -23"},
        {"ord(\"é€\")", "real 233"},
        {"ord(\"\")", "real 0"},
        {"ord(5)", "real 0"},
    });
}

TEST_F(StringBuiltins, LengthsAndSearch)
{
    // Lengths count code points: "aé€" is 3 characters but 1+2+3 = 6 bytes. A non-string gives 0
    // and no report.
    Check({
        {"string_length(\"aé€\")", "real 3"},
        {"string_length(\"\")", "real 0"},
        {"string_length(12)", "real 0"},
        {"string_byte_length(\"aé€\")", "real 6"},
        {"string_byte_length(t_undef())", "real 0"},
        {"string_pos(\"b\", \"abc\")", "real 2"},
        {"string_pos(\"c\", \"éc\")", "real 2"},
        {"string_pos(\"€b\", \"a€€b\")", "real 3"},
        {"string_pos(\"\", \"abc\")", "real 0"},
        {"string_pos(\"a\", \"\")", "real 0"},
        {"string_pos(\"x\", \"abc\")", "real 0"},
        {"string_pos(1, \"a1\")", "real 0"},
        // ASCII runs before, around and after wider characters
        {"string_pos(\"b€\", \"abab€\")", "real 4"},
        {"string_pos(\"b\", \"aa€é b\")", "real 6"},
        {"string_pos(\"=\", \"key12=3=\")", "real 6"},
        {"string_pos(\"ab\", \"aaab\")", "real 3"},
        {"string_pos(\"a\", \"bbb\")", "real 0"},
        // a two-byte sequence that reads as '=' is found where it starts
        {"string_pos(\"=\", \"ab\" + ansi_char(192) + ansi_char(189) + \"=\")", "real 3"},
        {"string_count(\"aa\", \"aaaa\")", "real 3"},
        {"string_count(\"é\", \"éaé\")", "real 2"},
        {"string_count(\"\", \"abc\")", "real 0"},
        {"string_count(\"a\", 5)", "real 0"},
    });
}

TEST_F(StringBuiltins, Copy)
{
    // Positions are 1-based. A start of 0 reads as 1, and a count that runs past the end is cut at
    // the end. A start one past the length gives an empty string with no report; any start further
    // out also reports.
    Check({
        {"string_copy(\"abc\", 0, 2)", "string ab", nullptr},
        {"string_copy(\"abc\", 3, 5)", "string c", nullptr},
        {"string_copy(\"abc\", 4, 1)", "string ", nullptr},
        {"string_copy(\"abc\", 5, 1)", "string ", "string_copy(abc, 5, 1): Index is out of bounds"},
        {"string_copy(\"abc\", 6.5, -1.5)", "string ", "string_copy(abc, 6, -2): Index is out of bounds"},
        {"string_copy(\"abc\", 2, -1)", "string ", nullptr},
        {"string_copy(\"aé€b\", 2, 2)", "string é€", nullptr},
        {"string_copy(\"aé€b\", 4, 1)", "string b", nullptr},
        {"string_copy(\"abc\", 2.5, 1)", "string b", nullptr},  // ties to even
        {"string_copy(\"abc\", 1.5, 1)", "string b", nullptr},
        {"string_copy(\"abc\", \"1\", 1)", "string ", nullptr},
        {"string_copy(5, 1, 1)", "string ", nullptr},
        {"string_copy(\"abc\", 2, 2147483647)", "string bc", nullptr},
        // A sequence cut short ends the text: "a", then 0xE2 before "c".
        {"string_copy(string_set_byte_at(\"abc\", 2, 226), 2, 1)", "string ", nullptr},
        {"string_copy(string_set_byte_at(\"abc\", 2, 226), 1, 5)", "string a", nullptr},
        {"string_copy(string_set_byte_at(\"abc\", 2, 226), 3, 1)", "string ",
         "string_copy(a\xE2" "c, 3, 1): Index is out of bounds"},
    });
}

TEST_F(StringBuiltins, CharacterAndByteAtPositions)
{
    // Positions below 1 read as 1 and positions past the end give an empty string or 0.
    // string_byte_at instead clamps to the last byte, and gives signed bytes: é is 0xC3 0xA9,
    // which read as -61 and -87.
    Check({
        {"string_char_at(\"abc\", 0)", "string a"},
        {"string_char_at(\"abc\", 1)", "string a"},
        {"string_char_at(\"abc\", 4)", "string "},
        {"string_char_at(\"a€c\", 2)", "string €"},
        {"string_char_at(\"a€c\", 3)", "string c"},
        {"string_char_at(\"\", 1)", "string "},
        {"string_char_at(\"abc\", \"1\")", "string "},
        {"string_ord_at(\"a€c\", 2)", "real 8364"},
        {"string_ord_at(\"abc\", -3)", "real 97"},
        {"string_ord_at(\"abc\", 4)", "real 0"},
        {"string_ord_at(\"\", 1)", "real 0"},
        {"string_ord_at(1, 1)", "real 0"},
        {"string_byte_at(\"é\", 1)", "real -61"},
        {"string_byte_at(\"é\", 2)", "real -87"},
        {"string_byte_at(\"abc\", 10)", "real 99"},  // clamped to the last byte
        {"string_byte_at(\"abc\", 0)", "real 97"},
        {"string_byte_at(\"\", 1)", "real 0"},
        {"string_byte_at(\"abc\", \"1\")", "real 0"},
    });
}

TEST_F(StringBuiltins, SetByteAt)
{
    // The byte is truncated and then masked: 376.9 becomes 376, and 376 & 255 is 120, 'x'. Writing
    // 169 (0xA9) back over é's second byte leaves it unchanged at -87.
    Check({
        {"string_set_byte_at(\"abc\", 2, 120)", "string axc", nullptr},
        {"string_set_byte_at(\"abc\", 2, 376.9)", "string axc", nullptr},  // truncated, low 8 bits
        {"string_byte_at(string_set_byte_at(\"é\", 2, 169), 2)", "real -87", nullptr},
        {"string_set_byte_at(\"abc\", 4, 65)", "string abc", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at(\"abc\", 0, 65)", "string abc", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at(\"\", 1, 65)", "string ", "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at(\"abc\", \"2\", 65)", "string abc", nullptr},
        {"string_set_byte_at(7, 1, 65)", "string ", nullptr},
    });
}

// A position, count or byte given as an int64 reads as its real, in every
// built-in that takes one (they took none but a real's).
TEST_F(StringBuiltins, AnInt64NumberReadsAsItsReal)
{
    // 2^32 + 2 as an int64 is clamped to the int maximum 2147483647 before the bounds check, as
    // the report shows.
    Check({
        {"string_char_at(\"abc\", int64(2))", "string b", nullptr},
        {"string_ord_at(\"a€c\", int64(2))", "real 8364", nullptr},
        {"string_byte_at(\"abc\", int64(3))", "real 99", nullptr},
        {"string_copy(\"abcd\", int64(2), int64(2))", "string bc", nullptr},
        {"string_copy(\"abc\", int64(power(2, 32)) + 2, 2)", "string ",
         "string_copy(abc, 2147483647, 2): Index is out of bounds"},
        {"string_set_byte_at(\"abc\", int64(2), int64(120))", "string axc", nullptr},
        {"string_set_byte_at(\"abc\", int64(4), 65)", "string abc", "string_set_byte_at : index beyond end of string"},
        {"string_delete(\"abcd\", int64(2), int64(2))", "string ad", nullptr},
        {"string_insert(\"x\", \"abc\", int64(2))", "string axbc", nullptr},
    });
}

TEST_F(StringBuiltins, DeleteAndInsert)
{
    // Unlike string_copy, a start of 0 deletes nothing, and so does a count of 0. A count past the
    // end is cut to the end: from 4 in "abcde", only "de" goes.
    Check({
        {"string_delete(\"abcde\", 2, 2)", "string ade"},
        {"string_delete(\"abcde\", 4, 10)", "string abc"},
        {"string_delete(\"abcde\", 0, 1)", "string abcde"},
        {"string_delete(\"abcde\", 6, 1)", "string abcde"},
        {"string_delete(\"abcde\", 3, 0)", "string abcde"},
        {"string_delete(\"a€€b\", 2, 2)", "string ab"},
        {"string_delete(\"a€€b\", 4, 1)", "string a€€"},
        {"string_delete(\"abc\", \"x\", 1)", "string abc"},
        {"string_delete(3, 1, 1)", "string "},
        {"string_delete(\"abcde\", 2, 2147483647)", "string a"},
        {"string_delete(\"abcde\", 5, 1)", "string abcd"},
        {"string_delete(string_set_byte_at(\"abc\", 2, 226), 2, 1)", "string a\xE2" "c"},
        {"string_delete(string_set_byte_at(\"abc\", 2, 226), 1, 1)", "string \xE2" "c"},
        {"string_delete(string_set_byte_at(\"abc\", 2, 226), 1, 5)", "string \xE2" "c"},
        {"string_insert(\"X\", \"abc\", 0)", "string Xabc"},
        {"string_insert(\"X\", \"abc\", 3)", "string abXc"},
        {"string_insert(\"X\", \"abc\", 4)", "string abcX"},
        {"string_insert(\"X\", \"abc\", 10)", "string abcX"},
        {"string_insert(\"é\", \"a€c\", 3)", "string a€éc"},
        {"string_insert(\"\", \"abc\", 2)", "string abc"},
        {"string_insert(\"X\", 5, 1)", "string "},
        {"string_insert(5, \"abc\", 1)", "string "},
    });
}

TEST_F(StringBuiltins, CaseAndFilters)
{
    // Case mapping covers À/à but leaves € alone. The letter and digit filters keep ASCII only, so
    // é is dropped. A number gives an empty string.
    Check({
        {"string_lower(\"ÀBC€x\")", "string àbc€x"},
        {"string_upper(\"àbc€X\")", "string ÀBC€X"},
        {"string_upper(\"\")", "string "},
        {"string_lower(5)", "string "},
        {"string_letters(\"a1-B2é\")", "string aB"},
        {"string_digits(\"a1-B2é\")", "string 12"},
        {"string_lettersdigits(\"a1-B2é\")", "string a1B2"},
        {"string_letters(\"123\")", "string "},
        {"string_letters(5)", "string "},
        {"string_digits(42)", "string "},
        {"string_lettersdigits(\"\")", "string "},
    });
}

TEST_F(StringBuiltins, RepeatAndReplace)
{
    // The count rounds ties to even: 3.5 becomes 4.
    Check({
        {"string_repeat(\"ab\", 2.5)", "string abab"},  // 2.5 rounds to 2
        {"string_repeat(\"ab\", 3.5)", "string abababab"},
        {"string_repeat(\"ab\", 0)", "string "},
        {"string_repeat(\"\", 3)", "string "},
        {"string_repeat(\"é\", 3)", "string ééé"},
        {"string_repeat(\"ab\", 2000000000)", "string "},  // too long to build
        {"string_replace(\"banana\", \"an\", \"AN\")", "string bANana"},
        {"string_replace_all(\"banana\", \"an\", \"AN\")", "string bANANa"},
        {"string_replace_all(\"aaa\", \"aa\", \"b\")", "string ba"},
        {"string_replace_all(\"aaaa\", \"aa\", \"a\")", "string aa"},
        {"string_replace_all(\"aa\", \"a\", \"aa\")", "string aaaa"},
        {"string_replace_all(\"é€é\", \"é\", \"e\")", "string e€e"},
        {"string_replace(\"abc\", \"\", \"X\")", "string abc"},
        {"string_replace(\"aa\", \"aa\", \"\")", "string "},
        {"string_replace(\"abc\", \"b\", 5)", "string ac"},
        {"string_replace(\"\", \"a\", \"b\")", "string "},
        {"string_replace(5, \"a\", \"b\")", "string "},
    });
}

TEST_F(StringBuiltins, Format)
{
    // Values round ties to even: 1.5 and 2.5 both give 2, and -1.25 to one decimal gives -1.2.
    Check({
        {"string_format(3.14159, 3, 2)", "string  3.14"},
        {"string_format(1.5, 4, 0)", "string    2"},
        {"string_format(2.5, 0, 0)", "string 2"},
        {"string_format(-1.25, 5, 1)", "string   -1.2"},
        {"string_format(2.75, 3, -1)", "string  3"},   // no decimals for a negative count
        {"string_format(12.5, -8, 2)", "string 12.50 "},  // a negative width left-justifies
        {"string_format(\"x\", 1, 2)", "string x"},
        {"string_length(string_format(1, 300, 0))", "real 300"},
        {"string_length(string_format(1, 0, 5000))", "real 1002"},  // decimals held to 1000
    });
    // A non-number argument to string_format is fatal and names the argument's position, instead
    // of giving a neutral result.
    CheckFatal({
        {"string_format(t_undef(), 1, 2)", "string_format argument 1 incorrect type expecting a Number"},
        {"string_format(1, \"a\", 2)", "string_format argument 2 incorrect type expecting a Number"},
        {"string_format(1, 2, \"b\")", "string_format argument 3 incorrect type expecting a Number"},
    });
}

}  // namespace
}  // namespace fntest
