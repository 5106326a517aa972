// The liquid-particle benchmark: COUNT water particles (radius 5 cm) in a
// square block dropped into a static open box (floor and two walls, 12 m
// wide), gravity 10 m/s^2, one step of 1/60 s per frame, the bodies' solver
// at 10/10 iterations as the runner's world steps it. Prints the median
// milliseconds per step of the particle step and the median of the whole
// world step (particles and bodies).
//
//     tarnwick-bench-physics-particles COUNT FRAMES
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Physics/Physics_Particles.h"

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void AddBox(b2Body* body, float hx, float hy, float x, float y)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy, b2Vec2(x, y), 0.0f);
    body->CreateFixture(&box, 0.0f);
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    b2World world(b2Vec2(0.0f, 10.0f));
    b2BodyDef bd;
    b2Body* container = world.CreateBody(&bd);
    AddBox(container, 6.0f, 0.25f, 0.0f, 0.25f);     // floor, top at y = 0
    AddBox(container, 0.25f, 8.0f, -6.25f, -8.0f);   // walls
    AddBox(container, 0.25f, 8.0f, 6.25f, -8.0f);

    CLiquidParticles particles;
    particles.parameters.radius = 0.05f;
    const int side = (int)std::ceil(std::sqrt((double)count));
    const float stride = particles.Stride();
    for (int i = 0; i < count; ++i) {
        ParticleDef def;
        def.position.Set(-0.5f * side * stride + (float)(i % side) * stride, -0.2f - (float)(i / side) * stride);
        particles.CreateParticle(def);
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> particleSteps, worldSteps;
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        particles.Step(dt, &world);
        auto t1 = Clock::now();
        world.Step(dt, 10, 10);
        auto t2 = Clock::now();
        particleSteps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        worldSteps.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    // Every particle still in the box?
    int inside = 0;
    for (int i = 0; i < particles.Count(); ++i) {
        const b2Vec2& p = particles.positions[i];
        if (p.y < 0.0f && std::fabs(p.x) < 6.0f) ++inside;
    }
    std::printf("%.4f %.4f %d\n", Median(particleSteps), Median(worldSteps), inside);
    return 0;
}
