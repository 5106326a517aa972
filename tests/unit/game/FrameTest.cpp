/*
 * Main-loop fixture on top of GameTest: SetUp registers three test built-ins and clears headless
 * so a started game keeps running past a room's creation code. Start loads a packed game and runs
 * StartGame with the console captured; Steps repeats DoAStep followed by Run_ActOnRoomCode. Find
 * and ActiveOrder walk the current room's active list from activeHead along next.
 */
#include "FrameTest.h"

#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Support/Support_Async.h"

namespace gametest {
namespace {

void T_Destroy(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self != nullptr) self->deleted = true;
}

void T_Depth(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) self->SetDepth((float)Arg_GetReal(args, 0));
}

void T_SetX(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) self->SetPosition((float)Arg_GetReal(args, 0), self->y);
}

}  // namespace

void RegisterFrameTestBuiltins()
{
    int id;
    // Registration happens once per process; later fixtures find test_destroy and return.
    if (Builtin_Find("test_destroy", &id)) return;
    Builtin_Register("test_destroy", T_Destroy, 0);
    Builtin_Register("test_depth", T_Depth, 1);
    Builtin_Register("test_set_x", T_SetX, 1);
}

void FrameTest::SetUp()
{
    GameTest::SetUp();
    RegisterFrameTestBuiltins();
    // "-headless" would end the run after a room's creation code.
    g_Code.headless = false;
    g_Run.gameRunning = true;
    AsyncRequest_Reset();
}

void FrameTest::TearDown()
{
    // Run and byte-buffer state is cleared before GameTest's own teardown.
    Run_Reset();
    Buffer_Reset();
    AsyncRequest_Reset();
    GameTest::TearDown();
}

std::string FrameTest::Start(const std::string& json, twpack::CodeMode mode)
{
    std::string log;
    bool loaded = Load(json, mode, &log);
    EXPECT_TRUE(loaded) << log;
    if (!loaded) return log;
    return Capture([] { StartGame(); });
}

std::string FrameTest::Steps(int n)
{
    return Capture([n] {
        for (int i = 0; i < n; ++i) {
            DoAStep();
            Run_ActOnRoomCode();
        }
    });
}

CInstance* FrameTest::Find(const char* object)
{
    int index = Object_Find(object);
    // No current room yields null rather than a walk.
    for (CInstance* i = g_Room.current != nullptr ? g_Room.current->activeHead : nullptr; i != nullptr; i = i->next)
        if (i->objectIndex == index) return i;
    return nullptr;
}

std::string FrameTest::ActiveOrder()
{
    std::string s;
    // Needs a current room; each x is truncated to an int.
    for (CInstance* i = g_Room.current->activeHead; i != nullptr; i = i->next) s += std::to_string((int)i->x) + " ";
    return s;
}

}  // namespace gametest
