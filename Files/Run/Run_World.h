// The game model's world: what the interpreter reaches of the game through
// IWorld (Code/World.h). Start-up installs it as the default world.
#pragma once

#include "Code/World.h"

class CGameWorld : public IWorld {
public:
    // Instances: the current room's active list, the object instance lists
    // and the deferred queues.
    CVariableList* InstanceVariables(CInstance* instance) override;
    // A read of all takes the first usable instance of the room; of an id,
    // the instance unless it is marked deleted; of an object, the first
    // usable instance of the object itself, then of the depth and activation
    // queues.
    CInstance* ReadTarget(int target) override;
    // A write to all reaches every usable instance of the room; to an id,
    // the instance unless it is marked deleted; to an object, its usable
    // instances and those of the depth queue.
    void WriteTargets(int target, VMInstanceList* out) override;
    // A with-statement over all visits every usable instance of the room;
    // over an id, the instance when it is usable; over an object, its usable
    // instances and those of the depth and activation queues.
    void WithTargets(int target, VMInstanceList* out) override;

    bool Script(int index, CCode** code, const char** name) override;
    int ScriptFind(const char* name) override;
    // The script table (Script/Script_Main.h) announces its changes.
    bool AnnouncesScriptChanges() override { return true; }

    const char* ObjectName(int index) override;
    const char* EventName(int type, int subEvent) override;
    const char* TimeLineName(int index) override;

    // The extension layer's lookups and call (Extension/Extension_Main.h).
    int ExtensionFind(const char* name) override;
    int ExtensionArgCount(int id) override;
    bool ExtensionCall(int id, int argc, VMValue* args, VMValue* result) override;

    // The input state's IO_Clear.
    void ClearInput() override;
    // The pending room-change code becomes ROOM_CODE_ABORT; the platform's
    // fatal-error hook does nothing on this platform.
    void AbortGame() override;
};

// The one game world.
CGameWorld* GameWorld();
