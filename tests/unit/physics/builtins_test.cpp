// The physics group's registration, the reports of a missing world, and the
// fixture-definition built-ins.
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Function/Function_Physics.h"
#include "Object/Instance_Class.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

using testing::HasSubstr;
using testing::Not;

namespace gametest {
namespace {

TEST(PhysicsRegistration, NamesCountsAndFlagsInOrder)
{
    struct Row {
        const char* name;
        int count;
    };
    // Rows run in the order the two tables are read below, body functions first and then particle
    // ones, each with the argument count it registers.
    const Row kExpected[] = {
        {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
        {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
        {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
        {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
        {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
        {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
        {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2},
        {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
        {"physics_fixture_delete", 1}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
        {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4},
        {"physics_apply_torque", 1}, {"physics_mass_properties", 4}, {"physics_draw_debug", 0},
        {"physics_test_overlap", 4}, {"physics_remove_fixture", 2}, {"physics_get_friction", 1},
        {"physics_get_density", 1}, {"physics_get_restitution", 1}, {"physics_set_friction", 2},
        {"physics_set_density", 2}, {"physics_set_restitution", 2}, {"physics_joint_distance_create", 7},
        {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
        {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12},
        {"physics_joint_wheel_create", 12}, {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8},
        {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2},
        {"physics_joint_set_value", 3}, {"physics_joint_delete", 1}, {"physics_particle_create", 8},
        {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2},
        {"physics_particle_draw", 4}, {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0},
        {"physics_particle_get_data", 2},
        // The counts the built-ins read (the platform's table lists 2, 2, 3, 1, 3).
        {"physics_particle_get_data_particle", 3}, {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 1}, {"physics_particle_group_box", 2},
        {"physics_particle_group_polygon", 0}, {"physics_particle_group_add_point", 2},
        {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1},
        {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1},
        {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
        {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
        {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
        {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
        {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
    };
    // The names registered with flag 0; every other entry must have flag 1.
    const std::set<std::string> kFlagZero = {
        "physics_joint_friction_create", "physics_particle_delete_region_circle",
        "physics_particle_delete_region_box", "physics_particle_delete_region_poly", "physics_particle_set_flags",
        "physics_particle_set_category_flags", "physics_particle_group_get_mass",
        "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
        "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x",
        "physics_particle_group_get_vel_y", "physics_particle_group_get_ang_vel", "physics_particle_group_get_x",
        "physics_particle_group_get_y", "physics_particle_group_get_angle", "physics_particle_set_group_flags",
        "physics_particle_get_group_flags", "physics_particle_get_max_count", "physics_particle_get_radius",
        "physics_particle_get_density", "physics_particle_get_damping", "physics_particle_get_gravity_scale",
        "physics_particle_set_max_count", "physics_particle_set_radius", "physics_particle_set_density",
        "physics_particle_set_damping", "physics_particle_set_gravity_scale"};
    // Catches a duplicated name, which the set would otherwise silently drop.
    ASSERT_EQ(kFlagZero.size(), 28u);

    std::vector<PhysicsFunctionEntry> all;
    int n = 0;
    // Each table function returns its first entry and writes the entry count into n, which the
    // loop counts down.
    for (const PhysicsFunctionEntry* e = PhysicsFunctions_Table(&n); n > 0; ++e, --n) all.push_back(*e);
    for (const PhysicsFunctionEntry* e = PhysicsParticleFunctions_Table(&n); n > 0; ++e, --n) all.push_back(*e);
    // 98 entries in all, so every index below has a matching row in kExpected.
    ASSERT_EQ(all.size(), 98u);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        EXPECT_STREQ(all[i].name, kExpected[i].name);
        EXPECT_EQ(all[i].argCount, kExpected[i].count);
        // The flag is compared as a bool: 1 unless the name is in kFlagZero.
        EXPECT_EQ(all[i].flag, kFlagZero.count(all[i].name) == 0);
    }
}

using PhysicsBuiltins = PhysicsTest;

TEST_F(PhysicsBuiltins, MissingWorldsReportInTheirOwnWords)
{
    // The room is started without physics settings, so it has no world.
    Start(R"({"objects": {"obj": {}}, "rooms": {"rm": {"instances": [{"object": "obj"}]}}})");
    CInstance* self = Find("obj");
    struct Case {
        const char* code;
        const char* message;
        const char* result;  // "" when not read
    };
    // Messages are matched as they stand, including the function names some of them carry, which
    // for the particle calls differ from the names called.
    const Case kCases[] = {
        {"physics_world_gravity(0, 5)", "The current room does not have a physics world representation", "0"},
        {"physics_world_update_speed(60)", "The current room does not have a physics world representation", "0"},
        {"physics_world_draw_debug(1)", "The current room does not have a physics world representation", "0"},
        {"physics_pause_enable(1)",
         "physics_pause_enable() The current room does not have a physics world representation", "0"},
        {"physics_fixture_bind(physics_fixture_create(), id)",
         "Cannot bind a fixture if no physics world exists for the current room", "-1"},
        {"physics_remove_fixture(id, 0)", "Cannot bind a fixture if no physics world exists for the current room",
         "-1"},
        {"physics_fixture_set_circle_shape(physics_fixture_create(), 5)",
         "The current room does not have a physics world representation", "0"},
        {"physics_joint_delete(1)", "The current room does not have a physics world representation", "0"},
        {"physics_particle_create(0, 1, 2, 0, 0, 0, 1, 0)",
         "physics_particle_create() The current room does not have a physics world representation", "-1"},
        {"physics_particle_get_max_count()",
         "physics_particle_max_count() The current room does not have a physics world representation", "-1"},
        {"physics_particle_draw(0, 0, 0, 0)",
         "physics_particles_draw() The current room does not have a physics world representation", "0"},
        {"physics_particle_get_data(0, 1)",
         "physics_particle_data() The current room does not have a physics world representation", "-1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        // Wrapping the call prints its result after '= ', so the returned value can be found in
        // the same log as the error.
        std::string log = Run(self, std::string("show_debug_message('= ' + string(") + c.code + "));");
        EXPECT_TRUE(HasError(log, c.message)) << log;
        EXPECT_THAT(log, HasSubstr(std::string("= ") + c.result + "\n"));
    }
    // The body built-ins name the missing body first.
    EXPECT_TRUE(HasError(Run(self, "physics_apply_force(0, 0, 1, 1);"),
                         "The instance does not have an associated physics representation"));
    // Without a body, physics_get_friction answers -1.
    EXPECT_EQ(Eval(self, "physics_get_friction(0)"), "-1");

    // physics_world_create gives the room a world, which then answers.
    EXPECT_EQ(Run(self, "physics_world_create(0.1); physics_world_gravity(0, 5);"), "");
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->scale, 0.1f);
    EXPECT_EQ(World()->world->GetGravity(), b2Vec2(0, 5));
}

TEST_F(PhysicsBuiltins, WorldCreateOnAWorldKeepsItsBodies)
{
    // The create event binds a box, so the instance has a body when the room starts.
    StartRoom(R"({"obj": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); physics_fixture_bind(f, id);"}}})",
              R"([{"object": "obj", "x": 10, "y": 10}])", 30, 0.1f);
    CPhysicsWorld* world = World();
    ASSERT_NE(world, nullptr);
    // The room's speed is changed after the world was made, so the check below shows the update
    // speed being taken from the room again on the second create.
    g_Room.current->speed = 45;
    // Creating a world where one exists keeps the same world and its body and takes the new scale.
    // 4.5 iterations becomes 4, and a pause value of 0.6 reads as on.
    Run(Find("obj"), "physics_world_create(0.5); physics_world_update_iterations(4.5); physics_pause_enable(0.6);");
    EXPECT_EQ(World(), world);
    EXPECT_EQ(world->world->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(world->scale, 0.5f);
    EXPECT_EQ(world->updateSpeed, 45);
    EXPECT_EQ(world->iterations, 4);  // halves to even
    EXPECT_TRUE(world->paused);
}

TEST_F(PhysicsBuiltins, FixtureIdsAreNeverReused)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // The first fixture id in this game is 1.
    EXPECT_EQ(Eval(self, "physics_fixture_create()"), "1");
    // The second delete is of a fixture that is already gone.
    Run(self, "physics_fixture_delete(1); physics_fixture_delete(1);");
    // The next id is 2, not the freed 1.
    EXPECT_EQ(Eval(self, "physics_fixture_create()"), "2");
    EXPECT_TRUE(HasError(Run(self, "physics_fixture_set_density(1, 2);"), "The physics fixture does not exist"));
    // The switches read above 0.5, the group's low 16 bits signed.
    Run(self, "physics_fixture_set_sensor(2, 0.5); physics_fixture_set_awake(2, 0.51); "
              "physics_fixture_set_collision_group(2, 65535);");
    CPhysicsFixture* f = PhysicsFixture_Find(2);
    ASSERT_NE(f, nullptr);
    // Exactly 0.5 is not above 0.5, so the sensor stays off, while 0.51 turns awake on.
    EXPECT_FALSE(f->definition.isSensor);
    EXPECT_TRUE(f->awake);
    // 65535 has all of its low 16 bits set, which read as signed is -1.
    EXPECT_EQ(f->definition.filter.groupIndex, -1);
}

TEST_F(PhysicsBuiltins, PolygonPointsMustRunClockwiseAndConvex)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // The same message is given for every refused point, whatever the reason.
    const char* kBadPoint =
        "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    // Fixtures 1, 2, 3 are clockwise, anticlockwise and collinear.
    std::string log = Run(self, R"(
        a = physics_fixture_create(); physics_fixture_set_polygon_shape(a);
        physics_fixture_add_point(a, 0, 0); physics_fixture_add_point(a, 10, 0); physics_fixture_add_point(a, 10, 10);
        show_debug_message('clockwise');
        b = physics_fixture_create(); physics_fixture_set_polygon_shape(b);
        physics_fixture_add_point(b, 0, 0); physics_fixture_add_point(b, 0, 10); physics_fixture_add_point(b, 10, 10);
        c = physics_fixture_create(); physics_fixture_set_polygon_shape(c);
        physics_fixture_add_point(c, 0, 0); physics_fixture_add_point(c, 5, 0); physics_fixture_add_point(c, 10, 0);
    )");
    // Nothing before the 'clockwise' marker, that is, the output for fixture 1, reported an error.
    EXPECT_THAT(log.substr(0, log.find("clockwise")), Not(HasSubstr("ERROR")));
    // Fixture 2's points turn the other way on a y-down screen. Fixture 3's points lie on one line
    // and are refused with the same wording.
    EXPECT_TRUE(HasError(log, "ERROR: The polygon shape for fixture 2 is concave or ordered anti-clockwise")) << log;
    EXPECT_TRUE(HasError(log, "ERROR: The polygon shape for fixture 3 is concave or ordered anti-clockwise"));
    EXPECT_TRUE(HasError(log, kBadPoint));
    // The failed point stays: the next fails too.
    EXPECT_EQ(PhysicsFixture_Find(2)->pointCount, 3);
    EXPECT_TRUE(HasError(Run(self, "physics_fixture_add_point(2, 5, -5);"), kBadPoint));

    // Eight points of a circle's octagon pass; a ninth is refused.
    std::string octagon = "d = physics_fixture_create(); physics_fixture_set_polygon_shape(d);";
    for (int i = 0; i < 8; ++i) {
        // i times pi/4 steps round the circle, and std::to_string writes each value with six
        // decimals.
        double a = i * 3.14159265 / 4;  // clockwise on the screen: angles grow with y down
        octagon += "physics_fixture_add_point(d, " + std::to_string(10 * std::cos(a)) + ", " +
                   std::to_string(10 * std::sin(a)) + ");";
    }
    EXPECT_THAT(Run(self, octagon), Not(HasSubstr("ERROR")));
    EXPECT_TRUE(HasError(Run(self, "physics_fixture_add_point(d, 1, 1);"), kBadPoint));
    // Unlike fixture 2's refused third point, the refused ninth point is not kept.
    EXPECT_EQ(PhysicsFixture_Find(4)->pointCount, 8);
    // Shapes that take no points refuse them.
    EXPECT_TRUE(HasError(Run(self, "e = physics_fixture_create(); physics_fixture_set_box_shape(e, 1, 1); "
                                   "physics_fixture_add_point(e, 1, 1);"),
                         kBadPoint));
}

TEST_F(PhysicsBuiltins, ShapesAreScaledAndReplacedWhole)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f);
    CInstance* self = Find("obj");
    // 16 pixels at the 0.1 scale is 1.6 metres.
    Run(self, "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 16);");
    CPhysicsFixture* f = PhysicsFixture_Find(1);
    ASSERT_EQ(f->shapeKind, PhysicsShape::Circle);
    EXPECT_FLOAT_EQ(f->definition.shape->m_radius, 1.6f);

    // Setting another shape replaces the circle, and the edge's end point 100,50 is stored scaled
    // to 10,5.
    Run(self, "physics_fixture_set_edge_shape(f, 0, 0, 100, 50);");
    ASSERT_EQ(f->shapeKind, PhysicsShape::Edge);
    EXPECT_EQ(f->pointCount, 2);
    EXPECT_FLOAT_EQ(f->points[1].x, 10);
    EXPECT_FLOAT_EQ(f->points[1].y, 5);
    // A polygon starts empty with room for eight points, the most the polygon check allows.
    Run(self, "physics_fixture_set_polygon_shape(f);");
    EXPECT_EQ(f->pointCount, 0);
    EXPECT_EQ(f->pointCapacity, 8);

    // A chain takes any number of points, its list growing by half.
    Run(self, "physics_fixture_set_chain_shape(f, 1); for (i = 0; i < 20; i += 1) physics_fixture_add_point(f, i * 10, 0);");
    EXPECT_EQ(f->pointCount, 20);
    // 27 is what growth by half from 8 gives: 8, 12, 18, 27, the first capacity that holds 20
    // points.
    EXPECT_EQ(f->pointCapacity, 27);
    // The 1 passed to physics_fixture_set_chain_shape makes the chain a loop.
    EXPECT_TRUE(f->loop);
    // The last point, at 190 pixels, is stored scaled by 0.1.
    EXPECT_FLOAT_EQ(f->points[19].x, 19);
}

}  // namespace
}  // namespace gametest
