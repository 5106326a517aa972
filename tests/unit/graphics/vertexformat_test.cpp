// Vertex formats and buffer objects.
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

// Checks how vertex formats are built, looked up, deleted and reused, and how a GL buffer object
// draws from its format. Formats are made by a strict Begin, BuilderAdd, End sequence that returns
// an id carrying kVertexFormatIdBit, and Find, UsageMask, StrideOf and SwapEndian all read the
// stored layout by that id. The format tests run as plain tests, while the fixture supplies the GL
// context that the buffer-object draw needs. Deleting a format frees its slot, so a later build
// can return the same id.
class VertexFormats : public GraphicsTest {};

// Unlike the fixture helper in the buffer tests, every add must report VFA_Added, so a bad element
// list fails the test at once.
u32 Build(std::initializer_list<std::pair<u32, u32>> elements)
{
    EXPECT_TRUE(VertexFormat_Begin());
    for (auto [kind, usage] : elements) EXPECT_EQ(VertexFormat_BuilderAdd(kind, usage), VFA_Added);
    return (u32)VertexFormat_End();
}

TEST(VertexFormatBuilder, OffsetsStrideAndUsageIndices)
{
    // The offsets below add up element sizes in order: 12 bytes for Float3, 4 for Colour, 8 for
    // Float2 and 4 for UByte4, which gives 0, 12, 16 and 24 and a stride of 28.
    u32 id = Build({{VK_Float3, VU_Position}, {VK_Colour, VU_Colour}, {VK_Float2, VU_TexCoord}, {VK_UByte4, VU_Colour}});
    const VertexFormat* f = VertexFormat_Find(id);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(id & kVertexFormatIdBit, 0u);
    EXPECT_EQ(f->stride, 28u);
    EXPECT_EQ(f->elements[0].offset, 0u);
    EXPECT_EQ(f->elements[1].offset, 12u);
    EXPECT_EQ(f->elements[2].offset, 16u);
    EXPECT_EQ(f->elements[3].offset, 24u);
    EXPECT_EQ(f->elementMask, 0xFu);
    EXPECT_EQ(f->glAttributes[1].usageIndex, 0u);
    // The second element with colour usage gets usage index 1, and the first gets 0.
    EXPECT_EQ(f->glAttributes[3].usageIndex, 1u);
    EXPECT_EQ(f->glAttributes[1].normalised, 1);
    EXPECT_EQ(f->glAttributes[3].normalised, 0);
    EXPECT_EQ(f->glAttributes[2].components, 2u);
    // The two colour elements share one usage, so four elements set only three usage bits.
    EXPECT_EQ(VertexFormat_UsageMask(id), 7u);
    EXPECT_EQ(VertexFormat_UsageMask(kFormatColour), 3u);
    EXPECT_EQ(VertexFormat_UsageMask(kFormatTextured), 7u);
    EXPECT_EQ(VertexFormat_UsageMask(kFormatRecorder), 0xFu);
    EXPECT_EQ(VertexBatch_StrideOf(id), 28);
    VertexFormat_Delete(id);
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
}

TEST(VertexFormatBuilder, BuilderErrors)
{
    // With no build open, End returns -1 and adds are refused.
    EXPECT_EQ(VertexFormat_End(), -1);
    EXPECT_EQ(VertexFormat_BuilderAdd(VK_Float, 1), VFA_NotStarted);
    ASSERT_TRUE(VertexFormat_Begin());
    EXPECT_FALSE(VertexFormat_Begin());
    // Thirty-two elements is the limit, and the thirty-third is refused; 32 floats of 4 bytes each
    // give the stride of 128.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(VertexFormat_BuilderAdd(VK_Float, 5), VFA_Added) << i;
    EXPECT_EQ(VertexFormat_BuilderAdd(VK_Float, 5), VFA_TooMany);
    u32 id = (u32)VertexFormat_End();
    EXPECT_EQ(VertexFormat_Find(id)->stride, 128u);
    EXPECT_FALSE(VertexFormat_Building());
    VertexFormat_Delete(id);

    testing::internal::CaptureStdout();
    // An unknown id gives a stride of 1 and prints the id in hex.
    EXPECT_EQ(VertexBatch_StrideOf(kVertexFormatIdBit | 77), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid vertex format: 0x100004d"), std::string::npos);
    EXPECT_EQ(VertexFormat_Find(5), nullptr);
}

TEST(VertexFormatBuilder, DeletedSlotsAreReused)
{
    u32 a = Build({{VK_Float2, VU_Position}});
    u32 b = Build({{VK_Float3, VU_Position}});
    EXPECT_NE(a, b);
    VertexFormat_Delete(a);
    // Deleting an id that was never built leaves the freed slot of a untouched.
    VertexFormat_Delete(0x1000000 | 1234);
    u32 c = Build({{VK_Float4, VU_Position}});
    EXPECT_EQ(c, a);
    EXPECT_EQ(VertexFormat_Find(c)->stride, 16u);
    VertexFormat_FreeAll();
    EXPECT_EQ(VertexFormat_Find(b), nullptr);
    EXPECT_EQ(VertexFormat_Find(c), nullptr);
}

TEST(VertexFormatBuilder, SwapEndianReversesEachWordAndStaysInTheBuffer)
{
    u32 id = Build({{VK_Float2, VU_Position}, {VK_Colour, VU_Colour}});
    const VertexFormat* f = VertexFormat_Find(id);
    // The two bytes before offset 2 and the four bytes after the second vertex are never touched.
    u8 data[30];
    for (int i = 0; i < 30; ++i) data[i] = (u8)i;
    // 30 bytes hold two 12-byte vertices from offset 2; the count is cut.
    VertexFormat_SwapEndian(f, data, 5, 2, 30, 0);
    const u8 expected[30] = {0, 1, 5, 4, 3, 2, 9, 8, 7, 6, 13, 12, 11, 10, 17, 16, 15, 14,
                             21, 20, 19, 18, 25, 24, 23, 22, 26, 27, 28, 29};
    EXPECT_EQ(std::memcmp(data, expected, 30), 0);
    // With wrap the positions run on from the start of the buffer.
    u8 ring[12];
    for (int i = 0; i < 12; ++i) ring[i] = (u8)i;
    // One vertex from offset 8 covers bytes 8 to 11, then bytes 0 to 7.
    VertexFormat_SwapEndian(f, ring, 1, 8, 12, 1);
    const u8 ringExpected[12] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8};
    EXPECT_EQ(std::memcmp(ring, ringExpected, 12), 0);
    VertexFormat_Delete(id);
}

TEST_F(VertexFormats, BufferObjectDrawsItsVertices)
{
    VertexBufferObject object = {};
    ASSERT_TRUE(VBO_Create(&object, kFormatColour, 3, 0));
    EXPECT_TRUE(VBO_Exists(&object));
    // A colour vertex is three floats and a 32-bit colour, so 16 bytes.
    EXPECT_EQ(object.stride, 16);
    const ColourVertex triangle[3] = {
        {400, 100, 0, 0xFFFF00FFu}, {600, 100, 0, 0xFFFF00FFu}, {400, 300, 0, 0xFFFF00FFu}};
    VBO_Upload(&object, triangle, sizeof triangle);
    // This rectangle stays queued in the batch, so the buffer draw must flush it first.
    DrawRect(0, 0, 50, 50, 0xFFFFFFFFu);
    VBO_Draw(PT_TriangleList, 3, 0, kFormatColour, nullptr, &object);
    // Two draws: the batch, then the buffer.
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    // The buffer draw leaves no array buffer bound.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 420, 120), 0xFFFF00FFu);
    EXPECT_EQ(Pixel(frame, 20, 20), 0xFFFFFFFFu);
    VBO_Delete(&object);
    EXPECT_FALSE(VBO_Exists(&object));
    // Drawing a deleted object runs with no check afterwards.
    VBO_Draw(PT_TriangleList, 3, 0, kFormatColour, nullptr, &object);
}

}  // namespace
