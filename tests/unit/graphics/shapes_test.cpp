// Shapes as batch requests (types, counts, corners, nudges and colours), the
// user primitive, and the screen read-back.
#include <algorithm>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

class Shapes : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        GR_Shapes_Reset();
        GR_SetDrawColour(0x0000FF);
        GR_SetDrawAlpha(1.0f);
        GR_SetRoomSizeQuery(nullptr);
    }

    void TearDown() override
    {
        GR_SetDrawColour(0);
        GR_SetDrawAlpha(1.0f);
        GraphicsTest::TearDown();
    }

    // The batch's vertices as its draw takes them (a quad as its two
    // triangles), and how many.
    static TexturedVertex Textured(int i) { return BatchDrawn<TexturedVertex>().at((size_t)i); }
    static ColourVertex Coloured(int i) { return BatchDrawn<ColourVertex>().at((size_t)i); }
    static int Drawn() { return (int)BatchDrawn<ColourVertex>().size(); }

    // The smallest box of the batch's vertices first .. first + n - 1 is
    // (l, t, r, b).
    static void ExpectBounds(int first, int n, float l, float t, float r, float b)
    {
        float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        for (int i = first; i < first + n; ++i) {
            bool textured = g_VertexBatch.format == kFormatTextured;
            float x = textured ? Textured(i).x : Coloured(i).x;
            float y = textured ? Textured(i).y : Coloured(i).y;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
        const float want[4] = {l, t, r, b};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 1e-4) << "edge " << k;
    }

    static void ExpectBatch(int type, u32 format, int count)
    {
        EXPECT_EQ(g_VertexBatch.type, type);
        EXPECT_EQ(g_VertexBatch.format, format);
        EXPECT_EQ(Drawn(), count);
    }
};

TEST_F(Shapes, CirclesAreOneRequestOfThePrecisionsSegments)
{
    GR_Draw_Circle(false, 100, 100, 10);
    ExpectBatch(PT_TriangleList, kFormatColour, 72);
    // Filled circles join one draw.
    GR_Draw_Circle(false, 200, 100, 10);
    EXPECT_EQ(Drawn(), 144);
    Graphics::Flush();

    GR_Draw_Circle(true, 100, 100, 10);
    ExpectBatch(PT_LineStrip, kFormatColour, 25);
    ExpectBounds(0, 25, 90, 90, 110, 110);
}

TEST_F(Shapes, CirclePrecisionIsAMultipleOfFourFrom4To64)
{
    const int cases[][2] = {{3, 4}, {4, 4}, {30, 28}, {32, 32}, {100, 64}, {-5, 4}};
    for (const auto& c : cases) {
        GR_SetCirclePrecision(c[0]);
        EXPECT_EQ(g_Shapes.circlePrecision, c[1]) << c[0];
        Graphics::Flush();
        GR_Draw_Ellipse(false, 0, 0, 10, 10);
        EXPECT_EQ(Drawn(), 3 * c[1]) << c[0];
        // The table closes the circle.
        EXPECT_FLOAT_EQ(g_Shapes.cosTable[c[1]], 1.0f);
        EXPECT_NEAR(g_Shapes.sinTable[c[1]], 0.0f, 1e-6);
    }
}

TEST_F(Shapes, FilledRectanglesReachPastTheirFarCorner)
{
    // Either corner order covers x and y 10..21.
    const float corners[][4] = {{10, 10, 20, 20}, {20, 20, 10, 10}};
    for (const auto& c : corners) {
        Graphics::Flush();
        GR_Draw_Rectangle(false, c[0], c[1], c[2], c[3]);
        ExpectBatch(PT_TriangleList, kFormatTextured, 6);
        ExpectBounds(0, 6, 10, 10, 21, 21);
        EXPECT_EQ(Textured(0).colour, 0xFF0000FFu);
    }
}

TEST_F(Shapes, OutlinedRectanglesRunOnPixelCentresAndSetTheirCorners)
{
    GR_Draw_Rectangle(true, 10, 10, 20, 20);
    // The strip went first; the corner points are the batch now.
    ExpectBatch(PT_PointList, kFormatTextured, 4);
    ExpectBounds(0, 4, 10.01f, 10.01f, 20.01f, 20.01f);
}

TEST_F(Shapes, ColourRectanglesNudgeWholeFarEdges)
{
    // Filled: the second corner moves by one before ordering: x 11..20.01.
    GR_Draw_RectangleColour(1, 2, 3, 4, false, 20, 20, 10, 10);
    ExpectBatch(PT_TriangleFan, kFormatTextured, 5);
    ExpectBounds(0, 5, 11, 11, 20.01f, 20.01f);
    // Corner colours from the top left round, each with the draw alpha.
    GR_SetDrawAlpha(0.5f);
    GR_Draw_RectangleColour(1, 2, 3, 4, false, 26.5f, 2, 34, 8);
    ExpectBounds(0, 5, 26.5f, 2, 35.01f, 9.01f);
    const u32 colours[5] = {0x7F000001u, 0x7F000002u, 0x7F000003u, 0x7F000004u, 0x7F000001u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Textured(i).colour, colours[i]) << i;
}

TEST_F(Shapes, WideLinesAreFansAcrossTheLine)
{
    GR_Draw_LineWidth(10, 10, 10, 10, 4);
    EXPECT_EQ(Drawn(), 0);
    GR_Draw_LineWidth(10, 20, 50, 20, 4);
    ExpectBatch(PT_TriangleFan, kFormatColour, 4);
    ExpectBounds(0, 4, 10.01f, 18.01f, 50.01f, 22.01f);
}

TEST_F(Shapes, ArrowHeadsAreNoLongerThanTheArrow)
{
    GR_Draw_Arrow(0, 0, 0, 0, 10);
    EXPECT_EQ(Drawn(), 0);
    GR_Draw_Arrow(100, 100, 104, 100, 10);
    ExpectBatch(PT_TriangleList, kFormatTextured, 3);
    // Head corners at x2 - 4 (the arrow's length), 4/3 either side.
    EXPECT_FLOAT_EQ(Textured(0).x, 100.0f);
    EXPECT_FLOAT_EQ(Textured(0).y, 100.0f + 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(Textured(1).x, 104.0f);
    EXPECT_FLOAT_EQ(Textured(2).y, 100.0f - 4.0f / 3.0f);
}

TEST_F(Shapes, RoundRectanglesSmallerThanTheirCornersAreEllipses)
{
    GR_SetCirclePrecision(8);
    GR_Draw_RoundRect(false, 0, 0, 6, 4, 10, 10);
    ExpectBatch(PT_TriangleFan, kFormatTextured, 8 + 6);
    // The box is ordered and its far edges nudged: 6.01 x 4.01; corner size
    // the box's, so the arcs all centre on the middle.
    float cx = 6.01f * 0.5f, cy = 4.01f * 0.5f;
    EXPECT_FLOAT_EQ(Textured(0).x, cx);
    EXPECT_FLOAT_EQ(Textured(1).x, cx + 6.01f * 0.5f);
    EXPECT_FLOAT_EQ(Textured(3).y, cy + 4.01f * 0.5f);
    EXPECT_FLOAT_EQ(Textured(13).x, Textured(1).x);
    Graphics::Flush();
    // The outline starts on the edge, not at the centre.
    GR_Draw_RoundRect(true, 0, 0, 6, 4, 10, 10);
    ExpectBatch(PT_LineStrip, kFormatTextured, 14);
    EXPECT_FLOAT_EQ(Textured(0).x, Textured(1).x);
}

TEST_F(Shapes, HealthBarsBlendMinMidAndMax)
{
    const u32 red = 0x0000FF, lime = 0x00FF00;
    u32 mid = GR_MergeColour(red, lime, 0.5f);
    struct Case {
        float amount;
        int direction;
        float l, t, r, b;   // the bar's box (the fan's bounds): one past, nudged
        u32 colour;
    } cases[] = {
        {75, 0, 0, 0, 76.01f, 11.01f, 0x00C040},
        {25, 0, 0, 0, 26.01f, 11.01f, 0x0040C0},
        {25, 1, 75, 0, 101.01f, 11.01f, 0x0040C0},
        {50, 2, 0, 0, 101.01f, 6.01f, mid},
        {50, 3, 0, 5, 101.01f, 11.01f, mid},
        {150, 0, 0, 0, 101.01f, 11.01f, lime},
    };
    for (const Case& c : cases) {
        Graphics::Flush();
        GR_Draw_HealthBar(0, red, mid, lime, c.direction, false, false, 0, 0, 100, 10, c.amount);
        ExpectBatch(PT_TriangleFan, kFormatTextured, 5);
        SCOPED_TRACE(c.amount);
        ExpectBounds(0, 5, c.l, c.t, c.r, c.b);
        EXPECT_EQ(Textured(0).colour, 0xFF000000u | c.colour) << c.amount;
    }
    Graphics::Flush();
    GR_Draw_HealthBar(0, red, mid, lime, 0, false, false, 0, 0, 100, 10, 0);
    EXPECT_EQ(Drawn(), 0);
}

TEST_F(Shapes, ButtonsLightTheUpperLeftWhenUp)
{
    GR_Draw_Button(true, 0, 0, 20, 10);
    // Two bevel triangles and the face join one triangle list.
    ExpectBatch(PT_TriangleList, kFormatTextured, 12);
    EXPECT_EQ(Textured(0).colour, 0xFFFFFFFFu);
    EXPECT_EQ(Textured(3).colour, 0xFF808080u);
    EXPECT_EQ(Textured(6).colour, 0xFF0000FFu);
    Graphics::Flush();
    GR_Draw_Button(false, 0, 0, 20, 10);
    EXPECT_EQ(Textured(0).colour, 0xFF808080u);
    // The face: 2..18 across, one past its far corner.
    ExpectBounds(6, 6, 2, 2, 19, 9);
}

TEST_F(Shapes, PointsAndLinesSitOnPixelCentresWithTheDrawAlpha)
{
    GR_SetDrawAlpha(0.5f);
    GR_Draw_PointColour(0x123456, 3, 4);
    ExpectBatch(PT_PointList, kFormatColour, 1);
    EXPECT_FLOAT_EQ(Coloured(0).x, 3.01f);
    EXPECT_EQ(Coloured(0).colour, 0x7F123456u);
    GR_Draw_LineColour(1, 2, 0, 0, 5, 5);
    ExpectBatch(PT_LineList, kFormatColour, 2);
    EXPECT_EQ(Coloured(0).colour, 0x7F000001u);
    EXPECT_EQ(Coloured(1).colour, 0x7F000002u);
    EXPECT_FLOAT_EQ(Coloured(1).y, 5.01f);
}

// ---- The user primitive ----

TEST_F(Shapes, PrimitivesKeepAtMost1001Vertices)
{
    GR_Primitive_Begin(PT_PointList, nullptr);
    for (int i = 0; i < 1002; ++i) GR_Primitive_Vertex((float)i, 0);
    EXPECT_EQ(g_Shapes.primitive.count, 1001);
    GR_Primitive_End();
    ExpectBatch(PT_PointList, kFormatTextured, 1001);
}

TEST_F(Shapes, ListPrimitivesSubmitWholePrimitivesOnly)
{
    struct Case {
        int kind, vertices, submitted;
    } cases[] = {
        {PT_PointList, 3, 3},     {PT_LineList, 5, 4},      {PT_LineStrip, 1, 0},  {PT_LineStrip, 3, 3},
        {PT_TriangleList, 7, 6},  {PT_TriangleStrip, 2, 0}, {PT_TriangleStrip, 5, 5},
        {PT_TriangleFan, 2, 0},   {PT_TriangleFan, 4, 4},   {0, 6, 0},             {7, 6, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_Primitive_SubmitCount(c.kind, c.vertices), c.submitted) << c.kind << " " << c.vertices;
    }

    // A left-over vertex of a triangle list would shift the next request's
    // triangles: the rectangle after seven vertices starts at vertex 6.
    GR_Primitive_Begin(PT_TriangleList, nullptr);
    for (int i = 0; i < 7; ++i) GR_Primitive_Vertex((float)i, 0);
    GR_Primitive_End();
    EXPECT_EQ(Drawn(), 6);
    GR_Draw_Rectangle(false, 50, 50, 60, 60);
    EXPECT_EQ(Drawn(), 12);
    EXPECT_FLOAT_EQ(Textured(6).x, 50.0f);
    // End again submits the same vertices again.
    GR_Primitive_End();
    EXPECT_EQ(Drawn(), 18);
    EXPECT_FLOAT_EQ(Textured(17).x, 5.0f);
}

TEST_F(Shapes, PrimitiveVerticesCarryTheirColourAndMappedCoordinates)
{
    GR_SetDrawAlpha(0.5f);
    GR_Primitive_Begin(PT_TriangleList, nullptr, 0.5f, 0.25f, 0.25f, 0.5f);
    GR_Primitive_Vertex(1, 2);
    GR_Primitive_VertexColour(0xABCDEF, 3, 4, 1.0f);
    GR_Primitive_VertexTextureColour(0x010203, 5, 6, 1.0f, 1.0f, 2.0f);
    const TexturedVertex* v = g_Shapes.primitive.vertices;
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);
    EXPECT_EQ(v[1].colour, 0xFFABCDEFu);
    EXPECT_EQ(v[2].colour, 0xFF010203u);
    // u' = u0 + uScale u: 1 maps to the far edge of the rectangle.
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
}

// ---- Read-back ----

TEST_F(Shapes, ScreenReadsComeTopRowFirst)
{
    GR_D3D_Clear(0xFF000000u, 0, 3, 1.0f);
    DrawRect(10, 10, 12, 11, 0xFF0000FFu);   // row 10, columns 10 and 11: red
    DrawRect(10, 11, 12, 12, 0xFF00FF00u);   // row 11: green
    u8* pixels = GR_ReadScreenPixels(kTestWidth, kTestHeight, 10, 10, 2, 2);
    ASSERT_NE(pixels, nullptr);
    const u32* words = (const u32*)pixels;
    EXPECT_EQ(words[0], 0xFF0000FFu);
    EXPECT_EQ(words[1], 0xFF0000FFu);
    EXPECT_EQ(words[2], 0xFF00FF00u);
    MEM_FREE(pixels);
    EXPECT_EQ(GR_GetPixel(11, 11), 0xFF00FF00u);
    EXPECT_EQ(GR_GetPixel(12, 11), 0xFF000000u);
}

TEST_F(Shapes, ScreenReadsClipToTheTargetAndMapRoomToWindow)
{
    // Past the target's edge the width shrinks; nothing is left at the edge.
    int readW = 0, readH = 0;
    u8* pixels = GR_ReadScreenPixels(64, 48, 60, 0, 10, 1, &readW, &readH);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(readW, 4);
    EXPECT_EQ(readH, 1);
    MEM_FREE(pixels);
    EXPECT_EQ(GR_ReadScreenPixels(64, 48, 64, 0, 10, 1), nullptr);
    EXPECT_EQ(GR_ReadScreenPixels(64, 48, 0, 48, 1, 1), nullptr);

    // A 320-wide room shown in the 640-wide window: room x 10 is window x 20.
    GR_SetRoomSizeQuery([](int* w, int* h) {
        *w = kTestWidth / 2;
        *h = kTestHeight / 2;
        return true;
    });
    GR_D3D_Clear(0xFF000000u, 0, 3, 1.0f);
    DrawRect(20, 20, 21, 21, 0xFFFFFFFFu);
    EXPECT_EQ(GR_GetPixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(GR_GetPixel(11, 10), 0xFF000000u);
}

}  // namespace
