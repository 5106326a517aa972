// The primitive recorder: strips and fans into lists, recolouring by the
// colour mark, the triangles' GL buffers and what a draw leaves behind.
#include <vector>

#include "Graphics_API/GraphicsRecorder.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

class Recorder : public GraphicsTest {};

// n vertices numbered by x, one colour.
std::vector<RecorderVertex> Numbered(int n, u32 colour = 0xFF0000FEu)
{
    std::vector<RecorderVertex> v((size_t)n);
    for (int i = 0; i < n; ++i) v[(size_t)i] = RecorderVertex{(float)i, 0, 0, 0, 0, 0, colour, 0, 0};
    return v;
}

std::vector<int> Order(const RecorderVertexList& list)
{
    std::vector<int> order;
    for (int i = 0; i < list.count; ++i) order.push_back((int)list.data[i].x);
    return order;
}

TEST_F(Recorder, StripsAndFansBecomeLists)
{
    struct Case {
        int type;
        int n;
        std::vector<int> triangles, lines, points;
    };
    const Case cases[] = {
        {PT_TriangleStrip, 5, {0, 1, 2, 3, 2, 1, 2, 3, 4}, {}, {}},
        {PT_TriangleFan, 4, {0, 1, 2, 0, 2, 3}, {}, {}},
        {PT_LineStrip, 3, {}, {0, 1, 1, 2}, {}},
        {PT_LineList, 3, {}, {0, 1, 2}, {}},
        {PT_TriangleList, 4, {0, 1, 2, 3}, {}, {}},
        {PT_PointList, 2, {}, {}, {0, 1}},
        {9, 2, {}, {}, {0, 1}},
        // Too short to make one primitive: nothing.
        {PT_TriangleStrip, 2, {}, {}, {}},
        {PT_TriangleFan, 2, {}, {}, {}},
        {PT_LineStrip, 1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        GraphicsRecorder r;
        std::vector<RecorderVertex> v = Numbered(c.n);
        r.AddPrimitives(c.type, c.n, v.data());
        EXPECT_EQ(Order(r.triangles), c.triangles) << "type " << c.type << " n " << c.n;
        EXPECT_EQ(Order(r.lines), c.lines) << "type " << c.type << " n " << c.n;
        EXPECT_EQ(Order(r.points), c.points) << "type " << c.type << " n " << c.n;
    }
}

TEST_F(Recorder, ListsGrowByDoublingFromTheFirstRequest)
{
    GraphicsRecorder r;
    std::vector<RecorderVertex> v = Numbered(3);
    r.AddPrimitives(PT_TriangleList, 3, v.data());
    EXPECT_EQ(r.triangles.capacity, 3);
    r.AddPrimitives(PT_TriangleList, 3, v.data());
    EXPECT_EQ(r.triangles.capacity, 6);
    r.AddPrimitives(PT_TriangleList, 3, v.data());
    EXPECT_EQ(r.triangles.capacity, 12);
    EXPECT_EQ(Order(r.triangles), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

// Only vertices that took the draw colour follow it; the triangles are
// uploaded again at the next draw.
TEST_F(Recorder, RecolouringChangesOnlyDrawColouredVertices)
{
    const u32 red = 0xFF0000FEu, given = 0x8000FF01u, blue = 0xFFFF0000u;
    GraphicsRecorder r;
    r.colourKey = red;
    std::vector<RecorderVertex> v = Numbered(3, red);
    v[1].colour = given;
    r.AddPrimitives(PT_TriangleList, 3, v.data());
    r.AddPrimitives(PT_LineList, 2, v.data());
    r.AddPrimitives(PT_PointList, 1, v.data());
    r.Draw(0, 0, 0);
    ASSERT_EQ(r.bufferCount, 1);

    r.Recolour(blue | 1);
    EXPECT_EQ(r.colourKey, blue);
    EXPECT_EQ(r.bufferCount, 0);
    EXPECT_EQ(r.triangles.data[0].colour, blue);
    EXPECT_EQ(r.triangles.data[1].colour, given);
    EXPECT_EQ(r.triangles.data[2].colour, blue);
    EXPECT_EQ(r.lines.data[0].colour, blue);
    EXPECT_EQ(r.lines.data[1].colour, given);
    EXPECT_EQ(r.points.data[0].colour, blue);

    // A key with bit 0 set is never recoloured.
    r.colourKey = given;
    r.Recolour(red);
    EXPECT_EQ(r.triangles.data[0].colour, blue);
    EXPECT_EQ(r.colourKey, given);
}

// 2,000,001 triangle vertices: two buffers of 999999 and one of 3, each one
// draw; the world matrix and texture repeat come back afterwards.
TEST_F(Recorder, LongTriangleListsSplitIntoBuffers)
{
    GraphicsRecorder r;
    const int n = 2000001;
    std::vector<RecorderVertex> v((size_t)n, RecorderVertex{-5, -5, 0, 0, 0, 0, 0xFFFFFFFEu, 0, 0});
    r.AddPrimitives(PT_TriangleList, n, v.data());
    EXPECT_EQ(r.triangles.capacity, n);
    float world[16];
    Matrix_Identity(world);
    world[12] = 3;
    GR_Matrix_Set(MK_World, world);
    GR_SetTextureRepeat(0);
    g_VertexBatch.flushCount = 0;
    r.Draw(10, 20, 30);
    ASSERT_EQ(r.bufferCount, 3);
    EXPECT_EQ(r.buffers[0].count, kRecorderBufferVertices);
    EXPECT_EQ(r.buffers[1].count, kRecorderBufferVertices);
    EXPECT_EQ(r.buffers[2].count, 3);
    EXPECT_EQ(g_VertexBatch.flushCount, 3);
    EXPECT_EQ(g_Matrices[MK_World][12], 3.0f);
    EXPECT_EQ(g_Matrices[MK_World][13], 0.0f);
    EXPECT_FALSE(GR_GetTextureRepeat());
    // Drawn again: the same buffers.
    u32 first = r.buffers[0].glBuffer;
    r.Draw(0, 0, 0);
    EXPECT_EQ(r.buffers[0].glBuffer, first);
}

// A red square of two triangles, a line list of three vertices (one line)
// and a point, drawn twice at two places; the translation applies after the
// world matrix the draw found.
TEST_F(Recorder, DrawsTrianglesLinesAndPointsTranslated)
{
    const u32 red = 0xFF0000FEu, green = 0xFF00FF00u, blue = 0xFFFF0000u;
    GraphicsRecorder r;
    std::vector<RecorderVertex> square = {
        {0, 0, 0, 0, 0, 0, red, 0, 0},   {10, 0, 0, 0, 0, 0, red, 0, 0}, {0, 10, 0, 0, 0, 0, red, 0, 0},
        {10, 0, 0, 0, 0, 0, red, 0, 0},  {10, 10, 0, 0, 0, 0, red, 0, 0}, {0, 10, 0, 0, 0, 0, red, 0, 0},
    };
    r.AddPrimitives(PT_TriangleList, 6, square.data());
    std::vector<RecorderVertex> line = {
        {0.5f, 20.5f, 0, 0, 0, 0, green, 0, 0}, {10.5f, 20.5f, 0, 0, 0, 0, green, 0, 0},
        {0.5f, 30.5f, 0, 0, 0, 0, green, 0, 0},
    };
    r.AddPrimitives(PT_LineList, 3, line.data());
    RecorderVertex point = {20.5f, 20.5f, 0, 0, 0, 0, blue, 0, 0};
    r.AddPrimitives(PT_PointList, 1, &point);
    float world[16];
    Matrix_Identity(world);
    world[13] = 100;
    GR_Matrix_Set(MK_World, world);
    r.Draw(100, 0, 0);
    r.Draw(200, 0, 0);
    std::vector<u32> frame = ReadFrame();
    for (int x : {105, 205}) {
        EXPECT_EQ(Pixel(frame, x, 105), red) << x;
        EXPECT_EQ(Pixel(frame, x, 120), green) << x;
        EXPECT_EQ(Pixel(frame, x - 5 + 20, 120), blue) << x;
        // The third line vertex starts no line.
        EXPECT_EQ(Pixel(frame, x - 5, 125), 0xFF000000u) << x;
    }
    EXPECT_EQ(Pixel(frame, 5, 5), 0xFF000000u);
}

}  // namespace
