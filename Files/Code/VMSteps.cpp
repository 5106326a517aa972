// Planned steps' expressions and loops in registers, and the plans'
// handlers.
#include "Code/VMSteps.h"

#include "Code/Code_State.h"
#include "Code/VMCallPath.h"

VariableNode* VM_FindLocal(VMExecState* s, const VMPlanVar& v)
{
    VariableNode* n = s->locals->Find(v.id);
    s->localSlots[v.slot] = n;
    return n;
}

namespace {

// A loop whose body is z = z + B, z - B or z * B (B the counter, another
// leaf or a constant), z a leaf: z and the counter stay in machine
// registers, each pass as in VM_RunLoop.
template <u32 Op, bool BIsCounter>
VMExprEnd RunOneOpLoop(VMExecState* s, const VMPlanExpr* e, const double* reg)
{
    const VMPlanExprOp& o = e->ops[0];
    const double b0 = o.constantB ? o.k : reg[o.b];
    const double limit = e->limitConstant ? e->limitK : reg[e->limit];
    const double countStep = e->countStep, eps = g_Code.epsilon;
    const u32 testOp = e->testOp;
    const bool again = e->again != 0;
    double z = reg[e->zReg], count = reg[e->counter];
    bool stored = false;
    VMExprEnd end;
    for (;;) {
        count += countStep;
        double d = count - limit;
        if ((testOp == VMOP_SET_LT ? d < -eps : VM_Decide(testOp, d, eps)) != again) {
            end = VM_EXPR_EXIT;
            break;
        }
        if (VM_UNLIKELY(VM_AttentionWanted())) {
            end = VM_EXPR_BODY;
            break;
        }
        double b = BIsCounter ? count : b0;
        z = Op == VMOP_ADD ? z + b : Op == VMOP_SUB ? z - b : z * b;
        stored = true;
    }
    VariableNode* const* slots = s->localSlots;
    VM_PutReal(slots[e->leaves[e->counter].slot], count);
    if (stored) VM_PutReal(slots[e->z.slot], z);
    return end;
}

// The one-operation loop that runs e, or null.
using OneOpLoop = VMExprEnd (*)(VMExecState*, const VMPlanExpr*, const double*);
OneOpLoop OneOpLoopOf(const VMPlanExpr* e)
{
    if (e->opCount != 1 || e->elementCount != 0 || e->zElement || e->zReg >= e->loopLeafCount ||
        e->zReg == e->counter || (!e->limitConstant && (e->limit == e->zReg || e->limit == e->counter)))
        return nullptr;
    const VMPlanExprOp& o = e->ops[0];
    if (o.a != e->zReg || o.dst != e->zReg || (!o.constantB && o.b == e->zReg)) return nullptr;
    bool counter = !o.constantB && o.b == e->counter;
    switch (o.code) {
    case VMPLAN_X_ADD_R:
    case VMPLAN_X_ADD_K: return counter ? RunOneOpLoop<VMOP_ADD, true> : RunOneOpLoop<VMOP_ADD, false>;
    case VMPLAN_X_SUB_R:
    case VMPLAN_X_SUB_K: return counter ? RunOneOpLoop<VMOP_SUB, true> : RunOneOpLoop<VMOP_SUB, false>;
    case VMPLAN_X_MUL_R:
    case VMPLAN_X_MUL_K: return counter ? RunOneOpLoop<VMOP_MUL, true> : RunOneOpLoop<VMOP_MUL, false>;
    default: return nullptr;
    }
}

}  // namespace

VMExprEnd VM_RunLoop(VMExecState* s, const VMPlanExpr* e)
{
    static void* const kOps[VMPLAN_X_CODE_COUNT] = {&&x_add_r,   &&x_add_k,   &&x_sub_r,  &&x_sub_k, &&x_mul_r,
                                                    &&x_mul_k,   &&x_div_r,   &&x_div_k,  &&x_whole_r,
                                                    &&x_whole_k, &&x_mod_by,  &&x_rem_by, &&x_call, &&x_end};
    double reg[VM_PLAN_LOOP_REGISTERS];
    VMReadElement read{};  // the element stored into, when it is read too
    if (!VM_ReadLeaves(s, e, e->loopLeafCount, reg)) return VM_EXPR_ASIDE;
    if (OneOpLoop one = OneOpLoopOf(e)) return one(s, e, reg);
    bool counted = false, stored = false;  // the counter and z (a local) are to be written back
    VMExprEnd end = VM_EXPR_ASIDE;
    const VMPlanExprOp* o = e->ops;
    VariableNode* nz = e->zElement ? nullptr : s->localSlots[e->z.slot];
    if (!e->zElement && e->zReg == VM_PLAN_LOOP_OUT) {
        if (VM_UNLIKELY(nz == nullptr)) nz = VM_FindLocal(s, e->z);
        if (VM_UNLIKELY(nz == nullptr || !VM_IsPlain(nz->value))) return VM_EXPR_ASIDE;
    }
    double count = reg[e->counter];  // the counter (as in its register)
    // The test's terms, read once (the limit again at each pass when the
    // body stores into it or it is the counter).
    const double countStep = e->countStep, eps = g_Code.epsilon;
    const u32 testOp = e->testOp;
    const bool again = e->again != 0, zElement = e->zElement != 0;
    const bool limitMoves = !e->limitConstant && (e->limit == e->counter || (!zElement && e->limit == e->zReg));
    const double limit = e->limitConstant ? e->limitK : reg[e->limit];
    const u8 counter = e->counter, limitReg = e->limit;
    goto count;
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
x_call:
    if (!VM_PlanCall(o->whole, reg[o->a], &reg[o->dst])) goto aside;
    NEXT();
#undef NEXT
x_end:
    if (zElement) {
        // An element is stored at each pass (a store the ordinary path must
        // take goes on at the expression, this pass's left undone).
        if (VM_UNLIKELY(!VM_StoreElement(s, e, reg, reg[e->result], read))) goto aside;
        goto count;
    }
    // (The last operation stored into z's register.)
    stored = true;
    if (VM_UNLIKELY(e->zReg == e->counter)) count = reg[e->counter];
count: {
    // The counter's step and its test.
    double x = count + countStep;
    count = x;
    reg[counter] = x;
    counted = true;
    double d = x - (VM_UNLIKELY(limitMoves) ? reg[limitReg] : limit);
    bool outcome = testOp == VMOP_SET_LT ? d < -eps : VM_Decide(testOp, d, eps);
    end = VM_EXPR_EXIT;
    if (outcome == again) {
        end = VM_EXPR_BODY;
        if (VM_LIKELY(!VM_AttentionWanted())) {
            // Elements are read again at each pass (a store may change them).
            if (e->elementCount != 0 && VM_UNLIKELY(!VM_ReadElements(s, e, reg, &read))) goto aside;
            o = e->ops;
            goto* kOps[o->code];
        }
    }
}
aside:
    // (An expression that steps aside in a pass goes on as VM_EXPR_BODY.)
    if (counted) VM_PutReal(s->localSlots[e->leaves[e->counter].slot], reg[e->counter]);
    if (stored) VM_PutReal(nz, reg[e->zReg]);
    return end;
}

void VM_ResolvePlan(VMPlan* plan, void* const* handlers)
{
    for (int i = 1; i < plan->count; ++i) {
        VMPlanStep& step = plan->steps[i];
        step.go = handlers[step.entry];
        step.exprAt = step.expr != 0 && plan->exprs != nullptr ? &plan->exprs[step.expr] : nullptr;
    }
    plan->resolved = true;
}
