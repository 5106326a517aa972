// Joints: ids, instance arguments and their reports, the value kinds, ropes
// and springs over Box2D 2.4, gear joints, deletion, and the library's
// preconditions reported only when debugging is asked for.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Object/Instance_Class.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"

using testing::HasSubstr;

namespace gametest {
namespace {

// Three dynamic boxes (obj_a at 0, obj_b at 100, obj_c at 200) and a plain
// instance without a body.
class PhysicsJoints : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        const char* bind = "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); "
                           "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);";
        StartRoom(std::string(R"({"obj_a": {"events": {"create": ")") + bind + R"("}},
                                  "obj_b": {"events": {"create": ")" + bind + R"("}},
                                  "obj_c": {"events": {"create": ")" + bind + R"("}}, "obj_plain": {}})",
                  R"([{"object": "obj_a"}, {"object": "obj_b", "x": 100}, {"object": "obj_c", "x": 200},
                      {"object": "obj_plain", "x": 300}])",
                  30, 0.1f, 0);
        a = Find("obj_a");
    }
    CInstance* a = nullptr;
};

TEST_F(PhysicsJoints, IdsCountUpAndInstancesAreFound)
{
    EXPECT_EQ(Eval(a, "physics_joint_distance_create(id, obj_b, 0, 0, 100, 0, 0)"), "1");
    EXPECT_EQ(Eval(a, "physics_joint_revolute_create(obj_b, obj_c, 150, 0, 0, 0, 0, 0, 0, 0, 0)"), "2");
    Run(a, "physics_joint_delete(1);");
    EXPECT_EQ(Eval(a, "physics_joint_rope_create(id, obj_c, 0, 0, 200, 0, 250, 0)"), "3");

    struct Case {
        const char* code;
        const char* report;
    };
    const Case kCases[] = {
        {"physics_joint_distance_create(id, 12345678, 0, 0, 0, 0, 0)", "Unable to find instance: 12345678"},
        {"physics_joint_weld_create(id, 99, 0, 0, 0, 0, 0, 0)", "Unable to find instance: 99"},
        {"physics_joint_distance_create(id, obj_plain, 0, 0, 0, 0, 0)",
         "physics_joint_distance_create: An instance does not have an associated physics representation"},
        {"physics_joint_rope_create(obj_plain, id, 0, 0, 0, 0, 5, 0)",
         "physics_rope_distance_create: An instance does not have an associated physics representation"},
        {"physics_joint_gear_create(id, obj_b, 1, 77, 1)", "A joint does not exist"},
        {"physics_joint_get_value(77, 0)", "A joint does not exist"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        std::string log = Run(a, std::string("show_debug_message(") + c.code + ");");
        EXPECT_TRUE(HasError(log, c.report)) << log;
        EXPECT_THAT(log, HasSubstr(std::string("\n") + (strstr(c.code, "get_value") ? "0" : "-1") + "\n"));
    }
    EXPECT_EQ(g_Physics.joints.Count(), 2);
}

TEST_F(PhysicsJoints, ValueKinds)
{
    Run(a, "w = physics_joint_weld_create(id, obj_b, 50, 0, 30, 0, 0, 0); "
           "r = physics_joint_revolute_create(obj_b, obj_c, 150, 0, -30, 90, 1, 5, 2, 0.6, 0);");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(w, phy_joint_angle)"), "-0.52");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, phy_joint_angle)"), "0");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, phy_joint_anchor_1_x)"), "15");  // metres
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, phy_joint_motor_speed)"), "2");
    EXPECT_TRUE(((b2RevoluteJoint*)PhysicsJoint_Find(2)->joint)->IsMotorEnabled());  // 0.6 rounds to 1
    Run(a, "physics_joint_set_value(r, 19, -45);");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 19)"), "-45");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 20)"), "90");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 21)"), "1");
    Run(a, "physics_joint_set_value(r, 21, 0.5); physics_joint_enable_motor(r, 0.5);");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 21)"), "0");
    EXPECT_FALSE(((b2RevoluteJoint*)PhysicsJoint_Find(2)->joint)->IsMotorEnabled());
    // Kinds that do not apply read 0 and change nothing.
    EXPECT_EQ(Eval(a, "physics_joint_get_value(w, phy_joint_translation)"), "0");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 99)"), "0");
    Run(a, "physics_joint_set_value(w, 19, 10);");
}

TEST_F(PhysicsJoints, RopesAndSpringsOverTheLibrary)
{
    Run(a, "rope = physics_joint_rope_create(id, obj_b, 0, 0, 100, 0, 150, 0); "
           "d = physics_joint_distance_create(obj_b, obj_c, 100, 0, 200, 0, 0);");
    auto* rope = (b2DistanceJoint*)PhysicsJoint_Find(1)->joint;
    EXPECT_EQ(Eval(a, "physics_joint_get_value(rope, 22)"), "15");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(rope, phy_joint_length_1)"), "0");  // not a distance joint
    EXPECT_FLOAT_EQ(rope->GetMinLength(), b2_linearSlop);
    Run(a, "physics_joint_set_value(rope, 22, 4);");
    EXPECT_FLOAT_EQ(rope->GetMaxLength(), 4);

    auto* d = (b2DistanceJoint*)PhysicsJoint_Find(2)->joint;
    EXPECT_EQ(d->GetMinLength(), d->GetMaxLength());  // a rod
    Run(a, "physics_joint_set_value(d, phy_joint_frequency, 4); physics_joint_set_value(d, phy_joint_damping_ratio, 0.5);");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(d, phy_joint_frequency)"), "4");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(d, phy_joint_damping_ratio)"), "0.50");
    float mass = 0.5f * d->GetBodyA()->GetMass();
    float omega = 2 * b2_pi * 4;
    EXPECT_FLOAT_EQ(d->GetStiffness(), mass * omega * omega);
    EXPECT_FLOAT_EQ(d->GetDamping(), 2 * mass * 0.5f * omega);
    EXPECT_LT(d->GetMinLength(), d->GetMaxLength());  // a spring about its length
    Run(a, "physics_joint_set_value(d, phy_joint_length_1, 3);");
    EXPECT_FLOAT_EQ(d->GetLength(), 3);
    Steps(10);  // it steps as a spring
}

// A rod (a distance joint of frequency 0) given a new length holds its
// bodies at it, longer or shorter, and so does a spring made a rod again
// after its length changed; a longer rod used to keep its old length (the
// library keeps a minimum length within the old maximum).
TEST_F(PhysicsJoints, ARodHoldsItsBodiesAtTheLengthItIsGiven)
{
    struct Case {
        const char* code;  // run on a rod of 10 m from obj_a to obj_b
        int pixels;        // how far apart the bodies end, at 10 pixels a metre
    };
    const Case kCases[] = {
        {"physics_joint_set_value(d, phy_joint_length_1, 20);", 200},
        {"physics_joint_set_value(d, phy_joint_length_1, 5);", 50},
        {"physics_joint_set_value(d, phy_joint_length_1, 5); physics_joint_set_value(d, phy_joint_length_1, 15);",
         150},
        {"physics_joint_set_value(d, phy_joint_frequency, 4); physics_joint_set_value(d, phy_joint_length_1, 25);"
         "physics_joint_set_value(d, phy_joint_frequency, 0);",
         250},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        Run(a, "with (obj_b) { phy_position_x = 100; phy_position_y = 0; phy_speed_x = 0; phy_speed_y = 0; }"
               "phy_position_x = 0; phy_position_y = 0; phy_speed_x = 0; phy_speed_y = 0;"
               "d = physics_joint_distance_create(id, obj_b, 0, 0, 100, 0, 0);");
        Run(a, c.code);
        Steps(90);
        EXPECT_EQ(Eval(a, "round(point_distance(x, y, obj_b.x, obj_b.y))"), std::to_string(c.pixels));
        EXPECT_EQ(Eval(a, "physics_joint_get_value(d, phy_joint_length_1)"), std::to_string(c.pixels / 10));
        Run(a, "physics_joint_delete(d);");
    }
}

TEST_F(PhysicsJoints, GearJointsGoWithTheJointsTheyUse)
{
    // The plain instance has no body until it binds one: then it is the
    // ground of the gear's joints.
    EXPECT_EQ(Eval(a, "physics_joint_revolute_create(obj_plain, id, 0, 0, 0, 0, 0, 0, 0, 0, 0)"), "-1");
    Run(Find("obj_plain"), "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 3); physics_fixture_bind(f, id);");
    Run(a, "r1 = physics_joint_revolute_create(obj_plain, id, 0, 0, 0, 0, 0, 0, 0, 0, 0); "
           "r2 = physics_joint_revolute_create(obj_plain, obj_b, 100, 0, 0, 0, 0, 0, 0, 0, 0); "
           "d = physics_joint_distance_create(obj_b, obj_c, 100, 0, 200, 0, 0);");
    EXPECT_EQ(Eval(a, "physics_joint_gear_create(id, obj_b, r1, d, 1)"), "-1");
    EXPECT_EQ(Eval(a, "physics_joint_gear_create(id, obj_b, r1, r2, 2)"), "4");
    Steps(2);
    // Deleting a joint the gear uses deletes the gear first.
    Run(a, "physics_joint_delete(r1);");
    EXPECT_TRUE(HasError(Run(a, "physics_joint_get_value(4, 0);"), "A joint does not exist"));
    EXPECT_EQ(g_Physics.joints.Count(), 2);
    Steps(2);
    // So does destroying an instance whose body the gear's joint holds.
    Run(a, "r1 = physics_joint_revolute_create(obj_plain, id, 0, 0, 0, 0, 0, 0, 0, 0, 0); "
           "g = physics_joint_gear_create(id, obj_b, r1, r2, 2); with (obj_plain) instance_destroy();");
    Steps();
    EXPECT_EQ(g_Physics.joints.Count(), 1);  // the distance joint
    EXPECT_TRUE(HasError(Run(a, "physics_joint_get_value(g, 0);"), "A joint does not exist"));
    Steps(2);
}

// The library gears the second bodies of the two joints and ended the
// process (an assertion in Box2D) unless both were dynamic. Such a gear is
// refused: -1, nothing made, reported when debugging; made (ground, wheel)
// the same joints gear.
TEST_F(PhysicsJoints, AGearNeedsEachJointsSecondBodyDynamic)
{
    // A static ground, a kinematic body, and a static one that a velocity
    // turned kinematic.
    Run(a, "with (obj_plain) { f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 3);"
           "  physics_fixture_bind(f, id); }"
           "ground = obj_plain.id; kin = instance_create(400, 0, obj_plain); moved = instance_create(500, 0, obj_plain);"
           "k = physics_fixture_create(); physics_fixture_set_box_shape(k, 3, 3); physics_fixture_set_kinematic(k);"
           "physics_fixture_bind(k, kin); s = physics_fixture_create(); physics_fixture_set_box_shape(s, 3, 3);"
           "physics_fixture_bind(s, moved); with (moved) phy_speed_x = 1;");
    ASSERT_NE(Find("obj_plain")->physicsBody, nullptr);
    Physics_InstallAssertHandler();

    const char* kRevolute1 = "physics_joint_revolute_create(%s, 0, 0, 0, 0, 0, 0, 0, 0, 0)";
    struct Case {
        const char* joint1;  // the instances of the first joint (on obj_a) and of the second (on obj_b)
        const char* joint2;
        const char* report;  // null: the gear is made
    };
    const Case kCases[] = {
        {"id, ground", "ground, obj_b", "m_bodyA->m_type == b2_dynamicBody "},
        {"ground, id", "obj_b, ground", "m_bodyB->m_type == b2_dynamicBody "},
        {"ground, id", "kin, obj_b", nullptr},
        {"ground, id", "kin prismatic", "m_bodyB->m_type == b2_dynamicBody "},
        {"id, moved", "ground, obj_b", "m_bodyA->m_type == b2_dynamicBody "},
        {"id, obj_b distance", "ground, obj_b", "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint "},
        {"ground, id", "ground, obj_b", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.joint1) + " / " + c.joint2);
        auto joint = [&](const std::string& of) -> std::string {
            if (of == "kin prismatic")
                return "physics_joint_prismatic_create(obj_b, kin, 100, 0, 1, 0, -5, 5, 1, 0, 0, 0, 0)";
            if (of == "id, obj_b distance") return "physics_joint_distance_create(id, obj_b, 0, 0, 100, 0, 0)";
            char text[160];
            std::snprintf(text, sizeof text, kRevolute1, of.c_str());
            return text;
        };
        Run(a, "j1 = " + joint(c.joint1) + "; j2 = " + joint(c.joint2) + ";");
        int joints = g_Physics.joints.Count();
        std::string log = Run(a, "r = physics_joint_gear_create(id, obj_b, j1, j2, 2);");
        EXPECT_EQ(Eval(a, "r") == "-1", c.report != nullptr);
        EXPECT_EQ(g_Physics.joints.Count(), joints + (c.report != nullptr ? 0 : 1));
        if (c.report != nullptr) EXPECT_TRUE(HasError(log, c.report)) << log;
        else EXPECT_EQ(log, "");
        Steps(2);
        Run(a, "physics_joint_delete(j1); physics_joint_delete(j2);");
    }
    EXPECT_EQ(g_Physics.joints.Count(), 0);
}

// A gear reads the bodies its joints turn about through the library's island
// of the step, which leaves out a disabled body (its index there is stale:
// the gear wrote another body's slot). So a gear is not made over a joint
// whose first body is inactive, and such a body stays active while a gear
// uses the joint; other bodies are switched off as before.
TEST_F(PhysicsJoints, AGearsJointsTurnAboutActiveBodies)
{
    Run(a, "with (obj_plain) { f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 3);"
           "  physics_fixture_bind(f, id); }"
           "ground = obj_plain.id; j1 = physics_joint_revolute_create(ground, id, 0, 0, 0, 0, 0, 0, 0, 0, 0);"
           "j2 = physics_joint_revolute_create(ground, obj_b, 100, 0, 0, 0, 0, 0, 0, 0, 0);");
    Physics_InstallAssertHandler();
    const char* kReport = "m_bodyC->IsEnabled() && m_bodyD->IsEnabled() ";
    std::string log = Run(a, "with (ground) phy_active = false; r = physics_joint_gear_create(id, obj_b, j1, j2, 1);");
    EXPECT_TRUE(HasError(log, kReport)) << log;
    EXPECT_EQ(Eval(a, "r"), "-1");

    Run(a, "with (ground) phy_active = true; g = physics_joint_gear_create(id, obj_b, j1, j2, 1);");
    ASSERT_NE(Eval(a, "g"), "-1");
    log = Run(a, "with (ground) phy_active = false; active = ground.phy_active;");
    EXPECT_TRUE(HasError(log, kReport)) << log;
    EXPECT_EQ(Eval(a, "active"), "1");
    log = Run(a, "with (obj_c) phy_active = false;");
    EXPECT_EQ(log, "");
    EXPECT_FALSE(Find("obj_c")->physicsBody->body->IsEnabled());
    Steps(3);
    Run(a, "physics_joint_delete(g); with (ground) phy_active = false;");
    EXPECT_FALSE(Find("obj_plain")->physicsBody->body->IsEnabled());
    Steps(3);
}

// A body's place, and the anchors and lengths a joint holds bodies to, lie
// within 10^9 metres, as a shape's points do: one past that could have a
// step move a body so far that the library's continuous collision lost
// count (an assertion in Box2D). Refused, reported when debugging, nothing
// changed. Limits, which only hold a body back, and a rope's length stay
// free.
TEST_F(PhysicsJoints, PlacesAnchorsAndLengthsPastTheShapesBoundAreRefused)
{
    Physics_InstallAssertHandler();
    Run(a, "far = power(10, 20); d = physics_joint_distance_create(id, obj_b, 0, 0, 100, 0, 0);");
    const char* kReport = "b2IsValid(v) && b2Abs(v) <= kShapeExtentMax ";
    struct Case {
        const char* code;   // sets r where it makes something
        const char* check;  // what stays as it was
        const char* value;
    };
    const Case kCases[] = {
        {"phy_position_x = far;", "phy_position_x", "0"},
        {"phy_position_y = -far;", "phy_position_y", "0"},
        {"with (instance_create(far, 0, obj_plain)) { g = physics_fixture_create();"
         "  physics_fixture_set_box_shape(g, 5, 5); other.r = physics_fixture_bind(g, id); }", "r", "-1"},
        {"r = physics_joint_distance_create(id, obj_b, 0, far, 100, 0, 0);", "r", "-1"},
        {"r = physics_joint_revolute_create(id, obj_b, far, 0, 0, 0, 0, 0, 0, 0, 0);", "r", "-1"},
        {"r = physics_joint_prismatic_create(id, obj_b, 50, far, 1, 0, -5, 5, 1, 0, 0, 0, 0);", "r", "-1"},
        {"r = physics_joint_pulley_create(id, obj_b, 0, -50, 100, -50, far, 0, 0, 0, 1, 0);", "r", "-1"},
        {"r = physics_joint_wheel_create(id, obj_b, 0, far, 0, 1, 0, 0, 0, 0, 0, 0);", "r", "-1"},
        {"r = physics_joint_weld_create(id, obj_b, -far, 0, 0, 0, 0, 0);", "r", "-1"},
        {"physics_joint_set_value(d, phy_joint_length_1, far);", "physics_joint_get_value(d, phy_joint_length_1)",
         "10"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        int joints = g_Physics.joints.Count();
        std::string log = Run(a, std::string("r = 0;") + c.code);
        EXPECT_TRUE(HasError(log, kReport)) << log;
        EXPECT_EQ(Eval(a, c.check), c.value);
        EXPECT_EQ(g_Physics.joints.Count(), joints);
    }
    std::string log = Run(a, "rope = physics_joint_rope_create(id, obj_c, 0, 0, 200, 0, far, 0);"
                             "physics_joint_set_value(rope, 22, far);"
                             "p = physics_joint_prismatic_create(id, obj_b, 50, 0, 1, 0, -far, far, 1, 0, 0, 0, 0);");
    EXPECT_EQ(log, "");
    EXPECT_NE(Eval(a, "rope"), "-1");
    EXPECT_NE(Eval(a, "p"), "-1");
    Steps(3);
}

TEST_F(PhysicsJoints, PreconditionsAreReportedOnlyWhenDebugging)
{
    Run(a, "j = physics_joint_friction_create(id, obj_b, 0, 0, 10, 10, 0);");
    EXPECT_EQ(Run(a, "physics_joint_set_value(j, 24, -5);"), "");
    Physics_InstallAssertHandler();
    std::string log = Run(a, "physics_joint_set_value(j, 24, -5); physics_joint_set_value(j, 23, 3);");
    EXPECT_TRUE(HasError(log, "b2IsValid(force) && force >= 0.0f ")) << log;
    EXPECT_EQ(Eval(a, "physics_joint_get_value(j, 24)"), "10");
    EXPECT_EQ(Eval(a, "physics_joint_get_value(j, 23)"), "3");
    // Limits the wrong way round are refused the same way.
    Run(a, "r = physics_joint_revolute_create(obj_b, obj_c, 150, 0, -45, 90, 1, 0, 0, 0, 0);");
    EXPECT_TRUE(HasError(Run(a, "physics_joint_set_value(r, 19, 100);"), "lower <= upper "));
    EXPECT_EQ(Eval(a, "physics_joint_get_value(r, 19)"), "-45");
}

// A prismatic joint whose lower translation lies above its upper one (or is
// no number) is refused, as the library's own check would end the process
// (it did: an assertion in Box2D): no joint, the check reported when
// debugging; limits the right way round make the joint.
TEST_F(PhysicsJoints, PrismaticLimitsTheWrongWayRoundAreRefused)
{
    struct Case {
        float lower, upper;
        bool made;
    };
    const Case cases[] = {
        {2147483647.0f, 1, false}, {5, -5, false}, {NAN, 1, false}, {1, NAN, false},
        {-5, 5, true},             {2, 2, true},   {-INFINITY, INFINITY, true},
    };
    CPhysicsWorld* world = Physics_CurrentWorld();
    ASSERT_NE(world, nullptr);
    CPhysicsObject* b = Find("obj_b")->physicsBody;
    Physics_InstallAssertHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + " to " + std::to_string(c.upper));
        int before = g_Physics.joints.Count();
        int joint = world->CreatePrismaticJoint(a->physicsBody, b, 50, 0, 1, 0, c.lower, c.upper, true, 10, 1, true,
                                                false);
        EXPECT_EQ(joint >= 0, c.made);
        EXPECT_EQ(g_Physics.joints.Count(), before + (c.made ? 1 : 0));
        if (joint >= 0) world->DeleteJoint(joint);
    }
    std::string log = Run(a, "physics_joint_prismatic_create(id, obj_b, 50, 0, 1, 0, 5, -5, 1, 10, 1, 1, 0);");
    EXPECT_TRUE(HasError(log, "m_lowerTranslation <= m_upperTranslation ")) << log;
    Steps(2);
}

}  // namespace
}  // namespace gametest
