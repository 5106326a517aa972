// Built-in variables, the globals, and variable access by target.
//
// Ids below 10000 are built-in variables (a table of at most 500 getters and
// setters); ids from 100000 are user variables kept in a CVariableList (an
// instance's, the globals', or the running code's locals). Any id above 9999
// is looked up in a list.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

class CInstance;
class CVariableList;
class IValueStream;

// arrayIndex is the element index (ARRAY_WHOLE for the whole value).
typedef bool (*BuiltinVariableGetter)(CInstance* instance, int arrayIndex, VMValue* out);
typedef bool (*BuiltinVariableSetter)(CInstance* instance, int arrayIndex, const VMValue* value);

struct BuiltinVariableEntry {
    char* name;  // owned copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // may be null
    bool canSet;
};

constexpr int BUILTIN_VARIABLE_MAX = 500;
constexpr int VARIABLE_BUILTIN_LIMIT = 10000;  // ids above 9999 live in lists

// A 501st entry shows "INTERNAL ERROR: Adding too many variables" and is
// ignored.
void Variable_AddBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int Variable_FindBuiltin(const char* name);   // -1 when none
const char* Variable_BuiltinName(int id);     // "<unknown built-in variable>" outside
int Variable_BuiltinCount();
const BuiltinVariableEntry* Variable_BuiltinEntry(int id);  // null outside
// Empties the table (before registration).
void Variable_ClearBuiltins();

// One instance: its own list for ids above 9999 (the world's answer), else
// the getter / setter. The ...In forms are given the instance's list.
// A null instance reads nothing and writes nothing (false). Setting a
// built-in without a setter gives false.
bool Variable_GetValue(CInstance* instance, int id, int index, VMValue* out);
bool Variable_SetValue(CInstance* instance, int id, int index, const VMValue* value);
bool Variable_GetValueIn(CInstance* instance, CVariableList* list, int id, int index, VMValue* out);
bool Variable_SetValueIn(CInstance* instance, CVariableList* list, int id, int index, const VMValue* value);

// By target (-3 all, an object index, an instance id): reads the first usable
// instance (not-found flag and false when none); writes every usable one
// ("Unable to find any instance for object index '%d'" when none).
bool Variable_GetByTarget(int target, int id, int index, VMValue* out);
bool Variable_SetByTarget(int target, int id, int index, const VMValue* value);

// The globals.
CVariableList* Globals();
bool Variable_GetGlobal(int id, int index, VMValue* out);
void Variable_SetGlobal(int id, int index, const VMValue* value);
void Global_Declare(int id);

// The declared-global flags: one byte per user id (index id - 100000).
extern u8* g_GlobalDeclared;
extern int g_GlobalDeclaredSize;
inline bool Global_IsDeclared(int id)
{
    unsigned slot = (unsigned)(id - 100000);
    return id >= 100000 && slot < (unsigned)g_GlobalDeclaredSize && g_GlobalDeclared[slot] != 0;
}
int Global_DeclaredCapacity();
void Globals_Init();

// Saved globals: the list (by name), s32 flag count, each flag as s32.
bool Globals_Save(IValueStream* stream);
// Globals_Read then, when it succeeded, Globals_Install; a malformed section
// leaves the globals as they were.
bool Globals_Load(IValueStream* stream);

// A saved globals section read aside.
struct SavedGlobals {
    CVariableList* values = nullptr;  // owned
    u8* declared = nullptr;           // owned flags
    int declaredSize = 0;
};
// Reads a section into *saved (nothing else changes); false when the stream
// fails or holds a malformed section. Either way Globals_FreeSaved or
// Globals_Install releases it.
bool Globals_Read(IValueStream* stream, SavedGlobals* saved);
// The section read becomes the globals and their declared flags; saved is
// emptied.
void Globals_Install(SavedGlobals* saved);
void Globals_FreeSaved(SavedGlobals* saved);
