// Built-ins called by name with argument arrays, as the interpreter calls
// them, and the message of the last report, for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMValue.h"

class CInstance;

// Calls the built-in name with argc args on self and other, with
// g_Code.currentBuiltin set for the call; its result (real 0 on entry). Fails the
// test when no built-in has the name. The args stay the caller's.
inline VMValue Builtin_CallRaw(const char* name, int argc, VMValue* args, CInstance* self = nullptr,
                               CInstance* other = nullptr)
{
    VMValue result{};
    int id = -1;
    if (!Builtin_Find(name, &id) || id < 0 || id >= g_BuiltinCount) {
        ADD_FAILURE() << "no built-in " << name;
        return result;
    }
    g_Code.currentBuiltin = &g_Builtins[id];
    g_Builtins[id].function(&result, self, other, argc, args);
    g_Code.currentBuiltin = nullptr;
    return result;
}

// The same with an argument array that is released after the call.
inline VMValue Builtin_Call(const char* name, std::vector<VMValue> args, CInstance* self = nullptr,
                            CInstance* other = nullptr)
{
    VMValue result = Builtin_CallRaw(name, (int)args.size(), args.data(), self, other);
    for (VMValue& v : args) Value_Free(&v);
    return result;
}

// The message line of the last report (it follows the context's blank
// lines); the whole report when it has no context; "" when none was made.
inline std::string Error_LastMessage()
{
    if (g_Code.errorLast == nullptr) return "";
    const char* at = std::strstr(g_Code.errorLast, "\n\n\n");
    if (at == nullptr) return g_Code.errorLast;
    at += 3;
    const char* end = std::strchr(at, '\n');
    return end != nullptr ? std::string(at, end) : std::string(at);
}
