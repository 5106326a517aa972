// CInstance: motion in single precision, the bounding box, object and sprite
// changes, and the game-save record.
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

class InstanceTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        for (int i = 0; i < 3; ++i) Object_Insert(new CObject(i));
        g_Object.instanceIdCounter = 100000;
    }
};

TEST_F(InstanceTest, SpeedDirectionAndTheirSnapping)
{
    CInstance i;
    i.SetHspeed(3);
    i.SetVspeed(-4);
    EXPECT_EQ(i.speed, 5.0f);
    EXPECT_NEAR(i.direction, 53.1301f, 1e-3);
    i.SetHspeed(0);
    i.SetVspeed(2);
    EXPECT_EQ(i.direction, 270.0f);
    EXPECT_EQ(i.speed, 2.0f);

    struct Wrap {
        float in, out;
    } wraps[] = {{-90, 270}, {720, 0}, {360, 0}, {-450, 270}, {1e30f, std::fmod(1e30f, 360.0f)}};
    for (const Wrap& w : wraps) {
        i.SetDirection(w.in);
        EXPECT_FLOAT_EQ(i.direction, w.out) << w.in;
    }
    // Components within 0.0001 of a whole number become it.
    i.SetSpeed(4);
    i.SetDirection(90);
    EXPECT_EQ(i.hspeed, 0.0f);
    EXPECT_EQ(i.vspeed, -4.0f);
    i.AddMotion(180, 4);
    EXPECT_FLOAT_EQ(i.hspeed, -4.0f);
    EXPECT_FLOAT_EQ(i.vspeed, -4.0f);
    EXPECT_EQ(i.direction, 135.0f);  // snapped

    // Friction never changes the sign of the speed; gravity adds along its
    // direction.
    CInstance f;
    f.SetSpeed(1);
    f.SetDirection(0);
    f.friction = 0.4f;
    f.ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(f.speed, 0.6f);
    f.ApplyFrictionGravity();
    f.ApplyFrictionGravity();
    EXPECT_EQ(f.speed, 0.0f);
    EXPECT_EQ(f.hspeed, 0.0f);
    f.friction = 0;
    f.gravity = 2;
    f.ApplyFrictionGravity();
    EXPECT_EQ(f.vspeed, 2.0f);
    EXPECT_EQ(f.direction, 270.0f);
}

TEST_F(InstanceTest, BoundingBoxes)
{
    CInstance i;
    i.x = 10.7f;
    i.y = 5.2f;
    i.Compute_BoundingBox();
    EXPECT_EQ(i.bboxLeft, 10);
    EXPECT_EQ(i.bboxTop, 5);
    EXPECT_EQ(i.bboxRight, 10);
    EXPECT_EQ(i.bboxBottom, 5);
    EXPECT_FALSE(i.bboxDirty);

    SpriteGeometry g;
    g.left = 0;
    g.top = 0;
    g.right = 31;
    g.bottom = 31;
    g.originX = g.originY = 16;
    g.width = g.height = 32;
    g.precise = true;
    TestSprite_Set(4, &g);
    i.SetSpriteIndex(4);
    i.SetPosition(100, 100);
    EXPECT_TRUE(i.bboxDirty);
    i.UpdateBoundingBox();
    EXPECT_EQ(i.bboxLeft, 84);
    EXPECT_EQ(i.bboxTop, 84);
    EXPECT_EQ(i.bboxRight, 115);
    EXPECT_EQ(i.bboxBottom, 115);
    EXPECT_TRUE(i.preciseMask);
    i.SetImageXScale(-1);  // the ends come out as 116 and 84
    i.UpdateBoundingBox();
    EXPECT_EQ(i.bboxLeft, 84);
    EXPECT_EQ(i.bboxRight, 115);
    i.SetImageXScale(1);
    i.SetImageAngle(90);
    i.UpdateBoundingBox();
    EXPECT_EQ(i.bboxLeft, 84);
    EXPECT_EQ(i.bboxRight, 115);
    EXPECT_EQ(i.bboxTop, 84);
    EXPECT_EQ(i.bboxBottom, 115);
    // The mask, when there is one, is the collision sprite.
    g.right = 7;
    g.bottom = 7;
    g.originX = g.originY = 0;
    TestSprite_Set(5, &g);
    i.SetImageAngle(0);
    i.SetMaskIndex(5);
    i.UpdateBoundingBox();
    EXPECT_EQ(i.bboxLeft, 100);
    EXPECT_EQ(i.bboxRight, 107);
}

TEST_F(InstanceTest, BoundingBoxesOfSpritesAtTheIntLimits)
{
    // A damaged game file's sprite box: edges and origins at the ends of the
    // int range give boxes held within it, in both the plain and the
    // rotated forms (the test build stops on any overflow).
    struct Case {
        int left, right, originX;
        float angle;
    } cases[] = {
        {INT_MIN, 1, 0, 0},
        {0, INT_MAX, 0, 0},
        {0, 31, INT_MIN, 0},
        {INT_MIN, INT_MAX, INT_MAX, 0},
        {INT_MIN, 1, 0, 30},
        {0, INT_MAX, INT_MIN, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.left << " " << k.right << " " << k.originX << " " << k.angle);
        SpriteGeometry g;
        g.left = g.top = k.left;
        g.right = g.bottom = k.right;
        g.originX = g.originY = k.originX;
        TestSprite_Set(6, &g);
        CInstance i;
        i.SetSpriteIndex(6);
        i.SetImageAngle(k.angle);
        i.SetPosition(10, 10);
        i.UpdateBoundingBox();
        EXPECT_LE(i.bboxLeft, i.bboxRight);
        EXPECT_LE(i.bboxTop, i.bboxBottom);
    }
}

TEST_F(InstanceTest, SpriteChangesResetTheImageIndex)
{
    SpriteGeometry g;
    g.frames = 3;
    TestSprite_Set(1, &g);
    CInstance i;
    i.imageIndex = 2.5f;
    i.SetSpriteIndex(1);
    EXPECT_EQ(i.imageIndex, 2.5f);
    EXPECT_EQ(i.GetImageNumber(), 3);
    i.imageIndex = 3.2f;
    i.SetSpriteIndex(1);
    EXPECT_EQ(i.imageIndex, 0.0f);
    i.imageIndex = 0.5f;
    i.SetSpriteIndex(9);  // missing: no frames
    EXPECT_EQ(i.imageIndex, 0.0f);
    EXPECT_EQ(i.GetImageNumber(), 0);
    EXPECT_EQ(i.GetAlarm(12), -1);
    i.SetAlarm(12, 5);
    i.SetAlarm(11, 5);
    EXPECT_EQ(i.GetAlarm(11), 5);
    i.SetPathPosition(1.5f);
    EXPECT_EQ(i.pathPosition, 1.0f);
    i.SetPathPositionPrevious(-1);
    EXPECT_EQ(i.pathPositionPrevious, 0.0f);
}

TEST_F(InstanceTest, ObjectsGiveDefaultsAndChangesWaitForTheStep)
{
    CObject* a = Object_Data(1);
    a->depth = 7;
    a->SetFlag(OBJECT_SOLID, true);
    a->SetFlag(OBJECT_PERSISTENT, true);
    a->maskIndex = 3;
    CObject* b = Object_Data(2);
    b->depth = -2;
    b->parentIndex = 1;
    b->parent = a;

    CRoom room;
    g_Room.current = &room;
    CInstance* i = room.AddInstance(1, 4, 5);
    CInstance* j = room.AddInstance(2, 0, 0);
    EXPECT_EQ(i->id, 100001);
    EXPECT_EQ(i->depth, 7.0f);
    EXPECT_TRUE(i->solid);
    EXPECT_TRUE(i->persistent);
    EXPECT_EQ(i->maskIndex, 3);
    EXPECT_EQ(i->xstart, 4.0f);
    EXPECT_EQ(i->gravityDirection, 270.0f);
    EXPECT_EQ(i->mouseOver, 2);
    EXPECT_EQ(room.activeHead, j);
    EXPECT_EQ(a->instances.count, 1);
    EXPECT_EQ(a->descendants.count, 2);  // its own and its child's

    i->ChangeObject(2);
    i->ChangeObject(2);
    EXPECT_EQ(g_Object.pendingObjectChanges.count, 1);
    EXPECT_EQ(g_Object.pendingDepthChanges.count, 1);
    EXPECT_EQ(i->objectIndex, 2);
    EXPECT_EQ(i->depth, -2.0f);
    EXPECT_EQ(a->instances.count, 1);  // the move waits
    i->ApplyObjectChange();
    EXPECT_EQ(a->instances.count, 0);
    EXPECT_EQ(b->instances.count, 2);
    EXPECT_EQ(a->descendants.count, 2);
    EXPECT_EQ(room.activeTail, i);  // after the other of equal depth

    // An index of -1 is stored as 0; a missing object leaves none.
    CInstance k(5, -1, true, 0, 0);
    EXPECT_EQ(k.objectIndex, 0);
    EXPECT_EQ(k.object, nullptr);
    room.ClearInstances();
    EXPECT_EQ(b->instances.count, 0);
    EXPECT_EQ(a->descendants.count, 0);
    g_Room.current = nullptr;
}

// The ids of the instances a list holds, each once; empty when one repeats.
std::set<int> IdsOf(const ObjectInstanceList& list)
{
    std::set<int> ids;
    int n = 0;
    for (const ObjectInstanceNode* node = list.head; node != nullptr; node = node->next, ++n) ids.insert(node->instance->id);
    return (int)ids.size() == n && n == list.count ? ids : std::set<int>{};
}

// Thousands of instances (more than one block of their storage) of objects
// three deep, so that each is in up to four lists: every list holds each of
// its instances once through object changes, and removing them all gives
// back every node made for them; records made again carry their own
// variables.
TEST_F(InstanceTest, ManyInstancesInManyListsComeAndGo)
{
    CObject* top = Object_Data(0);
    CObject* mid = Object_Data(1);
    CObject* low = Object_Data(2);
    mid->parentIndex = 0;
    mid->parent = top;
    low->parentIndex = 1;
    low->parent = mid;
    int var = Variable_AddName("many_lists_value");

    CRoom room;
    g_Room.current = &room;
    int blocks = 0;  // after the first round (released variable nodes are kept for reuse)
    for (int round = 0; round < 2; ++round) {
        constexpr int kCount = 5000;
        std::vector<CInstance*> made;
        std::set<int> ofLow, ofMid, all;
        for (int k = 0; k < kCount; ++k) {
            CInstance* inst = room.AddInstance(k % 2 == 0 ? 2 : 1, (float)k, 0);
            VMValue v{};
            v.real = k * 10 + round;
            inst->variables->Set(var, ARRAY_WHOLE, &v);
            (k % 2 == 0 ? ofLow : ofMid).insert(inst->id);
            all.insert(inst->id);
            made.push_back(inst);
        }
        EXPECT_EQ(IdsOf(low->instances), ofLow);
        EXPECT_EQ(IdsOf(mid->instances), ofMid);
        EXPECT_EQ(IdsOf(top->descendants), all);
        EXPECT_EQ(IdsOf(mid->descendants), all);
        EXPECT_EQ(IdsOf(low->descendants), ofLow);

        // Every third of the lowest goes to the top: out of two lists.
        for (int k = 0; k < kCount; k += 6) {
            made[k]->ChangeObject(0);
            made[k]->ApplyObjectChange();
            ofLow.erase(made[k]->id);
        }
        g_Object.pendingObjectChanges.Clear();
        g_Object.pendingDepthChanges.Clear();
        EXPECT_EQ(IdsOf(low->instances), ofLow);
        EXPECT_EQ(IdsOf(low->descendants), ofLow);
        EXPECT_EQ(IdsOf(top->descendants), all);
        EXPECT_EQ((int)IdsOf(top->instances).size(), (kCount + 5) / 6);
        for (int k = 0; k < kCount; ++k) {
            VMValue out{};
            ASSERT_TRUE(made[k]->variables->Get(var, ARRAY_WHOLE, &out));
            ASSERT_EQ(out.real, k * 10 + round) << k;
        }

        room.ClearInstances();
        EXPECT_EQ(top->descendants.count, 0);
        EXPECT_EQ(mid->instances.count + low->instances.count + top->instances.count, 0);
        if (round == 0) blocks = MemoryManager::BlockCount();
        else EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    }
    g_Room.current = nullptr;
}

TEST_F(InstanceTest, GameSaveRecordRoundTrip)
{
    CInstance i(100042, 1, true, 12.5f, -3);
    i.SetSpeed(2);
    i.SetDirection(45);
    i.SetAlarm(3, 9);
    i.imageBlend = 0x123456;
    i.timelineIndex = 2;
    i.timelineSpeed = 0.5f;
    i.pathEndAction = 3;
    int v = Variable_AddName("saved_value");
    VMValue seven{};
    seven.real = 7;
    i.variables->Set(v, ARRAY_WHOLE, &seven);

    IBuffer& buffer = *new Buffer_Standard(64, eBufferKind_Grow, 1);
    ASSERT_TRUE(i.Serialise(&buffer));
    buffer.Seek(0, 0);
    CInstance back;
    ASSERT_TRUE(back.Deserialise(&buffer, true));
    EXPECT_EQ(back.id, 100042);
    EXPECT_EQ(back.objectIndex, 1);
    EXPECT_EQ(back.x, 12.5f);
    EXPECT_EQ(back.speed, 2.0f);
    EXPECT_EQ(back.direction, 45.0f);
    EXPECT_EQ(back.hspeed, i.hspeed);
    EXPECT_EQ(back.GetAlarm(3), 9);
    EXPECT_EQ(back.imageBlend, 0x123456u);
    EXPECT_EQ(back.timelineIndex, 2);
    EXPECT_EQ(back.timelineSpeed, 0.5f);
    EXPECT_EQ(back.pathEndAction, 3);
    EXPECT_EQ(back.bboxLeft, 12);
    EXPECT_EQ(Object_Data(1)->instances.count, 2);
    VMValue out{};
    back.variables->Get(v, ARRAY_WHOLE, &out);
    EXPECT_EQ(out.real, 7.0);

    // A deactivated record does not join its object's lists; a record cut
    // short is refused.
    i.deactivated = true;
    IBuffer& second = *new Buffer_Standard(64, eBufferKind_Grow, 1);
    ASSERT_TRUE(i.Serialise(&second));
    int size = second.Seek(1, 0);
    second.Seek(0, 0);
    CInstance off;
    ASSERT_TRUE(off.Deserialise(&second, true));
    EXPECT_TRUE(off.deactivated);
    EXPECT_EQ(off.listNodes, nullptr);
    IBuffer& cut = *new Buffer_Standard(size / 2, eBufferKind_Fixed, 1);
    second.Seek(0, 0);
    VMValue byte{};
    for (int k = 0; k < size / 2; ++k) {
        second.Read(eBufferType_U8, &byte);
        cut.Write(eBufferType_U8, &byte);
    }
    cut.Seek(0, 0);
    CInstance shortRecord;
    EXPECT_FALSE(shortRecord.Deserialise(&cut, true));
    for (IBuffer* b : {&buffer, &second, &cut}) IBuffer::Destroy(b);
}

}  // namespace
}  // namespace gametest
