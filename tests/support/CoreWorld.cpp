/*
 * The interpreter-only test world: each instance handle is the address of its own variable list,
 * so look-ups compare pointers, and scripts sit in an index-keyed map that owns their code.
 */
#include "support/CoreWorld.h"

#include "Code/Code.h"

CInstance* CoreWorld::AddInstance()
{
    m_Instances.push_back(std::make_unique<CVariableList>());
    // The interpreter never looks inside an instance: the handle is the list.
    return reinterpret_cast<CInstance*>(m_Instances.back().get());
}

void CoreWorld::AddScript(int index, const std::string& name, CCode* code)
{
    // Reusing an index replaces the entry and deletes the earlier code object.
    m_Scripts[index] = ScriptEntry{name, std::unique_ptr<CCode>(code)};
}

CVariableList* CoreWorld::InstanceVariables(CInstance* instance)
{
    for (const auto& list : m_Instances)
        if (reinterpret_cast<CInstance*>(list.get()) == instance) return list.get();
    return nullptr;
}

bool CoreWorld::Script(int index, CCode** code, const char** name)
{
    auto it = m_Scripts.find(index);
    if (it == m_Scripts.end()) return false;
    *code = it->second.code.get();
    *name = it->second.name.c_str();
    return true;
}

int CoreWorld::ScriptFind(const char* name)
{
    // The map is walked in index order, so a duplicated name yields its lowest index.
    for (const auto& [index, script] : m_Scripts)
        if (script.name == name) return index;
    return -1;
}
