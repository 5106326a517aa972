// An index from names to the entries of a caller's array of names: open
// addressing with linear probing over FNV-1a hashes. A slot holds entry + 1
// (0 is empty); the capacity is a power of two. The caller keeps it at least
// twice its entry count by calling Grow, and keeps the names it indexed.
#pragma once

#include "Base/Types.h"

// FNV-1a over the bytes of a zero-terminated text.
u32 Name_Hash(const char* name);

struct NameIndex {
    int* slots = nullptr;  // managed block
    int capacity = 0;

    // The slot of name: its own, or the empty slot where it goes. Needs a
    // capacity above 0.
    int Slot(const char* name, char* const* names) const;

    // The entry indexed for name, or -1 (also for a null name or an empty
    // index).
    int Find(const char* name, char* const* names) const
    {
        if (name == nullptr || capacity == 0) return -1;
        return slots[Slot(name, names)] - 1;
    }

    // Indexes entry under its name (replacing what the name had).
    void Set(char* const* names, int entry) { slots[Slot(names[entry], names)] = entry + 1; }

    // Rebuilds the index at twice its capacity (initial the first time) over
    // names[0..count), leaving out null names. Of the entries sharing a name
    // the first stays indexed with keepFirst, else the last.
    void Grow(char* const* names, int count, int initial, bool keepFirst);
};
