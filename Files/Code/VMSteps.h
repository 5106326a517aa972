// Running planned steps (Code/VMPlan.h): the variables' nodes they reach
// directly and the expressions and loops they run in registers
// (VMSteps.cpp). The steps' handlers themselves are labels of the dispatch
// loop (VMSteps.inc, included there).
#pragma once

#include "Code/VMOps.h"
#include "Code/VMPlan.h"
#include "Code/VM_Internal.h"
#include "Code/VariableList.h"

// A local not in its slot yet: found by id and kept there once it exists
// (the nodes of a frame's list live as long as the frame).
__attribute__((noinline)) VariableNode* VM_FindLocal(VMExecState* s, const VMPlanVar& v);

// The node of a planned variable, when its list can be reached directly: a
// local from its slot.
__attribute__((always_inline)) inline VariableNode* VM_PlanNode(VMExecState* s, const VMPlanVar& v)
{
    if (v.slot >= 0) {
        VariableNode* n = s->localSlots[v.slot];
        return VM_LIKELY(n != nullptr) ? n : VM_FindLocal(s, v);
    }
    CVariableList* list = VM_DirectList(s, v.target, v.id);
    return list != nullptr ? list->Find(v.id) : nullptr;
}

// A real into a variable's node in place.
__attribute__((always_inline)) inline void VM_PutReal(VariableNode* n, double r)
{
    n->value.real = r;
    n->value.flags = 0;
    n->value.kind = VALUE_REAL;
}

// A step's result r into its destination z in place, when z can be reached
// directly and holds a plain value; false otherwise (the store runs the
// ordinary way).
__attribute__((always_inline)) inline bool VM_StoreReal(VMExecState* s, const VMPlanVar& z, double r)
{
    VariableNode* dest = VM_PlanNode(s, z);
    if (dest == nullptr || !VM_IsPlain(dest->value)) return false;
    VM_PutReal(dest, r);
    return true;
}

// An element number as the index instructions make it from a real (conv.v.i),
// and from two (I * k + J).
__attribute__((always_inline)) inline s32 VM_PlanIndex(double i)
{
    // (Within int32 the truncation is the same; NaN fails both tests.)
    if (VM_LIKELY(i > -2147483649.0 && i < 2147483648.0)) return (s32)i;
    return (s32)(u32)(u64)VM_Trunc64(i);
}
__attribute__((always_inline)) inline s32 VM_PlanIndex(double i, double j, s32 k)
{
    return (s32)((u32)VM_PlanIndex(i) * (u32)k + (u32)VM_PlanIndex(j));
}

// The element at index of the array that holder holds, when the steps take
// it: in a row that exists, and in use; for a write (write true) also one
// the row's block holds already (they read as real 0; the store grows the
// row to it), when it holds a plain value and the holder may write (the
// owner, or the only holder). Null otherwise: the ordinary path takes it.
__attribute__((always_inline)) inline VMValue* VM_PlanElement(const VMValue& holder, s32 index, bool write,
                                                              VMArrayRow** rowOut)
{
    if (holder.Kind() != VALUE_ARRAY || holder.arr == nullptr) return nullptr;
    VMArray* a = holder.arr;
    VMArrayRow* r;
    int column = index;
    if (VM_LIKELY((u32)index < (u32)ARRAY_ROW_STRIDE)) {
        if (a->rowCount <= 0) return nullptr;
        r = a->rows;
    } else {
        int row = index / ARRAY_ROW_STRIDE;
        column = index % ARRAY_ROW_STRIDE;
        if (row < 0 || row >= a->rowCount || column < 0) return nullptr;
        r = &a->rows[row];
    }
    if (r->items == nullptr) return nullptr;
    if (column >= r->length &&
        (!write || column >= MemoryManager::GetSize(r->items) / (int)sizeof(VMValue)))
        return nullptr;
    VMValue* item = &r->items[column];
    if (write && (!VM_IsPlain(*item) || (a->refCount != 1 && !Array_IsOwner(a, &holder)))) return nullptr;
    *rowOut = r;
    return item;
}

// A number into an element VM_PlanElement found for a write; the array
// becomes the holder's when it is ownerless, as every write makes it.
__attribute__((always_inline)) inline void VM_PutElement(VMValue* holder, VMArrayRow* row, VMValue* item,
                                                         const VMValue& v)
{
    Array_ClaimIfOwnerless(holder->arr, holder);
    s32 column = (s32)(item - row->items);
    if (column >= row->length) row->length = column + 1;
    item->bits = v.bits;
    item->flags = 0;
    item->kind = v.kind;
}

// B of a step: its constant, or the real in y's node (found by findY only
// when needed); false when y holds no real.
template <class FindY>
__attribute__((always_inline)) inline bool VM_RealB(const VMPlanStep* step, FindY findY, double* b)
{
    if (step->constantB) {
        *b = step->k;
        return true;
    }
    const VariableNode* ny = findY();
    if (ny == nullptr || ny->value.kind != VALUE_REAL) return false;
    *b = ny->value.real;
    return true;
}

// X of a planned step, read as its push reads it: argumentN of self straight
// from its slot, any other built-in variable through its getter.
inline void VM_ReadPlanned(VMExecState* s, const VMPlanStep* step, VMValue* v)
{
    if (step->xRead >= 2 && s->self != nullptr) {
        Value_ShareCopy(v, &g_Code.argumentSlots[step->xRead - 2]);
        return;
    }
    VM_ReadWhole(s, step->x.id, step->x.target, v);
}

enum VMExprEnd : u8 {
    VM_EXPR_ASIDE,  // the expression (a loop: its counter's step) runs as a step of its own
    VM_EXPR_DONE,   // an expression: *value holds its result
    VM_EXPR_BODY,   // a loop: it goes on at its expression, the ordinary way
    VM_EXPR_EXIT,   // a loop: the test let it out
    VM_EXPR_STORED  // an expression: its value is stored into its element
};

// Runs a planned expression in registers: VM_EXPR_ASIDE, nothing written,
// when anything must take the ordinary path; else VM_EXPR_DONE with *value
// the result, or for a comparison the difference of its operands.
//
// kLoop: a planned loop (a PLAN_LOOP step, e its body) from its counter's
// step, each pass the step, the test, the expression and its store, all in
// registers (only this code runs in between: a pass touches nothing else).
// The interpreter's attention is looked at once a pass, before the
// expression; when it is wanted, or the expression steps aside, what the
// loop did is written back and it goes on at the expression (VM_EXPR_BODY).
template <bool kLoop>
__attribute__((noinline)) VMExprEnd VM_RunExpr(VMExecState* s, const VMPlanExpr* e, double* value);

// Sets the handlers of a plan's steps from the interpreter's table.
void VM_ResolvePlan(VMPlan* plan, void* const* handlers);
