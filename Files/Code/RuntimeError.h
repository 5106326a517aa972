// The fatal runtime error of built-ins and value helpers, and the name of the
// built-in being called, which their messages quote.
//
// RuntimeError reports the message with the running code's context and call
// stack (ReportRuntimeError) and ends the run with EXIT_STATUS_RUNTIME_ERROR
// (EngineExit, Base/EngineExit.h). In silent-error mode it only sets
// g_Code.errorFlag and returns; callers then continue with a fallback result.
#pragma once

#include "Base/EngineExit.h"

void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name of the running built-in; "" outside one.
const char* RuntimeError_BuiltinName();
