// Number helpers behind the maths built-ins: safe conversions of reals to
// integers, the single-precision trigonometry with its snap to zero, random
// integer draws, and the 2D direction helpers.
#pragma once

#include <cmath>

#include "Base/Types.h"

// Pi in single precision; as a real 3.1415927410125732.
constexpr float MATH_PI_F = 3.1415927f;
constexpr double MATH_PI_AS_REAL = (double)MATH_PI_F;

// Truncation toward zero to 64 bits, saturating; NaN gives 0.
inline s64 Math_TruncToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (s64)d;
}

// Truncation toward zero to 32 bits, saturating; NaN gives 0.
inline s32 Math_TruncToInt32(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return (s32)d;
}

// Nearest integer, ties to even, to 32 bits, saturating; NaN gives 0.
inline s32 Math_RoundToInt32(double d)
{
    return Math_TruncToInt32(std::nearbyint(d));
}

// A single-precision result widened back, with magnitudes below 1e-5 made
// exactly 0 (the trigonometric built-ins).
inline double Math_Snap(float f)
{
    return std::fabs((double)f) < 1e-5 ? 0.0 : (double)f;
}

inline float Math_RadToDegF(float r)
{
    return r * 180.0f / MATH_PI_F;
}

inline float Math_DegToRadF(float d)
{
    return d * MATH_PI_F / 180.0f;
}

// irandom(x): an integer from 0 to x inclusive, toward zero (x + 1 or x - 1
// truncated gives the range n). Two generator words w1, w2 make the 63-bit
// draw r = (w2 & 0x7FFFFFFF) * 2^32 + w1; the result is sign(n) * (r mod |n|).
s64 Math_IRandom(double x);

// irandom_range(a, b): min(a, b) truncated plus a draw over abs(b - a) + 1.
s64 Math_IRandomRange(double a, double b);

// The middle of count values, sorted ascending, at position count / 2 (the
// upper middle for an even count); reorders values. NaNs sort last.
double Math_Median(double* values, int count);

// Degrees counter-clockwise from (x1, y1) to (x2, y2) with y pointing down,
// in single precision, 0 to below 360.
double Math_PointDirection(double x1, double y1, double x2, double y2);

// len along dir degrees, in single precision; a result within 0.0001 of its
// integer part (toward zero) becomes that integer.
double Math_LengthDirX(double len, double dir);
double Math_LengthDirY(double len, double dir);

// The signed difference a - b of two angles in degrees, -180 to below 180.
double Math_AngleDifference(double a, double b);

// The seed randomize derives from the absolute microsecond clock t.
u32 Math_ClockSeed(s64 t);
