// The 3D primitive builder and shapes, 3D mode and depth, the projections,
// the transform stack, matrix_build's matrix and the frustum.
#include <cmath>
#include <vector>

#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "unit/graphics/TextureTest.h"

namespace {

class D3D : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GR_D3DBuilder_Reset();
        GR_Transform_Reset();
        GR_SetPerspective(false);
        GR_SetHidden(false);
        GR_SetDrawColour(0x0000FF);
        GR_SetDrawAlpha(1.0f);
    }
    void TearDown() override
    {
        g_D3DBuilder.recorder = nullptr;
        GR_D3DBuilder_Reset();
        GR_Transform_Reset();
        GR_Set3DMode(false);
        GR_SetDrawColour(0);
        TextureTest::TearDown();
    }

    // A primitive of n vertices numbered by x, into a recorder.
    static void Record(GraphicsRecorder* r, int type, int n)
    {
        g_D3DBuilder.recorder = r;
        GR_D3D_PrimitiveBegin(type, kNoTexture);
        for (int i = 0; i < n; ++i) GR_D3D_Vertex((float)i, 0, 0);
        GR_D3D_PrimitiveEnd();
        g_D3DBuilder.recorder = nullptr;
    }

    static std::vector<RecorderVertex> BatchVertices()
    {
        return BatchDrawn<RecorderVertex>();
    }
};

std::vector<float> Xs(const RecorderVertexList& list)
{
    std::vector<float> xs;
    for (int i = 0; i < list.count; ++i) xs.push_back(list.data[i].x);
    return xs;
}

// ---- The builder ----

// A fan of 2500 reaches the batch as fans of 1000, 1000 (the first vertex,
// the last of the piece before, 998 new) and 504.
TEST_F(D3D, LongFanReachesTheBatchInPiecesSharingTheFirstVertex)
{
    GR_D3D_PrimitiveBegin(PT_TriangleFan, kNoTexture);
    for (int i = 0; i < 1999; ++i) GR_D3D_Vertex((float)i, 0, 0);
    std::vector<RecorderVertex> second = BatchVertices();
    ASSERT_EQ(second.size(), 1000u);
    EXPECT_EQ(second[0].x, 0.0f);
    EXPECT_EQ(second[1].x, 999.0f);
    EXPECT_EQ(second[999].x, 1997.0f);
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    for (int i = 1999; i < 2500; ++i) GR_D3D_Vertex((float)i, 0, 0);
    GR_D3D_PrimitiveEnd();
    std::vector<RecorderVertex> last = BatchVertices();
    ASSERT_EQ(last.size(), 504u);
    EXPECT_EQ(last[0].x, 0.0f);
    EXPECT_EQ(last[1].x, 1997.0f);
    EXPECT_EQ(last[2].x, 1998.0f);
    EXPECT_EQ(last[503].x, 2499.0f);
    EXPECT_EQ(g_VertexBatch.type, PT_TriangleFan);
    EXPECT_EQ(g_VertexBatch.format, kFormatRecorder);
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
}

// Handed on in pieces, every kind of primitive records exactly what it
// records in one piece.
TEST_F(D3D, PiecesKeepPrimitivesContinuous)
{
    struct Case {
        int type;
        int n;
    };
    for (Case c : {Case{PT_TriangleStrip, 2501}, Case{PT_TriangleFan, 2500}, Case{PT_LineStrip, 2500},
                   Case{PT_TriangleList, 2997}, Case{PT_LineList, 2002}, Case{PT_PointList, 2500}}) {
        GraphicsRecorder pieces, whole;
        Record(&pieces, c.type, c.n);
        std::vector<RecorderVertex> v;
        for (int i = 0; i < c.n; ++i) v.push_back(RecorderVertex{(float)i, 0, 0, 0, 0, 0, 0xFFFF0000u, 0, 0});
        whole.AddPrimitives(c.type, c.n, v.data());
        EXPECT_EQ(Xs(pieces.triangles), Xs(whole.triangles)) << "type " << c.type;
        EXPECT_EQ(Xs(pieces.lines), Xs(whole.lines)) << "type " << c.type;
        EXPECT_EQ(Xs(pieces.points), Xs(whole.points)) << "type " << c.type;
    }
}

// Without a colour a vertex takes the draw colour with bit 0 cleared; with
// one, the colour with bit 0 set and the alpha byte.
TEST_F(D3D, VertexColoursCarryTheMark)
{
    GR_SetDrawColour(0x0000FF);
    GR_SetDrawAlpha(0.5f);
    GraphicsRecorder r;
    g_D3DBuilder.recorder = &r;
    GR_D3D_PrimitiveBegin(PT_PointList, kNoTexture);
    GR_D3D_Vertex(0, 0, 0);
    GR_D3D_VertexColour(0x00FF00, 1, 0, 0, 0.5f);
    GR_D3D_VertexNormalTextureColour(0x123456, 2, 0, 0, 1, 2, 3, 4, 5, 7.0f);
    GR_D3D_VertexNormalTexture(3, 0, 0, 1, 2, 3, 4, 5);
    GR_D3D_PrimitiveEnd();
    ASSERT_EQ(r.points.count, 4);
    const RecorderVertex* v = r.points.data;
    EXPECT_EQ(v[0].colour, 0x7F0000FEu);
    const u8* bytes = (const u8*)&v[1].colour;
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{1, 255, 0, 127}));
    EXPECT_EQ(v[2].colour, 0xFF123457u);
    EXPECT_EQ(v[1].nx, 0.0f);
    EXPECT_EQ(v[1].u, 0.0f);
    EXPECT_EQ(v[3].nz, 3.0f);
    EXPECT_EQ(v[3].v, 5.0f);
}

// A page entry maps texture coordinates onto its rectangle of the page; a
// texture id draws with its texture; a value that names neither draws
// untextured.
TEST_F(D3D, TextureValuesAreResolved)
{
    int id = GR_Texture_Create(100, 60, false);  // 128 x 64 allocated
    TexturePageEntry entry = {10, 20, 30, 40, 0, 0, 30, 40, 30, 40, (s16)id};
    GR_TPE_Register(&entry);
    GLTexture* page = GR_Texture_GetHandle(id);

    EXPECT_FALSE(GR_D3D_PrimitiveBegin(PT_TriangleList, GR_TextureValue_FromEntry(&entry)));
    GR_D3D_VertexTexture(0, 0, 0, 0, 0);
    GR_D3D_VertexTexture(0, 0, 0, 1, 1);
    GR_D3D_VertexTexture(0, 0, 0, 0.5f, 2);
    GR_D3D_PrimitiveEnd();
    std::vector<RecorderVertex> v = BatchVertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(g_VertexBatch.texture, page);
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[0].v, 20.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[1].u, 40.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[1].v, 60.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].u, 25.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[2].v, 100.0f / 64.0f);
    VertexBatch_Reset();

    EXPECT_TRUE(GR_D3D_PrimitiveBegin(PT_TriangleList, id));
    GR_D3D_VertexTexture(0, 0, 0, 0.5f, 2);
    GR_D3D_PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.texture, page);
    EXPECT_EQ(BatchVertices()[0].u, 0.5f);
    VertexBatch_Reset();

    // An unknown number is neither read as an entry nor drawn with.
    s64 unknown = GR_TextureValue_FromEntry(&entry) + 64;
    EXPECT_FALSE(GR_D3D_PrimitiveBegin(PT_TriangleList, unknown));
    GR_D3D_VertexTexture(0, 0, 0, 0.5f, 2);
    GR_D3D_PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    EXPECT_EQ(BatchVertices()[0].u, 0.5f);
    VertexBatch_Reset();

    // A texture freed after the begin is not drawn with.
    GR_D3D_PrimitiveBegin(PT_TriangleList, id);
    GR_D3D_Vertex(0, 0, 0);
    GR_TPE_Unregister(&entry);
    GR_Texture_Free(id);
    GR_D3D_PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.texture, nullptr);
    VertexBatch_Reset();
}

// ---- Shapes ----

TEST_F(D3D, RoundShapesClampTheirSteps)
{
    struct Case {
        int steps;
        int triangles;   // closed cylinder: 4 per step
    };
    for (Case c : {Case{2, 12}, Case{3, 12}, Case{10, 40}, Case{500, 512}}) {
        GraphicsRecorder r;
        g_D3DBuilder.recorder = &r;
        GR_D3D_DrawCylinder(kNoTexture, true, c.steps, 0, 0, 0, 10, 10, 10, 1, 1);
        g_D3DBuilder.recorder = nullptr;
        EXPECT_EQ(r.triangles.count, 3 * c.triangles) << c.steps;
    }
    GraphicsRecorder open, cone;
    g_D3DBuilder.recorder = &open;
    GR_D3D_DrawCylinder(kNoTexture, false, 4, 0, 0, 0, 10, 10, 10, 1, 1);
    g_D3DBuilder.recorder = &cone;
    GR_D3D_DrawCone(kNoTexture, true, 4, 0, 0, 0, 10, 10, 10, 1, 1);
    g_D3DBuilder.recorder = nullptr;
    EXPECT_EQ(open.triangles.count, 3 * 8);
    EXPECT_EQ(cone.triangles.count, 3 * (8 + 4));
}

// Steps 4 give 2 bands (top, equator and bottom rings), steps 5 give 3.
TEST_F(D3D, EllipsoidBands)
{
    for (int steps : {4, 5}) {
        int bands = (steps + 1) / 2;
        GraphicsRecorder r;
        g_D3DBuilder.recorder = &r;
        GR_D3D_DrawEllipsoid(kNoTexture, steps, -10, -10, 0, 10, 10, 40, 1, 1);
        g_D3DBuilder.recorder = nullptr;
        EXPECT_EQ(r.triangles.count, 3 * bands * 2 * steps) << steps;
        float top = -1, bottom = 100;
        for (int i = 0; i < r.triangles.count; ++i) {
            top = std::fmax(top, r.triangles.data[i].z);
            bottom = std::fmin(bottom, r.triangles.data[i].z);
        }
        EXPECT_NEAR(top, 40.0f, 1e-4) << steps;
        EXPECT_NEAR(bottom, 0.0f, 1e-4) << steps;
    }
    // Steps 4: the second strip's first vertex is on the equator.
    GraphicsRecorder r;
    g_D3DBuilder.recorder = &r;
    GR_D3D_DrawEllipsoid(kNoTexture, 4, -10, -10, 0, 10, 10, 40, 2, 3);
    g_D3DBuilder.recorder = nullptr;
    const RecorderVertex& equator = r.triangles.data[3 * 2 * 4];
    EXPECT_NEAR(equator.z, 20.0f, 1e-4);
    EXPECT_NEAR(equator.x, 10.0f, 1e-4);
    EXPECT_NEAR(equator.nx, 1.0f, 1e-6);
    EXPECT_NEAR(equator.v, 1.5f, 1e-6);
}

TEST_F(D3D, FlatShapesOfNoLengthDrawNothing)
{
    GR_D3D_DrawWall(kNoTexture, 5, 5, 0, 5, 5, 10, 1, 1);
    GR_D3D_DrawFloor(kNoTexture, 5, 0, 5, 5, 10, 5, 1, 1);
    EXPECT_EQ(g_VertexBatch.count, 0);
    EXPECT_EQ(g_VertexBatch.flushCount, 0);
    GR_D3D_DrawWall(kNoTexture, 0, 0, 0, 10, 0, 10, 1, 1);
    GraphicsRecorder r;
    g_D3DBuilder.recorder = &r;
    GR_D3D_DrawFloor(kNoTexture, 0, 0, 0, 0, 10, 10, 1, 1);
    g_D3DBuilder.recorder = nullptr;
    ASSERT_EQ(r.triangles.count, 6);
    EXPECT_EQ(r.triangles.data[0].nx, -1.0f);
    EXPECT_EQ(r.triangles.data[0].nz, 0.0f);
}

// Every face of the block: six vertices, the far corner at uv (h, v), the
// face's normal; all in the draw colour; texture repeat back as it was.
TEST_F(D3D, BlockFaces)
{
    GR_SetTextureRepeat(0);
    GraphicsRecorder r;
    g_D3DBuilder.recorder = &r;
    GR_D3D_DrawBlock(kNoTexture, 0, 0, 0, 10, 20, 30, 2, 3);
    g_D3DBuilder.recorder = nullptr;
    EXPECT_FALSE(GR_GetTextureRepeat());
    ASSERT_EQ(r.triangles.count, 36);
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int face = 0; face < 6; ++face) {
        const RecorderVertex* v = r.triangles.data + face * 6;
        EXPECT_EQ(v[2].u, 2.0f) << face;
        EXPECT_EQ(v[2].v, 3.0f) << face;
        EXPECT_EQ(v[3].u, 2.0f) << face;
        EXPECT_EQ(v[0].u, 0.0f) << face;
        EXPECT_EQ(v[5].v, 0.0f) << face;
        EXPECT_EQ((std::vector<float>{v[0].nx, v[0].ny, v[0].nz}),
                  (std::vector<float>(normals[face], normals[face] + 3)))
            << face;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, 0xFF0000FEu);
    }
}

// ---- 3D mode, depth and projections ----

TEST_F(D3D, ThreeDModeSwitchesPerspectiveAndDepthTest)
{
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_TRUE(GR_Set3DMode(true));
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_TRUE(GR_Is3DMode());
    EXPECT_TRUE(GR_GetPerspective());
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 1u);
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_TRUE(GR_Set3DMode(true));
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(g_VertexBatch.count, 6);

    GR_SetDepth(100);
    EXPECT_EQ(GR_GetDepth(), 100.0f);
    GR_SetDepth(20000);
    EXPECT_EQ(GR_GetDepth(), 16000.0f);
    GR_SetDepth(-20000);
    EXPECT_EQ(GR_GetDepth(), -16000.0f);
    GR_Set3DMode(false);
    EXPECT_FALSE(GR_GetPerspective());
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 0u);
    GR_SetDepth(100);
    EXPECT_EQ(GR_GetDepth(), 0.0f);
}

// The orthographic projection over a surface keeps the view's top in row 0:
// height +h there, -h on the screen.
TEST_F(D3D, OrthographicProjectionFlipsOnSurfaces)
{
    GR_D3D_SetProjectionPerspective(0, 0, 64, 48, 0);
    EXPECT_FALSE(GR_D3D_IsProjectionOrtho());
    EXPECT_EQ(g_View.projectionOrtho, 0);
    GR_D3D_SetProjectionOrtho(0, 0, 64, 48, 0);
    EXPECT_TRUE(GR_D3D_IsProjectionOrtho());
    EXPECT_EQ(g_View.projectionOrtho, 1);
    EXPECT_FLOAT_EQ(g_Matrices[MK_Projection][5], 2.0f / -48.0f);
    int id = GR_Surface_Create(64, 48);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_SetProjectionOrtho(0, 0, 64, 48, 0);
    EXPECT_FLOAT_EQ(g_Matrices[MK_Projection][5], 2.0f / 48.0f);
    GR_D3D_SetProjectionExt(0, 0, -10, 0, 0, 0, 0, 1, 0, 90, 1, 1, 100);
    EXPECT_FALSE(GR_D3D_IsProjectionOrtho());
    EXPECT_LT(g_Matrices[MK_Projection][5], 0.0f);
    // The surface kept the flag the target was set with.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_TRUE(GR_D3D_IsProjectionOrtho());
    GR_Surface_Free(id, false);
}

// A block in red through the orthographic projection lands where 2D
// drawing would put it, in the draw colour with bit 0 cleared.
TEST_F(D3D, BlockThroughTheOrthographicProjection)
{
    GR_Set3DMode(true);
    GR_D3D_SetProjectionOrtho(0, 0, kTestWidth, kTestHeight, 0);
    GR_D3D_Clear(0xFF000000u, 0, 3, 1.0f);
    GR_D3D_DrawBlock(kNoTexture, 10, 20, 0, 30, 40, 10, 1, 1);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 20, 30), 0xFF0000FEu);
    EXPECT_EQ(Pixel(frame, 20, 45), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 35, 30), 0xFF000000u);
}

// ---- Transforms, the stack, matrices and the frustum ----

TEST_F(D3D, TransformStackHolds51Matrices)
{
    GR_Transform_SetTranslation(1, 0, 0);
    EXPECT_TRUE(GR_TransformStack_IsEmpty());
    EXPECT_FALSE(GR_TransformStack_Top());
    EXPECT_EQ(g_Matrices[MK_World][12], 1.0f);
    for (int i = 0; i < kTransformStackSize; ++i) {
        GR_Transform_SetTranslation((float)i, 0, 0);
        EXPECT_TRUE(GR_TransformStack_Push()) << i;
    }
    EXPECT_FALSE(GR_TransformStack_Push());
    GR_Transform_SetIdentity();
    EXPECT_TRUE(GR_TransformStack_Top());
    EXPECT_EQ(g_Matrices[MK_World][12], 50.0f);
    EXPECT_TRUE(GR_TransformStack_Discard());
    EXPECT_TRUE(GR_TransformStack_Pop());
    EXPECT_EQ(g_Matrices[MK_World][12], 49.0f);
    GR_TransformStack_Clear();
    EXPECT_TRUE(GR_TransformStack_IsEmpty());
    EXPECT_FALSE(GR_TransformStack_Pop());
    EXPECT_FALSE(GR_TransformStack_Discard());
    EXPECT_EQ(g_Matrices[MK_World][12], 49.0f);
}

// Added transforms apply after the world matrix; vertices follow it.
TEST_F(D3D, WorldTransforms)
{
    GR_Transform_SetScaling(2, 2, 2);
    GR_Transform_AddTranslation(10, 20, 30);
    float x = 1, y = 2, z = 3;
    GR_Transform_Vertex(&x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{12, 24, 36}));
    // About the z axis the axis rotation turns as rotation_z does.
    GR_Transform_SetRotationZ(30);
    std::vector<float> aboutZ(g_Matrices[MK_World], g_Matrices[MK_World] + 16);
    GR_Transform_SetRotationAxis(0, 0, 1, 30);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(g_Matrices[MK_World][i], aboutZ[(size_t)i], 1e-6) << i;
    GR_Transform_AddRotationZ(60);
    x = 1, y = 0, z = 0;
    GR_Transform_Vertex(&x, &y, &z);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_NEAR(y, -1.0f, 1e-6);
    EXPECT_TRUE(g_View.cullDirty);
}

// matrix_build's rotations match the world transform's about each axis.
TEST_F(D3D, BuiltMatricesMatchTheRotations)
{
    float built[16], expected[16];
    Matrix_Build(built, 5, 6, 7, 0, 0, 0, 1, 1, 1);
    Matrix_Identity(expected);
    expected[12] = 5, expected[13] = 6, expected[14] = 7;
    EXPECT_EQ(std::vector<float>(built, built + 16), std::vector<float>(expected, expected + 16));
    for (int axis = 0; axis < 3; ++axis) {
        float r[3] = {0, 0, 0};
        r[axis] = 30;
        Matrix_Build(built, 0, 0, 0, r[0], r[1], r[2], 1, 1, 1);
        if (axis == 0) Matrix_BuildRotationX(expected, 30);
        if (axis == 1) Matrix_BuildRotationY(expected, 30);
        if (axis == 2) Matrix_BuildRotationZ(expected, 30);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(built[i], expected[i], 1e-6) << "axis " << axis << " value " << i;
    }
    Matrix_Build(built, 0, 0, 0, 0, 0, 0, 2, 3, 4);
    EXPECT_EQ((std::vector<float>{built[0], built[5], built[10]}), (std::vector<float>{2, 3, 4}));
}

TEST_F(D3D, FrustumOfTheOrthographicProjection)
{
    // Before the first build the planes are (-99999, -99999, -99999, 0).
    EXPECT_FALSE(GR_Frustum_TestSphere(1, 1, 1, 1));
    EXPECT_TRUE(GR_Frustum_TestSphere(-1, 0, 0, 0));
    GR_D3D_SetProjectionOrtho(0, 0, 64, 48, 0);
    GR_Frustum_Build();
    struct Case {
        float x, y, r;
        bool inside;
    };
    for (Case c : {Case{32, 24, 0, true}, Case{1000, 24, 1, false}, Case{70, 24, 10, true}, Case{64.4f, 24, 0.5f, true},
                   Case{64.4f, 24, 0.3f, false}, Case{32, -0.4f, 0.3f, false}, Case{-0.4f, 24, 0.5f, true}}) {
        EXPECT_EQ(GR_Frustum_TestSphere(c.x, c.y, 0, c.r), c.inside) << c.x << ", " << c.y << " r " << c.r;
    }
}

}  // namespace
