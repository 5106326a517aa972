// The process-wide string table that string pushes index: it starts with the
// game data's string entries and the compiler appends its constants. Entries
// are never removed while the game runs.
#pragma once

#include "Base/Types.h"

// Appends a text of length bytes (a copy is made; the copy stays for the
// run) and returns its index, or -1 when it cannot be stored.
int StringTable_Add(const char* text, int length);

// Appends a text that stays valid for the run (the game data's entries) and
// returns its index.
int StringTable_AddStatic(const char* text, int length);

// The text and length of an entry; null for an index outside the table.
const char* StringTable_Get(int index, int* length);
int StringTable_Count();

// Empties the table and frees the copies it made.
void StringTable_Clear();
