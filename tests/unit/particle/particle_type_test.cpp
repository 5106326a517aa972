// Particle types and the rules of one particle: birth draws, colour modes,
// alpha, wiggles and motion.
#include <cmath>

#include "Graphics/Graphics_Bitmap32.h"
#include "unit/particle/ParticleTest.h"

namespace {

// Colours keep red in the low byte and blue in the high byte, so 0x0000FF is red.
constexpr u32 kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class ParticleTypeTest : public ParticleTest {};

// Clear brings the defaults back but keeps the additive flag and colour words 3 to 5, which here
// are 4, 5 and 6 from the RGB ranges.
TEST_F(ParticleTypeTest, NewTypesHaveTheDefaultsAndClearKeepsBlendAndThreeColourWords)
{
    int t = ParticleType_Create();
    const CParticleType& d = *ParticleType_Get(t);
    EXPECT_EQ(d.shape, PT_SHAPE_PIXEL);
    EXPECT_EQ(d.sprite, -1);
    EXPECT_EQ(d.sizeMin, 1);
    EXPECT_EQ(d.xScale, 1);
    EXPECT_EQ(d.lifeMin, 100);
    EXPECT_EQ(d.lifeMax, 100);
    EXPECT_EQ(d.colourMode, PCM_One);
    EXPECT_EQ(d.colour[0], 0xFFFFFFu);
    EXPECT_EQ(d.alpha2, 1);
    EXPECT_EQ(d.gravityDir, 270);
    EXPECT_FALSE(d.additive);

    ParticleType_Blend(t, true);
    ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_Size(t, 0.4f, 0.3f, 0, 0);  // stored as given
    // A reversed size range is not swapped.
    EXPECT_EQ(d.sizeMax, 0.3f);
    ParticleType_Clear(t);
    EXPECT_TRUE(d.additive);
    EXPECT_EQ(d.colourMode, PCM_One);
    EXPECT_EQ(d.sizeMin, 1);
    EXPECT_EQ(d.colour[0], 0xFFFFFFu);
    EXPECT_EQ(d.colour[2], 0xFFFFFFu);
    EXPECT_EQ(d.colour[3], 4u);
    EXPECT_EQ(d.colour[4], 5u);
    EXPECT_EQ(d.colour[5], 6u);
}

TEST_F(ParticleTypeTest, TheTableReusesEmptySlotsAndIgnoresBadIndexes)
{
    int a = ParticleType_Create(), b = ParticleType_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    ParticleType_Destroy(a);
    EXPECT_FALSE(ParticleType_Exists(a));
    EXPECT_EQ(ParticleType_Create(), a);
    // With two types in the table, index 2 is past its end. Setters and Destroy on a bad index do
    // nothing.
    for (int bad : {-1, 2, 99}) {
        EXPECT_FALSE(ParticleType_Exists(bad));
        ParticleType_Shape(bad, 3);  // nothing happens
        ParticleType_Destroy(bad);
    }
    ParticleType_Shape(b, 2);
    ParticleType_Sprite(b, 4, false, false, false);
    ParticleType_Shape(b, 2);
    // Setting a shape after a sprite puts sprite back to -1.
    EXPECT_EQ(ParticleType_Get(b)->sprite, -1) << "a shape takes the place of the sprite";
}

// Birth draws speed, direction, angle, lifetime, the colour, size, the frame
// offset and the seed, in that order; an empty or reversed range draws
// nothing.
TEST_F(ParticleTypeTest, BirthDrawsItsRandomNumbersInOrder)
{
    int t = ParticleType_Create();
    ParticleType_Speed(t, 1, 3, 0, 0);
    ParticleType_Direction(t, 10, 20, 0, 0);
    ParticleType_Orientation(t, false, 0, 90, 0, 0);
    ParticleType_Life(t, 10, 20);
    ParticleType_ColourMix(t, kRed, kBlue);
    ParticleType_Size(t, 0.5f, 1.5f, 0, 0);
    ParticleType_Sprite(t, -1, true, false, true);
    CParticle p;
    ASSERT_TRUE(Particle_Init(t, &p, 5, 6));

    // Reseeding with kSeed replays the random stream. The equalities below hold only if
    // Particle_Init drew from the stream at kSeed, one draw per field in this order.
    Random_SetSeed(kSeed);
    // The lambda repeats the birth draw min + (max - min) * Random_Real(1.0). The lifetime is that
    // value truncated to an int.
    auto draw = [](float min, float max) { return (float)(min + (max - min) * Random_Real(1.0)); };
    EXPECT_EQ(p.speed, draw(1, 3));
    EXPECT_EQ(p.direction, draw(10, 20));
    EXPECT_EQ(p.angle, draw(0, 90));
    EXPECT_EQ(p.lifetime, (int)draw(10, 20));
    EXPECT_EQ(p.colour, Colour_Merge(kRed, kBlue, (float)Random_Real(1.0)));
    EXPECT_EQ(p.size, draw(0.5f, 1.5f));
    EXPECT_EQ(p.frameOffset, (int)Random_Int(10000));
    EXPECT_EQ(p.seed, (int)Random_Int(100000));
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.xPrev, 5);
    EXPECT_EQ(p.yPrev, 6);

    // Only the seed is drawn for a type whose ranges are all empty.
    int fixed = ParticleType_Create();
    // A reversed size range draws nothing and keeps its first bound, 0.4. A life of 7 to 7 draws
    // nothing.
    ParticleType_Size(fixed, 0.4f, 0.3f, 0, 0);
    ParticleType_Life(fixed, 7, 7);
    Random_SetSeed(kSeed);
    ASSERT_TRUE(Particle_Init(fixed, &p, 0, 0));
    EXPECT_EQ(p.size, 0.4f);
    EXPECT_EQ(p.lifetime, 7);
    // After Init, the next value equals the second value of a fresh kSeed stream, so Init used
    // exactly one draw, the seed.
    u32 next = Random_Next();
    Random_SetSeed(kSeed);
    Random_Next();
    EXPECT_EQ(next, Random_Next());

    // A missing type fails and makes no particle.
    EXPECT_FALSE(Particle_Init(99, &p, 0, 0));
}

TEST_F(ParticleTypeTest, ColourModesOverTheLife)
{
    int two = ParticleType_Create(), three = ParticleType_Create();
    ParticleType_Colour2(two, kRed, kGreen);
    ParticleType_Colour3(three, kRed, kGreen, kBlue);
    struct Case {
        int type, age;
        u32 colour;
    } cases[] = {
        {two, 0, kRed},     {two, 5, Colour_Merge(kRed, kGreen, 0.5f)}, {two, 10, kGreen},
        {two, 15, kGreen},  // past the lifetime the merge stays at the end
        {three, 0, kRed},   {three, 2, Colour_Merge(kRed, kGreen, 0.4f)}, {three, 5, kGreen},
        {three, 10, kBlue},
    };
    for (const Case& c : cases) {
        CParticle p;
        ASSERT_TRUE(Particle_Init(c.type, &p, 0, 0));
        p.lifetime = 10;
        p.age = c.age;
        Particle_UpdateColour(&p);
        EXPECT_EQ(p.colour, c.colour) << "type " << c.type << " age " << c.age;
    }

    // Ranges with equal bounds give their bounds, each kept to a byte.
    int rgb = ParticleType_Create(), hsv = ParticleType_Create();
    // The bounds are kept to their low byte: blue 286 becomes 286 & 0xFF = 30 = 0x1E. Green 20 is
    // 0x14 and red 10 is 0x0A, which gives 0x1E140A.
    ParticleType_ColourRGB(rgb, 10, 10, 20, 20, 286, 286);
    ParticleType_ColourHSV(hsv, 0, 0, 255, 255, 255, 255);
    CParticle p;
    Particle_Init(rgb, &p, 0, 0);
    EXPECT_EQ(p.colour, 0x1E140Au);
    Particle_Init(hsv, &p, 0, 0);
    EXPECT_EQ(p.colour, Colour_FromHSV(0, 255, 255));
}

TEST_F(ParticleTypeTest, AlphaFollowsTwoSegmentsOverTheLife)
{
    int t = ParticleType_Create();
    ParticleType_Alpha2(t, 1, 0);
    const CParticleType& d = *ParticleType_Get(t);
    // Alpha2(1, 0) stores the middle alpha as the mean, 0.5, and the end alpha as 0.
    EXPECT_EQ(d.alpha2, 0.5f);
    EXPECT_EQ(d.alpha3, 0);
    CParticle p;
    Particle_Init(t, &p, 0, 0);
    p.lifetime = 10;
    EXPECT_EQ(p.alpha, 1);
    // Alpha runs from alpha1 at birth to alpha2 at half the lifetime, then to alpha3 at its end:
    // age 2 of 10 is 0.8 and age 8 is 0.2.
    for (auto [age, alpha] : {std::pair{2, 0.8f}, {5, 0.5f}, {8, 0.2f}, {10, 0.0f}}) {
        p.age = age;
        Particle_Appear(&p);
        EXPECT_NEAR(p.alpha, alpha, 1e-6) << "age " << age;
    }
    p.lifetime = 0;
    Particle_Appear(&p);
    EXPECT_EQ(p.alpha, 0.5f) << "without a lifetime: alpha 2";
}

TEST_F(ParticleTypeTest, TheWiggleWaveRunsFromMinusOneToOneAndBack)
{
    CParticle p;
    p.seed = 0;
    const float wave[] = {-1, -0.5f, 0, 0.5f, 1, 0.5f, 0, -0.5f, -1};
    // With seed 0, the phase is the age modulo 16. The wave rises linearly from -1 at phase 0 to 1
    // at phase 8, then falls back.
    for (int age = 0; age <= 16; age += 2) {
        p.age = age;
        EXPECT_EQ(Particle_Wiggle(p, 1, 16), wave[age / 2]) << age;
    }
    // The seed shifts the phase: (3 * 5 + 0) mod 24 = 15, a quarter is 6.
    p.seed = 5;
    p.age = 0;
    EXPECT_EQ(Particle_Wiggle(p, 3, 24), 0.5f);
    p.age = 9;  // (15 + 9) mod 24 = 0
    EXPECT_EQ(Particle_Wiggle(p, 3, 24), -1);
}

TEST_F(ParticleTypeTest, MotionAddsIncrementsAndStopsAtZeroSpeed)
{
    int t = ParticleType_Create();
    ParticleType_Speed(t, 2, 2, -0.5f, 0);
    ParticleType_Direction(t, 0, 0, 10, 0);
    CParticle p;
    Particle_Init(t, &p, 0, 0);
    // The speed increment of -0.5 takes 2 down to 0, where the speed stays instead of going
    // negative. Direction gains 10 on each move.
    const float speeds[] = {1.5f, 1, 0.5f, 0, 0};
    for (int i = 0; i < 5; ++i) {
        Particle_Move(&p);
        EXPECT_EQ(p.speed, speeds[i]);
        EXPECT_EQ(p.direction, 10.0f * (i + 1));
    }
    EXPECT_EQ(p.x, p.xPrev) << "at rest";
}

TEST_F(ParticleTypeTest, GravityPullsAParticleAtRestDownwards)
{
    int t = ParticleType_Create();
    ParticleType_Gravity(t, 0.5f, 270);
    CParticle p;
    Particle_Init(t, &p, 100, 100);
    float y = 100;
    for (int i = 1; i <= 4; ++i) {
        Particle_Move(&p);
        EXPECT_NEAR(p.speed, 0.5f * i, 1e-5);
        EXPECT_NEAR(p.direction, 270, 1e-3);
        // Gravity 0.5 toward 270 adds 0.5 to the speed on each move, and the particle then moves
        // by the new speed downwards on screen. y runs 100.5, 101.5, 103, 105 while x does not
        // change.
        y += 0.5f * i;
        EXPECT_NEAR(p.y, y, 1e-4);
        EXPECT_NEAR(p.x, 100, 1e-4);
    }
}

TEST_F(ParticleTypeTest, SizeGrowsAndStopsAtZero)
{
    int t = ParticleType_Create();
    ParticleType_Size(t, 0.25f, 0.25f, -0.1f, 0);
    CParticle p;
    Particle_Init(t, &p, 0, 0);
    Particle_Appear(&p);
    Particle_Appear(&p);
    // An increment of -0.1 takes the size from 0.25 to 0.15 and then 0.05. The third step would
    // reach -0.05, and the size stops at 0 instead.
    EXPECT_NEAR(p.size, 0.05f, 1e-6);
    Particle_Appear(&p);
    EXPECT_EQ(p.size, 0);
}

}  // namespace
