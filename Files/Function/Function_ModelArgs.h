// Argument helpers of the game-model built-in groups (game, resource, tile,
// interaction, misc): the built-in signature, and numbers rounded to the
// nearest integer (ties to even, saturating at the int range, NaN 0).
#pragma once

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Variable/Variable_BuiltIn.h"

// Defines a built-in whose body need not read every parameter.
#define MODEL_BUILTIN(name)                                                                             \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

namespace modelargs {

// Argument i read with the Number reader, rounded.
inline int RoundArg(const VMValue* args, int i)
{
    return Math_RoundToInt32(Arg_GetReal(args, i));
}

// Argument i read with the Number reader, narrowed to single precision.
inline float FloatArg(const VMValue* args, int i)
{
    return (float)Arg_GetReal(args, i);
}

// Argument i of argc as a number without a kind report (BuiltinValue_Real:
// other kinds read 0), rounded; 0 when missing.
inline int RoundArg(const VMValue* args, int argc, int i)
{
    return i < argc ? Math_RoundToInt32(BuiltinValue_Real(&args[i])) : 0;
}

}  // namespace modelargs
