/*
 * Connects the interpreter's IWorld requests to the running game's tables. Instance targets are
 * resolved against the current room's active list, each object's instance list, and the two
 * deferred queues in g_Object. Scripts, names, extensions, input clearing and aborting are
 * forwarded to their own modules. Local helpers collect matching instances into a VMInstanceList.
 * They skip instances that are not usable, and those whose own object index differs from the one
 * asked for.
 */
#include "Run/Run_World.h"

#include "Code/VMOpcodes.h"
#include "Extension/Extension_Main.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// The single world object. GameWorld hands out its address, which stays valid for the whole run
// because the object has static storage.
CGameWorld g_gameWorld;

// The first usable instance of the queue whose object is objectIndex.
CInstance* FirstQueued(const InstanceQueue& queue, int objectIndex)
{
    // The queue is scanned from its first entry, so the earliest queued match wins; an empty queue
    // gives null.
    for (int i = 0; i < queue.count; ++i) {
        CInstance* inst = queue.items[i];
        if (inst->IsUsable() && inst->objectIndex == objectIndex) return inst;
    }
    return nullptr;
}

// The usable instances of the queue whose object is objectIndex, added once
// (from position `from` of out on).
void AddQueued(const InstanceQueue& queue, int objectIndex, VMInstanceList* out, int from)
{
    for (int i = 0; i < queue.count; ++i) {
        CInstance* inst = queue.items[i];
        // AddOnce is given from, so only entries this call has already added are checked for
        // duplicates; entries before from, left by earlier calls, are not compared.
        if (inst->IsUsable() && inst->objectIndex == objectIndex) out->AddOnce(inst, from);
    }
}

void AddUsableOfRoom(VMInstanceList* out)
{
    // With no current room, nothing is added.
    if (g_Room.current == nullptr) return;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
        if (inst->IsUsable()) out->Add(inst);
}

void AddUsableOfObject(int objectIndex, VMInstanceList* out)
{
    CObject* object = Object_Data(objectIndex);
    if (object == nullptr) return;
    for (ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next) {
        CInstance* inst = node->instance;
        // Only instances whose own object index is objectIndex are added; entries in the list with
        // another object index are skipped.
        if (inst->IsUsable() && inst->objectIndex == objectIndex) out->Add(inst);
    }
}

}  // namespace

CGameWorld* GameWorld()
{
    return &g_gameWorld;
}

CVariableList* CGameWorld::InstanceVariables(CInstance* instance)
{
    return instance != nullptr ? instance->variables : nullptr;
}

CInstance* CGameWorld::ReadTarget(int target)
{
    // The all target is tested before the id range and the object range.
    if (target == VMTARGET_ALL) {
        for (CInstance* inst = g_Room.current != nullptr ? g_Room.current->activeHead : nullptr; inst != nullptr;
             inst = inst->next)
            if (inst->IsUsable()) return inst;
        return nullptr;
    }
    if (target >= VMTARGET_INSTANCE_BASE) {
        CInstance* inst = Instance_Find(target);
        // An id only has to be not deleted here; it does not need to pass IsUsable.
        return inst != nullptr && !inst->deleted ? inst : nullptr;
    }
    // Any other negative target names nothing.
    if (target < 0) return nullptr;
    if (CObject* object = Object_Data(target); object != nullptr) {
        for (ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next) {
            CInstance* inst = node->instance;
            if (inst->IsUsable() && inst->objectIndex == target) return inst;
        }
    }
    // When the object's own list has no match, the depth-change queue is searched before the
    // activation queue.
    CInstance* inst = FirstQueued(g_Object.pendingDepthChanges, target);
    if (inst == nullptr) inst = FirstQueued(g_Object.pendingActivations, target);
    return inst;
}

void CGameWorld::WriteTargets(int target, VMInstanceList* out)
{
    // from marks where this call's additions start. The queue walk then skips an instance the
    // object list already added, e.g. one that is both listed under its object and waiting for a
    // depth change.
    int from = out->count;
    if (target == VMTARGET_ALL) {
        AddUsableOfRoom(out);
    } else if (target >= VMTARGET_INSTANCE_BASE) {
        CInstance* inst = Instance_Find(target);
        // As in ReadTarget, only the deleted mark is checked, not IsUsable.
        if (inst != nullptr && !inst->deleted) out->Add(inst);
    } else if (target >= 0) {
        AddUsableOfObject(target, out);
        AddQueued(g_Object.pendingDepthChanges, target, out, from);
    }
}

void CGameWorld::WithTargets(int target, VMInstanceList* out)
{
    int from = out->count;
    if (target == VMTARGET_ALL) {
        AddUsableOfRoom(out);
    } else if (target >= VMTARGET_INSTANCE_BASE) {
        CInstance* inst = Instance_Find(target);
        if (inst != nullptr && inst->IsUsable()) out->Add(inst);
    } else if (target >= 0) {
        AddUsableOfObject(target, out);
        AddQueued(g_Object.pendingDepthChanges, target, out, from);
        // Only with-statements also reach instances still waiting for activation.
        AddQueued(g_Object.pendingActivations, target, out, from);
    }
}

bool CGameWorld::Script(int index, CCode** code, const char** name)
{
    CScript* script = Script_Data(index);
    // For an unknown index the result is false, and *code and *name are left unchanged.
    if (script == nullptr) return false;
    *code = script->GetCode();
    *name = script->name;
    return true;
}

int CGameWorld::ScriptFind(const char* name)
{
    return Script_Find(name);
}

const char* CGameWorld::ObjectName(int index)
{
    return Object_Name(index);
}

const char* CGameWorld::EventName(int type, int subEvent)
{
    return Event_Name(type, subEvent);
}

const char* CGameWorld::TimeLineName(int index)
{
    return TimeLine_Name(index);
}

int CGameWorld::ExtensionFind(const char* name)
{
    return Extension_FindFunction(name);
}

int CGameWorld::ExtensionArgCount(int id)
{
    return Extension_GetArgCount(id);
}

bool CGameWorld::ExtensionCall(int id, int argc, VMValue* args, VMValue* result)
{
    return Extension_Call(id, argc, args, result);
}

void CGameWorld::ClearInput()
{
    IO_Clear();
}

void CGameWorld::AbortGame()
{
    NewRoomCode = ROOM_CODE_ABORT;
}
