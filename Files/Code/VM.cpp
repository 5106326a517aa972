// The dispatch loop: the instructions' handlers, threaded, with their
// common cases inline (their general paths are in VMOps.cpp), and the
// planned steps' handlers (VMSteps.inc) among them. Calls and returns are in
// VM_Call.cpp and VMCallPath.h, runs and errors in VMRun.cpp, the hooks the
// careful path calls in VMDebug.cpp.
#include <atomic>
#include <cstring>

#include "Base/Profile.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VMCallPath.h"
#include "Code/VMOps.h"
#include "Code/VMPlan.h"
#include "Code/StringTable.h"
#include "Code/VMSteps.h"
#include "Code/VM_Internal.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"

// The running code's position, bytes and stack bounds live in locals; they
// are written back to the state (SYNC) before anything that may read it or
// change it (calls, errors, slow paths) and read again (RELOAD) after.
#define SYNC()                        \
    do {                              \
        s->position = pos;            \
        s->currentPosition = current; \
        s->sp = sp;                   \
    } while (0)
// The running code's position, bytes and plan (p) read from the state.
#define LOAD_RUNNING(p)                                      \
    do {                                                     \
        pos = s->position;                                   \
        code = s->code;                                      \
        length = s->length;                                  \
        plan = (p);                                          \
        planIndex = plan != nullptr ? plan->index : nullptr; \
        planSteps = plan != nullptr ? plan->steps : nullptr; \
    } while (0)
#define RELOAD()                                                                     \
    do {                                                                             \
        LOAD_RUNNING(VMPlan_Get(s->codeBuffer));                                     \
        if (plan != nullptr && !plan->resolved) VM_ResolvePlan(plan, kPlanHandlers); \
    } while (0)
// After a script's return: the caller's plan was made and resolved when its
// code first ran.
#define RELOAD_CALLER() LOAD_RUNNING(s->codeBuffer->plan)
// After a call that leaves the code and the stack alone unless an error in
// silent mode unwound the script calls.
#define RELOAD_POSITION()                 \
    do {                                  \
        if (VM_UNLIKELY(s->code != code)) \
            RELOAD();                     \
        else                              \
            pos = s->position;            \
    } while (0)
#define SLOW(expr) \
    do {           \
        SYNC();    \
        expr;      \
        RELOAD();  \
    } while (0)

namespace {

inline s32 BranchOffset(u32 word)
{
    return VM_BranchWords(word) * 4 - 4;
}

// The target of a variable reference that carries it in the immediate.
inline int ImmediateTarget(u32 word, u32 ref)
{
    int target = VM_ImmediateS16(word);
    if (ref & VMREF_INSTANCE_ID) target += VMTARGET_INSTANCE_BASE;
    return target;
}

}  // namespace

u8* VM_Dispatch(VMExecState* s, u8* sp)
{
    // Threaded dispatch: every handler ends with its own fetch and jump.
    static void* const kHandlers[32] = {
        &&op_push,
        &&op_pop,
        &&op_dup,
        &&op_conv,
        &&op_mul,
        &&op_div,
        &&op_rem,
        &&op_mod,
        &&op_add,
        &&op_sub,
        &&op_and,
        &&op_or,
        &&op_xor,
        &&op_neg,
        &&op_not,
        &&op_shl,
        &&op_shr,
        &&op_set_lt,
        &&op_set_le,
        &&op_set_eq,
        &&op_set_ne,
        &&op_set_ge,
        &&op_set_gt,
        &&op_branch,
        &&op_branch_true,
        &&op_branch_false,
        &&op_call,
        &&op_pushenv,
        &&op_popenv,
        &&op_ret,
        &&op_exit,
        &&op_break};
    static void* const kPlanHandlers[PLAN_KIND_COUNT] = {
        &&generic,
        &&plan_push,
        &&plan_pop,
        &&plan_copy,
        &&plan_arith,
        &&plan_arith,
        &&plan_compare,
        &&plan_compare,
        &&plan_element,
        &&plan_element_store,
        &&plan_push_read,
        &&plan_stack_arith,
        &&plan_take,
        &&plan_top_arith,
        &&plan_local_arith_store,
        &&plan_local_compare_jump,
        &&plan_local_add,
        &&plan_local_add_k,
        &&plan_local_add_k_jump,
        &&plan_expr,
        &&plan_loop,
        &&plan_call,
        &&plan_ret,
        &&plan_arg_compare_jump,
        &&plan_arg_arith,
        &&plan_builtin,
        &&plan_builtin_args,
        &&plan_append_text,
        &&plan_popenv,
        &&plan_local_arith,
        &&plan_const_store,
        &&plan_add_call,
        &&plan_call_loop};
    u32 pos, length, current = 0, word = 0;
    const u8* code;
    const u8* operand = nullptr;
    VMPlan* plan;
    const u32* planIndex;
    const VMPlanStep* planSteps;
    const VMPlanStep* step = nullptr;
    const VMPlanExpr* expr = nullptr;  // a planned expression
    double jumpD = 0;  // a planned comparison's difference
    u32 lentArgs = 0;  // the arguments a planned call's pushes lent (VM_CallBuiltin)
    VMValue callResult{};  // a planned call's result before its use (builtin_result)
    RELOAD();

// The common case inline; anything unusual (the end of the code, a
// debugger, re-armed breakpoints, an interrupt) goes through the careful
// path. Checked code (Code/VMCheck.h) keeps its stack within the room the
// run made for it and its operands inside the code: neither is looked at
// here.
#define DISPATCH()                                                                    \
    do {                                                                              \
        if (VM_UNLIKELY((u64)pos + 4 > length || VM_AttentionWanted())) goto careful; \
        current = pos;                                                                \
        if (planIndex != nullptr && planIndex[pos >> 2] != 0) {                       \
            step = &planSteps[planIndex[pos >> 2]];                                   \
            goto* step->go;                                                           \
        }                                                                             \
        word = VM_Load<u32>(code + pos);                                              \
        pos += 4;                                                                     \
        operand = code + pos;                                                         \
        if (VM_HasOperand(word)) pos += (u32)VM_OperandSize(VM_FirstType(word));      \
        goto* kHandlers[VM_Slot(word)];                                               \
    } while (0)
// From a step to the step planned at pos (n: it, null for none): the
// position is inside the code.
#define CHAIN(n)                                         \
    do {                                                 \
        const VMPlanStep* next_ = (n);                   \
        if (next_ != nullptr && !VM_AttentionWanted()) { \
            current = pos;                               \
            step = next_;                                \
            goto* step->go;                              \
        }                                                \
        DISPATCH();                                      \
    } while (0)

// CHAIN for a step that leaves a value on the stack: a script call or a
// return that takes it is gone to directly.
#define CHAIN_VALUE(n)                                                     \
    do {                                                                   \
        const VMPlanStep* value_ = (n);                                    \
        if (value_ != nullptr && value_->entry == PLAN_CALL) {             \
            current = pos;                                                 \
            step = value_;                                                 \
            goto plan_call;                                                \
        }                                                                  \
        if (value_ != nullptr && value_->entry == PLAN_RET) {              \
            current = pos;                                                 \
            step = value_;                                                 \
            goto plan_ret;                                                 \
        }                                                                  \
        CHAIN(value_);                                                     \
    } while (0)

careful:
    if ((u64)pos + 4 > length) {
        if (s->callDepth > 0) {
            SYNC();
            if (s->codeBuffer->ownedAtExit) VM_ReleaseLeftBehind(s, length / 4 * 4, sp, 0);
            SLOW(sp = VM_ScriptReturn(s, VM_Real(0.0)));
            goto careful;
        }
        SYNC();
        return sp;
    }
    current = pos;
    if (g_vmAttention.load(std::memory_order_relaxed) != 0) {
        SYNC();
        VM_Attend(s);
    }
    // Without a debugger (which may stop before the store and show the
    // variable) X = X + ... still moves X's text, one instruction as ever, so
    // appends under a budget stay linear.
    if (!g_Code.debuggerAttached && planIndex != nullptr && planIndex[pos >> 2] != 0 &&
        planSteps[planIndex[pos >> 2]].kind == PLAN_TAKE) {
        step = &planSteps[planIndex[pos >> 2]];
        goto plan_take;
    }
    word = VM_Load<u32>(code + pos);
    pos += 4;
    if (g_Code.debuggerAttached) {
        SYNC();
        if (VM_StepStop(s, current)) word = VM_WORD_STEP_BREAK;
    }
    goto execute;

    // A planned step met something it does not take: the instruction at its
    // position runs the ordinary way.
generic:
    word = VM_Load<u32>(code + pos);
    pos += 4;
execute:
    operand = code + pos;
    if (VM_HasOperand(word)) pos += (u32)VM_OperandSize(VM_FirstType(word));
    goto* kHandlers[VM_Slot(word)];

#include "Code/VMSteps.inc"

        op_push: {
            u32 type = VM_FirstType(word);
            if (type == VMT_NONE) {
                sp -= 4;
                VM_Store<s32>(sp, VM_ImmediateS16(word));
                DISPATCH();
            }
            if (type == VMT_VARIABLE) {
                // Plain values of user variables in one list, whole: inline.
                u32 ref = VM_Load<u32>(operand);
                int id = (int)(ref & VMREF_ID_MASK);
                if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) == (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE) &&
                    id >= VARIABLE_BUILTIN_LIMIT) {
                    CVariableList* list = VM_DirectList(s, ImmediateTarget(word, ref), id);
                    if (list != nullptr) {
                        VariableNode* node = list->Find(id);
                        if (node != nullptr && VM_IsPlain(node->value)) {
                            VMValue v = node->value;
                            v.flags = 0;
                            sp = VM_PushValue(sp, v);
                            DISPATCH();
                        }
                    }
                }
            }
            if (type == VMT_DOUBLE || type == VMT_INT64) {
                sp -= 8;
                std::memcpy(sp, operand, 8);
                DISPATCH();
            }
            if (type == VMT_INT32 || type == VMT_BOOL || type == VMT_FLOAT) {
                sp -= 4;
                std::memcpy(sp, operand, 4);
                DISPATCH();
            }
            SLOW(sp = VM_PushConstant(word, sp, operand, s));
            DISPATCH();
        }
        op_pop: {
            u32 first = VM_FirstType(word);
            if (first == VMT_VARIABLE && VM_HasOperand(word)) {
                // A plain value into a plain user variable of one list.
                u32 ref = VM_Load<u32>(operand);
                int id = (int)(ref & VMREF_ID_MASK);
                u32 valueType = VM_SecondType(word);
                if ((ref & (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE)) == (VMREF_IMMEDIATE_TARGET | VMREF_WHOLE) &&
                    id >= VARIABLE_BUILTIN_LIMIT && (valueType == VMT_VARIABLE || valueType == VMT_DOUBLE)) {
                    CVariableList* list = VM_DirectList(s, ImmediateTarget(word, ref), id);
                    if (list != nullptr) {
                        VariableNode* node = list->Find(id);
                        if (node != nullptr && VM_HoldsPlainOrText(node->value)) {
                            if (valueType == VMT_DOUBLE) {
                                VMValue v{};
                                v.real = VM_Load<double>(sp);
                                VM_Replace(node, v);
                                sp += 8;
                                DISPATCH();
                            }
                            VMValue v = VM_LoadValue(sp);
                            // A text moves from its entry into the variable.
                            if (VM_HoldsPlainOrText(v)) {
                                v.flags = 0;
                                VM_Replace(node, v);
                                sp += 16;
                                DISPATCH();
                            }
                        }
                    }
                }
            }
            if (first == VMT_NONE) sp = VM_Rearrange(word, sp);
            else SLOW(sp = VM_PopVariable(word, sp, VM_HasOperand(word) ? operand : nullptr, s));
            DISPATCH();
        }
        op_dup:
            if (VM_TypePair(word) == VM_Pair(0, VMT_INT32) && VM_Immediate(word) == 0) {
                sp -= 4;
                std::memcpy(sp, sp + 4, 4);
                DISPATCH();
            }
            SLOW(sp = VM_Duplicate(word, sp));
            DISPATCH();
        op_conv: {
            u32 types = VM_TypePair(word);
            if (types == VMTP_BOOL_INT32) {
                VM_Store<s32>(sp, VM_Load<s32>(sp) > 0 ? 1 : 0);
                DISPATCH();
            }
            if ((types == VMTP_BOOL_VARIABLE || types == VMTP_INT32_VARIABLE) && VM_Load<u32>(sp + 12) == VALUE_REAL) {
                // A real variable to bool (above one half) or to int32 (truncated;
                // a number past int32 is noted).
                double d = VM_Load<double>(sp);
                sp += 12;
                if (types == VMTP_BOOL_VARIABLE) {
                    VM_Store<s32>(sp, d > 0.5 ? 1 : 0);
                    DISPATCH();
                }
                s64 whole = VM_Trunc64(d);
                if (VM_UNLIKELY(whole != (s32)whole)) VM_NoteNumber(s, code, pos, whole);
                VM_Store<s32>(sp, (s32)(u32)(u64)whole);
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_INT32) {  // int32 to variable
                VMValue v{};
                v.real = VM_Load<s32>(sp);
                sp -= 12;
                VM_StoreValue(sp, v);
                DISPATCH();
            }
            SLOW(sp = VM_Convert(word, sp, s));
            DISPATCH();
        }
        op_add:
        op_sub:
        op_mul: {
            u32 slot = VM_Slot(word);
            u32 types = VM_TypePair(word);
            if (types == VMTP_INT32_INT32) {
                u32 b = VM_Load<u32>(sp), a = VM_Load<u32>(sp + 4);
                // The element number of two indexes, row x stride + column,
                // is made by a multiplication by the row stride and an add,
                // which wrap: a result of theirs that is no element number
                // (taken in 64 bits), or a note of an index under way, goes
                // to the note.
                u32 r;
                if (slot == VMOP_ADD) {
                    r = a + b;
                    if (VM_UNLIKELY(VM_IndexWatched(s, (s64)(s32)a + (s32)b)))
                        VM_NoteIndex(s, code, current, slot, a, b);
                } else if (slot == VMOP_SUB) {
                    r = a - b;
                } else {
                    r = a * b;
                    if (VM_UNLIKELY(b == (u32)ARRAY_ROW_STRIDE) && VM_IndexWatched(s, (s64)(s32)a * ARRAY_ROW_STRIDE))
                        VM_NoteIndex(s, code, current, slot, a, b);
                }
                VM_Store<u32>(sp + 4, r);
                sp += 4;
                DISPATCH();
            }
            if (types == VMTP_DOUBLE_DOUBLE) {
                double b = VM_Load<double>(sp), a = VM_Load<double>(sp + 8);
                VM_Store<double>(sp + 8, slot == VMOP_ADD ? a + b : slot == VMOP_SUB ? a - b : a * b);
                sp += 8;
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_VARIABLE || types == VMTP_VARIABLE_INT32 || types == VMTP_VARIABLE_DOUBLE) {
                // A real variable with a real variable, int32 or double on top.
                u32 t1 = types & 15;
                u8* second = sp + (t1 == VMT_VARIABLE ? 16 : t1 == VMT_INT32 ? 4 : 8);
                if (VM_Load<u32>(second + 12) == VALUE_REAL &&
                    (t1 != VMT_VARIABLE || VM_Load<u32>(sp + 12) == VALUE_REAL)) {
                    double b = t1 == VMT_INT32 ? (double)VM_Load<s32>(sp) : VM_Load<double>(sp);
                    double a = VM_Load<double>(second);
                    VMValue v{};
                    v.real = slot == VMOP_ADD ? a + b : slot == VMOP_SUB ? a - b : a * b;
                    VM_StoreValue(second, v);
                    sp = second;
                    DISPATCH();
                }
                if (slot == VMOP_ADD && t1 == VMT_VARIABLE && VM_Load<u32>(sp + 12) == VALUE_STRING &&
                    VM_AppendEntry(second, VM_LoadValue(sp).str)) {
                    sp = second;
                    DISPATCH();
                }
            }
            if (types == VM_Pair(VMT_VARIABLE, VMT_STRING) && slot == VMOP_ADD &&
                VM_AppendEntry(sp + 8, VM_Load<char*>(sp))) {
                sp += 8;
                DISPATCH();
            }
            if (types == VM_Pair(VMT_STRING, VMT_VARIABLE) && slot == VMOP_ADD && VM_Load<u32>(sp + 12) == VALUE_STRING) {
                // A variable's text on a text entry: appended to the entry's
                // text, which becomes the variable result.
                char* a = VM_Load<char*>(sp + 16);
                char* b = VM_Load<char*>(sp);
                if (VM_AppendText(&a, b)) {
                    MEM_FREE(b);
                    VMValue v{};
                    v.str = a;
                    v.kind = VALUE_STRING;
                    sp += 8;
                    VM_StoreValue(sp, v);
                    DISPATCH();
                }
            }
            SLOW(sp = VM_Binary(word, sp, s, slot));
            DISPATCH();
        }
        op_rem:
        op_mod:
        op_and:
        op_or:
        op_xor: {
            u32 types = VM_TypePair(word);
            if (types == VMTP_VARIABLE_VARIABLE || types == VMTP_VARIABLE_INT32 || types == VMTP_VARIABLE_DOUBLE) {
                // Whole-number reals (a real variable below a real variable,
                // int32 or double).
                u32 t1 = types & 15;
                u8* second = sp + (t1 == VMT_VARIABLE ? 16 : t1 == VMT_INT32 ? 4 : 8);
                if (VM_Load<u32>(second + 12) == VALUE_REAL &&
                    (t1 != VMT_VARIABLE || VM_Load<u32>(sp + 12) == VALUE_REAL)) {
                    double b = t1 == VMT_INT32 ? (double)VM_Load<s32>(sp) : VM_Load<double>(sp);
                    VMValue v{};
                    if (VM_WholeNumberOp(VM_Slot(word), VM_Load<double>(second), b, &v.real)) {
                        VM_StoreValue(second, v);
                        sp = second;
                        DISPATCH();
                    }
                }
            }
            SLOW(sp = VM_Binary(word, sp, s, VM_Slot(word)));
            DISPATCH();
        }
        op_div:
        op_shl:
        op_shr:
            SLOW(sp = VM_Binary(word, sp, s, VM_Slot(word)));
            DISPATCH();
        op_neg:
            SLOW(VM_NegateOrNot(word, sp, s, true));
            DISPATCH();
        op_not:
            if (VM_FirstType(word) == VMT_BOOL) {
                VM_Store<s32>(sp, VM_Load<s32>(sp) == 0 ? 1 : 0);
                DISPATCH();
            }
            SLOW(VM_NegateOrNot(word, sp, s, false));
            DISPATCH();
        op_set_lt:
        op_set_le:
        op_set_eq:
        op_set_ne:
        op_set_ge:
        op_set_gt: {
            u32 types = VM_TypePair(word);
            u32 slot = VM_Slot(word);
            if (types == VMTP_INT32_INT32) {
                s32 b = VM_Load<s32>(sp), a = VM_Load<s32>(sp + 4);
                VM_Store<s32>(sp + 4, VM_Decide(slot, (double)((s64)a - b), g_Code.epsilon) ? 1 : 0);
                sp += 4;
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_INT32 && VM_Load<u32>(sp + 4 + 12) == VALUE_REAL) {
                double b = VM_Load<s32>(sp), a = VM_Load<double>(sp + 4);
                sp += 16;
                VM_Store<s32>(sp, VM_Decide(slot, a - b, g_Code.epsilon) ? 1 : 0);
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_VARIABLE && VM_Load<u32>(sp + 12) == VALUE_REAL && VM_Load<u32>(sp + 16 + 12) == VALUE_REAL) {
                double b = VM_Load<double>(sp), a = VM_Load<double>(sp + 16);
                sp += 28;
                VM_Store<s32>(sp, VM_Decide(slot, a - b, g_Code.epsilon) ? 1 : 0);
                DISPATCH();
            }
            SLOW(sp = VM_Compare(word, sp, s));
            DISPATCH();
        }
        op_branch:
            pos += (u32)BranchOffset(word);
            DISPATCH();
        op_branch_true: {
            s32 flag = VM_Load<s32>(sp);
            sp += 4;
            if (flag != 0) pos += (u32)BranchOffset(word);
            DISPATCH();
        }
        op_branch_false: {
            s32 flag = VM_Load<s32>(sp);
            sp += 4;
            if (flag == 0) pos += (u32)BranchOffset(word);
            DISPATCH();
        }
        op_call: {
            s32 id = VM_HasOperand(word) ? VM_Load<s32>(operand) : -1;
            if (id >= 0 && id < FUNCTION_SCRIPT_BASE) {
                // A built-in leaves this run's code and stack where they are:
                // only the position comes back (unless a silent error unwound
                // the calls).
                SYNC();
                sp = VM_DoCall(word, sp, operand, s);
                RELOAD_POSITION();
                DISPATCH();
            }
            if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE && VM_FirstType(word) == VMT_INT32) {
                // (The position goes to the call's record, not through the
                // state: the record copies the state's other fields.)
                s->currentPosition = current;
                s->sp = sp;
                sp = VM_CallScript(id, (int)VM_Immediate(word), sp, s, pos);
                RELOAD();
                DISPATCH();
            }
            SLOW(sp = VM_DoCall(word, sp, operand, s));
            DISPATCH();
        }
        op_pushenv:
            SLOW(sp = VM_DoPushEnv(word, sp, s));
            DISPATCH();
        op_popenv:
            if (VM_TypePair(word) != VM_POPENV_BREAK_PAIR && VM_Load<s64>(sp) == -1) {
                // The next instance of a with over an array of them, inline
                // (VM_DoPopEnv takes the end and everything else).
                u64 cursor = VM_Load<u64>(sp + 8) - 1;
                auto** items = (CInstance**)(uintptr_t)VM_Load<u64>(sp + 16);
                if (items[cursor] != nullptr) {
                    VM_Store(sp + 8, cursor);
                    VM_SetSelf(s, items[cursor]);
                    pos += (u32)BranchOffset(word);
                    DISPATCH();
                }
            }
            SLOW(sp = VM_DoPopEnv(word, sp, s));
            DISPATCH();
        op_ret:
            if (VM_FirstType(word) == VMT_VARIABLE && s->callDepth > 0 && !s->codeBuffer->ownedAtExit) {
                // A script's value goes back to its caller (nothing on the
                // way reads the position or the stack pointer).
                sp = VM_ReturnValue(s, sp);
                RELOAD_CALLER();
                DISPATCH();
            }
            SLOW(sp = VM_DoRet(word, sp, s));
            DISPATCH();
        op_exit:
            SLOW(sp = VM_DoExit(word, sp, s));
            DISPATCH();
        op_break:
            if (VM_OpcodeByte(word) != VMB_SPECIAL) {
                u32 t = VM_FirstType(word);
                // (A plain value holds nothing to release.)
                if ((t == VMT_VARIABLE && !VM_IsPlainKind(VM_Load<u32>(sp + 12) & VALUE_KIND_MASK)) || t == VMT_STRING)
                    SLOW(VM_ReleaseEntry(sp, t));
                sp += VM_EntrySize(t);
                DISPATCH();
            }
            if (VM_Immediate(word) == VM_SPECIAL_ARRAY_CHECK) {
                s32 index = VM_Load<s32>(sp);
                if (index < 0) SLOW(VMError(s, "Array index must be +'ve"));
                else if (index >= ARRAY_ROW_STRIDE) SLOW(VMError(s, "Array index must be < %d", ARRAY_ROW_STRIDE));
                DISPATCH();
            }
            if (VM_Immediate(word) == VM_SPECIAL_BREAK) {
                // Debugger break: run the instruction the break stands for.
                SYNC();
                pos = current;
                VM_BreakHit();
                word = VM_Load<u32>(code + pos);
                pos += 4;
                if (word == VM_WORD_BREAKPOINT || word == VM_WORD_STEP_BREAK) DISPATCH();  // a break in the code itself
                goto execute;
            }
            DISPATCH();

#undef DISPATCH
#undef CHAIN
#undef CHAIN_VALUE
}

#undef SYNC
#undef RELOAD
#undef RELOAD_CALLER
#undef LOAD_RUNNING
#undef RELOAD_POSITION
#undef SLOW
