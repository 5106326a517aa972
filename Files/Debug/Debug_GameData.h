// The bodies of the debugger's replies (docs/DEBUGGER.md has the layouts):
// values, variable lists and instance records, the game's structure, the
// VM's state, pages of arrays, data structures and buffers, images of
// surfaces and textures, and the change of a data-structure entry.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"
#include "Debug/Debug_Wire.h"

class CInstance;
class CVariableList;
struct VMValue;

void DebugDump_WriteRValue(DebugWriter& w, const VMValue& value);
// u32 count, then (with entries and a list) each variable's id and value in
// bucket order; the count is 0 without entries.
void DebugDump_WriteVarList(DebugWriter& w, const CVariableList* list, bool entries);
void DebugDump_WriteInstance(DebugWriter& w, CInstance* instance);

// The names of the instance creation codes, in room order (the debug-symbol
// file's instance table); "<null>" is written beyond them.
void Debug_SetInstanceNames(std::vector<std::string> names);

// Command 2's body (after the reply header).
void Debug_WriteGameStructure(DebugWriter& w);

// Command 7.
void Debug_WriteInstances(DebugWriter& w, const std::vector<u32>& ids);

// Command 10.
void Debug_WriteVMState(DebugWriter& w, u32 flags);
// What the state and VM-state replies call the memory in use.
u32 Debug_MemoryInUse();
// The trace as a string, emptied afterwards.
void Debug_WriteTrace(DebugWriter& w);

// Command 11.
struct DebugArrayPage {
    u64 handle;
    s32 first;
};
void Debug_WriteArrayPages(DebugWriter& w, const std::vector<DebugArrayPage>& pages);

// Command 12.
struct DebugDSPage {
    u32 kind;
    u32 id;
    s32 first;
};
void Debug_WriteDSPages(DebugWriter& w, const std::vector<DebugDSPage>& pages);

// Command 15.
struct DebugBufferPage {
    s32 id;
    u32 page;
};
void Debug_WriteBufferPages(DebugWriter& w, const std::vector<DebugBufferPage>& pages);

// Command 16: true when the entry exists and took the value.
struct DebugEntryChange {
    u32 kind;
    u32 id;
    u32 index;
    u32 index2;
    bool isString;
    bool hasText;  // a string of length 0 has none and changes nothing
    std::string text;
    double real;
};
bool Debug_ChangeEntry(const DebugEntryChange& change);

// Command 17.
struct DebugImage {
    u32 id;
    u32 source;
};
void Debug_WriteImages(DebugWriter& w, const std::vector<DebugImage>& images);
