// The string built-ins: characters and codes, lengths, search, copy, insert,
// delete, replace, case and character-class filters, repetition, counting
// and number formatting. Positions are 1-based code points, except for the
// byte built-ins (string_byte_length, string_byte_at, string_set_byte_at,
// string_count). Apart from string_copy and string_set_byte_at (and the
// number readers of string_format) they report nothing: wrong kinds give the
// empty value, 0 or an unchanged copy.
#include "Function/Function_Math.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/StringOps.h"
#include "Base/UTF8.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Function/Function_MathArgs.h"

namespace {

// Every built-in has this one signature so it fits the registry's function type; result receives
// the value and args holds argc values, while self and other go unused in this file.
#define BUILTIN(name) void name(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)

// Duplicates through the memory manager so the result owns its own block; a null text stays null
// rather than being passed to MEM_STRDUP.
char* CopyText(const char* text)
{
    return text != nullptr ? MEM_STRDUP(text) : nullptr;
}

// The text of args[i] when it is a string with text; null otherwise.
const char* TextOrNull(const VMValue* args, int argc, int i)
{
    const char* text = nullptr;
    // The bounds check keeps args[i] from being read past argc, so a missing argument and a
    // non-string one both leave text null.
    if (i < argc) MathArg_Text(&args[i], &text);
    return text;
}

// The text block of args[0] when its caller gives it away (taken from the
// argument, which is left without text); null otherwise.
char* TakeGivenText(VMValue* args)
{
    char* block = args[0].str;
    // The block is taken only when the value is a string, its flags are exactly VALUE_TEXT_GIVEN
    // and the memory manager knows the block as allocated; in any other case the argument is left
    // as it was.
    if (args[0].kind != VALUE_STRING || args[0].flags != VALUE_TEXT_GIVEN || !MemoryManager::IsAllocated(block))
        return nullptr;
    // Clearing the argument's pointer hands the block to the caller, so the argument no longer
    // refers to text the caller now changes.
    args[0].str = nullptr;
    return block;
}

// A string and a number (an int64 as its real), as string_char_at and its
// relatives need them.
bool TextAndPosition(int argc, const VMValue* args, const char** text, int* pos)
{
    // Fails on fewer than two arguments, a non-string first argument or a second that
    // MathArg_Position cannot read; a string value with a null pointer also fails, at the return.
    if (argc < 2 || args[0].kind != VALUE_STRING || !MathArg_Position(&args[1], pos)) return false;
    *text = args[0].str;
    return *text != nullptr;
}

// Reports a non-fatal error whose text may be long.
void ReportFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportFormatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf consumes a va_list, so a copy is taken before the measuring pass for use in the
    // writing pass.
    va_list again;
    va_copy(again, args);
    // With a null buffer vsnprintf only measures: it returns the length the text needs, without
    // its terminator.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // n + 1 leaves room for the terminator; a negative n means formatting failed, and no block is
    // allocated.
    char* text = n >= 0 ? (char*)MEM_ALLOC_RAW(n + 1) : nullptr;
    if (text != nullptr) std::vsnprintf(text, (size_t)n + 1, format, again);
    va_end(again);
    // If allocation or formatting failed, the raw format is reported instead, so a report is made
    // in every case.
    ReportRuntimeError(text != nullptr ? text : format, false);
    MEM_FREE(text);
}

BUILTIN(F_Chr)
{
    double code;
    if (argc < 1 || !MathArg_Number(&args[0], &code)) return MathResult_Text(result, nullptr);
    // The code is truncated to an int32 before String_FromCode builds the text, so chr(65.9) is
    // built from 65.
    MathResult_Text(result, String_FromCode(Math_TruncToInt32(code)));
}

BUILTIN(F_AnsiChar)
{
    double code;
    if (argc < 1 || !MathArg_Number(&args[0], &code)) return MathResult_Text(result, nullptr);
    // Rounded and then masked to its low byte: 321 rounds to 321 and keeps 321 & 0xFF = 65.
    char byte[2] = {(char)(Math_RoundToInt32(code) & 0xFF), 0};
    // A zero byte would end the text at once, so codes 0 and 256 yield null instead of a
    // zero-length copy.
    MathResult_Text(result, byte[0] != 0 ? MEM_STRDUP(byte) : nullptr);
}

BUILTIN(F_Ord)
{
    const char* text = TextOrNull(args, argc, 0);
    // A missing or non-string argument returns without setting the result.
    if (text == nullptr) return;
    MathResult_Real(result, UTF8_GetChar(&text));
}

BUILTIN(F_StringLength)
{
    MathResult_Real(result, UTF8_Length(TextOrNull(args, argc, 0)));
}

BUILTIN(F_StringByteLength)
{
    const char* text = TextOrNull(args, argc, 0);
    // Counts bytes, not code points: a two-byte UTF-8 character gives 2 here and 1 from
    // string_length.
    MathResult_Real(result, text != nullptr ? (double)std::strlen(text) : 0.0);
}

BUILTIN(F_StringPos)
{
    // Either text may be null here; String_Pos receives them as they are.
    MathResult_Real(result, String_Pos(TextOrNull(args, argc, 0), TextOrNull(args, argc, 1)));
}

BUILTIN(F_StringCopy)
{
    int index, count;
    // Exactly three arguments are required; any other count or kind gives null without a report,
    // and only an index String_CopyPart rejects is reported.
    if (argc != 3 || args[0].kind != VALUE_STRING || args[0].str == nullptr || !MathArg_Position(&args[1], &index) ||
        !MathArg_Position(&args[2], &count))
        return MathResult_Text(result, nullptr);
    const char* text = args[0].str;
    char* part = nullptr;
    if (!String_CopyPart(text, index, count, &part)) {
        // The message embeds the whole source text, which can be long, hence the measured
        // formatting of ReportFormatted.
        ReportFormatted("string_copy(%s, %d, %d): Index is out of bounds", text, index, count);
        // After the report the result is an allocated empty string rather than null.
        return MathResult_Text(result, MEM_STRDUP(""));
    }
    MathResult_Text(result, part);
}

BUILTIN(F_StringCharAt)
{
    const char* text;
    int pos, size;
    if (!TextAndPosition(argc, args, &text, &pos)) return MathResult_Text(result, nullptr);
    // String_CharAtPos gives a pointer into text and the byte size of that one character; the copy
    // takes just those bytes and adds a terminator.
    const char* at = String_CharAtPos(text, pos, &size);
    if (at == nullptr) return MathResult_Text(result, nullptr);
    char* out = (char*)MEM_ALLOC_RAW(size + 1);
    // If allocation fails, out stays null and the result gets null.
    if (out != nullptr) {
        std::memcpy(out, at, (size_t)size);
        out[size] = '\0';
    }
    MathResult_Text(result, out);
}

// Past the end, on an empty or null text and for wrong kinds the result is 0,
// as ord gives for the empty text.
BUILTIN(F_StringOrdAt)
{
    const char* text;
    int pos, size;
    if (!TextAndPosition(argc, args, &text, &pos)) return;
    const char* at = String_CharAtPos(text, pos, &size);
    if (at != nullptr) MathResult_Real(result, UTF8_GetChar(&at));
}

BUILTIN(F_StringByteAt)
{
    const char* text;
    int pos;
    // An empty text returns at once, so the clamping below never works on a length of 0; the
    // result then stays unset.
    if (!TextAndPosition(argc, args, &text, &pos) || *text == 0) return;
    size_t length = std::strlen(text);
    // Positions are clamped into 1..length rather than rejected: with "abc", 0 reads 'a' and 9
    // reads 'c'.
    size_t at = pos > 1 ? (size_t)pos : 1;
    if (at > length) at = length;
    // The cast to s8 makes bytes above 127 come back negative: 0xC3 gives -61.
    MathResult_Real(result, (s8)text[at - 1]);
}

BUILTIN(F_StringSetByteAt)
{
    int index;
    double byte;
    if (argc != 3 || args[0].kind != VALUE_STRING || !MathArg_Position(&args[1], &index) ||
        !MathArg_Number(&args[2], &byte))
        return MathResult_Text(result, CopyText(TextOrNull(args, argc, 0)));
    const char* text = args[0].str;
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // Unlike string_byte_at, positions are not clamped: outside 1..length it reports and returns
    // the copy unchanged, and a null text has length 0, so it fails here for every index.
    if (index < 1 || (size_t)index > length) {
        ReportRuntimeError("string_set_byte_at : index beyond end of string", false);
        return MathResult_Text(result, CopyText(text));
    }
    char* out = MEM_STRDUP(text);
    // The number is truncated to 64 bits and masked: 321 stores 65, and -1 stores 0xFF.
    if (out != nullptr) out[index - 1] = (char)(Math_TruncToInt64(byte) & 0xFF);
    MathResult_Text(result, out);
}

BUILTIN(F_StringDelete)
{
    const char* text = TextOrNull(args, argc, 0);
    // A null text gives null; an index or count that cannot be read gives an unchanged copy below.
    if (text == nullptr) return MathResult_Text(result, nullptr);
    int index, count;
    if (argc < 3 || !MathArg_Position(&args[1], &index) || !MathArg_Position(&args[2], &count))
        return MathResult_Text(result, MEM_STRDUP(text));
    // text is read before the take, and the take comes after the argument checks, so an early
    // return never leaves args[0] without its text; String_DeleteCharsOf gets the given block,
    // String_DeleteChars the borrowed text.
    if (char* block = TakeGivenText(args)) return MathResult_Text(result, String_DeleteCharsOf(block, index, count));
    MathResult_Text(result, String_DeleteChars(text, index, count));
}

BUILTIN(F_StringInsert)
{
    // The substring comes first, then the text it goes into, then the position.
    const char* sub = TextOrNull(args, argc, 0);
    const char* text = TextOrNull(args, argc, 1);
    int index;
    if (sub == nullptr || text == nullptr || argc < 3 || !MathArg_Position(&args[2], &index))
        return MathResult_Text(result, nullptr);
    MathResult_Text(result, String_Insert(sub, text, index));
}

BUILTIN(F_StringLower)
{
    const char* text = TextOrNull(args, argc, 0);
    MathResult_Text(result, text != nullptr ? String_Lower(text) : nullptr);
}

BUILTIN(F_StringUpper)
{
    const char* text = TextOrNull(args, argc, 0);
    MathResult_Text(result, text != nullptr ? String_Upper(text) : nullptr);
}

BUILTIN(F_StringRepeat)
{
    const char* text = TextOrNull(args, argc, 0);
    int count;
    // A count that MathArg_Position cannot read gives null without calling String_Repeat.
    if (text == nullptr || argc < 2 || !MathArg_Position(&args[1], &count)) return MathResult_Text(result, nullptr);
    MathResult_Text(result, String_Repeat(text, count));
}

void Filter(VMValue* result, int argc, VMValue* args, int keep)
{
    const char* text = TextOrNull(args, argc, 0);
    // An empty text also gives null, without calling String_Filter.
    MathResult_Text(result, text != nullptr && *text != 0 ? String_Filter(text, keep) : nullptr);
}

BUILTIN(F_StringLetters)
{
    Filter(result, argc, args, STRING_KEEP_LETTERS);
}

BUILTIN(F_StringDigits)
{
    // Only string_digits demands exactly one argument; the letter filters ignore any extra ones.
    if (argc != 1) return MathResult_Text(result, nullptr);
    Filter(result, argc, args, STRING_KEEP_DIGITS);
}

BUILTIN(F_StringLettersDigits)
{
    Filter(result, argc, args, STRING_KEEP_LETTERS | STRING_KEEP_DIGITS);
}

void Replace(VMValue* result, int argc, VMValue* args, bool all)
{
    const char* text = TextOrNull(args, argc, 0);
    const char* sub = TextOrNull(args, argc, 1);
    const char* with = TextOrNull(args, argc, 2);
    // All three may be null; all is false for string_replace and true for string_replace_all.
    MathResult_Text(result, String_ReplaceText(text, sub, with, all));
}

BUILTIN(F_StringReplace)
{
    Replace(result, argc, args, false);
}

BUILTIN(F_StringReplaceAll)
{
    Replace(result, argc, args, true);
}

BUILTIN(F_StringCount)
{
    MathResult_Real(result, String_Count(TextOrNull(args, argc, 0), TextOrNull(args, argc, 1)));
}

BUILTIN(F_StringFormat)
{
    // Fewer than three arguments leaves the result unset.
    if (argc < 3) return;
    // A string first argument is returned as a copy rather than formatted.
    if (args[0].kind == VALUE_STRING) return MathResult_Text(result, CopyText(args[0].str));
    double value = Arg_GetReal(args, 0);
    int total = Arg_GetInt32(args, 1);
    int decimals = Arg_GetInt32(args, 2);
    // value, total and decimals go to String_FormatNumber in that order.
    MathResult_Text(result, String_FormatNumber(value, total, decimals));
}

#undef BUILTIN

// Each row gives the script name, its handler and the argument count that Builtin_Register
// receives.
const BuiltinRegistration kStringFunctions[] = {
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_format", F_StringFormat, 3},
};

}  // namespace

void InitStringFunctions()
{
    // None of them changes its arguments or keeps anything of them but a
    // text given away (string_delete's first, which reports nothing, so
    // that no report shows its variable while the call has its text).
    for (const BuiltinRegistration& r : kStringFunctions) {
        Builtin_Register(r.name, r.function, r.argCount);
        Builtin_MarkReadsOnly(r.name, r.function);
    }
    // string_delete alone is marked as taking text, matching the TakeGivenText call in
    // F_StringDelete; this comes after the loop has marked it read-only like the rest.
    Builtin_MarkTakesText("string_delete", F_StringDelete);
}
