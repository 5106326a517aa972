// The fatal runtime error of built-ins and value helpers, and the name of the
// built-in being called, which their messages quote.
//
// RuntimeError reports the message with the running code's context and call
// stack (ReportRuntimeError) and ends the process with status 3. In
// silent-error mode it only sets Code_ErrorFlag and returns; callers then
// continue with a fallback result.
#pragma once

void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name of the running built-in; "" outside one.
const char* RuntimeError_BuiltinName();

// Exit statuses of the runner: the game ended (or the frame limit was
// reached, or the window closed), the game was aborted by an error, a fatal
// runtime error of a built-in, an interpreter error. (The game could not be
// loaded: EXIT_STATUS_LOAD_FAILED, Runner/Runner_Form.h.)
constexpr int EXIT_STATUS_GAME_ENDED = 0;
constexpr int EXIT_STATUS_ABORTED = 2;
constexpr int EXIT_STATUS_RUNTIME_ERROR = 3;
constexpr int EXIT_STATUS_VM_ERROR = 255;

// Ends the process at once with status (console output is already flushed).
[[noreturn]] void Error_ExitProcess(int status);
