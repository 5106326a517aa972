// Liquid particles: creation and data records, flags by category, the
// world's particle parameters, groups and their slots, region deletes, and
// the motion of particles (a lone particle falls as a body does, walls stay,
// water settles on a box and pushes bodies, elastic and rigid groups keep
// their shape).
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Object/Instance_Class.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Particles.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"

namespace gametest {
namespace {

using testing::HasSubstr;
using testing::Not;
using LiquidParticles = PhysicsTest;

// Buffer data types and the fixed kind.
constexpr const char* kMakeBuffer = "b = buffer_create(64, 0, 1); buffer_seek(b, 0, 4);";

// An open box: a floor (200 x 20 px, its top at y = 300) between two walls
// (inside from x = 220 to 420).
const char* kBox = R"({"obj": {},
    "floor": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 100, 10); physics_fixture_bind(f, id);"}},
    "wall": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 10, 60); physics_fixture_bind(f, id);"}}})";
// The floor centred at x = 320 with half width 100 spans x = 220..420, and its top lies at 310 -
// 10 = 300. Walls at 210 and 430 with half width 10 have their inner faces at 220 and 420.
const char* kBoxInstances = R"([{"object": "obj"}, {"object": "floor", "x": 320, "y": 310},
    {"object": "wall", "x": 210, "y": 240}, {"object": "wall", "x": 430, "y": 240}])";

TEST_F(LiquidParticles, RecordsHoldTheFieldsTheFlagsAskFor)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // The arguments run flags, x, y, speed x, speed y, colour, alpha, category. Mask 2 | 16 writes
    // x and y as type 8 and the category as type 6, 12 bytes for each particle. Writing starts at
    // the buffer's position, 4.
    Run(self, std::string(kMakeBuffer) +
                  "p = physics_particle_create(0, 100, 50, 0, 0, 33023, 1, 3);"
                  "q = physics_particle_create(3.9, 20, 30, 5, -10, 255, 0.5, 7);"
                  "physics_particle_get_data(b, 2 | 16);");
    // The ids are given in creation order from 0.
    EXPECT_EQ(Eval(self, "string(p) + ' ' + string(q) + ' ' + string(physics_particle_count())"), "0 1 2");
    // 12 bytes a particle from the buffer's position, which stays.
    EXPECT_EQ(Eval(self, "string(buffer_peek(b, 4, 8)) + ' ' + string(buffer_peek(b, 8, 8)) + ' ' + "
                         "string(buffer_peek(b, 12, 6)) + ' ' + string(buffer_peek(b, 16, 8)) + ' ' + "
                         "string(buffer_peek(b, 20, 8)) + ' ' + string(buffer_peek(b, 24, 6)) + ' ' + "
                         "string(buffer_tell(b))"),
              "100 50 3 20 30 7 4");

    // The colour field has red above green; alpha 0.5 is 127. Flags and
    // velocity come first, in pixels per second.
    Run(self, "physics_particle_get_data_particle(0, b, 8);");
    // Colour 33023 has red 0xFF in its low byte and green 0x80 in the next. Packed with alpha 0xFF
    // as alpha, red, green, blue from the high byte down, it reads 0xFFFF8000 = 4294934528.
    EXPECT_EQ(Eval(self, "buffer_peek(b, 4, 5)"), "4294934528");
    Run(self, "physics_particle_get_data_particle(1, b, 1 | 4 | 8);");
    // The second particle was created with flags 3.9, which reads as 3. Its blue colour 255 with
    // alpha 0.5 packs to 127 << 24 | 0xFF0000.
    EXPECT_EQ(Eval(self, "string(buffer_peek(b, 4, 5)) + ' ' + string(buffer_peek(b, 8, 8)) + ' ' + "
                         "string(buffer_peek(b, 12, 8)) + ' ' + string(buffer_peek(b, 16, 5))"),
              "3 5 -10 " + std::to_string(127u << 24 | 0xFF0000u));

    // Outside the particles: nothing written, nothing said.
    Run(self, "buffer_poke(b, 4, 6, -5);");
    // Index 2 is one past the last particle, and -1 is below the first. Both are ignored without a
    // message.
    EXPECT_EQ(Run(self, "physics_particle_get_data_particle(2, b, 16); physics_particle_get_data_particle(-1, b, 16);"),
              "");
    // The -5 poked at offset 4 survives, which shows nothing was written.
    EXPECT_EQ(Eval(self, "buffer_peek(b, 4, 6)"), "-5");
    std::string log = Run(self, "show_debug_message(physics_particle_get_data(99, 1));");
    EXPECT_TRUE(HasError(log, "Illegal Buffer Index")) << log;
    // A missing buffer logs an error, and the call returns -1.
    EXPECT_THAT(log, HasSubstr("-1"));
}

TEST_F(LiquidParticles, FlagsChangeByIndexAndByCategory)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // Three particles, with categories 3, 5 and 3.
    Run(self, "physics_particle_create(0, 0, 0, 0, 0, 0, 1, 3); physics_particle_create(0, 10, 0, 0, 0, 0, 1, 5);"
              "physics_particle_create(0, 20, 0, 0, 0, 0, 1, 3);");
    const std::vector<u32>& flags = World()->particles.flags;
    Run(self, "physics_particle_set_category_flags(3, 4);");
    // Only the two category-3 particles take flags 4. The category-5 particle keeps 0.
    EXPECT_EQ(flags, (std::vector<u32>{4, 0, 4}));
    Run(self, "physics_particle_set_flags(1, 32.7); physics_particle_set_flags(3, 8); physics_particle_set_flags(-1, 8);");
    // The flags 32.7 are truncated to 32. Indices 3 and -1 are out of range and change nothing.
    EXPECT_EQ(flags, (std::vector<u32>{4, 32, 4}));
    Run(self, "physics_particle_set_category_flags(0, 256);");
    // Category 0 matches every particle, though none was created with category 0.
    EXPECT_EQ(flags, (std::vector<u32>{256, 256, 256}));
}

TEST_F(LiquidParticles, ParametersReadBackInPixels)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // Defaults read back as radius 10 px, density 1, damping 1, gravity scale 1 and maximum count
    // 0.
    EXPECT_EQ(Eval(self, "string(physics_particle_get_radius()) + ' ' + string(physics_particle_get_density()) + ' ' + "
                         "string(physics_particle_get_damping()) + ' ' + string(physics_particle_get_gravity_scale()) + "
                         "' ' + string(physics_particle_get_max_count())"),
              "10 1 1 1 0");
    Run(self, "physics_particle_set_radius(5); physics_particle_set_density(2); physics_particle_set_damping(0.5);"
              "physics_particle_set_gravity_scale(0.25); physics_particle_set_max_count(2.5);");
    // The maximum count 2.5 reads back as 2. Damping reads "0.50" because string() shows two
    // decimals for fractions.
    EXPECT_EQ(Eval(self, "string(physics_particle_get_radius()) + ' ' + string(physics_particle_get_density()) + ' ' + "
                         "string(physics_particle_get_damping()) + ' ' + string(physics_particle_get_gravity_scale()) + "
                         "' ' + string(physics_particle_get_max_count())"),
              "5 2 0.50 0.25 2");
    // The 5 px radius is stored in metres, at this room's scale of 0.1.
    EXPECT_FLOAT_EQ(World()->particles.parameters.radius, 0.5f);
    // The maximum count refuses more.
    EXPECT_EQ(Eval(self, "string(physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0)) + ' ' + "
                         "string(physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0)) + ' ' + "
                         "string(physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0))"),
              "0 1 -1");
}

// Radius 5 px at scale 0.1: half a metre, a lattice stride of 0.75 m.
constexpr const char* kSmall = "physics_particle_set_radius(5);";
// The arguments include flags 0, group flags 0, position (100, 50), angle 0, speeds 0, colour 0,
// alpha 1, and category 4 as the last argument.
constexpr const char* kBegin = "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 0, 1, 1, 4);";

TEST_F(LiquidParticles, GroupsFillTheirShapesOnTheLattice)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    Run(self, kSmall);
    struct Case {
        const char* shape;
        int count;
    };
    // At a stride of 7.5 px, the box with half extent 21 holds x and y at -15, -7.5, 0, 7.5 and
    // 15, which is 5 x 5 = 25 particles. The circle of radius 10 keeps the centre and the four
    // points 7.5 px away; the diagonals, 10.6 px out, fall outside.
    const Case kCases[] = {
        {"physics_particle_group_box(21, 21);", 25},
        {"physics_particle_group_circle(10);", 5},
        {"physics_particle_group_circle(-10);", 5},
        {"physics_particle_group_polygon(); physics_particle_group_add_point(-10, -10);"
         "physics_particle_group_add_point(10, -10); physics_particle_group_add_point(10, 10);"
         "physics_particle_group_add_point(-10, 10);",
         9},
        // The hull of the points, whatever their order.
        {"physics_particle_group_polygon(); physics_particle_group_add_point(-10, -10);"
         "physics_particle_group_add_point(10, 10); physics_particle_group_add_point(10, -10);"
         "physics_particle_group_add_point(-10, 10);",
         9},
        // A box of 0 half extents is a box of 1 px: only its centre.
        {"physics_particle_group_box(0, 0);", 1},
        // Two points make no polygon, and no particles.
        {"physics_particle_group_polygon(); physics_particle_group_add_point(-10, -10);"
         "physics_particle_group_add_point(10, 10);",
         0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shape);
        // Each case makes a group from the shared begin and one shape.
        std::string code = std::string(kBegin) + c.shape + "g = physics_particle_group_end();";
        Run(self, code);
        EXPECT_EQ(Eval(self, "physics_particle_group_count(g)"), std::to_string(c.count));
        // Deleting the group after each case frees its slot for the next case.
        Run(self, "physics_particle_group_delete(g);");
    }
    // The group is placed by its position: the box's centre of mass is there,
    // and its particles carry the category.
    Run(self, std::string(kBegin) + "physics_particle_group_box(21, 21); g = physics_particle_group_end();");
    EXPECT_EQ(Eval(self, "string(physics_particle_group_get_centre_x(g)) + ' ' + "
                         "string(physics_particle_group_get_centre_y(g)) + ' ' + "
                         "string(physics_particle_group_get_mass(g))"),
              "100 50 14.06");  // 25 x 0.75^2
    const CLiquidParticles& ps = World()->particles;
    const ParticleGroup* g = World()->ParticleGroupAt(std::stoi(Eval(self, "g")));
    ASSERT_NE(g, nullptr);
    // A group's particles are the index run [first, end), and each one carries the begin's
    // category, 4.
    for (int i = g->first; i < g->end; ++i) EXPECT_EQ(ps.userData[i], 4);
}

TEST_F(LiquidParticles, SizesWithoutALatticeMakeEmptyGroupsAndStillStep)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    struct Case {
        const char* radius;
        const char* shape;
    };
    // A radius of zero, a negative one, or a vanishingly small one, and a box far wider than any
    // lattice could fill, all make empty groups.
    const Case kCases[] = {
        {"0", "physics_particle_group_box(20, 20);"},
        {"-5", "physics_particle_group_circle(20);"},
        {"5", "physics_particle_group_box(1000000000000, 1000000000000);"},
        {"0.0000000000000000000000000001", "physics_particle_group_circle(20);"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.radius);
        // A lone particle is created beside each empty group, so that the steps have something to
        // move.
        Run(self, std::string("physics_particle_set_radius(") + c.radius + ");" + kBegin + c.shape +
                      "g = physics_particle_group_end(); physics_particle_create(0, 10, 10, 0, 0, 0, 1, 0);");
        EXPECT_EQ(Eval(self, "physics_particle_group_count(g)"), "0");
        Steps(2);
        // The steps neither crash nor produce NaN or infinite positions.
        for (const b2Vec2& p : World()->particles.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // Density 0 must also step without producing non-finite positions.
    Run(self, "physics_particle_set_radius(5); physics_particle_set_density(0);");
    Steps(2);
    for (const b2Vec2& p : World()->particles.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(LiquidParticles, GroupDefinitionsSlotsAndReaders)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])");
    CInstance* self = Find("obj");
    // The angle is 30, the speed is (10, 0), the angular speed is 90, the colour is 255 and the
    // category is 2. The second group is ended without a new begin.
    Run(self, std::string(kSmall) +
                  "physics_particle_group_begin(0, 0, 100, 50, 30, 10, 0, 90, 255, 1, 1, 2);"
                  "physics_particle_group_box(21, 21); a = physics_particle_group_end();"
                  "physics_particle_group_circle(10); b = physics_particle_group_end();");
    // a and b take slots 0 and 1.
    EXPECT_EQ(Eval(self, "string(a) + ' ' + string(b)"), "0 1");
    // The definition stays between groups: b is made with a's settings.
    EXPECT_EQ(Eval(self, "string(physics_particle_group_get_angle(b)) + ' ' + string(physics_particle_group_get_x(b)) + "
                         "' ' + string(physics_particle_group_get_y(b))"),
              "-30 100 50");
    // Linear speed plus angular speed about the group's position.
    EXPECT_NEAR(std::stod(Eval(self, "physics_particle_group_get_vel_x(a)")), 10, 1e-3);
    EXPECT_NEAR(std::stod(Eval(self, "physics_particle_group_get_vel_y(a)")), 0, 1e-3);
    EXPECT_NEAR(std::stod(Eval(self, "physics_particle_group_get_ang_vel(a)")), 90, 1e-2);
    // Readers of invalid and empty slots give 0; the slot argument is
    // truncated.
    EXPECT_EQ(Eval(self, "string(physics_particle_group_get_x(1.9)) + ' ' + string(physics_particle_group_get_x(2)) + "
                         "' ' + string(physics_particle_group_count(-1)) + ' ' + string(physics_particle_get_group_flags(7))"),
              "100 0 0 0");
    // The group flags 2.9 are stored as 2.
    Run(self, "physics_particle_set_group_flags(a, 2.9);");
    EXPECT_EQ(Eval(self, "physics_particle_get_group_flags(a)"), "2");

    // Joining empties the joined slot; the freed slot is taken next.
    Run(self, "physics_particle_group_join(a, b); physics_particle_group_join(a, b); physics_particle_group_join(a, a);");
    EXPECT_EQ(Eval(self, "string(physics_particle_group_count(a)) + ' ' + string(physics_particle_group_count(b))"),
              "30 0");
    // The emptied slot 1 is reused first, and then new slots 2 and 3 follow.
    EXPECT_EQ(Eval(self, "physics_particle_group_end()"), "1");
    EXPECT_EQ(Eval(self, "physics_particle_group_end()"), "2");
    EXPECT_EQ(Eval(self, "physics_particle_group_end()"), "3");  // slots 0 -> 1 -> 3 -> 6
    EXPECT_EQ(World()->groupSlots.size(), 6u);

    // A joined group's particles are one run: its data holds every one.
    Run(self, "buf = buffer_create(1, 1, 1); physics_particle_group_get_data(a, buf, 16);");
    EXPECT_EQ(Eval(self, "buffer_get_size(buf)"), "128");  // 30 x 4 bytes, grown by doubling
    // The last particle, at byte 116, carries category 2.
    EXPECT_EQ(Eval(self, "buffer_peek(buf, 116, 6)"), "2");
}

TEST_F(LiquidParticles, DeletedParticlesGoAtTheNextStepAndTheRestKeepTheirOrder)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f, 0);
    CInstance* self = Find("obj");
    // Five particles 100 px apart, with categories 0 to 4.
    for (int i = 0; i < 5; ++i)
        Run(self, "physics_particle_create(0, " + std::to_string(i * 100) + ", 0, 0, 0, 0, 1, " + std::to_string(i) + ");");
    // Index 9 is past the particles and is ignored. The other two deletes only mark their
    // particles.
    Run(self, "physics_particle_delete(1); physics_particle_delete(3); physics_particle_delete(9);");
    // Marked particles still count until the next step.
    EXPECT_EQ(Eval(self, "physics_particle_count()"), "5");
    Steps();
    // The step removes particles 1 and 3, and the survivors keep their relative order.
    EXPECT_EQ(World()->particles.userData, (std::vector<s64>{0, 2, 4}));

    // A zombie from the start is gone after one step.
    Run(self, "physics_particle_create(2, 0, 0, 0, 0, 0, 1, 9);");
    EXPECT_EQ(Eval(self, "physics_particle_count()"), "4");
    Steps();
    EXPECT_EQ(Eval(self, "physics_particle_count()"), "3");

    // A deleted group's particles follow it; the others stay in their order.
    Run(self, std::string(kSmall) + kBegin + "physics_particle_group_circle(10); g = physics_particle_group_end();"
                                             "physics_particle_create(0, 0, 0, 0, 0, 0, 1, 8);"
                                             "physics_particle_group_delete(g);");
    // The count of 9 is 3 survivors + 5 + 1, so the group's particles stay until the step. The
    // group itself reads 0 at once.
    EXPECT_EQ(Eval(self, "string(physics_particle_count()) + ' ' + string(physics_particle_group_count(g))"), "9 0");
    Steps();
    // After the step only the lone particle, category 8, remains beside the first three.
    EXPECT_EQ(World()->particles.userData, (std::vector<s64>{0, 2, 4, 8}));
}

TEST_F(LiquidParticles, RegionDeletesTakeTheParticlesInside)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f, 0);
    CInstance* self = Find("obj");
    // A row of particles at x = 0, 10, ..., 90 (categories 0..9).
    auto row = [&] {
        // Ten particles at x = 0, 10, ..., 90, each with its index as its category.
        Run(self, "for (i = 0; i < 10; i += 1) physics_particle_create(0, i * 10, 0, 0, 0, 0, 1, i);");
    };
    // Snapshots the categories, then clears the whole row with a box reaching from -55 to 145, so
    // that the next case starts empty.
    auto categories = [&] {
        std::vector<s64> c = World()->particles.userData;
        Run(self, "physics_particle_delete_region_box(45, 0, 100, 100);");
        Steps();
        return c;
    };
    struct Case {
        const char* code;
        std::vector<s64> left;
    };
    const Case kCases[] = {
        {"physics_particle_delete_region_circle(20, 0, 11);", {0, 4, 5, 6, 7, 8, 9}},
        {"physics_particle_delete_region_box(80, 0, 5, 1);", {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {"l = ds_list_create(); ds_list_add(l, 25, -5, 55, -5, 55, 5, 25, 5, 99); "
         "physics_particle_delete_region_poly(l);",
         {0, 1, 2, 6, 7, 8, 9}},
        // Two points make no polygon: nothing goes.
        {"l = ds_list_create(); ds_list_add(l, -5, -5, 200, 5); physics_particle_delete_region_poly(l);",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"l = ds_list_create(); physics_particle_delete_region_poly(l);", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        row();
        Run(self, c.code);
        // The region deletes only mark their particles, so the count holds at 10 until the step.
        EXPECT_EQ(Eval(self, "physics_particle_count()"), "10");
        Steps();
        EXPECT_EQ(categories(), c.left);
    }
    // A list index that does not exist is reported, and nothing is deleted.
    EXPECT_TRUE(HasError(Run(self, "physics_particle_delete_region_poly(1000);"),
                         "Data structure with index does not exist."));
}

TEST_F(LiquidParticles, AGroupEmptiedByDeletesLeavesItsSlotEmpty)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f, 0);
    CInstance* self = Find("obj");
    // The circle of radius 50 about the group's position takes all 5 of its particles.
    Run(self, std::string(kSmall) + kBegin + "physics_particle_group_circle(10); g = physics_particle_group_end();"
                                             "physics_particle_delete_region_circle(100, 50, 50);");
    Steps();
    // The group went with its last particle; its slot reads empty and is
    // taken again.
    EXPECT_EQ(World()->particles.Groups().size(), 0u);
    EXPECT_EQ(Eval(self, "string(physics_particle_group_count(g)) + ' ' + string(physics_particle_group_get_x(g))"),
              "0 0");
    // Reading, deleting and joining the emptied slot must all be accepted quietly.
    Run(self, "b = buffer_create(8, 0, 1); physics_particle_group_get_data(g, b, 1); physics_particle_group_delete(g);"
              "physics_particle_group_join(g, g);");
    // The freed slot 0 is taken by the next group.
    EXPECT_EQ(Eval(self, "physics_particle_group_end()"), "0");
}

// ---- Motion ----

TEST_F(LiquidParticles, ALoneParticleFallsAsABodyDoesAndWallsStay)
{
    // The room runs at 30 steps a second, a scale of 0.1 and gravity 10.
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f, 10);
    CInstance* self = Find("obj");
    // The second particle, with flags 4, is created with a speed of 30 px/s.
    Run(self, "physics_particle_create(0, 100, 50, 0, 0, 0, 1, 1); physics_particle_create(4, 200, 50, 30, 0, 0, 1, 2);");
    Steps(30);
    Run(self, "b = buffer_create(64, 0, 1); physics_particle_get_data(b, 2 | 4);");
    // After 30 steps of 1/30 s under 10 m/s², the speed is 10 m/s = 100 px/s. Each step adds speed
    // before moving, so the fall is 10 x 465 / 900 = 5.167 m. That is 51.67 px below 50.
    EXPECT_EQ(Eval(self, "string(buffer_peek(b, 0, 8)) + ' ' + string(buffer_peek(b, 4, 8)) + ' ' + "
                         "string(buffer_peek(b, 8, 8)) + ' ' + string(buffer_peek(b, 12, 8))"),
              "100 101.67 0 100.00");
    // The flags-4 particle stays at its place with zero speed, in spite of its starting speed.
    EXPECT_EQ(Eval(self, "string(buffer_peek(b, 16, 8)) + ' ' + string(buffer_peek(b, 20, 8)) + ' ' + "
                         "string(buffer_peek(b, 24, 8))"),
              "200 50 0");
    // The world's gravity scale weighs on particles only.
    Run(self, "physics_particle_set_gravity_scale(0); physics_particle_set_flags(0, 0);");
    // Gravity scale 0 on a plain particle should leave its speed exactly as it was.
    b2Vec2 v = World()->particles.velocities[0];
    Steps(5);
    EXPECT_EQ(World()->particles.velocities[0], v);
}

// A block of particles (radius 4 px) dropped into the box.
std::string WaterOnGround(u32 flags, u32 groupFlags)
{
    // The group is 80 x 60 px, centred at (320, 240), above the floor's top at 300 and between the
    // walls.
    return "physics_particle_set_radius(4);"
           "physics_particle_group_begin(" + std::to_string(flags) + ", " + std::to_string(groupFlags) +
           ", 320, 240, 0, 0, 0, 0, 0, 1, 1, 1);"
           "physics_particle_group_box(40, 30); g = physics_particle_group_end();";
}

TEST_F(LiquidParticles, WaterSettlesInAStaticBoxAndNonePassesThrough)
{
    // This room runs at 60 steps a second, scale 0.1 and gravity 10.
    StartRoom(kBox, kBoxInstances, 60, 0.1f, 10);
    CInstance* self = Find("obj");
    Run(self, WaterOnGround(kParticleWater, 0));
    const CLiquidParticles& ps = World()->particles;
    const int n = ps.Count();
    // The block must yield a real body of water, not a handful of particles.
    ASSERT_GT(n, 100);
    Steps(240);
    // No particle is lost or added while settling.
    ASSERT_EQ(ps.Count(), n);
    float lowest = 0, speed = 0, left = 1e9f, right = -1e9f;
    for (int i = 0; i < n; ++i) {
        // Positions and speeds are in metres, so multiplying by 10 gives pixels.
        b2Vec2 p = (1.0f / 0.1f) * ps.positions[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        lowest = std::max(lowest, p.y);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        speed += (1.0f / 0.1f) * ps.velocities[i].Length() / (float)n;
    }
    EXPECT_LT(lowest, 300.0f);        // above the floor's top
    // The lowest particle's centre lies within 8 px, one diameter, of the floor's top.
    EXPECT_GT(lowest, 300.0f - 8.0f);  // and resting on it
    EXPECT_GT(left, 220.0f);           // between the walls
    EXPECT_LT(right, 420.0f);
    // The mean speed over all particles is below 20 px/s.
    EXPECT_LT(speed, 20.0f);  // settling (px/s)
    // Water spreads: wider than the 80 px it started as.
    EXPECT_GT(right - left, 150.0f);
}

TEST_F(LiquidParticles, ElasticAndRigidGroupsKeepTheirShape)
{
    struct Case {
        u32 flags, groupFlags;
        float maxWidth;
    };
    // The elastic groups may bulge by up to 10 px from their 80 px width. The rigid group gets
    // only half a pixel of slack.
    const Case kCases[] = {
        {kParticleElastic, 0, 90.0f},
        {kParticleSpring | kParticleElastic, 0, 90.0f},
        {kParticleWater, kParticleGroupRigid, 80.5f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.groupFlags);
        StartRoom(kBox, kBoxInstances, 60, 0.1f, 10);
        Run(Find("obj"), WaterOnGround(c.flags, c.groupFlags));
        Steps(180);
        const CLiquidParticles& ps = World()->particles;
        float left = 1e9f, right = -1e9f, lowest = 0;
        for (int i = 0; i < ps.Count(); ++i) {
            b2Vec2 p = (1.0f / 0.1f) * ps.positions[i];
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            lowest = std::max(lowest, p.y);
        }
        EXPECT_LT(right - left, c.maxWidth);
        EXPECT_LT(lowest, 300.0f);
        // Each case needs its own room, so the fixture is reset between them.
        TearDown();
        SetUp();
    }
}

TEST_F(LiquidParticles, JoinedElasticGroupsHoldTogether)
{
    // Two touching spring-and-elastic squares, the right one moving away at
    // 60 px/s; joined they move as one, apart they part.
    for (bool joined : {true, false}) {
        SCOPED_TRACE(joined);
        StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 60, 0.1f, 0);
        // With a stride of 7.5 px, each 20 px square holds 3 x 3 = 9 particles. The second group
        // reuses the box shape from the first.
        Run(Find("obj"), std::string(kSmall) +
                             "physics_particle_group_begin(24, 0, 100, 100, 0, 0, 0, 0, 0, 1, 1, 1);"
                             "physics_particle_group_box(10, 10); a = physics_particle_group_end();"
                             "physics_particle_group_begin(24, 0, 122.5, 100, 0, 60, 0, 0, 0, 1, 1, 1);"
                             "b = physics_particle_group_end();" +
                             (joined ? "physics_particle_group_join(a, b);" : ""));
        Steps(60);
        const CLiquidParticles& ps = World()->particles;
        // The count holds at 18 = 9 + 9, so no particle was lost.
        ASSERT_EQ(ps.Count(), 18);
        float left = 1e9f, right = -1e9f;
        for (const b2Vec2& p : ps.positions) {
            left = std::min(left, p.x / 0.1f);
            right = std::max(right, p.x / 0.1f);
        }
        // The two squares start out spanning 92.5 to 130, which is 37.5 px. After one second
        // apart, the right square has gone 60 px further and the span passes 80. Joined, it stays
        // under 50.
        if (joined)
            EXPECT_LT(right - left, 50.0f);
        else
            EXPECT_GT(right - left, 80.0f);
        // Resets the fixture so that the unjoined case starts from a fresh world.
        TearDown();
        SetUp();
    }
}

TEST_F(LiquidParticles, WaterPushesDynamicBodies)
{
    const char* kCrate = R"({"obj": {}, "crate": {"events": {"create": "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 20, 20); physics_fixture_set_density(f, 0.5); physics_fixture_bind(f, id);"}}})";
    // The last argument is 0 here, so nothing falls. The crate's left face is at x = 380.
    StartRoom(kCrate, R"([{"object": "obj"}, {"object": "crate", "x": 400, "y": 240}])", 60, 0.1f, 0);
    // A block of water moving right at 100 px/s toward the crate.
    Run(Find("obj"), "physics_particle_set_radius(4);"
                     "physics_particle_group_begin(0, 0, 300, 240, 0, 100, 0, 0, 0, 1, 1, 1);"
                     "physics_particle_group_box(20, 20); physics_particle_group_end();");
    Steps(60);
    CPhysicsObject* crate = Find("crate")->physicsBody;
    ASSERT_NE(crate, nullptr);
    // After one second, the crate has taken on a rightward speed of more than 0.5 m/s.
    EXPECT_GT(crate->body->GetLinearVelocity().x, 0.5f);  // m/s
    // No particle got inside the crate.
    const CLiquidParticles& ps = World()->particles;
    for (int i = 0; i < ps.Count(); ++i) {
        float d;
        b2Vec2 n;
        // Gives the distance from the particle to the crate's shape, child 0. A positive distance
        // means the particle lies outside the shape.
        ASSERT_TRUE(ParticleShape_Distance(crate->body->GetFixtureList(), 0, ps.positions[i], &d, &n));
        EXPECT_GT(d, 0.0f);
    }
}

TEST_F(LiquidParticles, ColourMixingParticlesMeetHalfWay)
{
    StartRoom(R"({"obj": {}})", R"([{"object": "obj"}])", 30, 0.1f, 0);
    CInstance* self = Find("obj");
    // Two touching particles (radius 10 px), one red and one blue; a third
    // without the flag keeps its colour.
    Run(self, "physics_particle_create(256, 0, 0, 0, 0, 255, 1, 0); physics_particle_create(256, 10, 0, 0, 0, 16711680, 1, 0);"
              "physics_particle_create(0, 5, 10, 0, 0, 65280, 1, 0);");
    Steps();
    const std::vector<ParticleColour>& c = World()->particles.colours;
    // One step mixes each pair of channels to the halfway point. The 255 splits as 127 on one side
    // and 128 on the other.
    EXPECT_EQ(c[0].r, 127);
    EXPECT_EQ(c[0].b, 127);
    EXPECT_EQ(c[1].r, 128);
    EXPECT_EQ(c[1].b, 128);
    // The particle without the flag keeps its pure green, although it touches the red one.
    EXPECT_EQ(c[2].g, 255);
    EXPECT_EQ(c[2].r, 0);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// The bookkeeping the system keeps between buffers and groups: every buffer
// as long as the count, each group one run of the particles that name it,
// runs apart, pairs and triads inside the buffers.
void ExpectConsistent(const CLiquidParticles& ps)
{
    const int n = ps.Count();
    // Every per-particle array must be exactly Count() long.
    ASSERT_EQ((int)ps.positions.size(), n);
    ASSERT_EQ((int)ps.velocities.size(), n);
    ASSERT_EQ((int)ps.colours.size(), n);
    ASSERT_EQ((int)ps.userData.size(), n);
    ASSERT_EQ((int)ps.groupOf.size(), n);
    // Lets the second loop check that each group a particle names is a live group.
    std::set<const ParticleGroup*> groups(ps.Groups().begin(), ps.Groups().end());
    int named = 0;
    for (const ParticleGroup* g : ps.Groups()) {
        ASSERT_LE(0, g->first);
        ASSERT_LE(g->first, g->end);
        ASSERT_LE(g->end, n);
        // Each particle in a group's run must name that group.
        for (int i = g->first; i < g->end; ++i) ASSERT_EQ(ps.groupOf[i], g);
        named += g->Count();
    }
    int grouped = 0;
    // Counts the particles that name a group, so that no particle outside any run names one.
    for (const ParticleGroup* g : ps.groupOf) {
        if (g == nullptr) continue;
        ASSERT_TRUE(groups.count(g));
        ++grouped;
    }
    // The grouped particles equal the sum of the run lengths, so runs do not overlap and no
    // particle names a group outside its run.
    EXPECT_EQ(grouped, named);
}

TEST(LiquidParticleBookkeeping, RandomCreatesDeletesJoinsAndStepsKeepGroupsWhole)
{
    // A bare library world, with gravity 10 and a static floor 2 m tall centred 10 m down, for
    // particles to land on.
    b2World world(b2Vec2(0.0f, 10.0f));
    b2BodyDef bd;
    b2Body* ground = world.CreateBody(&bd);
    b2PolygonShape floor;
    floor.SetAsBox(20.0f, 1.0f, b2Vec2(0.0f, 10.0f), 0.0f);
    ground->CreateFixture(&floor, 0.0f);

    CLiquidParticles ps;
    // A radius of 0.25 m gives a lattice fine enough to fill the small shapes below.
    ps.parameters.radius = 0.25f;
    std::vector<ParticleGroup*> live;
    // The callback removes each group the system destroys from live, so live must mirror Groups()
    // after every operation.
    ps.groupDestroyed = [&live](ParticleGroup* g) { live.erase(std::find(live.begin(), live.end(), g)); };
    u32 seed = 12345;
    // A fixed linear congruential sequence, so every run performs the same 400 operations. It
    // takes bits 16 and up, reduced to the range.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (u32)range);
    };
    b2CircleShape circle;
    b2PolygonShape box;
    for (int op = 0; op < 400; ++op) {
        SCOPED_TRACE(op);
        switch (next(7)) {
        case 0: {
            ParticleGroupDef def;
            // Half the groups are spring and elastic, and the rest are water.
            def.flags = next(2) ? kParticleSpring | kParticleElastic : kParticleWater;
            // One group in three is rigid.
            def.groupFlags = next(3) == 0 ? (u32)kParticleGroupRigid : 0u;
            def.position.Set((float)next(30) - 15.0f, (float)next(8));
            // Three groups in four are removed automatically once emptied.
            def.destroyAutomatically = next(4) != 0;
            // The shared circle is reset here, because deleting in a shape enlarges it to 2 m.
            circle.m_radius = 0.2f + 0.3f * (float)next(4);
            box.SetAsBox(0.5f + (float)next(3), 0.5f);
            live.push_back(ps.CreateParticleGroup(def, next(2) ? (b2Shape*)&circle : (b2Shape*)&box));
            break;
        }
        case 1: {
            ParticleDef def;
            def.position.Set((float)next(30) - 15.0f, (float)next(8));
            // One lone particle in five is marked for removal from its creation.
            def.flags = next(5) == 0 ? (u32)kParticleZombie : 0u;
            ps.CreateParticle(def);
            break;
        }
        case 2:
            // Indices run from -1 to Count(), so out-of-range deletes at both ends are exercised
            // too.
            ps.DestroyParticle(next(ps.Count() + 2) - 1);
            break;
        case 3:
            if (live.size() >= 2) {
                ParticleGroup* a = live[next((int)live.size())];
                ParticleGroup* b = live[next((int)live.size())];
                if (a != b) {
                    // A join must move all of b's particles into a.
                    const int joined = a->Count() + b->Count();
                    ps.JoinParticleGroups(a, b);
                    EXPECT_EQ(a->Count(), joined);
                    // b leaves live by hand after the join.
                    live.erase(std::find(live.begin(), live.end(), b));
                }
            }
            break;
        case 4:
            // Marks a whole group's particles. An automatic group goes at the next step, through
            // the callback.
            if (!live.empty()) ps.DestroyParticlesInGroup(live[next((int)live.size())]);
            break;
        case 5: {
            circle.m_radius = 2.0f;
            b2Transform at(b2Vec2((float)next(30) - 15.0f, (float)next(8)), b2Rot(0.0f));
            ps.DestroyParticlesInShape(circle, at);
            break;
        }
        default:
            // The particles step against the library world first, and then the world itself steps.
            ps.Step(1.0f / 60.0f, &world);
            world.Step(1.0f / 60.0f, 8, 3);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(ps));
        // Every group the system holds is one that live tracks, and no more.
        ASSERT_EQ(live.size(), ps.Groups().size());
    }
    // After all 400 operations, no particle has a NaN or infinite position.
    for (const b2Vec2& p : ps.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
}  // namespace gametest
