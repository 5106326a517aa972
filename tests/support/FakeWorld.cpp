#include "support/FakeWorld.h"

FakeWorld::FakeWorld() = default;
FakeWorld::~FakeWorld() = default;

CInstance* FakeWorld::AddInstance(int objectIndex, bool isActive)
{
    auto entry = std::make_unique<Instance>();
    entry->inst.variables = &entry->vars;
    entry->inst.id = m_NextId++;
    entry->inst.objectIndex = objectIndex;
    CInstance* inst = &entry->inst;
    m_Instances.push_back(std::move(entry));
    if (objectIndex >= 0) objectLists[objectIndex].push_back(inst);
    if (isActive) active.push_back(inst);
    return inst;
}

void FakeWorld::AddObject(int objectIndex, const std::string& name)
{
    m_ObjectNames[objectIndex] = name;
    objectLists[objectIndex];
}

void FakeWorld::AddScript(int index, const std::string& name, CCode* code)
{
    m_Scripts[index] = ScriptEntry{name, std::unique_ptr<CCode>(code)};
}

void FakeWorld::AddExtension(int id, const std::string& name, int argc, ExtensionFn fn)
{
    m_Extensions[id] = Extension{name, argc, std::move(fn)};
}

CInstance* FakeWorld::FindInstance(int id)
{
    for (auto& e : m_Instances)
        if (e->inst.id == id) return &e->inst;
    return nullptr;
}

bool FakeWorld::ObjectExists(int objectIndex)
{
    return objectLists.count(objectIndex) != 0 || m_ObjectNames.count(objectIndex) != 0;
}

InstanceSpan FakeWorld::ObjectInstances(int objectIndex)
{
    auto it = objectLists.find(objectIndex);
    return it != objectLists.end() ? Span(it->second) : InstanceSpan{};
}

const char* FakeWorld::ObjectName(int objectIndex)
{
    auto it = m_ObjectNames.find(objectIndex);
    return it != m_ObjectNames.end() ? it->second.c_str() : "<undefined>";
}

const char* FakeWorld::EventName(int type, int subEvent)
{
    static std::string name;
    name = type == 3 && subEvent == 0 ? "Step Event" : "Event " + std::to_string(type) + "." + std::to_string(subEvent);
    return name.c_str();
}

const char* FakeWorld::TimeLineName(int index)
{
    return index == 0 ? "tl_intro" : "<undefined>";
}

bool FakeWorld::Script(int index, CCode** code, const char** name)
{
    auto it = m_Scripts.find(index);
    if (it == m_Scripts.end()) return false;
    *code = it->second.code.get();
    *name = it->second.name.c_str();
    return true;
}

int FakeWorld::FindScript(const char* name)
{
    for (auto& [index, s] : m_Scripts)
        if (s.name == name) return index;
    return -1;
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
    it->second.fn(argc, args, result);
    return true;
}
