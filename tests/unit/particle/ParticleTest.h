// Fixture of the particle tests: a fresh particle area and a seeded
// generator for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Particle/Particle_Main.h"

class ParticleTest : public ::testing::Test {
protected:
    static constexpr u32 kSeed = 1234;

    void SetUp() override
    {
        MemoryManager::Init();
        Particle_Reset();
        Random_SetSeed(kSeed);
    }
    void TearDown() override { Particle_Reset(); }

    // Runs fn; what it wrote to the console.
    template <typename Fn>
    static std::string Console(Fn fn)
    {
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    static const CParticle& At(int system, int i) { return ParticleSystem_Get(system)->particles.at((size_t)i); }
};
