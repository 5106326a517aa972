/*
 * Keeps the built-in function table and the typed argument readers. Builtin_Register copies each
 * name into chained name blocks and appends an entry to g_Builtins, growing the table with a raw
 * reallocation. Lookups scan the table from the start, so the first entry with a name wins and the
 * later setters touch only that entry. Builtin_Find asks the world for scripts and extensions
 * before the table, so those names shadow built-ins. The readers convert a VMValue to the type
 * asked for, report a wrong kind through RuntimeError and give a fallback, and Builtin_Reset frees
 * the table and every name block.
 */
#include "Code/Builtin.h"

#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/RuntimeError.h"
#include "Code/VMOpcodes.h"
#include "Code/World.h"

BuiltinFunctionEntry* g_Builtins = nullptr;
int g_BuiltinCount = 0;

namespace {

// The number of entries the table has room for; growth happens when the count reaches it.
int g_capacity = 0;
// Room for every registration of the process at once: the table is not
// moved and copied as it fills.
constexpr int kBuiltinRoom = 2500;

void ReportKind(int index, const char* expecting)
{
    // index is 0-based here and printed 1-based.
    RuntimeError("%s argument %d incorrect type expecting a %s", RuntimeError_BuiltinName(), index + 1, expecting);
}

// Truncation toward zero, saturating; NaN gives 0.
s64 TruncSaturate64(double d)
{
    if (std::isnan(d)) return 0;
    // 9223372036854775807.0 rounds to 2^63 as a double, so every d below it and above -2^63
    // converts to s64 without overflow.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (s64)d;
}

// The names, packed one after another in blocks that start with a pointer
// to the block before.
constexpr size_t kNameBlockBytes = 16384;
char* g_nameBlock = nullptr;
// Starting full makes the first KeepName take a block.
size_t g_nameUsed = kNameBlockBytes;

const char* KeepName(const char* name, size_t length)
{
    // A name that does not fit starts a new block. The block's first bytes hold the pointer to the
    // previous block and names follow it, so a 10-character name takes 11 bytes with its
    // terminator.
    if (g_nameUsed + length + 1 > kNameBlockBytes) {
        auto* block = (char*)MEM_ALLOC_RAW(kNameBlockBytes);
        if (block == nullptr) return nullptr;
        std::memcpy(block, &g_nameBlock, sizeof g_nameBlock);
        g_nameBlock = block;
        g_nameUsed = sizeof g_nameBlock;
    }
    char* kept = g_nameBlock + g_nameUsed;
    std::memcpy(kept, name, length + 1);
    g_nameUsed += length + 1;
    return kept;
}

void FreeNames()
{
    // Walks the chain from the newest block back, reading each block's link before freeing it.
    while (g_nameBlock != nullptr) {
        char* before = nullptr;
        std::memcpy(&before, g_nameBlock, sizeof before);
        MEM_FREE(g_nameBlock);
        g_nameBlock = before;
    }
    // Reset to full so that the next name allocates a fresh block.
    g_nameUsed = kNameBlockBytes;
}

}  // namespace

const char* RuntimeError_BuiltinName()
{
    // Gives an empty text when no built-in is running.
    return g_Code.currentBuiltin != nullptr ? g_Code.currentBuiltin->name : "";
}

void Builtin_Register(const char* name, BuiltinFunction fn, int argc, bool flag, BuiltinRealFunction real)
{
    if (name == nullptr) return;
    size_t length = std::strlen(name);
    // A name of exactly 63 characters is still accepted.
    if (length > (size_t)BUILTIN_NAME_MAX) {
        WarningConsole->Output("Builtin_Register: name too long: %.63s...\n", name);
        return;
    }
    if (g_BuiltinCount == g_capacity) {
        // Every field of an entry is written here: the room need not be
        // cleared, and its pages are touched only as entries fill them.
        int grown = g_capacity == 0 ? kBuiltinRoom : g_capacity + 500;
        auto* table = (BuiltinFunctionEntry*)MemoryManager::ReAllocRaw(
            g_Builtins, grown * (int)sizeof(BuiltinFunctionEntry), __FILE__, __LINE__);
        // On a failed allocation, the registration is dropped and the table is kept as it was.
        if (table == nullptr) return;
        g_Builtins = table;
        g_capacity = grown;
    }
    const char* kept = KeepName(name, length);
    // When no name block can be had, the entry is not added, though any growth just made is kept.
    if (kept == nullptr) return;
    BuiltinFunctionEntry& e = g_Builtins[g_BuiltinCount++];
    e.name = kept;
    e.function = fn;
    e.argCount = argc;
    e.flag = flag ? 1 : 0;
    // Every optional form starts off: no real form unless given, no direct form, directArgs -1,
    // and neither mark.
    e.reserved = -1;
    e.real = real;
    e.direct = nullptr;
    e.directArgs = -1;
    e.readsOnly = false;
    e.takesText = false;
}

namespace {

// The first entry of the name, or -1. The first bytes are compared before
// the rest: most names differ there.
int FirstNamed(const char* name)
{
    const char first = name[0];
    for (int i = 0; i < g_BuiltinCount; ++i) {
        const char* e = g_Builtins[i].name;
        if (e[0] == first && std::strcmp(e, name) == 0) return i;
    }
    return -1;
}

BuiltinFunctionEntry* Named(const char* name)
{
    if (name == nullptr) return nullptr;
    int i = FirstNamed(name);
    return i >= 0 ? &g_Builtins[i] : nullptr;
}

}  // namespace

void Builtin_Replace(const char* name, BuiltinFunction fn)
{
    if (BuiltinFunctionEntry* e = Named(name)) {
        e->function = fn;
        // The old real and direct forms belong to the old function, so they are cleared to keep
        // the interpreter from calling them in place of fn.
        e->real = nullptr;
        e->direct = nullptr;
        e->readsOnly = false;
        e->takesText = false;
    }
}

void Builtin_SetDirect(const char* name, BuiltinDirectFunction fn, int argc)
{
    if (BuiltinFunctionEntry* e = Named(name)) {
        e->direct = fn;
        // A negative argc takes the entry's registered count.
        e->directArgs = argc >= 0 ? argc : e->argCount;
    }
}

void Builtin_MarkReadsOnly(const char* name, BuiltinFunction fn)
{
    BuiltinFunctionEntry* e = Named(name);
    // The mark is set only when the function matches, so an entry registered with another function
    // is left alone.
    if (e != nullptr && e->function == fn) e->readsOnly = true;
}

void Builtin_MarkTakesText(const char* name, BuiltinFunction fn)
{
    BuiltinFunctionEntry* e = Named(name);
    if (e != nullptr && e->function == fn) e->takesText = true;
}

bool Builtin_Find(const char* name, int* id)
{
    *id = -1;
    if (name == nullptr || name[0] == 0) return false;
    // Scripts are checked first, then extensions, then script_execute, so a script named like a
    // built-in gets the script id.
    int script = World_Get()->ScriptFind(name);
    if (script >= 0) {
        *id = FUNCTION_SCRIPT_BASE + script;
        return true;
    }
    int extension = World_Get()->ExtensionFind(name);
    if (extension >= 0) {
        *id = FUNCTION_EXTENSION_BASE + extension;
        return true;
    }
    if (std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_SCRIPT_EXECUTE;
        return true;
    }
    *id = FirstNamed(name);
    return *id >= 0;
}

int Builtin_GetArgCount(int id)
{
    // The order of checks matters: extension ids form the highest range, and the script range
    // below them also holds FUNCTION_SCRIPT_EXECUTE.
    if (id >= FUNCTION_EXTENSION_BASE) return World_Get()->ExtensionArgCount(id - FUNCTION_EXTENSION_BASE);
    if (id >= FUNCTION_SCRIPT_BASE) return -1;
    if (id < 0 || id >= g_BuiltinCount) return -100;
    return g_Builtins[id].argCount;
}

int Builtin_Capacity()
{
    return g_capacity;
}

void Builtin_Reset()
{
    // The names are freed along with the table, so name pointers from earlier registrations are
    // invalid afterwards.
    MEM_FREE(g_Builtins);
    g_Builtins = nullptr;
    FreeNames();
    g_BuiltinCount = 0;
    g_capacity = 0;
    // Cleared so that RuntimeError_BuiltinName does not read a freed entry.
    g_Code.currentBuiltin = nullptr;
}

double Arg_GetReal(const VMValue* args, int index)
{
    const VMValue& v = args[index];
    switch (v.Kind()) {
    case VALUE_REAL:
        return v.real;
    case VALUE_INT64:
        return (double)v.v64;
    case VALUE_INT32:
        return v.v32;
    default:
        ReportKind(index, "Number");
        return 0.0;
    }
}

s32 Arg_GetInt32(const VMValue* args, int index)
{
    const VMValue& v = args[index];
    switch (v.Kind()) {
    case VALUE_REAL: {
        double d = v.real;
        // Converts toward zero as the cast does: 3.9 gives 3, -3.9 gives -3, and 1e10 gives
        // INT32_MAX.
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return (s32)d;
    }
    case VALUE_INT64:
        // Held at int32's bounds as the real of the number is, not cut to
        // its low 32 bits.
        if (v.v64 >= INT32_MAX) return INT32_MAX;
        if (v.v64 <= INT32_MIN) return INT32_MIN;
        return (s32)v.v64;
    case VALUE_INT32:
        return v.v32;
    default:
        ReportKind(index, "Number");
        return 0;
    }
}

s64 Arg_GetInt64(const VMValue* args, int index)
{
    const VMValue& v = args[index];
    switch (v.Kind()) {
    case VALUE_REAL:
        return TruncSaturate64(v.real);
    case VALUE_INT64:
    // A pointer is accepted here and returned as its 64-bit value, though Arg_IsNumber does not
    // count it as a number.
    case VALUE_PTR:
        return v.v64;
    case VALUE_INT32:
        return v.v32;
    default:
        ReportKind(index, "Number or Pointer");
        return -1;
    }
}

const char* Arg_GetString(const VMValue* args, int index)
{
    const VMValue& v = args[index];
    if (v.Kind() == VALUE_STRING) return v.str;
    ReportKind(index, "String");
    // After the report, the caller gets null and must not use it as text.
    return nullptr;
}
