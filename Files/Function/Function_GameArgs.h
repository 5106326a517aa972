// Argument readers of the game group's motion, collision and instance
// members. Every argument is read as a real without a check of its kind:
// reals as they are, integers converted, anything else 0. Positions and
// distances are taken in single precision.
#pragma once

#include "Base/MathHelpers.h"
#include "Code/VMValue.h"

inline double GameArg_Real(const VMValue* args, int i)
{
    switch (args[i].Kind()) {
    case VALUE_REAL:
        return args[i].real;
    case VALUE_INT32:
        return args[i].v32;
    case VALUE_INT64:
        return (double)args[i].v64;
    default:
        return 0;
    }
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
