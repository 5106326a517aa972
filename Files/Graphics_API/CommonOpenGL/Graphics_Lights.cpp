/*
 * Keeps the single light record g_Lights in two forms: the module arrays and the shader arrays.
 * The built-in entry points (DefineDirectional, DefinePointLight, SetEnabled) reject indices
 * outside 0..7 and fill the shader copy. They then call the module functions, which wrap the index
 * with a mask and write the module arrays. Enable rebuilds the counts from the mask each time, so
 * the module's counts always match the bits.
 */
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"

#include <cmath>

// Same value GR_Light_Reset assigns: black ambient with a fourth component of 1, zeroed lights and
// counts, highestEnabled -1, and the shader part with its member defaults.
GRLightModule g_Lights = {{0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {}, {}, 0, 0, 0, -1, 0, {}};

namespace {

// kLightCount is 8, so the mask is 7 and indices wrap: 9 becomes 1 and -1 becomes 7.
constexpr int kLightIndexMask = kLightCount - 1;

// Red, green and blue of a colour word as 0..1, and 1.
void ColourFloats(float* out, u32 colour)
{
    // Red is the low byte and the top byte is ignored: 0x0000FF80 gives about (0.502, 1, 0, 1).
    out[0] = (float)(colour & 0xFF) / 255.0f;
    out[1] = (float)((colour >> 8) & 0xFF) / 255.0f;
    out[2] = (float)((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void Set4(float* out, float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

}  // namespace

void GR_Light_Reset()
{
    g_Lights = GRLightModule{{0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {}, {}, 0, 0, 0, -1, 0, {}};
}

void GR_Light_SetAmbient(u32 colour)
{
    ColourFloats(g_Lights.ambient, colour);
}

void GR_Light_DefineDirection(int index, u32 colour, float dx, float dy, float dz)
{
    int i = index & kLightIndexMask;
    ColourFloats(g_Lights.colour[i], colour);
    Set4(g_Lights.vector[i], dx, dy, dz, 0.0f);
    g_Lights.range[i] = kDirectionalLightRange;
    g_Lights.kind[i] = LK_Directional;
}

void GR_Light_DefinePoint(int index, u32 colour, float x, float y, float z, float range)
{
    int i = index & kLightIndexMask;
    ColourFloats(g_Lights.colour[i], colour);
    Set4(g_Lights.vector[i], x, y, z, 1.0f);
    // A range of 0 or below becomes 0.001.
    g_Lights.range[i] = range > 0.0f ? range : kPointLightMinRange;
    g_Lights.kind[i] = LK_Point;
}

void GR_Light_Enable(int index, bool on)
{
    GRLightModule& l = g_Lights;
    u32 bit = 1u << (index & kLightIndexMask);
    l.enableMask = on ? (l.enableMask | bit) : (l.enableMask & ~bit);
    // Counts are rebuilt from scratch, so enabling a light twice cannot count it twice. For
    // example, point lights 0 and 3 plus directional light 2 give pointCount 2, directionalCount
    // 1, highestEnabled 3 and lightCount 2.
    l.directionalCount = l.pointCount = 0;
    l.highestEnabled = -1;
    for (int i = 0; i < kLightCount; ++i) {
        if ((l.enableMask & (1u << i)) == 0) continue;
        l.highestEnabled = i;
        if (l.kind[i] == LK_Point) l.pointCount++;
        else l.directionalCount++;
    }
    l.lightCount = l.pointCount > l.directionalCount ? l.pointCount : l.directionalCount;
}

void GR_Light_UpdateTransforms() {}

bool GR_Light_IndexValid(int index)
{
    return index >= 0 && index < kLightCount;
}

void GR_Light_DefineAmbientWord(u32 colour)
{
    g_Lights.shader.ambient = colour;
    GR_Light_SetAmbient(colour);
}

void GR_Light_DefineDirectional(int index, float dx, float dy, float dz, u32 colour)
{
    if (!GR_Light_IndexValid(index)) return;
    // For (3, 0, 4) the length is 5, giving (0.6, 0, 0.8). The shader direction is then (-0.6, 0,
    // -0.8, 1).
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
        dz /= length;
    } else {
        dx = dy = dz = 0.0f;
    }
    GRShaderLights& s = g_Lights.shader;
    Set4(s.posRange[index], 0.0f, 0.0f, 0.0f, 0.0f);
    // Negating a zero would give -0: the direction of length 0 stays +0.
    Set4(s.direction[index], 0.0f - dx, 0.0f - dy, 0.0f - dz, 1.0f);
    ColourFloats(s.colour[index], colour);
    GR_Light_DefineDirection(index, colour | 0xFF000000u, dx, dy, dz);
}

void GR_Light_DefinePointLight(int index, float x, float y, float z, float range, u32 colour)
{
    if (!GR_Light_IndexValid(index)) return;
    GRShaderLights& s = g_Lights.shader;
    Set4(s.direction[index], 0.0f, 0.0f, 0.0f, 0.0f);
    // The range goes in unclamped here; only GR_Light_DefinePoint clamps it.
    Set4(s.posRange[index], x, y, z, range);
    ColourFloats(s.colour[index], colour);
    GR_Light_DefinePoint(index, colour | 0xFF000000u, x, y, z, range);
}

void GR_Light_SetEnabled(int index, bool on)
{
    if (!GR_Light_IndexValid(index)) return;
    g_Lights.shader.enabled[index] = on ? 1.0f : 0.0f;
    GR_Light_Enable(index, on);
}
