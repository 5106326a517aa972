// Argument readers of the game-model built-in groups (game, motion,
// instance, resource, tile, interaction, misc). The GameArg_ readers take
// every argument as a real without a check of its kind: reals as they are,
// integers converted, anything else 0. Positions and distances are taken in
// single precision.
#pragma once

#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Variable/Variable_BuiltIn.h"

// Defines a built-in of these groups; a body need not read every parameter.
#define GAME_GROUP_BUILTIN(name)                                                                        \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

inline double GameArg_Real(const VMValue* args, int i)
{
    return BuiltinValue_Real(&args[i]);
}

inline float GameArg_Float(const VMValue* args, int i)
{
    return (float)GameArg_Real(args, i);
}

// Nearest integer, halves to even.
inline int GameArg_Round(const VMValue* args, int i)
{
    return Math_RoundToInt32(GameArg_Real(args, i));
}

// Toward zero.
inline int GameArg_Trunc(const VMValue* args, int i)
{
    return Math_TruncToInt32(GameArg_Real(args, i));
}

// True from 0.5 up.
inline bool GameArg_Flag(const VMValue* args, int i)
{
    return GameArg_Real(args, i) >= 0.5;
}

// The short readers of the game, resource, tile, interaction and misc groups.
namespace gameargs {

// Argument i read with the Number reader (a wrong kind is reported), rounded
// to the nearest integer, halves to even.
inline int RoundArg(const VMValue* args, int i)
{
    return Math_RoundToInt32(Arg_GetReal(args, i));
}

// Argument i read with the Number reader, in single precision.
inline float FloatArg(const VMValue* args, int i)
{
    return (float)Arg_GetReal(args, i);
}

// Argument i of argc as GameArg_Round reads it; 0 when missing.
inline int RoundArg(const VMValue* args, int argc, int i)
{
    return i < argc ? GameArg_Round(args, i) : 0;
}

}  // namespace gameargs
