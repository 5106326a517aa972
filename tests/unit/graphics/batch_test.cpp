// The vertex batch: strip joining, the flush rules, the count limit and
// requests wider than the batch memory.
#include <cstring>
#include <functional>

#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

// Batch tests use the graphics fixture unchanged.
class Batch : public GraphicsTest {};

// Appends one strip of n colour vertices whose x runs firstX, firstX + 1, and so on, so that joins
// show in the x values.
void Strip(int n, float firstX)
{
    ColourVertex* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleStrip, nullptr, kFormatColour, n);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < n; ++i) v[i] = {firstX + i, 0, 0, 0xFFFFFFFFu};
}

// The x of the first count vertices in batch memory, in stored order, with no indices applied.
std::vector<float> BatchXs(int count)
{
    std::vector<float> xs;
    const ColourVertex* v = (const ColourVertex*)g_VertexBatch.memory;
    for (int i = 0; i < count; ++i) xs.push_back(v[i].x);
    return xs;
}

TEST_F(Batch, TwoStripsOfFourShareOneDrawOfTen)
{
    Strip(4, 0);
    Strip(4, 10);
    // Two strips joined: 4 vertices, then the last of the first and the first of the second
    // repeated, then 4 more, giving 10 vertices and degenerate triangles between the strips.
    EXPECT_EQ(g_VertexBatch.count, 10);
    Graphics::Flush();
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(BatchXs(10), (std::vector<float>{0, 1, 2, 3, 3, 10, 10, 11, 12, 13}));
}

TEST_F(Batch, StripAfterAnOddCountJoinsWithThreeVertices)
{
    Strip(5, 0);
    Strip(3, 10);
    Strip(2, 20);
    // After an odd count (5), the join takes three vertices, 4, 10, 10, to keep the winding; 5 + 3
    // + 3 = 11 is odd again, so the strip of 2 is also joined with three (12, 20, 20).
    EXPECT_EQ(g_VertexBatch.count, 5 + 3 + 3 + 3 + 2);
    Graphics::Flush();
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(BatchXs(16), (std::vector<float>{0, 1, 2, 3, 4, 4, 10, 10, 10, 11, 12, 12, 20, 20, 20, 21}));
}

TEST_F(Batch, EmptyStripAddsNoJoin)
{
    Strip(4, 0);
    Strip(0, 10);
    Graphics::Flush();
    EXPECT_EQ(BatchXs(4), (std::vector<float>{0, 1, 2, 3}));
    Strip(4, 0);
    Strip(0, 10);
    Strip(3, 20);
    // The empty strip leaves the batch as it was, so the next strip joins with two vertices: 4 + 2
    // + 3.
    EXPECT_EQ(g_VertexBatch.count, 4 + 2 + 3);
    Graphics::Flush();
    EXPECT_EQ(BatchXs(9), (std::vector<float>{0, 1, 2, 3, 3, 20, 20, 21, 22}));
}

// Two requests with something between them: how many draws they make.
TEST_F(Batch, FlushRules)
{
    struct Case {
        const char* name;
        int firstType;
        GLTexture* firstTexture;
        u32 firstFormat;
        int secondType;
        GLTexture* secondTexture;
        u32 secondFormat;
        std::function<void()> between;
        int draws;
    };
    auto nothing = [] {};
    GLTexture* one = CreateTexture(4, 4, 1, 0, TF_RGBA8);
    GLTexture* two = CreateTexture(4, 4, 1, 0, TF_RGBA8);
    // Each case appends two requests of three vertices; line strips and triangle fans never join,
    // and setting the blend mode and then setting it back counts as no change.
    const Case cases[] = {
        {"same request", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 16, nothing, 1},
        {"same texture", PT_TriangleList, one, 16, PT_TriangleList, one, 16, nothing, 1},
        {"texture", PT_TriangleList, one, 16, PT_TriangleList, two, 16, nothing, 2},
        {"type", PT_TriangleList, nullptr, 16, PT_PointList, nullptr, 16, nothing, 2},
        {"format", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 24, nothing, 2},
        {"line strip", PT_LineStrip, nullptr, 16, PT_LineStrip, nullptr, 16, nothing, 2},
        {"triangle fan", PT_TriangleFan, nullptr, 16, PT_TriangleFan, nullptr, 16, nothing, 2},
        {"blend mode", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 16, [] { GR_SetBlendMode(1); }, 2},
        {"blend mode and back", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 16,
         [] {
             GR_SetBlendMode(1);
             GR_SetBlendMode(0);
         },
         1},
        {"sampler state", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 16,
         [] { GR_SetTextureRepeat(1); }, 2},
        {"program change", PT_TriangleList, nullptr, 16, PT_TriangleList, nullptr, 16,
         [] { Shader_SetPendingProgram(0); }, 2},
    };
    for (const Case& c : cases) {
        // Each case starts from the fixture's clean state: an empty batch, default states and a
        // zeroed draw count.
        SetUp();
        ASSERT_NE(Graphics::AllocVerts(c.firstType, c.firstTexture, c.firstFormat, 3), nullptr);
        c.between();
        ASSERT_NE(Graphics::AllocVerts(c.secondType, c.secondTexture, c.secondFormat, 3), nullptr);
        Graphics::Flush();
        EXPECT_EQ(g_VertexBatch.flushCount, c.draws) << c.name;
        // Puts the program back, so the next case does not start with program 0 pending.
        Shader_SetPendingProgram(-1);
    }
    FreeTexture(one);
    FreeTexture(two);
}

TEST_F(Batch, AppendsOnlyWhileTheCountStaysBelow65534)
{
    // 65532 + 2 = 65534, which is not below the limit, so the batch is drawn first and the second
    // request starts a new one.
    ASSERT_NE(Graphics::AllocVerts(PT_PointList, nullptr, kFormatColour, 65532), nullptr);
    ASSERT_NE(Graphics::AllocVerts(PT_PointList, nullptr, kFormatColour, 2), nullptr);
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(g_VertexBatch.count, 2);

    VertexBatch_Reset();
    // 65531 + 2 = 65533 stays below the limit, so both share one batch.
    ASSERT_NE(Graphics::AllocVerts(PT_PointList, nullptr, kFormatColour, 65531), nullptr);
    ASSERT_NE(Graphics::AllocVerts(PT_PointList, nullptr, kFormatColour, 2), nullptr);
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(g_VertexBatch.count, 65533);
    EXPECT_EQ(VertexBatch_Capacity(), 65536);
    VertexBatch_Reset();

    // Quads likewise: 16,383 fill a batch, a 16,384th starts the next.
    ASSERT_NE(Graphics::AllocQuads(nullptr, kFormatColour, kBatchQuadLimit), nullptr);
    ASSERT_NE(Graphics::AllocQuads(nullptr, kFormatColour, 1), nullptr);
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    EXPECT_EQ(g_VertexBatch.count, 4);
    testing::internal::CaptureStdout();
    // More quads than one batch holds fail at once, with a message and an empty batch.
    EXPECT_EQ(Graphics::AllocQuads(nullptr, kFormatColour, kBatchQuadLimit + 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit the batch"), std::string::npos);
    EXPECT_EQ(g_VertexBatch.count, 0);
    VertexBatch_Reset();
}

// Quads of both splits joined with plain triangles: overlapping and half
// transparent, so the pixels show every triangle and its order.
void MixedTriangles(bool apart)
{
    // Fan quads list their corners around the rectangle; zigzag quads list top left, top right,
    // bottom left, bottom right.
    auto quad = [&](float l, float t, float r, float b, u32 colour, QuadSplit split) {
        auto* v = (ColourVertex*)Graphics::AllocQuads(nullptr, kFormatColour, 1, split);
        ASSERT_NE(v, nullptr);
        if (split == QS_Fan) {
            v[0] = {l, t, 0, colour}, v[1] = {r, t, 0, colour}, v[2] = {r, b, 0, colour}, v[3] = {l, b, 0, colour};
        } else {
            v[0] = {l, t, 0, colour}, v[1] = {r, t, 0, colour}, v[2] = {l, b, 0, colour}, v[3] = {r, b, 0, colour};
        }
        // apart draws each piece on its own, for comparison with the joined draw.
        if (apart) Graphics::Flush();
    };
    // Half-transparent colours make the result depend on the order in which the triangles are
    // blended.
    quad(10, 10, 110, 110, 0x80FF0000u, QS_Fan);
    auto* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 3);
    ASSERT_NE(v, nullptr);
    v[0] = {50, 50, 0, 0x8000FF00u}, v[1] = {200, 60, 0, 0x8000FF00u}, v[2] = {60, 200, 0, 0x8000FF00u};
    if (apart) Graphics::Flush();
    quad(80, 80, 180, 180, 0x800000FFu, QS_Zigzag);
    quad(150, 20, 250, 120, 0x80FFFFFFu, QS_Fan);
}

TEST_F(Batch, QuadsJoinOtherTrianglesAsTheyWereWritten)
{
    MixedTriangles(false);
    std::vector<float> xy;
    for (const ColourVertex& v : BatchDrawn<ColourVertex>()) xy.insert(xy.end(), {v.x, v.y});
    // A fan quad draws as corners 0,1,2,2,3,0 and a zigzag quad as 0,1,2,1,3,2, each in the
    // position it was written.
    EXPECT_EQ(xy, (std::vector<float>{10, 10, 110, 10, 110, 110, 110, 110, 10, 110, 10, 10,           // fan
                                      50, 50, 200, 60, 60, 200,                                        // triangle
                                      80, 80, 180, 80, 80, 180, 180, 80, 180, 180, 80, 180,           // zigzag
                                      150, 20, 250, 20, 250, 120, 250, 120, 150, 120, 150, 20}));    // fan
    // Four vertices are stored per quad: 4 + 3 + 4 + 4.
    EXPECT_EQ(g_VertexBatch.count, 15);
    std::vector<u32> joined = ReadFrame();
    EXPECT_EQ(g_VertexBatch.flushCount, 1);

    SetUp();
    MixedTriangles(true);
    std::vector<u32> apart = ReadFrame();
    EXPECT_EQ(g_VertexBatch.flushCount, 4);
    int differ = 0;
    for (size_t i = 0; i < joined.size(); ++i) differ += joined[i] != apart[i];
    // Drawing joined or apart gives the same pixels, so the joined draw kept both the order and
    // the split of each quad.
    EXPECT_EQ(differ, 0);
    // (100, 100) lies inside the first quad, so the frame is not simply blank in both runs.
    EXPECT_NE(Pixel(joined, 100, 100), 0xFF000000u);
}

// Quads alone draw from the shared index buffer; a plain triangle after them
// or a zigzag quad lists the indices, and a request given back takes its
// indices with it.
TEST_F(Batch, IndexingFollowsWhatTheBatchHolds)
{
    // Quads alone draw from the shared fan index buffer.
    ASSERT_NE(Graphics::AllocQuads(nullptr, kFormatColour, 2), nullptr);
    EXPECT_EQ(g_VertexBatch.indexing, BI_FanQuads);
    ASSERT_NE(Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 6), nullptr);
    EXPECT_EQ(g_VertexBatch.indexing, BI_Listed);
    // Adding plain triangles switches to listed indices: 2 quads * 6 = 12, then 6 more.
    EXPECT_EQ(g_VertexBatch.indexCount, 12 + 6);
    // Giving back three vertices takes their three indices with them.
    VertexBatch_ReturnVerts(3);
    EXPECT_EQ(g_VertexBatch.indexCount, 12 + 3);
    EXPECT_EQ(BatchDrawn<ColourVertex>().size(), 15u);
    Graphics::Flush();
    // A flush leaves the batch with no indexing.
    EXPECT_EQ(g_VertexBatch.indexing, BI_None);

    ASSERT_NE(Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 3), nullptr);
    // Plain triangles alone need no indices.
    EXPECT_EQ(g_VertexBatch.indexing, BI_None);
    ASSERT_NE(Graphics::AllocQuads(nullptr, kFormatColour, 1, QS_Zigzag), nullptr);
    EXPECT_EQ(g_VertexBatch.indexing, BI_Listed);
    // A zigzag quad cannot use the fan buffer: 3 indices for the triangle, then 6 for the quad.
    EXPECT_EQ(g_VertexBatch.indexCount, 3 + 6);
    s64 draws = g_VertexBatch.glDraws;
    Graphics::Flush();
    // The mixed batch is still a single GL draw.
    EXPECT_EQ(g_VertexBatch.glDraws, draws + 1);
}

// The fan quads' index buffer covers the quads drawn so far: batches of
// more quads than it holds grow it, whatever the sizes before them. Every
// quad but the last is empty, so the last one's pixels show that its
// indices were there.
TEST_F(Batch, FanQuadIndicesReachTheLastQuadOfEveryBatch)
{
    // Zero quads forces the index buffer to be rebuilt at the first fan draw; the counts below
    // then grow and shrink it.
    g_VertexBatch.quadIndexQuads = 0;  // made again at the first fan draw
    const int counts[] = {1, 256, 257, 600, 300, 5000, kBatchQuadLimit, 2};
    for (int n : counts) {
        SetUp();
        auto* v = (ColourVertex*)Graphics::AllocQuads(nullptr, kFormatColour, n);
        ASSERT_NE(v, nullptr) << n;
        for (int q = 0; q < n - 1; ++q)
            for (int c = 0; c < 4; ++c) v[q * 4 + c] = {0, 0, 0, 0xFFFFFFFFu};
        // The spot moves with n (257 quads put it at x 77), so a pixel left over from another
        // batch cannot pass the check.
        const float l = 20 + n % 200, t = 30;
        ColourVertex* last = v + (n - 1) * 4;
        last[0] = {l, t, 0, 0xFF00FF00u}, last[1] = {l + 8, t, 0, 0xFF00FF00u};
        last[2] = {l + 8, t + 8, 0, 0xFF00FF00u}, last[3] = {l, t + 8, 0, 0xFF00FF00u};
        std::vector<u32> frame = ReadFrame();
        EXPECT_EQ(Pixel(frame, (int)l + 4, (int)t + 4), 0xFF00FF00u) << n << " quads";
        EXPECT_GE(g_VertexBatch.quadIndexQuads, n) << n << " quads";
    }
}

TEST_F(Batch, StateChangeDrawsEarlierVerticesUnderTheOldState)
{
    DrawRect(0, 0, 100, 100, 0xFF0000FFu);
    GR_SetColourWriteEnable(0, false, false, false);
    DrawRect(200, 0, 300, 100, 0xFF00FF00u);
    Graphics::Flush();
    // The change of colour write state splits the batch into two draws.
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    // Writes are turned back on only after the flush, so the green rectangle stays drawn with
    // writes off.
    GR_SetColourWriteEnable(1, true, true, true);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 50, 50), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 250, 50), 0xFF000000u);
}

TEST_F(Batch, EmptyFlushStillAppliesPendingStates)
{
    GR_SetBlendMode(1);
    // Setting the blend mode marks the states dirty without drawing.
    EXPECT_NE(g_RenderStates.combinedDirty, 0u);
    Graphics::Flush();
    EXPECT_EQ(g_RenderStates.combinedDirty, 0u);
    EXPECT_EQ(g_VertexBatch.flushCount, 0);
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    // Blend mode 1 shows up as a destination factor of GL_ONE, so the empty flush applied it to
    // GL.
    EXPECT_EQ(destination, GL_ONE);
}

TEST_F(Batch, ReturnedVerticesAreNotDrawn)
{
    ASSERT_NE(Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 9), nullptr);
    VertexBatch_ReturnVerts(3);
    EXPECT_EQ(g_VertexBatch.count, 6);
    // Giving back more vertices than the batch holds leaves it empty rather than negative.
    VertexBatch_ReturnVerts(100);
    EXPECT_EQ(g_VertexBatch.count, 0);
}

// An 80-byte format: 29,491 vertices fit the 2,359,296-byte block, 29,492 do
// not.
TEST_F(Batch, WideFormatsNeverWritePastTheBatchMemory)
{
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float3, VU_Position);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    for (int i = 0; i < 4; ++i) VertexFormat_BuilderAdd(VK_Float4, 5);
    // Position (12 bytes) + colour (4) + four float4 (64) gives the 80-byte stride; 2,359,296 / 80
    // = 29,491.2.
    u32 format = (u32)VertexFormat_End();
    ASSERT_EQ(VertexFormat_Find(format)->stride, 80u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Graphics::AllocVerts(PT_TriangleList, nullptr, format, 29492), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit the batch"), std::string::npos);
    EXPECT_EQ(g_VertexBatch.count, 0);

    u8* block = (u8*)Graphics::AllocVerts(PT_PointList, nullptr, format, 29491);
    ASSERT_NE(block, nullptr);
    // Writes the whole block, so all of it must lie within the batch memory.
    std::memset(block, 0, 29491 * 80);
    int draws = g_VertexBatch.flushCount;
    // One more vertex does not fit, so the full batch is drawn first.
    ASSERT_NE(Graphics::AllocVerts(PT_PointList, nullptr, format, 1), nullptr);
    EXPECT_EQ(g_VertexBatch.flushCount, draws + 1);
    EXPECT_EQ(g_VertexBatch.count, 1);
    VertexBatch_Reset();

    // Data too large for the batch is drawn straight from the caller's memory.
    struct Wide {
        float x, y, z;
        u32 colour;
        float extra[16];
    };
    static_assert(sizeof(Wide) == 80);
    // 30,000 * 80 = 2,400,000 bytes, more than the batch memory: the same triangle repeated 10,000
    // times.
    std::vector<Wide> data(30000);
    for (size_t i = 0; i < data.size(); i += 3) {
        data[i] = {100, 100, 0, 0xFF00FF00u, {}};
        data[i + 1] = {300, 100, 0, 0xFF00FF00u, {}};
        data[i + 2] = {100, 300, 0, 0xFF00FF00u, {}};
    }
    EXPECT_TRUE(Graphics::SubmitVerts(PT_TriangleList, nullptr, format, data.data(), (int)data.size()));
    std::vector<u32> frame = ReadFrame();
    // (150, 150) lies inside the triangle (100, 100), (300, 100), (100, 300), and (350, 150) lies
    // outside it.
    EXPECT_EQ(Pixel(frame, 150, 150), 0xFF00FF00u);
    EXPECT_EQ(Pixel(frame, 350, 150), 0xFF000000u);
    VertexFormat_Delete(format);
}

}  // namespace
