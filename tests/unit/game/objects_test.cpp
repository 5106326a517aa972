// Objects: the OBJT reader over its format versions, handler lookup through
// parents and the collision fallback, the event lists and collision pairs,
// the object table and deleting an object with live instances.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Code/World.h"
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Runner/Runner_Form.h"
#include "support/VMHarness.h"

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

// The event lists and collision pairs as the handler lookup of each object
// gives them, one (object, event) at a time: the lists name, ascending, the
// objects whose lookup finds a handler for sub-events 0 up to the type's
// last listed one; the pairs come from every (i, j) whose collision lookup
// finds one, an unordered pair once.
std::string ListsByLookup()
{
    struct Listed {
        int type, last;
    };
    static const Listed kListed[] = {{EVENT_CREATE, 0},      {EVENT_DESTROY, 0}, {EVENT_ALARM, 12},    {EVENT_STEP, 16},
                                     {EVENT_COLLISION, -1},  {EVENT_KEYBOARD, 128}, {EVENT_MOUSE, 128}, {EVENT_OTHER, 128},
                                     {EVENT_DRAW, 0},        {EVENT_KEYPRESS, 128}, {EVENT_KEYRELEASE, 128}};
    std::string s;
    for (const Listed& l : kListed) {
        for (int sub = 0; sub <= l.last; ++sub) {
            std::string items;
            for (int i = 0; i < Object_Count(); ++i)
                if (Object_Exists(i) && Object_Data(i)->GetEventRecursive(l.type, sub) != nullptr)
                    items.append(" ").append(std::to_string(i));
            if (!items.empty()) s += std::to_string(l.type) + "," + std::to_string(sub) + ":" + items + "\n";
        }
    }
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < Object_Count(); ++i) {
        if (!Object_Exists(i)) continue;
        for (int j = 0; j < Object_Count(); ++j) {
            if (Object_Data(i)->GetEventRecursive(EVENT_COLLISION, j) == nullptr) continue;
            std::pair<int, int> ordered{std::min(i, j), std::max(i, j)};
            if (std::find(pairs.begin(), pairs.end(), ordered) == pairs.end()) pairs.push_back({i, j});
        }
    }
    s += "pairs:";
    for (auto [i, j] : pairs) s.append(" ").append(std::to_string(i)).append(",").append(std::to_string(j));
    return s + "\n";
}

// The lists and pairs the table holds, in the same form.
std::string ListsBuilt()
{
    std::string s;
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        for (int sub = 0; sub < EVENT_LIST_SUBS; ++sub) {
            std::string items;
            for (int k = 0; k < Object_EventListCount(type, sub); ++k)
                items.append(" ").append(std::to_string(Object_EventList(type, sub)[k]));
            if (!items.empty()) s += std::to_string(type) + "," + std::to_string(sub) + ":" + items + "\n";
        }
    }
    s += "pairs:";
    for (int k = 0; k < Object_CollisionPairCount(); ++k) {
        const CollisionPair& p = Object_CollisionPairs()[k];
        EXPECT_EQ(p.firstObject, Object_Data(p.first));
        EXPECT_EQ(p.secondObject, Object_Data(p.second));
        s.append(" ").append(std::to_string(p.first)).append(",").append(std::to_string(p.second));
    }
    return s + "\n";
}

// An event that counts as present (present false: one without code).
void GiveEvent(CObject* o, int type, int sub, bool present = true)
{
    ASSERT_TRUE(o->EnsureEventSlot(type, sub));
    CEvent*& e = o->events[type].events[sub];
    if (e == nullptr) e = new CEvent;
    e->text = present ? "" : nullptr;
}

// Families made by a small generator: objects at scattered indices entered in
// a shuffled order (some indices left empty), parents anywhere (later
// objects, empty indices, indices past the table, loops), and events of
// every type, some past the listed sub-events, some without code, collisions
// with objects, ancestors, empty indices and indices past the table.
TEST_F(ObjectTest, EventListsAgreeWithTheHandlerLookup)
{
    struct Family {
        const char* what;
        unsigned seed;
        int objects;
        int chainFrom;  // objects from here on each parent the next (-1: none)
        int ring;       // three objects from here parent each other in a ring, each with a collision (-1: none)
    } families[] = {
        {"scattered parents", 1, 40, -1, -1},
        {"scattered parents, more events", 7, 48, -1, -1},
        {"a deep chain under scattered objects", 3, 60, 12, -1},
        {"one chain", 5, 40, 0, -1},
        {"a ring with collisions", 11, 30, -1, 4},
    };
    for (const Family& fam : families) {
        unsigned state = fam.seed;
        auto next = [&](int n) {
            state = state * 1103515245u + 12345u;
            return (int)((state >> 8) % (unsigned)n);
        };
        std::vector<int> order;
        auto inRing = [&](int i) { return fam.ring >= 0 && i >= fam.ring && i < fam.ring + 3; };
        for (int i = 0; i < fam.objects; ++i)
            if (next(8) != 0 || inRing(i)) order.push_back(i);
        for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[(size_t)next((int)k)]);
        for (int i : order) {
            auto* o = new CObject(i);
            if (inRing(i)) {
                o->parentIndex = fam.ring + (i - fam.ring + 1) % 3;
                GiveEvent(o, EVENT_COLLISION, (i * 7) % fam.objects);
            } else if (fam.chainFrom >= 0 && i > fam.chainFrom) o->parentIndex = i - 1;
            else if (next(3) != 0) o->parentIndex = next(fam.objects + 4);
            int events = next(4);
            for (int e = 0; e < events; ++e) {
                int type = next(EVENT_TYPE_COUNT - 1);
                int sub = type == EVENT_COLLISION ? next(fam.objects + 3) : next(3) == 0 ? next(140) : next(3);
                GiveEvent(o, type, sub, next(6) != 0);
            }
            ASSERT_TRUE(Object_Insert(o));
        }
        Object_LinkParents();
        Object_PrepareEventLists();
        EXPECT_EQ(ListsBuilt(), ListsByLookup()) << fam.what;
        TearDown();
        SetUp();
    }
}

// The lists follow the parents when they change: a child entered before its
// parent, a collision handler of a grandparent for another family, then a
// parent set, cleared and deleted at run time.
TEST_F(ObjectTest, EventListsFollowParentsChangedAtRunTime)
{
    std::string log;
    ASSERT_TRUE(Load(R"({
      "objects": {
        "obj_kid": {"parent": "obj_mid"},
        "obj_mid": {"parent": "obj_top", "events": {"step": ""}},
        "obj_top": {"events": {"create": "", "collision:obj_prey": ""}},
        "obj_prey": {"events": {"alarm3": ""}},
        "obj_preykid": {"parent": "obj_prey"},
        "obj_lone": {"events": {"collision:obj_lone": "", "draw": ""}}
      },
      "rooms": {"rm": {}}
    })",
                     twpack::CodeMode::Compiled, &log))
        << log;
    Object_PrepareEventLists();
    EXPECT_EQ(ListsBuilt(), ListsByLookup());
    EXPECT_EQ(Object_EventListCount(EVENT_CREATE, EVENT_SUB_NONE), 3);
    for (const char* code : {"object_set_parent(obj_lone, obj_kid)", "object_set_parent(obj_prey, obj_lone)",
                             "object_set_parent(obj_mid, -1)", "object_delete(obj_kid)"}) {
        Capture([&] { VMHarness::EvalText(code, true); });
        Object_ApplyPendingDeletes();
        EXPECT_EQ(ListsBuilt(), ListsByLookup()) << code;
    }
    EXPECT_FALSE(Object_Exists(0));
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
    // Names entered, changed or deleted since the last lookup are found as
    // they are now.
    EXPECT_EQ(Object_Find("__newobject701"), 701);
    auto* fresh = new CObject(3);
    fresh->SetName("fresh");
    EXPECT_EQ(Object_Find("fresh"), -1);  // named, not yet entered
    ASSERT_TRUE(Object_Insert(fresh));
    EXPECT_EQ(Object_Find("fresh"), 3);
    late->SetName("renamed");
    EXPECT_EQ(Object_Find("dup"), -1);
    EXPECT_EQ(Object_Find("renamed"), 700);
    EXPECT_TRUE(Object_Delete(700));
    EXPECT_EQ(Object_Find("renamed"), -1);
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
        {"an object its own parent", [](std::vector<uint8_t>& d, u32 objt) { SetWord(d, Record(d, objt, 2) + 24, 2); }},
        {"a chain that runs into a loop below its start",
         [](std::vector<uint8_t>& d, u32 objt) {
             SetWord(d, Record(d, objt, 0) + 24, 1);
             SetWord(d, Record(d, objt, 1) + 24, 2);
             SetWord(d, Record(d, objt, 2) + 24, 1);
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
