// The usual path of script calls and returns, inline where the dispatch loop
// takes it; VM_Call.cpp holds the rest (refused calls, script_execute, the
// stack's growth, the world's answers).
#pragma once

#include <cstddef>
#include <cstring>

#include "Base/Profile.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM_Internal.h"
#include "Code/VMPlan.h"

// What the world answered for each script index called, while it stays
// (worlds that announce their script changes only).
struct VMKnownScript {
    CCode* code;
    const char* name;
};
struct VMScriptCache {
    VMKnownScript* items = nullptr;
    int capacity = 0;
    u32 version = 0;  // World_ScriptsVersion of the answers kept
};
extern VMScriptCache g_vmScripts;

// The with-statements' instance arrays held (VM_ReleaseWithArrays).
extern int g_vmWithCount;

// The world's answer for script index, kept when the world announces its
// script changes.
__attribute__((noinline)) bool VM_AskWorld(int index, CCode** code, const char** name);

// The code object (null: none) and name of script index; false when there
// is no such script.
inline bool VM_FindScript(int index, CCode** code, const char** name)
{
    if (VM_LIKELY(g_vmScripts.version == World_ScriptsVersion() && (unsigned)index < (unsigned)g_vmScripts.capacity)) {
        const VMKnownScript& known = g_vmScripts.items[index];
        if (VM_LIKELY(known.code != nullptr)) {
            *code = known.code;
            *name = known.name;
            return true;
        }
    }
    return VM_AskWorld(index, code, name);
}

inline bool VM_IsPlainKind(u32 k)
{
    return k != VALUE_STRING && k != VALUE_ARRAY;
}

// A built-in's direct form (Code/Builtin.h) on the n arguments at sp: the
// stack after them (released), its result in *result, or null when an
// argument holds an array or the form declines, with nothing changed.
constexpr int VM_DIRECT_ARGS = 3;
inline u8* VM_CallDirect(BuiltinDirectFunction direct, int n, u8* sp, VMValue* result)
{
    VMValue args[VM_DIRECT_ARGS];
    for (int i = 0; i < n; ++i) {
        args[i] = VM_LoadValue(sp + 16 * i);
        if (VM_UNLIKELY((args[i].kind & VALUE_KIND_MASK) == VALUE_ARRAY)) return nullptr;
    }
    *result = VM_Real(0.0);
    if (!direct(result, args)) return nullptr;
    for (int i = 0; i < n; ++i)
        if (VM_UNLIKELY(!VM_IsPlainKind(args[i].kind & VALUE_KIND_MASK))) VM_ReleaseEntry(sp + 16 * i, VMT_VARIABLE);
    return sp + 16 * n;
}

// Whether any of the n values at v holds a text or an array.
inline bool VM_SlotsHoldAnything(const VMValue* v, int n)
{
    switch (n) {
    case 0: return false;
    case 1: return !VM_IsPlainKind(v[0].Kind());
    case 2: return !VM_IsPlainKind(v[0].Kind()) || !VM_IsPlainKind(v[1].Kind());
    default: break;
    }
    bool any = false;
    for (int i = 0; i < n; ++i) any |= !VM_IsPlainKind(v[i].Kind());
    return any;
}
// Releases the n values at v.
__attribute__((noinline)) void VM_ReleaseSlots(VMValue* v, int n);

// Values move 8 bytes at a time, as the steps that push them write them: a
// wider load of bytes that narrower stores wrote just before waits for
// those stores to finish. (The empty asm keeps the compiler from joining
// the moves.)
inline void VM_MoveWord(u8* to, const u8* from)
{
    u64 v = VM_Load<u64>(from);
    asm("" : "+r"(v));
    VM_Store<u64>(to, v);
}

// Copies n values (a call's few arguments and slots).
inline void VM_CopyValues(void* to, const void* from, int n)
{
    auto* d = (u8*)to;
    const auto* f = (const u8*)from;
    switch (n) {
    case 2:
        VM_MoveWord(d + 16, f + 16);
        VM_MoveWord(d + 24, f + 24);
        [[fallthrough]];
    case 1:
        VM_MoveWord(d, f);
        VM_MoveWord(d + 8, f + 8);
        [[fallthrough]];
    case 0:
        return;
    default:
        for (int i = 0; i < 2 * n; ++i) VM_MoveWord(d + 8 * i, f + 8 * i);
    }
}

inline void VM_ClearValues(void* to, int n)
{
    auto* d = (u8*)to;
    switch (n) {
    case 2: std::memset(d + 16, 0, 16); [[fallthrough]];
    case 1: std::memset(d, 0, 16); [[fallthrough]];
    case 0: return;
    default: std::memset(d, 0, 16 * (size_t)n);
    }
}

// Stack room a script call needs below its arguments: the record and all
// the script's pushes.
inline u32 VM_CallRoom(const VMBuffer* buffer)
{
    return (u32)sizeof(VMCallFrame) + 16 + buffer->maxDepth;
}

// The record of a call whose arguments begin at sp (16-byte aligned,
// below them).
inline VMCallFrame* VM_FrameBelow(u8* sp)
{
    return (VMCallFrame*)(void*)((uintptr_t)(sp - sizeof(VMCallFrame)) & ~(uintptr_t)15);
}

// Enters the code of script code (checked, with room on the stack for its
// record and pushes) for the call with the n arguments at sp whose next
// instruction is at position: returns the script's stack pointer, or null,
// nothing changed, when memory for its locals ran out.
inline u8* VM_EnterFrame(CCode* code, VMBuffer* buffer, int n, u8* sp, VMExecState* s, u32 position,
                         const VMPlanStep* callStep, CVariableList* locals, VariableNode** slots);
inline u8* VM_EnterScript(CCode* code, VMBuffer* buffer, int n, u8* sp, VMExecState* s, u32 position,
                          const VMPlanStep* callStep)
{
    // The script's locals, with a slot for each local its plan names; none
    // (null) for code that cannot reach them, unless a debugger may look.
    VMPlan* plan = VMPlan_Get(buffer);
    VariableNode** slots = nullptr;
    CVariableList* locals = nullptr;
    if (plan == nullptr || !plan->reachesNoLocals || g_Code.debuggerAttached) {
        locals = VM_EnterLocals(plan != nullptr ? plan->localSlots : 0, &slots);
        if (VM_UNLIKELY(locals == nullptr)) return nullptr;
    }
    return VM_EnterFrame(code, buffer, n, sp, s, position, callStep, locals, slots);
}

// VM_EnterFrame with the arguments already in the record's slots (the top
// of their space at space); Measured false when the profiler is known not
// to measure.
template <bool Measured = true>
inline u8* VM_OpenFrame(VMCallFrame* frame, CCode* code, VMBuffer* buffer, int n, u8* space, VMExecState* s,
                        u32 position, const VMPlanStep* callStep, CVariableList* locals, VariableNode** slots)
{
    // The caller's slots stay where they are.
    frame->callerArgs = g_Code.argumentSlots;
    frame->savedSlotsUsed = g_Code.argumentSlotsUsed;
    frame->savedArgCount = g_Code.argumentCount;
    frame->callStep = callStep;
    g_Code.argumentSlots = frame->args;
    g_Code.argumentSlotsUsed = n;
    g_Code.argumentCount = n;
    frame->caller = *s;
    frame->caller.position = position;
    frame->callerFrameOffset = (u32)(s->frame - (u8*)frame);
    frame->resultOffset = (u32)(space - (u8*)frame);

    // The script's code stays alive while it runs (a script calling itself
    // is held by the caller's run, and runs the same buffer).
    if (buffer != s->codeBuffer) {
        s->codeBuffer = buffer;
        s->code = buffer->data;
        s->length = buffer->size;
    }
    if (code != s->codeObject) {
        Code_BeginRun(code);
        s->codeObject = code;
    }
    s->position = 0;
    s->frame = (u8*)frame;
    s->locals = locals;
    s->localSlots = slots;
    ++s->callDepth;
    if (Measured && VM_UNLIKELY(g_Base.profileMeasuring)) g_ProfileHooks.begin(kZoneCode, code->index);
    return (u8*)frame;
}

// VM_EnterScript with the script's locals entered (null: none).
inline u8* VM_EnterFrame(CCode* code, VMBuffer* buffer, int n, u8* sp, VMExecState* s, u32 position,
                         const VMPlanStep* callStep, CVariableList* locals, VariableNode** slots)
{
    // The record lies below the arguments, which move into its slots (the
    // values' bytes carry their ownership).
    VMCallFrame* frame = VM_FrameBelow(sp);
    VM_CopyValues(frame->args, sp, n);
    return VM_OpenFrame(frame, code, buffer, n, sp + 16 * n, s, position, callStep, locals, slots);
}

// The code of script id when a call of it with n arguments is as usual:
// the script known, its code checked, no trace. Null otherwise.
inline CCode* VM_UsualScript(s32 id, int n)
{
    int index = id - FUNCTION_SCRIPT_BASE;
    if (VM_UNLIKELY(g_vmScripts.version != World_ScriptsVersion() || (unsigned)index >= (unsigned)g_vmScripts.capacity ||
                    id == FUNCTION_SCRIPT_EXECUTE || n > VM_ARGUMENT_SLOTS || g_Code.trace))
        return nullptr;
    CCode* code = g_vmScripts.items[index].code;
    if (VM_UNLIKELY(code == nullptr || code->kind == CODE_CONSTANT)) return nullptr;
    VMBuffer* buffer = code->code;
    if (VM_UNLIKELY(buffer == nullptr || buffer->size == 0 || buffer->check != VMBUFFER_CHECKED)) return nullptr;
    return code;
}

// The script of a planned call step (PLAN_CALL) when all is as usual: the
// script the step entered last while the script table stays, or a usual
// one (then noted in the step). Null otherwise (VM_CallScript takes the
// call).
inline CCode* VM_PlannedScript(const VMPlanStep* step)
{
    CCode* code = step->script.code;
    if (VM_LIKELY(code != nullptr && step->script.version == World_ScriptsVersion())) return code;
    code = VM_UsualScript(step->x.id, step->y.id);
    if (code == nullptr) return nullptr;
    const VMPlan* plan = VMPlan_Get(code->code);
    const VMPlanStep* first = plan != nullptr && plan->index[0] != 0 ? &plan->steps[plan->index[0]] : nullptr;
    step->script = {World_ScriptsVersion(), VM_CallRoom(code->code), code, first,
                    plan != nullptr && plan->reachesNoLocals};
    return code;
}

// Restores the caller from the frame record; returns the top of the
// arguments' space. Measured false when the profiler is known not to
// measure.
template <bool Measured = true>
inline u8* VM_RestoreCaller(VMExecState* s)
{
    u8* at = s->frame;
    const auto* frame = (const VMCallFrame*)(const void*)at;
    CCode* ended = s->codeObject;
    --s->callDepth;
    if (Measured && g_Base.profileMeasuring) g_ProfileHooks.end();
    // The script's slots are released; the caller's come back.
    if (VM_UNLIKELY(VM_SlotsHoldAnything(g_Code.argumentSlots, g_Code.argumentSlotsUsed)))
        VM_ReleaseSlots(g_Code.argumentSlots, g_Code.argumentSlotsUsed);
    g_Code.argumentSlots = frame->callerArgs;
    g_Code.argumentSlotsUsed = frame->savedSlotsUsed;
    g_Code.argumentCount = frame->savedArgCount;
    if (s->locals != nullptr) VM_LeaveLocals();
    // The caller's code, position, locals, self and other come back (self
    // and other as they were before any with-statement the return left).
    u8* space = at + frame->resultOffset;
    u32 callerFrameOffset = frame->callerFrameOffset;
    static_cast<VMRunningCode&>(*s) = frame->caller;
    s->frame = (u8*)VMCallFrame::CallerFrame(at, callerFrameOffset);
    if (VM_UNLIKELY(g_vmWithCount > 0)) VM_ReleaseWithArrays(s, (u32)(s->StackTop() - space));
    // The script's code may go now (deleted while it ran).
    if (ended != s->codeObject) Code_EndRun(ended);
    return space;
}

// Where VM_RunCalls stopped: the stack pointer and the step at pos the
// dispatch loop goes on with (null: the instruction at pos, or the careful
// path when attention is wanted). moved is false when the first step did
// not run: the dispatch loop takes it its own way.
struct VMCallsEnd {
    u8* sp;
    const VMPlanStep* step;
    u32 pos;
    bool moved;
};

// Runs the planned steps of script calls and returns (PLAN_CALL, PLAN_RET)
// from step, and between them the steps of code that calls scripts (an
// argument compared, computed or pushed, an operation of the two values on
// top) as the dispatch loop runs them, until a step of another kind, one
// that meets anything its short path does not take, a call or a return the
// short path does not make, or, at a call or a branch back, the
// interpreter's attention is wanted. The
// running code it leaves may be another code than the one it began in,
// with its plan made but perhaps not resolved.
__attribute__((noinline)) VMCallsEnd VM_RunCalls(VMExecState* s, const VMPlanStep* step, u8* sp);

// VM_ReturnValue inline.
inline u8* VM_ReturnValueInline(VMExecState* s, u8* sp)
{
    u64 low = VM_Load<u64>(sp), high = VM_Load<u64>(sp + 8);
    asm("" : "+r"(low), "+r"(high));
    u8* space = VM_RestoreCaller(s) - 16;
    VM_Store<u64>(space, low);
    VM_Store<u64>(space + 8, high);
    return space;
}
