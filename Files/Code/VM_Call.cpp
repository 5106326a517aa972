// Calls (built-ins, scripts, script_execute, extensions), returns, exit and
// the with-environments.
#include <cstring>
#include <utility>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/ScopedValue.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM_Internal.h"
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
int g_withCount = 0;
int g_withCapacity = 0;

CInstance** AcquireWithArray(int n, int runDepth, u32 dist)
{
    if (!VM_Reserve(g_withArrays, g_withCapacity, g_withCount + 1, 8)) return nullptr;
    WithArray& w = g_withArrays[g_withCount];
    if (!VM_Reserve(w.items, w.capacity, n, 32)) return nullptr;
    w.dist = dist;
    w.runDepth = runDepth;
    ++g_withCount;
    return w.items;
}

void ReleaseWithArray(CInstance** items)
{
    if (g_withCount > 0 && g_withArrays[g_withCount - 1].items == items) --g_withCount;
}

// ---- The scripts called, by index -------------------------------------------
//
// What the world answered for each script index called, while it stays
// (worlds that announce their script changes only).

struct KnownScript {
    CCode* code;
    const char* name;
};
struct ScriptCache {
    KnownScript* items = nullptr;
    int capacity = 0;
    u32 version = 0;  // World_ScriptsVersion of the answers kept
};
ScriptCache g_scripts;

// The world's answer for script index (see FindScript), kept when the
// world announces its script changes.
__attribute__((noinline)) bool AskWorld(int index, CCode** code, const char** name)
{
    IWorld* world = World_Get();
    if (!world->Script(index, code, name)) return false;
    if (*code == nullptr || index < 0 || !world->AnnouncesScriptChanges()) return true;
    if (g_scripts.version != World_ScriptsVersion()) {
        if (g_scripts.capacity > 0)
            std::memset((void*)g_scripts.items, 0, sizeof(KnownScript) * (size_t)g_scripts.capacity);
        g_scripts.version = World_ScriptsVersion();
    }
    if (VM_Reserve(g_scripts.items, g_scripts.capacity, index + 1, 16))
        g_scripts.items[index] = KnownScript{*code, *name};
    return true;
}

// The code object (null: none) and name of script index; false when there
// is no such script.
inline bool FindScript(int index, CCode** code, const char** name)
{
    if (VM_LIKELY(g_scripts.version == World_ScriptsVersion() && (unsigned)index < (unsigned)g_scripts.capacity)) {
        const KnownScript& known = g_scripts.items[index];
        if (VM_LIKELY(known.code != nullptr)) {
            *code = known.code;
            *name = known.name;
            return true;
        }
    }
    return AskWorld(index, code, name);
}

inline bool IsPlainKind(u32 k)
{
    return k != VALUE_STRING && k != VALUE_ARRAY;
}

// Releases n argument values at p (only texts and arrays hold anything).
inline void ReleaseArguments(u8* p, int n)
{
    for (int i = 0; i < n; ++i, p += 16)
        if (!IsPlainKind(VM_Load<u32>(p + 12) & VALUE_KIND_MASK)) VM_ReleaseEntry(p, VMT_VARIABLE);
}

// Values move 8 bytes at a time, as the steps that push them write them: a
// wider load of bytes that narrower stores wrote just before waits for
// those stores to finish. (The empty asm keeps the compiler from joining
// the moves.)
inline void MoveWord(u8* to, const u8* from)
{
    u64 v = VM_Load<u64>(from);
    asm("" : "+r"(v));
    VM_Store<u64>(to, v);
}

// Copies n values (a call's few arguments and slots).
inline void CopyValues(void* to, const void* from, int n)
{
    auto* d = (u8*)to;
    const auto* f = (const u8*)from;
    switch (n) {
    case 2:
        MoveWord(d + 16, f + 16);
        MoveWord(d + 24, f + 24);
        [[fallthrough]];
    case 1:
        MoveWord(d, f);
        MoveWord(d + 8, f + 8);
        [[fallthrough]];
    case 0:
        return;
    default:
        for (int i = 0; i < 2 * n; ++i) MoveWord(d + 8 * i, f + 8 * i);
    }
}

inline void ClearValues(void* to, int n)
{
    auto* d = (u8*)to;
    switch (n) {
    case 2: std::memset(d + 16, 0, 16); [[fallthrough]];
    case 1: std::memset(d, 0, 16); [[fallthrough]];
    case 0: return;
    default: std::memset(d, 0, 16 * (size_t)n);
    }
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

const BuiltinFunctionEntry g_scriptExecuteEntry = {"script_execute", nullptr, -1, 0, -1};

u8* CallBuiltin(const BuiltinFunctionEntry* entry, int id, int n, u8* sp, VMExecState* s)
{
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
    if (measure) g_Base.profileHooks.begin(kZoneBuiltin, id);
    try {
        entry->function(&result, s->self, s->other, n, (VMValue*)(void*)args);
    } catch (...) {
        // An error stopped the run: the arguments go back where the call
        // found them, for the run to release.
        if (measure) g_Base.profileHooks.end();
        if (args != sp) std::memmove(sp, args, 16 * (size_t)n);
        Value_Free(&result);
        g_Code.currentBuiltin = previous;
        throw;
    }
    if (measure) g_Base.profileHooks.end();
    ReleaseArguments(args, n);
    g_Code.currentBuiltin = previous;
    return VM_PushValue(sp + 16 * n, result);
}

// Restores the caller from the frame record; returns the top of the
// arguments' space.
inline u8* RestoreCaller(VMExecState* s)
{
    u8* top = s->StackTop();
    const auto* frame = (const VMCallFrame*)(const void*)s->frame;
    CCode* ended = s->codeObject;
    --s->callDepth;
    if (g_Base.profileMeasuring) g_Base.profileHooks.end();
    // The slots are overwritten next: only what they hold is released.
    int used = g_Code.argumentSlotsUsed, saved = frame->savedSlotsUsed;
    for (int i = 0; i < used; ++i)
        if (!IsPlainKind(g_Code.argumentSlots[i].Kind())) Value_ReleaseSlow(&g_Code.argumentSlots[i]);
    if (used > saved) ClearValues(g_Code.argumentSlots + saved, used - saved);
    CopyValues(g_Code.argumentSlots, frame->args, saved);
    g_Code.argumentSlotsUsed = saved;
    g_Code.argumentCount = frame->savedArgCount;
    VM_LeaveLocals();
    // The caller's code, position, locals, self and other come back (self
    // and other as they were before any with-statement the return left).
    u32 resultDist = frame->resultDist;
    u32 frameDist = frame->savedFrameDist;
    static_cast<VMRunningCode&>(*s) = frame->caller;
    s->frame = top - frameDist;
    if (VM_UNLIKELY(g_withCount > 0)) VM_ReleaseWithArrays(s, resultDist);
    // The script's code may go now (deleted while it ran).
    Code_EndRun(ended);
    return top - resultDist;
}

}  // namespace

u8* VM_CallScript(s32 id, int n, u8* sp, VMExecState* s, u32 position)
{
    if (VM_UNLIKELY(id == FUNCTION_SCRIPT_EXECUTE)) {
        s->position = position;
        if (n < 1) return RefuseCall(s, position, sp, n, "Wrong number of arguments to function or script.");
        VMValue first = VM_LoadValue(sp);
        {
            ScopedValue<const BuiltinFunctionEntry*> current(g_Code.currentBuiltin, &g_scriptExecuteEntry);
            id = Arg_GetInt32(&first, 0) + FUNCTION_SCRIPT_BASE;
        }
        Value_Free(&first);
        sp += 16;
        --n;
    }
    CCode* code = nullptr;
    const char* scriptName = nullptr;
    if (VM_UNLIKELY(!FindScript(id - FUNCTION_SCRIPT_BASE, &code, &scriptName)))
        return RefuseCall(s, position, sp, n, "call to non-existent script\n");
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
    // Room for the record and for all the script pushes below it.
    if (VM_UNLIKELY((u64)(sp - s->stackLow) < (u64)sizeof(VMCallFrame) + 16 + buffer->maxDepth + VM_STACK_MARGIN)) {
        s->position = position;
        sp = VM_GrowStack(s, sp, (u32)sizeof(VMCallFrame) + 16 + buffer->maxDepth);
        if (sp == nullptr) return s->StackTop();
    }
    // The script's locals, with a slot for each local its plan names.
    VMPlan* plan = VMPlan_Get(buffer);
    VariableNode** slots = nullptr;
    CVariableList* locals = VM_EnterLocals(plan != nullptr ? plan->localSlots : 0, &slots);
    if (VM_UNLIKELY(locals == nullptr))
        return RefuseCall(s, position, sp, n, "VM :: Out of memory for local variables");

    // The record overlaps the arguments: they move into the slots first
    // (their bytes carry their ownership), the caller's slots aside and
    // then into the record.
    u8* top = s->StackTop();
    u8* space = sp + 16 * n;  // the top of the arguments' space
    auto* frame = (VMCallFrame*)(void*)((uintptr_t)(space - sizeof(VMCallFrame)) & ~(uintptr_t)15);
    int used = g_Code.argumentSlotsUsed;
    VMValue saved[VM_ARGUMENT_SLOTS];
    CopyValues(saved, g_Code.argumentSlots, used);
    CopyValues(g_Code.argumentSlots, sp, n);
    if (used > n) ClearValues(g_Code.argumentSlots + n, used - n);
    CopyValues(frame->args, saved, used);
    frame->savedSlotsUsed = used;
    frame->savedArgCount = g_Code.argumentCount;
    g_Code.argumentSlotsUsed = n;
    g_Code.argumentCount = n;
    frame->caller = *s;
    frame->caller.position = position;
    frame->savedFrameDist = (u32)(top - s->frame);
    frame->resultDist = (u32)(top - space);

    // The script's code stays alive while it runs.
    Code_BeginRun(code);
    s->codeObject = code;
    s->codeBuffer = buffer;
    s->code = buffer->data;
    s->length = buffer->size;
    s->position = 0;
    s->lineTable = code->lineTable;
    s->source = code->keptText != nullptr ? code->keptText : code->text;
    s->name = code->name;
    s->frame = (u8*)frame;
    s->locals = locals;
    s->localSlots = slots;
    ++s->callDepth;
    if (VM_UNLIKELY(g_Base.profileMeasuring)) g_Base.profileHooks.begin(kZoneCode, code->index);
    return (u8*)frame;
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
    if (id >= 0 && id < FUNCTION_SCRIPT_BASE) return CallBuiltin(&g_Builtins[id], id, n, sp, s);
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
        VMError(s, "call to non-existent script\n");
        return DropCall(sp, n);
    }
    return VM_CallScript(id, n, sp, s, s->position);
}

u8* VM_ScriptReturn(VMExecState* s, VMValue value)
{
    u8* space = RestoreCaller(s);
    return VM_PushValue(space, value);
}

u8* VM_ReturnValue(VMExecState* s, u8* sp)
{
    u64 low = VM_Load<u64>(sp), high = VM_Load<u64>(sp + 8);
    asm("" : "+r"(low), "+r"(high));
    u8* space = RestoreCaller(s) - 16;
    VM_Store<u64>(space, low);
    VM_Store<u64>(space + 8, high);
    return space;
}

u8* VM_UnwindFrame(VMExecState* s)
{
    return RestoreCaller(s);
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
    while (g_withCount > 0) {
        const WithArray& w = g_withArrays[g_withCount - 1];
        if (w.runDepth < s->runDepth || (w.runDepth == s->runDepth && dist != 0 && w.dist <= dist)) break;
        --g_withCount;
    }
}

VMArgumentScope::VMArgumentScope(int argc, const VMValue* args)
{
    if (argc < 0 || args == nullptr) argc = 0;
    if (argc > VM_ARGUMENT_SLOTS) argc = VM_ARGUMENT_SLOTS;
    // The caller's slots move aside (their bytes carry their ownership).
    std::memcpy((void*)m_Saved, (const void*)g_Code.argumentSlots, sizeof m_Saved);
    m_Count = g_Code.argumentCount;
    m_Used = g_Code.argumentSlotsUsed;
    for (int i = 0; i < VM_ARGUMENT_SLOTS; ++i) {
        g_Code.argumentSlots[i] = VMValue{};
        if (i < argc) Value_ShareCopy(&g_Code.argumentSlots[i], &args[i]);
    }
    g_Code.argumentCount = argc;
    g_Code.argumentSlotsUsed = argc;
}

VMArgumentScope::~VMArgumentScope()
{
    for (VMValue& v : g_Code.argumentSlots) Value_Free(&v);
    std::memcpy((void*)g_Code.argumentSlots, (const void*)m_Saved, sizeof m_Saved);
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
