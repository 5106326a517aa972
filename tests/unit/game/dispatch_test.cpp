// Dispatch rules without a game file: what runs while a room change is
// pending, events without code, and the display names of events and keys.
#include <string>

#include "Code/Code.h"
#include "Code/Constants.h"
#include "Code/World.h"
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

// Fixture with two objects built by hand: obj_parent (0) and obj_child (1), whose parent is 0,
// plus an empty room made current. Handlers are placed on obj_parent, and instances of object 1
// run them through inheritance.
class DispatchTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        parent = new CObject(0);
        parent->SetName("obj_parent");
        child = new CObject(1);
        child->SetName("obj_child");
        // The parent is named by index, so linking runs only after both objects are inserted.
        child->parentIndex = 0;
        Object_Insert(parent);
        Object_Insert(child);
        Object_LinkParents();
        room = new CRoom;
        // Making the room current is what lets AddInstance and the dispatch calls find these
        // instances.
        g_Room.current = room;
    }

    // An event of object o printing text.
    void Handler(CObject* o, int type, int sub, const std::string& text)
    {
        std::string error;
        // The handler's whole code is one print of text, so captured output shows exactly which
        // handlers ran.
        CCode* code = VMHarness::Compile("show_debug_message(\"" + text + "\");", &error);
        ASSERT_NE(code, nullptr) << error;
        // The slot must exist before the direct write into events[type].events[sub]. A failed
        // assert returns from Handler before that write.
        ASSERT_TRUE(o->EnsureEventSlot(type, sub));
        auto* e = new CEvent;
        e->code = code;
        // Empty text with compiled code attached; here the code, not the text, makes the handler
        // count.
        e->text = "";
        o->events[type].events[sub] = e;
    }

    CObject* parent = nullptr;
    CObject* child = nullptr;
    CRoom* room = nullptr;
};

TEST_F(DispatchTest, APendingRoomChangeHoldsEventsBack)
{
    Handler(parent, EVENT_STEP, STEP_NORMAL, "step");
    Handler(parent, EVENT_DESTROY, EVENT_SUB_NONE, "destroy");
    Handler(parent, EVENT_CREATE, EVENT_SUB_NONE, "create");
    CInstance* plain = room->AddInstance(1, 0, 0);
    CInstance* kept = room->AddInstance(1, 0, 0);
    kept->persistent = true;

    // While a room change is pending, step handlers print nothing, whether called on one instance
    // or for all. With the room not persistent, destroy and create run for only one of the two
    // instances; once the room is persistent, both run them.
    NewRoomCode = 3;
    auto run = [&] {
        for (CInstance* i : {plain, kept})
            for (int type : {EVENT_STEP, EVENT_DESTROY, EVENT_CREATE})
                PerformEventOnInstance(i, i, type, type == EVENT_STEP ? STEP_NORMAL : EVENT_SUB_NONE);
        PerformEventAll(EVENT_STEP, STEP_NORMAL);
    };
    EXPECT_EQ(Capture(run), "destroy\ncreate\n");
    room->persistent = true;
    EXPECT_EQ(Capture(run), "destroy\ncreate\ndestroy\ncreate\n");
    // The networking and asynchronous events ignore the pending change.
    EXPECT_EQ(Capture([&] { PerformEventForObject(plain, plain, 1, EVENT_STEP, STEP_NORMAL); }), "step\n");
    // With the change cleared, the step pass reaches both instances.
    NewRoomCode = ROOM_CODE_NONE;
    EXPECT_EQ(Capture([&] { PerformEventAll(EVENT_STEP, STEP_NORMAL); }), "step\nstep\n");
    // An instance marked deleted or deactivated is skipped by the pass.
    plain->deleted = true;
    kept->deactivated = true;
    // One instance is deleted and the other deactivated, so the pass prints nothing.
    EXPECT_EQ(Capture([&] { PerformEventAll(EVENT_STEP, STEP_NORMAL); }), "");
    // The test requires only that a null instance returns without running anything.
    PerformEventOnInstance(nullptr, nullptr, EVENT_STEP, STEP_NORMAL);
}

TEST_F(DispatchTest, AnEventWithoutCodeCountsAsAbsent)
{
    Handler(parent, EVENT_OTHER, OTHER_USER0, "parent user 0");
    ASSERT_TRUE(child->EnsureEventSlot(EVENT_OTHER, OTHER_USER0));
    // A bare CEvent has neither text nor code, so GetEvent reports the slot as empty, and dispatch
    // falls through to the parent's handler.
    child->events[EVENT_OTHER].events[OTHER_USER0] = new CEvent;  // no text: no code
    CInstance* i = room->AddInstance(1, 0, 0);
    EXPECT_EQ(child->GetEvent(EVENT_OTHER, OTHER_USER0), nullptr);
    EXPECT_EQ(Capture([&] { PerformEventOnInstance(i, i, EVENT_OTHER, OTHER_USER0); }), "parent user 0\n");
    int holder;
    // holder receives the index of the object that owns the handler found: 0 for the parent, not
    // 1.
    EXPECT_NE(Event_FindHandler(1, EVENT_OTHER, OTHER_USER0, &holder), nullptr);
    EXPECT_EQ(holder, 0);
    // For object 7, which doesn't exist, no handler is found and holder is left as the asked
    // index.
    EXPECT_EQ(Event_FindHandler(7, EVENT_OTHER, OTHER_USER0, &holder), nullptr);
    EXPECT_EQ(holder, 7);
}

TEST_F(DispatchTest, EventAndKeyNames)
{
    // Short and long names per type and sub. Step names carry a leading space and the raw sub
    // number. Subs past a type's known range give "<unknown>", and types 11 and up give "<Unknown
    // Event>".
    struct Name {
        int type, sub;
        const char* shortName;
        const char* longName;
    } names[] = {
        {0, 0, "Create", "Create Event"},
        {1, 0, "Destroy", "Destroy Event"},
        {2, 7, "Alarm 7", "Alarm Event for alarm 7"},
        {3, 0, "Step", " Step Event0"},
        {3, 1, "BeginStep", " Step Event1"},
        {3, 2, "EndStep", " Step Event2"},
        {4, 1, "obj_child", "Collision Event with obj_child"},
        {5, 65, "A-key", "Keyboard Event for A-key Key"},
        {5, 1, "<any key>", "Keyboard Event for <any key> Key"},
        {6, 4, "Left Pressed", "Mouse Event for Left Pressed"},
        {6, 17, "Joystick 1 Right", "Mouse Event for Joystick 1 Right"},
        {6, 43, "Joystick 2 Button 8", "Mouse Event for Joystick 2 Button 8"},
        {6, 20, "<unknown>", "Mouse Event for <unknown>"},
        {6, 61, "Mouse Wheel Down", "Mouse Event for Mouse Wheel Down"},
        {7, 13, "User Defined 3", "Other Event: User Defined 3"},
        {7, 45, "Outside View 5", "Other Event: Outside View 5"},
        {7, 59, "<unknown>", "Other Event: <unknown>"},
        {7, 62, "HTTP", "Async Event: HTTP"},
        {7, 64, "<unknown>", "Async Event: <unknown>"},
        {7, 75, "System Event", "Async Event: System Event"},
        {8, 0, "Draw", "Draw Event"},
        {9, 32, "press <Space>", "Key Press Event for <Space> Key"},
        {10, 113, "release F2", "Key Release Event for F2 Key"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
        {100000, 5, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Name& n : names) {
        EXPECT_STREQ(Event_ShortName(n.type, n.sub), n.shortName) << n.type << "," << n.sub;
        EXPECT_STREQ(Event_Name(n.type, n.sub), n.longName) << n.type << "," << n.sub;
    }
    struct Key {
        int key;
        const char* name;
    } keys[] = {{0, "<no key>"},   {13, "<Enter>"},      {48, "0-key"},  {90, "Z-key"},  {96, "Keypad-0"},
                {105, "Keypad-9"}, {106, "Keypad *"},    {112, "F1"},    {123, "F12"},   {124, "<unknown>"},
                {2, "<unknown>"},  {46, "<Delete>"},     {111, "Keypad /"}};
    // Key names cover letters, digits, keypad and function keys. Codes outside those groups, such
    // as 2 and 124, read "<unknown>".
    for (const Key& k : keys) EXPECT_STREQ(Key_Name(k.key), k.name) << k.key;
}

TEST_F(DispatchTest, GameConstantsHoldTheEventAndButtonNumbers)
{
    // The values match the name table above: ev_user3 is 13, like "User Defined 3", and
    // ev_joystick2_button8 is 43, like its mouse row.
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"ev_other", 7},
        {"ev_keyrelease", 10},
        {"ev_user3", 13},
        {"ev_user15", 25},
        {"ev_joystick1_down", 19},
        {"ev_joystick1_button1", 21},
        {"ev_joystick2_button8", 43},
        {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_down", 61},
        {"ev_close_button", 30},
        {"ev_step_end", 2},
        {"ev_gui", 64},
        {"mb_any", -1},
        {"mb_middle", 3},
    };
    for (const auto& c : cases) {
        VMValue v{};
        ASSERT_TRUE(Constant_Resolve(c.name, &v)) << c.name;
        EXPECT_EQ(v.real, c.value) << c.name;
        // Each resolved value is freed before the next lookup reuses v.
        Value_Free(&v);
    }
}

TEST_F(DispatchTest, CompiledNamesOfEvents)
{
    auto* e = new CEvent;
    e->text = "x = 1;";
    e->code = CCode_FromSource(new CCode, e->text, false);
    ASSERT_TRUE(parent->EnsureEventSlot(EVENT_KEYPRESS, 32));
    parent->events[EVENT_KEYPRESS].events[32] = e;
    bool ok = false;
    // Preparation logs every object by index and names each event's code as Object.<object>.<short
    // event name with spaces turned to underscores>.0.
    std::string log = Capture([&] { ok = Object_PrepareAll(); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(log, "Preparing 2 objects:\n\tObjects 0: obj_parent\n\tObjects 1: obj_child\n");
    EXPECT_STREQ(e->code->name, "Object.obj_parent.press_<Space>.0");
    EXPECT_TRUE(CEvent_Compile(e));  // compiled code is not compiled again
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(DispatchTest, AsynchronousEventsReachEveryLiveInstanceOfTheAnsweringObjects)
{
    // One http handler on obj_parent, reached by an instance of object 0 and, through inheritance,
    // by two of object 1. Object 2 has no handler. One of the child instances is deactivated.
    Handler(parent, EVENT_OTHER, kAsyncEventHttp, "http");
    CObject* other = new CObject(2);
    Object_Insert(other);
    CInstance* a = room->AddInstance(0, 0, 0);
    room->AddInstance(1, 0, 0);
    CInstance* c = room->AddInstance(1, 0, 0);
    room->AddInstance(2, 0, 0);
    // The event lists are built after the instances are added, so the async pass can find the
    // answering objects.
    Object_PrepareEventLists();
    c->deactivated = true;
    NewRoomCode = 5;  // no hold on asynchronous events
    // The pending change does not hold this back. Two lines print, one for a and one for the
    // active child, and the deactivated instance is skipped.
    EXPECT_EQ(Capture([] { Event_PerformAsync(kAsyncEventHttp); }), "http\nhttp\n");
    a->deleted = true;
    // With a deleted, only the child prints.
    EXPECT_EQ(Capture([] { Event_PerformAsync(kAsyncEventHttp); }), "http\n");
    // No object has a dialog handler, so nothing prints.
    EXPECT_EQ(Capture([] { Event_PerformAsync(kAsyncEventDialog); }), "");
}

}  // namespace
}  // namespace gametest
