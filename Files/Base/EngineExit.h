// The runner's exit statuses and EngineExit, the error that ends the run.
#pragma once

// The game ended (or the frame limit was reached, or the window closed); the
// game could not be loaded; an error aborted the game; a fatal runtime error
// of a built-in; the run's time limit (the runner's --timeout) ran out; an
// interpreter error.
constexpr int EXIT_STATUS_GAME_ENDED = 0;
constexpr int EXIT_STATUS_LOAD_FAILED = 1;
constexpr int EXIT_STATUS_ABORTED = 2;
constexpr int EXIT_STATUS_RUNTIME_ERROR = 3;
constexpr int EXIT_STATUS_TIMED_OUT = 124;
constexpr int EXIT_STATUS_VM_ERROR = 255;

// Thrown once an error that ends the run has been reported. It unwinds to
// the run's boundary: the application shell ends the process with the
// status, a tool's main returns it. Every frame it passes restores what it
// changed (interpreter depth, current run, self and other, argument slots,
// event context) and releases what it holds.
struct EngineExit {
    int status;
};

// Throws EngineExit with status.
[[noreturn]] void Engine_Exit(int status);
