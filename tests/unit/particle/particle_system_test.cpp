// Particle systems: creation, the update passes with spawning, emitters and
// their regions, the depth queries.
#include <cmath>

#include "support/BuiltinCall.h"
#include "unit/particle/ParticleTest.h"

namespace {

// The fixture adds one helper on top of ParticleTest; the tests read particles back through At and
// ParticleSystem_Get.
class ParticleSystemTest : public ParticleTest {
protected:
    // A system with one emitter whose region is the point (x, y).
    int PointEmitter(int system, float x, float y)
    {
        int e = ParticleEmitter_Create(system);
        // The region's x bounds are both x and its y bounds are both y, so the region is a single
        // point and every particle it makes starts exactly at (x, y). The tests below depend on
        // those exact coordinates.
        ParticleEmitter_Region(system, e, ES_Rectangle, ED_Linear, x, x, y, y);
        return e;
    }
};

TEST_F(ParticleSystemTest, CreationReportsMissingSystemsAndTypes)
{
    // A system or type index of 99 stands for one that does not exist.
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    struct Case {
        int system, type, number;
        const char* console;
        int count;
    } cases[] = {
        {99, t, 1, "part_particles_create :: particle system does not exist!\n", 0},
        {ps, 99, 1, "part_particles_create :: particle type does not exist!\n", 0},
        {ps, -1, 0, "part_particles_create :: particle type does not exist!\n", 0},
        {ps, t, 0, "", 0},
        {ps, t, -3, "", 0},
        {ps, t, 3, "", 3},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty system, so the count it checks is what that one call
        // made.
        ParticleSystem_ClearParticles(ps);
        EXPECT_EQ(Console([&] { ParticleSystem_CreateParticles(c.system, c.type, c.number, 1, 2); }), c.console)
            << c.system << " " << c.type << " " << c.number;
        // The type is checked even when the number is zero: (ps, -1, 0) still prints the type
        // message. A zero or negative number with a valid type makes nothing and prints nothing.
        EXPECT_EQ(ParticleSystem_ParticleCount(ps), c.count);
    }
    // A missing system counts as zero particles.
    EXPECT_EQ(ParticleSystem_ParticleCount(99), 0);

    // The colour variant overwrites the birth colour of the new ones only.
    ParticleSystem_CreateParticlesColour(ps, t, 0x123456, 2, 0, 0);
    // The loop's last case left three particles at indexes 0 to 2. The two new ones are 3 and 4,
    // and index 2 keeps the type's default white.
    EXPECT_EQ(At(ps, 2).colour, 0xFFFFFFu);
    EXPECT_EQ(At(ps, 3).colour, 0x123456u);
    EXPECT_EQ(At(ps, 4).colour, 0x123456u);
}

TEST_F(ParticleSystemTest, ParticlesLiveTheirLifetimeAndTheSurvivorsKeepTheirOrder)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Life(t, 10, 10);
    ParticleSystem_CreateParticles(ps, t, 1, 0, 0);
    // With lifetime 10, nine updates leave age 9 and the particle alive. The tenth update removes
    // it, because that is when its age reaches its lifetime.
    for (int i = 0; i < 9; ++i) ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 1);
    EXPECT_EQ(At(ps, 0).age, 9);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);

    // Lifetimes 1, 3, 1, 3 at x 0..3: the two that live on stay in order.
    int shortLived = ParticleType_Create();
    ParticleType_Life(shortLived, 1, 1);
    ParticleType_Life(t, 3, 3);
    // Odd i gets t (life 3) and even i gets shortLived (life 1). One update removes the particles
    // at x 0 and 2, and the survivors at x 1 and 3 close up in their order.
    for (int i = 0; i < 4; ++i) ParticleSystem_CreateParticles(ps, i % 2 ? t : shortLived, 1, (float)i, 0);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 2);
    EXPECT_EQ(At(ps, 0).x, 1);
    EXPECT_EQ(At(ps, 1).x, 3);
}

TEST_F(ParticleSystemTest, SpawnedParticlesAreAgedAndMovedInTheSamePass)
{
    int ps = ParticleSystem_Create();
    int parent = ParticleType_Create(), child = ParticleType_Create();
    ParticleType_Life(parent, 1, 1);
    ParticleType_Death(parent, 3, child);
    ParticleType_Speed(child, 1, 1, 0, 0);
    // Two parents each die into three children, which makes 6. The children have speed 1 in
    // direction 0, so one move takes them from x 10 to 11.
    ParticleSystem_CreateParticles(ps, parent, 2, 10, 20);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(At(ps, i).type, child);
        EXPECT_EQ(At(ps, i).age, 1);
        EXPECT_EQ(At(ps, i).x, 11) << "moved once";
        EXPECT_EQ(At(ps, i).xPrev, 10);
    }

    // Step spawning: every update, at the position before the move.
    int emitterType = ParticleType_Create();
    ParticleType_Step(emitterType, 2, child);
    ParticleType_Speed(emitterType, 5, 5, 0, 0);
    ParticleSystem_ClearParticles(ps);
    // The parent moves 5 per update and makes 2 children each update. After two updates there are
    // 1 + 2 + 2 = 5 particles, and the parent still comes first at x 10.
    ParticleSystem_CreateParticles(ps, emitterType, 1, 0, 0);
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 5);
    EXPECT_EQ(At(ps, 0).x, 10);
    EXPECT_EQ(At(ps, 3).xPrev, 5) << "the second pair was made where the parent was before its second move";
}

TEST_F(ParticleSystemTest, ATypeCannotStepSpawnItself)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Step(t, 1, t);
    ParticleSystem_CreateParticles(ps, t, 1, 0, 0);
    // Step spawning into its own type prints the error and makes nothing, so the count stays 1.
    std::string out = Console([&] { ParticleSystem_Update(ps); });
    EXPECT_NE(out.find("Error: a particle cannot spawn another of the same type"), std::string::npos) << out;
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 1);

    // Dying into its own type is allowed.
    ParticleType_Step(t, 0, 0);
    ParticleType_Life(t, 1, 1);
    ParticleType_Death(t, 1, t);
    ParticleSystem_ClearParticles(ps);
    ParticleSystem_CreateParticles(ps, t, 1, 0, 0);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0) << "the chain ends when the pass stops making particles";
}

// Two types that spawn each other every update feed one life pass without
// end; the pass stops creating at its cap.
TEST_F(ParticleSystemTest, OneLifePassCreatesAtMostItsCap)
{
    int ps = ParticleSystem_Create();
    int a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Step(a, 1, b);
    ParticleType_Step(b, 1, a);
    // a and b step-spawn each other every update, and spawned particles are updated in the pass
    // that makes them. Left alone, the pass would never run out of new particles.
    ParticleSystem_CreateParticles(ps, a, 1, 0, 0);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 1 + kMaxSpawnsPerLifePass);
    // Outside a pass the cap is one creation's.
    ParticleSystem_CreateParticles(ps, a, 5, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 6 + kMaxSpawnsPerLifePass);
}

// A creation or burst of a number at int's bound makes as many particles as
// the cap, not room for two billion (the reservation ran out of memory); a
// burst of int's lowest is a chance of one in its highest.
TEST_F(ParticleSystemTest, OneCreationOrBurstMakesAtMostTheCap)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    // All three routes (plain creation, colour creation and burst) stop at kMaxSpawnsPerLifePass
    // for INT32_MAX.
    ParticleSystem_CreateParticles(ps, t, INT32_MAX, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), kMaxSpawnsPerLifePass);
    ParticleSystem_ClearParticles(ps);
    ParticleSystem_CreateParticlesColour(ps, t, 0xFF, INT32_MAX, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), kMaxSpawnsPerLifePass);
    ParticleSystem_ClearParticles(ps);
    int e = PointEmitter(ps, 7, 8);
    ParticleEmitter_Burst(ps, e, t, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), kMaxSpawnsPerLifePass);
    ParticleSystem_ClearParticles(ps);
    // A negative burst is a chance of one particle, so at most one is made.
    ParticleEmitter_Burst(ps, e, t, INT32_MIN);
    EXPECT_LE(ParticleSystem_ParticleCount(ps), 1);
}

TEST_F(ParticleSystemTest, ADestroyedTypeKillsItsParticles)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleSystem_CreateParticles(ps, t, 3, 0, 0);
    ParticleType_Destroy(t);
    // The type's default lifetime is 100, so it is the destroyed type, not age, that empties the
    // system in this one update.
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
}

TEST_F(ParticleSystemTest, StreamsAndBursts)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    int e = PointEmitter(ps, 7, 8);
    ParticleEmitter_Stream(ps, e, t, 2);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 2);
    for (int i = 0; i < 2; ++i) {
        // The point emitter puts both particles at (7, 8). Their age of 0 shows the stream ran
        // after that update's life pass.
        EXPECT_EQ(At(ps, i).age, 0) << "streamed particles are not updated in the update that makes them";
        EXPECT_EQ(At(ps, i).x, 7);
        EXPECT_EQ(At(ps, i).y, 8);
    }
    // A stream of 0 turns the stream off, and a burst of 0 makes nothing.
    ParticleEmitter_Stream(ps, e, t, 0);
    ParticleSystem_ClearParticles(ps);
    ParticleEmitter_Burst(ps, e, t, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);

    // A burst of -4 makes one particle with chance 1/4.
    for (int i = 0; i < 400; ++i) ParticleEmitter_Burst(ps, e, t, -4);
    int made = ParticleSystem_ParticleCount(ps);
    // 400 tries at 1/4 expect about 100 particles; the bounds 60 and 140 leave room for chance.
    EXPECT_GT(made, 60);
    EXPECT_LT(made, 140);

    // Misses: a missing emitter or system makes nothing; a stream on a
    // missing system says so.
    ParticleSystem_ClearParticles(ps);
    // Emitter 5 and system 42 do not exist.
    ParticleEmitter_Burst(ps, 5, t, 3);
    ParticleEmitter_Burst(42, e, t, 3);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
    EXPECT_EQ(Console([&] { ParticleEmitter_Stream(42, 0, t, 1); }),
              "part_emitter_stream :: particle system does not exist!\n");
    // An emitter that does not exist, on a system that does, is ignored without a message.
    EXPECT_EQ(Console([&] { ParticleEmitter_Stream(ps, 5, t, 1); }), "");
}

TEST_F(ParticleSystemTest, EmittersReuseTheirSlots)
{
    // Creating an emitter on a missing system returns -1.
    EXPECT_EQ(ParticleEmitter_Create(99), -1);
    int ps = ParticleSystem_Create();
    int a = ParticleEmitter_Create(ps), b = ParticleEmitter_Create(ps);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    ParticleEmitter_Region(ps, a, ES_Ellipse, ED_Gaussian, 1, 2, 3, 4);
    ParticleEmitter_Destroy(ps, a);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, a));
    // The lowest free slot is reused, and it comes back with a fresh rectangle region whose bounds
    // are zero.
    EXPECT_EQ(ParticleEmitter_Create(ps), a);
    const CParticleEmitter& e = ParticleSystem_Get(ps)->emitters[(size_t)a];
    EXPECT_EQ(e.shape, ES_Rectangle) << "reset";
    EXPECT_EQ(e.xMax, 0);
    ParticleEmitter_Region(ps, a, ES_Line, ED_Linear, 1, 2, 3, 4);
    // Clear resets the region but keeps the emitter alive. Destroying every emitter frees all the
    // slots, so numbering starts again at 0.
    ParticleEmitter_Clear(ps, a);
    EXPECT_TRUE(ParticleEmitter_Exists(ps, a));
    EXPECT_EQ(e.xMax, 0);
    ParticleEmitter_DestroyAll(ps);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, b));
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
}

// Every particle of a burst lies in its region's shape: inside the inscribed
// ellipse or diamond, on the diagonal of a line, whatever the distribution.
TEST_F(ParticleSystemTest, RegionsKeepTheirParticlesInside)
{
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    int e = ParticleEmitter_Create(ps);
    for (int shape : {ES_Rectangle, ES_Ellipse, ES_Diamond, ES_Line}) {
        for (int distribution : {ED_Linear, ED_Gaussian, ED_InvGaussian}) {
            ParticleSystem_ClearParticles(ps);
            // The same emitter is reused with the region x 100 to 300 and y 50 to 150. du and dv
            // map that region onto -0.5 to 0.5 around its centre.
            ParticleEmitter_Region(ps, e, shape, distribution, 100, 300, 50, 150);
            ParticleEmitter_Burst(ps, e, t, 300);
            ASSERT_EQ(ParticleSystem_ParticleCount(ps), 300);
            for (const CParticle& p : ParticleSystem_Get(ps)->particles) {
                float du = (p.x - 100) / 200 - 0.5f, dv = (p.y - 50) / 100 - 0.5f;
                SCOPED_TRACE(testing::Message() << "shape " << shape << " distribution " << distribution << " at "
                                                << p.x << "," << p.y);
                ASSERT_LE(std::fabs(du), 0.5f);
                ASSERT_LE(std::fabs(dv), 0.5f);
                if (shape == ES_Ellipse) {
                    // The inscribed ellipse has radius 0.5 in du and dv, and the diamond has |du|
                    // + |dv| up to 0.5. A line keeps du equal to dv, so particles lie on the
                    // diagonal. Each check allows 1e-5 for rounding.
                    ASSERT_LE(du * du + dv * dv, 0.25f + 1e-5f);
                } else if (shape == ES_Diamond) {
                    ASSERT_LE(std::fabs(du) + std::fabs(dv), 0.5f + 1e-5f);
                } else if (shape == ES_Line) {
                    ASSERT_NEAR(du, dv, 1e-5f);
                }
            }
        }
    }

    // Inverse gaussian: one coordinate is uniform, the other keeps to the
    // edges, so few particles have both in the middle third.
    auto middle = [&](int distribution) {
        ParticleSystem_ClearParticles(ps);
        // The count is over a 300 by 300 square, and the middle third in both axes is one ninth of
        // it. For uniform placement that is about 111 of 1000, which is the reason for the
        // thresholds below.
        ParticleEmitter_Region(ps, e, ES_Rectangle, distribution, 0, 300, 0, 300);
        ParticleEmitter_Burst(ps, e, t, 1000);
        int n = 0;
        for (const CParticle& p : ParticleSystem_Get(ps)->particles)
            if (p.x >= 100 && p.x < 200 && p.y >= 100 && p.y < 200) ++n;
        return n;
    };
    EXPECT_GT(middle(ED_Linear), 70);
    EXPECT_LT(middle(ED_InvGaussian), 40);
    EXPECT_GT(middle(ED_Gaussian), 200);
}

TEST_F(ParticleSystemTest, DistributionsStayInTheirRange)
{
    for (int d : {ED_Linear, ED_Gaussian, ED_InvGaussian}) {
        for (int i = 0; i < 200; ++i) {
            // Each distribution, drawn 200 times between 2 and 5, stays within the bounds.
            float v = ParticleEmitter_Distribute(d, 2, 5);
            ASSERT_GE(v, 2);
            ASSERT_LE(v, 5);
        }
        u32 before[16], after[16];
        // Random_GetState fills 16 words. Comparing them before and after shows that an empty
        // range leaves the random stream untouched.
        Random_GetState(before);
        EXPECT_EQ(ParticleEmitter_Distribute(d, 4, 4), 4) << "an empty range draws nothing";
        Random_GetState(after);
        EXPECT_TRUE(std::equal(before, before + 16, after));
    }
}

TEST_F(ParticleSystemTest, DepthQueriesWalkTheDrawingSystemsDownwards)
{
    // With no systems, MaxDepth answers kNoParticleSystemDepth.
    EXPECT_EQ(ParticleSystem_MaxDepth(), kNoParticleSystemDepth);
    int a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    int hidden = ParticleSystem_Create();
    ParticleSystem_Depth(a, 10);
    ParticleSystem_Depth(b, 0);
    ParticleSystem_Depth(c, 0);
    ParticleSystem_Depth(hidden, 50);
    // The hidden system is the deepest at 50, but it does not draw automatically, so the depth
    // queries pass it over.
    ParticleSystem_AutomaticDraw(hidden, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 10);
    // b and c share depth 0, which is reported once. Below 0 there is no depth left.
    EXPECT_EQ(ParticleSystem_NextDepth(10), 0);
    EXPECT_EQ(ParticleSystem_NextDepth(0), kNoParticleSystemDepth);
    ParticleSystem_Destroy(a);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 0);
}

TEST_F(ParticleSystemTest, UpdateAllUpdatesTheAutomaticSystemsOnly)
{
    int t = ParticleType_Create();
    int on = ParticleSystem_Create(), off = ParticleSystem_Create();
    // UpdateAll skips a system whose automatic update is off. ParticleSystem_Update still updates
    // it on demand.
    ParticleSystem_AutomaticUpdate(off, false);
    ParticleSystem_CreateParticles(on, t, 1, 0, 0);
    ParticleSystem_CreateParticles(off, t, 1, 0, 0);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(At(on, 0).age, 1);
    EXPECT_EQ(At(off, 0).age, 0);
    ParticleSystem_Update(off);
    EXPECT_EQ(At(off, 0).age, 1) << "an update on demand works whatever the flag";

    ParticleSystem_Clear(on);
    EXPECT_EQ(ParticleSystem_ParticleCount(on), 0);
    ParticleSystem_Destroy(on);
    EXPECT_FALSE(ParticleSystem_Exists(on));
    // A destroyed system's index is reused by the next creation.
    EXPECT_EQ(ParticleSystem_Create(), on);
}

}  // namespace
