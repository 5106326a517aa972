// A small game world for tests of the interpreter, made of the game model's
// real tables: objects, instances in a current room (and detached ones in the
// id map only), the deferred queues, scripts (reached as the game's world
// reaches them); and extension functions, with counts of input clearings and
// aborts.
//
// Making a FakeWorld empties the object and script tables, sets the instance
// id counter to 100000 and installs a fresh current room; destroying it
// removes everything it made.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Run/Run_World.h"
#include "Code/VariableList.h"

class CRoom;

class FakeWorld : public CGameWorld {
public:
    FakeWorld();
    ~FakeWorld() override;
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    // A new instance of object (ids count from 100001), in the id map, its
    // object's lists and, when active, the current room's active list.
    CInstance* AddInstance(int objectIndex, bool active = true);
    // An object at index (must come before its instances).
    void AddObject(int objectIndex, const std::string& name);
    // A script at index with its code object (owned by the script table).
    void AddScript(int index, const std::string& name, CCode* code);

    // The deferred depth and activation queues hold exactly these.
    void SetDepthQueue(std::initializer_list<CInstance*> items);
    void SetActivationQueue(std::initializer_list<CInstance*> items);

    using ExtensionFn = std::function<void(int argc, VMValue* args, VMValue* result)>;
    void AddExtension(int id, const std::string& name, int argc, ExtensionFn fn);

    CRoom* room = nullptr;  // the current room
    int clearInputCalls = 0;
    int abortCalls = 0;

    // IWorld
    int ExtensionFind(const char* name) override;
    int ExtensionArgCount(int id) override;
    bool ExtensionCall(int id, int argc, VMValue* args, VMValue* result) override;
    void ClearInput() override { ++clearInputCalls; }
    void AbortGame() override
    {
        ++abortCalls;
        CGameWorld::AbortGame();
    }

private:
    struct Extension {
        std::string name;
        int argc;
        ExtensionFn fn;
    };
    std::vector<CInstance*> m_Detached;  // instances outside the room
    std::map<int, Extension> m_Extensions;
};
