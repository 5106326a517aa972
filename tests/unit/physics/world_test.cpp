// The world's step: sub-steps against plain Box2D, room speed 0, pausing,
// the write-back with an offset, copies and gravity.
#include <gmock/gmock.h>

#include <vector>

#include "Object/Instance_Class.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

namespace gametest {
namespace {

using PhysicsWorldTest = PhysicsTest;

// Checks one frame of the physics world by comparing a room's falling box, found through the
// fixture's Find, with a plain Box2D world stepped by hand. Both must match to the last bit. The
// other tests cover room speed 0, pausing, an update speed of 0, the instance's offset from its
// body, world copies and gravity changes. kFallingBox's create event binds a box fixture of
// density 1 to the instance. PlainFall builds the same box and must keep the room's gravity and
// its 0.1 factor between room units and metres.
const char* kFallingBox = R"({"obj": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 8, 4); physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);"}}})";

// A plain Box2D world with the same box, stepped by the time steps given.
b2Vec2 PlainFall(const std::vector<float>& steps, b2Vec2* velocity, int iterations = 10)
{
    // This gravity and the 0.1 factor below have to match the room's world, or the exact
    // comparisons fail.
    b2World world(b2Vec2(0, 10));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    // The room places the instance at (10, 20), which is (1, 2) in metres.
    bd.position.Set(10.0f * 0.1f, 20.0f * 0.1f);
    b2Body* body = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(8 * 0.1f, 4 * 0.1f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1;
    body->CreateFixture(&fd);
    // Each step uses the same count for velocity and position iterations, as the room's world is
    // expected to.
    for (float dt : steps) world.Step(dt, iterations, iterations);
    *velocity = body->GetLinearVelocity();
    return body->GetPosition();
}

TEST_F(PhysicsWorldTest, AFrameSimulatesOneRoomStepInSubStepsOfTheUpdateSpeed)
{
    struct Case {
        int update, room;
        std::vector<float> steps;
    };
    // Each case covers one room step of 1 / room seconds in steps of 1 / update. For example, 45
    // at 30 covers 1/30 = 1/45 + 0.5/45, ending in a half step. 30 at 60 covers 1/60 with a single
    // half step of 1/30.
    const Case kCases[] = {
        {60, 30, {1 / 60.0f, 1 / 60.0f}},
        {60, 60, {1 / 60.0f}},
        {45, 30, {1 / 45.0f, 0.5f / 45.0f}},
        {30, 60, {0.5f / 30.0f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.update << " at " << c.room);
        // The third argument sets the room speed for this case.
        StartRoom(kFallingBox, R"([{"object": "obj", "x": 10, "y": 20}])", c.room);
        World()->updateSpeed = c.update;
        Steps();
        b2Vec2 v;
        b2Vec2 p = PlainFall(c.steps, &v);
        CPhysicsObject* body = Find("obj")->physicsBody;
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->body->GetPosition(), p);
        EXPECT_EQ(body->body->GetLinearVelocity(), v);
        // The instance's y is written back from the body in room units, that is metres / 0.1.
        EXPECT_FLOAT_EQ(Find("obj")->y, p.y / 0.1f);
        // previousY keeps the body's y from before the frame, the starting 20 * 0.1.
        EXPECT_FLOAT_EQ(body->previousY, 2.0f);
        // Restarts the fixture so each case begins with a fresh room and world.
        TearDown();
        SetUp();
    }
}

// An update speed and iterations at int's bound end the frame: it runs the
// most updates a frame takes (the count of updates left, in single
// precision, stopped going down past 2^24), each with the most iterations.
TEST_F(PhysicsWorldTest, AFrameRunsAtMostItsUpdatesAndIterations)
{
    StartRoom(kFallingBox, R"([{"object": "obj", "x": 10, "y": 20}])", 60);
    World()->updateSpeed = INT32_MAX;
    World()->iterations = INT32_MAX;
    Steps();
    b2Vec2 v;
    // The expected run: kMaxUpdatesPerFrame steps, each 1 / INT32_MAX seconds long.
    std::vector<float> steps(CPhysicsWorld::kMaxUpdatesPerFrame, 1.0f / (float)INT32_MAX);
    b2Vec2 p = PlainFall(steps, &v, CPhysicsWorld::kMaxIterations);
    CPhysicsObject* body = Find("obj")->physicsBody;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->body->GetPosition(), p);
    EXPECT_EQ(body->body->GetLinearVelocity(), v);
}

TEST_F(PhysicsWorldTest, RoomSpeedZeroAndPausingStopTheLibrary)
{
    StartRoom(kFallingBox, R"([{"object": "obj", "x": 10, "y": 20}])");
    CInstance* inst = Find("obj");
    b2Body* body = inst->physicsBody->body;
    // A room speed of 0 leaves the body where it was placed.
    World()->Step(0, true);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1, 2));

    Run(inst, "physics_pause_enable(1);");
    // Three frames while paused leave it in place as well.
    Steps(3);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1, 2));
    Run(inst, "physics_pause_enable(0);");
    Steps();
    // After the pause ends, one frame lets it fall, so y grows.
    EXPECT_GT(body->GetPosition().y, 2.0f);
    // An update speed of 0 runs no library step but still writes back.
    World()->updateSpeed = 0;
    // With no library step, this transform survives the frame and is written back as 3 / 0.1 and 4
    // / 0.1.
    body->SetTransform(b2Vec2(3, 4), 0);
    Steps();
    EXPECT_EQ(body->GetPosition(), b2Vec2(3, 4));
    EXPECT_FLOAT_EQ(inst->x, 30);
    EXPECT_FLOAT_EQ(inst->y, 40);
}

TEST_F(PhysicsWorldTest, TheInstanceKeepsItsOffsetFromTheBody)
{
    StartRoom(R"({"obj": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 8, 4); physics_fixture_set_density(f, 1); physics_fixture_bind_ext(f, id, 5, 3);"}}})",
              R"([{"object": "obj", "x": 100, "y": 50}])");
    CInstance* inst = Find("obj");
    b2Body* body = inst->physicsBody->body;
    // bind_ext's offset (5, 3) is taken off the instance's (100, 50) before scaling: (95 * 0.1, 47
    // * 0.1) = (9.5, 4.7).
    EXPECT_FLOAT_EQ(body->GetPosition().x, 9.5f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 4.7f);
    Steps();
    EXPECT_FLOAT_EQ(inst->x, body->GetPosition().x / 0.1f + 5);
    EXPECT_FLOAT_EQ(inst->y, body->GetPosition().y / 0.1f + 3);
    // Turned a quarter: the offset turns with it.
    body->SetTransform(body->GetPosition(), -b2_pi / 2);
    World()->updateSpeed = 0;
    Steps();
    EXPECT_NEAR(inst->x, body->GetPosition().x / 0.1f + 3, 1e-3);
    EXPECT_NEAR(inst->y, body->GetPosition().y / 0.1f - 5, 1e-3);
    // A body angle of -pi/2 radians reads back as an image angle of 90 degrees.
    EXPECT_NEAR(inst->imageAngle, 90, 1e-4);
}

TEST_F(PhysicsWorldTest, CopiesTakeSettingsAndGravityOnly)
{
    // The last two arguments give the room's scale 0.25 and gravity 7; both are read back below.
    StartRoom(kFallingBox, R"([{"object": "obj"}])", 30, 0.25f, 7);
    CPhysicsWorld* world = World();
    world->updateSpeed = 90;
    world->iterations = 6;
    world->SetGravity(1, 3);
    // The test owns the copy and deletes it.
    CPhysicsWorld* copy = CPhysicsWorld::CopyConstruct(*world);
    EXPECT_EQ(copy->updateSpeed, 90);
    EXPECT_EQ(copy->iterations, 6);
    EXPECT_FLOAT_EQ(copy->scale, 0.25f);
    EXPECT_EQ(copy->world->GetGravity(), b2Vec2(1, 3));
    // No bodies come with the copy.
    EXPECT_EQ(copy->world->GetBodyCount(), 0);
    delete copy;
    // The room's own gravity came whole from the room data.
    EXPECT_EQ(Room_Data(0)->physicsWorld->world->GetGravity(), b2Vec2(0, 7));
}

TEST_F(PhysicsWorldTest, GravityWakesDynamicBodiesUnlessZero)
{
    StartRoom(kFallingBox, R"([{"object": "obj"}])");
    CInstance* inst = Find("obj");
    b2Body* body = inst->physicsBody->body;
    body->SetAwake(false);
    Run(inst, "physics_world_gravity(0, 0);");
    // A zero gravity leaves a sleeping body asleep.
    EXPECT_FALSE(body->IsAwake());
    Run(inst, "physics_world_gravity(0.5, 0);");
    // Any nonzero component wakes it.
    EXPECT_TRUE(body->IsAwake());
}

}  // namespace
}  // namespace gametest
