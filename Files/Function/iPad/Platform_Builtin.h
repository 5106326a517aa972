// What the platform group's built-ins share.
#pragma once

#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Variable/Variable_BuiltIn.h"

// Defines a built-in of the group; a body need not read every parameter.
#define PLATFORM_BUILTIN(name)                                                                          \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

// The result becomes a copy of text ("" for null).
inline void Platform_SetText(VMValue* result, const char* text)
{
    BuiltinValue_SetText(result, text != nullptr ? text : "");
}
