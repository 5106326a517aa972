// The harness over the game model: the game's world and a game instance.
#include "support/VMHarness.h"

#include <memory>

#include "Base/Console.h"
#include "Object/Instance_Class.h"
#include "Runner/Engine_Wire.h"

namespace VMHarness {

void Start()
{
    StartCore();
    Engine_Wire(nullptr);
}

CInstance* Dummy()
{
    static CInstance* dummy = [] {
        auto* inst = new CInstance;  // with its own variable list
        inst->id = 100000;
        inst->objectIndex = -1;
        return inst;
    }();
    return dummy;
}

void Run(CCode* code, VMValue* result)
{
    RunOn(Dummy(), code, result);
}

int RunText(const std::string& text, bool source, bool expression)
{
    RegisterPrint();
    std::string error;
    std::unique_ptr<CCode> code(source ? Compile(text, &error, expression) : Assemble(text, &error, expression));
    if (code == nullptr) {
        DebugConsole->Output("%s\n", error.c_str());
        return 1;
    }
    VMValue result{};
    Run(code.get(), &result);
    DebugConsole->Output("result = %s\n", ValueText(result).c_str());
    Value_Free(&result);
    return 0;
}

}  // namespace VMHarness
