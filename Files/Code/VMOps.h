// The instructions' general paths (VMOps.cpp): what the dispatch loop hands
// over when none of its inline cases applies, and the small pieces that the
// loop's inline cases, the planned steps and the general paths share.
#pragma once

#include <cmath>
#include <cstdint>

#include "Code/Code_State.h"
#include "Code/VM_Internal.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"

// Truncation toward zero, saturating; NaN gives 0.
inline s64 VM_Trunc64(double d)
{
    if (!(d == d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (s64)d;
}

// rem, mod or a bitwise operator (slot) on whole numbers x (the real a) and
// y, y not 0: exactly what the general path gives them (mod's zero takes
// the dividend's sign, as fmod's does).
inline double VM_WholeResult(u32 slot, s64 x, s64 y, double a)
{
    switch (slot) {
    case VMOP_REM: return (double)(x / y);
    case VMOP_MOD:
        // The remainder takes x's sign (a's), and a zero a's sign too.
        return std::copysign((double)(x % y), a);
    case VMOP_AND: return (double)(x & y);
    case VMOP_OR: return (double)(x | y);
    default: return (double)(x ^ y);
    }
}

// div, mod and the bitwise operators on two reals that are whole numbers
// within 2^53, b not 0, without the general path's unpacking or fmod. False
// for any other operands, which take the general path.
inline bool VM_WholeNumberOp(u32 slot, double a, double b, double* r)
{
    s64 x, y;
    if (b == 0 || !VM_WholeNumber(a, &x) || !VM_WholeNumber(b, &y)) return false;
    switch (slot) {
    case VMOP_REM:
    case VMOP_MOD:
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR:
        *r = VM_WholeResult(slot, x, y, a);
        return true;
    default:
        return false;
    }
}

// An arithmetic step's operation on two reals: false for what the
// ordinary path must take (a division by nearly zero, the error it reports;
// rem and mod of other than whole numbers).
inline bool VM_PlanOp(u32 slot, double a, double b, double* r)
{
    switch (slot) {
    case VMOP_ADD: *r = a + b; return true;
    case VMOP_SUB: *r = a - b; return true;
    case VMOP_MUL: *r = a * b; return true;
    case VMOP_DIV:
        if (std::fabs(b) < 1e-10) return false;
        *r = a / b;
        return true;
    default:
        return VM_WholeNumberOp(slot, a, b, r);
    }
}

// A comparison (slot) decided on the difference d of its operands, e the
// tolerance: NaN compares false both ways.
inline bool VM_Decide(u32 slot, double d, double e)
{
    switch (slot) {
    case VMOP_SET_LT:
        return d < -e;
    case VMOP_SET_LE:
        return d <= e;
    case VMOP_SET_EQ:
        return d >= -e && d <= e;
    case VMOP_SET_NE:
        return d < -e || d > e;
    case VMOP_SET_GE:
        return d >= -e;
    default:
        return d > e;
    }
}

// The list a user variable of target lives in when the target names one list
// (self, other, global, local); null otherwise. Locals and self first: they
// are the common targets.
__attribute__((always_inline)) inline CVariableList* VM_DirectList(VMExecState* s, int target, int id)
{
    if (target == VMTARGET_LOCAL) return s->locals;
    if (target == VMTARGET_SELF) return s->selfVariables;
    switch (target) {
    case VMTARGET_OTHER:
        return s->otherVariables;
    case VMTARGET_GLOBAL:
        return Globals();
    case VMTARGET_GLOBAL_OR_SELF:
        if (Global_IsDeclared(id)) return Globals();
        return s->selfVariables;
    case VMTARGET_LOCAL_OR_SELF:
        if (s->locals->Exists(id)) return s->locals;
        return s->selfVariables;
    default:
        return nullptr;
    }
}

// A value that holds nothing to share or release.
__attribute__((always_inline)) inline bool VM_IsPlain(const VMValue& v)
{
    u32 k = v.Kind();
    return k != VALUE_STRING && k != VALUE_ARRAY;
}

// A plain value or a text (a value that holds no array).
inline bool VM_HoldsPlainOrText(const VMValue& v)
{
    return v.Kind() != VALUE_ARRAY;
}

// v (plain or a text the variable takes over) replaces what node holds,
// plain or a text (released).
inline void VM_Replace(VariableNode* node, const VMValue& v)
{
    char* old = node->value.Kind() == VALUE_STRING ? node->value.str : nullptr;
    node->value = v;
    if (old != nullptr) MEM_FREE(old);
}

// b appended to the text *a, a stack entry's own managed text, in place: the
// block grows by doubling and keeps the text's length, so a text built by
// appends costs time linear in its length. False, *a unchanged, for a text
// that is not a managed block, a missing text, or one past the size limit.
bool VM_AppendText(char** a, const char* b);

// The add of two texts in place: the text of the variable entry at second
// takes b (released). False, nothing changed, when that entry holds no text
// or VM_AppendText refuses.
inline bool VM_AppendEntry(u8* second, char* b)
{
    VMValue a = VM_LoadValue(second);
    if (a.kind != VALUE_STRING || !VM_AppendText(&a.str, b)) return false;
    MEM_FREE(b);
    a.flags = 0;
    VM_StoreValue(second, a);
    return true;
}

// The general paths of the instructions: each takes the instruction's word
// (and operand) with the stack pointer before it and returns the one after
// it; errors go to VMError.
// Arithmetic, bitwise and shift operations (slots 4 to 12, 15 and 16).
u8* VM_Binary(u32 word, u8* sp, VMExecState* s, u32 slot);
// The comparisons.
u8* VM_Compare(u32 word, u8* sp, VMExecState* s);
// Conversions between entry types.
u8* VM_Convert(u32 word, u8* sp, VMExecState* s);
// Negation (negate) or complement of the top entry, in place.
void VM_NegateOrNot(u32 word, u8* sp, VMExecState* s, bool negate);
// Pushes of constants and variables.
u8* VM_PushConstant(u32 word, u8* sp, const u8* operand, VMExecState* s);
// Stores into variables (operand null: the word has none).
u8* VM_PopVariable(u32 word, u8* sp, const u8* operand, VMExecState* s);
// Pop with first type 15: moves entries within the stack.
u8* VM_Rearrange(u32 word, u8* sp);
// Duplicates the entries on top.
u8* VM_Duplicate(u32 word, u8* sp);

// The note of the index under way (VMExecState::IndexNote). Its one rule
// (VMOps.cpp: Stands): a part stands for the int32 an instruction takes
// when it made that int32 in the same code, at the distance that
// instruction takes it from. The parts, in the order the compiler's index
// code (CodeGen.cpp: Generator::InstanceAndIndex) makes them (row,
// conversion, push of the row stride, multiplication, column, conversion,
// add, access):
//   - a conversion to int32 of a number past int32 notes it (NUMBER): the
//     access of one index or the add of a column right after the
//     conversion, or the row's multiplication right after the push of the
//     stride, take the number as given;
//   - the multiplication of a row past the row limit by the stride notes
//     the row (ROW): the add of a column to its wrapped product, later (the
//     column's code comes between), takes it;
//   - that add notes a row and column as given that make no element number
//     (ELEMENT): a later access whose index is the sum takes them, and is
//     out of range.
// A number no instruction can take any more is dropped.

// A conversion to int32 that ended at end in the running code and did not
// keep number, one past int32.
inline void VM_NoteNumber(VMExecState* s, const u8* code, u32 end, s64 number)
{
    VMExecState::IndexNote& n = s->indexNote;
    n.parts = (n.parts & VMExecState::IndexNote::ROW) | VMExecState::IndexNote::NUMBER;
    n.at = {code, end};
    n.number = number;
}

// Whether an add, or a multiplication by the row stride, whose result in 64
// bits is wide needs VM_NoteIndex: the result is no element number (past
// int32, or -2^31, the whole value's index), or the note holds a row or a
// number. The dispatch loop's one test, one comparison: an element number
// is 0 to 2^32 - 2 above -2^31, and the parts noted, set above bit 31, lift
// any value past that.
inline bool VM_IndexWatched(const VMExecState* s, s64 wide)
{
    u64 noted = s->indexNote.parts & (VMExecState::IndexNote::ROW | VMExecState::IndexNote::NUMBER);
    return ((u64)(wide - INT32_MIN - 1) | noted << 32) > (u64)UINT32_MAX - 1;
}

// The int32 add, or multiplication by the row stride (slot), at position in
// the running code on a (below) and b (on top): takes and notes the parts
// of an index it makes (the add of the column, the row's multiplication).
void VM_NoteIndex(VMExecState* s, const u8* code, u32 position, u32 slot, u32 a, u32 b);

// Reads variable id of target (whole) into v, which starts empty, as a push
// reads it; a failed read is reported.
void VM_ReadWhole(VMExecState* s, int id, int target, VMValue* v);
