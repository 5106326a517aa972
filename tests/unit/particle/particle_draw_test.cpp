// Drawing particle systems: the six vertices of a shape particle, the draw
// order, what ends a system's drawing, drawing by depth, and additive
// blending seen in the frame.
#include <cmath>

#include "Graphics_API/EmbeddedImages.h"
#include "unit/graphics/GraphicsTest.h"
#include "unit/particle/ParticleTest.h"

namespace {

class ParticleDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Particle_Reset();
        Random_SetSeed(1);
        EmbeddedImages_SetTable(EmbeddedImages_ProgramTable());
        Particle_InitTextures();
    }
    void TearDown() override
    {
        VertexBatch_Reset();
        Particle_Reset();
        GraphicsTest::TearDown();
    }

    // The vertices the batch draws now.
    static std::vector<TexturedVertex> Batched()
    {
        return BatchDrawn<TexturedVertex>();
    }

    // A system holding one particle of a new square type.
    int OneParticle(int* type, float x, float y)
    {
        int ps = ParticleSystem_Create();
        *type = ParticleType_Create();
        ParticleType_Shape(*type, PT_SHAPE_SQUARE);
        ParticleSystem_CreateParticles(ps, *type, 1, x, y);
        return ps;
    }
};

TEST_F(ParticleDrawTest, AShapeParticleIsSixTexturedVertices)
{
    int t;
    int ps = OneParticle(&t, 100.7f, 50.2f);
    ParticleSystem_Position(ps, 10, 0);
    ParticleType_Scale(t, 2, 1);
    CParticle& p = ParticleSystem_Get(ps)->particles[0];
    p.size = 0.5f;
    p.colour = 0x336699;
    p.alpha = 0.5f;
    ParticleSystem_Draw(ps);
    std::vector<TexturedVertex> v = Batched();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(g_VertexBatch.texture, g_Particles.shapeTextures[PT_SHAPE_SQUARE]);
    // X = trunc(110.7) = 110, Y = trunc(50.2) = 50; half sizes 32 x 16.
    const float corners[6][4] = {{78, 34, 0, 0}, {142, 34, 1, 0}, {142, 66, 1, 1},
                                 {142, 66, 1, 1}, {78, 66, 0, 1},  {78, 34, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].u, corners[i][2]) << i;
        EXPECT_EQ(v[i].v, corners[i][3]) << i;
        EXPECT_EQ(v[i].colour, 127u << 24 | 0x336699u) << i;
        EXPECT_EQ(v[i].z, GR_GetDepth());
    }

    // Turned by 90 degrees, a corner (dx, dy) lies at (X + dy, Y - dx).
    VertexBatch_Reset();
    p.angle = 90;
    p.alpha = 2;  // the alpha byte stops at 255
    ParticleSystem_Draw(ps);
    v = Batched();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].x, 110 - 16, 1e-3);
    EXPECT_NEAR(v[0].y, 50 + 32, 1e-3);
    EXPECT_EQ(v[0].colour >> 24, 255u);
}

// The alphas the type setters keep may be no number: a particle of such a
// type draws clear (NaN) or at the byte's bound (an infinity), at its birth
// and after the update that mixes the three alphas (a NaN or infinite alpha
// was converted to an integer: undefined, stopping the sanitizer build).
TEST_F(ParticleDrawTest, AlphasThatAreNoNumberDrawClearOrAtTheirBound)
{
    struct Case {
        const char* set;
        void (*apply)(int type);
        u32 born, updated;  // the alpha byte drawn
    };
    const Case cases[] = {
        {"alpha1(NaN)", [](int t) { ParticleType_Alpha1(t, NAN); }, 0, 0},
        {"alpha1(-inf)", [](int t) { ParticleType_Alpha1(t, -INFINITY); }, 0, 0},
        {"alpha1(inf)", [](int t) { ParticleType_Alpha1(t, INFINITY); }, 255, 255},
        // The middle alpha is their mean: NaN.
        {"alpha2(inf, -inf)", [](int t) { ParticleType_Alpha2(t, INFINITY, -INFINITY); }, 255, 0},
        {"alpha3(1, NaN, 1)", [](int t) { ParticleType_Alpha3(t, 1, NAN, 1); }, 255, 0},
        {"alpha3(0.5, 0.5, 0.5)", [](int t) { ParticleType_Alpha3(t, 0.5f, 0.5f, 0.5f); }, 127, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        int ps = ParticleSystem_Create();
        int t = ParticleType_Create();
        ParticleType_Shape(t, PT_SHAPE_SQUARE);
        c.apply(t);
        ParticleSystem_CreateParticles(ps, t, 1, 100, 100);
        VertexBatch_Reset();
        ParticleSystem_Draw(ps);
        std::vector<TexturedVertex> v = Batched();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour >> 24, c.born);
        ParticleSystem_Update(ps);
        VertexBatch_Reset();
        ParticleSystem_Draw(ps);
        v = Batched();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour >> 24, c.updated);
        ParticleSystem_Destroy(ps);
        ParticleType_Destroy(t);
    }
}

TEST_F(ParticleDrawTest, DrawOrderAndWhatEndsADraw)
{
    int t;
    int ps = OneParticle(&t, 100, 100);
    ParticleSystem_CreateParticles(ps, t, 1, 300, 100);
    ParticleSystem_Draw(ps);
    std::vector<TexturedVertex> v = Batched();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_LT(v[0].x, v[6].x) << "oldest first";

    VertexBatch_Reset();
    ParticleSystem_DrawOrder(ps, false);
    ParticleSystem_Draw(ps);
    v = Batched();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_GT(v[0].x, v[6].x) << "newest first";

    // The second of three particles ends the drawing of its system when it
    // has no lifetime, or when its type's shape lies outside the table.
    for (bool badShape : {false, true}) {
        int first, second;
        int s = OneParticle(&first, 0, 0);
        OneParticle(&second, 0, 0);
        ParticleSystem_CreateParticles(s, second, 1, 0, 0);
        ParticleSystem_CreateParticles(s, first, 1, 0, 0);
        if (badShape) ParticleType_Shape(second, PT_SHAPE_COUNT);
        else ParticleSystem_Get(s)->particles[1].lifetime = 0;
        VertexBatch_Reset();
        ParticleSystem_Draw(s);
        EXPECT_EQ(Batched().size(), 6u) << (badShape ? "shape" : "lifetime");
    }
}

TEST_F(ParticleDrawTest, DrawAtDepthDrawsTheSystemsOfThatDepthInIndexOrder)
{
    int t;
    int a = OneParticle(&t, 10, 10);
    OneParticle(&t, 20, 10);
    int c = OneParticle(&t, 30, 10);
    OneParticle(&t, 40, 10);
    ParticleSystem_Depth(a, 10);
    ParticleSystem_AutomaticDraw(c, false);
    ParticleSystem_DrawAtDepth(0);
    std::vector<TexturedVertex> v = Batched();
    ASSERT_EQ(v.size(), 12u) << "b and d; a lies deeper and c draws only on demand";
    EXPECT_EQ(v[0].x + 32, 20);
    EXPECT_EQ(v[6].x + 32, 40);
    VertexBatch_Reset();
    ParticleSystem_Draw(c);
    EXPECT_EQ(Batched().size(), 6u);
}

// Additive particles add their colour to what lies under them; the blend
// mode is normal again after the system.
TEST_F(ParticleDrawTest, AdditiveParticlesAddTheirColour)
{
    int red;
    int ps = OneParticle(&red, 100, 100);
    ParticleType_Colour1(red, 0x0000FF);
    ParticleSystem_Get(ps)->particles[0].colour = 0x0000FF;
    int green = ParticleType_Create();
    ParticleType_Shape(green, PT_SHAPE_SQUARE);
    ParticleType_Colour1(green, 0x00FF00);
    ParticleType_Blend(green, true);
    ParticleSystem_CreateParticles(ps, green, 1, 120, 100);
    ParticleSystem_Draw(ps);
    // A plain square drawn afterwards covers what is under it.
    int after;
    int plain = OneParticle(&after, 180, 100);
    ParticleType_Colour1(after, 0xFF0000);
    ParticleSystem_Get(plain)->particles[0].colour = 0xFF0000;
    ParticleSystem_Draw(plain);
    std::vector<u32> frame = ReadFrame();
    auto at = [&](int x, int y) { return frame[(size_t)y * kTestWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(at(80, 100), 0x0000FFu) << "red alone";
    EXPECT_EQ(at(140, 100), 0x00FF00u) << "green alone";
    EXPECT_EQ(at(110, 100), 0x00FFFFu) << "green added to red";
    EXPECT_EQ(at(150, 100), 0xFF0000u) << "blue drawn normally over green";
}

}  // namespace
