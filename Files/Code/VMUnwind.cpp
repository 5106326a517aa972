// What an error leaves on a run's stack. Entries carry no kinds; the code
// does: the byte-code check's walk (Code/VMCheck.h) gives the entries in use
// before each instruction, and with-environments, whose size is known only
// at run time, are walked on the stack itself.
#include <vector>

#include "Code/VMCheck.h"
#include "Code/Code_State.h"
#include "Code/VM_Internal.h"

namespace {

// The bytes of the with-environment at p, below limit; 0 when it is not one.
u32 WithSize(const u8* p, const u8* limit)
{
    if (p + 8 > limit) return 0;
    if (VM_Load<s64>(p) == -1) return p + 40 <= limit ? 40 : 0;
    const u8* q = p;
    while (q + 8 <= limit) {
        s64 w = VM_Load<s64>(q);
        q += 8;
        if (w == 0) return q + 16 <= limit ? (u32)(q + 16 - p) : 0;
    }
    return 0;
}

// Releases the texts and values of the layout that sits from sp up to base;
// nothing unless it fills that space exactly.
void ReleaseLayout(const VMLayout& l, u8* sp, const u8* base)
{
    if (sp == nullptr || sp > base) return;
    const u8* p = sp;
    for (size_t i = l.size(); i-- > 0;) {
        u32 size = l[i].kind == VMITEM_WITH ? WithSize(p, base) : l[i].size;
        if (size == 0 || p + size > base) return;
        p += size;
    }
    if (p != base) return;
    u8* q = sp;
    for (size_t i = l.size(); i-- > 0;) {
        const VMStackItem& it = l[i];
        if (it.kind == VMITEM_TEXT) VM_ReleaseEntry(q, VMT_STRING);
        else if (it.kind == VMITEM_VALUE) VM_ReleaseEntry(q, VMT_VARIABLE);
        q += it.kind == VMITEM_WITH ? WithSize(q, base) : it.size;
    }
}

inline const u8* FrameBase(const VMExecState* s)
{
    return s->callDepth > 0 ? s->frame : s->StackTop();
}

}  // namespace

// The layouts of a buffer's exits that leave texts or values behind, by
// position.
struct VMExitLayouts {
    std::vector<std::pair<u32, VMLayout>> exits;
};

void VMExitLayouts_Free(VMExitLayouts* layouts)
{
    delete layouts;
}

void VM_ReleaseLeftBehind(VMExecState* s, u32 position, u8* sp, u32 taken)
{
    VMBuffer* b = s->codeBuffer;
    if (b->exitLayouts == nullptr) b->exitLayouts = new VMExitLayouts;
    const VMLayout* l = nullptr;
    for (const auto& e : b->exitLayouts->exits)
        if (e.first == position) l = &e.second;
    if (l == nullptr) {
        VMLayout found;
        if (!VMCheck_LayoutAt(b->data, b->size, position, &found)) return;
        b->exitLayouts->exits.emplace_back(position, std::move(found));
        l = &b->exitLayouts->exits.back().second;
    }
    if (taken > l->size()) return;
    VMLayout left(l->begin(), l->end() - taken);
    ReleaseLayout(left, sp, FrameBase(s));
}

void VM_AbandonRun(VMExecState* s)
{
    // The instruction that failed still holds its operands.
    {
        VMLayout l;
        if (VMCheck_LayoutAt(s->code, s->length, s->currentPosition, &l)) ReleaseLayout(l, s->sp, FrameBase(s));
    }
    while (s->callDepth > 0) {
        const auto* frame = (const VMCallFrame*)(const void*)s->frame;
        const VMBuffer* code = frame->caller.codeBuffer;
        u32 call = frame->CallPosition();
        u8* callerSp = VM_UnwindFrame(s);
        // The call's arguments went to the script.
        VMLayout l;
        if (code == nullptr || !VMCheck_LayoutAt(code->data, code->size, call, &l)) continue;
        u32 word = VMCheck_WordAt(code->data, call);
        u32 args = VM_Immediate(word);
        if (VM_Slot(word) != VMOP_CALL || args > l.size()) continue;
        l.resize(l.size() - args);
        ReleaseLayout(l, callerSp, FrameBase(s));
    }
}
