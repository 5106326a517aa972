// Small text helpers used everywhere in the engine.
#pragma once

// Joins up to ten texts (null and empty ones skipped) into the managed block
// `reuse`, grown as needed, and returns it. Returns null, leaving `reuse`
// untouched, when nothing is left to join. `reuse` may itself be the first
// non-empty part.
char* Text_Concat(char* reuse, const char* p1 = nullptr, const char* p2 = nullptr,
                  const char* p3 = nullptr, const char* p4 = nullptr, const char* p5 = nullptr,
                  const char* p6 = nullptr, const char* p7 = nullptr, const char* p8 = nullptr,
                  const char* p9 = nullptr, const char* p10 = nullptr);

// Writes value in radix 2..36 (digits 0-9a-z) into buffer (34 bytes suffice)
// and returns buffer; another radix gives the empty text.
char* IntToText(int value, char* buffer, int radix);

// *dest becomes a managed copy of src without leading and trailing bytes below
// 33 read as signed (controls, space and every byte from 128 up). A null src
// frees *dest and leaves it null.
void Text_AssignTrimmed(char** dest, const char* src);
