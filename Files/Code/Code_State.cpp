#include "Code/Code_State.h"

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

void Code_Reset()
{
    Error_Reset();
    for (VMValue& slot : g_Code.argumentSlots) Value_Free(&slot);
    g_Code = CodeState{};
}
