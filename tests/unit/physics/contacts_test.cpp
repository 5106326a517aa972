// Collision categories, the contact records and their dispatch as collision
// events.
#include <gmock/gmock.h>

#include <string>

#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"

using testing::HasSubstr;

namespace gametest {
namespace {

using PhysicsContacts = PhysicsTest;

// Binds a box of half extents (w, h) pixels and density d to the instance.
std::string Box(int w, int h, double density, const char* extra = "")
{
    // Any extra script is spliced in after the density, so it shapes the fixture before it is
    // bound. The fixture is deleted right after binding, yet DataOf still finds a fixture on the
    // body.
    return "f = physics_fixture_create(); physics_fixture_set_box_shape(f, " + std::to_string(w) + ", " +
           std::to_string(h) + "); physics_fixture_set_density(f, " + std::to_string(density) + "); " + extra +
           " physics_fixture_bind(f, id); physics_fixture_delete(f);";
}

// Reads the data record of the head of the body's fixture list. It needs an instance with a body
// and at least one fixture. Every room here binds one fixture per instance, so the head is that
// fixture.
const PhysicsFixtureData& DataOf(CInstance* inst)
{
    return *PhysicsFixture_Data(inst->physicsBody->body->GetFixtureList());
}

// Only obj_a has a collision event, yet both masks must name the partner's category. This must
// hold in either creation order.
TEST_F(PhysicsContacts, PartnersShareBitsWhicheverBindsFirst)
{
    // The same two instances are listed first obj_a then obj_b, and then the other way round.
    for (const char* order : {R"([{"object": "obj_a"}, {"object": "obj_b", "x": 100}])",
                              R"([{"object": "obj_b", "x": 100}, {"object": "obj_a"}])"}) {
        SCOPED_TRACE(order);
        StartRoom(R"({"obj_a": {"events": {"create": ")" + Box(5, 5, 1) + R"(", "collision:obj_b": ""}},
                      "obj_b": {"events": {"create": ")" + Box(5, 5, 1) + R"("}}})",
                  order);
        const PhysicsFixtureData& a = DataOf(Find("obj_a"));
        const PhysicsFixtureData& b = DataOf(Find("obj_b"));
        EXPECT_NE(a.categoryBits, b.categoryBits);
        // obj_b has no event of its own, but it still gets obj_a's category in its mask.
        EXPECT_EQ(a.maskBits, b.categoryBits);
        EXPECT_EQ(b.maskBits, a.categoryBits);
        // Resetting the fixture between the two orders lets the second room start with fresh slots
        // and categories.
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsContacts, ObjectsWithoutCollisionEventsPassThroughEverything)
{
    StartRoom(R"({"obj_ground": {"events": {"create": ")" + Box(100, 10, 0) + R"(", "collision:obj_box": ""}},
                  "obj_box": {"events": {"create": ")" + Box(5, 5, 1) + R"(", "collision:obj_ground": ""}},
                  "obj_ghost": {"events": {"create": ")" + Box(5, 5, 1) + R"("}}})",
              R"([{"object": "obj_ground", "x": 100, "y": 100}, {"object": "obj_box", "x": 80, "y": 80},
                  {"object": "obj_ghost", "x": 120, "y": 80}])");
    // An object with no collision event gets category 0, mask 0 and no slot (-1), so no contact
    // with it ever forms.
    EXPECT_EQ(DataOf(Find("obj_ghost")).categoryBits, 0u);
    EXPECT_EQ(DataOf(Find("obj_ghost")).maskBits, 0u);
    EXPECT_EQ(Find("obj_ghost")->physicsBody->slot, -1);
    Steps(30);
    // The ground's top is at 100 - 10 = 90 and the box is 10 px tall, so a resting box sits near y
    // = 85.
    EXPECT_LT(Find("obj_box")->y, 90);    // rests on the ground
    // The ghost starts at y = 80 and ends below 120, past the ground's bottom at 110.
    EXPECT_GT(Find("obj_ghost")->y, 120);  // fell through it
}

TEST_F(PhysicsContacts, ChildrenShareTheirParentsSlot)
{
    // obj_p has no body of its own and is only the parent that owns the collision event. Its two
    // children bind boxes and obj_q binds one.
    StartRoom(R"({"obj_p": {"events": {"collision:obj_q": ""}},
                  "obj_c1": {"parent": "obj_p", "events": {"create": ")" + Box(5, 5, 1) + R"("}},
                  "obj_c2": {"parent": "obj_p", "events": {"create": ")" + Box(5, 5, 1) + R"("}},
                  "obj_q": {"events": {"create": ")" + Box(5, 5, 1) + R"("}}})",
              R"([{"object": "obj_c1"}, {"object": "obj_c2", "x": 50}, {"object": "obj_q", "x": 100}])");
    CInstance* c1 = Find("obj_c1");
    CInstance* c2 = Find("obj_c2");
    EXPECT_EQ(c1->physicsBody->slot, c2->physicsBody->slot);
    // The shared slot is recorded under the parent's object index, not either child's.
    EXPECT_EQ(World()->slots[c1->physicsBody->slot].objectIndex, Object_Find("obj_p"));
    // obj_q has no event, yet its mask still names the children's shared category, and the
    // children's mask names obj_q's.
    EXPECT_EQ(DataOf(Find("obj_q")).maskBits, DataOf(c1).categoryBits);
    EXPECT_EQ(DataOf(c1).maskBits, DataOf(Find("obj_q")).categoryBits);
}

TEST_F(PhysicsContacts, TheThirtyThirdOwnerGetsNoSlot)
{
    // Builds 33 objects, each with a collision event against itself so that each one asks for a
    // slot.
    std::string objects = "{", instances = "[";
    for (int i = 0; i < 33; ++i) {
        std::string name = "obj_" + std::to_string(i);
        objects += (i ? "," : "") + ("\"" + name + "\": {\"events\": {\"create\": \"" + Box(2, 2, 1) +
                                     "\", \"collision:" + name + "\": \"\"}}");
        // The instances are spaced 10 px apart along the top edge, at x = 0, 10, ..., 320.
        instances += (i ? "," : "") + ("{\"object\": \"" + name + "\", \"x\": " + std::to_string(i * 10) + "}");
    }
    std::string log = StartRoom(objects + "}", instances + "]");
    // Running out of categories is reported as an error in the log and does not stop the room.
    EXPECT_TRUE(HasError(log, "Unable to assign a collision category for object obj_32.\nConsider using parenting to "
                              "reduce collision overheads where possible."))
        << log;
    // There are 32 slots, numbered 0 to 31. The 32nd owner takes the last one and the 33rd gets
    // none.
    EXPECT_EQ(Find("obj_31")->physicsBody->slot, 31);
    EXPECT_EQ(Find("obj_32")->physicsBody->slot, -1);
    // Without a slot, obj_32's fixture collides with nothing.
    EXPECT_EQ(DataOf(Find("obj_32")).maskBits, 0u);
}

TEST_F(PhysicsContacts, SubStepsMergeIntoOneEventPerPairAndFrame)
{
    // The box rests on the ground from the start; four sub-steps a frame.
    std::string log = StartRoom(
        R"({"obj_ground": {"events": {"create": ")" + Box(100, 10, 0) +
            R"(", "collision:obj_box": "show_debug_message('ground ' + string(phy_collision_points));"}},
            "obj_box": {"events": {"create": ")" + Box(10, 10, 1) +
            R"(", "collision:obj_ground": "show_debug_message('box ' + string(phy_collision_points) + ' ' + string(round(phy_collision_y[0])) + ' ' + string(phy_col_normal_y[7]));"}}})",
        R"([{"object": "obj_ground", "x": 100, "y": 310}, {"object": "obj_box", "x": 100, "y": 290}])");
    // Raising the update speed above the room's frame rate splits each frame into several world
    // steps.
    World()->updateSpeed = 120;
    std::string frame = Steps();
    // Each side's event runs once in the frame and sees all 8 points gathered over the sub-steps.
    // The box's first point lies at y = 300, where its bottom (290 + 10) meets the ground's top
    // (310 - 10), and its eighth normal points up (-1).
    EXPECT_EQ(frame, "ground 8\nbox 8 300 -1\n") << frame;
    // The second frame repeats the first exactly, so no records carry over from one frame to the
    // next.
    EXPECT_EQ(Steps(), frame);
    // Outside a collision event nothing is read.
    EXPECT_EQ(Eval(Find("obj_box"), "phy_collision_points"), "0");
}

TEST_F(PhysicsContacts, PointsAreFoundAcrossManifolds)
{
    // obj_b has no fixture and so takes no part in the hand-made contact below.
    StartRoom(R"({"obj_a": {"events": {"create": ")" + Box(5, 5, 1) + R"("}}, "obj_b": {}})",
              R"([{"object": "obj_a"}, {"object": "obj_b"}])");
    CPhysicsWorld* world = World();
    CInstance* a = Find("obj_a");
    // A contact record built by hand, with two manifolds holding 2 and 1 points. Each manifold is
    // written as count, normal x, normal y, points, all in metres.
    PhysicsContact c{};
    c.manifoldCount = 2;
    c.fixtureA = a->physicsBody->body->GetFixtureList();
    // With a on both sides, the 3 points still count once, not twice.
    c.fixtureB = c.fixtureA;
    c.manifolds[0] = {2, 0, -1, {{1, 2}, {3, 4}}};
    c.manifolds[1] = {1, 1, 0, {{5, 6}, {0, 0}}};
    // GetCollision* read whatever currentContact points at, as they do during a collision event.
    world->currentContact = &c;
    float x = 0, y = 0;
    // Point indices run across manifolds: 0 and 1 come from the first manifold, and 2 from the
    // second.
    EXPECT_EQ(world->GetCollisionPointCount(a), 3);
    EXPECT_EQ(world->GetCollisionPointCount(Find("obj_b")), 0);
    ASSERT_TRUE(world->GetCollisionPoint(a, 1, &x, &y));
    // Index 1 is the first manifold's second point, (3, 4) m, which reads as (30, 40) px at 10 px
    // a metre.
    EXPECT_FLOAT_EQ(x, 30);
    EXPECT_FLOAT_EQ(y, 40);
    ASSERT_TRUE(world->GetCollisionPoint(a, 2, &x, &y));
    EXPECT_FLOAT_EQ(x, 50);
    ASSERT_TRUE(world->GetCollisionNormal(a, 2, &x, &y));
    // Index 2 lies in the second manifold, so it takes that manifold's normal (1, 0).
    EXPECT_FLOAT_EQ(x, 1);
    // Indices past the 3 points, and negative ones, return false.
    EXPECT_FALSE(world->GetCollisionPoint(a, 3, &x, &y));
    EXPECT_FALSE(world->GetCollisionNormal(a, -1, &x, &y));
    // c is a local, so the pointer must be cleared before the test returns.
    world->currentContact = nullptr;
}

TEST_F(PhysicsContacts, ASensorRaisesItsEventsOnceWithoutPoints)
{
    // The sensor is a 100 px static square with density 0. The box drops onto it from 100 px above
    // its centre.
    StartRoom(R"({"obj_sensor": {"events": {"create": ")" + Box(50, 50, 0, "physics_fixture_set_sensor(f, 1);") +
                  R"(", "collision:obj_box": "show_debug_message('sensor ' + string(phy_collision_points));"}},
                  "obj_box": {"events": {"create": ")" + Box(5, 5, 1) +
                  R"(", "collision:obj_sensor": "show_debug_message('box');"}}})",
              R"([{"object": "obj_sensor", "x": 100, "y": 100}, {"object": "obj_box", "x": 100, "y": 0}])");
    std::string log = Steps(90);
    // Each side's event runs once over the 90 frames, and the sensor reads no contact points.
    EXPECT_EQ(log, "sensor 0\nbox\n");
    EXPECT_GT(Find("obj_box")->y, 200);  // a sensor stops nothing
}

TEST_F(PhysicsContacts, AFixtureGoneDuringDispatchIsSkipped)
{
    // The box rests on two grounds; its first collision event takes its
    // fixture away (or its whole body): the other ground's record is skipped.
    for (const char* removal : {"physics_remove_fixture(id, 0)", "instance_change(obj_ground, false)"}) {
        SCOPED_TRACE(removal);
        // Each ground spans 40 px, at x = 60..100 and 100..140. The 60 px box at x = 70..130
        // touches both, so there are two records for the box.
        std::string log = StartRoom(
            R"({"obj_ground": {"events": {"create": ")" + Box(20, 10, 0) + R"(", "collision:obj_box": ""}},
                "obj_box": {"events": {"create": ")" + Box(30, 10, 1) +
                R"(", "collision:obj_ground": "show_debug_message('box'); )" + removal + R"(;"}}})",
            R"([{"object": "obj_ground", "x": 80, "y": 310}, {"object": "obj_ground", "x": 120, "y": 310},
                {"object": "obj_box", "x": 100, "y": 290}])");
        // Only one "box" line is printed: the second ground's record finds the fixture gone and is
        // skipped.
        EXPECT_EQ(Steps(), "box\n");
        // With no fixture left on the box, the next frame raises no events.
        EXPECT_EQ(Steps(), "");
        // Each removal needs a fresh fixture, because the first removal leaves the room changed.
        TearDown();
        SetUp();
    }
}

// Collision events run after the library's step, with its world unlocked:
// each call below asserts the world is not locked (m_world->IsLocked() ==
// false) and ended the process had it run inside the step.
TEST_F(PhysicsContacts, CollisionEventsRunOutsideTheLibrarysStep)
{
    // Each call changes the world. Its mass, density, fixed rotation, position and rotation
    // change; a fixture is added and removed, and a joint made and deleted. It also moves the
    // partner, creates a body, turns itself off and destroys itself.
    const std::string event =
        "show_debug_message('event'); physics_mass_properties(2, 0, 0, 5); physics_set_density(0, 2);"
        "phy_fixed_rotation = true; phy_position_x += 1; phy_rotation += 10;"
        "g = physics_fixture_create(); physics_fixture_set_circle_shape(g, 4); physics_fixture_set_density(g, 1);"
        "physics_remove_fixture(id, physics_fixture_bind(g, id));"
        "physics_joint_delete(physics_joint_distance_create(id, other, x, y, other.x, other.y, 0));"
        "with (other) phy_speed_x = 1;"
        "with (instance_create(300, 0, obj_ground)) physics_fixture_bind(other.g, id);"
        "phy_active = false; instance_destroy();";
    StartRoom(R"({"obj_ground": {"events": {"create": ")" + Box(100, 10, 0) + R"(", "collision:obj_box": ""}},
                  "obj_box": {"events": {"create": ")" + Box(10, 10, 1) + R"(", "collision:obj_ground": ")" + event +
                  R"("}}})",
              R"([{"object": "obj_ground", "x": 100, "y": 310}, {"object": "obj_box", "x": 100, "y": 280}])");
    std::string log;
    // The box starts 10 px above the ground, so it takes a few frames to land. The loop stops at
    // the first output, or after 60 frames.
    for (int i = 0; i < 60 && log.empty(); ++i) log = Steps();
    EXPECT_EQ(log, "event\n");
    // The event ends with instance_destroy, so the box is gone.
    EXPECT_EQ(Find("obj_box"), nullptr);
    // The static ground, given a speed by the event through other, has turned kinematic.
    EXPECT_TRUE(Find("obj_ground")->physicsBody->body->GetType() == b2_kinematicBody);
    // Two more steps run the world with the box destroyed and the new ground instance present.
    Steps(2);
}

TEST_F(PhysicsContacts, ANinthManifoldIsDropped)
{
    StartRoom(R"({"obj_ground": {"events": {"create": ")" + Box(100, 10, 0) + R"(", "collision:obj_box": ""}},
                  "obj_box": {"events": {"create": ")" + Box(10, 10, 1) + R"("}}})",
              R"([{"object": "obj_ground", "x": 100, "y": 310}, {"object": "obj_box", "x": 100, "y": 290}])");
    CPhysicsWorld* world = World();
    // Stepping the library directly makes it report the touching pair, without raising any events.
    world->world->Step(1 / 60.0f, 10, 10);  // the pair touches
    b2Contact* contact = world->world->GetContactList();
    ASSERT_NE(contact, nullptr);
    // Drops any records left from StartRoom, so the pushes below start from none.
    world->contacts.Clear();
    std::string log = Capture([&] {
        // Pushing the same contact nine times merges into one record, because the pair is the same
        // each time.
        for (int i = 0; i < 9; ++i) world->contacts.Push(contact);
    });
    EXPECT_EQ(log, "WARNING: Too many manifolds in collision\n");
    // One record for the pair holds 8 manifolds. The ninth push only logs the warning.
    ASSERT_EQ(world->contacts.Count(), 1);
    EXPECT_EQ(world->contacts.Record(0).manifoldCount, 8);
    // Leaves no record of this raw contact behind for later steps.
    world->contacts.Clear();
}

}  // namespace
}  // namespace gametest
