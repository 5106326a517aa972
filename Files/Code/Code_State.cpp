/*
 * Holds the global compiler and interpreter state g_Code and the debugger hooks, with helpers for
 * errors and silent runs. Code_BeginSilentRun returns the four fields it changes, and
 * Code_EndSilentRun must get that value back to restore them and report whether an error was
 * flagged in between.
 */
#include "Code/Code_State.h"

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"

constinit CodeState g_Code;

namespace {
VMDebuggerHooks s_debuggerHooks = {};
}

void Code_SetDebuggerHooks(const VMDebuggerHooks& hooks)
{
    s_debuggerHooks = hooks;
}

const VMDebuggerHooks& Code_DebuggerHooks()
{
    return s_debuggerHooks;
}

void Code_ClearError()
{
    g_Code.errorFlag = false;
    Code_SetCompileError(nullptr);
}

void Code_SetCompileError(const char* text)
{
    // The copy is made before the old text is freed, so passing the current lastCompileError
    // itself still works.
    char* copy = text != nullptr ? MEM_STRDUP(text) : nullptr;
    MEM_FREE(g_Code.lastCompileError);
    g_Code.lastCompileError = copy;
}

CodeSilentRun Code_BeginSilentRun()
{
    CodeSilentRun saved{g_Code.silentErrors, g_Code.errorFlag, g_Code.stepMode, g_Code.currentState};
    g_Code.silentErrors = true;
    g_Code.errorFlag = false;
    g_Code.stepMode = VM_STEP_NONE;
    return saved;
}

bool Code_EndSilentRun(const CodeSilentRun& saved)
{
    // The flag is read before the saved value overwrites it.
    bool failed = g_Code.errorFlag;
    g_Code.currentState = saved.currentState;
    g_Code.stepMode = saved.stepMode;
    g_Code.silentErrors = saved.silentErrors;
    g_Code.errorFlag = saved.errorFlag;
    return failed;
}

void Code_Reset()
{
    Error_Reset();
    // The slot values are freed first, because assigning a fresh CodeState would drop them without
    // releasing them.
    for (VMValue& slot : g_Code.topSlots) Value_Free(&slot);
    g_Code = CodeState{};
    // After the reset, argumentSlots points back at topSlots.
    g_Code.argumentSlots = g_Code.topSlots;  // (not the temporary's)
}
