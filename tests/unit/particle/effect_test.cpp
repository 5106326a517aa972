// The ready-made effects: their systems, their private types, the rate
// factor and the recipes' particles.
#include <cmath>

#include "unit/particle/ParticleTest.h"

namespace {

// The room source returns a copy of g_TestRoom, so tests shape the room by changing its fields
// before creating an effect.
EffectRoomInfo g_TestRoom;
EffectRoomInfo TestRoom()
{
    return g_TestRoom;
}

class EffectTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        // The room is reset before each test, so one test's changes do not carry over.
        g_TestRoom = {30, 30, 640, 480};
        Effect_SetRoomSource(&TestRoom);
    }
    static int Above() { return g_Particles.effectAbove; }
    static int Below() { return g_Particles.effectBelow; }
    // The effect types are looked up through the table of private type indexes.
    static const CParticleType& Type(int i) { return *ParticleType_Get(g_Particles.effectTypes[i]); }
};

TEST_F(EffectTest, AnExplosionMakesBothSystemsAndTwentyOneParticlesAbove)
{
    // false sends the particles to the system above, and true sends them to the one below.
    Effect_Create(false, EF_Explosion, 0, 0x00FF00, 100, 100);
    // The below system is made first (index 0), then the above one (index 1).
    EXPECT_EQ(Below(), 0);
    EXPECT_EQ(Above(), 1);
    EXPECT_EQ(ParticleSystem_Get(Below())->depth, 100000);
    EXPECT_EQ(ParticleSystem_Get(Above())->depth, -100000);
    EXPECT_EQ(ParticleSystem_ParticleCount(Below()), 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(Above()), 21);
    // The first 20 particles are fragments in the given colour, lasting 10 to 15 steps at speed 2.
    // The 21st is the puff.
    for (int i = 0; i < 20; ++i) {
        const CParticle& p = At(Above(), i);
        EXPECT_EQ(p.colour, 0x00FF00u);
        EXPECT_GE(p.lifetime, 10);
        EXPECT_LE(p.lifetime, 15);
        EXPECT_EQ(p.speed, 2);
    }
    EXPECT_EQ(At(Above(), 20).colour, 0u) << "the puff is black";
    EXPECT_EQ(At(Above(), 20).lifetime, 15);

    // The 35 private types were made once, in the first slots.
    EXPECT_EQ(g_Particles.effectTypes[0], 0);
    EXPECT_EQ(g_Particles.effectTypes[34], 34);
    Effect_Create(true, EF_Explosion, 0, 0, 0, 0);
    // The second effect made no new types, so the next user type gets index 35.
    EXPECT_EQ(ParticleType_Create(), 35);
    EXPECT_EQ(ParticleSystem_ParticleCount(Below()), 21);
}

TEST_F(EffectTest, UnknownKindsOnlyMakeTheSystemsAndClearKeepsThem)
{
    // Kinds 12 and -1 make the two systems but add no particles.
    for (int kind : {12, -1}) Effect_Create(false, kind, 1, 0, 0, 0);
    EXPECT_TRUE(ParticleSystem_Exists(Below()));
    EXPECT_TRUE(ParticleSystem_Exists(Above()));
    EXPECT_EQ(ParticleSystem_ParticleCount(Above()), 0);

    Effect_Create(true, EF_Ring, 1, 0, 5, 5);
    Effect_Create(false, EF_Cloud, 1, 0, 5, 5);
    // Clearing empties both systems but keeps them.
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(Below()), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Above()), 0);
    EXPECT_TRUE(ParticleSystem_Exists(Below()));

    // A destroyed effect system is made again by the next effect.
    ParticleSystem_Destroy(Above());
    // The next effect recreates the destroyed system at the usual depth.
    Effect_Create(false, EF_Star, 0, 0, 0, 0);
    EXPECT_TRUE(ParticleSystem_Exists(Above()));
    EXPECT_EQ(ParticleSystem_Get(Above())->depth, kEffectAboveDepth);
    EXPECT_EQ(ParticleSystem_ParticleCount(Above()), 1);
}

TEST_F(EffectTest, TheRateFactorFollowsRoomSpeedAndFrameRate)
{
    struct Case {
        int speed, fps;
        float f;
    } cases[] = {{30, 30, 1}, {30, 60, 1}, {60, 0, 1}, {60, 20, 1}, {60, 60, 0.5f}, {60, 40, 0.75f}, {90, 80, 1.0f / 3}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Effect_RateFactor(c.speed, c.fps), c.f) << c.speed << " " << c.fps;

    g_TestRoom.speed = 60;
    g_TestRoom.fps = 60;
    // At speed 60 and 60 fps the factor is 0.5. Fragment speed 2 becomes 1, lifetimes 10 to 15
    // become 20 to 30, and the puff's 15 becomes 30.
    Effect_Create(false, EF_Explosion, 0, 0, 0, 0);
    EXPECT_EQ(Type(0).speedMin, 1);
    EXPECT_EQ(Type(0).lifeMin, 20);
    EXPECT_EQ(Type(0).lifeMax, 30);
    EXPECT_EQ(Type(1).lifeMin, 30);
}

TEST_F(EffectTest, SizesPickTheirRecipes)
{
    struct Case {
        int size;
        float fragmentSize;
        int fireworks;
    } cases[] = {{0, 0.1f, 75}, {1, 0.3f, 150}, {5, 0.3f, 150}, {-1, 0.3f, 150}, {2, 0.4f, 250}};
    for (const Case& c : cases) {
        Effect_Create(false, EF_Explosion, c.size, 0, 0, 0);
        // The fragment type for sizes 0, 1 and 2 sits at index 0, 2 and 4.
        int small = 2 * (c.size == 0 ? 0 : c.size == 2 ? 2 : 1);
        EXPECT_EQ(Type(small).sizeMin, c.fragmentSize) << c.size;
        Effect_Clear();
        Effect_Create(false, EF_Firework, c.size, 0, 0, 0);
        EXPECT_EQ(ParticleSystem_ParticleCount(Above()), c.fireworks) << c.size;
        Effect_Clear();
    }
}

TEST_F(EffectTest, RainAndSnowFallOverTheWholeRoom)
{
    g_TestRoom.width = 500;
    g_TestRoom.height = 400;
    // Rain and snow ignore the position given and spread across the room.
    Effect_Create(false, EF_Rain, 2, 0xFF, 9999, 9999);
    Effect_Create(true, EF_Snow, 2, 0xFF, 9999, 9999);
    ASSERT_EQ(ParticleSystem_ParticleCount(Above()), 9);
    ASSERT_EQ(ParticleSystem_ParticleCount(Below()), 7);
    for (const CParticle& p : ParticleSystem_Get(Above())->particles) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 600);
        EXPECT_GE(p.y, -30);
        EXPECT_LT(p.y, -10);
        EXPECT_EQ(p.lifetime, 80);
        EXPECT_EQ(p.direction, 260);
    }
    for (const CParticle& p : ParticleSystem_Get(Below())->particles) {
        EXPECT_GE(p.x, -60);
        EXPECT_LT(p.x, 540);
        EXPECT_EQ(p.lifetime, 200);
    }
}

TEST_F(EffectTest, SmokeIsJitteredAroundItsPlace)
{
    Effect_Create(false, EF_SmokeUp, 0, 0, 100, 200);
    ASSERT_EQ(ParticleSystem_ParticleCount(Above()), 6);
    for (const CParticle& p : ParticleSystem_Get(Above())->particles) {
        // Smoke particles fall within 5 pixels of the given place on each axis.
        EXPECT_GE(p.x, 95);
        EXPECT_LT(p.x, 105);
        EXPECT_GE(p.y, 195);
        EXPECT_LT(p.y, 205);
        EXPECT_EQ(p.direction, 90);
        EXPECT_EQ(p.lifetime, 25);
    }
}

}  // namespace
