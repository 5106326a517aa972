// The code area's state in one record: the settings the options and the
// command line give the compiler, the interpreter and the error report; the
// error state; the running code, its argument slots and the event context;
// the debugger's stepping and breakpoints. Code_Reset puts all of it
// back to its process-start values.
//
// The registries (built-ins, constants, variable names, built-in variables,
// resource finders) and the interpreter's reusable stacks and lists are
// filled or grown once and kept by their own modules.
#pragma once

#include "Base/Types.h"
#include "Code/VMValue.h"

struct BuiltinFunctionEntry;
struct VMExecState;

// The event type a timeline moment runs under (the game model's
// EVENT_TIMELINE).
constexpr int EVENT_CONTEXT_TIMELINE = 100000;

// The four event-context values that every dispatch saves, sets and
// restores; the error report names the failing event with them.
struct EventContext {
    int objectIndex = -1;  // the object, or the timeline of a moment
    int eventType = 0;     // EVENT_CONTEXT_TIMELINE: a timeline moment
    int subEvent = 0;      // the moment's step for a timeline
    int actionNumber = 0;
};

// What the interpreter and the error box call of the remote debugger while an
// IDE is attached (a seam: Engine_Wire installs them, the reset keeps them);
// null entries are not called.
struct VMDebuggerHooks {
    // The code stopped at a breakpoint or at the end of a step: serves the
    // link until the IDE resumes (0) or asks for a step (1).
    int (*breakLoop)();
    // A modal box opens (errorText: the error box's text, null for a
    // dialog) and closes while an IDE is attached.
    void (*modalBegin)(const char* errorText);
    void (*modalEnd)();
};

void Code_SetDebuggerHooks(const VMDebuggerHooks& hooks);
const VMDebuggerHooks& Code_DebuggerHooks();

constexpr u64 VM_FREE_BREAKPOINT = 0xFFFFFFFFu;
constexpr int VM_BREAKPOINT_SLOTS = 256;
struct VMBreakpoint {
    u32 savedWord = 0;
    u64 address = VM_FREE_BREAKPOINT;  // VM_FREE_BREAKPOINT: free
};

constexpr int VM_ARGUMENT_SLOTS = 16;
constexpr int VM_STEP_NONE = -1;

struct CodeState {
    // ---- Settings (the options and the command line) ----
    bool showErrors = true;              // "-noerrors" clears it
    bool errorsAbort = false;            // game option
    bool headless = false;               // "-headless": no error box
    bool strictVariables = false;        // game option: reading a missing variable fails
    bool byteCodeGeneration = true;      // "-oldexec" turns it off
    // The external-library switch ("-steam" on the command line, or a flag
    // of the game header): when on, the external_* built-ins and the
    // constants dll_cdecl and dll_stdcall are not registered.
    bool externalLibrarySwitch = false;
    bool trace = false;                  // call trace lines ("-trace")
    // Tolerance of real comparisons (value equality and the interpreter's
    // comparisons); math_set_epsilon changes it.
    double epsilon = 1e-5;

    // ---- Errors (ErrorReport.h) ----
    // Set when compiling or running code reports an error; cleared by
    // Code_Execute before each run and by each compiler phase as it starts.
    bool errorFlag = false;
    // Silent-error mode (the debugger evaluating an expression): interpreter
    // errors stop the code, built-in errors only set errorFlag.
    bool silentErrors = false;
    char* lastCompileError = nullptr;    // manager block, or null
    // The call a "Wrong number of arguments" compile error is about: the
    // function's id (-1: none) and the arguments it was given, for tools
    // that name the function.
    int lastCompileCallId = -1;
    int lastCompileCallArgs = 0;
    char* errorLast = nullptr;           // the last text shown (error_last)
    bool errorOccurred = false;          // error_occurred
    // Set by the first aborting error; then nothing more is shown or reported.
    bool errorAborting = false;
    // Set when a target names no usable instance; cleared by every read.
    bool variableNotFound = false;

    // ---- The running code (VM.h) ----
    VMExecState* currentState = nullptr;  // null when no code runs
    EventContext eventContext;
    // The entry of the built-in being called (its name heads the readers'
    // messages); null outside a call.
    const BuiltinFunctionEntry* currentBuiltin = nullptr;
    // The running script's argument slots (VM_ARGUMENT_SLOTS of them: its
    // call record's, or topSlots outside scripts) and count. Only the slots
    // below argumentSlotsUsed hold values; the others read as real 0
    // (Code_ArgumentSlot) and are cleared when first written
    // (Code_ArgumentSlotToWrite).
    VMValue* argumentSlots = topSlots;
    int argumentCount = 0;
    int argumentSlotsUsed = 0;
    VMValue topSlots[VM_ARGUMENT_SLOTS] = {};

    // ---- The debugger (VM.h) ----
    // Set while an IDE is attached: every instruction then takes the careful
    // path, which checks steps and breakpoints.
    bool debuggerAttached = false;
    // Step mode: VM_STEP_NONE, 0 into, 1 over, 2 out; the depth and the last
    // stop are set by the debugger's step command.
    int stepMode = VM_STEP_NONE;
    int stepDepth = 0;
    const char* lastStopSource = nullptr;
    int lastStopLine = -1;
    VMBreakpoint breakpoints[VM_BREAKPOINT_SLOTS];
};

extern CodeState g_Code;

// Argument slot i (0 to VM_ARGUMENT_SLOTS - 1) of the running code as it
// reads: real 0 past the used slots.
inline const VMValue& Code_ArgumentSlot(int i)
{
    static const VMValue kUnused{};
    return i < g_Code.argumentSlotsUsed ? g_Code.argumentSlots[i] : kUnused;
}
// Argument slot i made ready for a write: the slots up to it are used, the
// ones not used before cleared.
inline VMValue* Code_ArgumentSlotToWrite(int i)
{
    for (; g_Code.argumentSlotsUsed <= i; ++g_Code.argumentSlotsUsed)
        g_Code.argumentSlots[g_Code.argumentSlotsUsed] = VMValue{};
    return &g_Code.argumentSlots[i];
}

// Frees what the record owns (the argument slots' values, the error texts,
// the error box's text) and sets every field to its process-start value.
// Breakpoints are forgotten without restoring the words they patched.
void Code_Reset();

// ---- What other areas set (the record's fields are written here only) ----

// The options' and the command line's settings.
inline void Code_SetShowErrors(bool on) { g_Code.showErrors = on; }
inline void Code_SetErrorsAbort(bool on) { g_Code.errorsAbort = on; }
inline void Code_SetHeadless(bool on) { g_Code.headless = on; }
inline void Code_SetStrictVariables(bool on) { g_Code.strictVariables = on; }
inline void Code_SetByteCodeGeneration(bool on) { g_Code.byteCodeGeneration = on; }
inline void Code_SetExternalLibrarySwitch(bool on) { g_Code.externalLibrarySwitch = on; }
inline void Code_SetTrace(bool on) { g_Code.trace = on; }
inline void Code_SetEpsilon(double epsilon) { g_Code.epsilon = epsilon; }

// error_occurred.
inline void Code_SetErrorOccurred(bool on) { g_Code.errorOccurred = on; }
// The error flag; the last compile error, replaced by a managed copy of text
// (null: none); Code_ClearError clears both.
inline void Code_ClearErrorFlag() { g_Code.errorFlag = false; }
// Forgets the built-in call the last compile error was about.
inline void Code_ClearLastCompileCall() { g_Code.lastCompileCallId = -1; }
void Code_SetCompileError(const char* text);
void Code_ClearError();

// The event context a dispatch sets and puts back (hot: inline).
inline void Code_SetEventContext(const EventContext& context) { g_Code.eventContext = context; }
inline void Code_SetEvent(int type, int sub)
{
    g_Code.eventContext.eventType = type;
    g_Code.eventContext.subEvent = sub;
}
inline void Code_SetEventObject(int objectIndex) { g_Code.eventContext.objectIndex = objectIndex; }

// The debugger: attached or not; the step mode (eStep_*) and where the code
// stopped last (source and line; null and -1 when it did not) at which call
// depth.
// (The interpreter's dispatch loop notes the change at once: VMDebug.cpp.)
void Code_SetDebuggerAttached(bool attached);
inline void Code_SetStepMode(int mode) { g_Code.stepMode = mode; }
inline void Code_SetLastStop(const char* source, int line, int depth)
{
    g_Code.lastStopSource = source;
    g_Code.lastStopLine = line;
    g_Code.stepDepth = depth;
}
// A silent run (the debugger's watch): errors stop only the run, no step
// stops it, and what it changes of the error state and the running code is
// put back by Code_EndSilentRun, which answers whether the run failed.
struct CodeSilentRun {
    bool silentErrors;
    bool errorFlag;
    int stepMode;
    VMExecState* currentState;
};
CodeSilentRun Code_BeginSilentRun();
bool Code_EndSilentRun(const CodeSilentRun& saved);
