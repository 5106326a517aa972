// The array layout both value formats share (the buffer format and the
// container text): an s32 row count, then per row an s32 length and that
// many elements, each in the format's own element encoding.
#pragma once

#include "Base/MemoryManager.h"
#include "Code/VMValue.h"

// Makes v (holding nothing: undefined or real 0) an array read in that
// layout. readS32(s32*) and remaining() read the stream; readElement(VMValue*)
// reads one element into a zeroed slot. Counts are checked against what the
// stream can still hold (every row takes at least its 4-byte length, every
// element its 4-byte kind). False for a truncated or malformed array; v is
// then left consistent (unread elements are real 0) for the caller to
// release.
template <typename ReadS32, typename Remaining, typename ReadElement>
bool Array_ReadRows(VMValue* v, ReadS32 readS32, Remaining remaining, ReadElement readElement)
{
    s32 rows;
    if (!readS32(&rows)) return false;
    if (rows < 0 || rows > remaining() / 4) return false;
    v->kind = VALUE_ARRAY;
    VMArray* a = Array_New(v);
    v->arr = a;
    if (a == nullptr) return false;
    if (rows == 0) return true;
    a->rows = (VMArrayRow*)MEM_ALLOC((s64)rows * sizeof(VMArrayRow));
    if (a->rows == nullptr) return false;
    a->rowCount = rows;
    for (int r = 0; r < rows; ++r) {
        s32 length;
        if (!readS32(&length)) return false;
        if (length < 0 || length > remaining() / 4) return false;
        if (length == 0) continue;
        VMValue* items = (VMValue*)MEM_ALLOC((s64)length * sizeof(VMValue));
        if (items == nullptr) return false;
        a->rows[r].items = items;
        a->rows[r].length = length;
        a->rows[r].capacity = length;
        for (int i = 0; i < length; ++i)
            if (!readElement(&items[i])) return false;
    }
    return true;
}
