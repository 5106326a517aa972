#include "Code/VMPlan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/VMBuffer.h"
#include "Code/VMCheck.h"
#include "Code/VMOpcodes.h"
#include "Code/VM_Internal.h"
#include "Code/VariableAccess.h"

namespace {

// Targets whose variables live in one list the interpreter reaches directly.
bool DirectTarget(int target)
{
    switch (target) {
    case VMTARGET_SELF:
    case VMTARGET_OTHER:
    case VMTARGET_GLOBAL:
    case VMTARGET_GLOBAL_OR_SELF:
    case VMTARGET_LOCAL:
    case VMTARGET_LOCAL_OR_SELF:
        return true;
    default:
        return false;
    }
}

// 2 + N when the built-in variable is argumentN (N < 16; their ids follow
// each other) read from self (or global-or-self), else 1: the reads of
// arguments that can skip the getter.
u8 BuiltinReadKind(const VMPlanVar& v)
{
    if ((v.target != VMTARGET_SELF && v.target != VMTARGET_GLOBAL_OR_SELF) ||
        std::strncmp(Variable_BuiltinName(v.id), "argument", 8) != 0)
        return 1;
    int first = Variable_FindBuiltin("argument0");
    int n = v.id - first;
    return first >= 0 && n >= 0 && n < VM_ARGUMENT_SLOTS ? (u8)(2 + n) : 1;
}

// The operations an arithmetic step takes: rem and mod only on whole
// numbers, anything else by the ordinary path.
bool ArithOp(u32 op)
{
    return op == VMOP_ADD || op == VMOP_SUB || op == VMOP_MUL || op == VMOP_DIV || op == VMOP_REM || op == VMOP_MOD;
}

// The operations an expression takes: the arithmetic steps' and the bitwise
// ones (whole numbers only, like rem and mod).
bool ExprOp(u32 op)
{
    return ArithOp(op) || op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR;
}

// The specialised form of an expression's operation (VMPlanExprCode).
u8 ExprCode(u32 op, bool constant, double k)
{
    u8 b = constant ? 1 : 0;
    switch (op) {
    case VMOP_ADD: return VMPLAN_X_ADD_R + b;
    case VMOP_SUB: return VMPLAN_X_SUB_R + b;
    case VMOP_MUL: return VMPLAN_X_MUL_R + b;
    case VMOP_DIV: return VMPLAN_X_DIV_R + b;
    case VMOP_MOD:
    case VMOP_REM: {
        s64 y;
        if (constant && k != 0 && VM_WholeNumber(k, &y)) return op == VMOP_MOD ? VMPLAN_X_MOD_BY : VMPLAN_X_REM_BY;
        return VMPLAN_X_WHOLE_R + b;
    }
    default: return VMPLAN_X_WHOLE_R + b;
    }
}

struct Reader {
    const u8* code;
    u32 size;

    bool Has(u32 p, u32 bytes) const { return (u64)p + bytes <= size; }
    u32 Word(u32 p) const { return VM_Load<u32>(code + p); }

    // A whole user variable of a direct target named by the word at p and
    // the reference after it (a push or a pop).
    bool Var(u32 p, VMPlanVar* v) const
    {
        if (!Has(p, 8)) return false;
        u32 w = Word(p), ref = Word(p + 4);
        if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) != (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) return false;
        int id = (int)(ref & VMREF_ID_MASK);
        if (id < VARIABLE_BUILTIN_LIMIT) return false;
        int target = VM_ImmediateS16(w);
        if (ref & VMREF_INSTANCE_ID) target += VMTARGET_INSTANCE_BASE;
        if (!DirectTarget(target)) return false;
        v->target = target;
        v->id = id;
        return true;
    }

    // push.v of a whole built-in variable whose word carries its target.
    bool BuiltinRead(u32 p, VMPlanVar* v) const
    {
        if (!Has(p, 8) || VM_OpcodeByte(Word(p)) != VMB_PUSH || VM_FirstType(Word(p)) != VMT_VARIABLE) return false;
        u32 w = Word(p), ref = Word(p + 4);
        int id = (int)(ref & VMREF_ID_MASK);
        if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) != (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE) ||
            id >= VARIABLE_BUILTIN_LIMIT)
            return false;
        v->id = id;
        v->target = VM_ImmediateS16(w) + ((ref & VMREF_INSTANCE_ID) ? VMTARGET_INSTANCE_BASE : 0);
        return true;
    }

    bool PushVar(u32 p, VMPlanVar* v) const
    {
        return Has(p, 8) && VM_OpcodeByte(Word(p)) == VMB_PUSH && VM_FirstType(Word(p)) == VMT_VARIABLE && Var(p, v);
    }

    // pop.v.v (or pop.v.d when doubles) into a whole user variable.
    bool PopVar(u32 p, VMPlanVar* v, bool doubles, u8* isDouble) const
    {
        if (!Has(p, 8) || VM_OpcodeByte(Word(p)) != VMB_POP) return false;
        u32 types = VM_TypePair(Word(p));
        if (types == VMTP_VARIABLE_VARIABLE) *isDouble = 0;
        else if (doubles && types == VM_Pair(VMT_DOUBLE, VMT_VARIABLE)) *isDouble = 1;
        else return false;
        return Var(p, v);
    }

    // The second operand of an operation: a variable or a number constant;
    // gives its stack type and the position after it, or 0.
    u32 Operand(u32 p, VMPlanStep* step, u32* type) const
    {
        if (PushVar(p, &step->y)) {
            step->constantB = 0;
            *type = VMT_VARIABLE;
            return p + 8;
        }
        if (!Has(p, 4) || VM_OpcodeByte(Word(p)) != VMB_PUSH) return 0;
        u32 w = Word(p);
        step->constantB = 1;
        switch (VM_FirstType(w)) {
        case VMT_NONE:
            step->k = VM_ImmediateS16(w);
            *type = VMT_INT32;
            return p + 4;
        case VMT_INT32:
            if (!Has(p, 8)) return 0;
            step->k = VM_Load<s32>(code + p + 4);
            *type = VMT_INT32;
            return p + 8;
        case VMT_DOUBLE:
            if (!Has(p, 12)) return 0;
            step->k = VM_Load<double>(code + p + 4);
            *type = VMT_DOUBLE;
            return p + 12;
        default:
            return 0;
        }
    }

    // INDEX at p (see VMPlanStep); the position after it, or 0.
    u32 Index(u32 p, VMPlanStep* step) const
    {
        constexpr u32 kConvToInt = VM_HeadOf(VMB_CONV, VMT_INT32, VMT_VARIABLE);
        if (!PushVar(p, &step->x) || !Has(p + 8, 4) || VM_Head(Word(p + 8)) != kConvToInt) return 0;
        u32 q = p + 12;
        if (Has(q, 32) && VM_Head(Word(q)) == VM_HeadOf(VMB_PUSH, 0, VMT_INT32) &&
            VM_Head(Word(q + 8)) == VM_HeadOf(VMOP_MUL, VMT_INT32, VMT_INT32) && PushVar(q + 12, &step->y) &&
            VM_Head(Word(q + 20)) == kConvToInt && VM_Head(Word(q + 24)) == VM_HeadOf(VMOP_ADD, VMT_INT32, VMT_INT32)) {
            step->constantB = 1;
            step->k = VM_Load<s32>(code + q + 4);
            return q + 28;
        }
        return q;
    }

    // The sequence that starts at p, if any.
    bool Match(u32 p, VMPlanStep* step) const
    {
        std::memset((void*)step, 0, sizeof *step);
        u32 w = Word(p);
        if (CallOrReturn(p, step) || BuiltinArgs(p, step)) return true;
        if (VM_OpcodeByte(w) == VMB_POPENV && VM_TypePair(w) != VM_POPENV_BREAK_PAIR) {
            step->kind = PLAN_POPENV;
            step->next = p + 4;
            step->taken = p + 4 + (u32)(VM_BranchWords(w) * 4 - 4);
            return true;
        }
        // A text constant added to the value below it.
        if (Has(p, 12) && VM_Head(w) == VM_HeadOf(VMB_PUSH, 0, VMT_STRING) &&
            VM_Head(Word(p + 8)) == VM_HeadOf(VMOP_ADD, VMT_VARIABLE, VMT_STRING)) {
            step->kind = PLAN_APPEND_TEXT;
            step->x.id = VM_Load<s32>(code + p + 4);
            step->next = p + 12;
            return true;
        }
        if (ConstantStore(p, step)) return true;
        bool user = PushVar(p, &step->x);
        bool builtin = !user && BuiltinRead(p, &step->x);
        if (user || builtin) {
            step->xRead = builtin ? BuiltinReadKind(step->x) : 0;
            u32 type;
            u32 q = Operand(p + 8, step, &type);
            if (q != 0 && Has(q, 4) && VM_TypePair(Word(q)) == VM_Pair(VMT_VARIABLE, type)) {
                u32 op = Word(q) >> 24;
                u32 m = q + 4;
                step->op = (u8)op;
                step->middle = m;
                if (ArithOp(op)) {
                    u8 unused;
                    if (PopVar(m, &step->z, false, &unused)) {
                        step->kind = PLAN_ARITH_STORE;
                        step->next = m + 8;
                    } else {
                        step->kind = PLAN_ARITH;
                        step->next = m;
                    }
                    return true;
                }
                if (op >= VMOP_SET_LT && op <= VMOP_SET_GT) {
                    u32 b = Has(m, 4) ? Word(m) >> 24 : 0;
                    if (b == VMB_BRANCH_TRUE || b == VMB_BRANCH_FALSE) {
                        step->kind = PLAN_COMPARE_JUMP;
                        step->flag = b == VMB_BRANCH_TRUE;
                        step->next = m + 4;
                        step->taken = m + 4 + (u32)(VM_BranchWords(Word(m)) * 4 - 4);
                    } else {
                        step->kind = PLAN_COMPARE;
                        step->next = m;
                    }
                    return true;
                }
            }
            if (user) {
                VMPlanStep top;
                if (TopArith(p, &top)) {
                    *step = top;
                    return true;
                }
            }
            std::memset((void*)&step->y, 0, sizeof step->y);
            step->constantB = 0;
            step->k = 0;
            step->op = 0;
            step->middle = 0;
            step->next = p + 8;
            if (builtin) {
                step->kind = PLAN_PUSH_READ;
                return true;
            }
            u8 unused;
            if (PopVar(p + 8, &step->z, false, &unused)) {
                step->kind = PLAN_COPY;
                step->next = p + 16;
                return true;
            }
            step->kind = PLAN_PUSH;
            return true;
        }
        // An operation on the two values on top, and a store of its result.
        u32 op = w >> 24;
        if ((op == VMOP_ADD || op == VMOP_SUB || op == VMOP_MUL || op == VMOP_DIV) &&
            VM_TypePair(w) == VMTP_VARIABLE_VARIABLE)
            return OperationStep(step, PLAN_STACK_ARITH, op, p + 4);
        if (PopVar(p, &step->z, true, &step->flag)) {
            step->kind = PLAN_POP;
            step->next = p + 8;
            return true;
        }
        // An element of an array read or written with variable indexes.
        if (VM_OpcodeByte(w) == VMB_PUSH && VM_FirstType(w) == VMT_NONE && DirectTarget(VM_ImmediateS16(w))) {
            u32 q = Index(p + 4, step);
            if (q == 0 || !Has(q, 8)) return TopArith(p, step);
            u32 a = Word(q), ref = Word(q + 4);
            int id = (int)(ref & VMREF_ID_MASK);
            if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) != 0 || id < VARIABLE_BUILTIN_LIMIT) return false;
            step->z.target = VM_ImmediateS16(w);
            step->z.id = id;
            step->next = q + 8;
            if (VM_OpcodeByte(a) == VMB_PUSH && VM_FirstType(a) == VMT_VARIABLE) {
                step->kind = PLAN_ELEMENT;
                return true;
            }
            u32 valueType = VM_SecondType(a);
            if (VM_OpcodeByte(a) == VMB_POP && VM_FirstType(a) == VMT_VARIABLE &&
                (valueType == VMT_VARIABLE || valueType == VMT_DOUBLE || valueType == VMT_INT32)) {
                step->kind = PLAN_ELEMENT_STORE;
                step->flag = (u8)valueType;
                return true;
            }
        }
        return TopArith(p, step);
    }

    // A number constant pushed and stored into a whole user variable (the
    // pop takes the constant's stack type).
    bool ConstantStore(u32 p, VMPlanStep* step) const
    {
        u32 w = Word(p);
        if (VM_OpcodeByte(w) != VMB_PUSH || VM_FirstType(w) == VMT_VARIABLE) return false;
        u32 type;
        u32 q = Operand(p, step, &type);
        if (q != 0 && step->constantB && Has(q, 8) && VM_OpcodeByte(Word(q)) == VMB_POP &&
            VM_TypePair(Word(q)) == VM_Pair(type, VMT_VARIABLE) && Var(q, &step->z)) {
            step->kind = PLAN_CONST_STORE;
            step->next = q + 8;
            return true;
        }
        std::memset((void*)step, 0, sizeof *step);
        return false;
    }

    // An argument of PLAN_BUILTIN_ARGS at p: a whole local, a text constant
    // or a 16-bit whole number; the position after it, or 0.
    u32 BuiltinArg(u32 p, VMPlanVar* v) const
    {
        if (PushVar(p, v)) return v->target == VMTARGET_LOCAL ? p + 8 : 0;
        if (!Has(p, 8)) return 0;
        u32 w = Word(p);
        if (VM_Head(w) == VM_HeadOf(VMB_PUSH, 0, VMT_NONE) &&
            VM_Head(Word(p + 4)) == VM_HeadOf(VMB_CONV, VMT_VARIABLE, VMT_INT32)) {
            *v = VMPlanVar{VMPLAN_WHOLE_CONSTANT, VM_ImmediateS16(w), -1};
            return p + 8;
        }
        if (Has(p, 12) && VM_Head(w) == VM_HeadOf(VMB_PUSH, 0, VMT_STRING) &&
            VM_Head(Word(p + 8)) == VM_HeadOf(VMB_CONV, VMT_VARIABLE, VMT_STRING)) {
            *v = VMPlanVar{VMPLAN_TEXT_CONSTANT, VM_Load<s32>(code + p + 4), -1};
            return p + 12;
        }
        return 0;
    }

    // A number constant and an add, sub or mul of it to the value below at
    // p: the operation and k; the position after them, or 0.
    u32 ConstantOp(u32 p, u8* op, double* k) const
    {
        VMPlanStep arith;
        std::memset((void*)&arith, 0, sizeof arith);
        u32 type;
        u32 q = Operand(p, &arith, &type);
        if (q == 0 || !arith.constantB || !Has(q, 4) || VM_TypePair(Word(q)) != VM_Pair(VMT_VARIABLE, type)) return 0;
        u32 w = Word(q) >> 24;
        if (w != VMOP_ADD && w != VMOP_SUB && w != VMOP_MUL) return 0;
        *op = (u8)w;
        *k = arith.k;
        return q + 4;
    }

    // An argument of PLAN_BUILTIN_ARGS at p that is X op k, X a whole local,
    // k a number constant, op add, sub or mul (a PLAN_LOCAL_ARITH's push),
    // and then maybe op2 k2 of the same kind: X in v, the operations and
    // constants in step; the position after it, or 0.
    u32 BuiltinArithArg(u32 p, VMPlanVar* v, VMPlanStep* step) const
    {
        if (!PushVar(p, v) || v->target != VMTARGET_LOCAL) return 0;
        u32 q = ConstantOp(p + 8, &step->jumpOp, &step->k);
        if (q == 0) return 0;
        if (u32 after = ConstantOp(q, &step->op2, &step->k2); after != 0) return after;
        step->op2 = 0;
        step->k2 = 0;
        return q;
    }

    // Whether built-in id has a direct form for argc arguments.
    static bool DirectForm(s32 id, s32 argc)
    {
        return id >= 0 && id < g_BuiltinCount && g_Builtins[id].direct != nullptr && g_Builtins[id].directArgs == argc;
    }

    // Pushes of up to three arguments that are the first arguments of a
    // call of a built-in right after them: whole locals, and constants when
    // the built-in only reads its arguments; one of them may be X op k when
    // the built-in has a direct form for the call.
    bool BuiltinArgs(u32 p, VMPlanStep* step) const
    {
        VMPlanVar* vars[3] = {&step->x, &step->y, &step->z};
        u32 q = p;
        int n = 0;
        bool constants = false;
        for (u32 after; n < 3; q = after) {
            after = step->constantB == 0 ? BuiltinArithArg(q, vars[n], step) : 0;
            if (after != 0) step->constantB = (u8)(n + 1);
            else after = BuiltinArg(q, vars[n]);
            if (after == 0) break;
            constants |= vars[n++]->target != VMTARGET_LOCAL;
        }
        VMPlanStep call;
        std::memset((void*)&call, 0, sizeof call);
        if (n == 0 || !Has(q, 4) || !CallOrReturn(q, &call) || call.kind != PLAN_BUILTIN ||
            n > call.y.id || (constants && !Builtin_ReadsOnly(call.x.id)) ||
            (step->constantB != 0 && !DirectForm(call.x.id, call.y.id))) {
            std::memset((void*)step, 0, sizeof *step);
            return false;
        }
        for (int j = n; j < 3; ++j) *vars[j] = VMPlanVar{};
        step->kind = PLAN_BUILTIN_ARGS;
        step->op = (u8)n;
        step->middle = q;
        step->next = call.next;
        step->flag = GivesText(step, call) ? 1 : 0;
        return true;
    }

    // The use of a built-in's result by the instructions at p (see
    // VMPlanResultUse): the call step's flag, z, next and taken.
    void ResultUse(u32 p, VMPlanStep* step) const
    {
        if (!Has(p, 4)) return;
        u32 w = Word(p);
        u8 isDouble;
        if (w == VM_Word(VMB_DISCARD, 0, VMT_VARIABLE, 0)) {
            step->flag = VMPLAN_RESULT_DISCARD;
            step->next = p + 4;
        } else if (w == VM_Word(VMOP_ADD, VMT_VARIABLE, VMT_VARIABLE, 0) && PopVar(p + 4, &step->z, false, &isDouble) &&
                   step->z.target == VMTARGET_LOCAL) {
            step->flag = VMPLAN_RESULT_ADD_STORE;
            step->next = p + 12;
        } else if (PopVar(p, &step->z, false, &isDouble) && step->z.target == VMTARGET_LOCAL) {
            step->flag = VMPLAN_RESULT_STORE;
            step->next = p + 8;
        } else if (w == VM_Word(VMB_CONV, VMT_BOOL, VMT_VARIABLE, 0) && Has(p + 4, 4) &&
                   (Word(p + 4) >> 24 == VMB_BRANCH_TRUE || Word(p + 4) >> 24 == VMB_BRANCH_FALSE)) {
            step->flag = Word(p + 4) >> 24 == VMB_BRANCH_TRUE ? VMPLAN_RESULT_BRANCH_TRUE : VMPLAN_RESULT_BRANCH_FALSE;
            step->next = p + 8;
            step->taken = p + 8 + (u32)(VM_BranchWords(Word(p + 4)) * 4 - 4);
        }
        if (step->flag != VMPLAN_RESULT_STORE && step->flag != VMPLAN_RESULT_ADD_STORE) step->z = VMPlanVar{};
    }

    // X = f(X, ...) of a built-in that takes texts, X a local pushed last
    // (the first argument) and by no other of the step's pushes: the store
    // after the call replaces X, and nothing between the push and the call
    // reads it, so X's text may be given to the call.
    bool GivesText(const VMPlanStep* step, const VMPlanStep& call) const
    {
        const VMPlanVar* vars[3] = {&step->x, &step->y, &step->z};
        const VMPlanVar& x = *vars[step->op - 1];
        if (!Builtin_TakesText(call.x.id) || call.flag != VMPLAN_RESULT_STORE || x.target != VMTARGET_LOCAL ||
            step->constantB == step->op ||
            call.z.target != x.target || call.z.id != x.id)
            return false;
        for (int i = 0; i < step->op - 1; ++i)
            if (vars[i]->target == VMTARGET_LOCAL && vars[i]->id == x.id) return false;
        return true;
    }

    // A call of a script or a built-in by its id, or the return of a value.
    bool CallOrReturn(u32 p, VMPlanStep* step) const
    {
        u32 w = Word(p);
        if (w == VM_Word(VMB_RET, 0, VMT_VARIABLE, 0)) {
            step->kind = PLAN_RET;
            step->next = p + 4;
            return true;
        }
        if (VM_OpcodeByte(w) != VMB_CALL || VM_FirstType(w) != VMT_INT32 || !Has(p, 8)) return false;
        s32 id = VM_Load<s32>(code + p + 4);
        if (id >= 0 && id < FUNCTION_SCRIPT_BASE) {
            step->kind = PLAN_BUILTIN;
            step->x.id = id;
            step->y.id = (s32)VM_Immediate(w);
            step->middle = p + 8;
            step->next = p + 8;
            ResultUse(p + 8, step);
            return true;
        }
        if (id < FUNCTION_SCRIPT_BASE || id >= FUNCTION_EXTENSION_BASE) return false;
        step->kind = PLAN_CALL;
        step->x.id = id;
        step->y.id = (s32)VM_Immediate(w);
        step->next = p + 8;
        return true;
    }

    // An element of an array at indexes held in locals, read or stored into
    // (push.e T; INDEX; push.v A[] or pop.v.v A[]) at p: the position after
    // it, or 0. index: the locals.
    u32 ElementAt(u32 p, VMPlanExprElement* el, VMPlanVar* index, bool* store) const
    {
        u32 w = Word(p);
        if (VM_OpcodeByte(w) != VMB_PUSH || VM_FirstType(w) != VMT_NONE || !DirectTarget(VM_ImmediateS16(w)))
            return 0;
        VMPlanStep step;
        std::memset((void*)&step, 0, sizeof step);
        u32 q = Index(p + 4, &step);
        if (q == 0 || !Has(q, 8) || step.x.target != VMTARGET_LOCAL ||
            (step.constantB && step.y.target != VMTARGET_LOCAL))
            return 0;
        u32 a = Word(q), ref = Word(q + 4);
        int id = (int)(ref & VMREF_ID_MASK);
        if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) != 0 || id < VARIABLE_BUILTIN_LIMIT) return 0;
        if (VM_OpcodeByte(a) == VMB_PUSH && VM_FirstType(a) == VMT_VARIABLE) *store = false;
        else if (VM_OpcodeByte(a) == VMB_POP && VM_TypePair(a) == VMTP_VARIABLE_VARIABLE) *store = true;
        else return 0;
        std::memset((void*)el, 0, sizeof *el);
        el->array.target = VM_ImmediateS16(w);
        el->array.id = id;
        el->twoD = step.constantB;
        el->k = (s32)step.k;
        index[0] = step.x;
        index[1] = step.y;
        return q + 8;
    }

    // The expression that starts at p (see VMPlanExpr), if any; one that
    // ends in a store has leastOps operations or more.
    bool Expr(u32 p, VMPlanExpr* e, int leastOps = 2) const
    {
        std::memset((void*)e, 0, sizeof *e);
        struct Entry {
            u32 type;  // stack type: a variable (a leaf or a result) or a constant's
            u8 reg;
            double k;
        };
        Entry stack[VM_PLAN_EXPR_TEMPS];
        int depth = 0;
        constexpr int kLongest = 40;  // instructions looked at
        u32 q = p;
        // The leaf of local v (added when new); -1 when there is no room.
        auto leafOf = [e](const VMPlanVar& v) {
            int leaf = 0;
            while (leaf < e->leafCount && e->leaves[leaf].id != v.id) ++leaf;
            if (leaf == e->leafCount) {
                if (leaf == VM_PLAN_EXPR_LEAVES) return -1;
                e->leaves[e->leafCount++] = v;
            }
            return leaf;
        };
        for (int n = 0; n < kLongest && Has(q, 4); ++n) {
            u32 w = Word(q);
            VMPlanVar v{};
            if (PushVar(q, &v)) {
                if (v.target != VMTARGET_LOCAL || depth == VM_PLAN_EXPR_TEMPS) return false;
                int leaf = leafOf(v);
                if (leaf < 0) return false;
                stack[depth++] = Entry{VMT_VARIABLE, (u8)leaf, 0};
                q += 8;
                continue;
            }
            VMPlanExprElement el;
            VMPlanVar index[2];
            bool store;
            u32 after = ElementAt(q, &el, index, &store);
            if (after != 0) {
                // Indexes held in locals: leaves read with the others.
                int i = leafOf(index[0]), j = 0;
                if (i < 0 || (el.twoD && (j = leafOf(index[1])) < 0)) return false;
                el.i = (u8)i;
                el.j = (u8)j;
                if (store) {
                    // The value on the stack into the element: the end.
                    if (depth != 1 || stack[0].type != VMT_VARIABLE) return false;
                    e->zElement = 1;
                    e->zAt = el;
                    for (int k = 0; k < e->elementCount; ++k)
                        if (std::memcmp(&e->elements[k], &el, sizeof el) == 0) e->zRead = (u8)(k + 1);
                    e->ops[e->opCount].code = VMPLAN_X_END;
                    e->result = stack[0].reg;
                    e->zLeaf = -1;
                    e->next = after;
                    return true;
                }
                if (depth == VM_PLAN_EXPR_TEMPS) return false;
                int k = 0;
                while (k < e->elementCount && std::memcmp(&e->elements[k], &el, sizeof el) != 0) ++k;
                if (k == e->elementCount) {
                    if (k == VM_PLAN_EXPR_ELEMENTS) return false;
                    e->elements[e->elementCount++] = el;
                }
                stack[depth++] = Entry{VMT_VARIABLE, (u8)(VM_PLAN_EXPR_ELEMENT_BASE + k), 0};
                q = after;
                continue;
            }
            if (VM_OpcodeByte(w) == VMB_CALL && VM_FirstType(w) == VMT_INT32 && VM_Immediate(w) == 1 && Has(q, 8) &&
                depth >= 1 && stack[depth - 1].type == VMT_VARIABLE) {
                // A built-in of the value on top that has a real form.
                s32 id = VM_Load<s32>(code + q + 4);
                if (id < 0 || id >= g_BuiltinCount || g_Builtins[id].real == nullptr ||
                    e->opCount == VM_PLAN_EXPR_OPS)
                    return false;
                u8 dst = (u8)(VM_PLAN_EXPR_LEAVES + depth - 1);
                e->ops[e->opCount++] = VMPlanExprOp{VMPLAN_X_CALL, VMOP_CALL, dst, stack[depth - 1].reg, 0, 0, 0, id, 0};
                stack[depth - 1] = Entry{VMT_VARIABLE, dst, 0};
                q += 8;
                continue;
            }
            if (VM_OpcodeByte(w) == VMB_PUSH) {
                if (depth == 0 || depth == VM_PLAN_EXPR_TEMPS) return false;
                Entry c{VMT_INT32, 0, 0};
                switch (VM_FirstType(w)) {
                case VMT_NONE:
                    c.k = VM_ImmediateS16(w);
                    q += 4;
                    break;
                case VMT_INT32:
                    if (!Has(q, 8)) return false;
                    c.k = VM_Load<s32>(code + q + 4);
                    q += 8;
                    break;
                case VMT_DOUBLE:
                    if (!Has(q, 12)) return false;
                    c.type = VMT_DOUBLE;
                    c.k = VM_Load<double>(code + q + 4);
                    q += 12;
                    break;
                default:
                    return false;
                }
                stack[depth++] = c;
                continue;
            }
            u32 op = w >> 24;
            if (depth >= 2 && stack[depth - 2].type == VMT_VARIABLE &&
                VM_TypePair(w) == VM_Pair(VMT_VARIABLE, stack[depth - 1].type)) {
                const Entry& a = stack[depth - 2];
                const Entry& b = stack[depth - 1];
                VMPlanExprOp o{0, (u8)op, (u8)(VM_PLAN_EXPR_LEAVES + depth - 2), a.reg, b.reg,
                               (u8)(b.type != VMT_VARIABLE), b.k, 0, 0};
                if (ExprOp(op)) {
                    if (e->opCount == VM_PLAN_EXPR_OPS) return false;
                    o.code = ExprCode(op, o.constantB != 0, o.k);
                    if (o.code == VMPLAN_X_MOD_BY || o.code == VMPLAN_X_REM_BY) o.whole = (s64)o.k;
                    e->ops[e->opCount++] = o;
                    --depth;
                    stack[depth - 1] = Entry{VMT_VARIABLE, o.dst, 0};
                    q += 4;
                    continue;
                }
                u32 b2 = Has(q + 4, 4) ? Word(q + 4) >> 24 : 0;
                if (op >= VMOP_SET_LT && op <= VMOP_SET_GT && depth == 2 && (e->opCount >= 1 || e->elementCount > 0) &&
                    (b2 == VMB_BRANCH_TRUE || b2 == VMB_BRANCH_FALSE)) {
                    e->compare = o;
                    e->ops[e->opCount].code = VMPLAN_X_END;
                    e->jump = b2 == VMB_BRANCH_TRUE ? 1 : 2;
                    e->next = q + 8;
                    e->taken = q + 8 + (u32)(VM_BranchWords(Word(q + 4)) * 4 - 4);
                    return true;
                }
                return false;
            }
            u8 isDouble;
            if (depth == 1 && (e->opCount >= leastOps || e->elementCount > 0) && stack[0].type == VMT_VARIABLE &&
                PopVar(q, &e->z, false, &isDouble) && e->z.target == VMTARGET_LOCAL) {
                e->ops[e->opCount].code = VMPLAN_X_END;
                e->result = stack[0].reg;
                e->zLeaf = -1;
                for (int j = 0; j < e->leafCount; ++j)
                    if (e->leaves[j].id == e->z.id) e->zLeaf = (s8)j;
                e->next = q + 8;
                return true;
            }
            return false;
        }
        return false;
    }

    // push B (a variable or a number constant) and an arithmetic operation
    // on the variable entry below it, with a store of the result after it.
    bool TopArith(u32 p, VMPlanStep* step) const
    {
        std::memset((void*)step, 0, sizeof *step);
        u32 type;
        u32 q = Operand(p, step, &type);
        if (q == 0 || !Has(q, 4) || VM_TypePair(Word(q)) != VM_Pair(VMT_VARIABLE, type)) return false;
        u32 op = Word(q) >> 24;
        if (!ArithOp(op)) return false;
        return OperationStep(step, PLAN_TOP_ARITH, op, q + 4);
    }

    // A step of kind on the stack's top whose operation ends at m, with the
    // store of its result after it when there is one (flag 1).
    bool OperationStep(VMPlanStep* step, u8 kind, u32 op, u32 m) const
    {
        u8 unused;
        step->kind = kind;
        step->op = (u8)op;
        step->middle = m;
        step->next = m;
        if (PopVar(m, &step->z, false, &unused)) {
            step->flag = 1;
            step->next = m + 8;
        }
        return true;
    }
};

// Folds each product that the add or sub right after it takes as its
// operand on top (x * y, then a + or - it) into one operation of e
// (VMPLAN_X_MULADD_R ... VMPLAN_X_MULSUB_K): the product's temporary is
// read by nothing else.
void FuseProducts(VMPlanExpr* e)
{
    int n = 0;
    for (int j = 0; j < e->opCount; ++j) {
        const VMPlanExprOp& o = e->ops[j];
        if (j + 1 < e->opCount && (o.code == VMPLAN_X_MUL_R || o.code == VMPLAN_X_MUL_K)) {
            const VMPlanExprOp& use = e->ops[j + 1];
            bool add = use.code == VMPLAN_X_ADD_R, sub = use.code == VMPLAN_X_SUB_R;
            if ((add || sub) && use.b == o.dst && use.a != o.dst && o.dst >= VM_PLAN_EXPR_LEAVES &&
                o.dst < VM_PLAN_EXPR_ELEMENT_BASE) {
                bool k = o.code == VMPLAN_X_MUL_K;
                VMPlanExprOp f = use;
                f.code = add ? (k ? VMPLAN_X_MULADD_K : VMPLAN_X_MULADD_R) : (k ? VMPLAN_X_MULSUB_K : VMPLAN_X_MULSUB_R);
                f.b = o.a;
                f.slot = k ? 0 : o.b;
                f.constantB = o.constantB;
                f.k = o.k;
                e->ops[n++] = f;
                ++j;
                continue;
            }
        }
        e->ops[n++] = o;
    }
    e->ops[n] = e->ops[e->opCount];  // the end
    e->opCount = (u8)n;
}

// The operations that take a product (their b times slot or k).
bool FusedProduct(u8 code)
{
    return code >= VMPLAN_X_MULADD_R && code <= VMPLAN_X_MULSUB_K;
}

// Whether the push.v of local X at p (a PLAN_PUSH step) begins X = X + ...:
// straight-line code that never names X's id, up to an add (of a variable or
// a text on X's entry) stored back into X by pop.v.v. Such code cannot read
// X before the store replaces it, so the push may move X's text onto the
// stack instead of copying it.
bool AppendsToLocal(const Reader& r, u32 p, const VMPlanVar& x)
{
    constexpr int kLongest = 64;  // instructions looked at
    u32 q = p + 8;
    for (int n = 0; n < kLongest && r.Has(q, 4); ++n) {
        u32 w = r.Word(q);
        u32 slot = VM_Slot(w);
        if (slot == VMOP_ADD &&
            (VM_TypePair(w) == VMTP_VARIABLE_VARIABLE || VM_TypePair(w) == VM_Pair(VMT_VARIABLE, VMT_STRING))) {
            VMPlanVar z{};
            u8 unused;
            if (r.PopVar(q + 4, &z, false, &unused) && z.target == x.target && z.id == x.id) return true;
        }
        switch (slot) {
        case VMOP_BRANCH:
        case VMOP_BRANCH_TRUE:
        case VMOP_BRANCH_FALSE:
        case VMOP_PUSHENV:
        case VMOP_POPENV:
        case VMOP_RET:
        case VMOP_EXIT:
        case VMOP_BREAK:
            return false;
        default:
            break;
        }
        u32 length = 4 + (VM_HasOperand(w) ? (u32)VM_OperandSize(VM_FirstType(w)) : 0);
        if (!r.Has(q, length)) return false;
        // Any operand word that could name X stops the move.
        for (u32 k = q + 4; k < q + length; k += 4)
            if ((int)(r.Word(k) & VMREF_ID_MASK) == x.id) return false;
        q += length;
    }
    return false;
}

// Fills the loop fields of e, the body of a loop headed by step (a
// PLAN_LOCAL_ADD_K_JUMP: counter += k and a test of the counter) whose test
// goes round to e when its branch is taken (onTaken) or not; false when the
// registers do not suffice.
bool Loop(const VMPlanStep* step, bool onTaken, VMPlanExpr* e)
{
    // (An expression without operations stores a register of its own.)
    if (e->opCount == 0 && !e->zElement) return false;
    const VMPlanStep* test = step->nextStep;
    int count = e->leafCount;
    VMPlanVar* leaves = e->leaves;
    auto leafOf = [&](const VMPlanVar& v) -> int {
        for (int j = 0; j < count; ++j)
            if (leaves[j].slot == v.slot) return j;
        if (count == VM_PLAN_EXPR_LEAVES) return -1;
        leaves[count] = v;
        return count++;
    };
    int counter = leafOf(step->x);
    int limit = test->constantB ? 0 : leafOf(test->y);
    if (counter < 0 || limit < 0) return false;
    e->loopLeafCount = (u8)count;
    e->counter = (u8)counter;
    e->limit = (u8)limit;
    e->zReg = VM_PLAN_LOOP_OUT;
    for (int j = 0; j < count && !e->zElement; ++j)
        if (leaves[j].slot == e->z.slot) e->zReg = (u8)j;
    // The last operation stores straight into z's register (its value is
    // the expression's either way).
    if (e->opCount > 0) {
        e->ops[e->opCount - 1].dst = e->zReg;
        e->result = e->zReg;
    }
    e->limitConstant = test->constantB;
    e->limitK = test->k;
    e->countStep = step->k;
    e->testOp = test->op;
    // The test's branch is taken when the comparison's outcome is bt's.
    e->again = (u8)(onTaken == (test->flag != 0));
    e->body = onTaken ? test->taken : test->next;
    e->exit = onTaken ? test->next : test->taken;
    e->exitStep = onTaken ? test->nextStep : test->takenStep;
    return true;
}

// The form of e in a run's registers (VMPlanSlotExpr); false when a leaf's
// slot is past them. A leaf's register becomes its slot's, a temporary's,
// an element's and the out register theirs; an operation never writes a
// local's register (a loop's body computes into its destination's leaf:
// here into the out register instead), so a run's registers of locals stay
// what the locals hold.
bool SlotForm(const VMPlanExpr& e, VMPlanSlotExpr* f)
{
    std::memset((void*)f, 0, sizeof *f);
    for (int j = 0; j < e.leafCount; ++j) {
        if (e.leaves[j].slot < 0 || e.leaves[j].slot >= VM_PLAN_SLOT_LOCALS) return false;
        f->leafSlots |= 1ull << e.leaves[j].slot;
    }
    auto read = [&e](u8 r) -> u8 {
        if (r < VM_PLAN_EXPR_LEAVES) return (u8)e.leaves[r].slot;
        if (r < VM_PLAN_EXPR_ELEMENT_BASE) return (u8)(VM_PLAN_SLOT_TEMPS + r - VM_PLAN_EXPR_LEAVES);
        if (r < VM_PLAN_EXPR_REGISTERS) return (u8)(VM_PLAN_SLOT_ELEMENT_BASE + r - VM_PLAN_EXPR_ELEMENT_BASE);
        return (u8)VM_PLAN_SLOT_OUT;
    };
    auto written = [&read](u8 r) -> u8 { return r < VM_PLAN_EXPR_LEAVES ? (u8)VM_PLAN_SLOT_OUT : read(r); };
    // (A leaf's register is written only by the last operation, whose value
    // is the result: the operations before it read the leaf's own value.)
    // The elements' reads, then the operations (b: 1 for the element the
    // expression stores into).
    for (int j = 0; j < e.elementCount; ++j) {
        const VMPlanExprElement& el = e.elements[j];
        s32 slot = el.array.slot;
        bool inRun = slot >= 0 && slot < VM_PLAN_SLOT_LOCALS;
        if (inRun) f->arraySlots |= 1ull << slot;
        u8 code = VMPlan_ElementCode(el, inRun);
        if (code == VMPLAN_X_ITEM && j + 1 == e.zRead) code = VMPLAN_X_ITEM_KEEP;
        f->ops[j] = VMPlanExprOp{code, el.twoD ? read(el.j) : (u8)0,
                                 read((u8)(VM_PLAN_EXPR_ELEMENT_BASE + j)), read(el.i), (u8)(j + 1 == e.zRead),
                                 el.twoD, 0, j, (u8)(inRun ? slot : 0xFF)};
    }
    if (e.zElement && e.zAt.array.slot >= 0 && e.zAt.array.slot < VM_PLAN_SLOT_LOCALS)
        f->arraySlots |= 1ull << e.zAt.array.slot;
    for (int j = 0; j <= e.opCount; ++j) {
        VMPlanExprOp o = e.ops[j];
        if (j < e.opCount) {
            o.dst = written(o.dst);
            o.a = read(o.a);
            if (FusedProduct(o.code)) {
                o.b = read(o.b);
                if (!o.constantB) o.slot = read(o.slot);
            } else if (!o.constantB) {
                o.b = read(o.b);
            }
        }
        f->ops[e.elementCount + j] = o;
    }
    f->compare = e.compare;
    if (e.jump != 0) {
        f->compare.a = read(e.compare.a);
        if (!e.compare.constantB) f->compare.b = read(e.compare.b);
        for (int k = 0; k < e.opCount; ++k)
            if (e.ops[k].dst < VM_PLAN_EXPR_LEAVES) return false;
    }
    f->result = e.opCount > 0 && e.result == e.ops[e.opCount - 1].dst ? f->ops[e.elementCount + e.opCount - 1].dst
                                                                      : read(e.result);
    if (e.opCount > 0 && e.result != e.ops[e.opCount - 1].dst && e.result < VM_PLAN_EXPR_LEAVES)
        for (int k = 0; k < e.opCount; ++k)
            if (e.ops[k].dst == e.result) return false;
    auto element = [&read](VMPlanExprElement el) {
        el.i = read(el.i);
        el.j = read(el.j);
        return el;
    };
    for (int j = 0; j < e.elementCount; ++j) f->elements[j] = element(e.elements[j]);
    f->zAt = element(e.zAt);
    VMPlanExprOp& end = f->ops[e.elementCount + e.opCount];
    if (e.jump == 0 && !e.zElement && e.z.slot >= 0 && e.z.slot < VM_PLAN_SLOT_LOCALS) {
        end.code = VMPLAN_X_STORE_LOCAL;
        end.a = f->result;
        end.dst = (u8)e.z.slot;
    } else if (e.jump == 0 && e.zElement && e.zRead != 0) {
        end.code = VMPLAN_X_STORE_KEPT;
        end.a = f->result;
    }
    return true;
}

// True when no instruction of the code can reach the running code's locals:
// every variable push and store names a target in its word, and none names
// the locals. Every word is read as an instruction (a branch may land on any
// word), an armed breakpoint as the word it stands for.
bool ReachesNoLocals(const u8* code, u32 size)
{
    auto fixedElsewhere = [](u32 word, u32 ref) {
        if (!(ref & VMREF_IMMEDIATE_TARGET)) return false;
        if (ref & VMREF_INSTANCE_ID) return true;
        s32 target = VM_ImmediateS16(word);
        return target != VMTARGET_LOCAL && target != VMTARGET_LOCAL_OR_SELF;
    };
    for (u32 p = 0; (u64)p + 4 <= size; p += 4) {
        u32 w = VMCheck_WordAt(code, p);
        u32 slot = VM_Slot(w), t1 = VM_FirstType(w);
        bool variable = (slot == VMOP_PUSH && t1 == VMT_VARIABLE) ||
                        (slot == VMOP_POP && (t1 == VMT_VARIABLE || t1 == VMT_INT32));
        if (!variable) continue;
        if (!VM_HasOperand(w) || (u64)p + 8 > size) return false;
        if (!fixedElsewhere(w, VM_Load<u32>(code + p + 4)) || !fixedElsewhere(w, VMCheck_WordAt(code, p + 4)))
            return false;
    }
    return true;
}

VMPlan* Build(const u8* code, u32 size)
{
    u32 words = size / 4;
    if (words == 0) return nullptr;
    auto* index = (u32*)MEM_ALLOC(sizeof(u32) * words);
    auto* steps = (VMPlanStep*)MEM_ALLOC(sizeof(VMPlanStep) * (words + 1));
    if (index == nullptr || steps == nullptr) {
        MEM_FREE(index);
        MEM_FREE(steps);
        return nullptr;
    }
    std::memset(index, 0, sizeof(u32) * words);
    Reader r{code, size};
    int count = 1;
    std::vector<u32> at(1);  // each step's position
    for (u32 p = 0; r.Has(p, 4);) {
        u32 w = r.Word(p);
        u32 length = 4 + (VM_HasOperand(w) ? (u32)VM_OperandSize(VM_FirstType(w)) : 0);
        if (r.Match(p, &steps[count])) {
            index[p / 4] = (u32)count++;
            at.push_back(p);
        }
        p += length;
    }
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        if (step.kind == PLAN_PUSH && step.x.target == VMTARGET_LOCAL && step.x.id >= 0) {
            u32 at = step.next - 8;
            if (AppendsToLocal(r, at, step.x)) step.kind = PLAN_TAKE;
        }
    }
    // Expressions, at the pushes of locals that begin them.
    std::vector<VMPlanExpr> exprs(1);
    for (int i = 1; i < count; ++i) {
        VMPlanExpr e;
        if (exprs.size() <= 0xFFFF && r.Expr(at[i], &e)) {
            FuseProducts(&e);
            steps[i].expr = (u16)exprs.size();
            exprs.push_back(e);
        }
    }
    // Slots of the locals the steps name, in order of first mention.
    std::vector<int> locals;
    auto slotOf = [&locals](VMPlanVar& v) {
        v.slot = -1;
        if (v.target != VMTARGET_LOCAL || v.id < VARIABLE_BUILTIN_LIMIT) return;
        for (size_t i = 0; i < locals.size(); ++i)
            if (locals[i] == v.id) {
                v.slot = (s32)i;
                return;
            }
        v.slot = (s32)locals.size();
        locals.push_back(v.id);
    };
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        slotOf(step.x);
        slotOf(step.y);
        slotOf(step.z);
        step.entry = step.kind;
        bool locals = step.xRead == 0 && step.x.slot >= 0 && (step.constantB || step.y.slot >= 0);
        if (locals && step.kind == PLAN_ARITH_STORE && step.z.slot >= 0 &&
            (step.op == VMOP_ADD || step.op == VMOP_SUB || step.op == VMOP_MUL))
            step.entry = step.op != VMOP_ADD || step.z.slot != step.x.slot ? PLAN_LOCAL_ARITH_STORE
                         : step.constantB                                 ? PLAN_LOCAL_ADD_K
                                                                          : PLAN_LOCAL_ADD;
        // Locals X and Z with a variable of another list (total += val in a
        // with-statement).
        if (step.kind == PLAN_ARITH_STORE && step.xRead == 0 && step.x.slot >= 0 && step.z.slot >= 0 &&
            !step.constantB && step.y.slot < 0 && (step.op == VMOP_ADD || step.op == VMOP_SUB || step.op == VMOP_MUL))
            step.entry = PLAN_LOCAL_ARITH_STORE;
        if (locals && step.kind == PLAN_COMPARE_JUMP) step.entry = PLAN_LOCAL_COMPARE_JUMP;
        if (locals && step.kind == PLAN_ARITH && (step.op == VMOP_ADD || step.op == VMOP_SUB || step.op == VMOP_MUL))
            step.entry = PLAN_LOCAL_ARITH;
        if (step.xRead >= 2 && step.constantB) {
            if (step.kind == PLAN_COMPARE_JUMP) step.entry = PLAN_ARG_COMPARE_JUMP;
            if (step.kind == PLAN_ARITH && (step.op == VMOP_ADD || step.op == VMOP_SUB || step.op == VMOP_MUL))
                step.entry = PLAN_ARG_ARITH;
        }
        if (step.expr != 0) step.entry = PLAN_EXPR;
    }
    for (size_t i = 1; i < exprs.size(); ++i) {
        VMPlanExpr& e = exprs[i];
        for (int j = 0; j < e.leafCount; ++j) slotOf(e.leaves[j]);
        for (int j = 0; j < e.elementCount; ++j) slotOf(e.elements[j].array);
        slotOf(e.z);
        slotOf(e.zAt.array);
    }
    // A step whose sequence ends at an unconditional branch continues at
    // the branch's target (the branch does nothing else).
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        bool stores = step.kind == PLAN_ARITH_STORE || step.kind == PLAN_COPY || step.kind == PLAN_POP ||
                      step.kind == PLAN_CONST_STORE ||
                      ((step.kind == PLAN_STACK_ARITH || step.kind == PLAN_TOP_ARITH) && step.flag != 0) ||
                      (step.kind == PLAN_BUILTIN &&
                       (step.flag == VMPLAN_RESULT_DISCARD || step.flag == VMPLAN_RESULT_STORE ||
                        step.flag == VMPLAN_RESULT_ADD_STORE));
        if (!stores) continue;
        if (!r.Has(step.next, 4) || r.Word(step.next) >> 24 != VMB_BRANCH) continue;
        u32 w = r.Word(step.next);
        step.next = step.next + 4 + (u32)(VM_BranchWords(w) * 4 - 4);
    }
    // The steps that follow each other directly.
    std::vector<u32> nextOf(count, 0), takenOf(count, 0);
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        if (r.Has(step.next, 4) && step.next % 4 == 0) nextOf[i] = index[step.next / 4];
        if (step.kind == PLAN_COMPARE_JUMP) {
            step.jumpOp = VMPlan_JumpOp(step.op, step.flag != 0);
            if (r.Has(step.taken, 4) && step.taken % 4 == 0) takenOf[i] = index[step.taken / 4];
        }
        bool branches = step.kind == PLAN_POPENV || (step.kind == PLAN_BUILTIN && (step.flag == VMPLAN_RESULT_BRANCH_FALSE ||
                                                                                 step.flag == VMPLAN_RESULT_BRANCH_TRUE));
        if (branches && r.Has(step.taken, 4) && step.taken % 4 == 0) takenOf[i] = index[step.taken / 4];
        if (step.kind == PLAN_BUILTIN_ARGS) {
            // The call's own step, which the pushes go on into.
            takenOf[i] = index[step.middle / 4];
            if (takenOf[i] == 0) step.entry = PLAN_NONE;
        }
    }
    // A store's expression goes on after the branch that follows it.
    auto nextOfExpr = [&r](VMPlanExpr& e) {
        if (e.jump == 0 && r.Has(e.next, 4) && r.Word(e.next) >> 24 == VMB_BRANCH)
            e.next = e.next + 4 + (u32)(VM_BranchWords(r.Word(e.next)) * 4 - 4);
    };
    std::vector<u32> exprNextOf(exprs.size(), 0), exprTakenOf(exprs.size(), 0);
    for (size_t i = 1; i < exprs.size(); ++i) {
        VMPlanExpr& e = exprs[i];
        nextOfExpr(e);
        if (r.Has(e.next, 4) && e.next % 4 == 0) exprNextOf[i] = index[e.next / 4];
        if (e.jump != 0 && r.Has(e.taken, 4) && e.taken % 4 == 0) exprTakenOf[i] = index[e.taken / 4];
    }
    if (count == 1) {
        MEM_FREE(index);
        MEM_FREE(steps);
        return nullptr;
    }
    // Keep only the steps found.
    auto* kept = (VMPlanStep*)MEM_REALLOC(steps, sizeof(VMPlanStep) * count);
    if (kept != nullptr) steps = kept;
    for (int i = 1; i < count; ++i) {
        steps[i].nextStep = nextOf[i] != 0 ? &steps[nextOf[i]] : nullptr;
        steps[i].takenStep = takenOf[i] != 0 ? &steps[takenOf[i]] : nullptr;
    }
    // A local's step and the test of it that follows (a loop's end and its
    // top) run as one.
    for (int i = 1; i < count; ++i) {
        const VMPlanStep* next = steps[i].nextStep;
        if (steps[i].entry == PLAN_LOCAL_ADD_K && next != nullptr && next->entry == PLAN_LOCAL_COMPARE_JUMP &&
            next->x.slot == steps[i].x.slot)
            steps[i].entry = PLAN_LOCAL_ADD_K_JUMP;
    }
    // X += f(...): X's push and the pushes of all the call's arguments
    // after it, when the built-in has a direct form for the call.
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        const VMPlanStep* args = step.nextStep;
        if ((step.kind != PLAN_TAKE && step.kind != PLAN_PUSH) || step.entry != step.kind || step.x.slot < 0 ||
            args == nullptr || args->entry != PLAN_BUILTIN_ARGS || args->flag != 0)
            continue;
        const VMPlanStep* call = args->takenStep;
        if (call->flag == VMPLAN_RESULT_ADD_STORE && call->z.slot == step.x.slot && args->op == call->y.id &&
            Reader::DirectForm(call->x.id, call->y.id))
            step.entry = PLAN_ADD_CALL;
    }
    for (size_t i = 1; i < exprs.size(); ++i) {
        exprs[i].nextStep = exprNextOf[i] != 0 ? &steps[exprNextOf[i]] : nullptr;
        exprs[i].takenStep = exprTakenOf[i] != 0 ? &steps[exprTakenOf[i]] : nullptr;
    }
    // Loops: a counter's step and test that go round to an expression
    // stored by a step that comes back to them (a body of one operation is
    // an expression of the loop's only).
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        if (step.entry != PLAN_LOCAL_ADD_K_JUMP || exprs.size() > 0xFFFF) continue;
        const VMPlanStep* test = step.nextStep;
        for (const VMPlanStep* body : {test->nextStep, test->takenStep}) {
            if (body == nullptr || test->nextStep == test->takenStep) continue;
            size_t n = body->entry == PLAN_EXPR ? body->expr : 0;
            if (n == 0) {
                VMPlanExpr e;
                u32 next;
                if (!r.Expr(at[body - steps], &e, 1) || e.jump != 0) continue;
                FuseProducts(&e);
                nextOfExpr(e);
                if (!r.Has(e.next, 4) || e.next % 4 != 0 || (next = index[e.next / 4]) == 0) continue;
                e.nextStep = &steps[next];
                if (e.nextStep != &step) continue;
                for (int j = 0; j < e.leafCount; ++j) slotOf(e.leaves[j]);
                for (int j = 0; j < e.elementCount; ++j) slotOf(e.elements[j].array);
                slotOf(e.z);
                slotOf(e.zAt.array);
                n = exprs.size();
                exprs.push_back(e);
            }
            VMPlanExpr& e = exprs[n];
            if (e.jump == 0 && e.nextStep == &step && Loop(&step, body == test->takenStep, &e)) {
                step.entry = PLAN_LOOP;
                step.expr = (u16)n;
                break;
            }
        }
    }
    // Loops whose body is one call that takes all its arguments from the
    // pushes of its step: f(...) with its result discarded, or X += f(...).
    for (int i = 1; i < count; ++i) {
        VMPlanStep& step = steps[i];
        if (step.entry != PLAN_LOCAL_ADD_K_JUMP) continue;
        const VMPlanStep* test = step.nextStep;
        if (test->nextStep == test->takenStep) continue;
        for (const VMPlanStep* body : {test->nextStep, test->takenStep}) {
            if (body == nullptr) continue;
            bool adds = body->entry == PLAN_ADD_CALL;
            const VMPlanStep* args = adds ? body->nextStep : body;
            if (args->entry != PLAN_BUILTIN_ARGS || args->flag != 0) continue;
            const VMPlanStep* call = args->takenStep;
            if (call->flag != (adds ? VMPLAN_RESULT_ADD_STORE : VMPLAN_RESULT_DISCARD) || call->nextStep != &step ||
                args->op != call->y.id || !Reader::DirectForm(call->x.id, call->y.id))
                continue;
            step.entry = PLAN_CALL_LOOP;
            step.takenStep = body;
            break;
        }
    }
    // Each expression's form in a run's registers.
    std::vector<VMPlanSlotExpr> slotted(exprs.size());
    std::vector<bool> hasSlotted(exprs.size(), false);
    for (size_t i = 1; i < exprs.size(); ++i) hasSlotted[i] = SlotForm(exprs[i], &slotted[i]);
    if (VMPlan_PlainPath()) {
        // Every instruction runs on its own but the text's move of
        // X = X + ..., as under a budget; the steps stay as planned (a
        // PLAN_ADD_CALL without its next step is its PLAN_TAKE).
        for (u32 w = 0; w < words; ++w)
            if (index[w] != 0 && steps[index[w]].entry != PLAN_TAKE &&
                (steps[index[w]].entry != PLAN_ADD_CALL || steps[index[w]].kind != PLAN_TAKE))
                index[w] = 0;
        for (int i = 1; i < count; ++i) {
            steps[i].nextStep = nullptr;
            steps[i].takenStep = nullptr;
        }
    }
    auto* plan = new VMPlan;
    plan->index = index;
    plan->steps = steps;
    plan->count = count;
    plan->localSlots = (int)locals.size();
    plan->reachesNoLocals = locals.empty() && ReachesNoLocals(code, size);
    plan->exprCount = (int)exprs.size();
    plan->exprs = nullptr;
    plan->resolved = false;
    plan->slotExprs = nullptr;
    if (exprs.size() > 1) {
        plan->exprs = (VMPlanExpr*)MEM_ALLOC(sizeof(VMPlanExpr) * exprs.size());
        plan->slotExprs = (VMPlanSlotExpr*)MEM_ALLOC(sizeof(VMPlanSlotExpr) * exprs.size());
        if (plan->slotExprs != nullptr) {
            std::memcpy((void*)plan->slotExprs, slotted.data(), sizeof(VMPlanSlotExpr) * exprs.size());
            for (size_t i = 1; i < exprs.size(); ++i)
                exprs[i].slotted = hasSlotted[i] ? &plan->slotExprs[i] : nullptr;
        }
        if (plan->exprs != nullptr) {
            std::memcpy((void*)plan->exprs, exprs.data(), sizeof(VMPlanExpr) * exprs.size());
        } else {
            // Without room for them the steps run as they are.
            for (int i = 1; i < count; ++i)
                if (steps[i].expr != 0) {
                    steps[i].expr = 0;
                    steps[i].entry = steps[i].kind;
                }
            plan->exprCount = 0;
        }
    }
    return plan;
}

}  // namespace

bool VMPlan_PlainPath()
{
    static const bool plain = [] {
        const char* v = std::getenv("TW_VM_PLAIN");
        return v != nullptr && v[0] != 0 && std::strcmp(v, "0") != 0;
    }();
    return plain;
}

VMPlan* VMPlan_Make(VMBuffer* buffer)
{
    buffer->planned = true;
    if (buffer->data != nullptr) buffer->plan = Build(buffer->data, buffer->size);
    return buffer->plan;
}

void VMPlan_Free(VMPlan* plan)
{
    if (plan == nullptr) return;
    MEM_FREE(plan->index);
    MEM_FREE(plan->steps);
    MEM_FREE(plan->exprs);
    MEM_FREE(plan->slotExprs);
    delete plan;
}
