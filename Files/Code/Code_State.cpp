#include "Code/Code_State.h"

#include "Code/ErrorReport.h"

constinit CodeState g_Code;

void CodeState_Reset()
{
    Error_Reset();
    for (VMValue& slot : g_Code.argumentSlots) Value_Free(&slot);
    g_Code = CodeState{};
}
