// Reading pixels back from textures, surfaces and the screen while a texture
// is the target, and the copy between two surfaces.
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/TBitmap.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

class ReadBack : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        GR_SetRoomSizeQuery(nullptr);
    }

    void TearDown() override
    {
        // RestoreRenderTarget returns true while it restores a pushed target. Looping until it
        // returns false pops every target a test left pushed, for example when an assertion
        // stopped a test between BeginTarget and EndTarget. The next test then starts on the
        // window.
        while (RestoreRenderTarget()) {
        }
        // Every texture a test made is freed here, after the targets are popped, so none is still
        // the bound target when it is freed.
        for (GLTexture* t : made) FreeTexture(t);
        GraphicsTest::TearDown();
    }

    GLTexture* Target(int w, int h)
    {
        // The texture is recorded in made so that TearDown frees it even when the test stops
        // early.
        GLTexture* t = CreateTexture(w, h, 1, kCreateRenderTarget, TF_RGBA8);
        made.push_back(t);
        return t;
    }

    // Draws into the texture as the room drawing does: rows top first.
    static void BeginTarget(GLTexture* t)
    {
        // The current buffer is pushed before t is bound, so that EndTarget's RestoreRenderTarget
        // goes back to it. Viewport and view match the texture's GL size, so one unit is one
        // texel. An ASSERT in this void helper only leaves the helper; TearDown unwinds whatever
        // stays bound.
        ASSERT_TRUE(pushRenderBufferStack());
        ASSERT_TRUE(SetRenderTarget(0, t));
        GR_SetViewport(0, 0, t->glWidth, t->glHeight);
        GR_SetView(0, 0, (float)t->glWidth, (float)t->glHeight, 0);
    }

    static void EndTarget()
    {
        // The batched vertices must be drawn while the texture is still bound. Without the flush
        // they would land in the window after the restore.
        Graphics::Flush();
        ASSERT_TRUE(RestoreRenderTarget());
        GR_SetViewport(0, 0, kTestWidth, kTestHeight);
        GR_SetView(0, 0, (float)kTestWidth, (float)kTestHeight, 0);
    }

    // Copies count 32-bit pixels out of a read-back buffer and frees the buffer with MEM_FREE. A
    // null buffer gives an empty vector, so a failed read never equals the expected words.
    static std::vector<u32> Words(u8* pixels, int count)
    {
        std::vector<u32> words;
        if (pixels == nullptr) return words;
        const u32* w = (const u32*)pixels;
        words.assign(w, w + count);
        MEM_FREE(pixels);
        return words;
    }

    std::vector<GLTexture*> made;
};

TEST_F(ReadBack, TexturesReadFromTheirPixelsWithinTheirBounds)
{
    // Row 0 holds 1 to 4 and row 1 holds 5 to 8. The 2 x 2 area at x 1, y 0 therefore reads 2, 3
    // from row 0 and 6, 7 from row 1.
    const u32 image[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
    TextureInfo info{};
    GLTexture* t = CreateTextureFromRGBA((const u8*)image, 4, 2, &info, TF_RGBA8);
    ASSERT_NE(t, nullptr);
    made.push_back(t);
    EXPECT_EQ(Words(GR_Texture_ReadPixels(t, 1, 0, 2, 2), 4), (std::vector<u32>{2, 3, 6, 7}));
    // Uploaded, it still reads the pixel copy.
    UploadTexture(t, true);
    EXPECT_EQ(Words(GR_Texture_ReadPixels(t, 3, 1, 1, 1), 1), (std::vector<u32>{8}));
    // Areas reaching outside the texture read nothing.
    EXPECT_EQ(GR_Texture_ReadPixels(t, 3, 0, 2, 1), nullptr);
    // A negative x and a zero width are rejected like the area at x 3 of width 2, which ends at 5,
    // past the width of 4.
    EXPECT_EQ(GR_Texture_ReadPixels(t, -1, 0, 1, 1), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(t, 0, 0, 0, 1), nullptr);
}

TEST_F(ReadBack, RenderTargetsReadThroughGLTopRowFirst)
{
    GLTexture* t = Target(8, 8);
    BeginTarget(t);
    GR_D3D_Clear(kBlack, 0, 3, 1.0f);
    // Each rectangle fills columns 2 and 3 of one row, so the 2 x 2 screen read at (2, 1) gives
    // red, red, green, green.
    DrawRect(2, 1, 4, 2, kRed);    // row 1
    DrawRect(2, 2, 4, 3, kGreen);  // row 2
    // The screen read-back reads the target while it is drawn into.
    EXPECT_EQ(Words(GR_ReadScreenPixels(8, 8, 2, 1, 2, 2), 4), (std::vector<u32>{kRed, kRed, kGreen, kGreen}));
    EXPECT_EQ(GR_GetPixel(3, 2), kGreen);
    EndTarget();

    // Column 2 read from the texture after the restore gives red above green. The texture keeps
    // the top-first row order it was drawn in.
    EXPECT_EQ(Words(GR_Texture_ReadPixels(t, 2, 1, 1, 2), 2), (std::vector<u32>{kRed, kGreen}));
    // Column 1 lies left of the rectangles and reads black; column 2 reads red.
    EXPECT_EQ(Words(GR_Surface_ReadPixels(t, 1, 1, 2, 1), 2), (std::vector<u32>{kBlack, kRed}));
    // The area at x 7 with width 2 ends at 9, past the width of 8.
    EXPECT_EQ(GR_Surface_ReadPixels(t, 7, 0, 2, 1), nullptr);
    // The window is bound again.
    EXPECT_EQ(g_TextureStore.currentFramebuffer, GR_GetDefaultFramebuffer());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ReadBack, SurfaceCopiesLeaveTheViewportAndMatricesAsTheyWere)
{
    GLTexture* source = Target(64, 64);
    GLTexture* destination = Target(64, 64);
    BeginTarget(source);
    GR_D3D_Clear(kBlack, 0, 3, 1.0f);
    DrawRect(0, 0, 8, 8, kGreen);
    EndTarget();
    BeginTarget(destination);
    GR_D3D_Clear(kBlack, 0, 3, 1.0f);
    EndTarget();

    // A viewport and view that differ from the defaults are set before the copy, so any change the
    // copy makes to them shows.
    GR_SetViewport(10, 20, 300, 200);
    GR_SetView(5, 6, 300, 200, 0);
    float before[3][16];
    for (int k = 0; k < 3; ++k) GR_Matrix_Get(k, before[k]);
    ViewState view = g_View;

    // The 8 x 8 green square at the source's corner is copied to (40, 50) in the destination.
    GR_Surface_Copy(destination, 40, 50, source, 0, 0, 8, 8);

    for (int k = 0; k < 3; ++k) {
        float after[16];
        GR_Matrix_Get(k, after);
        EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(before[k], before[k] + 16)) << k;
    }
    EXPECT_EQ((std::vector<int>(g_GraphicsDevice.glViewport, g_GraphicsDevice.glViewport + 4)),
              (std::vector<int>{10, 20, 300, 200}));
    EXPECT_EQ(g_View.x, view.x);
    EXPECT_EQ(g_TextureStore.currentFramebuffer, GR_GetDefaultFramebuffer());

    // The copy covers x 40 to 47 and y 50 to 57. (40, 50) and (47, 57) are inside it; (48, 50) and
    // (39, 50) lie one past its edges.
    EXPECT_EQ(Words(GR_Surface_ReadPixels(destination, 40, 50, 1, 1), 1), (std::vector<u32>{kGreen}));
    EXPECT_EQ(Words(GR_Surface_ReadPixels(destination, 47, 57, 1, 1), 1), (std::vector<u32>{kGreen}));
    EXPECT_EQ(Words(GR_Surface_ReadPixels(destination, 48, 50, 1, 1), 1), (std::vector<u32>{kBlack}));
    EXPECT_EQ(Words(GR_Surface_ReadPixels(destination, 39, 50, 1, 1), 1), (std::vector<u32>{kBlack}));
    // This test changed the viewport, so it puts back the one the fixture uses.
    GR_SetViewport(0, 0, kTestWidth, kTestHeight);
}

TEST_F(ReadBack, ScreenAreasBecomeBitmapsCutToTheVisibleBox)
{
    DrawRect(0, 0, 3, 2, kRed);
    // The area begins 10 columns left of the screen. Only the 3 red columns and the rest of its 13
    // columns that fall on screen hold screen pixels, yet the bitmap keeps the requested 13 x 2.
    IBitmap* bitmap = GR_ScreenToIBitmap(-10, 0, 13, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 13);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    int stride = 0;
    const u8* rows = bitmap->Lock(0, nullptr, &stride);
    ASSERT_NE(rows, nullptr);
    u32 first, fourth;
    // Rows are stride bytes apart and pixels are 4 bytes wide. rows + stride is pixel 0 of row 1,
    // and rows + 12 is pixel 3 of row 0.
    std::memcpy(&first, rows + stride, 4);
    std::memcpy(&fourth, rows + 12, 4);
    EXPECT_EQ(first, kRed);
    EXPECT_EQ(fourth, kBlack);
    bitmap->Unlock();
    delete bitmap;
    // An area that starts at the screen's right edge has no visible part and gives no bitmap.
    EXPECT_EQ(GR_ScreenToIBitmap(kTestWidth, 0, 5, 5), nullptr);
}

}  // namespace
