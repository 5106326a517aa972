// Text operations behind the string built-ins. Positions and counts are in
// code points (see Base/UTF8.h) unless a name says bytes. Text results are
// memory-manager blocks owned by the caller; null stands for the empty value
// (a string with no text), which reads as the empty text everywhere.
#pragma once

#include "Base/Types.h"

// Longest text the operations build (the memory manager's block limit, with
// room to spare); a result that would be longer gives null.
constexpr s64 STRING_MAX_BYTES = 0x7FFF0000;

// 1-based position in text of the first place where every code point of sub
// matches; 0 when either text is empty or null or nothing matches.
int String_Pos(const char* sub, const char* text);

// string_copy's part of text: at most count (0 for count < 0) code points
// from the 1-based index on (index < 1: from the start), in *out (a block,
// "" when nothing is left; null when memory ran out). False, *out untouched,
// when index lies more than one past the end. Only the code points up to the
// part's end are walked.
bool String_CopyPart(const char* text, int index, int count, char** out);

// The code point at 1-based position max(pos, 1): its first byte, with its
// byte size in *size; null when the position lies past the end.
const char* String_CharAtPos(const char* text, int pos, int* size);

// A copy of text without count code points from the 1-based index on; an
// index outside 1..length or a count below 1 gives an unchanged copy.
char* String_DeleteChars(const char* text, int index, int count);

// The same on a text block the caller gives away (a managed block), made
// from that block without a copy: its front cut off (MemoryManager::
// DropFront) or its tail moved down; the block is then the result's, or
// freed when the result is a new block (a text that would keep less than a
// quarter of a large block).
char* String_DeleteCharsOf(char* block, int index, int count);

// text with sub inserted before the 1-based position index (1 or less: at the
// start; past the end: appended).
char* String_Insert(const char* sub, const char* text, int index);

// Case mappings: code points below 128 by the ASCII rules, the others by the
// user's locale (a UTF-8 one; its wide-character case tables).
char* String_Lower(const char* text);
char* String_Upper(const char* text);

// text repeated count times; null for count < 1, an empty text or a result
// longer than STRING_MAX_BYTES.
char* String_Repeat(const char* text, int count);

// Only the ASCII letters and/or digits of text, in order.
enum : int { STRING_KEEP_LETTERS = 1, STRING_KEEP_DIGITS = 2 };
char* String_Filter(const char* text, int keep);

// text with the first match of sub (every match, left to right, without
// overlap, when all) replaced by with (null: nothing). Matching is by code
// points, case-sensitive; inserted text is never searched again. A null or
// empty sub gives a copy of text; a null text gives null.
char* String_ReplaceText(const char* text, const char* sub, const char* with, bool all);

// Byte-wise occurrences of sub in text, overlapping ones included; 0 when
// either text is empty or null.
int String_Count(const char* sub, const char* text);

// value in fixed notation with width total + decimals (negative: left-
// justified) and decimals digits after the point (a negative count prints
// none). Width and decimals are held to 1000 each.
char* String_FormatNumber(double value, int total, int decimals);

// The text of one code point for chr: below 128 (negative codes included)
// the byte code & 0x7F, 0 giving null; 128 to 2047 two bytes; from 2048 the
// three-byte form of bits 0 to 15.
char* String_FromCode(int code);
