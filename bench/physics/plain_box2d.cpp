// The physics benchmark's peer: the scene of BenchScene.h in plain Box2D 2.4,
// with a contact listener that counts solved contacts (as the runner's
// records them). Prints the median milliseconds per step.
//
//     tarnwick-bench-physics-plain BOXES FRAMES
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>

#include "physics/BenchScene.h"

namespace {

class Counter : public b2ContactListener {
public:
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++solved; }
    long solved = 0;
};

b2Body* Box(b2World* world, b2BodyType type, float x, float y, float hw, float hh, float density)
{
    b2BodyDef bd;
    bd.type = type;
    bd.position.Set(x * kBenchScale, y * kBenchScale);
    b2Body* body = world->CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(hw * kBenchScale, hh * kBenchScale);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = density;
    body->CreateFixture(&fd);
    return body;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BOXES FRAMES\n", argv[0]);
        return 2;
    }
    int boxes = std::atoi(argv[1]), frames = std::atoi(argv[2]);
    b2World world(b2Vec2(0, 10));
    Counter counter;
    world.SetContactListener(&counter);
    Box(&world, b2_staticBody, kBenchFloorHalfWidth, kBenchFloorY, kBenchFloorHalfWidth, kBenchFloorHalfHeight, 0);
    for (int i = 0; i < boxes; ++i) {
        float x, y;
        BenchBoxPosition(i, &x, &y);
        Box(&world, b2_dynamicBody, x, y, kBenchBox / 2, kBenchBox / 2, 1);
    }
    std::vector<double> steps;
    for (int f = 0; f < frames; ++f) {
        double t0 = BenchMilliseconds();
        world.Step(1.0f / kBenchSpeed, 10, 10);
        world.ClearForces();
        steps.push_back(BenchMilliseconds() - t0);
    }
    std::printf("%.3f %ld\n", BenchMedian(steps), counter.solved);
    return 0;
}
