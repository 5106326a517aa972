// The interpreter's plan of a code buffer: common instruction sequences of
// compiled expressions, found once per buffer, that the dispatch loop runs
// as one step each.
//
// The plan only names sequences; it never changes what runs. A planned step
// checks the values it meets (plain numbers in variables it can find
// directly) and, when anything is different, runs the instruction at its
// position the ordinary way. A branch into the middle of a sequence lands on
// that position's own entry. The plan is read only while no debugger is
// connected (stops and breakpoints fall between instructions); the words of
// a buffer never change while a plan of it is in use otherwise.
#pragma once

#include "Base/Types.h"
#include "Code/VMBuffer.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"

class CCode;
struct VMPlanExpr;
struct VMValue;

enum VMPlanKind : u8 {
    PLAN_NONE = 0,
    PLAN_PUSH,          // push.v X
    PLAN_POP,           // pop.v.v Z / pop.v.d Z
    PLAN_COPY,          // push.v X; pop.v.v Z
    PLAN_ARITH,         // push.v X; push B; add|sub|mul|div|rem|mod (X a user or built-in variable)
    PLAN_ARITH_STORE,   // ... then pop.v.v Z
    PLAN_COMPARE,       // push.v X; push B; set_*
    PLAN_COMPARE_JUMP,  // ... then bt|bf
    PLAN_ELEMENT,       // push.e T; INDEX; push.v A[]
    PLAN_ELEMENT_STORE, // push.e T; INDEX; pop.v.? A[] (the value below)
    PLAN_PUSH_READ,     // push.v X of a built-in variable (read through its getter)
    PLAN_STACK_ARITH,   // add|sub|mul|div.v.v on the two values on top [; pop.v.v Z]
    PLAN_TAKE,          // push.v X of a local that straight-line code without X
                        // adds to and stores back (X = X + ...): a text moves
    PLAN_TOP_ARITH,     // push B; add|sub|mul|div|rem|mod on the variable below [; pop.v.v Z]
    // Entries only (VMPlanStep::entry): a step of the kind before whose
    // variables are all locals, tried first.
    PLAN_LOCAL_ARITH_STORE,   // PLAN_ARITH_STORE with add|sub|mul (Y may be any variable found directly)
    PLAN_LOCAL_COMPARE_JUMP,  // PLAN_COMPARE_JUMP
    PLAN_LOCAL_ADD,           // PLAN_ARITH_STORE of X = X + Y, locals
    PLAN_LOCAL_ADD_K,         // PLAN_ARITH_STORE of X = X + k, a local
    PLAN_LOCAL_ADD_K_JUMP,    // PLAN_LOCAL_ADD_K followed by a PLAN_LOCAL_COMPARE_JUMP of X
                              // (a loop's step and its test)
    PLAN_EXPR,                // an expression (VMPlanExpr) that starts at the step; the
                              // step's own kind when it steps aside
    PLAN_LOOP,                // PLAN_LOCAL_ADD_K_JUMP whose test goes round to a PLAN_EXPR
                              // store that comes back to it: the loop runs in registers
    PLAN_CALL,                // call of a script (x.id the function id, y.id the argument count)
    PLAN_RET,                 // ret.v
    PLAN_ARG_COMPARE_JUMP,    // entry: PLAN_COMPARE_JUMP of argumentN (xRead >= 2) and a constant
    PLAN_ARG_ARITH,           // entry: PLAN_ARITH of argumentN and a constant, add|sub|mul
    PLAN_BUILTIN,             // call of a built-in (x.id the function id, y.id the argument count),
                              // with flag (VMPlanResultUse) what follows it and uses its result
    PLAN_BUILTIN_ARGS,        // pushes of op (1 to 3) arguments x, y, z in turn, the first
                              // arguments of the PLAN_BUILTIN at middle (takenStep) that follows:
                              // whole locals, and for a readsOnly built-in constants too
                              // (VMPLAN_TEXT_CONSTANT, VMPLAN_WHOLE_CONSTANT); flag 1 when
                              // the call is X = f(X, ...) of a built-in that takes texts,
                              // X the last push: X's text is given to it; constantB
                              // (1 to 3) names a push that is X op k instead, X a whole
                              // local (the operation in jumpOp, add|sub|mul, k in k), or
                              // X op k op2 k2 (op2 add|sub|mul, 0: none)
    PLAN_APPEND_TEXT,         // push.s K; add of it to the value below (x.id K's index)
    PLAN_POPENV,              // popenv at the end of a with-statement's body (taken: the body)
    PLAN_LOCAL_ARITH,         // entry: PLAN_ARITH with add|sub|mul of locals (or of a local and k)
    PLAN_CONST_STORE,         // push K; pop.v.i|pop.v.d Z: the number constant k into Z
    PLAN_ADD_CALL,            // entry: a PLAN_TAKE or PLAN_PUSH of a local X whose next step is a
                              // PLAN_BUILTIN_ARGS of all the arguments of a built-in with a direct
                              // form, whose result X takes (X += f(...))
    PLAN_CALL_LOOP,           // entry: a PLAN_LOCAL_ADD_K_JUMP whose test goes round to a body
                              // (takenStep) of one call, f(...) of a PLAN_BUILTIN_ARGS whose
                              // result is discarded or X += f(...) of a PLAN_ADD_CALL, that
                              // comes back to it: the loop runs without the dispatch loop
    PLAN_KIND_COUNT
};

// A whole user variable whose word carries its target. A local (target
// local) has a slot: its node is kept in the running frame's slot table
// once found, so later steps reach it by index.
struct VMPlanVar {
    s32 target;
    s32 id;
    s32 slot;  // -1: not a local
};

// The targets of PLAN_BUILTIN_ARGS arguments that are constants: a text of
// the string table (push.s; conv.s.v), id its index, or a 16-bit whole
// number (push.e; conv.i.v), id its value.
constexpr s32 VMPLAN_TEXT_CONSTANT = -1000;
constexpr s32 VMPLAN_WHOLE_CONSTANT = -1001;

// INDEX, the element number of an array access: push.v I; conv.v.i, or two
// dimensions: push.v I; conv.v.i; push.i K; mul.i.i; push.v J; conv.v.i;
// add.i.i.
struct VMPlanStep {
    u8 kind;
    u8 entry;      // the handler the step starts at: its kind, or a kind for its locals
    u8 op;         // slot of the operation
    u8 constantB;  // B is the constant k, not the variable y; element steps: two dimensions (J in y, K in k)
    u8 xRead;      // X is a built-in variable read through its getter (1), or argumentN of self (2 + N):
                   // read from its slot while self is set (no global is declared under a built-in id)
    u8 flag;       // PLAN_COMPARE_JUMP: 1 for bt; PLAN_POP: 1 when the value is a double entry;
                   // PLAN_BUILTIN: the use of its result (VMPlanResultUse);
                   // PLAN_ELEMENT_STORE: the value's stack type; PLAN_STACK_ARITH and
                   // PLAN_TOP_ARITH: 1 when a pop follows
    u16 expr;      // entry PLAN_EXPR: the expression's number in VMPlan::exprs; PLAN_LOOP: its body's
    u8 jumpOp;     // PLAN_COMPARE_JUMP: VMPlan_JumpOp of its comparison and branch
    u8 op2;        // PLAN_BUILTIN_ARGS: the second operation of its X op k push (0: none)
    u32 middle;    // position of the instruction after the operation (its result's consumer)
    u32 next;      // position after the whole sequence
    u32 taken;     // PLAN_COMPARE_JUMP and a PLAN_BUILTIN that branches: the branch target
    VMPlanVar x, y, z;  // PLAN_ELEMENT: x the index, z.target the target, z.id the array
    double k;
    double k2;     // PLAN_BUILTIN_ARGS: the constant of op2
    const VMPlanStep* nextStep;  // the step at next (null: none), and at taken
    const VMPlanStep* takenStep;  // (PLAN_CALL_LOOP: the body)
    const void* go;  // the interpreter's handler of entry, set on the plan's first run
    const VMPlanExpr* exprAt;  // with go: expr's expression (null: none)
    // PLAN_CALL: the script the call entered last, while the world's script
    // table stays as it was then (World_ScriptsVersion); code null: none.
    // With it the stack room its call takes (VM_CallRoom), the first step
    // of its plan (null: none) and whether its code reaches no locals (a
    // call without a debugger enters none).
    mutable struct {
        u32 version;
        u32 room;
        CCode* code;
        const VMPlanStep* first;
        bool noLocals;
    } script;
};

// What the instructions after a built-in's call (PLAN_BUILTIN, its flag) do
// with its result: nothing (it stays pushed), discard it, store it into
// local z (pop.v.v), add it to the value below and store the sum into local
// z (add.v.v; pop.v.v), or branch on its truth (conv.v.b; bf or bt to
// taken). The step's middle is the position after the call, its next the
// position after the instructions the use takes in.
enum VMPlanResultUse : u8 {
    VMPLAN_RESULT_PUSH = 0,
    VMPLAN_RESULT_DISCARD,
    VMPLAN_RESULT_STORE,
    VMPLAN_RESULT_ADD_STORE,
    VMPLAN_RESULT_BRANCH_FALSE,
    VMPLAN_RESULT_BRANCH_TRUE,
};

// A comparison slot (VMOP_SET_LT to VMOP_SET_GT) and whether its branch is
// bt, as one number.
constexpr u8 VMPlan_JumpOp(u32 compareSlot, bool branchTrue)
{
    return (u8)((compareSlot - VMOP_SET_LT) * 2 + (branchTrue ? 1 : 0));
}

// An expression over locals, number constants and elements of arrays at
// indexes held in locals, from a push of a local or an element to a store
// into a local or an element (push.v ...; op; ...; pop.v.v Z) or to a
// comparison and its branch, with two operations or more (or any number
// when it reads or stores an element): run on reals in registers. The leaves (each local once) are read first into registers
// 0 to leafCount - 1; each operation writes a temporary register. Any leaf
// that is not a real, and any operation the ordinary path must take, sends
// the whole expression back to the step's own kind (nothing is written
// before the end).
constexpr int VM_PLAN_EXPR_LEAVES = 8;
constexpr int VM_PLAN_EXPR_TEMPS = 8;  // stack depth within the expression
constexpr int VM_PLAN_EXPR_OPS = 12;
constexpr int VM_PLAN_EXPR_ELEMENTS = 6;  // elements of arrays read
// The registers of the elements read follow the temporaries'.
constexpr int VM_PLAN_EXPR_ELEMENT_BASE = VM_PLAN_EXPR_LEAVES + VM_PLAN_EXPR_TEMPS;
constexpr int VM_PLAN_EXPR_REGISTERS = VM_PLAN_EXPR_ELEMENT_BASE + VM_PLAN_EXPR_ELEMENTS;
// A loop's destination when it is none of its leaves.
constexpr int VM_PLAN_LOOP_OUT = VM_PLAN_EXPR_REGISTERS;
constexpr int VM_PLAN_LOOP_REGISTERS = VM_PLAN_LOOP_OUT + 1;

// The operations of expressions, each with a register (R) or the constant
// (K) on top: VMPLAN_X_WHOLE is any whole-number operation (op), MOD_BY and
// REM_BY a mod or div by a whole constant within 2^53 other than 0, CALL
// the call of a built-in of one argument that has a real form.
enum VMPlanExprCode : u8 {
    VMPLAN_X_ADD_R,
    VMPLAN_X_ADD_K,
    VMPLAN_X_SUB_R,
    VMPLAN_X_SUB_K,
    VMPLAN_X_MUL_R,
    VMPLAN_X_MUL_K,
    VMPLAN_X_DIV_R,
    VMPLAN_X_DIV_K,
    VMPLAN_X_WHOLE_R,
    VMPLAN_X_WHOLE_K,
    VMPLAN_X_MOD_BY,
    VMPLAN_X_REM_BY,
    VMPLAN_X_CALL,  // a built-in's real form (Code/Builtin.h) of register a
    VMPLAN_X_END,   // after the last operation
    // In a run's registers (VMPlanSlotExpr):
    VMPLAN_X_ELEMENT,      // the read of element whole
    VMPLAN_X_ITEM,         // the same, of one dimension, from an array in the run's slot
    VMPLAN_X_ITEM_KEEP,    // the same, of the element the expression stores into (b 1)
    VMPLAN_X_ITEM2,        // the same, of two dimensions (the second index in op) by rows of the stride
    VMPLAN_X_STORE_LOCAL,  // the end: register a into the local of slot dst (a run's register)
    VMPLAN_X_STORE_KEPT,   // the end: register a into the element the expression read and stores into
    // A product added to or taken from register a: b times register slot
    // (R) or the constant k (K), then the sum (two roundings, as two
    // operations make them).
    VMPLAN_X_MULADD_R,
    VMPLAN_X_MULADD_K,
    VMPLAN_X_MULSUB_R,
    VMPLAN_X_MULSUB_K,
    VMPLAN_X_CODE_COUNT
};

struct VMPlanExprOp {
    u8 code;       // VMPlanExprCode
    u8 op;         // slot of the operation
    u8 dst;        // register written
    u8 a;          // register of the operand below
    u8 b;          // register of the operand on top, unless constantB; ELEMENT: 1 for the element stored into
    u8 constantB;  // the operand on top is the constant k; ELEMENT: two dimensions
    double k;
    s64 whole;     // MOD_BY and REM_BY: k as a whole number; CALL: the built-in's id; ELEMENT: its number
    u8 slot;       // ELEMENT: the slot of the local holding the array (0xFF: not a local of a run's registers)
};

// An element of an array variable (any direct target) that an expression
// reads or stores into, at an index (and a second one) held in leaves.
struct VMPlanExprElement {
    VMPlanVar array;
    u8 i;      // the index's leaf
    u8 j;      // two dimensions: the second index's leaf
    u8 twoD;
    s32 k;     // two dimensions: the first index's factor
};

// The code of an element's read: VMPLAN_X_ITEM or VMPLAN_X_ITEM2 for an
// array held in a slot of a run's registers (inRun), of one dimension or of
// two by rows of the stride, else VMPLAN_X_ELEMENT.
inline u8 VMPlan_ElementCode(const VMPlanExprElement& el, bool inRun)
{
    if (!inRun) return VMPLAN_X_ELEMENT;
    if (!el.twoD) return VMPLAN_X_ITEM;
    return el.k == ARRAY_ROW_STRIDE ? VMPLAN_X_ITEM2 : VMPLAN_X_ELEMENT;
}

struct VMPlanExpr {
    u8 leafCount;
    u8 elementCount;  // elements read, after the leaves (the indexes are leaves)
    u8 zElement;      // the store is into the element zAt, not into z
    u8 zRead;         // zAt is elements[zRead - 1], read before the store (0: not read)
    u8 result;        // the register of the value stored or compared (a store's)
    VMPlanExprElement elements[VM_PLAN_EXPR_ELEMENTS];
    VMPlanExprElement zAt;
    u8 opCount;
    u8 jump;  // ends in compare (a comparison) and a branch: 1 for bt, 2 for bf; 0: a store into z
    VMPlanVar leaves[VM_PLAN_EXPR_LEAVES];
    VMPlanVar z;
    VMPlanExprOp ops[VM_PLAN_EXPR_OPS + 1];  // then VMPLAN_X_END
    VMPlanExprOp compare;
    s8 zLeaf;  // the leaf that is z as well, or -1
    u32 next;  // position after the sequence (the branch when not taken)
    u32 taken;
    const VMPlanStep* nextStep;  // the steps at next and at taken (null: none)
    const VMPlanStep* takenStep;
    // The body of a loop (a PLAN_LOOP step): counter += countStep, the test
    // of counter against limit (a constant, or a leaf), then while the
    // test's outcome is again the expression at body and its store into z,
    // and round again. The leaves from leafCount to loopLeafCount - 1 are the
    // counter's and the limit's when the expression does not read them; the
    // counter and z are written back whenever the loop leaves its registers.
    u8 loopLeafCount;
    u8 counter;     // leaf
    u8 limit;       // leaf, unless limitConstant
    u8 zReg;        // z's leaf, or VM_PLAN_LOOP_OUT: the last operation's register
    u8 limitConstant;
    u8 again;       // the test's outcome (its comparison's) that goes round again
    u8 testOp;      // slot of the test's comparison
    double countStep;
    double limitK;
    u32 body;       // the expression's position
    u32 exit;       // where the loop goes when the test lets it out
    const VMPlanStep* exitStep;
    // In the registers of a run, when its leaves' slots are among the
    // first VM_PLAN_SLOT_LOCALS (null: not).
    const struct VMPlanSlotExpr* slotted;
};

// Registers of a run of planned steps (VM_RunSteps): one for each local of
// the first VM_PLAN_SLOT_LOCALS slots, holding its value once the run has
// read it or stored into it; then an expression's temporaries, its
// elements read and a register for a value computed into none of these.
constexpr int VM_PLAN_SLOT_LOCALS = 64;
constexpr int VM_PLAN_SLOT_TEMPS = VM_PLAN_SLOT_LOCALS;
constexpr int VM_PLAN_SLOT_ELEMENT_BASE = VM_PLAN_SLOT_TEMPS + VM_PLAN_EXPR_TEMPS;
constexpr int VM_PLAN_SLOT_OUT = VM_PLAN_SLOT_ELEMENT_BASE + VM_PLAN_EXPR_ELEMENTS;
constexpr int VM_PLAN_SLOT_REGISTERS = VM_PLAN_SLOT_OUT + 1;

// An expression in the registers of a run (VMPlanExpr::slotted): its ops
// (the reads of its elements first, then its operations), comparison,
// elements and result over them.
struct VMPlanSlotExpr {
    u64 leafSlots;   // a bit for each local it reads (its slot)
    u64 arraySlots;  // and for each local holding an array it reads or stores into
    u8 result;
    VMPlanExprOp ops[VM_PLAN_EXPR_ELEMENTS + VM_PLAN_EXPR_OPS + 1];
    VMPlanExprOp compare;
    VMPlanExprElement elements[VM_PLAN_EXPR_ELEMENTS];
    VMPlanExprElement zAt;
};

struct VMPlan {
    u32* index;         // per instruction word (position / 4): step number + 1, or 0
    VMPlanStep* steps;  // step 0 unused
    int count;
    int localSlots;     // slots of the locals the steps name
    bool reachesNoLocals;  // no instruction reaches the locals (a script call enters no local frame)
    VMPlanExpr* exprs;  // expression 0 unused
    int exprCount;
    VMPlanSlotExpr* slotExprs;  // the expressions' forms in a run's registers (VMPlanExpr::slotted)
    bool resolved;      // the steps' handlers (VMPlanStep::go) are set
};

// True when the environment's TW_VM_PLAIN is set (other than to 0): plans
// keep only the steps that move a text for X = X + ..., each on its own, so
// every other instruction takes its plain path as under a budget. Read once;
// the tests run both ways.
bool VMPlan_PlainPath();

// The plan of the buffer, made on first use; null when the buffer has no
// sequence worth planning or cannot be planned.
VMPlan* VMPlan_Make(VMBuffer* buffer);
inline VMPlan* VMPlan_Get(VMBuffer* buffer)
{
    if (buffer == nullptr) return nullptr;
    return buffer->planned ? buffer->plan : VMPlan_Make(buffer);
}

// Releases a plan (the buffer's destructor).
void VMPlan_Free(VMPlan* plan);
