// Line tables: {code byte offset, source offset} pairs of 32-bit words per
// code object, ascending by code offset; "#line NAME N" directive lines in a
// source restart the line count under another name.
#pragma once

#include "Base/Types.h"

class VMBuffer;

struct LineTablePair {
    u32 codeOffset;
    u32 sourceOffset;
};

// The last pair whose code offset is not above offset; null for a missing or
// empty table, or when the first pair is already above.
const LineTablePair* LineTable_Find(const VMBuffer* table, int offset);

// The line number of the pair's source offset (-1 for a null pair); *name
// (when given) receives a malloc'd copy of a governing directive's name.
int LineTable_SourceLine(const LineTablePair* pair, const char* source, char** name);

// The text of the source line holding the pair's offset, in a static buffer
// of 256 bytes; "<unknown source line>" for a null pair.
const char* LineTable_SourceText(const LineTablePair* pair, const char* source);
