// Shared pieces of the interpreter's translation units.
#pragma once

#include <atomic>
#include <cmath>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/VM.h"
#include "Code/VMOpcodes.h"
#include "Code/VariableList.h"
#include "Code/World.h"

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)

// Stack entries are packed at 4-byte boundaries: every access goes through
// memcpy, which compiles to plain moves.
template <class T>
inline T VM_Load(const u8* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void VM_Store(u8* p, const T& v)
{
    std::memcpy(p, &v, sizeof(T));
}

inline VMValue VM_LoadValue(const u8* p)
{
    VMValue v;
    std::memcpy((void*)&v, p, sizeof v);
    return v;
}

inline void VM_StoreValue(u8* p, const VMValue& v)
{
    std::memcpy(p, (const void*)&v, sizeof v);
}

// Pushes a value (its bytes move onto the stack).
inline u8* VM_PushValue(u8* sp, const VMValue& v)
{
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}

__attribute__((always_inline)) inline VMValue VM_Real(double d)
{
    VMValue v{};
    v.real = d;
    return v;
}

// Whole numbers within 2^53 (their reals are exact): the fast path of the
// whole-number operators.
constexpr double VM_WHOLE_LIMIT = 9007199254740992.0;  // 2^53
inline bool VM_WholeNumber(double a, s64* x)
{
    if (!(std::fabs(a) <= VM_WHOLE_LIMIT)) return false;
    *x = (s64)a;
    return (double)*x == a;
}

// Self and other of the running code, with their variable lists.
inline void VM_SetSelf(VMExecState* s, CInstance* self)
{
    s->self = self;
    s->selfVariables = self != nullptr ? World_Get()->InstanceVariables(self) : nullptr;
}

inline void VM_SetOther(VMExecState* s, CInstance* other)
{
    s->other = other;
    s->otherVariables = other != nullptr ? World_Get()->InstanceVariables(other) : nullptr;
}

// Other becomes self (entering a with-environment).
inline void VM_OtherFromSelf(VMExecState* s)
{
    s->other = s->self;
    s->otherVariables = s->selfVariables;
}

// Grows the managed block items (capacity entries, the new ones cleared) to
// hold at least needed entries: doubling, from least at first. False, the
// block unchanged, when memory runs out.
template <class T>
bool VM_Reserve(T*& items, int& capacity, int needed, int least)
{
    if (VM_LIKELY(capacity >= needed)) return true;
    int grown = capacity < least ? least : capacity;
    while (grown < needed) grown *= 2;
    auto* p = (T*)MEM_REALLOC(items, (size_t)grown * sizeof(T));
    if (p == nullptr) return false;
    items = p;
    capacity = grown;
    return true;
}

// The local frames by depth (VM_PushLocalFrame): each a list with the slot
// table of the code that runs in it (the nodes of its planned locals, once
// found).
struct VMLocalFrame {
    CVariableList* list;
    VariableNode** slots;
    int capacity;
};
extern VMLocalFrame* g_vmLocalFrames;
extern int g_vmLocalFrameCount;
extern int g_vmLocalDepth;

// VM_PushLocalFrame for a script call, the common case inline: a frame
// made before, empty, with room for the slots.
inline CVariableList* VM_EnterLocals(int slotCount, VariableNode*** slots)
{
    if (VM_LIKELY(g_vmLocalDepth < g_vmLocalFrameCount)) {
        VMLocalFrame& frame = g_vmLocalFrames[g_vmLocalDepth];
        if (frame.list != nullptr && frame.list->count == 0 && frame.capacity >= slotCount) {
            for (int i = 0; i < slotCount; ++i) frame.slots[i] = nullptr;
            *slots = frame.slots;
            ++g_vmLocalDepth;
            return frame.list;
        }
    }
    return VM_PushLocalFrame(slotCount, slots);
}

// VM_PopLocalFrame inline.
inline void VM_LeaveLocals()
{
    if (g_vmLocalDepth <= 0) return;
    CVariableList* list = g_vmLocalFrames[--g_vmLocalDepth].list;
    if (list != nullptr && list->count > 0) list->Clear();
}

// Releases a stack entry of type t (texts and array shares).
void VM_ReleaseEntry(u8* p, u32 t);

// Converts the top entry of type t into a value (texts move).
VMValue VM_EntryToValue(const u8* p, u32 t);

// Handlers of calls, returns and with-environments.
u8* VM_DoCall(u32 word, u8* sp, const u8* operand, VMExecState* s);
// Calls built-in id (checked: in the table, n its argument count) with the n
// arguments at sp; returns the stack pointer with the result pushed. Bit i
// of lent set: argument i holds a text lent to a readsOnly built-in, which
// the call does not release (nor leaves behind for an error to release).
u8* VM_CallBuiltin(s32 id, int n, u8* sp, VMExecState* s, u32 lent = 0);
u8* VM_DoRet(u32 word, u8* sp, VMExecState* s);
u8* VM_DoExit(u32 word, u8* sp, VMExecState* s);
u8* VM_DoPushEnv(u32 word, u8* sp, VMExecState* s);
u8* VM_DoPopEnv(u32 word, u8* sp, VMExecState* s);

// Calls script id (FUNCTION_SCRIPT_BASE + its index, or
// FUNCTION_SCRIPT_EXECUTE) with the n arguments at sp from the call whose
// next instruction is at position (s->position need not hold it), the
// planned step callStep when there is one: the script's code runs next.
// Returns the stack pointer; a refused call leaves its result there and
// s->position at position.
u8* VM_CallScript(s32 id, int n, u8* sp, VMExecState* s, u32 position, const VMPlanStep* callStep = nullptr);

// Returns from the running script with value (which moves onto the stack).
u8* VM_ScriptReturn(VMExecState* s, VMValue value);
// The same with the variable entry at sp.
u8* VM_ReturnValue(VMExecState* s, u8* sp);

// Restores the caller of the running script without a result (a stopped run
// unwinding its calls); returns the caller's stack pointer (the arguments
// gone).
u8* VM_UnwindFrame(VMExecState* s);

// A return, an exit or the end at position of the running code (the end: the
// first word position past its last whole word) abandons what lies on the
// stack from sp (past the taken entries on top) to the run's or the script's
// base: its texts and values are released. For code whose check found such
// exits (VMBuffer::ownedAtExit).
void VM_ReleaseLeftBehind(VMExecState* s, u32 position, u8* sp, u32 taken);

// An error stopped the run: its script calls are unwound and what its stack
// holds (at the failing instruction and at each call) is released
// (VMUnwind.cpp).
void VM_AbandonRun(VMExecState* s);

// Drops the with-environment arrays of this run that lie deeper than dist
// bytes below the stack top (all of them for 0).
void VM_ReleaseWithArrays(const VMExecState* s, u32 dist);

// Free stack below what the code of a run uses: call records, arguments
// moved into alignment.
constexpr int VM_STACK_MARGIN = 1024;

// Grows the stack of s (doubling) so that bytes and the margin are free below
// sp; returns the moved stack pointer. Past the limit "VM :: Stack overflow"
// (null when the error returns).
u8* VM_GrowStack(VMExecState* s, u8* sp, u32 bytes);
// True when bytes and the margin are free below sp.
inline bool VM_HasStack(const VMExecState* s, const u8* sp, u32 bytes)
{
    return (u64)(sp - s->stackLow) >= (u64)bytes + VM_STACK_MARGIN;
}
inline u8* VM_EnsureStack(VMExecState* s, u8* sp, u32 bytes)
{
    if (VM_LIKELY(VM_HasStack(s, sp, bytes))) return sp;
    return VM_GrowStack(s, sp, bytes);
}

// Checks code on its first run (Code/VMCheck.h); a refused buffer is the
// run's error, naming the code and the offset.
void VM_CheckSlow(VMExecState* s, VMBuffer* code);
inline void VM_CheckOrFail(VMExecState* s, VMBuffer* code)
{
    if (VM_UNLIKELY(code->check != VMBUFFER_CHECKED)) VM_CheckSlow(s, code);
}

// Runs code from its first instruction in the state's running code, with
// sp its stack pointer; returns the stack pointer when the run's top level
// ends (VM.cpp, the dispatch loop).
u8* VM_Dispatch(VMExecState* s, u8* sp);

// ---- Hooks (VMDebug.cpp) --------------------------------------------------

// Non-zero while anything wants the dispatch loop's careful path before
// every instruction: an interrupt, an instruction budget, breakpoints to
// re-arm, a debugger's connection (g_Code.debuggerAttached as noted by
// Code_SetDebuggerAttached and at each run's start: VM_NoteDebugger).
extern std::atomic<u32> g_vmAttention;
// A debugger, an interrupt or a budget wants the careful path.
inline bool VM_AttentionWanted()
{
    return g_vmAttention.load(std::memory_order_relaxed) != 0;
}
// Notes g_Code.debuggerAttached in g_vmAttention.
void VM_NoteDebugger();
// The careful path's look before an instruction (the state s synced): an
// interrupt or a spent budget ends the run, breakpoints are re-armed.
void VM_Attend(VMExecState* s);
// The debugger's step check: true when execution stops before the
// instruction at position.
bool VM_StepStop(const VMExecState* s, u32 position);
// A break instruction was reached: the breakpoints come out of the code
// while the debugger serves its link, and go back before the next
// instruction.
void VM_BreakHit();
// The string at index of those the debugger sent with its byte code
// (VM_SetDebuggerStrings); null when there is none.
const char* VM_DebuggerString(s32 index);

// Ends the run for an interrupt (VM_RequestInterrupt), as its kind says.
[[noreturn]] void VM_Interrupted();
// Ends the run once the instruction budget is spent: status 0; in
// silent-error mode the spent budget is the run's error.
[[noreturn]] void VM_BudgetSpent(VMExecState* s);

// The name of a variable id for messages.
const char* VM_VariableName(int id);
