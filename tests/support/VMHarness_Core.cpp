// The harness's parts that need the interpreter alone (tw_testsupport_core).
#include <sstream>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/VariableAccess.h"
#include "asm/VMAssembler.h"
#include "support/VMHarness.h"

namespace VMHarness {

void StartCore()
{
    // Brings up the memory manager, then the global variables, then the interpreter, in that
    // order.
    MemoryManager::Init();
    Globals_Init();
    VM_Init();
}

CCode* Assemble(const std::string& text, std::string* error, bool expression, const char* name)
{
    std::vector<uint32_t> words;
    VMAsmError e;
    // Returns null on failure; error may be null, otherwise it gets "line N: message" from the
    // assembler.
    if (!VMAsm_Assemble(text, VMAsm_EngineHooks(), &words, &e)) {
        if (error != nullptr) *error = "line " + std::to_string(e.line) + ": " + e.message;
        return nullptr;
    }
    // The words are copied into a write buffer, and Finish is called on it before the code object
    // takes it.
    auto* buffer = new VMWriteBuffer(16);
    for (uint32_t w : words) buffer->WriteWord(w);
    buffer->Finish();
    auto* code = new CCode;
    // The object is made from empty source and then marked compiled, so running it uses the
    // assembled buffer and needs no compile; the name is copied and marked as owned.
    CCode_FromSource(code, "", expression);
    code->compiled = true;
    code->code = buffer;
    code->name = MEM_STRDUP(name);
    code->nameOwned = true;
    return code;
}

CCode* Compile(const std::string& text, std::string* error, bool expression, const char* name)
{
    // The code object keeps a pointer to its text: the copies stay for the
    // process, as game texts do.
    // Held through a pointer that is never destroyed, so the texts stay
    // reachable to the leak checker.
    static auto* texts = new std::vector<char*>;
    char* copy = MEM_STRDUP(text.c_str());
    // The copy stays in the list even when the compile fails and the code object is deleted.
    texts->push_back(copy);
    auto* code = new CCode;
    CCode_FromSource(code, copy, expression);
    // Cleared before each compile so that only this compile can set it.
    g_Code.errorFlag = false;
    if (!CCode_Compile(code, name)) {
        // Falls back to "compile failed" when the compiler left no message.
        if (error != nullptr) *error = g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "compile failed";
        delete code;
        return nullptr;
    }
    return code;
}

void RunOn(CInstance* self, CCode* code, VMValue* result)
{
    if (result != nullptr) {
        // Any old content of result is freed and replaced by real 0, so code that sets no result
        // leaves 0 there; a null result runs the code without one.
        Value_Free(result);
        result->real = 0;
        result->kind = VALUE_REAL;
    }
    Code_Execute(self, self, code, result);
}

std::string ValueText(const VMValue& value)
{
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    // Value_ToText fills a buffer it allocates; a null buffer gives "", and the buffer is freed
    // after its text is copied.
    Value_ToText(&cursor, &buffer, &capacity, &value);
    std::string text = buffer != nullptr ? buffer : "";
    MEM_FREE(buffer);
    return text;
}

std::string KindedText(const VMValue& value)
{
    switch (value.Kind()) {
    case VALUE_REAL:
        return "real " + ValueText(value);
    case VALUE_STRING:
        return "string " + ValueText(value);
    case VALUE_INT32:
        return "int32 " + ValueText(value);
    case VALUE_INT64:
        return "int64 " + ValueText(value);
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_ARRAY:
        return "array";
    case VALUE_PTR:
        // A pointer is printed as its 64-bit payload in decimal.
        return "ptr " + std::to_string(value.v64);
    default:
        return "kind " + std::to_string(value.Kind());
    }
}

namespace {

void F_ShowDebugMessage(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Only the first argument is printed; a string without text prints an empty line.
    if (args[0].Kind() == VALUE_STRING) {
        DebugConsole->Output("%s\n", args[0].str != nullptr ? args[0].str : "");
        return;
    }
    DebugConsole->Output("%s\n", ValueText(args[0]).c_str());
}

}  // namespace

void RegisterPrint()
{
    int id;
    // RunText calls this on every run, so the lookup keeps the built-in from being registered more
    // than once.
    if (!Builtin_Find("show_debug_message", &id)) Builtin_Register("show_debug_message", F_ShowDebugMessage, 1);
}

std::string JoinLines(const std::string& text)
{
    std::string lines;
    std::istringstream in(text);
    // getline drops each newline, so "a\nb\n" gives "a|b" with no empty piece at the end, and
    // empty text gives "".
    for (std::string line; std::getline(in, line);) lines += (lines.empty() ? "" : "|") + line;
    return lines;
}

}  // namespace VMHarness
