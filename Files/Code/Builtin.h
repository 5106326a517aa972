// The registry of built-in functions and the typed argument readers.
//
// A built-in's id is its position in the table. Function ids as Builtin_Find
// gives them: built-ins from 0, scripts 100000 + index, script_execute
// 499999, extension functions 500000 + id.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

class CInstance;

// result is real 0 on entry; args belong to the caller, which releases them.
typedef void (*BuiltinFunction)(VMValue* result, CInstance* self, CInstance* other, int argc,
                                VMValue* args);

// The same built-in as a function of one real that gives a real: false when
// the argument needs the whole built-in (an error to report). The
// interpreter calls it directly for a real argument.
typedef bool (*BuiltinRealFunction)(double x, double* result);

// The same built-in for a planned call whose arguments hold no array: args
// aligned, result real 0 on entry, the arguments still the caller's. False,
// with nothing changed, when the call needs the whole built-in (anything to
// report); it never reports or throws itself.
typedef bool (*BuiltinDirectFunction)(VMValue* result, const VMValue* args);

struct BuiltinFunctionEntry {
    const char* name;  // the registry's own copy
    BuiltinFunction function;
    int argCount;  // -1: any number
    u8 flag;
    int reserved;  // preset to -1
    BuiltinRealFunction real;  // null: none
    BuiltinDirectFunction direct;  // null: none
    int directArgs;  // the argument count the direct form takes
    // It only reads its arguments while it runs: it changes none, keeps no
    // pointer into them and runs no game code. The interpreter may then lend
    // it texts (a local's, a constant's) instead of copying them.
    bool readsOnly;
    // It may keep the block of a first argument's text marked
    // VALUE_TEXT_GIVEN (a text it would otherwise only read): the
    // interpreter gives it a local's text in X = f(X, ...).
    bool takesText;
};

constexpr int BUILTIN_NAME_MAX = 63;

// Appends an entry (the table has room for 2,500, then grows by 500). A later registration of a name
// already present is never found (the first wins). A name longer than 63
// characters is refused with a console line. real: the built-in's real form,
// if it has one.
void Builtin_Register(const char* name, BuiltinFunction fn, int argc, bool flag = false,
                      BuiltinRealFunction real = nullptr);

// One row of a group's registration table, and the registration of a table's
// rows in order.
struct BuiltinRegistration {
    const char* name;
    BuiltinFunction function;
    int argCount;
};
template <int N>
void Builtin_RegisterAll(const BuiltinRegistration (&rows)[N])
{
    for (const BuiltinRegistration& r : rows) Builtin_Register(r.name, r.function, r.argCount);
}

// The first entry named exactly name gets fn (and loses its real and direct
// forms and its readsOnly mark); an unknown name changes nothing.
void Builtin_Replace(const char* name, BuiltinFunction fn);

// The first entry named exactly name gets the direct form fn, for calls of
// argc arguments (-1: the entry's count).
void Builtin_SetDirect(const char* name, BuiltinDirectFunction fn, int argc = -1);

// Marks the first entry named exactly name as readsOnly when its function is
// fn (a name registered earlier by another group stays as it is).
void Builtin_MarkReadsOnly(const char* name, BuiltinFunction fn);

// Marks the first entry named exactly name as taking texts when its
// function is fn.
void Builtin_MarkTakesText(const char* name, BuiltinFunction fn);

// *id = -1 first; then a script, an extension function, "script_execute",
// a built-in. False for a null, empty or unknown name.
bool Builtin_Find(const char* name, int* id);

// Extension ids: their declared count (-100 unknown); scripts and
// script_execute -1; a built-in id outside the table -100; else the entry's.
int Builtin_GetArgCount(int id);

// The table, read directly by the interpreter, the debugger and the profiler.
extern BuiltinFunctionEntry* g_Builtins;
extern int g_BuiltinCount;
int Builtin_Capacity();

// Whether built-in id is in the table and marked readsOnly.
inline bool Builtin_ReadsOnly(int id)
{
    return id >= 0 && id < g_BuiltinCount && g_Builtins[id].readsOnly;
}

// Whether built-in id is in the table and takes texts.
inline bool Builtin_TakesText(int id)
{
    return id >= 0 && id < g_BuiltinCount && g_Builtins[id].takesText;
}

// The entry of the built-in being called is g_Code.currentBuiltin
// (Code_State.h).

// Empties the table (tests only; the engine never empties it).
void Builtin_Reset();

// Argument readers: a wrong kind reports "%s argument %d incorrect type
// expecting a Number" ("... a Number or Pointer", "... a String") through
// RuntimeError with the current built-in's name and the 1-based position,
// and gives the fallback (0.0, 0, -1, null). Arg_GetInt32 takes a real
// toward zero, NaN as 0, and holds a real or an int64 past int32 at its
// bounds (an int64 reads as its real does, never as its low 32 bits).
double Arg_GetReal(const VMValue* args, int index);
// Whether v is a number the readers take without a report: a real, an int32
// or an int64.
inline bool Arg_IsNumber(const VMValue& v)
{
    u32 k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}
s32 Arg_GetInt32(const VMValue* args, int index);
s64 Arg_GetInt64(const VMValue* args, int index);
const char* Arg_GetString(const VMValue* args, int index);
