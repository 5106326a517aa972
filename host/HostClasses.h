// The platform's object runtime, as extensions use it: a registry of classes
// by name, each with a parent, an ordered list of its own methods (selector,
// type codes, function; host/TarnwickExtension.h) and a constructor. Classes
// come from the runner (registered in code) and from native extension
// libraries (HostClasses_LoadLibrary). Lookups: a class by name, kind-of, the
// walk of a class's own methods, responds-to (inherited methods too). Calls
// are typed: HostMethod_Call converts the caller's reals and texts to the
// method's parameter types and its answer back. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/TarnwickExtension.h"

struct HostMethod {
    std::string selector;
    std::string types;  // the return code, then one per argument
    TwExtMethodFn fn = nullptr;

    int ArgCount() const { return (int)types.size() - 1; }
    char ReturnCode() const { return types.empty() ? 'v' : types[0]; }
    char ArgCode(int i) const { return types[(size_t)i + 1]; }
};

struct HostClass {
    std::string name;
    std::string parent;  // empty: none
    void* (*create)() = nullptr;
    std::vector<HostMethod> methods;  // own methods, in the registered order
};

// An object of a registered class.
struct HostObject {
    const HostClass* cls = nullptr;
    void* self = nullptr;
};

// Adds a class (copied). False with *error (may be null) for a class without
// a name, a name taken, a parent chain that would loop, an unreadable method
// list, or a method without selector, types or function or with a type code
// other than those of host/TarnwickExtension.h ('v' returns only).
bool HostClasses_Register(const TwExtClass& cls, std::string* error);
// Adds every class of list, or none (false with *error) when one is refused.
bool HostClasses_RegisterAll(const TwExtClass* list, int count, std::string* error);

// The largest extension library loaded.
constexpr unsigned long long kHostMaxExtensionLibrary = 512ull << 20;

// Loads the shared library at path (never unloaded) and registers the
// classes its tw_extension_classes lists. Answers how many; -1 with *error
// when it cannot be loaded, has no list or its list is refused. Before the
// loader sees it, the file must be a regular file of at most
// kHostMaxExtensionLibrary, a shared library for this process's machine, and
// hold every segment its headers place in it (a copy cut short would
// otherwise end the process with SIGBUS).
int HostClasses_LoadLibrary(const char* path, std::string* error);

// The class of that name, or null.
const HostClass* HostClasses_Find(const char* name);
// The parent of cls, or null (none, or not registered).
const HostClass* HostClass_Parent(const HostClass* cls);
// Whether cls is ancestor or derives from it.
bool HostClass_IsKindOf(const HostClass* cls, const HostClass* ancestor);
// The method cls answers selector with: its own, else its parents' (the
// responds-to test); null when none.
const HostMethod* HostClass_RespondsTo(const HostClass* cls, const char* selector);

// A new object of cls (self from its create, null without one).
HostObject HostObject_Create(const HostClass* cls);

// Calls m on self with args as given: its parameters beyond argc get zero
// bytes (a null text). *ret is zeroed first.
void HostMethod_Invoke(const HostMethod& m, void* self, const TwExtValue* args, int argc, TwExtValue* ret);

// One argument as the caller holds it: a real, or a text (null: none).
struct HostArg {
    double real = 0;
    const char* text = nullptr;
};

// What a typed call answered: a real, a text (copied), or nothing ("v").
struct HostCallResult {
    double real = 0;
    bool hasText = false;
    std::string text;
};

// The value of arg for a parameter of type code (a registered code): texts
// for '*' and '@' ("" for none), else the real converted toward zero,
// saturating at the bounds of the width (of 32 bits for the 16- and 8-bit
// codes, which then keep their low bits), NaN 0.
TwExtValue HostArg_ToParameter(char code, const HostArg& arg);
// Reads a return value by its (registered) code into *result.
void HostReturn_Read(char code, const TwExtValue& ret, HostCallResult* result);

// Calls m on self with args converted to its parameter types; parameters
// beyond argc get a real 0 and no text.
HostCallResult HostMethod_Call(const HostMethod& m, void* self, const HostArg* args, int argc);

// Forgets every class (tests); loaded libraries stay loaded.
void HostClasses_Reset();
