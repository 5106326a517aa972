// Shapes and masses the library would assert on: every shape kind with a
// number that is not finite (or too large for the library's sums), bound to
// a body with density and stepped against a static floor and a falling box;
// masses the library cannot centre; loops that close on their first point;
// particle groups and region deletes of such polygons. Each is refused (and
// reported when debugging is on), and the world steps on.
#include <gmock/gmock.h>

#include <string>

#include "Object/Instance_Class.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "PhysicsTest.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

using PhysicsShapes = PhysicsTest;

// "obj" at (100, 100) takes the shapes; a static floor below it and a box
// with a ball in it falling onto it (10 px half extents and radius) give it
// contacts of every kind.
const char* kObjects = R"({"obj": {"events": {"collision:obj_box": ""}},
    "obj_box": {"events": {"collision:obj": "", "collision:obj_floor": ""}},
    "obj_floor": {"events": {"collision:obj": ""}}})";
const char* kInstances = R"([{"object": "obj", "x": 100, "y": 100}, {"object": "obj_box", "x": 100, "y": 70},
    {"object": "obj_floor", "x": 100, "y": 125}])";
const char* kScene =
    "inf = power(10, 400); nan = inf - inf;"
    "with (obj_floor) { g = physics_fixture_create(); physics_fixture_set_box_shape(g, 60, 10);"
    "  physics_fixture_bind(g, id); }"
    "with (obj_box) { b = physics_fixture_create(); physics_fixture_set_box_shape(b, 10, 10);"
    "  physics_fixture_set_density(b, 1); physics_fixture_bind(b, id); physics_fixture_set_circle_shape(b, 10);"
    "  physics_fixture_bind(b, id); phy_linear_velocity_y = 50; }"
    "f = physics_fixture_create(); physics_fixture_set_density(f, 1);";

const char* kExtent = "b2IsValid(v) && b2Abs(v) <= kShapeExtentMax ";

struct ShapeCase {
    const char* name;
    const char* code;    // shapes f (and more), sets r to what the last bind gave
    const char* result;  // r
    const char* report;  // with debugging on
};

const ShapeCase kShapeCases[] = {
    {"BoxOfInfiniteWidth", "physics_fixture_set_box_shape(f, inf, 8); r = physics_fixture_bind(f, id);", "-1",
     kExtent},
    {"BoxOfNaNHeight", "physics_fixture_set_box_shape(f, 8, nan); r = physics_fixture_bind(f, id);", "-1", kExtent},
    {"BoxPastTheLibrarysSums", "physics_fixture_set_box_shape(f, 8, power(10, 21)); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"CircleOfInfiniteRadius", "physics_fixture_set_circle_shape(f, inf); r = physics_fixture_bind(f, id);", "-1",
     kExtent},
    {"CircleOfNaNRadius", "physics_fixture_set_circle_shape(f, nan); r = physics_fixture_bind(f, id);", "-1",
     kExtent},
    {"CirclePastTheLibrarysSums",
     "physics_fixture_set_circle_shape(f, power(10, 31)); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"EdgeWithANaNEnd", "physics_fixture_set_edge_shape(f, nan, 0, 10, 0); r = physics_fixture_bind(f, id);", "-1",
     kExtent},
    {"EdgePastTheLibrarysSums",
     "physics_fixture_set_density(f, 0); physics_fixture_set_edge_shape(f, -10, -20, power(10, 21), -20);"
     "r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"PolygonWithAnInfinitePoint",
     "physics_fixture_set_polygon_shape(f); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, inf, 0);"
     "physics_fixture_add_point(f, 0, 10); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"PolygonWithANaNPoint",
     "physics_fixture_set_polygon_shape(f); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 10, 0);"
     "physics_fixture_add_point(f, nan, 10); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"LoopWithANaNPoint",
     "physics_fixture_set_chain_shape(f, 1); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 10, 0);"
     "physics_fixture_add_point(f, nan, 10); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    {"ChainWithAnInfinitePoint",
     "physics_fixture_set_chain_shape(f, 0); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, -inf, 0);"
     "physics_fixture_add_point(f, 10, 10); r = physics_fixture_bind(f, id);",
     "-1", kExtent},
    // The image scale scales the object's own shape.
    {"ObjectsBoxAtAHugeImageScale",
     "image_xscale = power(10, 30); image_yscale = image_xscale; instance_change(obj_slab, false);"
     "r = instance_exists(id);", "1", kExtent},
    // A world scale that is no number makes every shape none.
    {"BoxInAWorldOfNaNScale",
     "physics_fixture_set_box_shape(f, 8, 8); physics_fixture_bind(f, id); physics_world_create(nan);"
     "physics_fixture_set_box_shape(f, 8, 8); r = physics_fixture_bind(f, id); physics_world_create(0.1);",
     "-1", kExtent},
    // Finite, but the library's centre of mass and inertia fail: a speck
    // 140 m from the body's origin (its inertia about the centre of mass
    // drowns in rounding), a mass past float's range. Bound without mass.
    {"SpeckFarFromTheBodysOrigin",
     "physics_fixture_set_polygon_shape(f); physics_fixture_add_point(f, 1000, 1000);"
     "physics_fixture_add_point(f, 1000.1, 1000); physics_fixture_add_point(f, 1000.1, 1000.1);"
     "r = physics_fixture_bind(f, id);",
     "0", "m_I > 0.0f "},
    {"MassPastFloatsRange",
     "physics_fixture_set_density(f, power(10, 30)); physics_fixture_set_circle_shape(f, power(10, 8));"
     "r = physics_fixture_bind(f, id);",
     "0", "massData is finite "},
    // A loop's closing edge is a pair of points too: the library copies the
    // loop as a chain through its first point again.
    {"LoopClosingOnItsFirstPoint",
     "physics_fixture_set_chain_shape(f, 1); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 100, 0);"
     "physics_fixture_add_point(f, 100, 100); physics_fixture_add_point(f, 0, 0.01); r = physics_fixture_bind(f, id);",
     "0", "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
};

class ShapesBound : public PhysicsShapes, public testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapesBound, AreRefusedAndTheWorldStepsOn)
{
    SpriteGeometry sprite;
    sprite.right = sprite.bottom = 7;
    sprite.width = sprite.height = 8;
    TestSprite_Set(0, &sprite);
    std::string objects = kObjects;
    objects.insert(objects.size() - 1,
                   R"(, "obj_slab": {"sprite": 0, "physics": {"shape": "box", "density": 1,
                                    "points": [[-4, -4], [4, -4], [4, 4], [-4, 4]]}})");
    StartRoom(objects, kInstances);
    CInstance* self = Find("obj");
    Physics_InstallAssertHandler();
    std::string log = Run(self, std::string(kScene) + GetParam().code);
    EXPECT_TRUE(HasError(log, GetParam().report)) << log;
    EXPECT_EQ(Eval(self, "r"), GetParam().result);
    Steps(30);
    EXPECT_NE(Find("obj_box")->y, 70);  // the world stepped
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapesBound, testing::ValuesIn(kShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST_F(PhysicsShapes, ABodysMassIsKeptWhereTheLibraryCouldNotCentreIt)
{
    StartRoom(kObjects, kInstances, 30, 0.1f, 0);
    CInstance* self = Find("obj");
    Physics_InstallAssertHandler();
    // An 8 m box with a speck 140 m away: the mass is centred near the box.
    Run(self, std::string(kScene) +
                  "physics_fixture_set_box_shape(f, 40, 40); physics_fixture_bind(f, id);"
                  "s = physics_fixture_create(); physics_fixture_set_density(s, 1);"
                  "physics_fixture_set_polygon_shape(s);"
                  "physics_fixture_add_point(s, 1000, 1000); physics_fixture_add_point(s, 1000.1, 1000);"
                  "physics_fixture_add_point(s, 1000.1, 1000.1); physics_fixture_bind(s, id);");
    b2Body* body = self->physicsBody->body;
    ASSERT_EQ(FixtureCount(body), 2);
    float mass = body->GetMass();

    struct Case {
        const char* code;
        const char* report;
    };
    const Case kCases[] = {
        // Without the box the speck alone would be left.
        {"r = physics_remove_fixture(id, 0);", "m_I > 0.0f "},
        // A density whose mass is past float's range.
        {"physics_set_density(0, power(10, 38)); r = 0;", "massData is finite "},
        // Turning free again would centre the speck's inertia alone.
        {"phy_fixed_rotation = true; physics_remove_fixture(id, 0); phy_fixed_rotation = false; r = 0;",
         "m_I > 0.0f "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        std::string log = Run(self, c.code);
        EXPECT_TRUE(HasError(log, c.report)) << log;
        EXPECT_EQ(Eval(self, "r"), "0");
        Steps(2);
    }
    ASSERT_NE(self->physicsBody, nullptr);
    EXPECT_EQ(FixtureCount(body), 1);
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_LT(body->GetMass(), mass);
}

// An edge whose ends lie apart by less than the library can square (about
// 10^-23 m) ended the process when a circle came between them (den > 0.0f
// in the library's edge and circle collision): it is refused. An edge whose
// ends are one point touches as that point and is kept.
TEST_F(PhysicsShapes, AnEdgeTooShortToSquareIsRefused)
{
    // A metre a pixel: the numbers reach the library as they are written.
    StartRoom(R"({"obj_edge": {"events": {"collision:obj_round": ""}},
                  "obj_round": {"events": {"collision:obj_edge": ""}}})",
              R"([{"object": "obj_edge"}, {"object": "obj_round", "x": 50, "y": 50}])", 30, 1.0f, 0);
    CInstance* edge = Find("obj_edge");
    CInstance* round = Find("obj_round");
    Physics_InstallAssertHandler();
    // The circle's centre lies between the ends as the library rounds it.
    Run(round, "c = physics_fixture_create(); physics_fixture_set_circle_shape(c, 1); physics_fixture_set_density(c, 1);"
               "physics_fixture_bind(c, id); phy_position_x = 8966384 * power(2, -99);"
               "phy_position_y = 14360505 * power(2, -98);");
    std::string log = Run(edge, "e = physics_fixture_create(); physics_fixture_set_edge_shape(e, -12147619 * power(2, -100),"
                                "14657319 * power(2, -102), -11067763 * power(2, -98), 16217347 * power(2, -99));"
                                "r = physics_fixture_bind(e, id);");
    EXPECT_TRUE(HasError(log, "den > 0.0f ")) << log;
    EXPECT_EQ(Eval(edge, "r"), "-1");
    EXPECT_EQ(edge->physicsBody, nullptr);
    Steps(3);

    log = Run(edge, "physics_fixture_set_edge_shape(e, 0, 0, 0, 0); r = physics_fixture_bind(e, id);");
    EXPECT_EQ(log, "");
    EXPECT_EQ(Eval(edge, "r"), "0");
    Steps(3);
    EXPECT_NE(round->physicsBody->body->GetContactList(), nullptr);  // it touches the point
}

TEST_F(PhysicsShapes, ParticlePolygonsThatAreNotFiniteMakeNoParticles)
{
    StartRoom(kObjects, kInstances);
    CInstance* self = Find("obj");
    Physics_InstallAssertHandler();
    Run(self, "inf = power(10, 400); nan = inf - inf;"
              "physics_particle_group_begin(0, 0, 100, 50, 0, 0, 0, 0, 0, 1, 1, 0);"
              "for (i = 0; i < 5; i += 1) physics_particle_create(0, 50 + i * 10, 50, 0, 0, 0, 1, 0);");
    const char* kCases[] = {
        "physics_particle_group_polygon(); physics_particle_group_add_point(0, 0);"
        "physics_particle_group_add_point(inf, 0); physics_particle_group_add_point(0, 10);"
        "g = physics_particle_group_end(); r = physics_particle_group_count(g);",
        "physics_particle_group_box(inf, 8); g = physics_particle_group_end(); r = physics_particle_group_count(g);",
        "physics_particle_group_box(8, nan); g = physics_particle_group_end(); r = physics_particle_group_count(g);",
        "l = ds_list_create(); ds_list_add(l, 0, 0, inf, 0, 0, 100); physics_particle_delete_region_poly(l); r = 0;",
        "l = ds_list_create(); ds_list_add(l, 0, 0, 100, nan, 0, 100); physics_particle_delete_region_poly(l); r = 0;",
    };
    for (const char* code : kCases) {
        SCOPED_TRACE(code);
        std::string log = Run(self, code);
        EXPECT_TRUE(HasError(log, kExtent)) << log;
        EXPECT_EQ(Eval(self, "r"), "0");
        Steps(2);
        EXPECT_EQ(Eval(self, "physics_particle_count()"), "5");
    }
}

// Points that span a triangle with area, whose hull the library's own
// steps still cannot make: its area rounds to none, its wrap never returns
// to the first point, or it closes on fewer than three points. Each ended
// the process in b2PolygonShape::Set; the runner's copy of those steps
// makes the library's 2 by 2 m box of a fixture's points, no particle group
// of them and deletes nothing in such a region.
TEST_F(PhysicsShapes, HullsTheLibraryCannotMakeAreNotMade)
{
    StartRoom(kObjects, kInstances, 30, 1.0f, 0);  // a metre a pixel
    CInstance* self = Find("obj");
    Physics_InstallAssertHandler();
    // Clockwise and convex as the runner checks points, yet the hull's area
    // sums to none.
    std::string log = Run(self, "p = physics_fixture_create(); physics_fixture_set_polygon_shape(p);"
                                "physics_fixture_add_point(p, -14218106, -16710170);"
                                "physics_fixture_add_point(p, -28436212, -33420344);"
                                "physics_fixture_add_point(p, 14218106, 16710173);"
                                "physics_fixture_add_point(p, 14218105, 16710172); r = physics_fixture_bind(p, id);");
    EXPECT_TRUE(HasError(log, "area > b2_epsilon ")) << log;
    ASSERT_EQ(Eval(self, "r"), "0");
    const auto* box = (const b2PolygonShape*)self->physicsBody->body->GetFixtureList()->GetShape();
    ASSERT_EQ(box->m_count, 4);
    EXPECT_EQ(box->m_vertices[2], b2Vec2(1, 1));

    Run(self, "physics_particle_group_begin(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);"
              "for (i = 0; i < 5; i += 1) physics_particle_create(0, 5 + i, 5, 0, 0, 0, 1, 0);");
    const char* kHulls[][6] = {
        {"-1", "-1", "0", "0", "2027392", "2053433"},                          // area 0 as summed
        {"33301808", "12431795", "33301808", "12431793", "-16650905", "-6215898"},  // never closes
        {"1", "1", "-14983463", "-24429816", "14983463", "24429816"},          // two points
    };
    for (const auto& p : kHulls) {
        std::string points, list;
        for (int i = 0; i < 6; i += 2) {
            points += std::string("physics_particle_group_add_point(") + p[i] + ", " + p[i + 1] + ");";
            list += std::string(i > 0 ? ", " : "") + p[i] + ", " + p[i + 1];
        }
        SCOPED_TRACE(list);
        Run(self, "physics_particle_group_polygon();" + points + "g = physics_particle_group_end();"
                  "l = ds_list_create(); ds_list_add(l, " + list + "); physics_particle_delete_region_poly(l);");
        EXPECT_EQ(Eval(self, "physics_particle_group_count(g)"), "0");
        Steps(2);
        EXPECT_EQ(Eval(self, "physics_particle_count()"), "5");
    }
}

}  // namespace
}  // namespace gametest
