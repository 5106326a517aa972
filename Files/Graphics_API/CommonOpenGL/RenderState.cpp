/*
 * Keeps every fixed render state and every texture-stage sampler state as a 32-bit word in
 * g_RenderStates, with a wanted copy, an applied copy and a dirty bit per entry. The GR_ setters
 * only change wanted words through Set and SetSampler. Apply later walks the dirty bits in
 * ascending id order and turns each one into GL calls through GR_RenderState_ApplyGL or
 * GR_SamplerState_ApplyGL, which also mirror values into g_GLApplied and g_StageSamplers. s_extras
 * keeps the caller-level settings (fog, hidden, perspective, per-stage filter and repeat bytes) so
 * GR_ResetRenderStates can replay them. The drawing colour, alpha and depth live separately in
 * g_DrawState.
 */
#include "Graphics_API/CommonOpenGL/RenderState.h"

#include <cmath>
#include <cstring>

#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

RenderStateTable g_RenderStates;
// Field order follows GLAppliedState: five flags, alphaRef, fog colour, fog start and end, cull
// mode, then the GL enums. The cached blend pair therefore starts as GL_ONE, GL_ZERO, and the
// stencil function as GL_ALWAYS with reference 0 and a full read mask.
GLAppliedState g_GLApplied = {
    0, 0, 0, 0, 0, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0,
    GL_ONE, GL_ZERO, GL_KEEP, GL_KEEP, GL_KEEP, GL_ALWAYS, 0, 0xFFFFFFFFu,
};
u32 g_StageSamplers[kTextureStages][4];
DrawState g_DrawState = {0xFF000000u, 255, false, 0.0f};

namespace {

// Reinterprets a float's bits as a word through memcpy, which lets float values such as fog start
// and end sit in the u32 table without breaking aliasing rules; BitsFloat is the reverse.
u32 FloatBits(float f)
{
    u32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(u32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Start values that Init copies into both halves of the table, in table encoding. Traced through
// the mapping tables, source blend 5 becomes GL_SRC_ALPHA, destination 6 GL_ONE_MINUS_SRC_ALPHA,
// depth function 4 GL_LEQUAL, stencil function 8 GL_ALWAYS and stencil operations 1 GL_KEEP.
const u32 kDefaults[kRenderStateCount] = {
    0,            // 0: not used
    0,            // 1 depth test
    3,            // 2
    2,            // 3 shade mode
    1,            // 4 depth write
    0,            // 5 alpha test
    5,            // 6 source blend
    6,            // 7 destination blend
    0,            // 8 cull mode
    4,            // 9 depth function
    0,            // 10 alpha reference
    5,            // 11
    1,            // 12 alpha blend
    0,            // 13 fog enable
    0,            // 14
    0,            // 15 fog colour
    1,            // 16 fog mode
    0,            // 17 fog start
    0x3F800000u,  // 18 fog end (1.0f)
    0, 0, 0, 0,   // 19, 20, 21 lighting, 22
    3,            // 23
    0xF,          // 24 colour write mask
    0,            // 25 stencil enable
    1, 1, 1,      // 26..28 stencil operations
    8,            // 29 stencil function
    0,            // 30 stencil reference
    0xFFFFFFFFu,  // 31 stencil read mask
    0xFFFFFFFFu,  // 32 stencil write mask
};

// Indexed by table value minus one; values 12 to 17 map to GL_ZERO, the same as the out-of-range
// fallback.
const GLenum kBlendFactors[17] = {
    GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO,
};
const GLenum kCompareFuncs[8] = {
    GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};
const GLenum kStencilOps[8] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR,
};

// Settings kept beside the table: fog as given to GR_SetFog, the hidden and
// perspective flags, and per stage the interpolation and repeat bytes.
struct StateExtras {
    bool fogEnable;
    u32 fogColour;
    float fogStart;
    float fogEnd;
    bool hidden;
    bool perspective;
    u8 interpolation[kTextureStages];
    u8 repeat[kTextureStages];
};
StateExtras s_extras = {false, 0, 0.0f, 1.0f, true, true, {1, 1, 1, 1, 1, 1, 1, 1}, {0}};

}  // namespace

// Value 0 and anything above the table size take the fallback instead of reading outside the
// array.
u32 GR_BlendFactorGL(u32 value)
{
    return (value >= 1 && value <= 17) ? kBlendFactors[value - 1] : GL_ZERO;
}

u32 GR_CompareFuncGL(u32 value)
{
    return (value >= 1 && value <= 8) ? kCompareFuncs[value - 1] : GL_ALWAYS;
}

u32 GR_StencilOpGL(u32 value)
{
    return (value >= 1 && value <= 8) ? kStencilOps[value - 1] : GL_KEEP;
}

// ---- The table ----

void RenderStateTable::Init()
{
    // Id 0 is skipped and keeps the zero the global starts with. Every state is then marked dirty
    // so the first Apply sends all of them to GL, whatever GL currently holds; sampler dirty bits
    // are left as they were.
    for (int id = 1; id < kRenderStateCount; ++id) applied[id] = kDefaults[id];
    std::memcpy(wanted, applied, sizeof wanted);
    std::memset(samplerApplied, 0, sizeof samplerApplied);
    std::memset(samplerWanted, 0, sizeof samplerWanted);
    stateDirty = ~0ull;
    combinedDirty = stateDirty | samplerDirty;
    // The setter extras return to their defaults too: filtering on, repeat off, fog off with range
    // 0 to 1, hidden and perspective on.
    for (int s = 0; s < kTextureStages; ++s) {
        s_extras.interpolation[s] = 1;
        s_extras.repeat[s] = 0;
    }
    s_extras.fogEnable = false;
    s_extras.fogColour = 0;
    s_extras.fogStart = 0.0f;
    s_extras.fogEnd = 1.0f;
    s_extras.hidden = true;
    s_extras.perspective = true;
}

void RenderStateTable::Set(int id, u32 value)
{
    // Only a real change of the wanted word touches the dirty bits. If the new value equals the
    // applied one the bit is cleared, so setting depth test from 1 to 0 and back to 1 before Apply
    // leaves no GL call. Ids outside 0..32 are ignored, and 33 ids fit the 64-bit mask.
    if (id < 0 || id >= kRenderStateCount || wanted[id] == value) return;
    wanted[id] = value;
    u64 bit = 1ull << id;
    if (applied[id] != value) stateDirty |= bit;
    else stateDirty &= ~bit;
    combinedDirty = stateDirty | samplerDirty;
}

void RenderStateTable::SetSampler(int stage, int state, u32 value)
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state > 3) return;
    // Slots pack four states per stage: stage 2 with SS_AddressU (2) is slot 10, bit 10 of
    // samplerDirty.
    int slot = stage * 4 + state;
    if (samplerWanted[slot] == value) return;
    samplerWanted[slot] = value;
    u64 bit = 1ull << slot;
    if (samplerApplied[slot] != value) samplerDirty |= bit;
    else samplerDirty &= ~bit;
    combinedDirty = stateDirty | samplerDirty;
}

void RenderStateTable::Save()
{
    // Saves the wanted values, not the applied ones, so Restore brings back what was requested
    // even if Apply never ran in between.
    std::memcpy(savedStates, wanted, sizeof savedStates);
    std::memcpy(savedSamplers, samplerWanted, sizeof savedSamplers);
}

void RenderStateTable::Restore()
{
    // Goes through Set and SetSampler, so only entries that differ from the current wanted values
    // become dirty; slot >> 2 and slot & 3 undo the stage * 4 + state packing.
    for (int id = 0; id < kRenderStateCount; ++id) Set(id, savedStates[id]);
    for (int slot = 0; slot < kSamplerSlotCount; ++slot) SetSampler(slot >> 2, slot & 3, savedSamplers[slot]);
}

void RenderStateTable::Apply()
{
    // Visits dirty ids from lowest to highest: ctz gives the lowest set bit and mask & (mask - 1)
    // clears it. Paired calls such as glBlendFunc use the cached other half, so each id can be
    // applied alone. The applied copy is updated so that later Sets compare against what GL now
    // has.
    u64 mask = stateDirty & ((1ull << kRenderStateCount) - 1);
    while (mask != 0) {
        int id = __builtin_ctzll(mask);
        mask &= mask - 1;
        GR_RenderState_ApplyGL(id, wanted[id]);
        applied[id] = wanted[id];
    }
    stateDirty = 0;
    // Only the 32 sampler slots are considered.
    u64 samplers = samplerDirty & 0xFFFFFFFFull;
    while (samplers != 0) {
        int slot = __builtin_ctzll(samplers);
        samplers &= samplers - 1;
        GR_SamplerState_ApplyGL(slot >> 2, slot & 3, samplerWanted[slot]);
        samplerApplied[slot] = samplerWanted[slot];
    }
    samplerDirty = 0;
    combinedDirty = 0;
}

void RenderStateTable::ApplyAll()
{
    // Forces a resend of every render state regardless of the applied copies, for
    // GR_ResetRenderStates. The sampler bits set here cover slots 0 to 9 plus any already dirty.
    stateDirty = ~0ull;
    samplerDirty |= 0x3FF;
    combinedDirty = ~0ull;
    Apply();
}

// ---- GL mapping ----

void GR_RenderState_ApplyGL(int id, u32 value)
{
    // Entries with no GL switch of their own (alpha test, alpha reference, fog, lighting) are only
    // recorded in g_GLApplied. ShadeMode, FogMode and unnamed ids fall to default and change
    // nothing here.
    GLAppliedState& s = g_GLApplied;
    switch (id) {
    case RS_DepthTest:
        if (value != 0) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        s.depthTest = value != 0;
        break;
    case RS_DepthWrite:
        glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
        break;
    case RS_AlphaTest:
        s.alphaTest = value != 0;
        break;
    case RS_SrcBlend:
        s.srcBlend = GR_BlendFactorGL(value);
        glBlendFunc(s.srcBlend, s.destBlend);
        break;
    case RS_DestBlend:
        s.destBlend = GR_BlendFactorGL(value);
        glBlendFunc(s.srcBlend, s.destBlend);
        break;
    case RS_CullMode:
        s.cullMode = (int)value;
        // Modes 2 and 1 select opposite front-face windings, and the choice is swapped again when
        // g_RenderTargetFlip is 1. So mode 2 gives GL_CCW normally and GL_CW when flipped. Any
        // other value disables culling.
        if (value == 2) {
            glEnable(GL_CULL_FACE);
            glFrontFace(g_RenderTargetFlip == 1 ? GL_CW : GL_CCW);
        } else if (value == 1) {
            glEnable(GL_CULL_FACE);
            glFrontFace(g_RenderTargetFlip == 1 ? GL_CCW : GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case RS_DepthFunc:
        glDepthFunc(GR_CompareFuncGL(value));
        break;
    case RS_AlphaRef:
        s.alphaRef = (int)value;
        break;
    case RS_AlphaBlend:
        if (value != 0) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        break;
    case RS_FogEnable:
        s.fog = value != 0;
        break;
    case RS_FogColour:
        // Colour words hold red in the low byte, and each byte is scaled by 1/255: 0x00FF8000
        // gives red 0, green 0.502, blue 1. Alpha is forced to 1.
        s.fogColour[0] = (float)(value & 0xFF) * 0.003921569f;
        s.fogColour[1] = (float)((value >> 8) & 0xFF) * 0.003921569f;
        s.fogColour[2] = (float)((value >> 16) & 0xFF) * 0.003921569f;
        s.fogColour[3] = 1.0f;
        break;
    case RS_FogStart:
        s.fogStart = BitsFloat(value);
        break;
    case RS_FogEnd:
        s.fogEnd = BitsFloat(value);
        break;
    case RS_Lighting:
        s.lighting = value != 0;
        break;
    case RS_ColourWriteMask:
        glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
    case RS_StencilEnable:
        if (value != 0) glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
        s.stencilTest = value != 0;
        break;
    case RS_StencilFail:
    case RS_StencilDepthFail:
    case RS_StencilPass: {
        // The three stencil operations share one glStencilOp call, so the two cached operations
        // are sent unchanged alongside the new one.
        u32 op = GR_StencilOpGL(value);
        if (id == RS_StencilFail) s.stencilFail = op;
        else if (id == RS_StencilDepthFail) s.stencilDepthFail = op;
        else s.stencilPass = op;
        glStencilOp(s.stencilFail, s.stencilDepthFail, s.stencilPass);
        break;
    }
    case RS_StencilFunc:
        // Function, reference and read mask likewise share glStencilFunc through their cached
        // values.
        s.stencilFunc = GR_CompareFuncGL(value);
        glStencilFunc(s.stencilFunc, s.stencilRef, s.stencilReadMask);
        break;
    case RS_StencilRef:
        s.stencilRef = (int)value;
        glStencilFunc(s.stencilFunc, s.stencilRef, s.stencilReadMask);
        break;
    case RS_StencilReadMask:
        s.stencilReadMask = value;
        glStencilFunc(s.stencilFunc, s.stencilRef, s.stencilReadMask);
        break;
    case RS_StencilWriteMask:
        glStencilMask(value);
        break;
    default:
        break;
    }
}

void GR_SamplerState_ApplyGL(int stage, int state, u32 value)
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state > 3) return;
    // Recorded first so that g_StageSamplers already holds the new value when ApplyStageSampler
    // runs.
    g_StageSamplers[stage][state] = value;
    ApplyStageSampler(stage);
}

void GR_RenderState_Set(int id, u32 value)
{
    g_RenderStates.Set(id, value);
}

void GR_SamplerState_Set(int stage, int state, u32 value)
{
    g_RenderStates.SetSampler(stage, state, value);
}

u32 GR_RenderState_Get(int id)
{
    // Returns the wanted value, which may not have reached GL yet; an invalid id reads as 0.
    if (id < 0 || id >= kRenderStateCount) return 0;
    return g_RenderStates.wanted[id];
}

u32 GR_SamplerState_Get(int stage, int state)
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state > 3) return 0;
    return g_RenderStates.samplerWanted[stage * 4 + state];
}

int GR_RenderState_WriteDebug(u8* out)
{
    // Bytes are written low first by shifts, so the output is little-endian on any host; out needs
    // 128 bytes for ids 1..32.
    for (int id = 1; id < kRenderStateCount; ++id) {
        u32 v = g_RenderStates.wanted[id];
        u8* p = out + (id - 1) * 4;
        p[0] = (u8)v;
        p[1] = (u8)(v >> 8);
        p[2] = (u8)(v >> 16);
        p[3] = (u8)(v >> 24);
    }
    return 32;
}

// ---- Setters ----

void GR_SetPerspective(bool on) { s_extras.perspective = on; }
bool GR_GetPerspective() { return s_extras.perspective; }

void GR_SetHidden(bool on)
{
    s_extras.hidden = on;
    // Depth testing is requested only while 3D mode is on and the hidden flag is set. With 3D off,
    // the flag is still kept in s_extras, but the depth test goes to 0.
    GR_RenderState_Set(RS_DepthTest, (g_DrawState.mode3D && on) ? 1 : 0);
}

bool GR_GetHidden() { return s_extras.hidden; }

void GR_SetLighting(u32 value) { GR_RenderState_Set(RS_Lighting, value); }

// Table value 2 means smooth and 1 flat; ShadeMode has no case in GR_RenderState_ApplyGL.
void GR_SetShading(bool smooth) { GR_RenderState_Set(RS_ShadeMode, smooth ? 2 : 1); }

void GR_SetFog(int enable, u32 colour, int start, int end)
{
    // The fog colour is stored opaque and the integer range as float bits, so start 10 becomes the
    // bits of 10.0f. The arguments are kept in s_extras for GR_ResetRenderStates to replay.
    // Disabling fog only clears the enable state and leaves mode, colour and range as last set.
    u32 opaque = colour | 0xFF000000u;
    s_extras.fogEnable = enable != 0;
    s_extras.fogColour = opaque;
    s_extras.fogStart = (float)start;
    s_extras.fogEnd = (float)end;
    if (enable == 0) {
        GR_RenderState_Set(RS_FogEnable, 0);
        return;
    }
    GR_RenderState_Set(RS_FogEnable, 1);
    GR_RenderState_Set(RS_FogMode, 3);
    GR_RenderState_Set(RS_FogColour, opaque);
    GR_RenderState_Set(RS_FogStart, FloatBits((float)start));
    GR_RenderState_Set(RS_FogEnd, FloatBits((float)end));
}

void GR_SetCulling(bool on) { GR_RenderState_Set(RS_CullMode, on ? 2 : 0); }

void GR_SetZWriteEnable(u32 value) { GR_RenderState_Set(RS_DepthWrite, value); }

void GR_SetBlendMode(int mode)
{
    // Pairs of table blend values, traced through GR_BlendFactorGL. Mode 0 is GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_ALPHA; mode 1 is GL_SRC_ALPHA, GL_ONE; mode 2 is GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_COLOR; mode 3 is GL_ZERO, GL_ONE_MINUS_SRC_COLOR. Modes outside 0..3 use
    // mode 0.
    static const u32 kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    if (mode < 0 || mode > 3) mode = 0;
    GR_RenderState_Set(RS_SrcBlend, kModes[mode][0]);
    GR_RenderState_Set(RS_DestBlend, kModes[mode][1]);
}

void GR_SetBlendModeExt(u32 source, u32 destination)
{
    GR_RenderState_Set(RS_SrcBlend, source);
    GR_RenderState_Set(RS_DestBlend, destination);
}

void GR_SetColourWriteEnable(u32 r, bool g, bool b, bool a)
{
    // Bit 0 is red, 1 green, 2 blue and 3 alpha, matching the mask that GR_RenderState_ApplyGL
    // passes to glColorMask; r is used as given for bit 0.
    GR_RenderState_Set(RS_ColourWriteMask, r | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u));
}

void GR_SetAlphaTest(u32 value)
{
    // Calls made before graphics initialisation are dropped rather than queued.
    if (!g_GraphicsDevice.initialised) return;
    GR_RenderState_Set(RS_AlphaTest, value);
}

bool GR_GetAlphaTest() { return g_RenderStates.wanted[RS_AlphaTest] != 0; }
void GR_SetAlphaTestRef(u32 value) { GR_RenderState_Set(RS_AlphaRef, value); }
u32 GR_GetAlphaTestRef() { return g_RenderStates.wanted[RS_AlphaRef]; }

namespace {

void SetStageInterpolation(int stage, u8 byte, bool linear)
{
    s_extras.interpolation[stage] = byte;
    // Sampler value 0 is linear and 1 nearest. s_extras keeps the caller's raw byte, while the
    // sampler only sees whether it is nonzero.
    GR_SamplerState_Set(stage, SS_MagFilter, linear ? 0 : 1);
    GR_SamplerState_Set(stage, SS_MinFilter, linear ? 0 : 1);
}

void SetStageRepeat(int stage, u8 byte, bool repeat)
{
    s_extras.repeat[stage] = byte;
    // Value 0 means repeat and 1 clamp to edge, set the same for U and V.
    GR_SamplerState_Set(stage, SS_AddressU, repeat ? 0 : 1);
    GR_SamplerState_Set(stage, SS_AddressV, repeat ? 0 : 1);
}

}  // namespace

void GR_SetTextureInterpolation(int value)
{
    // Only bit 0 of value matters, and every stage gets the same setting.
    bool on = (value & 1) != 0;
    for (int s = 0; s < kTextureStages; ++s) SetStageInterpolation(s, on ? 1 : 0, on);
}

void GR_SetTextureInterpolationExt(int stage, int value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    SetStageInterpolation(stage, (u8)value, value != 0);
}

void GR_SetTextureRepeat(int value)
{
    bool on = (value & 1) != 0;
    for (int s = 0; s < kTextureStages; ++s) SetStageRepeat(s, on ? 1 : 0, on);
}

void GR_SetTextureRepeatExt(int stage, int value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    SetStageRepeat(stage, (u8)value, value != 0);
}

// Both getters report stage 0 only, so an Ext setting made on another stage is not reflected.
bool GR_GetTextureRepeat() { return s_extras.repeat[0] != 0; }
bool GR_GetTextureInterpolation() { return s_extras.interpolation[0] != 0; }

void GR_SetTextureBlending(bool)
{
    Graphics::Flush();
}

void GR_ResetRenderStates()
{
    // Rebuilds the full state after initialisation or a display reset. It replays the kept
    // settings through the setters, then ApplyAll sends every render state, not only the changed
    // ones. Depth test again needs both 3D mode and the hidden flag. Repeat replays stage 0's byte
    // to all stages, where only its bit 0 counts.
    if (!g_GraphicsDevice.initialised) return;
    g_VertexBatch.textureStage = 0;
    GR_RenderState_Set(RS_AlphaBlend, 1);
    GR_RenderState_Set(RS_DepthTest, (g_DrawState.mode3D && s_extras.hidden) ? 1 : 0);
    GR_SetFog(s_extras.fogEnable ? 1 : 0, s_extras.fogColour, (int)s_extras.fogStart, (int)s_extras.fogEnd);
    SetTextureStage(0, nullptr);
    GR_SetTextureInterpolation(g_GraphicsDevice.interpolationOption ? 1 : 0);
    Graphics::Flush();
    GR_SetTextureRepeat(s_extras.repeat[0]);
    g_RenderStates.ApplyAll();
}

// ---- Drawing colour ----

u32 GR_MakeColour(int r, int g, int b)
{
    return ((u32)r & 0xFF) | ((u32)g & 0xFF) << 8 | ((u32)b & 0xFF) << 16;
}

u32 GR_AlphaToByte(float alpha)
{
    // The negated test also sends NaN to 0. Values above 1 clamp, and the product is truncated, so
    // 0.5 gives 127.
    if (!(alpha > 0.0f)) return 0;
    if (alpha > 1.0f) alpha = 1.0f;
    return (u32)(alpha * 255.0f);
}

u32 GR_ColourWithAlpha(u32 colour, u32 alpha)
{
    return (colour & 0xFFFFFF) | alpha << 24;
}

void GR_SetDrawColour(u32 colour)
{
    // The RGB part comes from colour and the top byte is the current alpha, so changing the colour
    // never changes the alpha.
    g_DrawState.colour = (colour & 0xFFFFFF) | g_DrawState.alpha << 24;
}

void GR_SetDrawAlpha(float alpha)
{
    g_DrawState.alpha = GR_AlphaToByte(alpha);
    g_DrawState.colour = GR_ColourWithAlpha(g_DrawState.colour, g_DrawState.alpha);
}

u32 GR_GetDrawColour() { return g_DrawState.colour; }

void GR_SetDepth(float depth)
{
    // Outside 3D mode the depth is always 0, whatever is passed.
    if (!g_DrawState.mode3D) depth = 0.0f;
    else if (depth < -16000.0f) depth = -16000.0f;
    else if (depth > 16000.0f) depth = 16000.0f;
    g_DrawState.depth = depth;
}
float GR_GetDrawAlpha() { return (float)g_DrawState.alpha / 255.0f; }

u32 GR_MergeColour(u32 colour1, u32 colour2, float amount)
{
    u32 result = 0;
    // Interpolates red, green and blue separately and rounds with lrint; alpha is not merged and
    // comes out 0. For example, 0x000000 to 0x0000FF at 0.5 gives red 127.5, rounded to 128.
    // Amounts outside 0..1 extrapolate, and & 0xFF keeps only the low byte: 0 to 200 at 2.0 gives
    // 400, stored as 144.
    for (int shift = 0; shift <= 16; shift += 8) {
        float c1 = (float)((colour1 >> shift) & 0xFF);
        float c2 = (float)((colour2 >> shift) & 0xFF);
        long c = std::lrint(c1 + (c2 - c1) * amount);
        result |= ((u32)c & 0xFF) << shift;
    }
    return result;
}
