// A world for tests of the interpreter alone (no game model): instances are
// handles the interpreter passes around without looking inside, each with a
// variable list of its own; scripts by index; extension functions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Code/VariableList.h"
#include "Code/World.h"

class CoreWorld : public CEmptyWorld {
public:
    // A new instance handle with an empty variable list.
    CInstance* AddInstance();
    // A script at index (the world owns the code object).
    void AddScript(int index, const std::string& name, CCode* code);

    CVariableList* InstanceVariables(CInstance* instance) override;
    bool Script(int index, CCode** code, const char** name) override;
    int ScriptFind(const char* name) override;
    void ClearInput() override { ++clearInputCalls; }
    void AbortGame() override { ++abortCalls; }

    int clearInputCalls = 0;
    int abortCalls = 0;

private:
    struct ScriptEntry {
        std::string name;
        std::unique_ptr<CCode> code;
    };
    std::vector<std::unique_ptr<CVariableList>> m_Instances;
    std::map<int, ScriptEntry> m_Scripts;
};
