// The byte-code interpreter: runs the byte code of one code object for a
// self and an other instance on its own growing stack. Script calls switch
// code inside the same run; built-ins are called through the registry.
#pragma once

#include <cstdarg>

#include "Base/Types.h"
#include "Code/Code_State.h"
#include "Code/VMBuffer.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"

class CCode;
class CInstance;
class CVariableList;
struct VariableNode;
struct VMPlanStep;

// What a script call changes of the running code and its return brings
// back: a call record keeps the caller's copy. (The code's name, line table
// and source text are its code object's, or the run's at the top:
// VM_CodeName and the rest.)
struct VMRunningCode {
    VMBuffer* codeBuffer = nullptr;
    const u8* code = nullptr;
    u32 length = 0;
    u32 position = 0;  // next instruction word
    CVariableList* locals = nullptr;
    VariableNode** localSlots = nullptr;  // the frame's slot table (nodes of planned locals, once found)
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    CVariableList* selfVariables = nullptr;   // the world's answer for self
    CVariableList* otherVariables = nullptr;  // and for other
    CCode* codeObject = nullptr;  // the called script's code object (held while it runs), null at the top
};

// The state of one running code object.
struct VMExecState : VMRunningCode {
    u8* stackLow = nullptr;  // lowest address of the stack block
    int stackSize = 0;       // bytes; the top is stackLow + stackSize
    u8* frame = nullptr;     // current call frame record, or top - 16 outside calls
    u32 currentPosition = 0;  // the instruction being executed
    u8* sp = nullptr;         // the stack pointer before it
    int callDepth = 0;        // script calls in progress in this run

    // Run bookkeeping.
    int runDepth = 0;         // nesting of runs; selects the stack block
    int stackLimit = 0;       // most bytes of stack; 0: the usual limit
    bool stopped = false;     // exit or a silent error ended the code
    bool hasResult = false;   // a top-level return left resultValue
    VMValue resultValue{};

    // The name, line table and source text of the run's own code.
    const char* runName = nullptr;
    VMBuffer* runLineTable = nullptr;
    const char* runSource = nullptr;

    // The index under way where an int32 on the stack does not keep what it
    // stands for, for the array access it is part of (VMOps.h: VM_NoteIndex).
    struct IndexNote {
        enum : u32 { ROW = 1, NUMBER = 2, ELEMENT = 4 };
        // Where a part was made: its code and the position after the
        // instruction that made its int32.
        struct Where {
            const u8* code = nullptr;
            u32 end = 0;
        };
        u32 parts = 0;  // ROW, with NUMBER or ELEMENT (the later one)
        // ROW: a row past the row limit (its int32 the wrapped product by
        // the row stride).
        Where rowAt;
        s64 row = 0;
        // Where the NUMBER or the ELEMENT was made.
        Where at;
        // NUMBER: a conversion's number past int32 (its int32 the low 32
        // bits).
        s64 number = 0;
        // ELEMENT: a row and a column as given that make no element number
        // (its int32 their wrapped sum).
        s64 elementRow = 0;
        s64 elementColumn = 0;
    } indexNote;

    u8* StackTop() const { return stackLow + stackSize; }
};

// The name, line table and source text of code r running in run s: a
// called script's are its code object's, the run's own code's the run's.
const char* VM_CodeName(const VMExecState* s, const VMRunningCode& r);
VMBuffer* VM_CodeLineTable(const VMExecState* s, const VMRunningCode& r);
const char* VM_CodeSource(const VMExecState* s, const VMRunningCode& r);

// A script call's record on the stack: the saved caller and the script's
// own argument slots (the record's address is 16-byte aligned, below the
// arguments the call took).
struct VMCallFrame {
    VMRunningCode caller;  // its position is the instruction after the call
    u32 callerFrameOffset;  // caller's frame mark, bytes above the record
    u32 resultOffset;       // the top of the arguments' space, bytes above the record
    s32 savedArgCount;
    s32 savedSlotsUsed;
    const VMPlanStep* callStep;  // the caller's planned step of the call (the return goes on at
                                 // the step after it), or null
    VMValue* callerArgs;         // the caller's argument slots
    VMValue args[VM_ARGUMENT_SLOTS];  // the script's (g_Code.argumentSlots while it runs)

    // Offset of the call instruction in the caller's code (error report).
    u32 CallPosition() const { return caller.position - VM_CALL_BYTES; }
    // The caller's frame mark, for the record at address at (the offsets
    // stay as they are when the stack moves).
    static const u8* CallerFrame(const u8* at, u32 callerFrameOffset) { return at + callerFrameOffset; }
};

struct VM {
    // Runs code; result (may be null) receives the value a top-level return
    // left, or the single variable an expression leaves; exit and errors
    // leave it untouched.
    static void Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code,
                     VMValue* result, VMBuffer* lineTable, const char* sourceText);
    // The same with the locals given (null: a fresh list) and the stack held
    // to stackLimit bytes (0: the usual limit): the debugger's watches.
    static void Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code,
                     VMValue* result, VMBuffer* lineTable, const char* sourceText, CVariableList* locals,
                     int stackLimit);
};

// Start-up: empties the breakpoints and makes the with-statement's
// instance collection list.
void VM_Init();

// How an interrupt ends the run: End prints "Interrupted: the run ends" and
// ends it with status 0; EndShowingWhere then also shows where the code was
// (Error_ShowWhere, Code/ErrorReport.h); TimedOut shows where the code was
// ("Timed out") and ends it with EXIT_STATUS_TIMED_OUT.
enum class VMInterrupt : u32 { End = 1, EndShowingWhere, TimedOut };

// Asks the running code to end the run (SIGINT, SIGTERM, the run's time
// limit): before its next instruction it throws EngineExit as kind says
// (End without one). Safe in a signal handler and from any thread; the
// request waits for code to run, and of two requests the later kind in the
// order above is kept. VM_ClearInterrupt withdraws it.
void VM_RequestInterrupt();
void VM_RequestInterrupt(VMInterrupt kind);
void VM_ClearInterrupt();
// Whether a request still waits for code to run.
bool VM_InterruptPending();

// Holds untrusted code to count more instructions: once they have run, the
// running code throws EngineExit with status 0, as an interrupt does, and so
// does every later run at its first instruction until a budget is set
// again. 0 removes the budget (every instruction then runs unchecked). In
// silent-error mode the spent budget is the run's error instead: the run
// stops with g_Code.errorFlag set (a debugger watch that never ends).
void VM_SetInstructionBudget(u64 count);

// A budget of count instructions for the code run inside the scope, or of
// what an outer budget still allows when that is less; the outer budget
// (less what ran) or none comes back when the scope ends.
class VMInstructionBudgetScope {
public:
    explicit VMInstructionBudgetScope(u64 count);
    ~VMInstructionBudgetScope();
    VMInstructionBudgetScope(const VMInstructionBudgetScope&) = delete;
    VMInstructionBudgetScope& operator=(const VMInstructionBudgetScope&) = delete;

private:
    bool m_OuterSet;
    u64 m_OuterLeft;
    u64 m_Start;
};

// The local-variable lists of runs and script calls, one per depth, reused.
// A frame comes with a slot table of slotCount entries, all null (*slots,
// when asked for): the nodes of the locals its code's plan names. Null when
// memory runs out.
CVariableList* VM_PushLocalFrame(int slotCount = 0, VariableNode*** slots = nullptr);
void VM_PopLocalFrame();

// The running code's state, its argument slots and count are g_Code's
// (Code_State.h).

// Engine code running a script with arguments (at most 16 are taken): the
// script's slots are the scope's own, released when it ends (also when an
// error unwinds through it); the running code's slots, count and used mark
// come back then.
class VMArgumentScope {
public:
    VMArgumentScope(int argc, const VMValue* args);
    ~VMArgumentScope();
    VMArgumentScope(const VMArgumentScope&) = delete;
    VMArgumentScope& operator=(const VMArgumentScope&) = delete;

private:
    VMValue m_Slots[VM_ARGUMENT_SLOTS] = {};
    VMValue* m_Saved;
    int m_Count;
    int m_Used;
};

// The call trace (g_Code.trace) writes "script = ", "func call = ",
// "script call = " lines; in silent-error mode (g_Code.silentErrors)
// interpreter errors stop the code, built-in errors only set the error flag.

// The string table of byte code the debugger sent (push type 7).
void VM_SetDebuggerStrings(const char* const* table, int count);

// The interpreter's fatal error: the message, formatted into 1024 bytes, is
// reported as Error_Report's FatalInterpreter (Code/ErrorReport.h): the
// runtime error report, then the run ends with EXIT_STATUS_VM_ERROR
// (EngineExit). In silent-error mode the run of state stops (its VM::Exec
// returns) and g_Code.errorFlag is set.
void VMError(VMExecState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stops the run of state at once, showing nothing: its VM::Exec returns
// (silent-error mode's error).
[[noreturn]] void VM_StopRun(VMExecState* state);

// ---- Debugger stepping and breakpoints -----------------------------------

// The debugger's state (attached, its hooks, the step mode, the last stop
// and the breakpoints) is g_Code's (Code_State.h).

// At most 255 breakpoints; adding an address already set does nothing.
// Returns false when the table is full.
bool Breakpoint_Add(u32* address);
void Breakpoint_Remove(u32* address);
void Breakpoints_Clear();
void Breakpoints_Arm();
void Breakpoints_Disarm();
int Breakpoints_Count();
