// A small game world for tests of the interpreter: instances with their own
// variable lists, objects with instance lists, the active list, the deferred
// depth and activation queues, scripts and extension functions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Code/World.h"
#include "Variable/VariableList.h"

class FakeWorld : public IWorld {
public:
    FakeWorld();
    ~FakeWorld() override;

    // A new instance of object (ids count from 100001); entered in the id
    // map, its object's list and (when active) the active list.
    CInstance* AddInstance(int objectIndex, bool active = true);
    void AddObject(int objectIndex, const std::string& name);

    // A script at index with its code object (owned by the world).
    void AddScript(int index, const std::string& name, CCode* code);

    using ExtensionFn = std::function<void(int argc, VMValue* args, VMValue* result)>;
    void AddExtension(int id, const std::string& name, int argc, ExtensionFn fn);

    std::vector<CInstance*> active;
    std::vector<CInstance*> depthQueue;
    std::vector<CInstance*> activationQueue;
    std::map<int, std::vector<CInstance*>> objectLists;
    int clearInputCalls = 0;
    int fatalCalls = 0;

    // IWorld
    CInstance* FindInstance(int id) override;
    bool ObjectExists(int objectIndex) override;
    InstanceSpan ObjectInstances(int objectIndex) override;
    InstanceSpan ActiveInstances() override { return Span(active); }
    InstanceSpan DepthQueue() override { return Span(depthQueue); }
    InstanceSpan ActivationQueue() override { return Span(activationQueue); }
    const char* ObjectName(int objectIndex) override;
    const char* EventName(int type, int subEvent) override;
    const char* TimeLineName(int index) override;
    bool Script(int index, CCode** code, const char** name) override;
    int FindScript(const char* name) override;
    int ExtensionFind(const char* name) override;
    int ExtensionArgCount(int id) override;
    bool ExtensionCall(int id, int argc, VMValue* args, VMValue* result) override;
    void ClearInput() override { ++clearInputCalls; }
    void OnFatalError() override { ++fatalCalls; }

private:
    static InstanceSpan Span(const std::vector<CInstance*>& v) { return {v.data(), (int)v.size()}; }

    struct Instance {
        CInstance inst;
        CVariableList vars;
    };
    struct ScriptEntry {
        std::string name;
        std::unique_ptr<CCode> code;
    };
    struct Extension {
        std::string name;
        int argc;
        ExtensionFn fn;
    };
    std::vector<std::unique_ptr<Instance>> m_Instances;
    std::map<int, std::string> m_ObjectNames;
    std::map<int, ScriptEntry> m_Scripts;
    std::map<int, Extension> m_Extensions;
    int m_NextId = 100001;
};
