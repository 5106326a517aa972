// The particle built-ins: argument reading (rounding, flags, missing
// arguments), results, and every name callable with no arguments at all.
#include <vector>

#include "Function/Function_Particle.h"
#include "support/BuiltinCall.h"
#include "support/TestValues.h"
#include "unit/particle/ParticleTest.h"

namespace {

class ParticleBuiltinsTest : public ParticleTest {
protected:
    static void SetUpTestSuite()
    {
        // The static flag makes registration happen only once, even if the suite is set up again.
        static bool registered = false;
        if (!registered) InitParticleFunctions();
        registered = true;
    }

    // Calls name with real arguments held in an array of exactly their
    // number, so a read past them is caught.
    static double Call(const char* name, std::vector<double> reals)
    {
        std::vector<VMValue> args;
        for (double r : reals) args.push_back(RealValue(r));
        // With no arguments a null pointer is passed, so any read of an argument is caught.
        VMValue result = Builtin_CallRaw(name, (int)args.size(), args.empty() ? nullptr : args.data());
        return result.real;
    }
};

TEST_F(ParticleBuiltinsTest, IndexesRoundHalvesToEvenAndFlagsStartAtAHalf)
{
    int t = (int)Call("part_type_create", {});
    // 2.5 rounds to 2 and 3.5 to 4, halves going to the even neighbour.
    Call("part_type_shape", {(double)t, 2.5});
    EXPECT_EQ(ParticleType_Get(t)->shape, 2);
    Call("part_type_shape", {(double)t, 3.5});
    EXPECT_EQ(ParticleType_Get(t)->shape, 4);
    // t + 0.4 rounds to t, so it destroys that type.
    Call("part_type_destroy", {t + 0.4});
    EXPECT_EQ(Call("part_type_exists", {(double)t}), 0);
    EXPECT_EQ(Call("part_type_exists", {-1}), 0);

    int ps = (int)Call("part_system_create", {});
    // A flag counts as true from 0.5 upward, so 0.49 is false.
    Call("part_system_automatic_draw", {(double)ps, 0.49});
    EXPECT_FALSE(ParticleSystem_Get(ps)->autoDraw);
    Call("part_system_automatic_draw", {(double)ps, 0.5});
    EXPECT_TRUE(ParticleSystem_Get(ps)->autoDraw);
    EXPECT_EQ(Call("part_system_exists", {(double)ps}), 1);
    // For a system that does not exist, emitter creation returns -1 and the particle count is 0.
    EXPECT_EQ(Call("part_emitter_create", {99}), -1);
    EXPECT_EQ(Call("part_particles_count", {99}), 0);

    // Arguments in the built-ins' own order.
    t = (int)Call("part_type_create", {});
    // The first angle goes to angMin, the fourth to angWiggle, and the last flag to angRelative.
    Call("part_type_orientation", {(double)t, 1, 2, 3, 4, 1});
    const CParticleType& d = *ParticleType_Get(t);
    EXPECT_TRUE(d.angRelative);
    EXPECT_EQ(d.angMin, 1);
    EXPECT_EQ(d.angWiggle, 4);
    // Arguments: system, x 10, y 20, type, colour, and a count of 2.
    Call("part_particles_create_colour", {(double)ps, 10, 20, (double)t, 0x123456, 2});
    ASSERT_EQ(Call("part_particles_count", {(double)ps}), 2);
    EXPECT_EQ(At(ps, 1).x, 10);
    EXPECT_EQ(At(ps, 1).y, 20);
    EXPECT_EQ(At(ps, 1).colour, 0x123456u);
    int e = (int)Call("part_emitter_create", {(double)ps});
    // Region arguments are xMin, xMax, yMin, yMax, then shape and distribution.
    Call("part_emitter_region", {(double)ps, (double)e, 1, 2, 3, 4, ES_Diamond, ED_Gaussian});
    const CParticleEmitter& em = ParticleSystem_Get(ps)->emitters[(size_t)e];
    EXPECT_EQ(em.xMax, 2);
    EXPECT_EQ(em.yMin, 3);
    EXPECT_EQ(em.shape, ES_Diamond);
    EXPECT_EQ(em.distribution, ED_Gaussian);
}

// A call may carry fewer arguments than the built-in's count: the missing
// ones read 0 and nothing past the given ones is read.
TEST_F(ParticleBuiltinsTest, MissingArgumentsReadZero)
{
    int t = (int)Call("part_type_create", {});
    ASSERT_EQ(t, 0);
    // The missing maximum size reads 0.
    Call("part_type_size", {(double)t, 2});
    EXPECT_EQ(ParticleType_Get(t)->sizeMin, 2);
    EXPECT_EQ(ParticleType_Get(t)->sizeMax, 0);
    int ps = (int)Call("part_system_create", {});
    // Without the count argument the number reads 0, so no particles are made.
    Call("part_particles_create", {(double)ps, 5, 6, (double)t});
    EXPECT_EQ(Call("part_particles_count", {(double)ps}), 0) << "a number of 0";
    Call("part_particles_create", {(double)ps, 5, 6, (double)t, 1});
    EXPECT_EQ(Call("part_particles_count", {(double)ps}), 1);

    // Every part_ and effect_ built-in is called with no arguments and must still return a real.
    for (int i = 0; i < g_BuiltinCount; ++i) {
        const BuiltinFunctionEntry& b = g_Builtins[i];
        std::string name = b.name;
        if (name.rfind("part_", 0) != 0 && name.rfind("effect_", 0) != 0) continue;
        VMValue result = Builtin_CallRaw(b.name, 0, nullptr);
        EXPECT_EQ(result.Kind(), VALUE_REAL) << name;
    }
}

}  // namespace
