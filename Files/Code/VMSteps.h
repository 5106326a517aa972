// Running planned steps (Code/VMPlan.h): the variables' nodes they reach
// directly and the expressions and loops they run in registers
// (VMSteps.cpp). The steps' handlers themselves are labels of the dispatch
// loop (VMSteps.inc, included there).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/Profile.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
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

// A value of a PLAN_BUILTIN_ARGS step as a direct form's argument: a
// local's plain value or a whole constant; false for anything else.
__attribute__((always_inline)) inline bool VM_DirectArg(VMExecState* s, const VMPlanVar& var, VMValue* out)
{
    VariableNode* n;
    if (VM_LIKELY(var.slot >= 0)) {
        n = s->localSlots[var.slot];
        if (VM_UNLIKELY(n == nullptr)) n = VM_FindLocal(s, var);
    } else if (var.target == VMPLAN_WHOLE_CONSTANT) {
        *out = VM_Real(var.id);
        return true;
    } else {
        if (var.target == VMPLAN_TEXT_CONSTANT) return false;
        n = VM_PlanNode(s, var);
    }
    if (VM_UNLIKELY(n == nullptr || !VM_IsPlain(n->value))) return false;
    *out = n->value;
    out->flags = 0;
    return true;
}

// x * y rounded on its own: never contracted with the add or sub that
// takes it into one fused operation (the ordinary path rounds each).
__attribute__((always_inline)) inline double VM_Product(double x, double y)
{
    double p = x * y;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(p));
#elif defined(__GNUC__) && defined(__aarch64__)
    __asm__("" : "+w"(p));
#elif defined(__GNUC__)
    __asm__("" : "+m"(p));
#endif
    return p;
}

// a op k for op add, sub or mul.
__attribute__((always_inline)) inline double VM_ConstantOp(u32 op, double a, double k)
{
    return op == VMOP_ADD ? a + k : op == VMOP_SUB ? a - k : VM_Product(a, k);
}

// X op k (op2 k2) of a PLAN_BUILTIN_ARGS step (its constantB push, X in
// var) as a direct form's argument: false unless X holds a real.
__attribute__((always_inline)) inline bool VM_ArithArg(VMExecState* s, const VMPlanStep* step, const VMPlanVar& var,
                                                       VMValue* out)
{
    VariableNode* n = s->localSlots[var.slot];
    if (VM_UNLIKELY(n == nullptr)) n = VM_FindLocal(s, var);
    if (VM_UNLIKELY(n == nullptr || n->value.kind != VALUE_REAL)) return false;
    double r = VM_ConstantOp(step->jumpOp, n->value.real, step->k);
    if (u32 op2 = step->op2; op2 != 0) r = VM_ConstantOp(op2, r, step->k2);
    *out = VM_Real(r);
    return true;
}

// The direct form of a PLAN_BUILTIN_ARGS step's call on Own values of the
// step (VM_DirectArg; push Arith, when 0 to 2, VM_ArithArg) and the
// Argc - Own others on the stack at sp: the stack after those (released),
// the result in *result; null, with nothing changed, when an argument does
// not suit or the form declines.
template <int Push, int Arith>
__attribute__((always_inline)) inline bool VM_OwnArg(VMExecState* s, const VMPlanStep* step, VMValue* out)
{
    const VMPlanVar& var = Push == 2 ? step->z : Push == 1 ? step->y : step->x;
    if constexpr (Push == Arith) return VM_ArithArg(s, step, var, out);
    return VM_DirectArg(s, var, out);
}

template <int Own, int Argc, int Arith = -1>
__attribute__((always_inline)) inline u8* VM_DirectCallArgs(VMExecState* s, const VMPlanStep* step, u8* sp,
                                                            BuiltinDirectFunction direct, VMValue* result)
{
    VMValue args[Argc];
    // The last value pushed is the first argument.
    if (!VM_OwnArg<Own - 1, Arith>(s, step, &args[0])) return nullptr;
    if constexpr (Own >= 2)
        if (!VM_OwnArg<Own - 2, Arith>(s, step, &args[1])) return nullptr;
    if constexpr (Own == 3)
        if (!VM_OwnArg<0, Arith>(s, step, &args[2])) return nullptr;
    bool plain = true;
    for (int i = Own; i < Argc; ++i) {
        args[i] = VM_LoadValue(sp + 16 * (i - Own));
        u32 kind = args[i].kind & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_ARRAY)) return nullptr;
        plain &= kind != VALUE_STRING;
    }
    *result = VM_Real(0.0);
    if (!direct(result, args)) return nullptr;
    if (VM_UNLIKELY(!plain))
        for (int i = Own; i < Argc; ++i)
            if (VM_LoadValue(sp + 16 * (i - Own)).Kind() == VALUE_STRING) VM_ReleaseEntry(sp + 16 * (i - Own), VMT_VARIABLE);
    return sp + 16 * (Argc - Own);
}

// True while something watches built-in calls (the trace, the profiler):
// calls then take the ordinary path, which reports them.
__attribute__((always_inline)) inline bool VM_CallsWatched()
{
    return g_Code.trace || g_Base.profileMeasuring;
}

// The direct form of call, the PLAN_BUILTIN step of PLAN_BUILTIN_ARGS step
// args, while nothing watches the calls: its first arguments from the
// step's pushes (VM_DirectCallArgs), the rest from the stack at sp; the
// stack after those, the result in *result. Null, with nothing changed,
// when the built-in has no direct form for the call or it declines.
__attribute__((always_inline)) inline u8* VM_DirectCallStep(VMExecState* s, const VMPlanStep* args,
                                                            const VMPlanStep* call, u8* sp, VMValue* result)
{
    const BuiltinFunctionEntry& e = g_Builtins[call->x.id];
    BuiltinDirectFunction direct = e.direct;
    if (direct == nullptr || e.directArgs != call->y.id || VM_CallsWatched()) return nullptr;
    // By the pushes the step holds, the arguments the call takes and the
    // push that is X op k (1 to 3; 0: none).
#define DIRECT_CASE(own, argc, arith) \
    case (arith) * 16 + (own) * 4 + (argc): return VM_DirectCallArgs<own, argc, (arith) - 1>(s, args, sp, direct, result);
    if (VM_LIKELY(args->constantB == 0)) {
        switch (args->op * 4 + call->y.id) {
        DIRECT_CASE(1, 1, 0) DIRECT_CASE(1, 2, 0) DIRECT_CASE(1, 3, 0)
        DIRECT_CASE(2, 2, 0) DIRECT_CASE(2, 3, 0) DIRECT_CASE(3, 3, 0)
        default: return nullptr;  // more arguments than a direct form takes
        }
    }
    switch (args->constantB * 16 + args->op * 4 + call->y.id) {
    DIRECT_CASE(1, 1, 1) DIRECT_CASE(1, 2, 1) DIRECT_CASE(1, 3, 1)
    DIRECT_CASE(2, 2, 1) DIRECT_CASE(2, 3, 1) DIRECT_CASE(2, 2, 2) DIRECT_CASE(2, 3, 2)
    DIRECT_CASE(3, 3, 1) DIRECT_CASE(3, 3, 2) DIRECT_CASE(3, 3, 3)
    default: return nullptr;
    }
#undef DIRECT_CASE
}

// A real into a variable's node in place.
__attribute__((always_inline)) inline void VM_PutReal(VariableNode* n, double r)
{
    n->value.real = r;
    n->value.flags = 0;
    n->value.kind = VALUE_REAL;
}

// What an X += f(...) step (PLAN_ADD_CALL) did in place.
enum VMAddCallEnd {
    VMADDCALL_DONE,      // X took the call's real result
    VMADDCALL_PUSH,      // called; the result is no real: X and it to be pushed, on at the add
    VMADDCALL_DECLINED,  // nothing done: the step's own handler decides
};

// The call of PLAN_ADD_CALL step (its arguments the step that follows,
// taken by the call's direct form) and X's add, in place while X is a real.
// *call: the call's step; *x: X before the add; the result in *result.
__attribute__((always_inline)) inline VMAddCallEnd VM_AddCallStep(VMExecState* s, const VMPlanStep* step, u8* sp,
                                                                 VMValue* result, const VMPlanStep** call, double* x)
{
    VariableNode* nx = s->localSlots[step->x.slot];
    const VMPlanStep* args = step->nextStep;
    if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL || args == nullptr)) return VMADDCALL_DECLINED;
    *call = args->takenStep;
    *x = nx->value.real;
    if (VM_UNLIKELY(VM_DirectCallStep(s, args, *call, sp, result) == nullptr)) return VMADDCALL_DECLINED;
    if (VM_UNLIKELY(result->kind != VALUE_REAL)) return VMADDCALL_PUSH;
    VM_PutReal(nx, *x + result->real);
    return VMADDCALL_DONE;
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

// An element number as the index instructions make it from a real (conv.v.i)
// within int32; a real past int32, whose index is out of range, gives
// INT32_MIN, which no element has (the ordinary path reports it). NaN gives
// 0, as the conversion does.
__attribute__((always_inline)) inline s32 VM_PlanIndex(double i)
{
#if defined(__SSE2__)
    // Within int32 the truncation is the same; anything else (NaN, out of
    // range, -2^31 itself) gives INT32_MIN.
    s32 t = _mm_cvttsd_si32(_mm_set_sd(i));
    if (VM_LIKELY(t != INT32_MIN)) return t;
#else
    if (VM_LIKELY(i > -2147483649.0 && i < 2147483648.0)) return (s32)i;
#endif
    return i != i ? 0 : INT32_MIN;
}

// A real truncated to int32 as the index instructions truncate it within
// int32; anything else (NaN, out of range) gives INT32_MIN.
__attribute__((always_inline)) inline s32 VM_Truncate32(double i)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(i));
#else
    return i > -2147483649.0 && i < 2147483648.0 ? (s32)i : INT32_MIN;
#endif
}

// The element at column of row r of array a that holder holds (see
// VM_PlanElement).
__attribute__((always_inline)) inline VMValue* VM_PlanItem(const VMValue& holder, VMArray* a, VMArrayRow* r, int column,
                                                           bool write, VMArrayRow** rowOut)
{
    // (A row holds its items whenever its length is above 0.)
    if (VM_UNLIKELY(column >= r->length) && (!write || column >= r->capacity)) return nullptr;
    VMValue* item = &r->items[column];
    if (write && (!VM_IsPlain(*item) || (a->refCount != 1 && !Array_IsOwner(a, &holder)))) return nullptr;
    *rowOut = r;
    return item;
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
    return VM_PlanItem(holder, a, r, column, write, rowOut);
}

// The same at the element number of two indexes, i * k + j: a row and a
// column within their ranges are the element's own (no division). Indexes
// past int32 and, with k the row stride, a row and column that make no
// element number (Array_ElementFits) are the ordinary path's: it reports
// them.
__attribute__((always_inline)) inline VMValue* VM_PlanElement(const VMValue& holder, double i, double j, s32 k,
                                                              bool write, VMArrayRow** rowOut)
{
    if (VM_LIKELY(k == ARRAY_ROW_STRIDE)) {
        s32 row = VM_Truncate32(i), column = VM_Truncate32(j);
        // Both below the stride: their element number fits int32.
        if (VM_LIKELY((u32)column < (u32)ARRAY_ROW_STRIDE && (u32)row < (u32)ARRAY_ROW_STRIDE)) {
            if (holder.Kind() != VALUE_ARRAY || holder.arr == nullptr) return nullptr;
            VMArray* a = holder.arr;
            if (row >= a->rowCount) return nullptr;
            return VM_PlanItem(holder, a, &a->rows[row], column, write, rowOut);
        }
        if (row == INT32_MIN || column == INT32_MIN || !Array_ElementFits(row, column)) return nullptr;
        return VM_PlanElement(holder, (s32)((s64)row * ARRAY_ROW_STRIDE + column), write, rowOut);
    }
    s32 row = VM_PlanIndex(i), column = VM_PlanIndex(j);
    if (row == INT32_MIN || column == INT32_MIN) return nullptr;
    return VM_PlanElement(holder, (s32)((u32)row * (u32)k + (u32)column), write, rowOut);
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

// PLAN_LOCAL_ARITH_STORE: locals X and Z found before, real, and a constant
// or a real Y (a local found before, or any variable found directly): Z = X
// op B. False, nothing written, for anything else.
__attribute__((always_inline)) inline bool VM_LocalArithStore(VMExecState* s, const VMPlanStep* step)
{
    VariableNode* const* slots = s->localSlots;
    VariableNode* nx = slots[step->x.slot];
    VariableNode* nz = slots[step->z.slot];
    if (VM_UNLIKELY(nx == nullptr || nz == nullptr || nx->value.kind != VALUE_REAL || !VM_IsPlain(nz->value)))
        return false;
    double b;
    if (VM_UNLIKELY(!VM_RealB(
            step, [&] { return step->y.slot >= 0 ? slots[step->y.slot] : VM_PlanNode(s, step->y); }, &b)))
        return false;
    double a = nx->value.real;
    u32 op = step->op;
    VM_PutReal(nz, op == VMOP_ADD ? a + b : op == VMOP_SUB ? a - b : a * b);
    return true;
}

// PLAN_LOCAL_ADD_K: X += k on a real local found before, its new value in
// *x; false, nothing written, for anything else.
__attribute__((always_inline)) inline bool VM_LocalAddK(VMExecState* s, const VMPlanStep* step, double* x)
{
    VariableNode* nx = s->localSlots[step->x.slot];
    if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL)) return false;
    *x = nx->value.real + step->k;
    VM_PutReal(nx, *x);
    return true;
}

// The difference of X (whose value is x) and B of PLAN_LOCAL_COMPARE_JUMP;
// false when B is a local that holds no real.
__attribute__((always_inline)) inline bool VM_LocalTestDifference(VMExecState* s, const VMPlanStep* step, double x,
                                                                  double* d)
{
    if (step->constantB) {
        *d = x - step->k;
        return true;
    }
    VariableNode* ny = s->localSlots[step->y.slot];
    if (VM_UNLIKELY(ny == nullptr || ny->value.kind != VALUE_REAL)) return false;
    *d = x - ny->value.real;
    return true;
}

// Whether the branch of a planned comparison and branch (jumpOp,
// VMPlan_JumpOp) is taken for the difference d of its operands, as the
// ordinary path decides it (NaN compares false both ways).
__attribute__((always_inline)) inline bool VM_PlanTaken(u8 jumpOp, double d, double e)
{
    bool holds;
    switch (jumpOp & ~1u) {
    case VMPlan_JumpOp(VMOP_SET_LT, false): holds = d < -e; break;
    case VMPlan_JumpOp(VMOP_SET_LE, false): holds = d <= e; break;
    case VMPlan_JumpOp(VMOP_SET_EQ, false): holds = d >= -e && d <= e; break;
    case VMPlan_JumpOp(VMOP_SET_NE, false): holds = d < -e || d > e; break;
    case VMPlan_JumpOp(VMOP_SET_GE, false): holds = d >= -e; break;
    default: holds = d > e; break;  // VMOP_SET_GT
    }
    return holds == ((jumpOp & 1) != 0);
}

// X of a planned step, read as its push reads it: argumentN of self straight
// from its slot, any other built-in variable through its getter.
inline void VM_ReadPlanned(VMExecState* s, const VMPlanStep* step, VMValue* v)
{
    if (step->xRead >= 2 && s->self != nullptr) {
        Value_ShareCopy(v, &Code_ArgumentSlot(step->xRead - 2));
        return;
    }
    VM_ReadWhole(s, step->x.id, step->x.target, v);
}

// The real form of built-in id of x into *r while nothing watches the
// calls; false when the call must take the ordinary path.
__attribute__((always_inline)) inline bool VM_PlanCall(s64 id, double x, double* r)
{
    if (VM_UNLIKELY(id >= g_BuiltinCount || VM_CallsWatched())) return false;
    BuiltinRealFunction real = g_Builtins[id].real;
    return real != nullptr && real(x, r);
}

// Reads leaves 0 to count - 1 of a planned expression into registers;
// false when one is not made yet or holds no real.
__attribute__((always_inline)) inline bool VM_ReadLeaves(VMExecState* s, const VMPlanExpr* e, int count, double* reg)
{
    VariableNode* const* slots = s->localSlots;
    for (int j = 0; j < count; ++j) {
        VariableNode* n = slots[e->leaves[j].slot];
        if (VM_UNLIKELY(n == nullptr)) n = VM_FindLocal(s, e->leaves[j]);
        if (VM_UNLIKELY(n == nullptr || n->value.kind != VALUE_REAL)) return false;
        reg[j] = n->value.real;
    }
    return true;
}

// The array element of a planned expression at the indexes in its
// registers: null when the steps do not take it (VM_PlanElement).
__attribute__((always_inline)) inline VMValue* VM_ExprElement(VMExecState* s, const VMPlanExprElement& el,
                                                              const double* reg, bool write, VariableNode** holder,
                                                              VMArrayRow** row)
{
    VariableNode* node = VM_PlanNode(s, el.array);
    if (VM_UNLIKELY(node == nullptr)) return nullptr;
    *holder = node;
    if (VM_LIKELY(!el.twoD)) return VM_PlanElement(node->value, VM_PlanIndex(reg[el.i]), write, row);
    return VM_PlanElement(node->value, reg[el.i], reg[el.j], el.k, write, row);
}

// The operations of planned expressions, threaded, as labels of the
// function that runs them: table the labels by VMPlanExprCode (declared by
// VM_EXPR_OP_TABLE, with element, item, itemKeep, item2, storeLocal and
// storeKept the labels of VMPLAN_X_ELEMENT, VMPLAN_X_ITEM,
// VMPLAN_X_ITEM_KEEP, VMPLAN_X_ITEM2, VMPLAN_X_STORE_LOCAL and
// VMPLAN_X_STORE_KEPT), reg the
// registers, o the operation (goto*
// table[o->code] runs it and those after it), aside the label where one
// that must take the ordinary path goes; after the last, x_end.
#define VM_EXPR_OP_TABLE(table, element, item, itemKeep, item2, storeLocal, storeKept)                    \
    static void* const table[VMPLAN_X_CODE_COUNT] = {&&x_add_r,   &&x_add_k,  &&x_sub_r,  &&x_sub_k, &&x_mul_r, \
                                                     &&x_mul_k,   &&x_div_r,  &&x_div_k,  &&x_whole_r,          \
                                                     &&x_whole_k, &&x_mod_by, &&x_rem_by, &&x_call,  &&x_end,   \
                                                     &&element,   &&item,     &&itemKeep, &&item2,           \
                                                     &&storeLocal,                                          \
                                                     &&storeKept,                                           \
                                                     &&x_muladd_r, &&x_muladd_k, &&x_mulsub_r, &&x_mulsub_k}
#define VM_EXPR_OP_NEXT(table, o) \
    do {                          \
        ++o;                      \
        goto* table[o->code];     \
    } while (0)
#define VM_EXPR_OP_HANDLERS(table, reg, o, aside)                                                   \
    x_add_r:                                                                                        \
    reg[o->dst] = reg[o->a] + reg[o->b];                                                            \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_add_k:                                                                                        \
    reg[o->dst] = reg[o->a] + o->k;                                                                 \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_sub_r:                                                                                        \
    reg[o->dst] = reg[o->a] - reg[o->b];                                                            \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_sub_k:                                                                                        \
    reg[o->dst] = reg[o->a] - o->k;                                                                 \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_mul_r:                                                                                        \
    reg[o->dst] = reg[o->a] * reg[o->b];                                                            \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_mul_k:                                                                                        \
    reg[o->dst] = reg[o->a] * o->k;                                                                 \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_div_r:                                                                                        \
    if (!VM_PlanOp(VMOP_DIV, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;                       \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_div_k:                                                                                        \
    if (!VM_PlanOp(VMOP_DIV, reg[o->a], o->k, &reg[o->dst])) goto aside;                            \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_whole_r:                                                                                      \
    if (!VM_WholeNumberOp(o->op, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;                   \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_whole_k:                                                                                      \
    if (!VM_WholeNumberOp(o->op, reg[o->a], o->k, &reg[o->dst])) goto aside;                        \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_mod_by:                                                                                       \
    x_rem_by : {                                                                                    \
        s64 x_;                                                                                     \
        if (!VM_WholeNumber(reg[o->a], &x_)) goto aside;                                            \
        reg[o->dst] =                                                                               \
            VM_WholeResult(o->code == VMPLAN_X_MOD_BY ? VMOP_MOD : VMOP_REM, x_, o->whole, reg[o->a]); \
        VM_EXPR_OP_NEXT(table, o);                                                                  \
    }                                                                                               \
    x_call:                                                                                         \
    if (!VM_PlanCall(o->whole, reg[o->a], &reg[o->dst])) goto aside;                                \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_muladd_r:                                                                                     \
    reg[o->dst] = reg[o->a] + VM_Product(reg[o->b], reg[o->slot]);                                  \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_muladd_k:                                                                                     \
    reg[o->dst] = reg[o->a] + VM_Product(reg[o->b], o->k);                                          \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_mulsub_r:                                                                                     \
    reg[o->dst] = reg[o->a] - VM_Product(reg[o->b], reg[o->slot]);                                  \
    VM_EXPR_OP_NEXT(table, o);                                                                      \
    x_mulsub_k:                                                                                     \
    reg[o->dst] = reg[o->a] - VM_Product(reg[o->b], o->k);                                          \
    VM_EXPR_OP_NEXT(table, o)

enum VMExprEnd : u8 {
    VM_EXPR_ASIDE,  // the loop's counter's step runs as a step of its own
    VM_EXPR_BODY,   // it goes on at its expression, the ordinary way
    VM_EXPR_EXIT    // the test let it out
};

// Runs a planned loop (a PLAN_LOOP step, e its body) from its counter's
// step, each pass the step, the test, the expression and its store, all in
// registers (only this code runs in between: a pass touches nothing else).
// The interpreter's attention is looked at once a pass, before the
// expression; when it is wanted, or the expression steps aside, what the
// loop did is written back and it goes on at the expression (VM_EXPR_BODY).
__attribute__((noinline)) VMExprEnd VM_RunLoop(VMExecState* s, const VMPlanExpr* e);

// Where VM_RunSteps stopped: the step at pos (null: none there), and
// whether that step's expression steps aside (its own kind runs next) or
// the step runs as the dispatch loop runs it.
struct VMStepsEnd {
    const VMPlanStep* step;
    u32 pos;
    u32 aside;
};

// Runs planned expressions from step (entry PLAN_EXPR, at pos) and the
// steps of locals between them (arithmetic stored into a local, a loop's
// counter step and test), one after the other as CHAIN goes from step to
// step, until a step of another kind, one that meets anything its short
// path does not take (nothing of it written), or the interpreter's
// attention is wanted.
__attribute__((noinline)) VMStepsEnd VM_RunSteps(VMExecState* s, const VMPlanStep* step, u32 pos);

// Sets the handlers of a plan's steps from the interpreter's table.
void VM_ResolvePlan(VMPlan* plan, void* const* handlers);
