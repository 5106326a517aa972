// What the interpreter needs of the game world and the platform.
//
// The interpreter knows an instance only by its pointer (CInstance, declared
// here and defined by the game model). Everything else it needs of the game
// comes through IWorld: an instance's variables, the instances a target names
// (for reads, writes and with-statements), scripts, the names its reports
// quote, extension functions, clearing the input and aborting the game. The
// game model's world is the default (World_SetDefault, Engine_Wire); tests
// install their own (World_Set). Until then the world answers "none".
//
// This header also holds the event context, which dispatch sets and the error
// report names the failing event with.
#pragma once

#include "Base/Types.h"
#include "Code/Code_State.h"

class CCode;
class CInstance;
class CVariableList;
struct VMValue;

// The event context is g_Code.eventContext (Code_State.h).

// A growable list of instances (managed block), kept for reuse.
struct VMInstanceList {
    CInstance** items = nullptr;
    int count = 0;
    int capacity = 0;

    VMInstanceList() = default;
    VMInstanceList(const VMInstanceList&) = delete;
    VMInstanceList& operator=(const VMInstanceList&) = delete;
    ~VMInstanceList();

    void Add(CInstance* instance)
    {
        if (count < capacity) items[count++] = instance;
        else AddGrowing(instance);
    }
    // Appends unless the list holds it from position `from` on.
    void AddOnce(CInstance* instance, int from = 0);
    bool Contains(const CInstance* instance, int from = 0) const;

private:
    // Add when the block is full: it grows first (the instance is dropped
    // when memory runs out).
    void AddGrowing(CInstance* instance);
};

class IWorld {
public:
    virtual ~IWorld() = default;

    // ---- Instances ----
    // The variable list of an instance (null for none). The interpreter asks
    // once when an instance becomes self or other and keeps the answer while
    // it stays: the list lives as long as the instance.
    virtual CVariableList* InstanceVariables(CInstance* instance) = 0;
    // The instance a read of target reaches (an object index, an instance id
    // or all), or null.
    virtual CInstance* ReadTarget(int target) = 0;
    // The instances a write to target reaches, added to out.
    virtual void WriteTargets(int target, VMInstanceList* out) = 0;
    // The instances a with-statement over target visits, added to out in the
    // order they run.
    virtual void WithTargets(int target, VMInstanceList* out) = 0;

    // ---- Scripts ----
    // A script's code object (null when it has none) and name; false when
    // there is no such script.
    virtual bool Script(int index, CCode** code, const char** name) = 0;
    // The lowest index of a script of that name, -1 when none.
    virtual int ScriptFind(const char* name) = 0;
    // True when every change of which code object or name a script index
    // has calls World_ScriptsChanged: the interpreter may then keep Script's
    // answers until that call.
    virtual bool AnnouncesScriptChanges() { return false; }

    // ---- Names the reports quote ----
    virtual const char* ObjectName(int index) = 0;
    virtual const char* EventName(int type, int subEvent) = 0;
    virtual const char* TimeLineName(int index) = 0;

    // ---- Extension functions (ids from 0) ----
    // By name (-1 when none), declared argument count (-100 when unknown),
    // and the call (false, result untouched, for an id it cannot call).
    virtual int ExtensionFind(const char* name) = 0;
    virtual int ExtensionArgCount(int id) = 0;
    virtual bool ExtensionCall(int id, int argc, VMValue* args, VMValue* result) = 0;

    // ---- Errors ----
    // Clears the input state (after an error box).
    virtual void ClearInput() = 0;
    // An error aborts the game: it ends at the end of the frame, and the
    // platform's fatal-error hook runs.
    virtual void AbortGame() = 0;
};

// The installed world (never null). World_Set installs one; null puts the
// default back. World_SetDefault replaces the default (null: the empty
// world).
extern IWorld* g_worldInstalled;
inline IWorld* World_Get()
{
    return g_worldInstalled;
}
void World_Set(IWorld* world);
void World_SetDefault(IWorld* world);

// A world that announces script changes calls World_ScriptsChanged whenever
// a script index gets other code or another name, or none. The count
// changes then and whenever another world is installed.
extern u32 g_worldScriptsVersion;
inline u32 World_ScriptsVersion()
{
    return g_worldScriptsVersion;
}
void World_ScriptsChanged();

// The empty world: no instances, scripts or extension functions; names are
// "<undefined>"; clearing the input and aborting do nothing.
class CEmptyWorld : public IWorld {
public:
    CVariableList* InstanceVariables(CInstance*) override { return nullptr; }
    CInstance* ReadTarget(int) override { return nullptr; }
    void WriteTargets(int, VMInstanceList*) override {}
    void WithTargets(int, VMInstanceList*) override {}
    bool Script(int, CCode**, const char**) override { return false; }
    int ScriptFind(const char*) override { return -1; }
    const char* ObjectName(int) override { return "<undefined>"; }
    const char* EventName(int, int) override { return "<undefined>"; }
    const char* TimeLineName(int) override { return "<undefined>"; }
    int ExtensionFind(const char*) override { return -1; }
    int ExtensionArgCount(int) override { return -100; }
    bool ExtensionCall(int, int, VMValue*, VMValue*) override { return false; }
    void ClearInput() override {}
    void AbortGame() override {}
};
