// Runs: VM::Exec with its stack block (one per run depth, growing), the
// local frames of runs and script calls, and the interpreter's error entry,
// whose silent stop ends the run it names.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMCheck.h"
#include "Code/VMPlan.h"
#include "Code/VM_Internal.h"
#include "Code/VariableList.h"

namespace {

constexpr int kStackStart = 16384;
constexpr int kStackMargin = VM_STACK_MARGIN;
constexpr int kStackGuard = 64;               // bytes above the top, zeroed
constexpr int kStackLimit = 64 * 1024 * 1024;  // deepest stack of one run

// Stack blocks, one per run depth, kept for the next run at that depth.
struct StackBlock {
    u8* low;
    int size;
};
StackBlock* g_stacks = nullptr;
int g_stackCount = 0;
int g_runDepth = 0;


// Silent-error mode's stop: thrown by VM_StopRun, caught by the run it stops.
struct VMStop {
    const VMExecState* state;
};

StackBlock* AcquireStack(int depth)
{
    if (depth >= g_stackCount) {
        int grown = depth + 4;
        auto* p = (StackBlock*)MEM_REALLOC(g_stacks, grown * sizeof(StackBlock));
        if (p == nullptr) return nullptr;
        g_stacks = p;
        g_stackCount = grown;
    }
    StackBlock* b = &g_stacks[depth];
    if (b->low == nullptr) {
        b->low = (u8*)MEM_ALLOC(kStackStart + kStackGuard);
        if (b->low == nullptr) return nullptr;
        b->size = kStackStart;
    }
    return b;
}

// Gives back a run that an error ends (the error goes on to the boundary);
// ownLocals: the run took a local frame of its own.
void AbandonRun(VMExecState* s, int savedArgCount, VMExecState* previous, bool ownLocals)
{
    VM_AbandonRun(s);
    VM_ReleaseWithArrays(s, 0);
    if (s->hasResult) Value_Free(&s->resultValue);
    if (ownLocals) VM_PopLocalFrame();
    g_Code.argumentCount = savedArgCount;
    g_Code.currentState = previous;
    --g_runDepth;
}

}  // namespace

void VM::Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMValue* result,
              VMBuffer* lineTable, const char* sourceText)
{
    Exec(name, self, other, code, result, lineTable, sourceText, nullptr, 0);
}

void VM::Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMValue* result,
              VMBuffer* lineTable, const char* sourceText, CVariableList* locals, int stackLimit)
{
    if (g_Code.trace) DebugConsole->Output("script = %s\n", name != nullptr ? name : "");
    if (code == nullptr || code->data == nullptr) return;

    VMExecState state;
    VMExecState* s = &state;
    s->runDepth = g_runDepth;
    StackBlock* block = AcquireStack(s->runDepth);
    if (block == nullptr) return;
    ++g_runDepth;
    s->stackLow = block->low;
    s->stackSize = block->size;
    u8* top = s->StackTop();
    s->frame = top - 16;
    VM_SetSelf(s, self);
    VM_SetOther(s, other);
    s->codeBuffer = code;
    s->code = code->data;
    s->length = code->size;
    s->runName = name;
    s->runLineTable = lineTable;
    s->runSource = sourceText;
    s->stackLimit = stackLimit;

    VMExecState* previous = g_Code.currentState;
    g_Code.currentState = s;
    VM_NoteDebugger();
    s->locals = locals;
    int savedArgCount = g_Code.argumentCount;
    bool ownFrame = false;

    s->sp = top;
    u8* sp;
    try {
        // Code runs checked, with room on the stack for all it pushes, in a
        // frame with a slot for each local its plan names (given locals
        // are reached through the frame's slots as well).
        VM_CheckOrFail(s, code);
        VMPlan* plan = VMPlan_Get(code);
        CVariableList* own = VM_PushLocalFrame(plan != nullptr ? plan->localSlots : 0, &s->localSlots);
        if (own == nullptr) VMError(s, "VM :: Out of memory for local variables");
        ownFrame = true;
        if (s->locals == nullptr) s->locals = own;
        sp = VM_EnsureStack(s, top, code->maxDepth);
        if (sp != nullptr) sp = VM_Dispatch(s, sp);
        else sp = s->StackTop();
    } catch (const VMStop& stop) {
        if (stop.state != s) {
            AbandonRun(s, savedArgCount, previous, ownFrame);
            throw;
        }
        // A silent error stopped this run.
        VM_AbandonRun(s);
        s->stopped = true;
        sp = s->StackTop();
    } catch (...) {
        // An error that ends the run passes through: this run is given back
        // first.
        AbandonRun(s, savedArgCount, previous, ownFrame);
        throw;
    }
    top = s->StackTop();
    // Code that ran off its end without leaving its one value abandons what
    // it left.
    if (!s->stopped && !s->hasResult && code->ownedAtExit && !code->valueAtEnd)
        VM_ReleaseLeftBehind(s, code->size / 4 * 4, sp, 0);

    while (s->callDepth > 0) VM_UnwindFrame(s);
    VM_ReleaseWithArrays(s, 0);

    if (s->hasResult) {
        if (result != nullptr) {
            Value_Free(result);
            Value_Move(result, &s->resultValue);
        } else {
            Value_Free(&s->resultValue);
        }
    } else if (!s->stopped && code->valueAtEnd && sp == top - 16) {
        // An expression leaves its value as the one entry on the stack.
        VMValue v = VM_LoadValue(sp);
        if (v.Kind() <= VALUE_PTR) {
            if (result != nullptr) {
                Value_Free(result);
                *result = v;
            } else {
                Value_Free(&v);
            }
        }
    }

    if (ownFrame) VM_PopLocalFrame();
    g_Code.argumentCount = savedArgCount;
    g_Code.currentState = previous;
    --g_runDepth;
}

const char* VM_CodeName(const VMExecState* s, const VMRunningCode& r)
{
    return r.codeObject != nullptr ? r.codeObject->name : s->runName;
}

VMBuffer* VM_CodeLineTable(const VMExecState* s, const VMRunningCode& r)
{
    return r.codeObject != nullptr ? r.codeObject->lineTable : s->runLineTable;
}

const char* VM_CodeSource(const VMExecState* s, const VMRunningCode& r)
{
    if (r.codeObject == nullptr) return s->runSource;
    return r.codeObject->keptText != nullptr ? r.codeObject->keptText : r.codeObject->text;
}

void VM_Init()
{
    Breakpoints_Clear();
}

void VM_CheckSlow(VMExecState* s, VMBuffer* code)
{
    VMCheckResult failure;
    if (VMCheck_Buffer(code, &failure)) return;
    s->currentPosition = failure.offset;
    const char* name = VM_CodeName(s, *s);
    VMError(s, "Malformed byte code in %s at offset %u: %s", name != nullptr ? name : "<code>", failure.offset,
            failure.message);
}

VMLocalFrame* g_vmLocalFrames = nullptr;
int g_vmLocalFrameCount = 0;
int g_vmLocalDepth = 0;

CVariableList* VM_PushLocalFrame(int slotCount, VariableNode*** slots)
{
    if (!VM_Reserve(g_vmLocalFrames, g_vmLocalFrameCount, g_vmLocalDepth + 1, 16)) return nullptr;
    VMLocalFrame& frame = g_vmLocalFrames[g_vmLocalDepth];
    if (!VM_Reserve(frame.slots, frame.capacity, slotCount, 8)) return nullptr;
    if (frame.list == nullptr) frame.list = new CVariableList;
    else if (frame.list->count > 0) frame.list->Clear();
    if (slotCount > 0) std::memset((void*)frame.slots, 0, sizeof(VariableNode*) * (size_t)slotCount);
    if (slots != nullptr) *slots = frame.slots;
    ++g_vmLocalDepth;
    return frame.list;
}

void VM_PopLocalFrame()
{
    if (g_vmLocalDepth <= 0) return;
    CVariableList* list = g_vmLocalFrames[--g_vmLocalDepth].list;
    if (list != nullptr && list->count > 0) list->Clear();
}

u8* VM_GrowStack(VMExecState* s, u8* sp, u32 bytes)
{
    u64 needed = (u64)(s->StackTop() - sp) + bytes + kStackMargin;
    if (needed <= (u64)s->stackSize) return sp;
    // The block doubles: entries keep their distance from its top.
    u64 limit = (u64)(s->stackLimit > 0 ? s->stackLimit : kStackLimit);
    u64 size = (u64)s->stackSize;
    while (size < needed) size *= 2;
    if (size > limit) size = limit;
    if (needed > size) {
        VMError(s, "VM :: Stack overflow");
        return nullptr;
    }
    u8* low = (u8*)MEM_ALLOC_RAW((int)size + kStackGuard);
    if (low == nullptr) {
        VMError(s, "VM :: Stack overflow");
        return nullptr;
    }
    u32 grown = (u32)size - (u32)s->stackSize;
    std::memset(low, 0, grown);
    std::memcpy(low + grown, s->stackLow, (size_t)s->stackSize + kStackGuard);
    ptrdiff_t delta = (low + grown) - s->stackLow;
    // The argument slots of its script calls move with it.
    auto moved = [s, delta](VMValue*& slots) {
        if ((uintptr_t)slots - (uintptr_t)s->stackLow < (uintptr_t)s->stackSize) slots = (VMValue*)((u8*)slots + delta);
    };
    moved(g_Code.argumentSlots);
    sp += delta;
    s->frame += delta;
    u8* at = s->frame;
    for (int i = 0; i < s->callDepth; ++i) {
        auto* frame = (VMCallFrame*)(void*)at;
        moved(frame->callerArgs);
        at = (u8*)VMCallFrame::CallerFrame(at, frame->callerFrameOffset);
    }
    MEM_FREE(s->stackLow);
    s->stackLow = low;
    s->stackSize = (int)size;
    g_stacks[s->runDepth].low = low;
    g_stacks[s->runDepth].size = (int)size;
    return sp;
}

void VMError(VMExecState* state, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
    va_end(args);
    Error_Report(ErrorForm::Report, ErrorOutcome::FatalInterpreter, text, state);
}

void VM_StopRun(VMExecState* state)
{
    throw VMStop{state};
}
