// Planned steps' expressions and loops in registers, and the plans'
// handlers.
#include "Code/VMSteps.h"

#include <cstring>

#include "Code/Code_State.h"
#include "Code/VMCallPath.h"

VariableNode* VM_FindLocal(VMExecState* s, const VMPlanVar& v)
{
    VariableNode* n = s->locals->Find(v.id);
    s->localSlots[v.slot] = n;
    return n;
}

namespace {

// The arrays that a run of planned steps (VM_RunSteps, VM_RunLoop) reads
// and stores elements of, by the slot of the local that holds each (the
// first VM_PLAN_SLOT_LOCALS slots). Nothing but the run's own stores of
// reals runs meanwhile, and a local that holds an array takes none of them
// (a store steps aside from a destination that holds anything but a plain
// value), so each such local holds its array, in the same blocks of rows
// and items, until the run ends: it is looked at once a run. An array not
// claimed yet is left to the general path, whose read claims it.
class RunArrays {
public:
    // Reads the count elements els of an expression into its registers from
    // base on (their indexes in registers); false when one is not a real in
    // range. The one the expression stores into (zRead, 0 for none) is kept.
    __attribute__((always_inline)) bool Read(VMExecState* s, const VMPlanExprElement* els, int count, int zRead,
                                             double* reg, int base)
    {
        for (int j = 0; j < count; ++j) {
            VMValue* item = Reading(s, els[j], reg, j + 1 == zRead);
            if (VM_UNLIKELY(item == nullptr)) return false;
            reg[base + j] = item->real;
        }
        return true;
    }

    // The real at element el, kept when the expression stores into it
    // (zRead); null when it is not a real in range. A read claims an
    // ownerless array, as the ordinary read does.
    __attribute__((always_inline)) VMValue* Reading(VMExecState* s, const VMPlanExprElement& el, const double* reg,
                                                    bool zRead)
    {
        VMValue* item;
        if (VM_LIKELY(Item(s, el, reg, false, &item)) && VM_LIKELY(item->kind == VALUE_REAL)) {
            if (zRead) {
                m_zItem = item;
                m_zWritable = (m_writable >> el.array.slot) & 1;
            }
            return item;
        }
        return ReadingGeneral(s, el, reg, zRead);
    }

    // The value of an expression into its element el; false, nothing
    // written, when the store must take the ordinary path. An element it
    // read (zRead) is where it was: only registers changed since, the read
    // left a real there and the array claimed.
    __attribute__((always_inline)) bool Store(VMExecState* s, const VMPlanExprElement& el, int zRead,
                                              const double* reg, double value)
    {
        VMValue* item;
        if (zRead != 0) {
            if (VM_UNLIKELY(!m_zWritable)) return false;  // a copy first: the ordinary path
            item = m_zItem;
        } else if (VM_LIKELY(Item(s, el, reg, true, &item)) && VM_LIKELY(VM_IsPlain(*item))) {
            // (Item grew the row to an item past its length, which read as
            // real 0.)
        } else {
            return StoreGeneral(s, el, reg, value);
        }
        item->real = value;
        item->flags = 0;
        item->kind = VALUE_REAL;
        return true;
    }

    // The first row of the array found in slot (null: none, none found, or
    // slot past those of the run's registers).
    __attribute__((always_inline)) VMArrayRow* FirstRow(u32 slot) const
    {
        return slot < (u32)VM_PLAN_SLOT_LOCALS && ((m_found >> slot) & 1) ? m_row0[slot] : nullptr;
    }

    // The item of one dimension at index of the array found in slot (a slot
    // of the run's registers): in use, or for a write (write true, the
    // local may write the array in place) one its row's block holds, the
    // row then grown to it. Null for anything else (the general path's).
    __attribute__((always_inline)) VMValue* Item1(u32 slot, double index, bool write)
    {
        if (write && !((m_writable >> slot) & 1)) return nullptr;
        // (An index past int32, whose conversion wraps, or below 0 is the
        // general path's: here it is out of range.)
        u32 column = (u32)VM_Truncate32(index);
        VMArrayRow* r;
        if (VM_LIKELY(column < (u32)ARRAY_ROW_STRIDE)) {
            r = m_row0[slot];
            if (VM_UNLIKELY(r == nullptr)) return nullptr;
        } else {
            // A row after the first (an index of 0 or more).
            VMArray* a = m_arrays[slot];
            u32 row = column / (u32)ARRAY_ROW_STRIDE;
            if (VM_UNLIKELY((s32)column < 0 || row >= (u32)a->rowCount)) return nullptr;
            column -= row * (u32)ARRAY_ROW_STRIDE;
            r = &a->rows[row];
        }
        if (VM_LIKELY(column < (u32)r->length)) return &r->items[column];
        if (!write || column >= (u32)r->capacity) return nullptr;
        r->length = (s32)column + 1;
        return &r->items[column];
    }

    // The same at row i and column j of rows of the stride (the element
    // number i * ARRAY_ROW_STRIDE + j, a column within a row; the last row
    // ends where the element numbers do).
    __attribute__((always_inline)) VMValue* Item2(u32 slot, double i, double j, bool write)
    {
        if (write && !((m_writable >> slot) & 1)) return nullptr;
        u32 row = (u32)VM_Truncate32(i), column = (u32)VM_Truncate32(j);
        VMArray* a = m_arrays[slot];
        if (VM_UNLIKELY(column >= (u32)ARRAY_ROW_STRIDE || row >= (u32)a->rowCount)) return nullptr;
        if (VM_UNLIKELY(row >= (u32)ARRAY_ROW_LIMIT) && !Array_ElementFits(row, column)) return nullptr;
        VMArrayRow* r = &a->rows[row];
        if (VM_LIKELY(column < (u32)r->length)) return &r->items[column];
        if (!write || column >= (u32)r->capacity) return nullptr;
        r->length = (s32)column + 1;
        return &r->items[column];
    }

    // Store where the element is in an array found in a slot of the run's
    // registers (of one dimension, or of two by rows of the stride), and
    // not the one the expression read.
    __attribute__((always_inline)) bool StoreItem(VMExecState* s, const VMPlanExprElement& el, int zRead,
                                                  const double* reg, double value)
    {
        u32 slot = (u32)el.array.slot;
        VMValue* item;
        if (VM_LIKELY(zRead == 0 && slot < (u32)VM_PLAN_SLOT_LOCALS && ((m_found >> slot) & 1)) &&
            VM_LIKELY((item = !el.twoD                       ? Item1(slot, reg[el.i], true)
                              : el.k == ARRAY_ROW_STRIDE ? Item2(slot, reg[el.i], reg[el.j], true)
                                                         : nullptr) != nullptr &&
                      VM_IsPlain(*item))) {
            item->real = value;
            item->flags = 0;
            item->kind = VALUE_REAL;
            return true;
        }
        return Store(s, el, zRead, reg, value);
    }

    // The first row of the array found in slot, a slot of the run's
    // registers whose array is found (null: none, or longer than the
    // stride); its items are those at indexes below its length.
    __attribute__((always_inline)) VMArrayRow* Row0(u32 slot) const { return m_row0[slot]; }

    // The slots of the run's registers whose arrays are not found.
    __attribute__((always_inline)) u64 Unfound() const { return m_unfound; }

    // Finds the arrays of e's elements whose slots are in missing; false when
    // one holds no array claimed (the ordinary path takes the expression).
    __attribute__((noinline)) bool FindAll(VMExecState* s, const VMPlanExpr* e, u64 missing)
    {
        for (int j = 0; j <= e->elementCount; ++j) {
            const VMPlanExprElement& el = j < e->elementCount ? e->elements[j] : e->zAt;
            if (j == e->elementCount && !e->zElement) break;
            u32 slot = (u32)el.array.slot;
            if (slot >= (u32)VM_PLAN_SLOT_LOCALS || !((missing >> slot) & 1)) continue;
            if (!Find(s, el.array)) return false;
            missing &= ~(1ull << slot);
        }
        return true;
    }

    // The element the expression read and stores into (Keep), when its
    // holder may write it in place; null otherwise.
    __attribute__((always_inline)) VMValue* Kept() const { return m_zWritable ? m_zItem : nullptr; }

    // Keeps item, read from the array found in slot, as the element the
    // expression stores into.
    __attribute__((always_inline)) void Keep(VMValue* item, u32 slot)
    {
        m_zItem = item;
        m_zWritable = (m_writable >> slot) & 1;
    }

private:
    // The item of el's array at its indexes, when its local holds a claimed
    // array (found once a run) with a row there: an item in use, or for a
    // write (which the local may make in place) one the row's block holds,
    // the row then grown to it. False for anything else, which the general
    // path takes (VM_PlanElement).
    __attribute__((always_inline)) bool Item(VMExecState* s, const VMPlanExprElement& el, const double* reg,
                                             bool write, VMValue** item)
    {
        u32 slot = (u32)el.array.slot;
        if (VM_UNLIKELY(slot >= (u32)VM_PLAN_SLOT_LOCALS)) return false;
        if (VM_UNLIKELY(!((m_found >> slot) & 1)) && !Find(s, el.array)) return false;
        VMValue* found = !el.twoD                     ? Item1(slot, reg[el.i], write)
                         : el.k == ARRAY_ROW_STRIDE ? Item2(slot, reg[el.i], reg[el.j], write)
                                                    : nullptr;
        if (VM_UNLIKELY(found == nullptr)) return false;
        *item = found;
        return true;
    }

    // Reading and Store where Item does not take the element.
    __attribute__((noinline)) VMValue* ReadingGeneral(VMExecState* s, const VMPlanExprElement& el, const double* reg,
                                                      bool zRead)
    {
        VariableNode* node;
        VMArrayRow* row;
        VMValue* item = VM_ExprElement(s, el, reg, false, &node, &row);
        if (item == nullptr || item->kind != VALUE_REAL) return nullptr;
        VMArray* held = node->value.arr;
        Array_ClaimIfOwnerless(held, &node->value);
        if (zRead) {
            m_zItem = item;
            m_zWritable = held->refCount == 1 || Array_IsOwner(held, &node->value);
        }
        return item;
    }

    __attribute__((noinline)) static bool StoreGeneral(VMExecState* s, const VMPlanExprElement& el, const double* reg,
                                                       double value)
    {
        VariableNode* node;
        VMArrayRow* row;
        VMValue* item = VM_ExprElement(s, el, reg, true, &node, &row);
        if (item == nullptr) return false;
        VM_PutElement(&node->value, row, item, VM_Real(value));
        return true;
    }

    __attribute__((noinline)) bool Find(VMExecState* s, const VMPlanVar& v)
    {
        VariableNode* n = s->localSlots[v.slot];
        if (n == nullptr) n = VM_FindLocal(s, v);
        if (n == nullptr || n->value.Kind() != VALUE_ARRAY) return false;
        VMArray* a = n->value.arr;
        if (a == nullptr || a->ownerMark == 0) return false;
        m_arrays[v.slot] = a;
        // (A first row longer than a row's stride, which a built-in may
        // make, is left to the general path.)
        m_row0[v.slot] = a->rowCount > 0 && a->rows[0].capacity <= ARRAY_ROW_STRIDE ? a->rows : nullptr;
        m_found |= 1ull << v.slot;
        m_unfound = ~m_found;
        if (a->refCount == 1 || Array_IsOwner(a, &n->value)) m_writable |= 1ull << v.slot;
        return true;
    }

    u64 m_found = 0;     // the slots whose arrays are found
    u64 m_unfound = ~0ull;  // and the others
    u64 m_writable = 0;  // and whose locals may write them in place: the arrays' owners or only holders
    VMArray* m_arrays[VM_PLAN_SLOT_LOCALS];
    VMArrayRow* m_row0[VM_PLAN_SLOT_LOCALS];  // each array's first row (null: none)
    VMValue* m_zItem = nullptr;  // the element read that the expression stores into
    bool m_zWritable = false;    // and whether its holder may write it in place
};

// The read of an element of two dimensions by rows of the stride from an
// array found before (RunArrays), as the label x_item2 of the function that
// runs an expression's operations (VM_EXPR_OP_HANDLERS): a real in use,
// anything else at general.
#define VM_ITEM2_HANDLER(table, reg, o, arrays, general)                                  \
    x_item2 : {                                                                           \
        VMValue* item_ = arrays.Item2(o->slot, reg[o->a], reg[o->op], false);             \
        if (VM_UNLIKELY(item_ == nullptr || item_->kind != VALUE_REAL)) goto general;     \
        reg[o->dst] = item_->real;                                                        \
        if (o->b) arrays.Keep(item_, o->slot);                                            \
        VM_EXPR_OP_NEXT(table, o);                                                        \
    }

// After a branch of x (a step or an expression): at its target when taken,
// else at what follows it.
template <class T>
__attribute__((always_inline)) inline void GoOn(const T* x, bool taken, u32* pos, const VMPlanStep** step)
{
    *pos = taken ? x->taken : x->next;
    *step = taken ? x->takenStep : x->nextStep;
}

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

// Whether a loop's limit may change in its passes: it is the counter or
// the local the body stores into.
inline bool VM_LoopLimitMoves(const VMPlanExpr* e)
{
    return !e->limitConstant && (e->limit == e->counter || (!e->zElement && e->limit == e->zReg));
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

namespace {

// The passes of a loop of VM_RunLoop, its leaves read into reg: WhileBelow
// when its test is counter < limit, going round while true, and the limit
// neither the counter nor a local the body stores into.
template <bool WhileBelow>
VMExprEnd RunPasses(VMExecState* s, const VMPlanExpr* e, double* reg)
{
    VM_EXPR_OP_TABLE(kOps, x_element, x_item, x_item, x_item2, aside, aside);  // (no end of a run's)
    RunArrays arrays;
    bool stored = false;  // z (a local) is to be written back, as the counter is from the first pass on
    VMExprEnd end = VM_EXPR_BODY;
    // The operations of a pass: the reads of its elements, as operations of
    // their own when the locals holding their arrays are found, then the
    // expression's.
    VMPlanExprOp passOps[VM_PLAN_EXPR_ELEMENTS + VM_PLAN_EXPR_OPS + 1];
    const VMPlanExprOp* ops = e->ops;
    bool readsElements = e->elementCount != 0;
    if (readsElements) {
        u64 slots = 0;
        for (int j = 0; j < e->elementCount; ++j)
            if ((u32)e->elements[j].array.slot < (u32)VM_PLAN_SLOT_LOCALS) slots |= 1ull << e->elements[j].array.slot;
        if (arrays.FindAll(s, e, slots)) {
            for (int j = 0; j < e->elementCount; ++j) {
                const VMPlanExprElement& el = e->elements[j];
                bool inRun = (u32)el.array.slot < (u32)VM_PLAN_SLOT_LOCALS;
                passOps[j] = VMPlanExprOp{VMPlan_ElementCode(el, inRun), el.j,
                                          (u8)(VM_PLAN_EXPR_ELEMENT_BASE + j), el.i, (u8)(j + 1 == e->zRead), el.twoD,
                                          0, j, (u8)(inRun ? el.array.slot : 0xFF)};
            }
            std::memcpy((void*)&passOps[e->elementCount], (const void*)e->ops, sizeof(VMPlanExprOp) * (e->opCount + 1));
            ops = passOps;
            readsElements = false;
        }
    }
    const VMPlanExprOp* o = ops;
    // The element stored into at each pass, when it is not one the pass
    // read and its array, held in a slot of the run's registers, is found:
    // its slot (else VM_PLAN_SLOT_LOCALS).
    u32 zSlot = VM_PLAN_SLOT_LOCALS;
    if (e->zElement && e->zRead == 0 && (u32)e->zAt.array.slot < (u32)VM_PLAN_SLOT_LOCALS &&
        (!e->zAt.twoD || e->zAt.k == ARRAY_ROW_STRIDE) && arrays.FindAll(s, e, 1ull << e->zAt.array.slot))
        zSlot = (u32)e->zAt.array.slot;
    const u8 zi = e->zAt.i, zj = e->zAt.j, zTwoD = e->zAt.twoD;
    const bool zIsCounter = !e->zElement && e->zReg == e->counter;
    VariableNode* nz = e->zElement ? nullptr : s->localSlots[e->z.slot];
    if (!e->zElement && e->zReg == VM_PLAN_LOOP_OUT) {
        if (VM_UNLIKELY(nz == nullptr)) nz = VM_FindLocal(s, e->z);
        if (VM_UNLIKELY(nz == nullptr || !VM_IsPlain(nz->value))) return VM_EXPR_ASIDE;
    }
    double count = reg[e->counter];  // the counter (as in its register)
    // The test's terms, read once (the limit again at each pass when the
    // body stores into it or it is the counter).
    const double countStep = e->countStep, eps = g_Code.epsilon, belowEps = -eps;
    const u32 testOp = e->testOp;
    const bool again = e->again != 0, zElement = e->zElement != 0;
    const bool limitMoves = !WhileBelow && VM_LoopLimitMoves(e);
    const double limit = e->limitConstant ? e->limitK : reg[e->limit];
    const u8 counter = e->counter, limitReg = e->limit;
    goto count;
    VM_EXPR_OP_HANDLERS(kOps, reg, o, aside);
x_end:
    if (zElement) {
        // An element is stored at each pass (a store the ordinary path must
        // take goes on at the expression, this pass's left undone).
        double v = reg[e->result];
        VMValue* item;
        if (VM_LIKELY(zSlot < (u32)VM_PLAN_SLOT_LOCALS) &&
            VM_LIKELY((item = zTwoD ? arrays.Item2(zSlot, reg[zi], reg[zj], true) : arrays.Item1(zSlot, reg[zi], true)) !=
                      nullptr) &&
            VM_LIKELY(VM_IsPlain(*item))) {
            item->real = v;
            item->flags = 0;
            item->kind = VALUE_REAL;
            goto count;
        }
        if (VM_UNLIKELY(!arrays.Store(s, e->zAt, e->zRead, reg, v))) goto aside;
        goto count;
    }
    // (The last operation stored into z's register.)
    stored = true;
    if (VM_UNLIKELY(zIsCounter)) count = reg[e->counter];
count: {
    // The counter's step and its test.
    double x = count + countStep;
    count = x;
    reg[counter] = x;
    double d = x - (VM_UNLIKELY(limitMoves) ? reg[limitReg] : limit);
    if (WhileBelow ? !(d < belowEps) : VM_Decide(testOp, d, eps) != again) {
        end = VM_EXPR_EXIT;
        goto aside;
    }
    if (VM_UNLIKELY(VM_AttentionWanted())) goto aside;
    // Elements are read again at each pass (a store may change them).
    if (VM_UNLIKELY(readsElements) &&
        VM_UNLIKELY(!arrays.Read(s, e->elements, e->elementCount, e->zRead, reg, VM_PLAN_EXPR_ELEMENT_BASE)))
        goto aside;
    o = ops;
    goto* kOps[o->code];
}
    VM_ITEM2_HANDLER(kOps, reg, o, arrays, x_element);
x_item: {
    VMValue* item = arrays.Item1(o->slot, reg[o->a], false);
    if (VM_UNLIKELY(item == nullptr || item->kind != VALUE_REAL)) goto x_element;
    reg[o->dst] = item->real;
    if (o->b) arrays.Keep(item, o->slot);
    VM_EXPR_OP_NEXT(kOps, o);
}
x_element: {
    VMValue* item = arrays.Reading(s, e->elements[o->whole], reg, o->b != 0);
    if (VM_UNLIKELY(item == nullptr)) goto aside;
    reg[o->dst] = item->real;
    VM_EXPR_OP_NEXT(kOps, o);
}
aside:
    // (An expression that steps aside in a pass goes on as VM_EXPR_BODY.)
    VM_PutReal(s->localSlots[e->leaves[e->counter].slot], reg[e->counter]);
    if (stored) VM_PutReal(nz, reg[e->zReg]);
    return end;
}

}  // namespace

VMExprEnd VM_RunLoop(VMExecState* s, const VMPlanExpr* e)
{
    double reg[VM_PLAN_LOOP_REGISTERS];
    if (!VM_ReadLeaves(s, e, e->loopLeafCount, reg)) return VM_EXPR_ASIDE;
    if (OneOpLoop one = OneOpLoopOf(e)) return one(s, e, reg);
    if (e->testOp == VMOP_SET_LT && e->again && !VM_LoopLimitMoves(e)) return RunPasses<true>(s, e, reg);
    return RunPasses<false>(s, e, reg);
}

VMStepsEnd VM_RunSteps(VMExecState* s, const VMPlanStep* step, u32 pos)
{
    VM_EXPR_OP_TABLE(kOps, x_element, x_item, x_item_keep, x_item2, x_store_local, x_store_kept);
    // The registers of the locals in the first slots (VMPlan.h), and
    // unknown: all but the locals whose registers hold their values, reals
    // (the run has read or stored them; nothing else writes them until it
    // ends).
    double reg[VM_PLAN_SLOT_REGISTERS];
    u64 unknown = ~0ull;
    RunArrays arrays;
    const VMPlanExpr* e;
    const VMPlanSlotExpr* f;  // e's form in the run's registers, or null
    const VMPlanExprOp* o;
    // The local of slot (one a step just stored) holds the real v.
    auto hold = [&unknown, &reg](s32 slot, double v) {
        if ((u32)slot < (u32)VM_PLAN_SLOT_LOCALS) {
            reg[slot] = v;
            unknown &= ~(1ull << slot);
        }
    };
    goto run;
next:
    if (VM_UNLIKELY(step == nullptr || VM_AttentionWanted())) return {step, pos, 0};
run:
    if (VM_LIKELY(step->entry == PLAN_EXPR)) {
        // Nothing is written until the end: anything the expression does not
        // take sends it back to the step's own kind.
        e = step->exprAt;
        f = e->slotted;
        if (VM_LIKELY(f != nullptr)) {
            if (u64 missing = f->leafSlots & unknown; VM_UNLIKELY(missing != 0)) {
                VariableNode* const* slots = s->localSlots;
                for (int j = 0; j < e->leafCount; ++j) {
                    const VMPlanVar& leaf = e->leaves[j];
                    if (!((missing >> leaf.slot) & 1)) continue;
                    VariableNode* n = slots[leaf.slot];
                    if (VM_UNLIKELY(n == nullptr)) n = VM_FindLocal(s, leaf);
                    if (VM_UNLIKELY(n == nullptr || n->value.kind != VALUE_REAL)) goto aside;
                    reg[leaf.slot] = n->value.real;
                }
                unknown &= ~missing;
            }
            if (u64 missing = f->arraySlots & arrays.Unfound(); VM_UNLIKELY(missing != 0))
                if (!arrays.FindAll(s, e, missing)) goto aside;
            o = f->ops;  // (its elements read first)
        } else {
            // Leaves past the registers of locals: the expression's own
            // registers, over theirs.
            unknown = ~0ull;
            if (VM_UNLIKELY(!VM_ReadLeaves(s, e, e->leafCount, reg))) goto aside;
            if (e->elementCount != 0 &&
                VM_UNLIKELY(!arrays.Read(s, e->elements, e->elementCount, e->zRead, reg, VM_PLAN_EXPR_ELEMENT_BASE)))
                goto aside;
            o = e->ops;
        }
        goto* kOps[o->code];
    }
    switch (step->entry) {
    case PLAN_CONST_STORE: {
        // (A loop's counter set back to its start.)
        u32 z = (u32)step->z.slot;
        if (VM_UNLIKELY(step->z.slot < 0)) return {step, pos, 0};
        VariableNode* n = s->localSlots[z];
        if (VM_UNLIKELY(n == nullptr)) n = VM_FindLocal(s, step->z);
        if (VM_UNLIKELY(n == nullptr || !VM_IsPlain(n->value))) return {step, pos, 0};
        VM_PutReal(n, step->k);
        if (z < (u32)VM_PLAN_SLOT_LOCALS) {
            reg[z] = step->k;
            unknown &= ~(1ull << z);
        }
        pos = step->next;
        step = step->nextStep;
        goto next;
    }
    case PLAN_LOCAL_ARITH_STORE:
        if (VM_UNLIKELY(!VM_LocalArithStore(s, step))) return {step, pos, 0};
        hold(step->z.slot, s->localSlots[step->z.slot]->value.real);
        pos = step->next;
        step = step->nextStep;
        goto next;
    case PLAN_LOCAL_ADD_K: {
        double x;
        if (VM_UNLIKELY(!VM_LocalAddK(s, step, &x))) return {step, pos, 0};
        hold(step->x.slot, x);
        pos = step->next;
        step = step->nextStep;
        goto next;
    }
    case PLAN_LOCAL_ADD_K_JUMP:
    case PLAN_LOCAL_COMPARE_JUMP: {
        double x;
        if (step->entry == PLAN_LOCAL_ADD_K_JUMP) {
            // The counter's step, then (attention looked at in between) the
            // test of it that follows.
            if (VM_UNLIKELY(!VM_LocalAddK(s, step, &x))) return {step, pos, 0};
            hold(step->x.slot, x);
            pos = step->next;
            step = step->nextStep;
            if (VM_UNLIKELY(VM_AttentionWanted())) return {step, pos, 0};
        } else {
            VariableNode* nx = s->localSlots[step->x.slot];
            if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL)) return {step, pos, 0};
            x = nx->value.real;
        }
        double d;
        if (VM_UNLIKELY(!VM_LocalTestDifference(s, step, x, &d))) return {step, pos, 0};
        GoOn(step, VM_Decide(step->op, d, g_Code.epsilon) == (step->flag != 0), &pos, &step);
        goto next;
    }
    default:
        return {step, pos, 0};
    }
    VM_EXPR_OP_HANDLERS(kOps, reg, o, aside);
x_element: {
    // (In the registers of the run.) An element of the first row of an
    // array found before here, anything else through Reading.
    VMValue* item;
    if (VMArrayRow* r = arrays.FirstRow(o->slot); VM_LIKELY(r != nullptr && !o->constantB)) {
        u32 column = (u32)VM_Truncate32(reg[o->a]);
        if (VM_LIKELY(column < (u32)ARRAY_ROW_STRIDE && (s32)column < r->length) &&
            VM_LIKELY((item = &r->items[column])->kind == VALUE_REAL)) {
            reg[o->dst] = item->real;
            if (o->b) arrays.Keep(item, o->slot);
            VM_EXPR_OP_NEXT(kOps, o);
        }
    }
    item = arrays.Reading(s, f->elements[o->whole], reg, o->b != 0);
    if (VM_UNLIKELY(item == nullptr)) goto aside;
    reg[o->dst] = item->real;
    VM_EXPR_OP_NEXT(kOps, o);
}
    // An element of one dimension of an array found at the expression's
    // start: in its first row, anything else through x_element; kept when
    // the expression stores into it.
#define VM_RUN_ITEM(keep)                                                                   \
    {                                                                                       \
        VMValue* item;                                                                      \
        VMArrayRow* r = arrays.Row0(o->slot);                                               \
        u32 column = (u32)VM_Truncate32(reg[o->a]);                                         \
        if (VM_UNLIKELY(r == nullptr || column >= (u32)r->length) ||                        \
            VM_UNLIKELY((item = &r->items[column])->kind != VALUE_REAL))                    \
            goto x_element;                                                                 \
        reg[o->dst] = item->real;                                                           \
        if (keep) arrays.Keep(item, o->slot);                                               \
        VM_EXPR_OP_NEXT(kOps, o);                                                           \
    }
x_item:
    VM_RUN_ITEM(false)
x_item_keep:
    VM_RUN_ITEM(true)
#undef VM_RUN_ITEM
    VM_ITEM2_HANDLER(kOps, reg, o, arrays, x_element);
x_store_kept: {
    // The value into the element the expression read: in place where its
    // read left it, when the array's holder may write it there.
    VMValue* item = arrays.Kept();
    if (VM_UNLIKELY(item == nullptr)) goto aside;
    item->real = reg[o->a];
    item->flags = 0;
    item->kind = VALUE_REAL;
    pos = e->next;
    step = e->nextStep;
    goto next;
}
x_store_local: {
    // The value into a local of the run's registers.
    double v = reg[o->a];
    u32 z = o->dst;
    VariableNode* nz = s->localSlots[z];
    if (VM_UNLIKELY((unknown >> z) & 1)) {
        if (VM_UNLIKELY(nz == nullptr)) nz = VM_FindLocal(s, e->z);
        if (VM_UNLIKELY(nz == nullptr || !VM_IsPlain(nz->value))) goto aside;
        unknown &= ~(1ull << z);
    }
    VM_PutReal(nz, v);
    reg[z] = v;
    pos = e->next;
    step = e->nextStep;
    goto next;
}
x_end: {
    if (e->jump != 0) {
        const VMPlanExprOp& c = f != nullptr ? f->compare : e->compare;
        double d = reg[c.a] - (c.constantB ? c.k : reg[c.b]);
        GoOn(e, VM_Decide(c.op, d, g_Code.epsilon) == (e->jump == 1), &pos, &step);
        goto next;
    }
    double v = reg[f != nullptr ? f->result : e->result];
    if (e->zElement) {
        if (VM_UNLIKELY(!arrays.StoreItem(s, f != nullptr ? f->zAt : e->zAt, e->zRead, reg, v))) goto aside;
    } else if (u32 z = (u32)e->z.slot; VM_LIKELY(f != nullptr && z < (u32)VM_PLAN_SLOT_LOCALS && !((unknown >> z) & 1))) {
        // A local the run holds in its register.
        VM_PutReal(s->localSlots[z], v);
        reg[z] = v;
    } else {
        VariableNode* nz = s->localSlots[z];
        if (VM_UNLIKELY(nz == nullptr)) nz = VM_FindLocal(s, e->z);
        if (VM_UNLIKELY(nz == nullptr || !VM_IsPlain(nz->value))) goto aside;
        VM_PutReal(nz, v);
        if (f != nullptr && z < (u32)VM_PLAN_SLOT_LOCALS) {
            reg[z] = v;
            unknown &= ~(1ull << z);
        }
    }
    pos = e->next;
    step = e->nextStep;
    goto next;
}
aside:
    return {step, pos, 1};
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
