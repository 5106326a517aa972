// Render and sampler states: the table, the GL mapping and the setters, and
// the drawing colour.
#include <cstring>

#include "unit/graphics/GraphicsTest.h"

namespace {

// Adds nothing to GraphicsTest, so the TEST_F cases below differ from the plain TEST cases only by
// running under that fixture.
class States : public GraphicsTest {};

// Starts v at 0, so a query that writes nothing reads back as 0 rather than as garbage.
GLint GetInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Copies the float's bit pattern with memcpy, so fog start and end, which are held as u32
// render-state values, compare exactly against the float the setter was given.
u32 Bits(float f)
{
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Each case pairs a mapping function with an input and the GL enum it should give. Blend factor 12
// and 99 give GL_ZERO, compare values 0, 8 and 9 give GL_ALWAYS, and stencil op 9 gives GL_KEEP.
TEST(StateTables, ValuesOutsideTheTablesTakeTheFallbacks)
{
    struct Case {
        u32 (*map)(u32);
        u32 value;
        u32 gl;
    } cases[] = {
        {GR_BlendFactorGL, 0, GL_ZERO},          {GR_BlendFactorGL, 2, GL_ONE},
        {GR_BlendFactorGL, 11, GL_SRC_ALPHA_SATURATE}, {GR_BlendFactorGL, 12, GL_ZERO},
        {GR_BlendFactorGL, 99, GL_ZERO},         {GR_CompareFuncGL, 0, GL_ALWAYS},
        {GR_CompareFuncGL, 2, GL_LESS},          {GR_CompareFuncGL, 8, GL_ALWAYS},
        {GR_CompareFuncGL, 9, GL_ALWAYS},        {GR_StencilOpGL, 3, GL_REPLACE},
        {GR_StencilOpGL, 7, GL_INCR},            {GR_StencilOpGL, 9, GL_KEEP},
    };
    // Streams the input value so that a failing case shows which entry broke.
    for (const Case& c : cases) EXPECT_EQ(c.map(c.value), c.gl) << c.value;
}

TEST_F(States, SettersReachGLAtTheFlush)
{
    // GL reports the stencil reference within the bits of the window's stencil
    // buffer, made when a draw first needs it.
    GR_NeedDepthStencil();
    GR_SetBlendModeExt(2, 9);
    GR_SetColourWriteEnable(1, false, true, false);
    GR_SetZWriteEnable(0);
    GR_RenderState_Set(RS_StencilEnable, 1);
    GR_RenderState_Set(RS_StencilFunc, 3);
    GR_RenderState_Set(RS_StencilRef, 7);
    GR_RenderState_Set(RS_StencilReadMask, 0x0F);
    GR_RenderState_Set(RS_StencilPass, 3);
    GR_RenderState_Set(RS_StencilWriteMask, 0x3);
    GR_RenderState_Set(RS_DepthFunc, 2);
    // The setters above only record their values. GL still holds the earlier blend source until
    // Flush applies the recorded state.
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    Graphics::Flush();
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_DST_COLOR);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Packs the four flags as R=1, G=2, B=4, A=8. The write enable (1, false, true, false) gives 1
    // + 4 = 5.
    EXPECT_EQ(mask[0] + 2 * mask[1] + 4 * mask[2] + 8 * mask[3], 5);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_FALSE(depthMask);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 7);
    EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    // The stencil fail op was never set, so it keeps GL_KEEP.
    EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_KEEP);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0x3);
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LESS);
}

TEST_F(States, SettingTheAppliedValueAgainClearsTheDirtyMark)
{
    GR_SetBlendMode(1);
    // A change from the applied value sets a dirty bit. Setting that value back clears the bit, so
    // nothing is left pending.
    EXPECT_NE(g_RenderStates.combinedDirty, 0u);
    GR_SetBlendMode(0);
    EXPECT_EQ(g_RenderStates.combinedDirty, 0u);
    GR_SetTextureRepeat(1);
    EXPECT_NE(g_RenderStates.samplerDirty, 0u);
    GR_SetTextureRepeat(0);
    // Undoing the sampler change is expected to leave the combined mark at zero as well.
    EXPECT_EQ(g_RenderStates.combinedDirty, 0u);
}

// GR_SetHidden(true) turns the depth test on only when g_DrawState.mode3D is set; outside 3D it
// leaves RS_DepthTest at 0.
TEST_F(States, HiddenSurfaceDependsOn3DMode)
{
    GR_SetHidden(true);
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 0u);
    g_DrawState.mode3D = true;
    GR_SetHidden(true);
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 1u);
    Graphics::Flush();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(g_GLApplied.depthTest);
    GR_SetHidden(false);
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 0u);
}

// Turning fog off keeps the colour, start and end from the earlier call. The stored colour gets a
// forced 0xFF alpha, so 0x0000FF00 becomes 0xFF00FF00.
TEST_F(States, FogOffKeepsColourStartAndEnd)
{
    GR_SetFog(1, 0x0000FF00u, 10, 20);
    GR_SetFog(0, 0x000000FFu, 30, 40);
    EXPECT_EQ(GR_RenderState_Get(RS_FogEnable), 0u);
    EXPECT_EQ(GR_RenderState_Get(RS_FogMode), 3u);
    EXPECT_EQ(GR_RenderState_Get(RS_FogColour), 0xFF00FF00u);
    EXPECT_EQ(GR_RenderState_Get(RS_FogStart), Bits(10.0f));
    EXPECT_EQ(GR_RenderState_Get(RS_FogEnd), Bits(20.0f));
    GR_SetFog(1, 0x00102030u, 5, 9);
    Graphics::Flush();
    EXPECT_TRUE(g_GLApplied.fog);
    EXPECT_EQ(g_GLApplied.fogStart, 5.0f);
    EXPECT_EQ(g_GLApplied.fogEnd, 9.0f);
    // 0.003921569 is about 1/255. For colour 0x00102030, channel 0 comes from the low byte 0x30
    // and channel 2 from 0x10.
    EXPECT_FLOAT_EQ(g_GLApplied.fogColour[0], 0x30 * 0.003921569f);
    EXPECT_FLOAT_EQ(g_GLApplied.fogColour[2], 0x10 * 0.003921569f);
    EXPECT_EQ(g_GLApplied.fogColour[3], 1.0f);
}

// With flip 1, mode 2 gives GL_CW and mode 1 gives GL_CCW. A flip of -1 swaps the winding in both
// cases.
TEST_F(States, CullFrontFaceFollowsTheRenderTarget)
{
    struct Case {
        bool culling;
        u32 mode;
        int flip;
        GLenum front;
    } cases[] = {{true, 2, 1, GL_CW}, {true, 2, -1, GL_CCW}, {true, 1, 1, GL_CCW}, {true, 1, -1, GL_CW}};
    for (const Case& c : cases) {
        g_RenderTargetFlip = c.flip;
        GR_RenderState_ApplyGL(RS_CullMode, c.mode);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(GetInt(GL_FRONT_FACE), (GLint)c.front) << c.mode << " " << c.flip;
    }
    g_RenderTargetFlip = 1;
    // Cull mode 0 disables GL_CULL_FACE entirely.
    GR_RenderState_ApplyGL(RS_CullMode, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(States, SamplerStatesPerStage)
{
    GR_SetTextureInterpolation(0);
    EXPECT_FALSE(GR_GetTextureInterpolation());
    for (int stage = 0; stage < kTextureStages; ++stage) {
        EXPECT_EQ(GR_SamplerState_Get(stage, SS_MagFilter), 1u);
        EXPECT_EQ(GR_SamplerState_Get(stage, SS_MinFilter), 1u);
    }
    // Only stage 3 changes: its address U goes from 1 to 0 while stage 2 keeps 1. Stage 9 reads
    // back 0.
    GR_SetTextureRepeatExt(3, 1);
    GR_SetTextureRepeatExt(9, 1);
    EXPECT_EQ(GR_SamplerState_Get(3, SS_AddressU), 0u);
    EXPECT_EQ(GR_SamplerState_Get(2, SS_AddressU), 1u);
    EXPECT_EQ(GR_SamplerState_Get(9, SS_AddressU), 0u);
    EXPECT_FALSE(GR_GetTextureRepeat());
    Graphics::Flush();
    EXPECT_EQ(g_StageSamplers[5][SS_MinFilter], 1u);
    EXPECT_EQ(g_StageSamplers[3][SS_AddressV], 0u);
    EXPECT_EQ(g_StageSamplers[2][SS_AddressV], 1u);
    GR_SamplerState_ApplyGL(8, 0, 5);   // ignored
}

TEST_F(States, SaveAndRestore)
{
    GR_SetBlendMode(2);
    g_RenderStates.Save();
    GR_SetBlendMode(3);
    GR_SetCulling(true);
    g_RenderStates.Restore();
    // Restore brings back the state saved after blend mode 2 (source 5, destination 4). The blend
    // mode 3 and the culling set after Save are both dropped.
    EXPECT_EQ(GR_RenderState_Get(RS_SrcBlend), 5u);
    EXPECT_EQ(GR_RenderState_Get(RS_DestBlend), 4u);
    EXPECT_EQ(GR_RenderState_Get(RS_CullMode), 0u);
    u8 debug[128];
    // Each state takes 4 bytes starting from state 1, hence the (state - 1) * 4 index. 32 states
    // are written.
    EXPECT_EQ(GR_RenderState_WriteDebug(debug), 32);
    EXPECT_EQ(debug[(RS_DestBlend - 1) * 4], 4);
    EXPECT_EQ(debug[(RS_ColourWriteMask - 1) * 4], 0xF);
    EXPECT_EQ(GR_RenderState_Get(33), 0u);
}

TEST_F(States, AlphaTestIsIgnoredBeforeInitialisation)
{
    g_GraphicsDevice.initialised = false;
    // Set while the device is not initialised, the alpha test is dropped rather than applied
    // later.
    GR_SetAlphaTest(1);
    g_GraphicsDevice.initialised = true;
    EXPECT_FALSE(GR_GetAlphaTest());
    GR_SetAlphaTest(1);
    EXPECT_TRUE(GR_GetAlphaTest());
}

TEST(DrawColour, AlphaIsKeptApart)
{
    GR_SetDrawColour(0x123456);
    GR_SetDrawAlpha(0.5f);
    // Alpha is held apart from the colour. 0.5 * 255 = 127.5 is truncated to 127 (0x7F), and the
    // top byte passed in 0xFFABCDEF is ignored.
    EXPECT_EQ(GR_GetDrawColour(), 0x7F123456u);
    EXPECT_FLOAT_EQ(GR_GetDrawAlpha(), 127.0f / 255.0f);
    GR_SetDrawColour(0xFFABCDEFu);
    EXPECT_EQ(GR_GetDrawColour(), 0x7FABCDEFu);
    EXPECT_EQ(GR_AlphaToByte(-1.0f), 0u);
    EXPECT_EQ(GR_AlphaToByte(2.0f), 255u);
    // The NaN input maps to 0, as negative input does.
    EXPECT_EQ(GR_AlphaToByte(0.0f / 0.0f), 0u);
    // Each component keeps only its low byte, with red in the lowest byte: 0x1FF contributes 0xFF.
    EXPECT_EQ(GR_MakeColour(0x1FF, 2, 3), 0x0302FFu);
    // Halfway from black: 0xFF * 0.5 = 127.5 gives 0x80, 0x80 gives 0x40 and 0x40 gives 0x20.
    EXPECT_EQ(GR_MergeColour(0x000000, 0xFF8040, 0.5f), 0x804020u);
    // There is no fixture here, so the test resets the draw alpha and colour itself.
    GR_SetDrawAlpha(1.0f);
    GR_SetDrawColour(0);
}

}  // namespace
