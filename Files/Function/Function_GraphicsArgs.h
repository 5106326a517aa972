// Argument readers of the graphics group's built-ins. Arguments are taken as
// numbers without a check of their kind (reals as they are, whole numbers
// converted, anything else 0), and an argument past the count the call
// carries reads 0: a built-in never reads beyond its arguments.
#pragma once

#include <cmath>

#include "Base/MathHelpers.h"
#include "Function/Function_GameArgs.h"

struct GraphicsArgs {
    const VMValue* args;
    int argc;

    bool Has(int i) const { return i >= 0 && i < argc; }
    double Real(int i) const { return Has(i) ? GameArg_Real(args, i) : 0.0; }
    // f(a): in single precision.
    float F(int i) const { return (float)Real(i); }
    // R(a): in single precision, then to the nearest integer (halves to even).
    int R(int i) const { return Math_RoundToInt32((double)F(i)); }
    // Rd(a): to the nearest integer (halves to even).
    int Rd(int i) const { return Math_RoundToInt32(Real(i)); }
    s64 Rd64(int i) const { return Math_TruncToInt64(std::nearbyint(Real(i))); }
    // T(a): toward zero.
    int T(int i) const { return Math_TruncToInt32(Real(i)); }
    s64 T64(int i) const { return Math_TruncToInt64(Real(i)); }
    // B(a): from 0.5 up; Bx(a): above 0.5 (in single precision).
    bool B(int i) const { return F(i) >= 0.5f; }
    bool Bx(int i) const { return F(i) > 0.5f; }
    // A colour argument: R(a) as a colour word.
    u32 Colour(int i) const { return (u32)R(i); }
};

#define GRAPHICS_BUILTIN(name) GAME_GROUP_BUILTIN(name)
