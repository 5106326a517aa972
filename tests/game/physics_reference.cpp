// The physics agreement scene stepped by plain Box2D, for comparison with the
// runner playing tests/game/games/physics_agree (tests/game/physics_agree.py).
//
//   tarnwick-physics-reference UPDATE_SPEED [force]
//
// A room at speed 30 with a world of scale 0.1 (metres per pixel) and
// gravity (0, 10): a static ground and three boxes, the second turned by
// 30 degrees, each a game instance whose collision events print what they
// see. Each frame steps the world update speed / 30 times in steps of at
// most 1 / update speed (forces cleared after the first), records the solved
// contacts per fixture pair and prints them the way the game's collision
// events do, the last recorded pair first:
//
//   E <frame> <label> <other label> <contact points>
//
// and at frame 90 each box's position in pixels and image angle in degrees:
//
//   P <label> <x> <y> <angle>
//
// With "force" the first box is pushed by (15, -20) newtons at its origin in
// every frame, before the world steps.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kScale = 0.1f;
constexpr int kRoomSpeed = 30;
constexpr int kFrames = 90;
constexpr float kPi = 3.1415927f;

struct Thing {
    const char* label;
    float x, y, halfWidth, halfHeight, angle, density;
    b2Body* body;
};

// One fixture pair's contacts of a frame.
struct Record {
    b2Fixture* a;
    b2Fixture* b;
    int points;
};

class Recorder : public b2ContactListener {
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
    {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        for (Record& r : records) {
            if ((r.a == a && r.b == b) || (r.a == b && r.b == a)) {
                r.points += contact->GetManifold()->pointCount;
                return;
            }
        }
        records.push_back({a, b, contact->GetManifold()->pointCount});
    }
    std::vector<Record> records;
};

const char* Label(b2Fixture* f)
{
    return ((Thing*)f->GetBody()->GetUserData().pointer)->label;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s UPDATE_SPEED [force]\n", argv[0]);
        return 2;
    }
    int updateSpeed = std::atoi(argv[1]);
    bool force = argc > 2 && std::strcmp(argv[2], "force") == 0;

    b2World world(b2Vec2(0, 10));
    Recorder recorder;
    world.SetContactListener(&recorder);
    Thing things[] = {
        {"ground", 320, 440, 300, 10, 0, 0, nullptr},
        {"box1", 200, 300, 10, 10, 0, 1, nullptr},
        {"box2", 320, 250, 10, 10, 30, 1, nullptr},
        {"box3", 330, 100, 10, 10, 0, 1, nullptr},
    };
    for (Thing& t : things) {
        b2BodyDef bd;
        bd.type = t.density > 0 ? b2_dynamicBody : b2_staticBody;
        bd.position.Set(t.x * kScale, t.y * kScale);
        bd.angle = -t.angle * kPi / 180.0f;
        bd.userData.pointer = (uintptr_t)&t;
        t.body = world.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(t.halfWidth * kScale, t.halfHeight * kScale);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = t.density;
        t.body->CreateFixture(&fd);
    }

    const float inverse = 1.0f / kScale;
    for (int frame = 1; frame <= kFrames; ++frame) {
        if (force) {
            // The game pushes at the instance's position, pixels back to metres.
            b2Body* body = things[1].body;
            float x = body->GetPosition().x * inverse, y = body->GetPosition().y * inverse;
            body->ApplyForce(b2Vec2(15, -20), b2Vec2(x * kScale, y * kScale), true);
        }
        recorder.records.clear();
        float n = (float)updateSpeed / (float)kRoomSpeed;
        while (n > 0) {
            world.Step(n > 1 ? 1.0f / (float)updateSpeed : n / (float)updateSpeed, 10, 10);
            n -= 1;
        }
        world.ClearForces();
        for (size_t i = recorder.records.size(); i-- > 0;) {
            const Record& r = recorder.records[i];
            std::printf("E %d %s %s %d\n", frame, Label(r.a), Label(r.b), r.points);
            std::printf("E %d %s %s %d\n", frame, Label(r.b), Label(r.a), r.points);
        }
    }
    for (const Thing& t : things) {
        if (t.density == 0) continue;
        const b2Vec2& p = t.body->GetPosition();
        std::printf("P %s %.4f %.4f %.4f\n", t.label, p.x * inverse, p.y * inverse,
                    t.body->GetAngle() * (-180.0f / kPi));
    }
    return 0;
}
