#include "Function/iPad/Vexa_FunctionsM.h"

#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Platform/Timing.h"

namespace {

// Microseconds since the engine's clock started.
void F_GetTimer(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    if (argc != 0) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    Value_SetReal(result, (double)Timing_Time());
}

}  // namespace

void InitVexaFunctions()
{
    // OS queries: the older name first.
    Builtin_Register("Vexa_GetTimer", F_GetTimer, -1);
    Builtin_Register("get_timer", F_GetTimer, -1);
}
