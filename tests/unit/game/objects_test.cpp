// Objects: the OBJT reader over its format versions, handler lookup through
// parents and the collision fallback, the event lists and collision pairs,
// the object table and deleting an object with live instances.
#include <cstring>
#include <string>

#include "Code/World.h"
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Runner/Runner_Form.h"

namespace gametest {
namespace {

constexpr const char* kFamily = R"({
  "objects": {
    "obj_p": {"events": {"create": "show_debug_message(\"p create\");", "collision:obj_q": "show_debug_message(\"p hits q\");"}},
    "obj_c": {"parent": "obj_p", "events": {"collision:obj_r": "", "step": ""}},
    "obj_q": {"events": {"collision:obj_q": ""}},
    "obj_qchild": {"parent": "obj_q"},
    "obj_r": {},
    "obj_x": {"events": {"collision:obj_q": "", "collision:obj_qchild": ""}}
  },
  "rooms": {"rm": {"instances": [{"object": "obj_p"}, {"object": "obj_c"}, {"object": "obj_c"}]}}
})";

class ObjectTest : public GameTest {
protected:
    // Packs json, lets patch change the file, then loads it.
    template <typename Patch>
    bool LoadPatched(const std::string& json, int headerVersion, Patch patch, std::string* log)
    {
        twpack::Game game;
        std::vector<twpack::Diagnostic> errors;
        EXPECT_TRUE(twpack::ReadManifest(json, ".", "game.json", &game, &errors));
        if (headerVersion > 0) game.headerVersion = headerVersion;
        twpack::PackSettings settings;
        twpack::PackOutput out;
        EXPECT_TRUE(twpack::PackGame(game, settings, &out, &errors));
        u32 objt = 0;
        for (const auto& c : out.chunks)
            if (c.tag == "OBJT") objt = c.offset + 8;
        patch(out.data, objt);
        u8* data = (u8*)MEM_ALLOC(out.data.size() + 1);
        std::memcpy(data, out.data.data(), out.data.size());
        testing::internal::CaptureStdout();
        Code_Load(data, (u32)out.data.size());
        bool ok = LoadGameData() && Object_PrepareAll();
        *log = testing::internal::GetCapturedStdout();
        return ok;
    }

    static u32 Word(const std::vector<uint8_t>& d, u32 at)
    {
        u32 w;
        std::memcpy(&w, &d[at], 4);
        return w;
    }
    static void SetWord(std::vector<uint8_t>& d, u32 at, u32 w) { std::memcpy(&d[at], &w, 4); }
    // The file offset of object i's record.
    static u32 Record(const std::vector<uint8_t>& d, u32 objt, int i) { return Word(d, objt + 4 + 4 * (u32)i); }
};

TEST_F(ObjectTest, HandlersThroughParentsAndTheCollisionFallback)
{
    std::string log;
    ASSERT_TRUE(Load(kFamily, twpack::CodeMode::Source, &log)) << log;
    CObject* p = Object_Data(0);
    CObject* c = Object_Data(1);
    CObject* x = Object_Data(5);
    int holder = -1;
    EXPECT_EQ(c->GetEventRecursive(EVENT_CREATE, EVENT_SUB_NONE, &holder), p->GetEvent(EVENT_CREATE, EVENT_SUB_NONE));
    EXPECT_EQ(holder, 0);
    // A handler for obj_q catches collisions with its child...
    EXPECT_EQ(c->GetEventRecursive(EVENT_COLLISION, 3, &holder), p->GetEvent(EVENT_COLLISION, 2));
    EXPECT_EQ(holder, 0);
    EXPECT_FALSE(p->HasEvent(EVENT_COLLISION, 3));  // no fallback there
    // ...unless the object has one for the child itself.
    EXPECT_EQ(x->GetEventRecursive(EVENT_COLLISION, 3), x->GetEvent(EVENT_COLLISION, 3));
    EXPECT_NE(x->GetEvent(EVENT_COLLISION, 3), x->GetEvent(EVENT_COLLISION, 2));
    EXPECT_EQ(c->GetEventRecursive(EVENT_DRAW, DRAW_NORMAL, &holder), nullptr);
    EXPECT_EQ(holder, 1);
    EXPECT_TRUE(c->IsDescendantOf(0));
    EXPECT_FALSE(c->IsDescendantOf(1));
    EXPECT_FALSE(p->IsDescendantOf(1));

    // A parent index naming no object: no link, and the lookup stops there.
    c->parentIndex = 99;
    c->parent = nullptr;
    Object_LinkParents();
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->GetEventRecursive(EVENT_CREATE, EVENT_SUB_NONE), nullptr);
    EXPECT_FALSE(c->IsDescendantOf(99));

    // Arguments outside the event table are a fatal error.
    std::string out = Capture([&] { EXPECT_EQ(c->GetEvent(EVENT_TYPE_COUNT, EVENT_SUB_NONE), nullptr); });
    EXPECT_NE(out.find("\n\n\nInvalid event argument\n"), std::string::npos) << out;
}

TEST_F(ObjectTest, EventListsAndCollisionPairs)
{
    std::string log;
    ASSERT_TRUE(Load(kFamily, twpack::CodeMode::Compiled, &log)) << log;
    Object_PrepareEventLists();
    auto list = [](int type, int sub) {
        std::string s;
        for (int i = 0; i < Object_EventListCount(type, sub); ++i) s += std::to_string(Object_EventList(type, sub)[i]) + " ";
        return s;
    };
    EXPECT_EQ(list(EVENT_CREATE, EVENT_SUB_NONE), "0 1 ");
    EXPECT_EQ(list(EVENT_STEP, STEP_NORMAL), "1 ");
    EXPECT_EQ(list(EVENT_COLLISION, 2), "");  // collisions go by pairs
    std::string pairs;
    for (int k = 0; k < Object_CollisionPairCount(); ++k) {
        const CollisionPair& pr = Object_CollisionPairs()[k];
        EXPECT_EQ(pr.firstObject, Object_Data(pr.first));
        EXPECT_EQ(pr.secondObject, Object_Data(pr.second));
        pairs += std::to_string(pr.first) + "," + std::to_string(pr.second) + " ";
    }
    EXPECT_EQ(pairs, "0,2 0,3 1,2 1,3 1,4 2,2 2,3 3,3 5,2 5,3 ");
}

TEST_F(ObjectTest, DeletingAnObjectWithLiveInstances)
{
    std::string log;
    ASSERT_TRUE(Load(kFamily, twpack::CodeMode::Source, &log)) << log;
    Capture([&] { StartFirstRoom(); });
    CInstance* ofP = g_Room.current->activeHead;
    ASSERT_EQ(ofP->objectIndex, 0);
    g_Object.pendingObjectChanges.AddOnce(ofP);
    EXPECT_TRUE(Object_Delete(0));
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_STREQ(Object_Name(0), "<undefined>");
    EXPECT_EQ(ofP->object, nullptr);
    EXPECT_EQ(ofP->listNodes, nullptr);
    EXPECT_EQ(Object_Data(1)->parent, nullptr);
    EXPECT_EQ(Object_Data(1)->instances.count, 2);
    // The lists no longer name it, nor its child, whose Create came from it.
    EXPECT_EQ(Object_EventListCount(EVENT_CREATE, EVENT_SUB_NONE), 0);
    EXPECT_EQ(Capture([&] {
                  PerformEventAll(EVENT_CREATE, EVENT_SUB_NONE);
                  ofP->ApplyObjectChange();
              }),
              "");
    EXPECT_TRUE(Object_Delete(0));  // an absent index changes nothing
}

TEST_F(ObjectTest, TableOrderNamesAndAdditions)
{
    auto* late = new CObject(700);
    late->SetName("dup");
    auto* early = new CObject(188);
    early->SetName("dup");
    ASSERT_TRUE(Object_Insert(late));
    ASSERT_TRUE(Object_Insert(early));
    auto* taken = new CObject(188);
    EXPECT_FALSE(Object_Insert(taken));  // a taken index is refused
    delete taken;
    EXPECT_EQ(Object_Find("dup"), 700);  // both in bucket 188: the one entered first
    EXPECT_EQ(Object_Find("none"), -1);
    EXPECT_EQ(Object_Count(), 701);
    EXPECT_EQ(Object_Add(), 701);
    EXPECT_STREQ(Object_Name(701), "__newobject701");
    EXPECT_STREQ(Object_Name(5), "<undefined>");
    early->SetName("");
    EXPECT_EQ(early->name, nullptr);
}

TEST_F(ObjectTest, RecordLayoutsOfEachFormatVersion)
{
    const char* json = R"({"objects": {
        "obj_a": {"sprite": 4, "solid": true, "depth": -7, "persistent": true, "mask": 2, "visible": false,
                  "events": {"alarm3": "", "keypress:A": "", "draw": ""}},
        "obj_b": {"parent": "obj_a"}}, "rooms": {"rm": {}}})";
    for (int version : {5, 8, 9, 14}) {
        std::string log;
        ASSERT_TRUE(LoadPatched(json, version, [](std::vector<uint8_t>&, u32) {}, &log)) << version << log;
        CObject* a = Object_Data(0);
        EXPECT_EQ(a->spriteIndex, 4) << version;
        EXPECT_EQ(a->depth, -7);
        EXPECT_EQ(a->maskIndex, 2);
        EXPECT_TRUE(a->IsSolid());
        EXPECT_TRUE(a->IsPersistent());
        EXPECT_FALSE(a->IsVisible());
        EXPECT_EQ(Object_Data(1)->parent, a);
        EXPECT_EQ(a->physics.shape, version >= 6 ? 1 : 0) << version;
        EXPECT_FLOAT_EQ(a->physics.friction, 0.2f);
        EXPECT_NE(a->GetEvent(EVENT_ALARM, 3), nullptr) << version;
        EXPECT_NE(a->GetEvent(EVENT_KEYPRESS, 65), nullptr) << version;
        EXPECT_NE(a->GetEvent(EVENT_DRAW, DRAW_NORMAL), nullptr) << version;
        EXPECT_EQ(a->events[EVENT_KEYPRESS].count, 66);
        TearDown();
        SetUp();
    }
}

TEST_F(ObjectTest, MalformedAndMarkedRecords)
{
    const char* json = R"({"objects": {"obj_a": {"events": {"create": ""}}, "obj_b": {}, "obj_c": {"sprite": 3}},
                           "rooms": {"rm": {}}})";
    std::string log;
    // Bit 31 of a sprite word is a marker when bits 28-30 are clear.
    ASSERT_TRUE(LoadPatched(json, 0,
                            [](std::vector<uint8_t>& d, u32 objt) {
                                SetWord(d, Record(d, objt, 0) + 4, 0x80000003u);
                                SetWord(d, Record(d, objt, 1) + 4, 0xFFFFFFFFu);
                                SetWord(d, objt + 8, 0);  // no object 1
                            },
                            &log))
        << log;
    EXPECT_EQ(Object_Data(0)->spriteIndex, 3);
    EXPECT_TRUE(g_Object.spriteMarker);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(Object_Data(2)->spriteIndex, 3);
    EXPECT_EQ(Object_Count(), 3);
    TearDown();
    SetUp();

    struct Bad {
        const char* what;
        void (*patch)(std::vector<uint8_t>&, u32);
    } bad[] = {
        {"parents in a loop",
         [](std::vector<uint8_t>& d, u32 objt) {
             SetWord(d, Record(d, objt, 0) + 24, 1);
             SetWord(d, Record(d, objt, 1) + 24, 0);
         }},
        {"13 event types", [](std::vector<uint8_t>& d, u32 objt) { SetWord(d, Record(d, objt, 0) + 4 * 20, 13); }},
        {"an event list at offset 0", [](std::vector<uint8_t>& d, u32 objt) { SetWord(d, Record(d, objt, 0) + 4 * 21, 0); }},
        {"a negative sub-event",
         [](std::vector<uint8_t>& d, u32 objt) {
             u32 list = Word(d, Record(d, objt, 0) + 4 * 21);
             SetWord(d, Word(d, list + 4), 0xFFFFFFFFu);
         }},
        {"a record past the end", [](std::vector<uint8_t>& d, u32 objt) { SetWord(d, objt + 4, (u32)d.size() - 8); }},
        {"more slots than the chunk holds", [](std::vector<uint8_t>& d, u32 objt) { SetWord(d, objt, 0x40000000u); }},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(LoadPatched(json, 0, b.patch, &log)) << b.what;
        EXPECT_NE(log.find("The OBJT chunk is malformed"), std::string::npos) << b.what << log;
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace gametest
