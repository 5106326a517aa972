// What the interpreter needs of the game world and the platform.
//
// The game model is reached directly: instances (Object/Instance_Class.h:
// CInstance, the instance id map, the deferred-change queues), objects and
// their instance lists (Object/Object_Main.h), the current room's active list
// (Room/Room_Main.h), scripts (Script/Script_Main.h) and the names of
// objects, events and timelines. This header holds the event context and the
// pending room-change code, and IWorld: the services of other areas
// (extension functions, the input state, the platform's fatal-error hook),
// installed with World_Set (the default answers "none", clears the input
// state and has no hook).
#pragma once

#include "Base/Types.h"
#include "Object/Instance_Class.h"

struct VMValue;

// The four event-context globals that every dispatch saves, sets and
// restores; the error report names the failing event with them.
struct EventContext {
    int objectIndex = -1;
    int eventType = 0;     // 100000: a timeline moment
    int subEvent = 0;      // the moment's step for a timeline
    int actionNumber = 0;
};
extern EventContext g_EventContext;

// The pending room-change code: -1 none, a room index, -100 end, -200
// restart, -300 load, -400 abort.
extern int NewRoomCode;

class IWorld {
public:
    virtual ~IWorld() = default;

    // Extension functions (ids from 0): by name (-1 when none), declared
    // argument count (-100 when unknown), and the call (false, result
    // untouched, for an id it cannot call).
    virtual int ExtensionFind(const char* name) = 0;
    virtual int ExtensionArgCount(int id) = 0;
    virtual bool ExtensionCall(int id, int argc, VMValue* args, VMValue* result) = 0;

    // Clears the input state (after an error box) and the platform hook run
    // when an error aborts the game.
    virtual void ClearInput() = 0;
    virtual void OnFatalError() = 0;
};

// The installed world (never null) and its replacement; null restores the
// default.
IWorld* World_Get();
void World_Set(IWorld* world);

// The default: no extension functions, the input module's IO_Clear, no hook.
class CEmptyWorld : public IWorld {
public:
    int ExtensionFind(const char*) override { return -1; }
    int ExtensionArgCount(int) override { return -100; }
    bool ExtensionCall(int, int, VMValue*, VMValue*) override { return false; }
    void ClearInput() override;
    void OnFatalError() override {}
};
