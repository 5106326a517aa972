/*
 * Random integer draws and the single-precision angle and direction helpers behind the maths
 * built-ins, built on Random_Next and the truncation helpers.
 */
#include "Base/MathHelpers.h"

#include <algorithm>

#include "Base/Random.h"

namespace {

// The 63-bit draw of the integer random built-ins: two words, w1 then w2.
u64 Draw63()
{
    u32 w1 = Random_Next();
    u32 w2 = Random_Next();
    return (u64)(w2 & 0x7FFFFFFFu) << 32 | w1;
}

// sign(n) * (r mod |n|); 0 for n = 0.
s64 DrawBelow(s64 n)
{
    // Both words are drawn before the zero check, so n = 0 still advances the generator; unsigned
    // negation keeps INT64_MIN's magnitude, e.g. n = -3, r = 7 gives -1.
    u64 r = Draw63();
    if (n == 0) return 0;
    u64 magnitude = n < 0 ? (u64)0 - (u64)n : (u64)n;
    s64 m = (s64)(r % magnitude);
    return n < 0 ? -m : m;
}

inline double SnapToInteger(float v)
{
    float whole;
    // modf's fraction shares v's sign, so only values just past an integer, away from zero, snap:
    // 3.00004 gives 3, 2.99995 stays.
    float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? (double)whole : (double)v;
}

}  // namespace

s64 Math_IRandom(double x)
{
    // x = 2.5 truncates 3.5 to 3, giving 0 to 2.
    return DrawBelow(Math_TruncToInt64(x >= 0 ? x + 1 : x - 1));
}

s64 Math_IRandomRange(double a, double b)
{
    s64 n = Math_TruncToInt64(std::fabs(b - a) + 1);
    s64 base = Math_TruncToInt64(a < b ? a : b);
    // Unsigned addition wraps instead of overflowing; a = 5, b = 2 gives n = 4, base 2, so 2 to 5.
    return (s64)((u64)base + (u64)DrawBelow(n));
}

double Math_Median(double* values, int count)
{
    if (count <= 0) return 0.0;
    auto less = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    std::nth_element(values, values + count / 2, values + count, less);
    return values[count / 2];
}

double Math_PointDirection(double x1, double y1, double x2, double y2)
{
    float dx = (float)x2 - (float)x1;
    float dy = (float)y2 - (float)y1;
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0;
        if (dy < 0.0f) return 90.0;
        return 0.0;
    }
    float a = std::atan2(dy, dx) * 180.0f / MATH_PI_F;
    return a <= 0.0f ? (double)(0.0f - a) : (double)(360.0f - a);
}

double Math_LengthDirX(double len, double dir)
{
    return SnapToInteger((float)len * std::cos(Math_DegToRadF((float)dir)));
}

double Math_LengthDirY(double len, double dir)
{
    return SnapToInteger((float)len * std::sin(Math_DegToRadF(-(float)dir)));
}

double Math_AngleDifference(double a, double b)
{
    float d = (float)a - (float)b;
    // a = 10, b = 350: d = -340, plus 540 is 200, minus 180 gives 20.
    return (double)(std::fmod(std::fmod(d, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

u32 Math_ClockSeed(s64 t)
{
    u32 lo = (u32)t;
    u32 hi = (u32)((u64)t >> 32);
    return ((lo << 16) | (lo >> 16)) ^ (lo + hi);
}
