// Matrices, the 2D view and the culling box.
#include <cmath>

#include "unit/graphics/GraphicsTest.h"

namespace {

// Uses the shared GraphicsTest set-up, which GR_SetView and GR_Matrix_Set below change.
class Matrices : public GraphicsTest {};

// p x M for a point (x, y, z, 1); returns x, y, z, w.
std::vector<float> Transform(const float* m, float x, float y, float z)
{
    std::vector<float> r(4);
    // Row vector times matrix: each row of m is four consecutive floats, so the translation sits
    // in m[12] to m[14].
    for (int j = 0; j < 4; ++j) r[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
    return r;
}

TEST_F(Matrices, TwoDimensionalViewOf640By480)
{
    GR_SetView(0, 0, 640, 480, 0);
    float p[16], v[16];
    GR_Matrix_Get(MK_Projection, p);
    GR_Matrix_Get(MK_View, v);
    // The negative y scale flips y so it grows downwards on screen.
    EXPECT_EQ(p[5], 2.0f / -480.0f);
    EXPECT_EQ(p[0], 2.0f / 640.0f);
    // p[10] is 1/(32000 - 1) and p[14] its negative, 1/(1 - 32000).
    EXPECT_EQ(p[10], 1.0f / 31999.0f);
    EXPECT_EQ(p[14], 1.0f / (1.0f - 32000.0f));
    EXPECT_EQ(p[15], 1.0f);
    EXPECT_FLOAT_EQ(v[12], -320.0f);
    EXPECT_FLOAT_EQ(v[13], -240.0f);
    // The view moves the room centre (320, 240) to the origin and the plane 16000 in front of the
    // eye.
    EXPECT_FLOAT_EQ(v[14], 16000.0f);
    EXPECT_EQ(g_View.visibleLeft, 0);
    EXPECT_EQ(g_View.visibleTop, 0);
    EXPECT_EQ(g_View.visibleRight, 640);
    EXPECT_EQ(g_View.visibleBottom, 480);
    EXPECT_EQ(g_View.projectionOrtho, 1);

    // Room corners land on the clip-space corners, y downwards.
    std::vector<float> topLeft = Transform(g_Matrices[MK_WorldViewProjection], 0, 0, 0);
    std::vector<float> bottomRight = Transform(g_Matrices[MK_WorldViewProjection], 640, 480, 0);
    EXPECT_NEAR(topLeft[0], -1.0f, 1e-5);
    // (0, 0) becomes (-320, -240) after the view, then -320 * 2/640 = -1 and -240 * -2/480 = 1.
    EXPECT_NEAR(topLeft[1], 1.0f, 1e-5);
    EXPECT_NEAR(bottomRight[0], 1.0f, 1e-5);
    EXPECT_NEAR(bottomRight[1], -1.0f, 1e-5);
    EXPECT_NEAR(topLeft[3], 1.0f, 1e-6);
}

TEST_F(Matrices, SmallAnglesTakeTheUnrotatedBox)
{
    GR_SetView(10.5f, 20.5f, 100, 50, 0.0005f);
    // At 0.0005 the box is 9 to 111 by 19 to 71, one wider on each side than the 10 to 110 by 20
    // to 70 found at 0.002.
    EXPECT_EQ(g_View.visibleLeft, 9);
    EXPECT_EQ(g_View.visibleTop, 19);
    EXPECT_EQ(g_View.visibleRight, 111);
    EXPECT_EQ(g_View.visibleBottom, 71);
    GR_SetView(10.5f, 20.5f, 100, 50, 0.002f);
    EXPECT_EQ(g_View.visibleLeft, 10);
    EXPECT_EQ(g_View.visibleTop, 20);
    EXPECT_EQ(g_View.visibleRight, 110);
    EXPECT_EQ(g_View.visibleBottom, 70);
    // A quarter turn swaps the extents about the centre (50, 25).
    GR_SetView(0, 0, 100, 50, 90.0f);
    EXPECT_NEAR(g_View.visibleLeft, 25, 1);
    EXPECT_NEAR(g_View.visibleTop, -25, 1);
    EXPECT_NEAR(g_View.visibleRight, 75, 1);
    // 100 by 50 turned a quarter becomes 50 by 100 about (50, 25): x 25 to 75, y -25 to 75.
    EXPECT_NEAR(g_View.visibleBottom, 75, 1);
}

TEST_F(Matrices, PerspectiveViewIn3DMode)
{
    g_DrawState.mode3D = true;
    GR_SetView(0, 0, 640, 480, 0);
    float p[16];
    GR_Matrix_Get(MK_Projection, p);
    EXPECT_EQ(g_View.projectionOrtho, 0);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    // 2/0.75 uses 0.75 = 480/640, the view's height over its width.
    EXPECT_FLOAT_EQ(p[5], 2.0f / 0.75f);
    EXPECT_EQ(p[11], 1.0f);
    // p[11] of 1 and p[15] of 0 make a perspective matrix, with w taken from z.
    EXPECT_EQ(p[15], 0.0f);
    GR_SetPerspective(false);
    GR_SetView(0, 0, 640, 480, 0);
    GR_Matrix_Get(MK_Projection, p);
    // Orthographic in 3D mode keeps y upwards: positive 2/480, unlike the 2D flip.
    EXPECT_FLOAT_EQ(p[5], 2.0f / 480.0f);
    // Put back so later tests get the perspective default again.
    GR_SetPerspective(true);
}

TEST_F(Matrices, SetRecomputesTheProducts)
{
    float world[16];
    Matrix_Identity(world);
    world[12] = 100;
    world[13] = 50;
    GR_Matrix_Set(MK_World, world);
    // (220, 190) moved by (100, 50) is the room centre (320, 240), which lands on clip (0, 0).
    std::vector<float> p = Transform(g_Matrices[MK_WorldViewProjection], 220, 190, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-5);
    EXPECT_NEAR(p[1], 0.0f, 1e-5);
    float expected[16];
    Matrix_Multiply(expected, world, g_Matrices[MK_View]);
    // WorldView must be exactly world times view, byte for byte.
    EXPECT_EQ(std::memcmp(expected, g_Matrices[MK_WorldView], sizeof expected), 0);
}

TEST_F(Matrices, CullingBoxFollowsTheInverseWorld)
{
    float world[16];
    Matrix_Identity(world);
    world[12] = 100;
    world[13] = 50;
    GR_Matrix_Set(MK_World, world);
    // Marked dirty first, since the update is what recomputes the box.
    GR_MarkViewBoundsDirty();
    GR_UpdateViewBounds();
    EXPECT_EQ(g_View.cullLeft, -100);
    EXPECT_EQ(g_View.cullTop, -50);
    EXPECT_EQ(g_View.cullRight, 540);
    // The inverse of a (100, 50) move shifts the screen 0 to 640 by 0 to 480 to -100 to 540 by -50
    // to 430.
    EXPECT_EQ(g_View.cullBottom, 430);

    float singular[16] = {};
    GR_Matrix_Set(MK_World, singular);
    GR_MarkViewBoundsDirty();
    GR_UpdateViewBounds();
    EXPECT_EQ(g_View.cullLeft, 0);
    // A world matrix with no inverse collapses the box to 0 wide.
    EXPECT_EQ(g_View.cullRight, 0);
}

TEST_F(Matrices, ProjectionChangeReappliesCullingWithTheFlip)
{
    GR_SetCulling(true);
    Graphics::Flush();
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    // Culling on with the normal flip gives clockwise front faces.
    EXPECT_EQ(front, GL_CW);
    g_RenderTargetFlip = -1;
    // Setting the projection again, even to the same matrix, reapplies culling with the new flip,
    // turning the front face to counter-clockwise.
    GR_Matrix_Set(MK_Projection, g_Matrices[MK_Projection]);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
    // Put back so later tests see the normal flip.
    g_RenderTargetFlip = 1;
}

TEST(MatrixOps, InvertMultiplyAndBuilders)
{
    float m[16], inv[16], product[16], identity[16];
    Matrix_BuildRotationZ(m, 30.0f);
    m[12] = 5;
    m[13] = -7;
    m[14] = 2;
    std::memcpy(inv, m, sizeof m);
    ASSERT_TRUE(Matrix_Invert(inv));
    Matrix_Multiply(product, m, inv);
    Matrix_Identity(identity);
    // Rotation with a translation times its inverse must give identity within 1e-5 in each of the
    // 16 slots.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identity[i], 1e-5) << i;

    // The second row is twice the first, so this matrix has no inverse.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    float copy[16];
    std::memcpy(copy, singular, sizeof copy);
    EXPECT_FALSE(Matrix_Invert(singular));
    // A failed inversion returns false and leaves the matrix as it was.
    EXPECT_EQ(std::memcmp(copy, singular, sizeof copy), 0);

    // Rotations as specified: Z by 90 degrees maps (1, 0) to (0, -1).
    Matrix_BuildRotationZ(m, 90.0f);
    std::vector<float> p = Transform(m, 1, 0, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-6);
    EXPECT_NEAR(p[1], -1.0f, 1e-6);
    Matrix_BuildRotationX(m, 90.0f);
    EXPECT_NEAR(m[6], -1.0f, 1e-6);
    EXPECT_NEAR(m[9], 1.0f, 1e-6);
    Matrix_BuildRotationY(m, 90.0f);
    EXPECT_NEAR(m[2], 1.0f, 1e-6);
    EXPECT_NEAR(m[8], -1.0f, 1e-6);

    // The axis is normalised in place; about z it matches the Z rotation's
    // transpose convention for row vectors.
    float axis[3] = {0, 0, 2};
    Matrix_BuildRotationAxis(m, axis, 90.0f);
    // Length 2 along z becomes 1, written back into the caller's array.
    EXPECT_EQ(axis[2], 1.0f);
    p = Transform(m, 1, 0, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-6);
    EXPECT_NEAR(p[1], 1.0f, 1e-6);

    Matrix_BuildPerspectiveFov(m, 1.5707964f, 2.0f, 1.0f, 101.0f);
    // A field of view of pi/2 gives a y scale of 1, and aspect 2 gives x 1/2.
    EXPECT_NEAR(m[5], 1.0f, 1e-6);
    EXPECT_NEAR(m[0], 0.5f, 1e-6);
    // With near 1 and far 101, m[10] is 101/(101 - 1) and m[14] its negative.
    EXPECT_NEAR(m[10], 101.0f / 100.0f, 1e-6);
    EXPECT_NEAR(m[14], -101.0f / 100.0f, 1e-6);
    EXPECT_EQ(m[11], 1.0f);

    float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, up[3] = {0, 5, 0};
    Matrix_BuildLookAt(m, eye, target, up);
    p = Transform(m, 3, 4, 0);
    EXPECT_NEAR(p[0], 3.0f, 1e-6);
    EXPECT_NEAR(p[1], 4.0f, 1e-6);
    // From an eye 10 behind the origin, (3, 4, 0) keeps its x and y and lies 10 ahead; the up
    // vector of length 5 gives the same result as a unit one.
    EXPECT_NEAR(p[2], 10.0f, 1e-6);
}

}  // namespace
