// Vertex buffers drawn: through the batch, frozen into a GL buffer, larger
// than the batch; and what a buffer may read when its format goes away.
#include <cstring>

#include "Graphics/Buffer_Vertex.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

constexpr u32 kLime = 0xFF00FF00u;

class VertexBuffers : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        VertexBuffer_Reset();
        VertexFormat_FreeAll();
        format = Build({{VK_Float2, VU_Position}, {VK_Colour, VU_Colour}});
    }
    void TearDown() override
    {
        VertexBuffer_Reset();
        VertexFormat_FreeAll();
        GraphicsTest::TearDown();
    }

    static u32 Build(std::initializer_list<std::pair<u32, u32>> elements)
    {
        EXPECT_TRUE(VertexFormat_Begin());
        for (auto [kind, usage] : elements) VertexFormat_BuilderAdd(kind, usage);
        return (u32)VertexFormat_End();
    }

    // A finished buffer of `empty` vertices at the origin, then two
    // triangles over the rectangle, written by the checked writer.
    int Quad(float x1, float y1, float x2, float y2, u32 colour, int empty = 0)
    {
        int handle = VertexBuffer_Create(256);
        CVertexBuffer* vb = VertexBuffer_Get(handle);
        VertexBuffer_Begin(vb, format);
        auto vertex = [&](float x, float y, u32 c) {
            float xy[2] = {x, y};
            EXPECT_EQ(VertexBuffer_WriteChecked(vb, VK_Float2, VU_Position, xy), VW_Written);
            EXPECT_EQ(VertexBuffer_WriteChecked(vb, VK_Colour, VU_Colour, &c), VW_Written);
        };
        for (int i = 0; i < empty; ++i) vertex(0, 0, colour);
        const float corners[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (const auto& c : corners) vertex(c[0], c[1], colour);
        EXPECT_TRUE(VertexBuffer_End(vb));
        return handle;
    }

    u32 format = 0;
};

TEST_F(VertexBuffers, SubmittedAndFrozenBuffersDraw)
{
    CVertexBuffer* submitted = VertexBuffer_Get(Quad(10, 10, 30, 30, kRed));
    CVertexBuffer* frozen = VertexBuffer_Get(Quad(40, 10, 60, 30, kLime));
    VertexBuffer_Submit(submitted, PT_TriangleList, kNoTexture);
    EXPECT_EQ(g_VertexBatch.count, 6);

    VertexBuffer_Freeze(frozen);
    ASSERT_TRUE(frozen->frozen);
    EXPECT_EQ(frozen->data, nullptr);
    EXPECT_EQ(frozen->capacity, 256u);
    ASSERT_TRUE(VBO_Exists(frozen->gpu));
    // The batch is drawn first, then the GL buffer in one more draw.
    VertexBuffer_Submit(frozen, PT_TriangleList, kNoTexture);
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    EXPECT_EQ(g_VertexBatch.count, 0);

    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 20, 20), kRed);
    EXPECT_EQ(Pixel(frame, 50, 20), kLime);
    EXPECT_EQ(Pixel(frame, 35, 20), 0xFF000000u);
    // Frozen once: a second freeze changes nothing.
    VertexBufferObject* gpu = frozen->gpu;
    VertexBuffer_Freeze(frozen);
    EXPECT_EQ(frozen->gpu, gpu);
}

// More bytes than the batch holds are drawn from the buffer's own block in
// one draw, leaving the batch empty.
TEST_F(VertexBuffers, BuffersLargerThanTheBatchDrawFromTheirBlock)
{
    const int empty = kBatchBytes / 12 + 3;
    CVertexBuffer* vb = VertexBuffer_Get(Quad(10, 10, 30, 30, kLime, empty));
    ASSERT_GT((s64)vb->writeOffset, (s64)kBatchBytes);
    VertexBuffer_Submit(vb, PT_TriangleList, kNoTexture);
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(g_VertexBatch.count, 0);
    EXPECT_EQ(Pixel(ReadFrame(), 20, 20), kLime);
}

// A buffer reads only the bytes it holds: after a half vertex of the fast
// writers, or when its format is deleted and the id reused by a wider one.
TEST_F(VertexBuffers, DrawsAndCopiesStayInsideTheBytesWritten)
{
    int handle = Quad(10, 10, 30, 30, kRed);
    CVertexBuffer* vb = VertexBuffer_Get(handle);
    EXPECT_EQ(VertexBuffer_DrawableCount(vb), 6u);

    VertexBuffer_Begin(vb, format);
    float xy[2] = {1, 2};
    for (int i = 0; i < 3; ++i) VertexBuffer_WriteFast(handle, xy, 8);
    EXPECT_EQ(vb->vertexCount, 1u);
    EXPECT_TRUE(VertexBuffer_End(vb));
    // 24 bytes in call order: two 12-byte vertices' worth, one counted.
    EXPECT_EQ(vb->writeOffset, 24u);
    EXPECT_EQ(VertexBuffer_DrawableCount(vb), 1u);

    VertexFormat_Delete(format);
    EXPECT_EQ(VertexBuffer_DrawableCount(vb), 0u);
    u32 wide = Build({{VK_Float4, VU_Position}, {VK_Float4, 5}, {VK_Float4, 6}, {VK_Float4, 7}});
    ASSERT_EQ(wide, format);
    EXPECT_EQ(VertexBuffer_DrawableCount(vb), 0u);
    VertexBuffer_Submit(vb, PT_TriangleList, kNoTexture);
    VertexBuffer_Freeze(vb);
    EXPECT_EQ(g_VertexBatch.count, 0);

    // Fast writes to a handle that names nothing, or a closed buffer, touch
    // nothing.
    VertexBuffer_WriteFast(handle + 1, xy, 8);
    VertexBuffer_WriteFast(-1, xy, 8);
    int closed = VertexBuffer_Create(16);
    VertexBuffer_WriteFast(closed, xy, 8);
    EXPECT_EQ(VertexBuffer_Get(closed)->writeOffset, 0u);
    EXPECT_TRUE(VertexBuffer_Delete(handle));
    EXPECT_FALSE(VertexBuffer_Delete(handle));
    EXPECT_EQ(VertexBuffer_Get(handle), nullptr);
}

}  // namespace
