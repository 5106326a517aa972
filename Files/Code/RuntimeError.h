// The fatal runtime error of built-ins and value helpers, and the name of the
// built-in being called, which their messages quote.
//
// RuntimeError formats its message into 1024 bytes and reports it as
// Error_Report's Fatal (Code/ErrorReport.h): the runtime error report, then
// the run ends with EXIT_STATUS_RUNTIME_ERROR (EngineExit). In silent-error
// mode it only sets g_Code.errorFlag and returns; callers then continue with
// a fallback result.
#pragma once

#include "Base/EngineExit.h"

void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name of the running built-in; "" outside one.
const char* RuntimeError_BuiltinName();
