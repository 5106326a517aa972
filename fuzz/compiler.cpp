// The compiler on source text: statements, or an expression when the text
// starts with '='; what compiles runs once on an instance of its own, held to
// an instruction and allocation budget (fuzz::CodeBudget).
#include "FuzzSupport.h"

#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Object/Instance_Class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    bool expression = size > 0 && data[0] == '=';
    char* text = fuzz::TextCopy(data + (expression ? 1 : 0), size - (expression ? 1 : 0));
    auto* code = new CCode;
    CCode_FromSource(code, text, expression);
    g_Code.errorFlag = false;
    bool compiled = false;
    try {
        compiled = CCode_Compile(code, "fuzz");
    } catch (const EngineExit&) {
    }
    if (compiled) {
        auto* self = new CInstance;
        self->id = 100000;
        self->objectIndex = -1;
        VMValue result{};
        {
            fuzz::CodeBudget budget;
            try {
                Code_Execute(self, self, code, &result);
            } catch (const EngineExit&) {
            }
        }
        Value_Free(&result);
        delete self;
    }
    Code_Delete(code);
    MEM_FREE(text);
    fuzz::ResetGame();
    fuzz::ClearSaveFolder();
    return 0;
}
