// Calls (built-ins, scripts, script_execute, extensions), returns, exit and
// the with-environments.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/ScopedValue.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM_Internal.h"
#include "Code/VMCallPath.h"
#include "Code/VMOps.h"
#include "Code/VMPlan.h"
#include "Code/World.h"
#include "Base/Profile.h"
#include "Code/VariableList.h"

namespace {

// The instances a with-statement collects.
VMInstanceList g_collect;

// ---- Instance arrays of with-frames over three or more instances -------------
//
// They live on a side stack, each tagged with its run and its frame's
// distance below the stack top, so a return that abandons a with-frame (or
// the end of the run) drops them. Their blocks are kept for reuse.

struct WithArray {
    CInstance** items;
    int capacity;
    u32 dist;
    int runDepth;
};
WithArray* g_withArrays = nullptr;
int g_withCapacity = 0;

CInstance** AcquireWithArray(int n, int runDepth, u32 dist)
{
    if (!VM_Reserve(g_withArrays, g_withCapacity, g_vmWithCount + 1, 8)) return nullptr;
    WithArray& w = g_withArrays[g_vmWithCount];
    if (!VM_Reserve(w.items, w.capacity, n, 32)) return nullptr;
    w.dist = dist;
    w.runDepth = runDepth;
    ++g_vmWithCount;
    return w.items;
}

void ReleaseWithArray(CInstance** items)
{
    if (g_vmWithCount > 0 && g_withArrays[g_vmWithCount - 1].items == items) --g_vmWithCount;
}

// Releases n argument values at p (only texts and arrays hold anything) but
// the lent ones (VM_CallBuiltin).
inline void ReleaseArguments(u8* p, int n, u32 lent)
{
    for (int i = 0; i < n; ++i, p += 16)
        if (!VM_IsPlainKind(VM_Load<u32>(p + 12) & VALUE_KIND_MASK) && (lent & (1u << i)) == 0)
            VM_ReleaseEntry(p, VMT_VARIABLE);
}

inline s32 Branch(u32 word)
{
    return VM_BranchWords(word) * 4 - 4;
}

// Releases the n arguments at sp and pops them, pushing real 0 in their place.
u8* DropCall(u8* sp, int n)
{
    for (int i = 0; i < n; ++i) VM_ReleaseEntry(sp + 16 * i, VMT_VARIABLE);
    return VM_PushValue(sp + 16 * n, VM_Real(0.0));
}

// A script call that does not happen: reported (unless message is null),
// its arguments released and real 0 pushed; the caller goes on at position.
u8* RefuseCall(VMExecState* s, u32 position, u8* sp, int n, const char* message)
{
    s->position = position;
    if (message != nullptr) VMError(s, "%s", message);
    return DropCall(sp, n);
}

// The argument slot a step reads (xRead 2 + N: argumentN), or null for a
// slot not used (the ordinary path's) or any other read.
inline const VMValue* ArgumentOf(const VMPlanStep* step)
{
    unsigned i = step->xRead - 2u;
    return VM_LIKELY(i < (unsigned)g_Code.argumentSlotsUsed) ? &g_Code.argumentSlots[i] : nullptr;
}

const BuiltinFunctionEntry g_scriptExecuteEntry = {"script_execute", nullptr, -1, 0, -1, nullptr, nullptr, -1, false, false};

}  // namespace

u8* VM_CallBuiltin(s32 id, int n, u8* sp, VMExecState* s, u32 lent)
{
    const BuiltinFunctionEntry* entry = &g_Builtins[id];
    const BuiltinFunctionEntry* previous = g_Code.currentBuiltin;
    g_Code.currentBuiltin = entry;
    if (g_Code.trace) DebugConsole->Output("func call = %s\n", entry->name);
    VMValue result = VM_Real(0.0);
    // Built-ins take an aligned array of values: arguments that sit 4 bytes
    // off are moved down (the space below the stack pointer is free).
    u8* args = sp;
    if (((uintptr_t)args & 7) != 0) {
        std::memmove(args - 4, args, 16 * (size_t)n);
        args -= 4;
    }
    bool measure = g_Base.profileMeasuring;
    if (measure) g_ProfileHooks.begin(kZoneBuiltin, id);
    try {
        entry->function(&result, s->self, s->other, n, (VMValue*)(void*)args);
    } catch (...) {
        // An error stopped the run: the arguments go back where the call
        // found them, for the run to release.
        if (measure) g_ProfileHooks.end();
        for (int i = 0; i < n && lent != 0; ++i)
            if (lent & (1u << i)) VM_StoreValue(args + 16 * i, VM_Real(0.0));
        if (args != sp) std::memmove(sp, args, 16 * (size_t)n);
        Value_Free(&result);
        g_Code.currentBuiltin = previous;
        throw;
    }
    if (measure) g_ProfileHooks.end();
    ReleaseArguments(args, n, lent);
    g_Code.currentBuiltin = previous;
    return VM_PushValue(sp + 16 * n, result);
}

VMScriptCache g_vmScripts;
int g_vmWithCount = 0;

bool VM_AskWorld(int index, CCode** code, const char** name)
{
    IWorld* world = World_Get();
    if (!world->Script(index, code, name)) return false;
    if (*code == nullptr || index < 0 || !world->AnnouncesScriptChanges()) return true;
    if (g_vmScripts.version != World_ScriptsVersion()) {
        if (g_vmScripts.capacity > 0)
            std::memset((void*)g_vmScripts.items, 0, sizeof(VMKnownScript) * (size_t)g_vmScripts.capacity);
        g_vmScripts.version = World_ScriptsVersion();
    }
    if (VM_Reserve(g_vmScripts.items, g_vmScripts.capacity, index + 1, 16))
        g_vmScripts.items[index] = VMKnownScript{*code, *name};
    return true;
}

void VM_ReleaseSlots(VMValue* v, int n)
{
    for (int i = 0; i < n; ++i) Value_Free(&v[i]);
}

namespace {

// The report of a call of no script: the index the call named, or
// script_execute's argument (given, a real or an int64; else null) as
// Value_Int32ArgText names it: NaN, the infinities and numbers past int32
// as they are, not as the int32 they are held at.
[[gnu::noinline, gnu::cold]] void ReportNoScript(VMExecState* s, s32 index, const VMValue* given)
{
    char text[kNumberTextSize];
    if (given != nullptr)
        VMError(s, "call to non-existent script %s\n", Value_Int32ArgText(given, text));
    else VMError(s, "call to non-existent script %d\n", index);
}

}  // namespace

u8* VM_CallScript(s32 id, int n, u8* sp, VMExecState* s, u32 position, const VMPlanStep* callStep)
{
    s32 index = (s32)((u32)id - FUNCTION_SCRIPT_BASE);
    VMValue given{};  // script_execute's argument when it is a real or an int64
    bool givenNumber = false;
    bool noNumber = false;  // NaN or an infinity
    if (VM_UNLIKELY(id == FUNCTION_SCRIPT_EXECUTE)) {
        s->position = position;
        if (n < 1) return RefuseCall(s, position, sp, n, "Wrong number of arguments to function or script.");
        VMValue first = VM_LoadValue(sp);
        {
            ScopedValue<const BuiltinFunctionEntry*> current(g_Code.currentBuiltin, &g_scriptExecuteEntry);
            index = Arg_GetInt32(&first, 0);
        }
        // NaN and the infinities name no script (NaN would read as 0).
        noNumber = first.Kind() == VALUE_REAL && !std::isfinite(first.real);
        givenNumber = first.Kind() == VALUE_REAL || first.Kind() == VALUE_INT64;
        if (givenNumber) given = first;
        Value_Free(&first);
        sp += 16;
        --n;
    }
    CCode* code = nullptr;
    const char* scriptName = nullptr;
    if (VM_UNLIKELY(noNumber || !VM_FindScript(index, &code, &scriptName))) {
        s->position = position;
        ReportNoScript(s, index, givenNumber ? &given : nullptr);
        return DropCall(sp, n);
    }
    if (VM_UNLIKELY(n > VM_ARGUMENT_SLOTS))
        return RefuseCall(s, position, sp, n, "Wrong number of arguments to function or script.");
    if (VM_UNLIKELY(code == nullptr || code->code == nullptr || code->code->size == 0 || code->kind == CODE_CONSTANT))
        return RefuseCall(s, position, sp, n, nullptr);
    if (VM_UNLIKELY(g_Code.trace))
        DebugConsole->Output("script call = %s\n", scriptName != nullptr ? scriptName : "");
    VMBuffer* buffer = code->code;
    if (VM_UNLIKELY(buffer->check != VMBUFFER_CHECKED)) {
        s->position = position;
        VM_CheckSlow(s, buffer);
    }
    if (VM_UNLIKELY(!VM_HasStack(s, sp, VM_CallRoom(buffer)))) {
        s->position = position;
        sp = VM_GrowStack(s, sp, VM_CallRoom(buffer));
        if (sp == nullptr) return s->StackTop();
    }
    u8* entered = VM_EnterScript(code, buffer, n, sp, s, position, callStep);
    if (VM_UNLIKELY(entered == nullptr))
        return RefuseCall(s, position, sp, n, "VM :: Out of memory for local variables");
    return entered;
}


namespace {

// Enters the script of planned call step (PLAN_CALL) while no trace, profiler
// or debugger watches the calls, when all is as usual and there is room on
// the stack: returns the script's stack pointer; null, nothing changed,
// otherwise. Its arguments are at sp, but with Computed its argument 0 is
// first, still to be pushed, and the others are at sp.
template <bool Computed>
inline u8* OpenPlanned(const VMPlanStep* step, CCode* code, u8* sp, u8* args, VMExecState* s, VMValue first,
                       CVariableList* locals, VariableNode** slots)
{
    // The arguments move into the record's slots (the values' bytes carry
    // their ownership).
    int n = step->y.id;
    VMCallFrame* frame = VM_FrameBelow(args);
    if (Computed) {
        VM_StoreValue((u8*)frame->args, first);
        if (VM_UNLIKELY(n > 1)) VM_CopyValues(frame->args + 1, sp, n - 1);
    } else {
        VM_CopyValues(frame->args, sp, n);
    }
    return VM_OpenFrame<false>(frame, code, code->code, n, args + 16 * n, s, step->next, step, locals, slots);
}

template <bool Computed>
inline u8* EnterPlanned(const VMPlanStep* step, u8* sp, VMExecState* s, VMValue first)
{
    CCode* code = VM_PlannedScript(step);
    if (VM_UNLIKELY(code == nullptr)) return nullptr;
    u8* args = Computed ? sp - 16 : sp;
    if (VM_UNLIKELY(!VM_HasStack(s, args, step->script.room))) return nullptr;
    if (VM_LIKELY(step->script.noLocals)) return OpenPlanned<Computed>(step, code, sp, args, s, first, nullptr, nullptr);
    VMPlan* plan = VMPlan_Get(code->code);
    VariableNode** slots = nullptr;
    CVariableList* locals = VM_EnterLocals(plan != nullptr ? plan->localSlots : 0, &slots);
    if (locals == nullptr) return nullptr;
    return OpenPlanned<Computed>(step, code, sp, args, s, first, locals, slots);
}

}  // namespace

VMCallsEnd VM_RunCalls(VMExecState* s, const VMPlanStep* step, u8* sp)
{
    // The steps it takes by their entry; any other stops it.
    static_assert(PLAN_KIND_COUNT == 33, "a handler for each kind");
    static void* const kTaken[PLAN_KIND_COUNT] = {
        &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop,
        &&stop, &&stop,
        &&push_read,         // PLAN_PUSH_READ
        &&stack_arith,       // PLAN_STACK_ARITH
        &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop,
        &&call,              // PLAN_CALL
        &&ret,               // PLAN_RET
        &&arg_compare_jump,  // PLAN_ARG_COMPARE_JUMP
        &&arg_arith,         // PLAN_ARG_ARITH
        &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop, &&stop};
    static_assert(PLAN_PUSH_READ == 10 && PLAN_STACK_ARITH == 11 && PLAN_CALL == 21 && PLAN_RET == 22 &&
                      PLAN_ARG_COMPARE_JUMP == 23 && PLAN_ARG_ARITH == 24,
                  "the table's order");
    // The first step (a call or a return) has not run while pos is this.
    constexpr u32 kNotMoved = ~0u;
    u32 pos = kNotMoved;  // the step's position (once moved)
    const VMPlanStep* next;
    VMValue computed;  // a call's computed argument 0
    VMValue result;    // a return's value

    // A trace, the profiler and a debugger watch calls the dispatch loop's
    // way; none of them starts while the steps here run. The steps that read
    // arguments read those of self: self stays set here (only a return may
    // change it).
    if (VM_UNLIKELY(g_Code.trace || g_Base.profileMeasuring || g_Code.debuggerAttached || s->self == nullptr))
        goto stop;

#define TAKE() goto* kTaken[step->entry]
// On to the next step (at pos). Only a call or a branch back can start an
// endless chain of steps: they look for the interpreter's attention.
#define NEXT()                                        \
    do {                                              \
        if (VM_UNLIKELY(next == nullptr)) goto leave; \
        step = next;                                  \
        TAKE();                                       \
    } while (0)
#define NEXT_ATTENDED()                                                \
    do {                                                               \
        if (VM_UNLIKELY(next == nullptr || VM_AttentionWanted())) goto leave; \
        step = next;                                                   \
        TAKE();                                                        \
    } while (0)
// On with the value a step leaves: a return that takes it gets it without
// a push, a script call is gone to directly.
#define NEXT_VALUE(value)                      \
    do {                                       \
        if (VM_LIKELY(next != nullptr)) {      \
            if (next->entry == PLAN_RET) {     \
                step = next;                   \
                result = (value);              \
                goto ret_value;                \
            }                                  \
            sp = VM_PushValue(sp, (value));    \
            if (next->entry == PLAN_CALL) {    \
                step = next;                   \
                goto call;                     \
            }                                  \
            step = next;                       \
            TAKE();                            \
        }                                      \
        sp = VM_PushValue(sp, (value));        \
        goto leave;                            \
    } while (0)

    TAKE();
call: {
    u8* entered = EnterPlanned<false>(step, sp, s, VMValue{});
    if (VM_UNLIKELY(entered == nullptr)) goto stop;
    sp = entered;
    // The script's first step, when its plan has one.
    pos = 0;
    next = step->script.first;
    NEXT_ATTENDED();
}
call_computed: {
    // A call whose argument 0 an argument's step computed (not yet pushed).
    u8* entered = EnterPlanned<true>(step, sp, s, computed);
    if (VM_UNLIKELY(entered == nullptr)) {
        sp = VM_PushValue(sp, computed);
        goto stop;
    }
    sp = entered;
    pos = 0;
    next = step->script.first;
    NEXT_ATTENDED();
}
ret: {
    // Read as the pushes wrote it, 8 bytes at a time (VM_MoveWord).
    u64 low = VM_Load<u64>(sp), high = VM_Load<u64>(sp + 8);
    asm("" : "+r"(low), "+r"(high));
    std::memcpy((void*)&result, &low, 8);
    std::memcpy((u8*)(void*)&result + 8, &high, 8);
    sp += 16;
}
ret_value: {
    // A return of result (popped).
    if (VM_UNLIKELY(s->callDepth == 0 || s->codeBuffer->ownedAtExit)) {
        sp = VM_PushValue(sp, result);
        goto stop;
    }
    const VMPlanStep* call = ((const VMCallFrame*)(const void*)s->frame)->callStep;
    sp = VM_PushValue(VM_RestoreCaller<false>(s), result);
    // Back to the caller's plan, at the step after the call.
    if (VM_UNLIKELY(call == nullptr)) return {sp, nullptr, s->position, true};
    pos = call->next;
    next = call->nextStep;
    if (VM_UNLIKELY(s->self == nullptr)) goto leave;
    NEXT();
}
arg_compare_jump: {
    const VMValue* a = ArgumentOf(step);
    if (VM_UNLIKELY(a == nullptr || a->kind != VALUE_REAL)) goto stop;
    double d = a->real - step->k, e = g_Code.epsilon;
    // jumpOp: the comparison's slot, and 1 for a branch on true.
    bool test = VM_LIKELY(step->jumpOp == VMPlan_JumpOp(VMOP_SET_LT, false))
                    ? !(d < -e)
                    : VM_Decide(VMOP_SET_LT + step->jumpOp / 2, d, e) == ((step->jumpOp & 1) != 0);
    if (test) {
        pos = step->taken;
        next = step->takenStep;
        if (VM_UNLIKELY(pos < step->next)) NEXT_ATTENDED();
        NEXT();
    }
    pos = step->next;
    next = step->nextStep;
    NEXT();
}
arg_arith: {
    const VMValue* a = ArgumentOf(step);
    if (VM_UNLIKELY(a == nullptr || a->kind != VALUE_REAL)) goto stop;
    u32 op = step->op;
    double x = a->real, k = step->k;
    computed = VM_Real(op == VMOP_ADD ? x + k : op == VMOP_SUB ? x - k : x * k);
    pos = step->next;
    next = step->nextStep;
    // A call that takes it as its argument 0 gets it in its slot.
    if (VM_LIKELY(next != nullptr) && next->entry == PLAN_CALL && next->y.id >= 1) {
        step = next;
        goto call_computed;
    }
    NEXT_VALUE(computed);
}
push_read: {
    const VMValue* a = ArgumentOf(step);
    if (VM_UNLIKELY(a == nullptr)) goto stop;
    VMValue v{};
    if (VM_LIKELY(a->kind == VALUE_REAL)) v.real = a->real;
    else Value_ShareCopy(&v, a);
    pos = step->next;
    next = step->nextStep;
    NEXT_VALUE(v);
}
stack_arith: {
    VMValue b = VM_LoadValue(sp), a = VM_LoadValue(sp + 16);
    double r;
    if (step->flag || a.kind != VALUE_REAL || b.kind != VALUE_REAL || !VM_PlanOp(step->op, a.real, b.real, &r))
        goto stop;
    sp += 32;
    pos = step->next;
    next = step->nextStep;
    NEXT_VALUE(VM_Real(r));
}
leave:
    return {sp, nullptr, pos, true};
stop:
    return {sp, step, pos == kNotMoved ? 0 : pos, pos != kNotMoved};
#undef TAKE
#undef NEXT
#undef NEXT_ATTENDED
#undef NEXT_VALUE
}

u8* VM_DoCall(u32 word, u8* sp, const u8* operand, VMExecState* s)
{
    int n = (int)VM_Immediate(word);
    if (VM_FirstType(word) != VMT_INT32 || !VM_HasOperand(word)) {
        VMError(s, "DoCall :: Execution Engine type error");
        return sp;
    }
    s32 id = VM_Load<s32>(operand);
    // The check made sure of the arguments, the id and the count.
    if (id >= 0 && id < FUNCTION_SCRIPT_BASE) return VM_CallBuiltin(id, n, sp, s);
    if (id >= FUNCTION_EXTENSION_BASE) {
        VMValue result = VM_Real(0.0);
        u8* args = sp;
        if (((uintptr_t)args & 7) != 0) {
            std::memmove(args - 4, args, 16 * (size_t)n);
            args -= 4;
        }
        try {
            World_Get()->ExtensionCall(id - FUNCTION_EXTENSION_BASE, n, (VMValue*)(void*)args, &result);
        } catch (...) {
            if (args != sp) std::memmove(sp, args, 16 * (size_t)n);
            Value_Free(&result);
            throw;
        }
        for (int i = 0; i < n; ++i) VM_ReleaseEntry(args + 16 * i, VMT_VARIABLE);
        return VM_PushValue(sp + 16 * n, result);
    }
    if (id < 0) {
        // A function number below every built-in's: the number itself.
        VMError(s, "call to non-existent script %d\n", id);
        return DropCall(sp, n);
    }
    return VM_CallScript(id, n, sp, s, s->position);
}

u8* VM_ScriptReturn(VMExecState* s, VMValue value)
{
    u8* space = VM_RestoreCaller(s);
    return VM_PushValue(space, value);
}

u8* VM_ReturnValue(VMExecState* s, u8* sp)
{
    return VM_ReturnValueInline(s, sp);
}

u8* VM_UnwindFrame(VMExecState* s)
{
    return VM_RestoreCaller(s);
}

u8* VM_DoRet(u32 word, u8* sp, VMExecState* s)
{
    u32 t = VM_FirstType(word);
    VMValue value = VM_EntryToValue(sp, t);
    sp += VM_EntrySize(t);
    if (s->codeBuffer->ownedAtExit) VM_ReleaseLeftBehind(s, s->currentPosition, sp, 1);
    if (s->callDepth == 0) {
        Value_Free(&s->resultValue);
        s->resultValue = value;
        s->hasResult = true;
        s->position = s->length;
        return sp;
    }
    return VM_ScriptReturn(s, value);
}

u8* VM_DoExit(u32, u8* sp, VMExecState* s)
{
    if (s->codeBuffer->ownedAtExit) VM_ReleaseLeftBehind(s, s->currentPosition, sp, 0);
    if (s->callDepth == 0) {
        s->position = s->length;
        s->stopped = true;
        return sp;
    }
    return VM_ScriptReturn(s, VM_Real(0.0));
}

void VM_ReleaseWithArrays(const VMExecState* s, u32 dist)
{
    while (g_vmWithCount > 0) {
        const WithArray& w = g_withArrays[g_vmWithCount - 1];
        if (w.runDepth < s->runDepth || (w.runDepth == s->runDepth && dist != 0 && w.dist <= dist)) break;
        --g_vmWithCount;
    }
}

VMArgumentScope::VMArgumentScope(int argc, const VMValue* args)
{
    if (argc < 0 || args == nullptr) argc = 0;
    if (argc > VM_ARGUMENT_SLOTS) argc = VM_ARGUMENT_SLOTS;
    m_Saved = g_Code.argumentSlots;
    m_Count = g_Code.argumentCount;
    m_Used = g_Code.argumentSlotsUsed;
    for (int i = 0; i < argc; ++i) Value_ShareCopy(&m_Slots[i], &args[i]);
    g_Code.argumentSlots = m_Slots;
    g_Code.argumentCount = argc;
    g_Code.argumentSlotsUsed = argc;
}

VMArgumentScope::~VMArgumentScope()
{
    for (int i = 0; i < g_Code.argumentSlotsUsed; ++i) Value_Free(&m_Slots[i]);
    g_Code.argumentSlots = m_Saved;
    g_Code.argumentCount = m_Count;
    g_Code.argumentSlotsUsed = m_Used;
}

// ---- with --------------------------------------------------------------------

namespace {

inline u8* PushWord(u8* sp, u64 w)
{
    sp -= 8;
    VM_Store(sp, w);
    return sp;
}

}  // namespace

u8* VM_DoPushEnv(u32 word, u8* sp, VMExecState* s)
{
    s32 target = VM_Load<s32>(sp);
    sp += 4;
    if (target == VMTARGET_LOCAL) {
        VMError(s, "Cannot use local in with statement");
        return sp;
    }
    if (target == VMTARGET_GLOBAL) {
        VMError(s, "Cannot use global in with statement");
        return sp;
    }
    sp = PushWord(sp, (u64)(uintptr_t)s->self);
    sp = PushWord(sp, (u64)(uintptr_t)s->other);

    if (target == VMTARGET_SELF || target == VMTARGET_GLOBAL_OR_SELF) {
        VM_OtherFromSelf(s);
        return PushWord(sp, 0);
    }
    if (target == VMTARGET_OTHER) {
        std::swap(s->self, s->other);
        std::swap(s->selfVariables, s->otherVariables);
        return PushWord(sp, 0);
    }

    g_collect.count = 0;
    World_Get()->WithTargets(target, &g_collect);
    int n = g_collect.count;
    g_collect.count = 0;
    if (n == 0) {
        s->position += (u32)Branch(word);
        return PushWord(sp, 0);
    }
    VM_OtherFromSelf(s);
    if (n == 1) {
        VM_SetSelf(s, g_collect.items[0]);
        return PushWord(sp, 0);
    }
    if (n == 2) {
        VM_SetSelf(s, g_collect.items[0]);
        sp = PushWord(sp, 0);
        return PushWord(sp, (u64)(uintptr_t)g_collect.items[1]);
    }
    // A null first, then all but the last; the last runs first.
    u32 dist = (u32)(s->StackTop() - (sp - 8));
    CInstance** items = AcquireWithArray(n, s->runDepth, dist);
    if (items == nullptr) {
        s->position += (u32)Branch(word);
        return PushWord(sp, 0);
    }
    items[0] = nullptr;
    std::memcpy(items + 1, g_collect.items, sizeof(CInstance*) * (size_t)(n - 1));
    VM_SetSelf(s, g_collect.items[n - 1]);
    sp = PushWord(sp, (u64)(uintptr_t)items);
    sp = PushWord(sp, (u64)n);  // the cursor, one past the end
    return PushWord(sp, (u64)(s64)-1);
}

u8* VM_DoPopEnv(u32 word, u8* sp, VMExecState* s)
{
    u8* top = s->StackTop();
    s64 w = VM_Load<s64>(sp);
    if (VM_TypePair(word) == VM_POPENV_BREAK_PAIR) {
        // Break out: drop the iteration words, restore self and other.
        if (w == -1) {
            ReleaseWithArray((CInstance**)(uintptr_t)VM_Load<u64>(sp + 16));
            sp += 24;
        } else {
            for (;;) {
                if (sp + 8 > top) {
                    VMError(s, "DoPopEnv :: Execution Error");
                    return top;
                }
                s64 v = VM_Load<s64>(sp);
                sp += 8;
                if (v == 0) break;
            }
        }
    } else if (w == -1) {
        u64 cursor = VM_Load<u64>(sp + 8) - 1;
        auto** items = (CInstance**)(uintptr_t)VM_Load<u64>(sp + 16);
        VM_Store(sp + 8, cursor);
        if (items[cursor] != nullptr) {
            VM_SetSelf(s, items[cursor]);
            s->position += (u32)Branch(word);
            return sp;
        }
        ReleaseWithArray(items);
        sp += 24;
    } else if (w != 0) {
        sp += 8;
        VM_SetSelf(s, (CInstance*)(uintptr_t)w);
        s->position += (u32)Branch(word);
        return sp;
    } else {
        sp += 8;
    }
    if (sp + 16 > top) {
        VMError(s, "DoPopEnv :: Execution Error");
        return top;
    }
    VM_SetOther(s, (CInstance*)(uintptr_t)VM_Load<u64>(sp));
    VM_SetSelf(s, (CInstance*)(uintptr_t)VM_Load<u64>(sp + 8));
    return sp + 16;
}
