/*
 * Builds a test world on the game model's global tables. Construction resets the object and script
 * tables and installs a fresh current room. Each instance enters the id map and either that room
 * or a detached list. Destruction undoes all of this. Extensions are kept locally, by id.
 */
#include "support/FakeWorld.h"

#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"

FakeWorld::FakeWorld()
{
    Object_Reset();
    Script_Reset();
    // AddInstance pre-increments the counter, so the first instance gets id 100001.
    g_Object.instanceIdCounter = 100000;
    room = new CRoom;
    g_Room.current = room;
}

FakeWorld::~FakeWorld()
{
    // The global is cleared only if a test has not already installed another room.
    if (g_Room.current == room) g_Room.current = nullptr;
    delete room;
    // Detached instances belong to no room, so they are unmapped and deleted here.
    for (CInstance* inst : m_Detached) {
        g_Object.idMap.RemoveValue(inst->id, inst);
        delete inst;
    }
    Object_Reset();
    Script_Reset();
}

CInstance* FakeWorld::AddInstance(int objectIndex, bool active)
{
    auto* inst = new CInstance(++g_Object.instanceIdCounter, objectIndex, true, 0, 0);
    if (active) room->InsertActive(inst);
    else m_Detached.push_back(inst);
    g_Object.idMap.Insert(inst->id, inst);
    return inst;
}

void FakeWorld::AddObject(int objectIndex, const std::string& name)
{
    auto* o = new CObject(objectIndex);
    o->SetName(name.c_str());
    if (!Object_Insert(o)) delete o;
}

void FakeWorld::AddScript(int index, const std::string& name, CCode* code)
{
    Script_Set(index, name.c_str(), code);
}

void FakeWorld::SetDepthQueue(std::initializer_list<CInstance*> items)
{
    g_Object.pendingDepthChanges.Clear();
    for (CInstance* inst : items) g_Object.pendingDepthChanges.AddOnce(inst);
}

void FakeWorld::SetActivationQueue(std::initializer_list<CInstance*> items)
{
    g_Object.pendingActivations.Clear();
    for (CInstance* inst : items) g_Object.pendingActivations.AddOnce(inst);
}

void FakeWorld::AddExtension(int id, const std::string& name, int argc, ExtensionFn fn)
{
    m_Extensions[id] = Extension{name, argc, std::move(fn)};
}

int FakeWorld::ExtensionFind(const char* name)
{
    for (auto& [id, e] : m_Extensions)
        if (e.name == name) return id;
    return -1;
}

int FakeWorld::ExtensionArgCount(int id)
{
    auto it = m_Extensions.find(id);
    return it != m_Extensions.end() ? it->second.argc : -100;
}

bool FakeWorld::ExtensionCall(int id, int argc, VMValue* args, VMValue* result)
{
    auto it = m_Extensions.find(id);
    if (it == m_Extensions.end()) return false;
    // The extension writes its answer through result; false means only that the id is unknown.
    it->second.fn(argc, args, result);
    return true;
}
