// Render and sampler states, and the drawing colour.
//
// Every piece of fixed render state and the sampling of each texture stage is
// a 32-bit value in the one RenderStateTable. Setters record the wanted value
// and mark it dirty; Graphics::Flush draws what the batch holds under the
// applied states and then RenderStateTable::Apply turns the dirty states into
// GL calls. Values are raw words: enumerations, booleans, colour words (red in
// the low byte) or float bits (fog start and end).
#pragma once

#include "Base/Types.h"

// Render-state ids (0 and the unnamed ids have no effect when applied).
enum RenderStateId : int {
    RS_DepthTest = 1,
    RS_ShadeMode = 3,
    RS_DepthWrite = 4,
    RS_AlphaTest = 5,
    RS_SrcBlend = 6,
    RS_DestBlend = 7,
    RS_CullMode = 8,
    RS_DepthFunc = 9,
    RS_AlphaRef = 10,
    RS_AlphaBlend = 12,
    RS_FogEnable = 13,
    RS_FogColour = 15,
    RS_FogMode = 16,
    RS_FogStart = 17,
    RS_FogEnd = 18,
    RS_Lighting = 21,
    RS_ColourWriteMask = 24,
    RS_StencilEnable = 25,
    RS_StencilFail = 26,
    RS_StencilDepthFail = 27,
    RS_StencilPass = 28,
    RS_StencilFunc = 29,
    RS_StencilRef = 30,
    RS_StencilReadMask = 31,
    RS_StencilWriteMask = 32,
};

constexpr int kRenderStateCount = 33;   // ids 0..32
constexpr int kSamplerSlotCount = 32;   // 8 stages x 4 sampler states
constexpr int kTextureStages = 8;

// Sampler states of a stage (slot = stage * 4 + state).
enum SamplerStateId : int {
    SS_MagFilter = 0,   // 0 linear, 1 nearest
    SS_MinFilter = 1,   // 0 linear, 1 nearest
    SS_AddressU = 2,    // 0 repeat, 1 clamp to edge
    SS_AddressV = 3,    // 0 repeat, 1 clamp to edge
};

class RenderStateTable {
public:
    u64 stateDirty;
    u32 applied[kRenderStateCount];
    u32 wanted[kRenderStateCount];
    u64 samplerDirty;
    u32 samplerApplied[kSamplerSlotCount];
    u32 samplerWanted[kSamplerSlotCount];
    u64 combinedDirty;
    u32 savedStates[kRenderStateCount];
    u32 savedSamplers[kSamplerSlotCount];

    void Init();
    void Set(int id, u32 value);
    void SetSampler(int stage, int state, u32 value);
    void Save();
    void Restore();
    void Apply();
    void ApplyAll();
};

extern RenderStateTable g_RenderStates;

// What applying states recorded for the shader layer and for paired GL calls.
struct GLAppliedState {
    u8 depthTest;
    u8 stencilTest;
    u8 alphaTest;
    u8 lighting;
    u8 fog;
    int alphaRef;
    float fogColour[4];
    float fogStart;
    float fogEnd;
    int cullMode;
    u32 srcBlend;
    u32 destBlend;
    u32 stencilFail;
    u32 stencilDepthFail;
    u32 stencilPass;
    u32 stencilFunc;
    int stencilRef;
    u32 stencilReadMask;
};
extern GLAppliedState g_GLApplied;

// The sampler values of each stage as last applied; the texture layer reads
// them when it binds a texture on the stage.
extern u32 g_StageSamplers[kTextureStages][4];

void GR_RenderState_Set(int id, u32 value);
void GR_SamplerState_Set(int stage, int state, u32 value);
u32 GR_RenderState_Get(int id);
u32 GR_SamplerState_Get(int stage, int state);
void GR_RenderState_ApplyGL(int id, u32 value);
void GR_SamplerState_ApplyGL(int stage, int state, u32 value);
// Writes the wanted values of ids 1..32 (u32 little-endian, 128 bytes) for
// the remote debugger; returns 32.
int GR_RenderState_WriteDebug(u8* out);

// GL values of the mapping tables (value v indexes entry v - 1).
u32 GR_BlendFactorGL(u32 value);     // fallback GL_ZERO
u32 GR_CompareFuncGL(u32 value);     // fallback GL_ALWAYS
u32 GR_StencilOpGL(u32 value);       // fallback GL_KEEP

// Setters behind the drawing and 3D built-ins.
void GR_SetPerspective(bool on);
bool GR_GetPerspective();
void GR_SetHidden(bool on);
bool GR_GetHidden();
void GR_SetLighting(u32 value);
void GR_SetShading(bool smooth);
void GR_SetFog(int enable, u32 colour, int start, int end);
void GR_SetCulling(bool on);
void GR_SetZWriteEnable(u32 value);
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(u32 source, u32 destination);
void GR_SetColourWriteEnable(u32 r, bool g, bool b, bool a);
void GR_SetAlphaTest(u32 value);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(u32 value);
u32 GR_GetAlphaTestRef();
void GR_SetTextureInterpolation(int value);
void GR_SetTextureInterpolationExt(int stage, int value);
void GR_SetTextureRepeat(int value);
void GR_SetTextureRepeatExt(int stage, int value);
bool GR_GetTextureRepeat();
bool GR_GetTextureInterpolation();
void GR_SetTextureBlending(bool on);

// After graphics initialisation and after a display reset.
void GR_ResetRenderStates();

// Drawing state: the colour word (alpha on top), the alpha byte, the 3D
// mode flag and the depth (z) of 2D vertices.
struct DrawState {
    u32 colour;       // default 0xFF000000
    u32 alpha;        // 0..255, default 255
    bool mode3D;
    float depth;      // 0 while 3D mode is off
};
extern DrawState g_DrawState;
// The 3D flag alone (the room's drawing turns it off around its 2D passes).
inline void GR_SetDrawMode3D(bool on) { g_DrawState.mode3D = on; }

u32 GR_MakeColour(int r, int g, int b);
void GR_SetDrawColour(u32 colour);
void GR_SetDrawAlpha(float alpha);
u32 GR_GetDrawColour();
float GR_GetDrawAlpha();
u32 GR_AlphaToByte(float alpha);
u32 GR_ColourWithAlpha(u32 colour, u32 alpha);
u32 GR_MergeColour(u32 colour1, u32 colour2, float amount);
inline bool GR_Is3DMode() { return g_DrawState.mode3D; }
// The depth given to 2D vertices from now on: clamped to -16000..16000 in 3D
// mode, 0 otherwise.
void GR_SetDepth(float depth);
inline float GR_GetDepth() { return g_DrawState.depth; }
