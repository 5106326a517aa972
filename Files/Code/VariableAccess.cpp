/*
 * Routes variable reads and writes by id: ids below VARIABLE_BUILTIN_LIMIT go to a fixed table of
 * getter/setter pairs, and higher ids go to a CVariableList. That list is the world's list for an
 * instance, or the globals list created on first use. Access by target resolves the target through
 * the world, reading one instance and writing each one found. The globals also carry one declared
 * flag byte per user id; the flags are saved after the list. Loading reads everything aside first
 * and installs it only on success, so a malformed section leaves the live globals as they were.
 */
#include "Code/VariableAccess.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/RuntimeError.h"
#include "Code/ValueStream.h"
#include "Code/VMOpcodes.h"
#include "Code/World.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// Entries are filled in registration order, so an entry's index is its variable id.
BuiltinVariableEntry g_builtins[BUILTIN_VARIABLE_MAX];
int g_builtinCount = 0;

CVariableList* g_globals = nullptr;

// Scratch list of the instances a write goes to.
VMInstanceList g_scratch;

}  // namespace

// Slot id - VARIABLE_USER_BASE holds the flag for that id; this stays null until Globals_Init or
// Global_Declare allocates it.
u8* g_GlobalDeclared = nullptr;
int g_GlobalDeclaredSize = 0;

// ---- Built-in variable table ----------------------------------------------

void Variable_AddBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    if (g_builtinCount >= BUILTIN_VARIABLE_MAX) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    // Ids follow call order, so the first registration gets id 0. The name freed here is null in a
    // zero-initialised or cleared slot.
    BuiltinVariableEntry& e = g_builtins[g_builtinCount++];
    MEM_FREE(e.name);
    e.name = MEM_STRDUP(name != nullptr ? name : "");
    e.getter = getter;
    e.setter = setter;
    // canSet mirrors the setter so Variable_SetValueIn tests one flag before calling it.
    e.canSet = setter != nullptr;
}

int Variable_FindBuiltin(const char* name)
{
    if (name == nullptr) return -1;
    // This is a linear strcmp search, so if a name is registered twice the lower id is found.
    for (int i = 0; i < g_builtinCount; ++i)
        if (std::strcmp(g_builtins[i].name, name) == 0) return i;
    return -1;
}

const char* Variable_BuiltinName(int id)
{
    if (id < 0 || id >= g_builtinCount) return "<unknown built-in variable>";
    return g_builtins[id].name;
}

int Variable_BuiltinCount()
{
    return g_builtinCount;
}

const BuiltinVariableEntry* Variable_BuiltinEntry(int id)
{
    return id >= 0 && id < g_builtinCount ? &g_builtins[id] : nullptr;
}

void Variable_ClearBuiltins()
{
    for (int i = 0; i < g_builtinCount; ++i) {
        MEM_FREE(g_builtins[i].name);
        // Resetting the entry leaves its name null, so reusing the slot in Variable_AddBuiltin
        // frees nothing twice.
        g_builtins[i] = BuiltinVariableEntry{};
    }
    g_builtinCount = 0;
}

// ---- One instance ------------------------------------------------------------

bool Variable_GetValueIn(CInstance* instance, CVariableList* list, int id, int index, VMValue* out)
{
    if (instance == nullptr) return false;
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        if (list == nullptr) {
            // An instance without a list reads like a missing variable.
            CVariableList empty;
            // A fresh empty list applies the usual missing-variable rule: real 0, or the strict
            // marker and false, with the flags cleared.
            return empty.Get(id, index, out);
        }
        return list->Get(id, index, out);
    }
    // Negative ids, ids past the table and entries without a getter all read as failure.
    if (id < 0 || id >= g_builtinCount || g_builtins[id].getter == nullptr) return false;
    return g_builtins[id].getter(instance, index, out);
}

bool Variable_SetValueIn(CInstance* instance, CVariableList* list, int id, int index, const VMValue* value)
{
    if (instance == nullptr) return false;
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        // This is cleared even when there is no list, so a stale out-of-range flag from an earlier
        // write is not taken as this write's.
        ArrayIndexError.set = false;
        if (list != nullptr) list->Set(id, index, value);
        return true;
    }
    if (id < 0 || id >= g_builtinCount || !g_builtins[id].canSet) return false;
    return g_builtins[id].setter(instance, index, value);
}

bool Variable_GetValue(CInstance* instance, int id, int index, VMValue* out)
{
    // The world is only asked for the list when the id lives in one; built-in ids go straight to
    // the getter.
    CVariableList* list = instance != nullptr && id >= VARIABLE_BUILTIN_LIMIT
                              ? World_Get()->InstanceVariables(instance)
                              : nullptr;
    return Variable_GetValueIn(instance, list, id, index, out);
}

bool Variable_SetValue(CInstance* instance, int id, int index, const VMValue* value)
{
    CVariableList* list = instance != nullptr && id >= VARIABLE_BUILTIN_LIMIT
                              ? World_Get()->InstanceVariables(instance)
                              : nullptr;
    return Variable_SetValueIn(instance, list, id, index, value);
}

// ---- By target -----------------------------------------------------------------

bool Variable_GetByTarget(int target, int id, int index, VMValue* out)
{
    // The flag is reset first, so the caller sees only this read's outcome.
    g_Code.variableNotFound = false;
    CInstance* inst = World_Get()->ReadTarget(target);
    if (inst == nullptr) {
        g_Code.variableNotFound = true;
        return false;
    }
    return Variable_GetValue(inst, id, index, out);
}

bool Variable_SetByTarget(int target, int id, int index, const VMValue* value)
{
    // Negative targets other than VMTARGET_ALL are refused without a runtime error.
    if (target < 0 && target != VMTARGET_ALL) return false;
    VMInstanceList& list = g_scratch;
    int base = list.count;  // a setter may write by target again
    // The list is given back when the write ends, also on an error.
    struct Mark {
        VMInstanceList& list;
        int base;
        ~Mark() { list.count = base; }
    } mark{list, base};
    // Instances found for this write occupy slots from base upward, leaving an outer write's
    // entries below untouched. For example, if an outer write holds 3 entries and a setter writes
    // again, the inner write fills from slot 3 and is trimmed back to 3 afterwards.
    World_Get()->WriteTargets(target, &list);
    if (list.count == base) {
        RuntimeError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    bool result = false;
    // Every instance found is written; the result returned is that of the last one.
    for (int i = base; i < list.count; ++i) result = Variable_SetValue(list.items[i], id, index, value);
    return result;
}

// ---- Globals -------------------------------------------------------------------

CVariableList* Globals()
{
    if (g_globals == nullptr) g_globals = new CVariableList;
    return g_globals;
}

bool Variable_GetGlobal(int id, int index, VMValue* out)
{
    return Globals()->Get(id, index, out);
}

void Variable_SetGlobal(int id, int index, const VMValue* value)
{
    Globals()->Set(id, index, value);
}

void Global_Declare(int id)
{
    // Ids below the user base have no flag slot and are neither flagged nor added to the list.
    if (id < VARIABLE_USER_BASE) return;
    int slot = id - VARIABLE_USER_BASE;
    if (slot >= g_GlobalDeclaredSize) {
        int size = g_GlobalDeclaredSize;
        while (size <= slot) size += 1000;
        u8* flags = (u8*)MEM_REALLOC(g_GlobalDeclared, size);  // grows zero-filled
        // If the reallocation fails, the old array stays and the id is neither flagged nor added.
        if (flags == nullptr) return;
        g_GlobalDeclared = flags;
        g_GlobalDeclaredSize = size;
    }
    g_GlobalDeclared[slot] = 1;
    // Add makes the variable real 0 only when it is absent, so redeclaring keeps its value.
    Globals()->Add(id);
}

int Global_DeclaredCapacity()
{
    return g_GlobalDeclaredSize;
}

void Globals_Init()
{
    delete g_globals;
    g_globals = new CVariableList;
    MEM_FREE(g_GlobalDeclared);
    g_GlobalDeclared = (u8*)MEM_ALLOC(10000);
    // A failed allocation leaves size 0, and Global_IsDeclared then reports every id as
    // undeclared.
    g_GlobalDeclaredSize = g_GlobalDeclared != nullptr ? 10000 : 0;
}

bool Globals_Save(IValueStream* stream)
{
    // The list comes first, then the flags; Globals_Read expects exactly this order.
    if (!Globals()->Serialise(stream)) return false;
    if (!stream->WriteS32(g_GlobalDeclaredSize)) return false;
    for (int i = 0; i < g_GlobalDeclaredSize; ++i)
        if (!stream->WriteS32(g_GlobalDeclared[i] != 0 ? 1 : 0)) return false;
    return true;
}

bool Globals_Read(IValueStream* stream, SavedGlobals* saved)
{
    // A list already in saved is reused; Deserialise clears it first.
    if (saved->values == nullptr) saved->values = new CVariableList;
    if (!saved->values->Deserialise(stream)) return false;
    s32 count = 0;
    // Each flag needs 4 bytes, so with 40 bytes left at most 10 flags can be present; any larger
    // count is rejected before allocating.
    if (!stream->ReadS32(&count) || count < 0 || count > stream->Remaining() / 4) return false;
    MEM_FREE(saved->declared);
    saved->declared = nullptr;
    saved->declaredSize = 0;
    if (count > 0) {
        saved->declared = (u8*)MEM_ALLOC(count);
        if (saved->declared == nullptr) return false;
        saved->declaredSize = count;
    }
    for (int i = 0; i < count; ++i) {
        s32 flag = 0;
        if (!stream->ReadS32(&flag)) return false;
        // Any nonzero word is stored as 1.
        saved->declared[i] = flag != 0 ? 1 : 0;
    }
    return true;
}

void Globals_Install(SavedGlobals* saved)
{
    // The swap leaves the Globals() pointer unchanged, so pointers to it stay valid. The old
    // contents move into saved->values and are freed below.
    if (saved->values != nullptr) Globals()->Swap(*saved->values);
    MEM_FREE(g_GlobalDeclared);
    g_GlobalDeclared = saved->declared;
    g_GlobalDeclaredSize = saved->declaredSize;
    // The flags now belong to the globals; nulling them here stops Globals_FreeSaved from
    // releasing them.
    saved->declared = nullptr;
    saved->declaredSize = 0;
    Globals_FreeSaved(saved);
}

void Globals_FreeSaved(SavedGlobals* saved)
{
    delete saved->values;
    saved->values = nullptr;
    MEM_FREE(saved->declared);
    saved->declared = nullptr;
    saved->declaredSize = 0;
}

bool Globals_Load(IValueStream* stream)
{
    SavedGlobals saved;
    // On failure the partial read is released, and the live globals have not been touched.
    if (!Globals_Read(stream, &saved)) {
        Globals_FreeSaved(&saved);
        return false;
    }
    Globals_Install(&saved);
    return true;
}
