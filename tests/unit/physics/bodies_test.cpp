// Bodies of instances: binding, the bodies made from objects' properties,
// moving and pushing, overlap tests, where bodies go when instances, objects
// or worlds do, chains from both sides, and the library's preconditions.
#include <gmock/gmock.h>

#include <string>

#include "Code/Code.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Physics/Physics_Debug.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Game/Room_Change.h"
#include "support/RunEnd.h"
#include "support/TestAssets.h"
#include "support/VMHarness.h"

using testing::HasSubstr;
using testing::Not;

namespace gametest {
namespace {

using PhysicsBodies = PhysicsTest;

const char* kTwoBoxes = R"({"obj": {}, "obj_b": {}})";

TEST_F(PhysicsBodies, BindingMakesTheBodyAtTheTurnedOffset)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj", "x": 100, "y": 100}])");
    CInstance* inst = Find("obj");
    // The angle is set before the bind, and it turns the offset: 10,0 turned a quarter turn
    // becomes 0,10, so the body reads 100 110, and phy_rotation reports the angle negated, -90.
    inst->imageAngle = 90;
    Run(inst, "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5);");
    // Each bind on the same body returns the next binding id, 0 then 1. These binding ids, not
    // fixture ids, are what physics_get_friction, physics_set_friction and physics_remove_fixture
    // take below.
    EXPECT_EQ(Eval(inst, "physics_fixture_bind_ext(f, id, 10, 0)"), "0");
    EXPECT_EQ(Eval(inst, "physics_fixture_bind(f, id)"), "1");
    EXPECT_EQ(Eval(inst, "string(phy_position_x) + ' ' + string(phy_position_y) + ' ' + string(phy_rotation)"),
              "100 110 -90");
    // Density 0 and no kinematic flag: static, until it is given a speed.
    EXPECT_EQ(Eval(inst, "phy_kinematic"), "0");
    EXPECT_EQ(Eval(inst, "phy_dynamic"), "0");
    // A velocity given to a body of zero density makes it kinematic rather than leaving it static.
    Run(inst, "phy_linear_velocity_x = 10;");
    EXPECT_EQ(Eval(inst, "phy_kinematic"), "1");
    // Bound fixtures by binding id.
    EXPECT_EQ(Eval(inst, "physics_get_friction(0)"), "0.20");
    Run(inst, "physics_set_friction(0, 0.7);");
    EXPECT_EQ(Eval(inst, "physics_get_friction(0)"), "0.70");
    // An unknown binding id reads 0.
    EXPECT_EQ(Eval(inst, "physics_get_friction(7)"), "0");
    // Removal answers 1 while the binding exists and 0 once it is gone, leaving only binding 0's
    // fixture on the body.
    EXPECT_EQ(Eval(inst, "physics_remove_fixture(id, 1)"), "1");
    EXPECT_EQ(Eval(inst, "physics_remove_fixture(id, 1)"), "0");
    EXPECT_EQ(FixtureCount(inst->physicsBody->body), 1);
}

TEST_F(PhysicsBodies, BindTargets)
{
    // Three instances of obj and one of obj_b; obj_b's instance runs the binds but is not among
    // obj's targets.
    StartRoom(kTwoBoxes, R"([{"object": "obj"}, {"object": "obj", "x": 20}, {"object": "obj", "x": 40},
                             {"object": "obj_b", "x": 60}])");
    CInstance* b = Find("obj_b");
    Run(b, "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 4);");
    // Every instance of the object gets a body; the result is the last one's.
    EXPECT_EQ(Eval(b, "physics_fixture_bind(f, obj)"), "0");
    // One body for each obj instance; obj_b's instance still has none.
    EXPECT_EQ(World()->world->GetBodyCount(), 3);
    EXPECT_EQ(Eval(b, "physics_fixture_bind(f, -3)"), "0");  // obj_b's first, the others' second
    // Only obj_b's new body adds to the count, since the obj instances gain a fixture rather than
    // a body.
    EXPECT_EQ(World()->world->GetBodyCount(), 4);
    // The result is printed so that the -1 returned after the error shows in the log. The message
    // has blank space where a name would stand and is matched as it is.
    std::string log = Run(b, "show_debug_message(physics_fixture_bind(f, 123456));");
    EXPECT_TRUE(HasError(log, "  is not valid.")) << log;
    EXPECT_THAT(log, HasSubstr("\n-1\n"));
    EXPECT_EQ(Eval(b, "physics_fixture_bind(f, 77)"), "-1");  // no such object: silent
}

TEST_F(PhysicsBodies, ObjectsPropertiesMakeBodies)
{
    // The sprite is 16 pixels square with its last pixel at 15. obj_bare has no sprite, and so no
    // body is made for it.
    SpriteGeometry sprite;
    sprite.right = sprite.bottom = 15;
    sprite.width = sprite.height = 16;
    TestSprite_Set(0, &sprite);
    // The second obj_ball is stretched only in x, which the circle check reports by object name;
    // the log is kept to look for that line.
    std::string log = StartRoom(R"({
        "obj_box": {"sprite": 0, "physics": {"shape": "box", "points": [[0, 0], [20, 0], [20, 10], [0, 10]],
                    "density": 2, "friction": 0.4, "restitution": 0.3, "group": -2, "linear_damping": 0.5}},
        "obj_ball": {"sprite": 0, "physics": {"shape": "circle", "centre": [8, 8], "radius": 8, "density": 0,
                     "kinematic": true, "sensor": true}},
        "obj_bare": {"physics": {"shape": "circle", "radius": 8}}})",
                                R"([{"object": "obj_box", "x": 50, "y": 50, "scale_x": -1},
                                    {"object": "obj_ball", "x": 100, "y": 100},
                                    {"object": "obj_ball", "x": 200, "y": 100, "scale_x": 2},
                                    {"object": "obj_bare", "x": 300, "y": 100}])");
    EXPECT_THAT(log, HasSubstr("ERROR!!! :: Image scale for physics object using circle collision should not vary "
                               "across axes: obj_ball\n"));
    CInstance* box = Find("obj_box");
    ASSERT_NE(box->physicsBody, nullptr);
    b2Body* body = box->physicsBody->body;
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // Positions are in metres: 50 pixels times the room's 0.1 scale is 5.
    EXPECT_EQ(body->GetPosition(), b2Vec2(5, 5));
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.5f);
    b2Fixture* f = body->GetFixtureList();
    EXPECT_FLOAT_EQ(f->GetDensity(), 2);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.4f);
    EXPECT_EQ(f->GetFilterData().groupIndex, -2);
    // Mirrored by the scale, taken in reverse: still a 2 by 1 metre box.
    b2AABB aabb = f->GetAABB(0);
    // scale_x -1 mirrors the box's x range 0..20 to -20..0 around the instance at 50, so x runs
    // 30..50 pixels, that is 3..5 metres. y runs 50..60, 5..6 metres. The extra 0.01 is the
    // library's polygon skin around each edge.
    EXPECT_NEAR(aabb.lowerBound.x, 3 - 0.01f, 1e-4);
    EXPECT_NEAR(aabb.upperBound.y, 6 + 0.01f, 1e-4);

    CInstance* ball = Find("obj_ball");
    body = ball->physicsBody->body;
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    EXPECT_TRUE(body->GetFixtureList()->IsSensor());
    // A radius of 8 pixels at scale 0.1 is 0.8 metres.
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetShape()->m_radius, 0.8f);
    // The circle is centred on the body, the instance at its offset.
    EXPECT_EQ(body->GetPosition(), b2Vec2(10.8f, 10.8f));
    // The body's centre is 8 pixels right of the instance: 100 + 8 = 108 pixels gives the 10.8
    // above, and the offset is kept as -8.
    EXPECT_FLOAT_EQ(ball->physicsBody->offsetX, -8);
    // No sprite: no body.
    EXPECT_EQ(Find("obj_bare")->physicsBody, nullptr);

    // A circle without its points.
    Object_Data(Object_Find("obj_ball"))->physics.pointCount = 1;
    // With a single point recorded for a circle, creating another obj_ball reports the object by
    // name and adds no body, so the world's count stays at 3.
    log = Run(ball, "instance_create(0, 0, obj_ball);");
    EXPECT_THAT(log, HasSubstr("Corrupt shape data for obj_ball"));
    EXPECT_EQ(World()->world->GetBodyCount(), 3);
}

TEST_F(PhysicsBodies, ForcesMoveOnlyDynamicBodies)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}, {"object": "obj", "x": 100}])");
    CInstance* still = Find("obj");
    // Density 0 leaves this body static.
    Run(still, "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); physics_fixture_bind(f, id);");
    b2Body* body = still->physicsBody->body;
    // Force, impulse and torque on a static body change nothing and leave it asleep.
    Run(still, "physics_apply_force(0, 0, 100, 0); physics_apply_impulse(0, 0, 100, 0); physics_apply_torque(5);");
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_FALSE(body->IsAwake());
    // A local impulse at the centre of a turned body pushes along its turn.
    Run(still, "physics_fixture_set_density(f, 1); g = instance_create(50, 50, obj); with (g) { "
               "physics_fixture_bind(other.f, id); phy_rotation = 90; physics_apply_local_impulse(0, 0, 10, 0); }");
    // g holds the new instance's id, which is read back as text and turned into a number to find
    // the instance.
    b2Body* moving = Instance_Find(std::stoi(Eval(still, "g")))->physicsBody->body;
    EXPECT_NEAR(moving->GetLinearVelocity().x, 0, 1e-5);
    // phy_rotation 90 turns the local x axis toward screen down, so the push along local x shows
    // as positive y velocity and almost none in x.
    EXPECT_GT(moving->GetLinearVelocity().y, 0);
}

TEST_F(PhysicsBodies, OverlapTests)
{
    StartRoom(kTwoBoxes, R"([{"object": "obj"}, {"object": "obj_b", "x": 100}])");
    CInstance* a = Find("obj");
    // a gets the box at 0,0, and binding to obj_b gives obj_b's instance at 100 the same box.
    Run(a, "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); physics_fixture_bind(f, id); "
           "physics_fixture_bind(f, obj_b);");
    EXPECT_EQ(Eval(a, "physics_test_overlap(0, 0, 0, -3)"), "1");  // itself
    // At a's own place, the box does not reach obj_b 100 pixels away.
    EXPECT_EQ(Eval(a, "physics_test_overlap(0, 0, 0, obj_b)"), "0");
    // Moved to 92 and turned 45, the box reaches obj_b's.
    EXPECT_EQ(Eval(a, "physics_test_overlap(92, 0, 45, obj_b)"), "1");
    std::string log = Run(a, "physics_test_overlap(0, 0, 0, 999999);");
    // This message names the function before the blank where a name would stand.
    EXPECT_TRUE(HasError(log, "physics_test_overlap:   is not valid.")) << log;
}

TEST_F(PhysicsBodies, BodiesGoWithTheirInstancesObjectsAndWorlds)
{
    StartRoom(kTwoBoxes, R"([{"object": "obj"}, {"object": "obj_b", "x": 100}])");
    CInstance* a = Find("obj");
    CInstance* b = Find("obj_b");
    Run(a, "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); physics_fixture_set_density(f, 1); "
           "physics_fixture_bind(f, id); physics_fixture_bind(f, obj_b); "
           "j = physics_joint_distance_create(id, obj_b, 0, 0, 100, 0, 0);");
    CPhysicsWorld* world = World();
    // The distance joint between a and obj_b's instance is the only joint in the global list.
    ASSERT_EQ(g_Physics.joints.Count(), 1);

    // Changing its object takes the body and its joints away.
    Run(a, "instance_change(obj_b, false);");
    // instance_change drops a's body and the joint with it; the script's joint id then reports the
    // joint as gone.
    EXPECT_EQ(a->physicsBody, nullptr);
    EXPECT_EQ(g_Physics.joints.Count(), 0);
    EXPECT_TRUE(HasError(Run(a, "physics_joint_get_value(j, 0);"), "A joint does not exist"));
    // Only obj_b's instance still has a body in the world.
    EXPECT_EQ(world->world->GetBodyCount(), 1);

    // A body leaves the world that holds it, whatever the current room.
    CRoom* here = g_Room.current;
    CRoom elsewhere;
    elsewhere.physicsWorld = new CPhysicsWorld(30, 0.1f);
    // A second room with a world of its own is made current. The check below would fail if the
    // body were taken from the current room's world instead of its own.
    g_Room.current = &elsewhere;
    b->DeletePhysicsBody();
    // The current room is put back before anything else looks it up.
    g_Room.current = here;
    EXPECT_EQ(world->world->GetBodyCount(), 0);

    // A world going takes its bodies out of their instances.
    Run(a, "physics_fixture_bind(f, id);");
    ASSERT_NE(a->physicsBody, nullptr);
    // Deleting the world clears a's body, as the next check shows. The room's pointer is cleared
    // so nothing later reaches the deleted world.
    delete here->physicsWorld;
    here->physicsWorld = nullptr;
    EXPECT_EQ(a->physicsBody, nullptr);
}

TEST_F(PhysicsBodies, ChainsAndEdgesStopBodiesFromBothSides)
{
    // Each shape is tried with gravity pulling down and then up, with the ball starting on the
    // side gravity pulls it toward the line from.
    for (float gravity : {10.0f, -10.0f}) {
        for (const char* shape : {"physics_fixture_set_chain_shape(f, 0); physics_fixture_add_point(f, 0, 0); "
                                  "physics_fixture_add_point(f, 100, 0); physics_fixture_add_point(f, 200, 0);",
                                  "physics_fixture_set_edge_shape(f, 0, 0, 200, 0);"}) {
            SCOPED_TRACE(testing::Message() << gravity << " " << shape);
            StartRoom(R"({"obj_line": {"events": {"collision:obj_ball": ""}}, "obj_ball": {}})",
                      R"([{"object": "obj_line", "x": 0, "y": 100}, {"object": "obj_ball", "x": 150, "y": 100}])",
                      30, 0.1f, gravity);
            CInstance* ball = Find("obj_ball");
            // Set before binding, so the body starts above the line for downward gravity and below
            // it for upward gravity.
            ball->y = gravity > 0 ? 50 : 150;
            Run(Find("obj_line"), std::string("f = physics_fixture_create(); ") + shape + " physics_fixture_bind(f, id);");
            Run(ball, "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5); "
                      "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);");
            Steps(60);
            // The ball of radius 5 rests against the line at y 100: 95 above it or 105 below it,
            // within half a pixel.
            EXPECT_NEAR(ball->y, gravity > 0 ? 95 : 105, 0.5);
            // Ending and restarting gives each of the four runs a new game; the framework's own
            // TearDown still runs after the last one.
            TearDown();
            SetUp();
        }
    }
}

TEST_F(PhysicsBodies, CallsTheLibraryWouldRefuseAreReportedAndSkipped)
{
    StartRoom(kTwoBoxes, R"([{"object": "obj"}, {"object": "obj_b", "x": 100}])");
    CInstance* a = Find("obj");
    // Library assertions are turned into reported errors, so a refused call is reported and
    // skipped.
    Physics_InstallAssertHandler();
    struct Case {
        const char* code;
        const char* report;
    };
    // Each case breaks one precondition: a zero-width box, three points too close for a polygon, a
    // chain's repeated point, a negative density, a centre of mass too far out for the inertia
    // given, NaN or infinite mass data, a weld of a body to itself, and a pulley of ratio 0.
    const Case kCases[] = {
        {"f = physics_fixture_create(); physics_fixture_set_box_shape(f, 0, 5); physics_fixture_set_density(f, 1); "
         "physics_fixture_set_linear_damping(f, -1); physics_fixture_bind(f, id);",
         "area > b2_epsilon "},
        {"p = physics_fixture_create(); physics_fixture_set_polygon_shape(p); physics_fixture_add_point(p, 0, 0); "
         "physics_fixture_add_point(p, 0.01, 0); physics_fixture_add_point(p, 0.01, 0.01); physics_fixture_bind(p, obj_b);",
         "3 <= count && count <= b2_maxPolygonVertices "},
        {"c = physics_fixture_create(); physics_fixture_set_chain_shape(c, 0); physics_fixture_add_point(c, 0, 0); "
         "physics_fixture_add_point(c, 0, 0); physics_fixture_add_point(c, 10, 0); physics_fixture_bind(c, id);",
         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
        {"physics_set_density(0, -1);", "b2IsValid(density) && density >= 0.0f "},
        {"physics_mass_properties(1, 100, 0, 1);", "m_I > 0.0f "},
        // NaN passed the library's own test for no mass and failed its assertion.
        {"inf = power(10, 400); physics_mass_properties(inf - inf, 1, 1, 1);", "massData is finite "},
        {"physics_mass_properties(1, 1, 1, -power(10, 400));", "massData is finite "},
        {"physics_joint_weld_create(id, id, 0, 0, 0, 0, 0, 0);", "def->bodyA != def->bodyB "},
        {"physics_joint_pulley_create(id, obj_b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);", "ratio > b2_epsilon "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        std::string log = Run(a, c.code);
        EXPECT_TRUE(HasError(log, c.report)) << log;
    }
    ASSERT_NE(a->physicsBody, nullptr);
    // The -1 linear damping from the first case was refused, and the damping stayed at 0.
    EXPECT_FLOAT_EQ(a->physicsBody->body->GetLinearDamping(), 0);
    EXPECT_EQ(FixtureCount(a->physicsBody->body), 3);  // the chain faces both ways
    Steps(5);  // the world steps on with what was made

    // A chain too short to make ends the run as a polygon with too few
    // vertices does.
    Run(a, "h = physics_fixture_create(); physics_fixture_set_chain_shape(h, 1); physics_fixture_add_point(h, 0, 0); "
           "physics_fixture_add_point(h, 10, 0);");
    std::string error;
    // The bind is compiled and executed directly inside RunUntilEnd because this error ends the
    // run, which RunUntilEnd turns into a status and captured output.
    CCode* code = VMHarness::Compile("physics_fixture_bind(h, id);", &error);
    RunEnd end = RunUntilEnd([&] { Code_Execute(a, a, code, nullptr); });
    // The compiled code is freed by the test once the run has ended.
    delete code;
    EXPECT_EQ(end.status, EXIT_STATUS_RUNTIME_ERROR);
    EXPECT_THAT(end.output, HasSubstr("Too few vertices in chain shape fixture for obj"));
}

// A body the library would refuse to make is reported by the library's own
// check: the angle apart from the position, the angular damping apart from
// the linear. Without a position or angle no body is made; a damping the
// library refuses is none.
TEST_F(PhysicsBodies, ABodyTheLibraryWouldRefuseIsReportedByItsOwnCheck)
{
    // Only obj is placed; each case makes a fresh obj_b instance at 200,0 to bind to.
    StartRoom(kTwoBoxes, R"([{"object": "obj"}])");
    CInstance* a = Find("obj");
    Physics_InstallAssertHandler();
    // power(10, 400) overflows to infinity, and inf - inf gives the NaN used below.
    Run(a, "inf = power(10, 400); f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5);");
    struct Case {
        const char* code;  // on a new instance, before the bind
        const char* report;
        // The bind's result: -1 when no body is made, or 0, the first binding id, when one is.
        const char* bound;
    };
    const Case kCases[] = {
        {"image_angle = other.inf - other.inf;", "b2IsValid(bd->angle) ", "-1"},
        {"x = other.inf;", "bd->position.IsValid() ", "-1"},
        {"physics_fixture_set_angular_damping(other.f, -1);",
         "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f ", "0"},
        {"physics_fixture_set_linear_damping(other.f, other.inf - other.inf);",
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ", "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        // Both dampings are reset first, so a bad value from the previous case does not carry into
        // this one.
        std::string log = Run(a, std::string("physics_fixture_set_linear_damping(f, 0); physics_fixture_set_angular_damping(f, 0);"
                                             "with (instance_create(200, 0, obj_b)) { ") +
                                     c.code + " other.r = physics_fixture_bind(other.f, id); }");
        EXPECT_TRUE(HasError(log, c.report)) << log;
        // r was set on a through other, inside the with block.
        EXPECT_EQ(Eval(a, "r"), c.bound);
        // Stepping after each case shows that the world runs on with whatever was made.
        Steps(2);
    }
}

TEST_F(PhysicsBodies, ADefinitionWithoutAShapeAbortsTheGame)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    // The fixture is created and bound with no shape set, and the result is printed to show -1.
    std::string log = Run(Find("obj"), "show_debug_message(physics_fixture_bind(physics_fixture_create(), id));");
    EXPECT_THAT(log, HasSubstr("ERROR!!! :: No fixture shape data present for obj\n"));
    EXPECT_THAT(log, HasSubstr("\n-1\n"));
    // Unlike the library refusals above, this error asks for the game to abort through the room
    // code.
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
}

TEST(PhysicsDebugColour, FullComponentsStayFull)
{
    // Components map onto 0..255 with halves rounding up: 0.5 gives 127.5, so 128, and 1 gives 255
    // without passing it.
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(1, 0.5f, 0)), GR_MakeColour(255, 128, 0));
    // 0.9 gives 229.5, so 230, and 0.7 gives 178.5, so 179.
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.9f, 0.7f, 0.7f)), GR_MakeColour(230, 179, 179));
}

}  // namespace
}  // namespace gametest
