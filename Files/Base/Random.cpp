/*
 * Keeps 16 state words and an index in g_Base; seeding fills the words and resets the index, and
 * each draw rewrites two words and moves the index one place back.
 */
#include "Base/Random.h"

#include "Base/Base_State.h"

namespace {

constexpr u32 kMask = 0xDA442D20;

}  // namespace

void Random_SetSeed(u32 seed)
{
    g_Base.randomSeed = seed;
    // The seed's own step gives word 0; each later word is the previous word's step shifted right
    // by 16.
    u32 v = seed * 214013u + 2531011u;
    // Arithmetic shift of the signed word, then bit 31 cleared.
    g_Base.randomState[0] = (u32)((s32)v >> 16) & 0x7FFFFFFFu;
    for (int i = 1; i < 16; ++i) g_Base.randomState[i] = (g_Base.randomState[i - 1] * 214013u + 2531011u) >> 16;
    g_Base.randomIndex = 0;
}

u32 Random_GetSeed()
{
    return g_Base.randomSeed;
}

u32 Random_Next()
{
    u32 a = g_Base.randomState[g_Base.randomIndex];
    u32 c = g_Base.randomState[(g_Base.randomIndex + 13) & 15];
    u32 b = a ^ c ^ (a << 16) ^ (c << 15);
    u32 e = g_Base.randomState[(g_Base.randomIndex + 9) & 15];
    e ^= e >> 11;
    u32 f = b ^ e;
    g_Base.randomState[g_Base.randomIndex] = f;
    // Adding 15 modulo 16 steps the index back by one, so 0 becomes 15.
    g_Base.randomIndex = (g_Base.randomIndex + 15) & 15;
    u32 d = g_Base.randomState[g_Base.randomIndex];
    g_Base.randomState[g_Base.randomIndex] = d ^ b ^ f ^ (d << 2) ^ (b << 18) ^ (e << 28) ^ ((f << 5) & kMask);
    return g_Base.randomState[g_Base.randomIndex];
}

double Random_Real(double x)
{
    return (double)Random_Next() * (1.0 / 4294967296.0) * x;
}

u32 Random_Int(int n)
{
    u32 word = Random_Next();
    if (n == 0) return word;
    // Negating in unsigned keeps n = INT_MIN in range, because its magnitude 2147483648 fits a
    // u32.
    u32 range = n < 0 ? (u32)0 - (u32)n : (u32)n;
    return word % range;
}

void Random_GetState(u32 out[16])
{
    for (int i = 0; i < 16; ++i) out[i] = g_Base.randomState[i];
}
