// Fixture of the texture tests: the graphics fixture with the texture state
// reset (table, known entries, store and blank texture) before each test,
// and helpers to read what the batch holds and what a texture holds.
#pragma once

#include <string>
#include <vector>

#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "unit/graphics/GraphicsTest.h"

class TextureTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GR_Texture_Reset();
        FreeTextureResources();
        GraphicsTest::SetUp();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        GraphicsTest::TearDown();
    }

    // The textured vertices the batch draws.
    static std::vector<TexturedVertex> Batch()
    {
        return BatchDrawn<TexturedVertex>();
    }

    // The texels of a texture as colour words, rows top first.
    static std::vector<u32> Texels(GLTexture* t, int* width = nullptr, int* height = nullptr)
    {
        int w = 0, h = 0;
        u8* p = Texture_ReadTexels(t, &w, &h);
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        if (p == nullptr) return {};
        std::vector<u32> out((const u32*)p, (const u32*)p + (size_t)w * h);
        MEM_FREE(p);
        return out;
    }

    // The console output of fn.
    template <typename Fn>
    static std::string Console(Fn fn)
    {
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }
};
