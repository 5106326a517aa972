// The instance commands and their built-ins: creating, destroying and
// changing instances, counting and searching, place tests, activation, and
// the geometry tests of the game group.
#include <cmath>
#include <vector>

#include "Base/Geometry.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Code/World.h"
#include "FrameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Instance.h"
#include "Run/Run_Main.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

// Most objects below use sprite 0, so their collision boxes come from the geometry set here.
class InstanceCommandTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // right and bottom are inclusive, so an instance at (x, y) has the box x..x+9 by y..y+9.
        // For example, one at x 50 covers 50..59.
        SpriteGeometry g;  // 10 x 10, origin at the top left
        g.right = g.bottom = 9;
        g.width = g.height = 10;
        TestSprite_Set(0, &g);
    }

    // The active instances of an object (by name), head to tail.
    static std::vector<CInstance*> All(const char* object)
    {
        // The search walks the active list, so index 0 is the first in active-list order. Only an
        // exact objectIndex match counts, so a parent's name does not find its children's
        // instances.
        std::vector<CInstance*> out;
        int index = Object_Find(object);
        for (CInstance* i = g_Room.current->activeHead; i != nullptr; i = i->next)
            if (i->objectIndex == index) out.push_back(i);
        return out;
    }
};

// In the first step the spawner sees 0 children and creates one, whose Create already counts 1. In
// the second step that child's Step runs after the spawner's, while the second new child waits for
// the next pass.
TEST_F(InstanceCommandTest, CreatedInstancesRunCreateAtOnceAndCountInTheStep)
{
    Start(R"({
      "objects": {
        "obj_spawner": {"events": {"step": "var before, c; before = instance_number(obj_child); c = instance_create(5, 5, obj_child); show_debug_message(\"after \" + string(instance_number(obj_child)) + \" before \" + string(before) + \" same \" + string(c == instance_find(obj_child, before)));"}},
        "obj_child": {"events": {
          "create": "show_debug_message(\"child create \" + string(instance_number(obj_child)));",
          "step": "show_debug_message(\"child step\");"}}
      },
      "rooms": {"rm": {"instances": [{"object": "obj_spawner"}]}}
    })");
    // The new child's Step waits for the next step's pass.
    EXPECT_EQ(Steps(), "child create 1\nafter 1 before 0 same 1\n");
    EXPECT_EQ(Steps(), "child create 2\nafter 2 before 1 same 1\nchild step\n");
    std::vector<CInstance*> children = All("obj_child");
    ASSERT_EQ(children.size(), 2u);
    // The created flag is set on the child made in the first step.
    EXPECT_TRUE(children[0]->created);
    EXPECT_FLOAT_EQ(children[0]->x, 5);
}

// Four bad calls in one Step: an unknown object, a string coordinate, an unknown change target and
// an unknown sprite. Each one prints its message and game code goes on.
TEST_F(InstanceCommandTest, CreateErrorsAreReportedWithoutAborting)
{
    Start(R"({
      "objects": {"obj": {"events": {"step": "show_debug_message(string(instance_create(0, 0, 77))); show_debug_message(string(instance_create(\"1\", 0, obj))); instance_change(78, true); instance_sprite(79); show_debug_message(\"on\");"}}},
      "rooms": {"rm": {"instances": [{"object": "obj"}]}}
    })");
    g_Code.showErrors = false;  // no error box, whose answer would abort
    std::string out = Steps();
    // "on" proves the handler reached its last statement. The -1 line is the printed result of a
    // failed instance_create.
    for (const char* text : {"Creating instance for non-existing object: 77\n", "instance_create( ) error: Illegal type\n",
                             "Asking to change into non-existing object: 78\n",
                             "Setting instance to non-existing sprite: 79\n", "\n-1\n", "\non\n"})
        EXPECT_NE(out.find(text), std::string::npos) << text << " in " << out;
    // Neither failed create added an instance, and the abort code stays unset.
    EXPECT_EQ(All("obj").size(), 1u);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_NONE);
}

// Two explicit destroys, a position_destroy at (5, 5) inside the sprite's box, and a destroy from
// within Destroy itself print "destroy" only once. instance_exists and instance_number already
// give 0 in the same step.
TEST_F(InstanceCommandTest, DestroyRunsTheDestroyEventOnce)
{
    Start(R"({
      "objects": {"obj": {"sprite": 0, "events": {
        "step": "instance_destroy(); instance_destroy(); position_destroy(5, 5); show_debug_message(\"alive \" + string(instance_exists(obj)) + \" \" + string(instance_number(obj)));",
        "destroy": "show_debug_message(\"destroy\"); instance_destroy();"}}},
      "rooms": {"rm": {"instances": [{"object": "obj"}]}}
    })");
    EXPECT_EQ(Steps(), "destroy\nalive 0 0\n");
    EXPECT_TRUE(All("obj").empty());  // removed at the end of the step
}

// The copy takes over the set depth -5, the hspeed and the alarm, but it gets its own id that
// Instance_Find resolves. Only the copy made with true runs Create, and that Create prints the
// copied depth.
TEST_F(InstanceCommandTest, CopiesTakeTheCallersStateUnderANewId)
{
    Start(R"({
      "objects": {"obj": {"depth": 5, "events": {"create": "show_debug_message(\"create \" + string(depth));"}},
                  "obj_front": {"depth": 0}},
      "rooms": {"rm": {"instances": [{"object": "obj", "x": 3, "y": 4}, {"object": "obj_front"}]}}
    })");
    CInstance* src = All("obj")[0];
    src->SetDepth(-5);
    ApplyDeferredChanges();
    src->SetHspeed(2);
    src->alarms[3] = 9;
    CInstance* quiet = Command_CopyInstance(src, false);
    std::string out = Capture([&] {
        CInstance* loud = Command_CopyInstance(src, true);
        EXPECT_TRUE(loud->created);
    });
    EXPECT_EQ(out, "create -5\n");
    ASSERT_NE(quiet, nullptr);
    EXPECT_NE(quiet->id, src->id);
    EXPECT_EQ(Instance_Find(quiet->id), quiet);
    EXPECT_FALSE(quiet->created);
    EXPECT_EQ(quiet->x, 3);
    EXPECT_EQ(quiet->hspeed, 2);
    EXPECT_EQ(quiet->alarms[3], 9);
    // Both copies count at once: the source plus two.
    EXPECT_EQ(Command_InstanceNumber(Object_Find("obj")), 3);
    // Inserted under the object's depth, moved to the copied one by the step.
    EXPECT_EQ(g_Room.current->activeHead, src);
    // The active list is ordered by rising depth. After the deferred changes the quiet copy sits
    // at -5 right behind the source, and obj_front at depth 0 stays at the tail.
    ApplyDeferredChanges();
    EXPECT_EQ(g_Room.current->activeHead->next, quiet);
    EXPECT_EQ(g_Room.current->activeTail->objectIndex, Object_Find("obj_front"));
}

// The instances at x 0 and 3 cover (5, 5), and the one at 50 does not. Each Destroy makes one more
// instance at (0, 0), which covers the point too, yet only the first two are marked. That leaves 3
// + 2 = 5 instances with 2 deleted.
TEST_F(InstanceCommandTest, PositionDestroyChoosesItsInstancesFirst)
{
    Start(R"({
      "objects": {"obj": {"sprite": 0, "events": {
        "destroy": "show_debug_message(\"destroy\"); instance_create(0, 0, obj);"}}},
      "rooms": {"rm": {"instances": [{"object": "obj"}, {"object": "obj", "x": 3}, {"object": "obj", "x": 50}]}}
    })");
    // The two covering (5, 5) go; the instances their Destroy events make
    // there are not touched.
    Capture([] { Command_PositionDestroy(5, 5); });
    std::vector<CInstance*> all = All("obj");
    ASSERT_EQ(all.size(), 5u);
    int deleted = 0;
    // deleted is a flag, so summing it counts the marked instances.
    for (CInstance* i : all) deleted += i->deleted;
    EXPECT_EQ(deleted, 2);
}

// obj_p counts its own and obj_c's instance. When obj_b's instance changes into obj_p without
// events, it counts for obj_p at once, but obj_b's count keeps it until the deferred changes move
// the lists. The child changed into its parent does not push obj_p past 3.
TEST_F(InstanceCommandTest, ChangedInstancesCountForTheirNewObjectInTheStage)
{
    Start(R"({
      "objects": {
        "obj_p": {"events": {"create": "show_debug_message(\"p create\");", "destroy": "show_debug_message(\"p destroy\");"}},
        "obj_c": {"parent": "obj_p", "events": {"destroy": "show_debug_message(\"c destroy\");"}},
        "obj_b": {"events": {"create": "show_debug_message(\"b create\");", "destroy": "show_debug_message(\"b destroy\");"}}
      },
      "rooms": {"rm": {"instances": [{"object": "obj_p"}, {"object": "obj_c"}, {"object": "obj_b"}]}}
    })");
    int p = Object_Find("obj_p"), b = Object_Find("obj_b");
    EXPECT_EQ(Command_InstanceNumber(p), 2);  // its own and its child's
    CInstance* bi = All("obj_b")[0];
    CInstance* ci = All("obj_c")[0];
    EXPECT_EQ(Capture([&] { Command_ChangeInstance(bi, p, false); }), "");
    EXPECT_EQ(Command_InstanceNumber(p), 3);
    EXPECT_EQ(Command_InstanceNumber(b), 1);  // its lists move with the step
    // A child changed into its parent is counted once.
    Command_ChangeInstance(ci, p, false);
    EXPECT_EQ(Command_InstanceNumber(p), 3);
    ApplyDeferredChanges();
    EXPECT_EQ(Command_InstanceNumber(p), 3);
    EXPECT_EQ(Command_InstanceNumber(b), 0);

    // With events: Destroy of the old object, Create of the new; into its
    // own object nothing at all.
    CInstance* pi = All("obj_p")[0];
    // Changing pi into the object it already is runs no events.
    EXPECT_EQ(Capture([&] { Command_ChangeInstance(pi, p, true); }), "");
    // Into obj_b it runs obj_p's Destroy and then obj_b's Create, and destroyRun stays false
    // afterwards.
    EXPECT_EQ(Capture([&] { Command_ChangeInstance(pi, b, true); }), "p destroy\nb create\n");
    EXPECT_EQ(pi->objectIndex, b);
    EXPECT_FALSE(pi->destroyRun);
    // An instance already destroyed does not run Destroy again.
    Capture([&] { Command_DestroyInstance(bi); });
    // bi, now an obj_p instance, already ran Destroy through Command_DestroyInstance, so the
    // change with events only runs obj_b's Create.
    EXPECT_EQ(Capture([&] { Command_ChangeInstance(bi, b, true); }), "b create\n");
}

// From (0, 0), shallow (40, 30), deep (30, 40) and the second deep at (-50, 0) are all 50 away.
// Ties go to the first in the active list, and shallow's depth of -10 puts it ahead of both deep
// instances.
TEST_F(InstanceCommandTest, NearestAndFurthestBreakTiesByTheActiveList)
{
    // obj_deep's instance comes first in obj_p's list (made first) but last
    // in the active list (greater depth).
    Start(R"({
      "objects": {
        "obj_p": {},
        "obj_deep": {"parent": "obj_p", "depth": 10},
        "obj_shallow": {"parent": "obj_p", "depth": -10},
        "obj_far": {"parent": "obj_p"}
      },
      "rooms": {"rm": {"instances": [{"object": "obj_deep", "x": 30, "y": 40}, {"object": "obj_shallow", "x": 40, "y": 30},
                                     {"object": "obj_far", "x": 100, "y": 100}, {"object": "obj_deep", "x": -50}]}}
    })");
    int p = Object_Find("obj_p");
    CInstance* shallow = All("obj_shallow")[0];
    CInstance* deep = All("obj_deep")[0];
    CInstance* far = All("obj_far")[0];
    EXPECT_EQ(Command_InstanceNearest(0, 0, p), shallow);
    EXPECT_EQ(Command_InstanceNearest(0, 0, VMTARGET_ALL), shallow);
    EXPECT_EQ(Command_InstanceNearest(0, 0, Object_Find("obj_deep")), deep);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, p), far);
    // Instances that are not live take no part.
    far->deactivated = true;
    All("obj_deep")[1]->deleted = true;
    EXPECT_EQ(Command_InstanceFurthest(70, 70, p), shallow);
    EXPECT_EQ(Command_InstanceNearest(100, 100, p), shallow);
    // Ids give none, and so do objects without instances.
    EXPECT_EQ(Command_InstanceNearest(0, 0, shallow->id), nullptr);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 99), nullptr);
}

// Both instances are 3 from (0, 0), so nearest and furthest both pick the first, which makes the
// third value 0. An instance id as target finds nothing and prints -4. Each instance prints the
// same line, hence the two lines.
TEST_F(InstanceCommandTest, NearestInGameCodeCountsTheCaller)
{
    Start(R"({
      "objects": {"obj": {"events": {
        "step": "show_debug_message(string(instance_nearest(0, 0, obj) == instance_find(obj, 0)) + \" \" + string(instance_nearest(0, 0, instance_find(obj, 0))) + \" \" + string(instance_furthest(0, 0, obj) == instance_find(obj, 1)));"}}},
      "rooms": {"rm": {"instances": [{"object": "obj", "x": 3}, {"object": "obj", "x": 0, "y": -3}]}}
    })");
    EXPECT_EQ(Steps(), "1 -4 0\n1 -4 0\n");
}

// The active order is b (depth -5) and then the two obj_a instances. An id target answers only for
// n = 0. VMTARGET_SELF finds nothing here.
TEST_F(InstanceCommandTest, FindAndExistsSkipInstancesThatAreNotLive)
{
    Start(R"({
      "objects": {"obj_a": {"depth": 5}, "obj_b": {"depth": -5}},
      "rooms": {"rm": {"instances": [{"object": "obj_a"}, {"object": "obj_b"}, {"object": "obj_a"}]}}
    })");
    int a = Object_Find("obj_a");
    std::vector<CInstance*> as = All("obj_a");
    CInstance* b = All("obj_b")[0];
    EXPECT_EQ(Instance_FindNth(VMTARGET_ALL, 0), b);
    EXPECT_EQ(Instance_FindNth(a, 1), as[1]);
    EXPECT_EQ(Instance_FindNth(a, 2), nullptr);
    EXPECT_EQ(Instance_FindNth(b->id, 0), b);
    EXPECT_EQ(Instance_FindNth(b->id, 1), nullptr);
    EXPECT_EQ(Instance_FindNth(VMTARGET_SELF, 0), nullptr);
    // With as[0] deactivated, n counts only live instances: as[1] becomes obj_a's first and the
    // overall second, and the total drops to 2.
    Instance_Deactivate(as[0]);
    EXPECT_EQ(Instance_FindNth(a, 0), as[1]);
    EXPECT_EQ(Instance_FindNth(VMTARGET_ALL, 1), as[1]);
    EXPECT_EQ(Command_InstanceNumber(VMTARGET_ALL), 2);
    Instance_Deactivate(as[1]);
    EXPECT_FALSE(Instance_ExistsOfObject(a));
    // Activated in this stage: not back in the object's list yet, but it
    // exists.
    ApplyDeferredChanges();
    // As the instance is back in the active list, Instance_ExistsOfObject sees it at once.
    // Command_InstanceNumber reads the object's list and counts it only after the next deferred
    // changes.
    Instance_Activate(as[0]);
    EXPECT_TRUE(Instance_ExistsOfObject(a));
    EXPECT_EQ(Command_InstanceNumber(a), 0);
    ApplyDeferredChanges();
    EXPECT_EQ(Command_InstanceNumber(a), 1);
}

// The mover's box is 0..9. At x 45 it would span 45..54 and overlap the solid wall's 50..59, while
// at 40 it spans 40..49 and is free. At 95 it overlaps the ghost's 100..109, which blocks
// place_empty but not place_free, since the ghost is not solid.
TEST_F(InstanceCommandTest, PlaceTestsPutTheInstanceBack)
{
    Start(R"({
      "objects": {"obj_mover": {"sprite": 0}, "obj_wall": {"sprite": 0, "solid": true}, "obj_ghost": {"sprite": 0}},
      "rooms": {"rm": {"instances": [{"object": "obj_mover"}, {"object": "obj_wall", "x": 50},
                                     {"object": "obj_ghost", "x": 100}]}}
    })");
    CInstance* mover = All("obj_mover")[0];
    CInstance* wall = All("obj_wall")[0];
    CInstance* ghost = All("obj_ghost")[0];
    mover->UpdateBoundingBox();
    EXPECT_FALSE(Command_PlaceFree(mover, 45, 0));
    EXPECT_TRUE(Command_PlaceFree(mover, 40, 0));
    EXPECT_TRUE(Command_PlaceFree(mover, 95, 0));  // not solid
    EXPECT_FALSE(Command_PlaceEmpty(mover, 95, 0));
    EXPECT_EQ(Command_InstancePlace(mover, 95, 0, VMTARGET_ALL), ghost);
    EXPECT_EQ(Command_InstancePlace(mover, 45, 0, Object_Find("obj_wall")), wall);
    EXPECT_EQ(Command_InstancePlace(mover, 45, 0, wall->id), wall);
    EXPECT_EQ(Command_InstancePlace(mover, 45, 0, Object_Find("obj_ghost")), nullptr);
    EXPECT_FALSE(Command_PlaceMeeting(mover, 0, 0, mover->id));  // never itself
    // Position and box exactly as before, the box not even recomputed.
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(mover->y, 0);
    EXPECT_EQ(mover->bboxLeft, 0);
    EXPECT_EQ(mover->bboxRight, 9);
    EXPECT_FALSE(mover->bboxDirty);
    // Not live instances are not met.
    wall->deactivated = true;
    EXPECT_TRUE(Command_PlaceFree(mover, 45, 0));
}

// (7, 7) lies in a's box 0..9 and in b's box 5..14. With no exclusions, b at depth -1 comes first.
// The fourth argument leaves out the caller, so a then finds nothing among obj_a, whose other
// instance is at 100. A line at y 12 misses every box, while one at y 9 meets b first.
TEST_F(InstanceCommandTest, CollisionSearchesByTarget)
{
    Start(R"({
      "objects": {"obj_a": {"sprite": 0, "depth": 1}, "obj_b": {"sprite": 0, "depth": -1}},
      "rooms": {"rm": {"instances": [{"object": "obj_a"}, {"object": "obj_b", "x": 5}, {"object": "obj_a", "x": 100}]}}
    })");
    CInstance* a = All("obj_a")[0];
    CInstance* b = All("obj_b")[0];
    int oa = Object_Find("obj_a");
    EXPECT_EQ(Command_CollisionPoint(a, VMTARGET_ALL, true, false, 7, 7), b);  // depth order
    EXPECT_EQ(Command_CollisionPoint(b, VMTARGET_ALL, true, true, 7, 7), a);
    EXPECT_EQ(Command_CollisionPoint(a, oa, true, true, 7, 7), nullptr);
    EXPECT_EQ(Command_CollisionPoint(a, oa, true, false, 7, 7), a);
    EXPECT_EQ(Command_CollisionPoint(a, a->id, false, true, 7, 7), nullptr);
    EXPECT_EQ(Command_CollisionPoint(b, a->id, false, true, 7, 7), a);
    EXPECT_EQ(Command_CollisionPoint(a, VMTARGET_SELF, false, false, 7, 7), nullptr);
    // The rectangle 50..150 by 0..5 and the ellipse around (100, 0) both meet only the obj_a
    // instance at x 100.
    EXPECT_EQ(Command_CollisionRectangle(a, oa, false, false, 50, 0, 150, 5), All("obj_a")[1]);
    EXPECT_EQ(Command_CollisionEllipse(a, oa, false, true, 90, -10, 110, 10), All("obj_a")[1]);
    EXPECT_EQ(Command_CollisionLine(nullptr, VMTARGET_ALL, false, false, 0, 12, 200, 12), nullptr);
    EXPECT_EQ(Command_CollisionLine(nullptr, VMTARGET_ALL, false, false, 0, 9, 200, 9), b);
    EXPECT_EQ(Command_InstancePosition(104, 4, oa), All("obj_a")[1]);
    EXPECT_FALSE(Command_PositionMeeting(60, 4, VMTARGET_ALL));
    b->deleted = true;
    // Once b is deleted, the same search falls through to a.
    EXPECT_EQ(Command_CollisionPoint(a, VMTARGET_ALL, true, false, 7, 7), a);
}

TEST_F(InstanceCommandTest, DeactivatedInstancesSkipWithAndTheStepUntilActivated)
{
    Start(R"({
      "objects": {
        "obj": {"events": {"step": "show_debug_message(\"obj step\");"}},
        "obj_ctl": {"events": {"step": "with (obj) show_debug_message(\"with obj\"); show_debug_message(\"count \" + string(instance_number(obj)));"}}
      },
      "rooms": {"rm": {"instances": [{"object": "obj_ctl"}, {"object": "obj"}]}}
    })");
    CInstance* ctl = All("obj_ctl")[0];
    CInstance* obj = All("obj")[0];
    // With true the caller is spared, so only obj is deactivated. Its Step and the with loop then
    // skip it, and the count is 0.
    Command_DeactivateAll(ctl, true);
    ApplyDeferredChanges();
    EXPECT_EQ(g_Room.current->deactivatedCount, 1);
    EXPECT_EQ(Steps(), "count 0\n");
    Command_ActivateObject(ctl, nullptr, Object_Find("obj"));
    // Activating obj brings it back into the very next step: its Step runs, with reaches it, and
    // the count is 1.
    EXPECT_EQ(Steps(), "obj step\nwith obj\ncount 1\n");
    EXPECT_FALSE(obj->deactivated);
    EXPECT_EQ(g_Room.current->deactivatedCount, 0);
}

TEST_F(InstanceCommandTest, ActivationByObjectIdAndRegion)
{
    Start(R"({
      "objects": {"obj_p": {}, "obj_c": {"parent": "obj_p", "sprite": 0}, "obj_o": {}},
      "rooms": {"rm": {"instances": [{"object": "obj_p", "x": 10, "y": 10}, {"object": "obj_c", "x": 95, "y": 95},
                                     {"object": "obj_o", "x": 150, "y": 10}]}}
    })");
    CInstance* p = All("obj_p")[0];
    CInstance* c = All("obj_c")[0];
    CInstance* o = All("obj_o")[0];
    // An object deactivates its descendants' instances too.
    Command_DeactivateObject(o, nullptr, Object_Find("obj_p"));
    EXPECT_TRUE(p->deactivated && c->deactivated && !o->deactivated);
    // An instance id activates just that instance, leaving p as the only deactivated one.
    Command_ActivateObject(o, nullptr, c->id);
    EXPECT_FALSE(c->deactivated);
    ApplyDeferredChanges();
    EXPECT_EQ(g_Room.current->deactivatedCount, 1);

    // The region: the child's box (95..104) touches (0, 0, 100, 100); the
    // caller is spared with notme.
    Command_ActivateAll();
    ApplyDeferredChanges();
    // With the caller spared, p stays active. c's box 95..104 touches the region and goes, while o
    // at 150 lies outside and stays.
    Command_DeactivateRegion(p, 0, 0, 100, 100, true, true);
    EXPECT_FALSE(p->deactivated);
    EXPECT_TRUE(c->deactivated);
    EXPECT_FALSE(o->deactivated);
    ApplyDeferredChanges();
    // With false the instances outside the region are deactivated instead: o goes and p stays.
    Command_DeactivateRegion(nullptr, 0, 0, 100, 100, false, false);
    EXPECT_TRUE(o->deactivated);
    EXPECT_FALSE(p->deactivated);
    ApplyDeferredChanges();
    // The region 90..110 reaches c's box but not o at 150, so c alone comes back. That leaves o as
    // the single deactivated instance and p and c as the two active ones.
    Command_ActivateRegion(90, 90, 20, 20, true);
    EXPECT_FALSE(c->deactivated);
    EXPECT_TRUE(o->deactivated);
    ApplyDeferredChanges();
    EXPECT_EQ(g_Room.current->deactivatedCount, 1);
    EXPECT_EQ(g_Room.current->activeCount, 2);
}

TEST_F(InstanceCommandTest, DistancesBetweenBoxes)
{
    Start(R"({
      "objects": {"obj_a": {"sprite": 0}, "obj_b": {"sprite": 0}},
      "rooms": {"rm": {"instances": [{"object": "obj_a"}, {"object": "obj_b", "x": 13, "y": 14},
                                     {"object": "obj_b", "x": 50}]}}
    })");
    // bs[1] at x 50 has the box 50..59 on the same rows, so dx is 50 - 9 = 41 and dy is 0.
    CInstance* a = All("obj_a")[0];
    std::vector<CInstance*> bs = All("obj_b");
    // Box 0..9 against 13..22 x 14..23: dx 4, dy 5.
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, nullptr, Object_Find("obj_b")), std::sqrt(41.0));
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, nullptr, bs[1]->id), 41.0);
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, bs[1], VMTARGET_OTHER), 41.0);
    // The caller never counts, so with no other obj_a instance, and with the self target, the
    // result is 1000000.
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, nullptr, Object_Find("obj_a")), 1000000.0);
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, nullptr, VMTARGET_SELF), 1000000.0);
    // bs[0] against all instances finds a as the nearest, with the same gap of sqrt(41).
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(bs[0], nullptr, VMTARGET_ALL), std::sqrt(41.0));
    // At (5, 5) bs[0]'s box overlaps a's, giving distance 0.
    bs[0]->SetPosition(5, 5);
    EXPECT_DOUBLE_EQ(Instance_DistanceToObject(a, nullptr, VMTARGET_ALL), 0.0);
}

TEST(GeometryTest, PointsAndRectanglesAgainstShapes)
{
    // The edge x 0..10 is inside.
    EXPECT_TRUE(Geometry_PointInRectangle(0, 10, 0, 0, 10, 10));
    EXPECT_FALSE(Geometry_PointInRectangle(5, 5, 10, 10, 0, 0));  // not normalised
    EXPECT_TRUE(Geometry_PointInTriangle(1, 1, 0, 0, 10, 0, 0, 10));
    // A corner point counts as inside.
    EXPECT_TRUE(Geometry_PointInTriangle(0, 0, 0, 0, 10, 0, 0, 10));
    // (5, 5) lies on x + y = 10.
    EXPECT_FALSE(Geometry_PointInTriangle(5, 5, 0, 0, 10, 0, 0, 10));  // on the far edge
    EXPECT_FALSE(Geometry_PointInTriangle(8, 8, 0, 0, 10, 0, 0, 10));
    // The three corners lie on one line.
    EXPECT_FALSE(Geometry_PointInTriangle(1, 1, 0, 0, 5, 5, 10, 10));  // degenerate
    // (3, 4) lies exactly 5 away and still counts. At y 4.01 it is just outside.
    EXPECT_TRUE(Geometry_PointInCircle(3, 4, 0, 0, 5));
    EXPECT_FALSE(Geometry_PointInCircle(3, 4.01f, 0, 0, 5));

    // Each case tests s against d: 0 means apart, 1 means s lies inside d, and 2 means they
    // overlap. Reversed corners give 1 here, unlike the point test above.
    struct Case {
        float s[4], d[4];
        int expected;
    } rects[] = {
        {{0, 0, 10, 10}, {0, 0, 20, 20}, 1},
        {{10, 10, 0, 0}, {20, 20, 0, 0}, 1},
        {{15, 15, 30, 30}, {0, 0, 20, 20}, 2},
        {{20, 20, 40, 40}, {0, 0, 20, 20}, 2},  // corners touching
        {{30, 30, 40, 40}, {0, 0, 20, 20}, 0},
    };
    for (const Case& c : rects)
        EXPECT_EQ(Geometry_RectangleInRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]),
                  c.expected);

    // The rectangle 1..8 crosses the edge x + y = 10 and gives 2.
    EXPECT_EQ(Geometry_RectangleInTriangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10), 1);
    EXPECT_EQ(Geometry_RectangleInTriangle(1, 1, 8, 8, 0, 0, 10, 0, 0, 10), 2);
    EXPECT_EQ(Geometry_RectangleInTriangle(20, 20, 30, 30, 0, 0, 10, 0, 0, 10), 0);
    EXPECT_EQ(Geometry_RectangleInTriangle(-10, -10, 50, 50, 0, 0, 10, 0, 0, 10), 0);  // the triangle inside

    // The rectangle 6..10 has its nearest corner sqrt(72) from the centre, beyond the radius, and
    // gives 0. A rectangle holding the whole circle gives 2, unlike the rectangle holding the
    // triangle above.
    EXPECT_EQ(Geometry_RectangleInCircle(-1, -1, 1, 1, 0, 0, 5), 1);
    EXPECT_EQ(Geometry_RectangleInCircle(-100, -100, 100, 100, 0, 0, 5), 2);
    EXPECT_EQ(Geometry_RectangleInCircle(3, 0, 10, 10, 0, 0, 5), 2);
    EXPECT_EQ(Geometry_RectangleInCircle(6, 6, 10, 10, 0, 0, 5), 0);
}

}  // namespace
}  // namespace gametest
