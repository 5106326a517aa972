// Planned steps' expressions and loops in registers, and the plans'
// handlers.
#include "Code/VMSteps.h"

#include "Code/Code_State.h"

VariableNode* VM_FindLocal(VMExecState* s, const VMPlanVar& v)
{
    VariableNode* n = s->locals->Find(v.id);
    s->localSlots[v.slot] = n;
    return n;
}

namespace {

// Reads leaves 0 to count - 1 of a planned expression into registers;
// false when one is not made yet or holds no real.
__attribute__((always_inline)) inline bool ReadLeaves(VMExecState* s, const VMPlanExpr* e, int count, double* reg)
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
__attribute__((always_inline)) inline VMValue* ElementOf(VMExecState* s, const VMPlanExprElement& el,
                                                         const double* reg, bool write, VariableNode** holder,
                                                         VMArrayRow** row)
{
    VariableNode* node = VM_PlanNode(s, el.array);
    if (VM_UNLIKELY(node == nullptr)) return nullptr;
    *holder = node;
    s32 index = el.twoD ? VM_PlanIndex(reg[el.i], reg[el.j], el.k) : VM_PlanIndex(reg[el.i]);
    return VM_PlanElement(node->value, index, write, row);
}

// Reads the elements of a planned expression into their registers (after
// its leaves, which hold their indexes); false when one is not a real in
// range. Each read claims an ownerless array, as the ordinary read does.
__attribute__((always_inline)) inline bool ReadElements(VMExecState* s, const VMPlanExpr* e, double* reg)
{
    for (int j = 0; j < e->elementCount; ++j) {
        VariableNode* node;
        VMArrayRow* row;
        const VMValue* item = ElementOf(s, e->elements[j], reg, false, &node, &row);
        if (VM_UNLIKELY(item == nullptr || item->kind != VALUE_REAL)) return false;
        Array_ClaimIfOwnerless(node->value.arr, &node->value);
        reg[VM_PLAN_EXPR_ELEMENT_BASE + j] = item->real;
    }
    return true;
}

// The value of a planned expression into its element; false, nothing
// written, when the store must take the ordinary path.
__attribute__((always_inline)) inline bool StoreElement(VMExecState* s, const VMPlanExpr* e, const double* reg, double value)
{
    VariableNode* node;
    VMArrayRow* row;
    VMValue* item = ElementOf(s, e->zAt, reg, true, &node, &row);
    if (VM_UNLIKELY(item == nullptr)) return false;
    VM_PutElement(&node->value, row, item, VM_Real(value));
    return true;
}

}  // namespace

template <bool kLoop>
VMExprEnd VM_RunExpr(VMExecState* s, const VMPlanExpr* e, double* value)
{
    static void* const kOps[VMPLAN_X_CODE_COUNT] = {&&x_add_r,   &&x_add_k,   &&x_sub_r,  &&x_sub_k, &&x_mul_r,
                                                    &&x_mul_k,   &&x_div_r,   &&x_div_k,  &&x_whole_r,
                                                    &&x_whole_k, &&x_mod_by,  &&x_rem_by, &&x_end};
    double reg[VM_PLAN_LOOP_REGISTERS];
    if (!ReadLeaves(s, e, kLoop ? e->loopLeafCount : e->leafCount, reg)) return VM_EXPR_ASIDE;
    // (Loops never read elements.)
    if (!kLoop && e->elementCount != 0 && !ReadElements(s, e, reg)) return VM_EXPR_ASIDE;
    VariableNode* nz = nullptr;
    bool counted = false, stored = false;  // a loop's counter and z are to be written back
    double count = 0;                      // a loop's counter (as in its register)
    VMExprEnd end = VM_EXPR_ASIDE;
    const VMPlanExprOp* o = e->ops;
    if (kLoop) {
        nz = s->localSlots[e->z.slot];
        if (e->zReg == VM_PLAN_LOOP_OUT) {
            if (VM_UNLIKELY(nz == nullptr)) nz = VM_FindLocal(s, e->z);
            if (VM_UNLIKELY(nz == nullptr || !VM_IsPlain(nz->value))) return VM_EXPR_ASIDE;
        }
        count = reg[e->counter];
        goto count;
    }
    goto* kOps[o->code];
#define NEXT()                 \
    do {                       \
        ++o;                   \
        goto* kOps[o->code];   \
    } while (0)
x_add_r:
    reg[o->dst] = reg[o->a] + reg[o->b];
    NEXT();
x_add_k:
    reg[o->dst] = reg[o->a] + o->k;
    NEXT();
x_sub_r:
    reg[o->dst] = reg[o->a] - reg[o->b];
    NEXT();
x_sub_k:
    reg[o->dst] = reg[o->a] - o->k;
    NEXT();
x_mul_r:
    reg[o->dst] = reg[o->a] * reg[o->b];
    NEXT();
x_mul_k:
    reg[o->dst] = reg[o->a] * o->k;
    NEXT();
x_div_r:
    if (!VM_PlanOp(VMOP_DIV, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;
    NEXT();
x_div_k:
    if (!VM_PlanOp(VMOP_DIV, reg[o->a], o->k, &reg[o->dst])) goto aside;
    NEXT();
x_whole_r:
    if (!VM_WholeNumberOp(o->op, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;
    NEXT();
x_whole_k:
    if (!VM_WholeNumberOp(o->op, reg[o->a], o->k, &reg[o->dst])) goto aside;
    NEXT();
x_mod_by: {
    s64 x;
    if (!VM_WholeNumber(reg[o->a], &x)) goto aside;
    reg[o->dst] = VM_WholeResult(VMOP_MOD, x, o->whole, reg[o->a]);
    NEXT();
}
x_rem_by: {
    s64 x;
    if (!VM_WholeNumber(reg[o->a], &x)) goto aside;
    reg[o->dst] = VM_WholeResult(VMOP_REM, x, o->whole, reg[o->a]);
    NEXT();
}
#undef NEXT
x_end:
    if (!kLoop) {
        if (e->jump != 0) {
            const VMPlanExprOp& c = e->compare;
            *value = reg[c.a] - (c.constantB ? c.k : reg[c.b]);
            return VM_EXPR_DONE;
        }
        if (e->zElement) return StoreElement(s, e, reg, reg[e->result]) ? VM_EXPR_STORED : VM_EXPR_ASIDE;
        *value = reg[e->result];
        return VM_EXPR_DONE;
    }
    // (The last operation stored into z's register.)
    stored = true;
    if (VM_UNLIKELY(e->zReg == e->counter)) count = reg[e->counter];
count: {
    // The counter's step and its test.
    double x = count + e->countStep;
    count = x;
    reg[e->counter] = x;
    counted = true;
    double d = x - (e->limitConstant ? e->limitK : reg[e->limit]), eps = g_Code.epsilon;
    bool outcome = e->testOp == VMOP_SET_LT ? d < -eps : VM_Decide(e->testOp, d, eps);
    end = VM_EXPR_EXIT;
    if (outcome == (e->again != 0)) {
        end = VM_EXPR_BODY;
        if (VM_LIKELY(!VM_AttentionWanted())) {
            o = e->ops;
            goto* kOps[o->code];
        }
    }
}
aside:
    if (kLoop) {
        // (An expression that steps aside in a pass goes on as VM_EXPR_BODY.)
        if (counted) VM_PutReal(s->localSlots[e->leaves[e->counter].slot], reg[e->counter]);
        if (stored) VM_PutReal(nz, reg[e->zReg]);
    }
    return end;
}

void VM_ResolvePlan(VMPlan* plan, void* const* handlers)
{
    for (int i = 1; i < plan->count; ++i) plan->steps[i].go = handlers[plan->steps[i].entry];
    plan->resolved = true;
}

template VMExprEnd VM_RunExpr<false>(VMExecState* s, const VMPlanExpr* e, double* value);
template VMExprEnd VM_RunExpr<true>(VMExecState* s, const VMPlanExpr* e, double* value);
