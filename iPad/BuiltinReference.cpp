#include "iPad/BuiltinReference.h"

#include <cstdio>
#include <map>
#include <set>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/BuiltinReferenceData.h"
#include "Code/Constants.h"
#include "Code/VariableAccess.h"
#include "Function/iPad/Platform_Registration.h"
#include "Run/Run_Global.h"
#include "Runner/Tarnwick.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// A function's signature: its reference line up to the first ')', with
// every ":kind" of an argument left out.
const std::map<std::string, std::string>& Signatures()
{
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        for (const BuiltinReferenceFunction& f : BuiltinReference_Get().functions)
            if (!(f.name[0] >= '0' && f.name[0] <= '9')) t.emplace(f.name, f.signature);
        return t;
    }();
    return table;
}

// Every group, once per process, also when one group was registered alone
// before (its names are then found by their first entry).
void RegisterFunctions()
{
    if (!MemoryManager::Initialised()) MemoryManager::Init();
    // The groups' labels are engine lines; the list is the answer.
    bool shown = Console_Shown(ConsoleLevel::Engine);
    Console_SetShown(ConsoleLevel::Engine, false);
    InitTWLFunctions();
    Console_SetShown(ConsoleLevel::Engine, shown);
}

// A name registered twice is found by its first entry.
std::map<std::string, int> RegisteredFunctions()
{
    RegisterFunctions();
    std::map<std::string, int> builtins;
    for (int i = 0; i < g_BuiltinCount; ++i) builtins.emplace(g_Builtins[i].name, g_Builtins[i].argCount);
    return builtins;
}

std::string ConstantText(const VMValue* v)
{
    char number[40];
    switch (v->Kind()) {
    case VALUE_REAL:
        if (v->real == (double)(long long)v->real) std::snprintf(number, sizeof number, "%lld", (long long)v->real);
        else std::snprintf(number, sizeof number, "%.17g", v->real);
        return number;
    case VALUE_STRING: return std::string("\"") + (v->str != nullptr ? v->str : "") + "\"";
    case VALUE_INT32: return std::to_string(v->v32);
    case VALUE_INT64: return std::to_string(v->v64);
    default: return "undefined";
    }
}

}  // namespace

std::string BuiltinReference_Signature(const std::string& name)
{
    auto it = Signatures().find(name);
    return it == Signatures().end() ? std::string() : it->second;
}

std::string Shell_BuiltinList()
{
    std::string text;
    for (const auto& [name, count] : RegisteredFunctions()) {
        std::string signature = BuiltinReference_Signature(name);
        if (signature.empty()) {
            signature = name;
            if (count < 0) {
                signature += "(...)";
            } else {
                signature += '(';
                signature += std::to_string(count);
                signature += " arguments)";
            }
        }
        text += signature + "\n";
    }
    return text;
}

std::string Shell_RegistryList()
{
    std::string text;
    for (const auto& [name, count] : RegisteredFunctions())
        text += "function\t" + name + "\t" + std::to_string(count) + "\n";

    // Registered anew as start-up does, counting the instance's rows.
    Variable_ClearBuiltins();
    Variable_RegisterInstanceVars();
    int instanceVariables = Variable_BuiltinCount();
    Variable_RegisterGlobals();
    OS_RegisterVariables();
    for (int id = 0; id < Variable_BuiltinCount(); ++id) {
        const BuiltinVariableEntry* e = Variable_BuiltinEntry(id);
        text += std::string("variable\t") + e->name + (id < instanceVariables ? "\tinstance" : "\tglobal") +
                (e->canSet ? "\trw\n" : "\tro\n");
    }

    if (Constant_Count() == 0) {
        Constants_RegisterBuiltins();
        OS_RegisterConstants();
        Game_RegisterConstants();
    }
    std::map<std::string, std::string> constants;  // the newest entry of a name
    for (int i = 0; i < Constant_Count(); ++i)
        if (Constant_NameAt(i) != nullptr) constants[Constant_NameAt(i)] = ConstantText(Constant_ValueAt(i));
    for (const auto& [name, value] : constants) text += "constant\t" + name + "\t" + value + "\n";
    return text;
}
