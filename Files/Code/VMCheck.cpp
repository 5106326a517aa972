/*
 * Checks a bytecode buffer before it runs by walking every instruction reachable from offset 0 and
 * tracking the stack layout each one sees. Layouts are chains of shared nodes, so each position
 * stores a single index. Walk::Run keeps a worklist of positions. Step works out the layout after
 * one instruction and its successors, and Arrive either records that layout at a successor or
 * compares it with the one already there. The code is refused when a pop finds the wrong entry, a
 * branch leaves the code, the stack grows too deep, or two paths meet with different layouts.
 * VMCheck_Buffer keeps the verdict and the walk's findings in the buffer itself; VMCheck_LayoutAt
 * runs a fresh walk to report the layout at one position.
 */
#include "Code/VMCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/StringTable.h"
#include "Code/VMBuffer.h"
#include "Code/VM_Internal.h"
#include "Code/VariableAccess.h"

namespace {

// Used only in failure messages and indexed by a type masked to 4 bits, as Peek does with t & 15.
const char* const kTypeNames[16] = {"a double", "a float", "an int32", "an int64", "a bool", "a variable",
                                    "a string", "a debugger string", "type 8", "type 9", "type 10", "type 11",
                                    "type 12", "type 13", "type 14", "none"};

// Indexed by the instruction's slot; the six comparison slots share one name.
const char* const kOpNames[32] = {"DoPush", "Pop", "DoDup", "DoConv", "DoMul", "DoDiv", "DoRem", "DoMod",
                                  "DoAdd", "DoSub", "DoAnd", "DoOr", "DoXor", "DoNeg", "DoNot", "DoShl",
                                  "DoShr", "DoSet", "DoSet", "DoSet", "DoSet", "DoSet", "DoSet", "DoBranch",
                                  "DoBranchTrue", "DoBranchFalse", "DoCall", "DoPushEnv", "DoPopEnv", "DoRet",
                                  "DoExit", "DoBreak"};

// The stack types an entry can have (the debugger's string is pushed as a
// string; none is no entry).
inline bool IsStackType(u32 t)
{
    return t <= VMT_STRING;
}

inline u32 Bytes(const VMStackItem& it)
{
    // A with-environment item is pushed with size 0 but counts as VM_WITH_MAX_BYTES toward depth,
    // so the depth limit allows for the most a with-statement may take.
    return it.kind == VMITEM_WITH ? VM_WITH_MAX_BYTES : it.size;
}

inline bool SameItem(const VMStackItem& a, const VMStackItem& b)
{
    // The type byte is not compared, so two plain entries of equal size match even when their
    // types differ; Peek therefore accepts any plain entry of the wanted size.
    return a.kind == b.kind && a.size == b.size;
}

// Builds the "found" part of Peek's message; plain entries are described only by their byte count,
// since that is all SameItem compares.
void Describe(const VMStackItem* it, char* out, size_t size)
{
    if (it == nullptr) std::snprintf(out, size, "nothing");
    else if (it->kind == VMITEM_TEXT) std::snprintf(out, size, "a string");
    else if (it->kind == VMITEM_VALUE) std::snprintf(out, size, "a variable");
    else if (it->kind == VMITEM_WITH) std::snprintf(out, size, "a with-environment");
    else std::snprintf(out, size, "%u plain bytes", it->size);
}

// A string and a debugger string both become the same 8-byte text item typed VMT_STRING, so a
// pushed debugger string satisfies a later pop of a string.
inline VMStackItem ItemOf(u32 t)
{
    if (t == VMT_VARIABLE) return {VMITEM_VALUE, (u8)t, 16};
    if (t == VMT_STRING || t == VMT_DEBUG_STRING) return {VMITEM_TEXT, (u8)VMT_STRING, 8};
    return {VMITEM_PLAIN, (u8)t, (u32)VM_EntrySize((int)t)};
}

// One position the walk goes on to after an instruction.
struct Successor {
    u32 pos;
    bool leavesWith;  // the with-environment on top is gone there
};

// Layouts are chains of entries that share what lies below: a layout is the
// index of its top entry (0: empty), so each position keeps one word and a
// push or a pop costs one step.
struct Node {
    // Index of the node beneath this one; index 0 is the empty layout, and Run places a default
    // Node there.
    u32 below;
    VMStackItem item;
    u32 depth;  // bytes of this entry and all below it
    u32 count;  // entries, this one included
    u32 owned;  // texts and values, this one included
};

// Texts and values are counted in Node::owned; a nonzero count at a return, an exit or the end
// sets m_ownedAtExit.
inline bool Owns(const VMStackItem& it)
{
    return it.kind == VMITEM_TEXT || it.kind == VMITEM_VALUE;
}

// Walks of hostile code stay within this many entries in all.
constexpr size_t kMaxNodes = 1u << 20;

// One walk over a buffer.
class Walk {
public:
    // m_end rounds the length down to whole words: a length of 10 gives m_end 8, so bytes 8 and 9
    // are never stepped and count as the end.
    Walk(const u8* code, u32 length) : m_code(code), m_length(length), m_end(length / 4 * 4) {}

    // Must run before LayoutAt, which reads the layouts Run stored in m_at.
    bool Run(VMCheckResult* result);
    // The layout before the instruction at position, bottom first.
    bool LayoutAt(u32 position, VMLayout* out) const;

private:
    const u8* m_code;
    u32 m_length;
    u32 m_end;  // the first word position past the last whole word: the end
    std::vector<Node> m_nodes;
    std::vector<u32> m_at;  // per word and the end: its layout + 1, or 0 when not reached
    // Positions whose layout was set but not yet stepped; a position is pushed only on its first
    // arrival, so each word is stepped at most once.
    std::vector<u32> m_pending;
    // Largest depth in bytes that any Push reached on any path.
    u32 m_maxDepth = 0;
    // Set when some path leaves (return, exit or the end) with texts or values still in its
    // layout.
    bool m_ownedAtExit = false;

    u32 m_l = 0;  // the layout being stepped
    // The instruction being stepped; Fail reports it as the offset, even for mismatches found by
    // Arrive at a successor.
    u32 m_pos = 0;
    VMCheckResult* m_result = nullptr;
    // Reused by Duplicate and Rearrange to collect the entries they take off.
    std::vector<VMStackItem> m_scratch;

    // Returns false, so callers can write return Fail(...).
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Step(u32 word, Successor next[2], int* n);
    bool Arrive(u32 to, bool leavesWith);
    bool Same(u32 a, u32 b) const;
    u32 Owned(u32 l) const { return l == 0 ? 0 : m_nodes[l].owned; }

    const VMStackItem* Top() const { return m_l == 0 ? nullptr : &m_nodes[m_l].item; }
    u32 Depth(u32 l) const { return l == 0 ? 0 : m_nodes[l].depth; }
    bool Push(const VMStackItem& it);
    bool Push(u32 t) { return Push(ItemOf(t)); }
    // Assumes a nonempty layout; every caller checks the top with Peek or tests m_l first.
    void Drop() { m_l = m_nodes[m_l].below; }
    bool Pop(u32 t, const char* op);
    bool Peek(u32 t, const char* op);
    bool PopReference(u32 ref, const char* op);
    bool CheckVariable(u32 ref);
    bool Duplicate(u32 word);
    bool Rearrange(u32 word);
};

bool Walk::Fail(const char* format, ...)
{
    m_result->offset = m_pos;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_result->message, sizeof m_result->message, format, args);
    va_end(args);
    return false;
}

bool Walk::Push(const VMStackItem& it)
{
    // The depth limit is checked before the node limit, so a deep stack reports depth even in very
    // large code.
    u32 depth = Depth(m_l) + Bytes(it);
    if (depth > VM_CHECK_MAX_DEPTH) return Fail("the stack grows past %u bytes", VM_CHECK_MAX_DEPTH);
    if (m_nodes.size() >= kMaxNodes) return Fail("the code is too large to check");
    // A new node is always appended, even when an equal chain already exists, which is why Same
    // compares chains entry by entry rather than by index.
    m_nodes.push_back(Node{m_l, it, depth, (m_l == 0 ? 0 : m_nodes[m_l].count) + 1, Owned(m_l) + (Owns(it) ? 1u : 0u)});
    m_l = (u32)m_nodes.size() - 1;
    if (depth > m_maxDepth) m_maxDepth = depth;
    return true;
}

// Takes an entry of stack type t off the top.
bool Walk::Pop(u32 t, const char* op)
{
    if (!Peek(t, op)) return false;
    Drop();
    return true;
}

bool Walk::Peek(u32 t, const char* op)
{
    const VMStackItem* top = Top();
    VMStackItem want = ItemOf(t);
    // Matching uses kind and size only (see SameItem).
    if (top != nullptr && SameItem(*top, want)) return true;
    char found[40];
    Describe(top, found, sizeof found);
    return Fail("%s expects %s, found %s", op, kTypeNames[t & 15], found);
}

// The index and the target a variable reference takes from the stack.
bool Walk::PopReference(u32 ref, const char* op)
{
    // The index lies above the target: a reference with neither VMREF_WHOLE nor
    // VMREF_IMMEDIATE_TARGET pops two int32s, the index first, then the target.
    if (!(ref & VMREF_WHOLE) && !Pop(VMT_INT32, op)) return false;
    if (!(ref & VMREF_IMMEDIATE_TARGET) && !Pop(VMT_INT32, op)) return false;
    return CheckVariable(ref);
}

bool Walk::CheckVariable(u32 ref)
{
    int id = (int)(ref & VMREF_ID_MASK);
    // Only ids under VARIABLE_BUILTIN_LIMIT are checked against the built-in count; higher ids
    // pass.
    if (id < VARIABLE_BUILTIN_LIMIT && id >= Variable_BuiltinCount())
        return Fail("unknown built-in variable %d", id);
    return true;
}

// n copies of the entries in the top n x unit bytes (which must be whole
// plain entries), or of the text or value on top.
bool Walk::Duplicate(u32 word)
{
    u32 type = VM_TypePair(word);
    // An immediate of 0 makes one copy, so immediate 1 on a text leaves three texts in all.
    u32 copies = VM_Immediate(word) + 1;
    if (type == VMT_VARIABLE || type == VMT_STRING) {
        if (!Peek(type, "DoDup")) return false;
        VMStackItem it = *Top();
        for (u32 i = 0; i < copies; ++i)
            if (!Push(it)) return false;
        return true;
    }
    u32 unit;
    if (type == VMT_DOUBLE || type == VMT_INT64) unit = 8;
    else if (type == VMT_INT32 || type == VMT_BOOL || type == VMT_FLOAT) unit = 4;
    else return true;  // nothing happens
    u32 bytes = copies * unit;
    u32 covered = 0;
    m_scratch.clear();
    // Collects plain entries from the top down until they cover the bytes; a text, value or
    // with-environment stops the walk.
    for (u32 l = m_l; covered < bytes && l != 0 && m_nodes[l].item.kind == VMITEM_PLAIN; l = m_nodes[l].below) {
        covered += m_nodes[l].item.size;
        m_scratch.push_back(m_nodes[l].item);
    }
    // Coverage must land exactly: copying 4 bytes when the top entry is 8 gives covered 8 and
    // fails.
    if (covered != bytes) return Fail("DoDup copies %u bytes that are not whole numbers", bytes);
    // Pushed back in reverse so that the copies keep their bottom-to-top order.
    for (size_t i = m_scratch.size(); i-- > 0;)
        if (!Push(m_scratch[i])) return false;
    return true;
}

// Pop with first type 15 moves bytes: they are followed one by one over the
// top region, which must hold whole entries afterwards, each at most once.
bool Walk::Rearrange(u32 word)
{
    int size = VM_EntrySize((int)VM_SecondType(word));
    int d = VM_RearrangeDepth(word);
    int a = VM_RearrangeMove(word);
    if (d < size || d <= 0) return Fail("Pop :: Execution Error - Instruction malformed");
    // The region is the larger of 2d and a bytes; every byte in it must belong to a whole entry,
    // which is taken off the stack.
    int region = 2 * d > a ? 2 * d : a;
    struct Label {
        int item;  // index into m_scratch, top first
        u32 offset;
    };
    std::vector<Label> bytes((size_t)region);
    m_scratch.clear();
    int filled = 0;
    while (filled < region) {
        if (m_l == 0) return Fail("Pop :: Execution Error - Instruction malformed");
        const VMStackItem& it = m_nodes[m_l].item;
        if (it.kind == VMITEM_WITH || (int)it.size > region - filled) return Fail("Pop rearranges part of an entry");
        // Each byte is labelled with its entry (top first) and its offset within that entry.
        for (u32 i = 0; i < it.size; ++i) bytes[(size_t)filled + i] = Label{(int)m_scratch.size(), i};
        filled += (int)it.size;
        m_scratch.push_back(it);
        Drop();
    }
    std::vector<Label> moved = bytes;
    // moved is bytes with the d labels that start at offset d shifted to start at d − size, and
    // the first size labels written at offset d.
    std::memmove(moved.data() + d - size, bytes.data() + d, sizeof(Label) * (size_t)d);
    std::memcpy(moved.data() + d, bytes.data(), sizeof(Label) * (size_t)size);
    // From the region's bottom up, less the a bytes dropped.
    std::vector<u8> seen(m_scratch.size(), 0);
    std::vector<VMStackItem> items = m_scratch;
    int low = a > 0 ? a : 0;
    // Entries are rebuilt from the region's bottom (the highest index) up to low, skipping the top
    // a bytes when a is positive; at each step the size labels ending at 'at' must be one entry's
    // bytes in order, last byte first.
    for (int at = region - 1; at >= low;) {
        Label b = moved[(size_t)at];
        const VMStackItem& it = items[(size_t)b.item];
        bool whole = b.offset == it.size - 1 && at - (int)it.size + 1 >= low;
        for (u32 i = 0; whole && i < it.size; ++i) {
            Label c = moved[(size_t)at - i];
            whole = c.item == b.item && c.offset == it.size - 1 - i;
        }
        // Each original entry may come back only once.
        if (!whole || seen[(size_t)b.item]++ != 0) return Fail("Pop rearranges part of an entry");
        if (!Push(it)) return false;
        at -= (int)it.size;
    }
    // When a is negative, the region is 2d and a plain VMT_NONE entry of −a bytes is pushed on
    // top.
    if (a < 0) return Push(VMStackItem{VMITEM_PLAIN, (u8)VMT_NONE, (u32)-a});
    return true;
}

// The layout after the instruction at m_pos; its successors in next[] (at
// most 2), their count in *n (0: the path ends there).
bool Walk::Step(u32 word, Successor next[2], int* n)
{
    *n = 0;
    u32 slot = VM_Slot(word);
    u32 t1 = VM_FirstType(word), t2 = VM_SecondType(word);
    const char* op = kOpNames[slot];
    bool hasOperand = VM_HasOperand(word);
    // The position past the word and its operand; the operand must end within the code.
    u32 after = m_pos + 4 + (hasOperand ? (u32)VM_OperandSize((int)t1) : 0);
    if (after > m_length) return Fail("%s's operand runs past the end of the code", op);
    const u8* operand = m_code + m_pos + 4;
    auto fallThrough = [&](bool leavesWith = false) { next[(*n)++] = Successor{after, leavesWith}; };
    // Branch offsets count from the word; the handlers add them to the
    // position past the word and its operand, less 4.
    auto branch = [&]() {
        // Worked case: a word at 20 with no operand has after = 24; a branch of −3 words reaches
        // 24 − 4 − 12 = 8. A target equal to m_length is the end.
        s64 target = (s64)after - 4 + 4 * (s64)VM_BranchWords(word);
        if (target < 0 || target > (s64)m_length || (target & 3) != 0)
            return Fail("%s leads outside the code (to %lld)", op, (long long)target);
        next[(*n)++] = Successor{(u32)target, false};
        return true;
    };

    switch (slot) {
    case VMOP_PUSH:
        // Types up to the debugger string carry their value in the operand.
        if (t1 <= VMT_DEBUG_STRING && !hasOperand) return Fail("DoPush of %s without its operand", kTypeNames[t1]);
        if (t1 <= VMT_BOOL || t1 == VMT_DEBUG_STRING) {
            if (!Push(t1)) return false;
        } else if (t1 == VMT_NONE) {
            // A push of type none pushes an int32.
            if (!Push(VMT_INT32)) return false;
        } else if (t1 == VMT_VARIABLE) {
            // Pushing a variable consumes its reference's index and target entries, then pushes a
            // value.
            if (!PopReference(VM_Load<u32>(operand), op)) return false;
            if (!Push(VMT_VARIABLE)) return false;
        } else if (t1 == VMT_STRING) {
            s32 index = VM_Load<s32>(operand);
            if (index < 0 || index >= StringTable_Count())
                return Fail("DoPush :: Execution Error - string %d out of range", index);
            if (!Push(VMT_STRING)) return false;
        } else {
            return Fail("DoPush :: Execution Error");
        }
        fallThrough();
        return true;

    case VMOP_POP:
        if (t1 == VMT_NONE) {
            if (!Rearrange(word)) return false;
        } else if (t1 == VMT_VARIABLE || t1 == VMT_INT32) {
            if (!IsStackType(t2) || t2 == VMT_FLOAT) return Fail("Pop :: Execution Engine");
            u32 ref = hasOperand ? VM_Load<u32>(operand) : 0;
            // With a variable first type the reference's entries are popped before the t2 value;
            // with an int32 first type the value is popped first.
            bool ok = t1 == VMT_VARIABLE ? PopReference(ref, op) && Pop(t2, op) : Pop(t2, op) && PopReference(ref, op);
            if (!ok) return false;
        } else {
            return Fail("Pop :: Execution Error - Instruction malformed");
        }
        fallThrough();
        return true;

    case VMOP_DUP:
        if (!Duplicate(word)) return false;
        fallThrough();
        return true;

    case VMOP_CONV:
        if (!IsStackType(t1) || !IsStackType(t2)) return Fail("DoConv :: Execution Error");
        if (!Pop(t1, op)) return false;
        if (!Push(t2)) return false;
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
        if (!IsStackType(t1) || !IsStackType(t2))
            return Fail(slot == VMOP_SUB ? "DoSub:: Execution Error" : "%s :: Execution Error", op);
        // t1 is the top operand and t2 the one below it.
        if (!Pop(t1, op) || !Pop(t2, op)) return false;
        if (t1 == VMT_VARIABLE || t2 == VMT_VARIABLE) {
            if (!Push(VMT_VARIABLE)) return false;
            fallThrough();
            return true;
        }
        // Raw operands decide the result; floats count as doubles.
        u32 a = t2 == VMT_FLOAT ? VMT_DOUBLE : t2, b = t1 == VMT_FLOAT ? VMT_DOUBLE : t1;
        if (a == VMT_STRING || b == VMT_STRING) {
            bool joins = slot == VMOP_ADD && a == VMT_STRING && b == VMT_STRING;
            // A repeat has the string on top and a double or int32 beneath it.
            bool repeats = slot == VMOP_MUL && b == VMT_STRING && (a == VMT_DOUBLE || a == VMT_INT32);
            // Any other use of a string ends the path without failing: no successor is added, so
            // code after it is reached only by other paths.
            if (!joins && !repeats) return true;  // always an error: the path ends
            if (!Push(VMT_STRING)) return false;
        } else if (a == VMT_BOOL || b == VMT_BOOL) {
            // Bools take only and, or and xor, and only with each other.
            bool logical = a == b && (slot == VMOP_AND || slot == VMOP_OR || slot == VMOP_XOR);
            if (!logical) return true;
            if (!Push(VMT_BOOL)) return false;
        } else if (a == VMT_DOUBLE || b == VMT_DOUBLE) {
            if (!Push(VMT_DOUBLE)) return false;
        } else {
            if (!Push(a == VMT_INT64 || b == VMT_INT64 ? VMT_INT64 : VMT_INT32)) return false;
        }
        fallThrough();
        return true;
    }

    case VMOP_NEG:
    case VMOP_NOT:
        if (!IsStackType(t1)) return Fail("%s :: Execution Error", op);
        // Negation and not leave the top entry's type as it was, so a Peek is enough.
        if (!Peek(t1, op)) return false;
        if (t1 == VMT_STRING) return true;  // always an error
        fallThrough();
        return true;

    case VMOP_SET_LT:
    case VMOP_SET_LE:
    case VMOP_SET_EQ:
    case VMOP_SET_NE:
    case VMOP_SET_GE:
    case VMOP_SET_GT:
        if (!IsStackType(t1) || !IsStackType(t2)) return Fail("DoSet :: Invalid comparison type");
        if (!Pop(t1, op) || !Pop(t2, op)) return false;
        if (!Push(VMT_BOOL)) return false;
        fallThrough();
        return true;

    case VMOP_BRANCH:
        return branch();

    case VMOP_BRANCH_TRUE:
    case VMOP_BRANCH_FALSE:
        // A conditional branch has two successors: the next word and the target.
        if (!Pop(VMT_BOOL, op)) return false;
        fallThrough();
        return branch();

    case VMOP_CALL: {
        if (t1 != VMT_INT32 || !hasOperand) return Fail("DoCall :: Execution Engine type error");
        u32 count = VM_Immediate(word);
        s32 id = VM_Load<s32>(operand);
        if (id >= 0 && id < FUNCTION_SCRIPT_BASE) {
            if (id >= g_BuiltinCount || g_Builtins[id].function == nullptr)
                return Fail("DoCall :: Execution Error - unknown function %d", id);
            // A negative argCount accepts any count.
            int argc = g_Builtins[id].argCount;
            if (argc >= 0 && (u32)argc != count) return Fail("Wrong number of arguments to function or script.");
        } else if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE) {
            // Scripts take at most VM_ARGUMENT_SLOTS arguments, one more for
            // FUNCTION_SCRIPT_EXECUTE; other ids go unchecked for count.
            u32 limit = VM_ARGUMENT_SLOTS + (id == FUNCTION_SCRIPT_EXECUTE ? 1 : 0);
            if (count > limit) return Fail("Wrong number of arguments to function or script.");
        }
        // Every argument must be a value, and the call leaves one value.
        for (u32 i = 0; i < count; ++i)
            if (!Pop(VMT_VARIABLE, op)) return false;
        if (!Push(VMT_VARIABLE)) return false;
        fallThrough();
        return true;
    }

    case VMOP_PUSHENV:
        if (!Pop(VMT_INT32, op)) return false;
        // The with-environment goes on top, and both the next word and the branch target are
        // successors.
        if (!Push(VMStackItem{VMITEM_WITH, 0, 0})) return false;
        fallThrough();
        return branch();

    case VMOP_POPENV:
        if (m_l == 0 || m_nodes[m_l].item.kind != VMITEM_WITH) return Fail("DoPopEnv :: Execution Error");
        // Back to the body with the environment, or on without it; the
        // break-out form only goes on.
        if (VM_TypePair(word) != VM_POPENV_BREAK_PAIR && !branch()) return false;
        // The path that goes on drops the with-environment (Arrive takes the node below it).
        fallThrough(true);
        return true;

    case VMOP_RET:
        if (!IsStackType(t1)) return Fail("DoRet of %s", kTypeNames[t1]);
        if (!Pop(t1, op)) return false;
        // Entries left beneath the returned value are noted; a return has no successor.
        if (Owned(m_l) > 0) m_ownedAtExit = true;
        return true;

    case VMOP_EXIT:
        if (Owned(m_l) > 0) m_ownedAtExit = true;
        return true;

    default:  // VMOP_BREAK
        if (VM_OpcodeByte(word) != VMB_SPECIAL) {
            // A plain break word pops t1 when t1 is a stack type.
            if (IsStackType(t1) && !Pop(t1, op)) return false;
        } else if (VM_Immediate(word) == VM_SPECIAL_ARRAY_CHECK && !Peek(VMT_INT32, "the array index check")) {
            return false;
        } else if (VM_Immediate(word) == VM_SPECIAL_BREAK && word != VM_WORD_BREAKPOINT && word != VM_WORD_STEP_BREAK) {
            // The interpreter runs the word a break stands for; any other
            // break word would stand for itself, for ever.
            return Fail("a break word that stands for nothing (0x%08X)", word);
        }
        fallThrough();
        return true;
    }
}

// Gives the layout in m_l (less its with-environment when leavesWith) to
// position to.
bool Walk::Arrive(u32 to, bool leavesWith)
{
    // POPENV checked that the top is a with-environment before asking for this.
    u32 l = leavesWith ? m_nodes[m_l].below : m_l;
    // Past the last whole word is the end; its layout is kept like a word's.
    bool end = to >= m_end;
    if (end) {
        to = m_end;
        if (Owned(l) > 0) m_ownedAtExit = true;
    }
    // Layouts are stored plus one, so 0 means the position was never reached.
    u32& at = m_at[to / 4];
    if (at == 0) {
        at = l + 1;
        // The end is recorded but never stepped, since no instruction lies there.
        if (!end) m_pending.push_back(to);
        return true;
    }
    // A later arrival must bring a layout equal entry by entry; the first layout to arrive stays.
    if (!Same(at - 1, l))
        return Fail("paths meet at offset %u with different stacks (%u entries against %u)", to,
                    at == 1 ? 0 : m_nodes[at - 1].count, l == 0 ? 0 : m_nodes[l].count);
    return true;
}

bool Walk::Same(u32 a, u32 b) const
{
    // Equal indices mean a shared tail, so equality ends the walk early; count and depth let
    // unequal chains fail fast.
    while (a != b) {
        if (a == 0 || b == 0) return false;
        const Node& x = m_nodes[a];
        const Node& y = m_nodes[b];
        if (x.count != y.count || x.depth != y.depth || !SameItem(x.item, y.item)) return false;
        a = x.below;
        b = y.below;
    }
    return true;
}

bool Walk::Run(VMCheckResult* result)
{
    m_result = result;
    // One slot per word, plus one for the end.
    m_at.assign(m_end / 4 + 1, 0);
    m_nodes.assign(1, Node{});
    m_pos = 0;
    m_l = 0;
    if (!Arrive(0, false)) return false;
    while (!m_pending.empty()) {
        m_pos = m_pending.back();
        m_pending.pop_back();
        // Each pending position already holds the layout it was reached with.
        m_l = m_at[m_pos / 4] - 1;
        Successor next[2];
        int n = 0;
        // VMCheck_WordAt looks through a debugger breakpoint to the word it replaced.
        if (!Step(VMCheck_WordAt(m_code, m_pos), next, &n)) return false;
        for (int i = 0; i < n; ++i)
            if (!Arrive(next[i].pos, next[i].leavesWith)) return false;
    }
    result->maxDepth = m_maxDepth;
    u32 end = m_at[m_end / 4];
    // end is 0 when the end was never reached and 1 when it was reached with an empty stack;
    // otherwise the end must hold exactly one value.
    result->valueAtEnd = end > 1 && m_nodes[end - 1].count == 1 && m_nodes[end - 1].item.kind == VMITEM_VALUE;
    result->ownedAtExit = m_ownedAtExit;
    return true;
}

bool Walk::LayoutAt(u32 position, VMLayout* out) const
{
    // The position must be word-aligned, at or before the end, and reached.
    if ((position & 3) != 0 || position > m_end || m_at[position / 4] == 0) return false;
    out->clear();
    // Read from the top down, then reversed so that the bottom comes first.
    for (u32 l = m_at[position / 4] - 1; l != 0; l = m_nodes[l].below) out->push_back(m_nodes[l].item);
    std::reverse(out->begin(), out->end());
    return true;
}

}  // namespace

u32 VMCheck_WordAt(const u8* code, u32 pos)
{
    u32 word = VM_Load<u32>(code + pos);
    // A breakpoint word at this address gives back the saved word; with no match the breakpoint
    // word itself is checked, and Step's break case accepts it.
    if (word != VM_WORD_BREAKPOINT) return word;
    u64 address = (u64)(uintptr_t)(code + pos);
    for (const VMBreakpoint& b : g_Code.breakpoints)
        if (b.address == address) return b.savedWord;
    return word;
}

bool VMCheck_Code(const u8* code, u32 length, VMCheckResult* result)
{
    *result = VMCheckResult{};
    // Null code counts as empty: only the end is reached, and the check passes with depth 0.
    if (code == nullptr) length = 0;
    Walk walk(code, length);
    return walk.Run(result);
}

bool VMCheck_Buffer(VMBuffer* buffer, VMCheckResult* failure)
{
    // Only a passed buffer returns early; a refused one is walked again each time.
    if (buffer->check == VMBUFFER_CHECKED) return true;
    VMCheckResult r;
    bool ok = VMCheck_Code(buffer->data, buffer->size, &r);
    buffer->check = ok ? VMBUFFER_CHECKED : VMBUFFER_REFUSED;
    // The findings are stored even when the check fails.
    buffer->maxDepth = r.maxDepth;
    buffer->valueAtEnd = r.valueAtEnd;
    buffer->ownedAtExit = r.ownedAtExit;
    if (!ok && failure != nullptr) *failure = r;
    return ok;
}

bool VMCheck_LayoutAt(const u8* code, u32 length, u32 position, VMLayout* out)
{
    if (code == nullptr) return false;
    // Each call walks the whole code again, and it gives a layout only when the whole code passes.
    Walk walk(code, length);
    VMCheckResult r;
    return walk.Run(&r) && walk.LayoutAt(position, out);
}
