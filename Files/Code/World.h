// What the interpreter needs of the game world, the scripts and the
// platform: the seam through which the game model (instances, objects, rooms,
// scripts, events) and the extension layer are reached.
//
// The game model owns CInstance and fills it in; the interpreter reads only
// the fields declared here. Everything else goes through IWorld, installed
// with World_Set (the default world has no instances, objects or scripts).
#pragma once

#include "Base/Types.h"

class CCode;
class CVariableList;
struct VMValue;

class CInstance {
public:
    CVariableList* variables = nullptr;  // the instance's own variables; may be null
    int id = 0;
    int objectIndex = -1;
    bool deleted = false;      // marked for removal at the end of the stage
    bool deactivated = false;

    bool IsUsable() const { return !deleted && !deactivated; }
};

// A run of instance pointers owned by the world, valid until the world
// changes (callers copy it before running code).
struct InstanceSpan {
    CInstance* const* items = nullptr;
    int count = 0;
};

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

    // The instance id map: the live instance with that id, or null.
    virtual CInstance* FindInstance(int id) = 0;
    virtual bool ObjectExists(int objectIndex) = 0;
    // The object's own instance list, in list order (empty when unknown).
    virtual InstanceSpan ObjectInstances(int objectIndex) = 0;
    // The current room's active instances, in list (depth) order.
    virtual InstanceSpan ActiveInstances() = 0;
    // The queue of instances awaiting a depth re-sort, and the queue of
    // instances awaiting activation (the deferred changes of a stage).
    virtual InstanceSpan DepthQueue() = 0;
    virtual InstanceSpan ActivationQueue() = 0;

    // Names for messages and the error report.
    virtual const char* ObjectName(int objectIndex) = 0;   // "<undefined>" when unknown
    virtual const char* EventName(int type, int subEvent) = 0;
    virtual const char* TimeLineName(int index) = 0;       // "<undefined>" when unknown

    // Scripts: the code object and name of script index; false when none.
    virtual bool Script(int index, CCode** code, const char** name) = 0;
    virtual int FindScript(const char* name) = 0;          // -1 when none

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
// empty default world.
IWorld* World_Get();
void World_Set(IWorld* world);

// The empty world: no instances, objects, scripts or extensions.
class CEmptyWorld : public IWorld {
public:
    CInstance* FindInstance(int) override { return nullptr; }
    bool ObjectExists(int) override { return false; }
    InstanceSpan ObjectInstances(int) override { return {}; }
    InstanceSpan ActiveInstances() override { return {}; }
    InstanceSpan DepthQueue() override { return {}; }
    InstanceSpan ActivationQueue() override { return {}; }
    const char* ObjectName(int) override { return "<undefined>"; }
    const char* EventName(int, int) override { return "<undefined>"; }
    const char* TimeLineName(int) override { return "<undefined>"; }
    bool Script(int, CCode**, const char**) override { return false; }
    int FindScript(const char*) override { return -1; }
    int ExtensionFind(const char*) override { return -1; }
    int ExtensionArgCount(int) override { return -100; }
    bool ExtensionCall(int, int, VMValue*, VMValue*) override { return false; }
    void ClearInput() override {}
    void OnFatalError() override {}
};
