// Fixture of the graphics tests: the offscreen GL host (Mesa's software
// renderer) opened once per process at 640 x 480, the graphics device started
// on it, and every test starting from default states and an empty batch.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "host/HostGL.h"

// Colour words (red in the low byte, alpha in the top byte) the tests draw
// and read back.
constexpr u32 kRed = 0xFF0000FFu;
constexpr u32 kGreen = 0xFF00FF00u;
constexpr u32 kBlue = 0xFFFF0000u;
constexpr u32 kBlack = 0xFF000000u;

constexpr int kTestWidth = 640;
constexpr int kTestHeight = 480;

class GraphicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started) return;
        started = true;
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        // No shader disk cache: its writer thread can race the leak check at
        // exit.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        MemoryManager::Init();
        HostGLConfig config = {HostGLMode::Offscreen, kTestWidth, kTestHeight, nullptr};
        ASSERT_TRUE(HostGL_Open(config));
        int w, h;
        HostGL_GetSize(&w, &h);
        GR_SetWindowSize(w, h);
        GR_SetDefaultFramebuffer(HostGL_Framebuffer());
        SetFrameBuffer(HostGL_Framebuffer());
        ASSERT_TRUE(GR_D3D_Init(nullptr, w, h, 0));
    }

    void SetUp() override
    {
        ASSERT_TRUE(HostGL_IsOpen());
        g_DrawState.mode3D = false;
        g_RenderTargetFlip = 1;
        g_QuadClear = false;
        VertexBatch_Reset();
        Shader_SetPendingProgram(-1);
        // A test before may have bound textures through GL itself.
        Texture_ForgetBindings();
        g_RenderStates.Init();
        GR_ResetRenderStates();
        float identity[16];
        Matrix_Identity(identity);
        GR_Matrix_Set(MK_World, identity);
        GR_SetGLViewport(0, 0, kTestWidth, kTestHeight);
        GR_SetView(0.0f, 0.0f, (float)kTestWidth, (float)kTestHeight, 0.0f);
        // The culling box follows the matrices set here, not a test's before.
        GR_MarkViewBoundsDirty();
        GR_D3D_Clear(0xFF000000u, 0, 3, 1.0f);
        Graphics::Flush();
        g_VertexBatch.flushCount = 0;
    }

    void TearDown() override
    {
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    // The frame as colour words (red in the low byte), rows top first.
    static std::vector<u32> ReadFrame()
    {
        Graphics::Flush();
        std::vector<u32> pixels((size_t)kTestWidth * kTestHeight);
        EXPECT_TRUE(HostGL_ReadFrame((unsigned char*)pixels.data()));
        return pixels;
    }

    // The batch's vertices in the order its draw takes them: a triangle
    // list's indices applied, so each quad shows as its two triangles.
    template <typename V>
    static std::vector<V> BatchDrawn()
    {
        const VertexBatch& b = g_VertexBatch;
        const V* v = (const V*)b.memory;
        std::vector<V> out;
        if (b.type == PT_TriangleList && b.indexing == BI_FanQuads) {
            for (int k = 0; k + 3 < b.count; k += 4)
                for (int i : {k, k + 1, k + 2, k + 2, k + 3, k}) out.push_back(v[i]);
        } else if (b.type == PT_TriangleList && b.indexing == BI_Listed) {
            for (int i = 0; i < b.indexCount; ++i) out.push_back(v[b.indices[i]]);
        } else {
            out.assign(v, v + b.count);
        }
        return out;
    }

    // The view (x, y, w, h, angle) over the port at the target's top left,
    // cleared black, in perspective or not.
    static void ShowView(const float view[5], bool perspective, int portWidth, int portHeight)
    {
        VertexBatch_Reset();
        g_DrawState.mode3D = perspective;
        GR_SetPerspective(perspective);
        GR_SetGLViewport(0, 0, portWidth, portHeight);
        GR_SetView(view[0], view[1], view[2], view[3], view[4]);
        GR_MarkViewBoundsDirty();
        GR_D3D_Clear(kBlack, 0, 3, 1.0f);
        Graphics::Flush();
        g_VertexBatch.flushCount = 0;
    }

    // The first differing pixels of two frames and how many differ ("" for
    // none).
    static std::string PixelDifferences(const std::vector<u32>& got, const std::vector<u32>& want)
    {
        std::string out;
        int count = 0;
        char line[96];
        for (size_t k = 0; k < got.size(); ++k) {
            if (got[k] == want[k]) continue;
            if (++count <= 5) {
                std::snprintf(line, sizeof line, " (%d, %d) is %08X, not %08X;", (int)(k % kTestWidth),
                              (int)(k / kTestWidth), got[k], want[k]);
                out += line;
            }
        }
        return count == 0 ? "" : std::to_string(count) + " pixels differ:" + out;
    }

    // The pixels drawn on (of a frame cleared black).
    static int DrawnPixels(const std::vector<u32>& frame)
    {
        int n = 0;
        for (u32 p : frame) n += p != kBlack;
        return n;
    }

    static u32 Pixel(const std::vector<u32>& frame, int x, int y)
    {
        return frame[(size_t)y * kTestWidth + x];
    }

    // A triangle list of two triangles covering the rectangle, one colour.
    static void DrawRect(float x1, float y1, float x2, float y2, u32 colour, GLTexture* texture = nullptr)
    {
        ColourVertex* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleList, texture, kFormatColour, 6);
        ASSERT_NE(v, nullptr);
        v[0] = {x1, y1, 0, colour};
        v[1] = {x2, y1, 0, colour};
        v[2] = {x1, y2, 0, colour};
        v[3] = {x2, y1, 0, colour};
        v[4] = {x2, y2, 0, colour};
        v[5] = {x1, y2, 0, colour};
    }
};
