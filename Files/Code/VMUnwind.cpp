// What an error leaves on a run's stack. Entries carry no kinds; the code
// does: following it from its start gives the entries in use before each
// instruction (the code generator's code has one layout per position), and
// with-environments, whose size is known only at run time, are walked on the
// stack itself. Anything the layout cannot follow leaves the stack as it is.
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/VM_Internal.h"

namespace {

// One item of a layout: a run of plain bytes (numbers), a text, a value, or a
// with-environment.
enum ItemKind : u32 { ITEM_PLAIN, ITEM_TEXT, ITEM_VALUE, ITEM_WITH };

struct Item {
    u32 kind;
    u32 size;  // bytes of a plain run; 8 for a text, 16 for a value; 0 for a with-environment
};

// The entries in use, from the bottom up; adjacent plain runs are one item.
struct Layout {
    Item* items = nullptr;
    int count = 0;
    int capacity = 0;

    Layout() = default;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout() { MEM_FREE(items); }

    bool Reserve(int n)
    {
        if (n <= capacity) return true;
        int grown = capacity < 16 ? 16 : capacity * 2;
        while (grown < n) grown *= 2;
        auto* p = (Item*)MEM_REALLOC(items, grown * sizeof(Item));
        if (p == nullptr) return false;
        items = p;
        capacity = grown;
        return true;
    }
    bool CopyFrom(const Layout& other)
    {
        if (!Reserve(other.count)) return false;
        if (other.count > 0) std::memcpy(items, other.items, sizeof(Item) * (size_t)other.count);
        count = other.count;
        return true;
    }
    bool Same(const Layout& other) const
    {
        return count == other.count && (count == 0 || std::memcmp(items, other.items, sizeof(Item) * (size_t)count) == 0);
    }
    bool Push(u32 kind, u32 size)
    {
        if (kind == ITEM_PLAIN) {
            if (size == 0) return true;
            if (count > 0 && items[count - 1].kind == ITEM_PLAIN) {
                items[count - 1].size += size;
                return true;
            }
        }
        if (!Reserve(count + 1)) return false;
        items[count++] = Item{kind, size};
        return true;
    }
    // Takes size plain bytes off the top; false when the top is not that.
    bool PopPlain(u32 size)
    {
        if (size == 0) return true;
        if (count == 0 || items[count - 1].kind != ITEM_PLAIN || items[count - 1].size < size) return false;
        items[count - 1].size -= size;
        if (items[count - 1].size == 0) --count;
        return true;
    }
    bool PopKind(u32 kind)
    {
        if (count == 0 || items[count - 1].kind != kind) return false;
        --count;
        return true;
    }
};

// How an entry of a type sits in a layout.
bool PushType(Layout& l, u32 t)
{
    if (t == VMT_STRING || t == VMT_DEBUG_STRING) return l.Push(ITEM_TEXT, 8);
    if (t == VMT_VARIABLE) return l.Push(ITEM_VALUE, 16);
    if (t <= VMT_BOOL) return l.Push(ITEM_PLAIN, (u32)VM_EntrySize((int)t));
    return false;
}

bool PopType(Layout& l, u32 t)
{
    if (t == VMT_STRING) return l.PopKind(ITEM_TEXT);
    if (t == VMT_VARIABLE) return l.PopKind(ITEM_VALUE);
    if (t <= VMT_BOOL) return l.PopPlain((u32)VM_EntrySize((int)t));
    return false;
}

// The pops of a variable reference (index, then target).
bool PopReference(Layout& l, u32 ref)
{
    if (!(ref & VMREF_WHOLE) && !l.PopPlain(4)) return false;
    if (!(ref & VMREF_IMMEDIATE_TARGET) && !l.PopPlain(4)) return false;
    return true;
}

// A byte of the stack's top region: plain, or byte `offset` of item `item`.
struct ByteLabel {
    int item;  // -1: plain
    u32 offset;
};

// The pop with first type 15 moves bytes: it is followed byte by byte over
// the top region, which must hold whole items afterwards.
bool Rearrange(Layout& l, u32 word)
{
    int size = VM_EntrySize((int)VM_SecondType(word));
    int d = VM_RearrangeDepth(word);
    int a = VM_RearrangeMove(word);
    if (d < size || d <= 0) return false;
    int region = 2 * d > a ? 2 * d : a;
    // Label the top region's bytes (offset 0 is the stack pointer).
    ByteLabel* bytes = (ByteLabel*)MEM_ALLOC(sizeof(ByteLabel) * (size_t)region);
    ByteLabel* moved = (ByteLabel*)MEM_ALLOC(sizeof(ByteLabel) * (size_t)region);
    struct Blocks {
        ByteLabel* a;
        ByteLabel* b;
        ~Blocks()
        {
            MEM_FREE(a);
            MEM_FREE(b);
        }
    } blocks{bytes, moved};
    if (bytes == nullptr || moved == nullptr) return false;
    int filled = 0;
    int keep = l.count;  // items below the region
    u32 plainLeft = 0;   // plain bytes of the lowest labelled item left below
    while (filled < region) {
        if (keep == 0) return false;
        const Item& it = l.items[keep - 1];
        if (it.kind == ITEM_WITH) return false;
        u32 take = it.size;
        if (it.kind == ITEM_PLAIN && (int)take > region - filled) {
            plainLeft = take - (u32)(region - filled);
            take = (u32)(region - filled);
        } else if ((int)take > region - filled) {
            return false;  // an item straddles the region's end
        }
        for (u32 i = 0; i < take; ++i)
            bytes[filled + (int)i] = it.kind == ITEM_PLAIN ? ByteLabel{-1, 0} : ByteLabel{keep - 1, i};
        filled += (int)take;
        --keep;
    }
    std::memcpy(moved, bytes, sizeof(ByteLabel) * (size_t)region);
    // The instruction's moves.
    ByteLabel saved[16];
    std::memcpy(saved, bytes, sizeof(ByteLabel) * (size_t)size);
    std::memmove(moved + d - size, bytes + d, sizeof(ByteLabel) * (size_t)d);
    std::memcpy(moved + d, saved, sizeof(ByteLabel) * (size_t)size);
    // Rebuild: the items below, the plain bytes left of the lowest labelled
    // item, then the region from its bottom up, less the a bytes dropped.
    Layout result;
    if (!result.Reserve(keep + region)) return false;
    // Each item of the region may come out once at most (the instruction
    // never copies an entry that owns something).
    u8* seen = (u8*)MEM_ALLOC((size_t)(l.count - keep) + 1);
    struct Seen {
        u8* p;
        ~Seen() { MEM_FREE(p); }
    } seenBlock{seen};
    if (seen == nullptr) return false;
    for (int i = 0; i < keep; ++i) result.Push(l.items[i].kind, l.items[i].size);
    result.Push(ITEM_PLAIN, plainLeft);
    for (int at = region - 1; at >= (a > 0 ? a : 0);) {
        ByteLabel b = moved[at];
        if (b.item < 0) {
            result.Push(ITEM_PLAIN, 1);
            --at;
            continue;
        }
        const Item& it = l.items[b.item];
        // A whole item, its bytes in order downward from its last.
        if (b.offset != it.size - 1 || at - (int)it.size + 1 < (a > 0 ? a : 0)) return false;
        for (u32 i = 0; i < it.size; ++i) {
            ByteLabel c = moved[at - (int)i];
            if (c.item != b.item || c.offset != it.size - 1 - i) return false;
        }
        if (seen[b.item - keep]++ != 0) return false;
        result.Push(it.kind, it.size);
        at -= (int)it.size;
    }
    if (a < 0) result.Push(ITEM_PLAIN, (u32)-a);
    return l.CopyFrom(result);
}

// The word at pos, with an armed breakpoint replaced by the word it stands
// for.
u32 WordAt(const u8* code, u32 pos)
{
    u32 word = VM_Load<u32>(code + pos);
    if (word != VM_WORD_BREAKPOINT) return word;
    u64 address = (u64)(uintptr_t)(code + pos);
    for (const VMBreakpoint& b : g_Breakpoints)
        if (b.address == address) return b.savedWord;
    return word;
}

inline u32 BranchTarget(u32 pos, u32 word)
{
    return pos + (u32)(VM_BranchWords(word) * 4);
}

// Where an instruction may go on: a position, and whether the layout there
// is without the with-environment on top (the end of a with-statement).
struct Successor {
    u32 pos;
    bool leavesWith;
};

// The layout after the instruction at pos (word); its successors in next[]
// (at most 2), their count in *n. False when the layout cannot follow it.
bool Step(Layout& l, const u8* code, u32 length, u32 pos, u32 word, Successor next[2], int* n)
{
    *n = 0;
    u32 slot = VM_Slot(word);
    u32 t1 = VM_FirstType(word), t2 = VM_SecondType(word);
    u32 after = pos + 4;
    const u8* operand = code + after;
    if (VM_HasOperand(word)) after += (u32)VM_OperandSize((int)t1);
    if (after > length) return false;
    auto fallThrough = [&] { next[(*n)++] = Successor{after, false}; };
    auto branch = [&] { next[(*n)++] = Successor{BranchTarget(pos, word), false}; };
    switch (slot) {
    case VMOP_PUSH:
        if (t1 == VMT_NONE) {
            if (!l.Push(ITEM_PLAIN, 4)) return false;
        } else if (t1 == VMT_VARIABLE) {
            u32 ref = VM_HasOperand(word) ? VM_Load<u32>(operand) : 0;
            if (!PopReference(l, ref) || !l.Push(ITEM_VALUE, 16)) return false;
        } else if (!PushType(l, t1)) {
            return false;
        }
        fallThrough();
        return true;
    case VMOP_POP:
        if (t1 == VMT_NONE) {
            if (!Rearrange(l, word)) return false;
        } else if (t1 == VMT_VARIABLE || t1 == VMT_INT32) {
            u32 ref = VM_HasOperand(word) ? VM_Load<u32>(operand) : 0;
            bool ok = t1 == VMT_VARIABLE ? PopReference(l, ref) && PopType(l, t2) : PopType(l, t2) && PopReference(l, ref);
            if (!ok) return false;
        } else {
            return false;
        }
        fallThrough();
        return true;
    case VMOP_DUP: {
        u32 type = VM_TypePair(word);
        u32 copies = VM_Immediate(word) + 1;
        if (type == VMT_VARIABLE || type == VMT_STRING) {
            u32 kind = type == VMT_VARIABLE ? ITEM_VALUE : ITEM_TEXT;
            if (l.count == 0 || l.items[l.count - 1].kind != kind) return false;
            for (u32 i = 0; i < copies; ++i)
                if (!l.Push(kind, kind == ITEM_VALUE ? 16 : 8)) return false;
        } else if (type <= VMT_BOOL) {
            u32 bytes = copies * (u32)VM_EntrySize((int)type);
            if (l.count == 0 || l.items[l.count - 1].kind != ITEM_PLAIN || l.items[l.count - 1].size < bytes)
                return false;
            if (!l.Push(ITEM_PLAIN, bytes)) return false;
        }
        fallThrough();
        return true;
    }
    case VMOP_CONV:
        if (!PopType(l, t1) || !PushType(l, t2)) return false;
        fallThrough();
        return true;
    case VMOP_MUL:
    case VMOP_DIV:
    case VMOP_REM:
    case VMOP_MOD:
    case VMOP_ADD:
    case VMOP_SUB:
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR:
    case VMOP_SHL:
    case VMOP_SHR: {
        if (!PopType(l, t1) || !PopType(l, t2)) return false;
        bool pushed;
        if (t1 == VMT_VARIABLE || t2 == VMT_VARIABLE) pushed = l.Push(ITEM_VALUE, 16);
        else if (t1 == VMT_STRING || t2 == VMT_STRING) pushed = l.Push(ITEM_TEXT, 8);
        else if (t1 == VMT_BOOL || t2 == VMT_BOOL) pushed = l.Push(ITEM_PLAIN, 4);
        else if (t1 == VMT_DOUBLE || t2 == VMT_DOUBLE || t1 == VMT_FLOAT || t2 == VMT_FLOAT || t1 == VMT_INT64 ||
                 t2 == VMT_INT64)
            pushed = l.Push(ITEM_PLAIN, 8);
        else pushed = l.Push(ITEM_PLAIN, 4);
        if (!pushed) return false;
        fallThrough();
        return true;
    }
    case VMOP_NEG:
    case VMOP_NOT:
        fallThrough();
        return true;
    case VMOP_SET_LT:
    case VMOP_SET_LE:
    case VMOP_SET_EQ:
    case VMOP_SET_NE:
    case VMOP_SET_GE:
    case VMOP_SET_GT:
        if (!PopType(l, t1) || !PopType(l, t2) || !l.Push(ITEM_PLAIN, 4)) return false;
        fallThrough();
        return true;
    case VMOP_BRANCH:
        branch();
        return true;
    case VMOP_BRANCH_TRUE:
    case VMOP_BRANCH_FALSE:
        if (!l.PopPlain(4)) return false;
        fallThrough();
        branch();
        return true;
    case VMOP_CALL:
        for (u32 i = 0; i < VM_Immediate(word); ++i)
            if (!l.PopKind(ITEM_VALUE)) return false;
        if (!l.Push(ITEM_VALUE, 16)) return false;
        fallThrough();
        return true;
    case VMOP_PUSHENV:
        if (!l.PopPlain(4) || !l.Push(ITEM_WITH, 0)) return false;
        fallThrough();
        branch();
        return true;
    case VMOP_POPENV:
        // Back to the body with the environment (not when breaking out), or
        // on without it.
        if (l.count == 0 || l.items[l.count - 1].kind != ITEM_WITH) return false;
        if (VM_TypePair(word) != VM_POPENV_BREAK_PAIR) branch();
        next[(*n)++] = Successor{after, true};
        return true;
    case VMOP_RET:
    case VMOP_EXIT:
        return true;
    default:  // VMOP_BREAK
        if (VM_OpcodeByte(word) != VMB_SPECIAL && !PopType(l, t1)) return false;
        fallThrough();
        return true;
    }
}

// The layout before the instruction at position of the code, into out.
// False when the code cannot be followed to it.
bool LayoutAt(const u8* code, u32 length, u32 position, Layout& out)
{
    if (code == nullptr || (position & 3) != 0 || position + 4 > length) return false;
    u32 slots = length / 4;
    auto** at = (Layout**)MEM_ALLOC(sizeof(Layout*) * (size_t)slots);
    u32* work = (u32*)MEM_ALLOC(sizeof(u32) * (size_t)slots);
    struct Blocks {
        Layout** at;
        u32* work;
        u32 slots;
        ~Blocks()
        {
            if (at != nullptr)
                for (u32 i = 0; i < slots; ++i) delete at[i];
            MEM_FREE(at);
            MEM_FREE(work);
        }
    } blocks{at, work, slots};
    if (at == nullptr || work == nullptr) return false;
    int pending = 0;
    at[0] = new Layout;
    work[pending++] = 0;
    Layout l, next;
    while (pending > 0) {
        u32 pos = work[--pending];
        if (!l.CopyFrom(*at[pos / 4])) return false;
        Successor successors[2];
        int n = 0;
        if (!Step(l, code, length, pos, WordAt(code, pos), successors, &n)) continue;
        for (int i = 0; i < n; ++i) {
            u32 to = successors[i].pos;
            if ((to & 3) != 0 || to + 4 > length) continue;  // the end of the code
            if (!next.CopyFrom(l) || (successors[i].leavesWith && !next.PopKind(ITEM_WITH))) return false;
            Layout*& target = at[to / 4];
            if (target == nullptr) {
                target = new Layout;
                if (!target->CopyFrom(next)) return false;
                work[pending++] = to;
            } else if (!target->Same(next)) {
                return false;  // two layouts meet: the code is not one this follows
            }
        }
    }
    if (at[position / 4] == nullptr) return false;
    return out.CopyFrom(*at[position / 4]);
}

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
void ReleaseLayout(const Layout& l, u8* sp, const u8* base)
{
    if (sp == nullptr || sp > base) return;
    const u8* p = sp;
    for (int i = l.count - 1; i >= 0; --i) {
        u32 size = l.items[i].kind == ITEM_WITH ? WithSize(p, base) : l.items[i].size;
        if (size == 0 || p + size > base) return;
        p += size;
    }
    if (p != base) return;
    u8* q = sp;
    for (int i = l.count - 1; i >= 0; --i) {
        const Item& it = l.items[i];
        if (it.kind == ITEM_TEXT) VM_ReleaseEntry(q, VMT_STRING);
        else if (it.kind == ITEM_VALUE) VM_ReleaseEntry(q, VMT_VARIABLE);
        q += it.kind == ITEM_WITH ? WithSize(q, base) : it.size;
    }
}

inline const u8* FrameBase(const VMExecState* s)
{
    return s->callDepth > 0 ? s->frame : s->StackTop();
}

}  // namespace

void VM_AbandonRun(VMExecState* s)
{
    // The instruction that failed still holds its operands.
    {
        Layout l;
        if (LayoutAt(s->code, s->length, s->currentPosition, l)) ReleaseLayout(l, s->sp, FrameBase(s));
    }
    while (s->callDepth > 0) {
        const auto* frame = (const VMCallFrame*)(const void*)s->frame;
        const VMBuffer* code = frame->code;
        u32 call = frame->callPosition;
        u8* callerSp = VM_UnwindFrame(s);
        // The call's arguments went to the script.
        Layout l;
        if (code == nullptr || !LayoutAt(code->data, code->size, call, l)) continue;
        u32 word = WordAt(code->data, call);
        bool ok = (VM_Slot(word)) == VMOP_CALL;
        for (u32 i = 0; ok && i < VM_Immediate(word); ++i) ok = l.PopKind(ITEM_VALUE);
        if (ok) ReleaseLayout(l, callerSp, FrameBase(s));
    }
}
