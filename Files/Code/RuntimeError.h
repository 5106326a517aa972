// The fatal runtime error of built-ins and value helpers, and the name of the
// built-in being called, which their messages quote.
//
// For now RuntimeError logs the message on the error console and returns; the
// interpreter's error path takes over both functions (replace
// RuntimeError.cpp): report, then end the run, or in silent-error mode only
// set the error flag. Callers always continue with a fallback result when it
// returns.
#pragma once

void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name of the running built-in; "" outside one.
const char* RuntimeError_BuiltinName();
