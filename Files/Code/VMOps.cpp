// The instructions' general paths: operands, arithmetic, comparisons,
// conversions, negation, variables and constants, and the stack entries'
// helpers. The dispatch loop (VM.cpp) takes the common cases inline and
// hands the rest over here.
#include "Code/VMOps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/StringTable.h"
#include "Code/VM_Internal.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"

namespace {

// The least block a text being appended to grows into.
constexpr int kTextStartBytes = 32;

// ---- Operands ----------------------------------------------------------------

// Unpacked operand types: VMT_DOUBLE, VMT_FLOAT (conversions only),
// VMT_INT32, VMT_INT64, VMT_BOOL, VMT_STRING, VMT_NONE (undefined, in
// comparisons).
struct Operand {
    u32 type;
    bool variable;
    union {
        double d;
        float f;
        s32 i;
        s64 l;
        char* s;
    };
};

enum UnpackMode { UNPACK_ARITH, UNPACK_SET, UNPACK_CONV };

const char* const kBadType = "bad type";

// Reads the entry of type t at p; null on success, else the message (kBadType
// for a type the handler does not take).
const char* Unpack(const u8* p, u32 t, Operand& o, UnpackMode mode, bool mulWording = false)
{
    o.variable = false;
    switch (t) {
    case VMT_DOUBLE:
        o.type = VMT_DOUBLE;
        o.d = VM_Load<double>(p);
        return nullptr;
    case VMT_FLOAT:
        if (mode == UNPACK_CONV) {
            o.type = VMT_FLOAT;
            o.f = VM_Load<float>(p);
        } else {
            o.type = VMT_DOUBLE;
            o.d = VM_Load<float>(p);
        }
        return nullptr;
    case VMT_INT32:
        o.type = VMT_INT32;
        o.i = VM_Load<s32>(p);
        return nullptr;
    case VMT_INT64:
        o.type = VMT_INT64;
        o.l = VM_Load<s64>(p);
        return nullptr;
    case VMT_BOOL:
        o.type = VMT_BOOL;
        o.i = VM_Load<s32>(p);
        return nullptr;
    case VMT_STRING:
        o.type = VMT_STRING;
        o.s = VM_Load<char*>(p);
        return nullptr;
    case VMT_VARIABLE: {
        VMValue v = VM_LoadValue(p);
        o.variable = true;
        switch (v.Kind()) {
        case VALUE_REAL:
            o.type = VMT_DOUBLE;
            o.d = v.real;
            return nullptr;
        case VALUE_STRING:
            o.type = VMT_STRING;
            o.s = v.str;
            return nullptr;
        case VALUE_ARRAY:
            return "illegal array use";
        case VALUE_INT64:
            o.type = VMT_INT64;
            o.l = v.v64;
            return nullptr;
        case VALUE_INT32:
            o.type = VMT_INT32;
            o.i = v.v32;
            return nullptr;
        case VALUE_UNDEFINED:
            if (mode == UNPACK_SET) {
                o.type = VMT_NONE;
                o.l = 0;
                return nullptr;
            }
            if (mode == UNPACK_CONV) {
                o.type = VMT_BOOL;
                o.i = v.bits != 0 ? 1 : 0;
                return nullptr;
            }
            return "undefined value";
        case VALUE_PTR:
            if (mode == UNPACK_SET) {
                o.type = VMT_INT64;
                o.l = v.v64;
                return nullptr;
            }
            return "illegal pointer use";
        default:
            return mulWording ? "Variable is malformed" : "Malformed variable";
        }
    }
    default:
        return kBadType;
    }
}

inline double AsDouble(const Operand& o)
{
    switch (o.type) {
    case VMT_DOUBLE:
        return o.d;
    case VMT_INT64:
        return (double)o.l;
    default:
        return (double)o.i;
    }
}

inline s64 AsInt64(const Operand& o)
{
    switch (o.type) {
    case VMT_DOUBLE:
        return VM_Trunc64(o.d);
    case VMT_INT64:
        return o.l;
    default:
        return o.i;
    }
}

inline bool IsNumeric(u32 t)
{
    return t == VMT_DOUBLE || t == VMT_INT32 || t == VMT_INT64;
}

inline u32 ResultType(const Operand& a, const Operand& b)
{
    if (a.type == VMT_DOUBLE || b.type == VMT_DOUBLE) return VMT_DOUBLE;
    if (a.type == VMT_INT64 || b.type == VMT_INT64) return VMT_INT64;
    return VMT_INT32;
}

// Pushes a computed result: a variable when asVariable, else a raw entry.
u8* PushResult(u8* sp, const Operand& r, bool asVariable)
{
    if (asVariable) {
        VMValue v{};
        switch (r.type) {
        case VMT_DOUBLE:
            v.real = r.d;
            break;
        case VMT_INT32:
            v.v32 = r.i;
            v.kind = VALUE_INT32;
            break;
        case VMT_INT64:
            v.v64 = r.l;
            v.kind = VALUE_INT64;
            break;
        case VMT_STRING:
            v.str = r.s;
            v.kind = VALUE_STRING;
            break;
        case VMT_BOOL:
            v.real = r.i != 0 ? 1.0 : 0.0;
            break;
        default:
            break;
        }
        return VM_PushValue(sp, v);
    }
    switch (r.type) {
    case VMT_DOUBLE:
        sp -= 8;
        VM_Store(sp, r.d);
        break;
    case VMT_FLOAT:
        sp -= 4;
        VM_Store(sp, r.f);
        break;
    case VMT_INT64:
        sp -= 8;
        VM_Store(sp, r.l);
        break;
    case VMT_STRING:
        sp -= 8;
        VM_Store(sp, r.s);
        break;
    default:
        sp -= 4;
        VM_Store(sp, r.i);
        break;
    }
    return sp;
}

char* NewText(const char* a, size_t na, const char* b, size_t nb)
{
    char* t = (char*)MEM_ALLOC_RAW(na + nb + 1);
    if (t == nullptr) return nullptr;
    if (na) std::memcpy(t, a, na);
    if (nb) std::memcpy(t + na, b, nb);
    t[na + nb] = 0;
    return t;
}

const char* const kOpName[] = {"", "", "", "", "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                               "DoAnd", "DoOr", "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr"};

void ReportExecError(VMExecState* s, u32 slot)
{
    if (slot == VMOP_SUB) VMError(s, "DoSub:: Execution Error");
    else VMError(s, "%s :: Execution Error", kOpName[slot]);
}

// A text operator's result that no block can hold.
void ReportTextMemory(VMExecState* s, u32 slot, u64 length)
{
    VMError(s, "%s :: Execution Error - no memory for a text of %llu characters", kOpName[slot],
            (unsigned long long)length);
}

void ReportStringError(VMExecState* s, u32 slot)
{
    VMError(s, "%s :: Execution Engine - Cannot operate on string type", kOpName[slot]);
}

// Arithmetic, bitwise and shift operations on unpacked operands (a below, b
// on top). False when an error was reported.
bool Compute(VMExecState* s, u32 slot, const Operand& a, const Operand& b, Operand& r)
{
    if (a.type == VMT_STRING || b.type == VMT_STRING) {
        if (slot == VMOP_ADD) {
            if (a.type == VMT_STRING && b.type == VMT_STRING) {
                size_t na = a.s != nullptr ? std::strlen(a.s) : 0;
                size_t nb = b.s != nullptr ? std::strlen(b.s) : 0;
                r.type = VMT_STRING;
                r.s = na + nb < kMaxTextBytes ? NewText(a.s, na, b.s, nb) : nullptr;
                if (r.s != nullptr) return true;
                ReportTextMemory(s, slot, na + nb);
                return false;
            }
            ReportExecError(s, slot);
            return false;
        }
        if (slot == VMOP_MUL) {
            if (b.type == VMT_STRING && (a.type == VMT_DOUBLE || a.type == VMT_INT32)) {
                s64 count = a.type == VMT_DOUBLE ? VM_Trunc64(a.d) : a.i;
                size_t n = b.s != nullptr ? std::strlen(b.s) : 0;
                if (count < 1 || n == 0) count = 0;
                if (count > 0 && (u64)count * n > kMaxTextBytes) count = (s64)(kMaxTextBytes / n);
                char* t = (char*)MEM_ALLOC_RAW(count * n + 1);
                if (t == nullptr) {
                    ReportTextMemory(s, slot, (u64)count * n);
                    return false;
                }
                for (s64 i = 0; i < count; ++i) std::memcpy(t + i * n, b.s, n);
                t[count * n] = 0;
                r.type = VMT_STRING;
                r.s = t;
                return true;
            }
            ReportExecError(s, slot);
            return false;
        }
        ReportStringError(s, slot);
        return false;
    }
    if (a.type == VMT_BOOL || b.type == VMT_BOOL) {
        if (a.type == VMT_BOOL && b.type == VMT_BOOL && (slot == VMOP_AND || slot == VMOP_OR || slot == VMOP_XOR)) {
            r.type = VMT_BOOL;
            if (slot == VMOP_AND) r.i = a.i == 1 && b.i == 1;
            else if (slot == VMOP_OR) r.i = a.i == 1 || b.i == 1;
            else r.i = (a.i != 0) != (b.i != 0);
            return true;
        }
        ReportExecError(s, slot);
        return false;
    }
    if (!IsNumeric(a.type) || !IsNumeric(b.type)) {
        ReportExecError(s, slot);
        return false;
    }
    u32 rt = ResultType(a, b);
    r.type = rt;
    switch (slot) {
    case VMOP_ADD:
    case VMOP_SUB:
    case VMOP_MUL:
        if (rt == VMT_DOUBLE) {
            double x = AsDouble(a), y = AsDouble(b);
            r.d = slot == VMOP_ADD ? x + y : slot == VMOP_SUB ? x - y : x * y;
        } else {
            u64 x = (u64)AsInt64(a), y = (u64)AsInt64(b);
            u64 z = slot == VMOP_ADD ? x + y : slot == VMOP_SUB ? x - y : x * y;
            if (rt == VMT_INT64) r.l = (s64)z;
            else r.i = (s32)(u32)z;
        }
        return true;
    case VMOP_DIV: {
        if (b.type == VMT_DOUBLE ? std::fabs(b.d) < 1e-10 : AsInt64(b) == 0) {
            VMError(s, "DoDiv :: Divide by zero");
            return false;
        }
        if (rt == VMT_DOUBLE) {
            r.d = AsDouble(a) / AsDouble(b);
        } else {
            s64 x = AsInt64(a), y = AsInt64(b);
            s64 q = y == -1 ? (s64)(0 - (u64)x) : x / y;
            if (rt == VMT_INT64) r.l = q;
            else r.i = (s32)(u32)(u64)q;
        }
        return true;
    }
    case VMOP_REM: {
        s64 x = AsInt64(a), y = AsInt64(b);
        if (y == 0) {
            VMError(s, "DoRem :: Divide by zero");
            return false;
        }
        s64 q = y == -1 ? (s64)(0 - (u64)x) : x / y;
        if (rt == VMT_DOUBLE) r.d = (double)q;
        else if (rt == VMT_INT64) r.l = q;
        else r.i = (s32)(u32)(u64)q;
        return true;
    }
    case VMOP_MOD:
        if (rt == VMT_DOUBLE) {
            double y = AsDouble(b);
            if (std::fabs(y) < 1e-10) {
                VMError(s, "DoMod :: Divide by zero");
                return false;
            }
            r.d = std::fmod(AsDouble(a), y);
        } else {
            s64 x = AsInt64(a), y = AsInt64(b);
            if (y == 0) {
                VMError(s, "DoMod :: Divide by zero");
                return false;
            }
            s64 m = y == -1 ? 0 : x % y;
            if (rt == VMT_INT64) r.l = m;
            else r.i = (s32)m;
        }
        return true;
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR: {
        s64 x = AsInt64(a), y = AsInt64(b);
        s64 z = slot == VMOP_AND ? (x & y) : slot == VMOP_OR ? (x | y) : (x ^ y);
        if (rt == VMT_DOUBLE) r.d = (double)z;
        else if (rt == VMT_INT64) r.l = z;
        else r.i = (s32)z;
        return true;
    }
    case VMOP_SHL:
    case VMOP_SHR: {
        s64 x = AsInt64(a), c = AsInt64(b);
        s64 z;
        if (a.type == VMT_INT32) {
            int n = (int)(c & 31);
            s32 v = (s32)x;
            z = slot == VMOP_SHL ? (s32)((u32)v << n) : (v >> n);
        } else {
            int n = (int)(c & 63);
            z = slot == VMOP_SHL ? (s64)((u64)x << n) : (x >> n);
        }
        if (rt == VMT_DOUBLE) r.d = (double)z;
        else if (rt == VMT_INT64) r.l = z;
        else r.i = (s32)z;
        return true;
    }
    default:
        ReportExecError(s, slot);
        return false;
    }
}

inline void FreeOperandText(const Operand& o)
{
    if (o.type == VMT_STRING) MEM_FREE(o.s);
}

// ---- Comparisons ---------------------------------------------------------------

inline bool DecideInt(u32 slot, int c)
{
    switch (slot) {
    case VMOP_SET_LT:
        return c < 0;
    case VMOP_SET_LE:
        return c <= 0;
    case VMOP_SET_EQ:
        return c == 0;
    case VMOP_SET_NE:
        return c != 0;
    case VMOP_SET_GE:
        return c >= 0;
    default:
        return c > 0;
    }
}

// ---- Conversions -----------------------------------------------------------------

char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* FormatText(const char* format, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = 0;
    return MEM_STRDUP(buffer);
}

// ---- Variables ---------------------------------------------------------------------

struct VariableRef {
    int id;
    int target;
    int index;
};

// Decodes a variable reference, popping the index and the target the word
// takes from the stack.
inline u8* DecodeRef(u32 word, u32 ref, u8* sp, VariableRef& r)
{
    r.id = (int)(ref & VMREF_ID_MASK);
    r.index = ARRAY_WHOLE;
    if (!(ref & VMREF_WHOLE)) {
        r.index = VM_Load<s32>(sp);
        sp += 4;
    }
    if (ref & VMREF_IMMEDIATE_TARGET) {
        r.target = VM_ImmediateS16(word);
        if (ref & VMREF_INSTANCE_ID) r.target += VMTARGET_INSTANCE_BASE;
    } else {
        r.target = VM_Load<s32>(sp);
        sp += 4;
    }
    return sp;
}

// The report of an element out of range (ArrayIndexError).
void ReportIndexError(VMExecState* s, const char* handler, const VariableRef& r)
{
    VMError(s, "%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", handler,
            ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount, ArrayIndexError.rowLength,
            r.target, VM_VariableName(r.id), r.id, r.index);
}

bool ReadVariable(VMExecState* s, const VariableRef& r, VMValue* out)
{
    ArrayIndexError.set = false;
    g_Code.variableNotFound = false;
    switch (r.target) {
    case VMTARGET_SELF:
        return Variable_GetValueIn(s->self, s->selfVariables, r.id, r.index, out);
    case VMTARGET_OTHER:
        return Variable_GetValueIn(s->other, s->otherVariables, r.id, r.index, out);
    case VMTARGET_GLOBAL:
        return Variable_GetGlobal(r.id, r.index, out);
    case VMTARGET_GLOBAL_OR_SELF:
        if (Global_IsDeclared(r.id)) return Variable_GetGlobal(r.id, r.index, out);
        return Variable_GetValueIn(s->self, s->selfVariables, r.id, r.index, out);
    case VMTARGET_LOCAL:
        return s->locals->Get(r.id, r.index, out);
    case VMTARGET_LOCAL_OR_SELF:
        if (s->locals->Exists(r.id)) return s->locals->Get(r.id, r.index, out);
        return Variable_GetValueIn(s->self, s->selfVariables, r.id, r.index, out);
    case VMTARGET_NOONE:
        g_Code.variableNotFound = true;
        return false;
    default:
        return Variable_GetByTarget(r.target, r.id, r.index, out);
    }
}

// ---- The index under way (VMExecState::IndexNote, VMOps.h) ---------------------------

using IndexNote = VMExecState::IndexNote;

// How far (bytes) from where a part was made lies the instruction that
// takes it: right at its end (the access or the add of a column right after
// the conversion of its index or column), after the push of the row stride
// (a word with the stride as its immediate, or with an int32 operand) for
// the row's multiplication, or anywhere later (the code of a column comes
// between a row's product and its add).
struct Reach {
    u32 least, most;
};
constexpr Reach kAtItsEnd = {0, 0};
constexpr Reach kAfterStridePush = {VM_WORD_BYTES, VM_WORD_INT32_BYTES};
constexpr Reach kLater = {0, INT32_MAX};

// The one rule: a part made at `at`, whose int32 is made, stands for the
// int32 value that the instruction at position of code takes at reach.
bool Stands(const IndexNote::Where& at, u32 made, const u8* code, u32 position, u32 value, Reach reach)
{
    return at.code == code && made == value && position - at.end - reach.least <= reach.most - reach.least;
}

// The int32s the parts stand for: a row's product by the stride, and a
// row's and column's element number, wrapped as the int32 operations wrap.
u32 RowProduct(s64 row)
{
    return (u32)(u64)row * (u32)ARRAY_ROW_STRIDE;
}

u32 ElementInt32(s64 row, s64 column)
{
    return RowProduct(row) + (u32)(u64)column;
}

// The number as given behind value, an int32 the instruction at position
// takes at reach, when the note's number stands for it: taken.
bool TakeNumber(IndexNote& n, const u8* code, u32 position, u32 value, Reach reach, s64* number)
{
    if (!(n.parts & IndexNote::NUMBER) || !Stands(n.at, (u32)(u64)n.number, code, position, value, reach)) return false;
    *number = n.number;
    n.parts &= ~IndexNote::NUMBER;
    return true;
}

// Drops the note's number when no instruction can take it any more: one of
// other code, or one whose last taker (the multiplication after the
// stride's push) lies behind position.
void DropSpentNumber(IndexNote& n, const u8* code, u32 position)
{
    if ((n.parts & IndexNote::NUMBER) && (n.at.code != code || position - n.at.end >= kAfterStridePush.most))
        n.parts &= ~IndexNote::NUMBER;
}

// The array the variable r names holds (null without one), read into v,
// which starts empty and which the caller frees.
const VMArray* HeldArray(VMExecState* s, const VariableRef& r, VMValue* v)
{
    VariableRef whole = r;
    whole.index = ARRAY_WHOLE;
    bool read = ReadVariable(s, whole, v);
    return read && v->Kind() == VALUE_ARRAY ? v->arr : nullptr;
}

// The report of an access past the row limit: the row, column and element
// number as given, the rows of the array the variable holds, the limit.
// Nothing is read or written.
void ReportRowLimit(VMExecState* s, const char* handler, const VariableRef& r, s64 row, s64 column)
{
    VMValue v{};
    const VMArray* a = HeldArray(s, r, &v);
    char text[kRowLimitReportSize];
    Array_RowLimitReport(text, handler, row, column, a, r.target, VM_VariableName(r.id), r.id);
    Value_Free(&v);
    VMError(s, "%s", text);
}

// The report of one index that makes no element number, as any index out of
// range is reported (ReportIndexError): the index as given and the row and
// column it splits into. Nothing is read or written.
void ReportIndexPastInt32(VMExecState* s, const char* handler, const VariableRef& r, s64 index)
{
    s64 row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    VMValue v{};
    const VMArray* a = HeldArray(s, r, &v);
    int rowCount = a != nullptr ? a->rowCount : 0;
    int rowLength = a != nullptr && row >= 0 && row < a->rowCount ? a->rows[row].length : -1;
    Value_Free(&v);
    VMError(s, "%s :: Execution Error - Variable Index [%lld,%lld] out of range [%d,%d] - %d.%s(%d,%lld)", handler,
            (long long)row, (long long)column, rowCount, rowLength, r.target, VM_VariableName(r.id), r.id,
            (long long)index);
}

// An element access (ref without VMREF_WHOLE) whose indexes make no element
// number: the note's row and column whose sum its index is (the row limit's
// report), or its one index as given (the note's number right before it,
// past int32, or -2^31 itself). Reported, true; nothing is read or written
// then.
bool RefuseUnfitIndex(VMExecState* s, const char* handler, u32 ref, const VariableRef& r)
{
    if (ref & VMREF_WHOLE) return false;
    IndexNote& n = s->indexNote;
    if (VM_LIKELY((n.parts & (IndexNote::NUMBER | IndexNote::ELEMENT)) == 0 && r.index != ARRAY_WHOLE)) return false;
    u32 position = s->currentPosition;
    u32 index = (u32)r.index;
    if ((n.parts & IndexNote::ELEMENT) &&
        Stands(n.at, ElementInt32(n.elementRow, n.elementColumn), s->code, position, index, kLater)) {
        n.parts &= ~IndexNote::ELEMENT;
        ReportRowLimit(s, handler, r, n.elementRow, n.elementColumn);
        return true;
    }
    s64 given = r.index;
    if (TakeNumber(n, s->code, position, index, kAtItsEnd, &given) || r.index == ARRAY_WHOLE) {
        ReportIndexPastInt32(s, handler, r, given);
        return true;
    }
    DropSpentNumber(n, s->code, position);
    return false;
}

// Reads the variable r names into v (which starts empty); a failed read is
// reported.
void ReadReported(VMExecState* s, const VariableRef& r, VMValue* v)
{
    if (!ReadVariable(s, r, v)) {
        if (ArrayIndexError.set) ReportIndexError(s, "Push", r);
        else if (g_Code.variableNotFound)
            VMError(s, "Unable to find any instance for object index '%d' name '%s'", r.target,
                    World_Get()->ObjectName(r.target));
        else VMError(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.target, VM_VariableName(r.id), r.id,
                     r.index);
    }
}

// Pushes the value of the variable r names; a failed read is reported.
u8* PushRead(VMExecState* s, const VariableRef& r, u8* sp)
{
    VMValue v{};
    ReadReported(s, r, &v);
    return VM_PushValue(sp, v);
}

u8* PushVariable(u32 word, u8* sp, const u8* operand, VMExecState* s)
{
    VariableRef r;
    u32 ref = VM_Load<u32>(operand);
    sp = DecodeRef(word, ref, sp, r);
    if (RefuseUnfitIndex(s, "Push", ref, r)) return VM_PushValue(sp, VMValue{});
    if (r.index == ARRAY_WHOLE && r.id >= VARIABLE_BUILTIN_LIMIT) {
        CVariableList* list = VM_DirectList(s, r.target, r.id);
        if (list != nullptr) {
            VariableNode* node = list->Find(r.id);
            if (node != nullptr && VM_IsPlain(node->value)) {
                VMValue v = node->value;
                v.flags = 0;
                return VM_PushValue(sp, v);
            }
        }
    }
    return PushRead(s, r, sp);
}

// Stores value into the variable; false when the store failed.
bool WriteVariable(VMExecState* s, const VariableRef& r, const VMValue* value, bool* invalidTarget)
{
    ArrayIndexError.set = false;
    switch (r.target) {
    case VMTARGET_SELF:
        return Variable_SetValueIn(s->self, s->selfVariables, r.id, r.index, value);
    case VMTARGET_OTHER:
        return Variable_SetValueIn(s->other, s->otherVariables, r.id, r.index, value);
    case VMTARGET_GLOBAL:
        Variable_SetGlobal(r.id, r.index, value);
        return !ArrayIndexError.set;
    case VMTARGET_GLOBAL_OR_SELF:
        if (Global_IsDeclared(r.id)) {
            Variable_SetGlobal(r.id, r.index, value);
            return !ArrayIndexError.set;
        }
        return Variable_SetValueIn(s->self, s->selfVariables, r.id, r.index, value);
    case VMTARGET_LOCAL:
        s->locals->Set(r.id, r.index, value);
        return !ArrayIndexError.set;
    case VMTARGET_LOCAL_OR_SELF:
        if (s->locals->Exists(r.id)) {
            s->locals->Set(r.id, r.index, value);
            return !ArrayIndexError.set;
        }
        if (s->self == nullptr) return true;
        return Variable_SetValueIn(s->self, s->selfVariables, r.id, r.index, value);
    default:
        if (r.target < 0) {
            *invalidTarget = true;
            return false;
        }
        return Variable_SetByTarget(r.target, r.id, r.index, value);
    }
}

}  // namespace

// ---- The general paths -------------------------------------------------------------

// b appended to the text *a, a stack entry's own managed text, in place: the
// block grows by doubling and keeps the text's length, so a text built by
// appends costs time linear in its length. False, *a unchanged, for a text
// that is not a managed block, a missing text, or one past the size limit.
bool VM_AppendText(char** a, const char* b)
{
    int known, size;
    if (*a == nullptr || b == nullptr || !MemoryManager::TextBlock(*a, &known, &size)) return false;
    u64 na = known >= 0 ? (u64)known : std::strlen(*a);
    u64 nb = std::strlen(b);
    u64 need = na + nb + 1;
    if (need > kMaxTextBytes) return false;
    if (need > (u64)size) {
        u64 grown = std::min<u64>(std::max<u64>(need * 2, kTextStartBytes), kMaxTextBytes);
        char* block = (char*)MEM_ALLOC_RAW(grown);
        if (block == nullptr) return false;
        std::memcpy(block, *a, na);
        MEM_FREE(*a);
        *a = block;
    }
    std::memcpy(*a + na, b, nb + 1);
    MemoryManager::SetTextLength(*a, (int)(na + nb));
    return true;
}

// The general path of slots 4 to 12, 15 and 16.
u8* VM_Binary(u32 word, u8* sp, VMExecState* s, u32 slot)
{
    u32 t1 = VM_FirstType(word), t2 = VM_SecondType(word);
    u8* second = sp + VM_EntrySize(t1);
    u8* after = second + VM_EntrySize(t2);
    Operand a, b;
    const char* error = Unpack(second, t2, a, UNPACK_ARITH, slot == VMOP_MUL);
    if (error == nullptr) error = Unpack(sp, t1, b, UNPACK_ARITH, slot == VMOP_MUL);
    if (error != nullptr) {
        if (error == kBadType) ReportExecError(s, slot);
        else VMError(s, "%s", error);
        return after;
    }
    Operand r;
    bool ok = Compute(s, slot, a, b, r);
    FreeOperandText(a);
    FreeOperandText(b);
    if (!ok) return after;
    return PushResult(after, r, a.variable || b.variable);
}

u8* VM_Compare(u32 word, u8* sp, VMExecState* s)
{
    u32 slot = VM_Slot(word);
    u32 t1 = VM_FirstType(word), t2 = VM_SecondType(word);
    u8* second = sp + VM_EntrySize(t1);
    u8* after = second + VM_EntrySize(t2);
    Operand a, b;
    const char* error = Unpack(second, t2, a, UNPACK_SET);
    if (error == nullptr) error = Unpack(sp, t1, b, UNPACK_SET);
    bool result = false;
    if (error != nullptr) {
        VMError(s, "%s", error == kBadType ? "DoSet :: Invalid comparison type" : error);
    } else if (a.type == VMT_NONE || b.type == VMT_NONE) {
        bool same = a.type == b.type;
        result = DecideInt(slot, same ? 0 : 1) && (same || slot == VMOP_SET_NE);
    } else if (a.type == VMT_STRING && b.type == VMT_STRING) {
        result = DecideInt(slot, std::strcmp(a.s != nullptr ? a.s : "", b.s != nullptr ? b.s : ""));
    } else if (a.type == VMT_STRING || b.type == VMT_STRING) {
        const Operand& text = a.type == VMT_STRING ? a : b;
        const Operand& other = a.type == VMT_STRING ? b : a;
        if (other.type == VMT_BOOL) {
            s64 x = text.s != nullptr ? 1 : 0, y = other.i;
            if (a.type != VMT_STRING) std::swap(x, y);
            result = VM_Decide(slot, (double)(x - y), g_Code.epsilon);
        } else {
            VMError(s, "DoSet :: Invalid comparison type");
        }
    } else {
        double d;
        if (a.type == VMT_DOUBLE || b.type == VMT_DOUBLE) {
            d = AsDouble(a) - AsDouble(b);
            if (a.type == VMT_BOOL || b.type == VMT_BOOL) d = (double)VM_Trunc64(d);
        } else {
            d = (double)(s64)((u64)AsInt64(a) - (u64)AsInt64(b));
        }
        result = VM_Decide(slot, d, g_Code.epsilon);
    }
    if (error == nullptr) {
        FreeOperandText(a);
        FreeOperandText(b);
    }
    after -= 4;
    VM_Store<s32>(after, result ? 1 : 0);
    return after;
}

void VM_NoteIndex(VMExecState* s, const u8* code, u32 position, u32 slot, u32 a, u32 b)
{
    IndexNote& n = s->indexNote;
    IndexNote::Where here = {code, position + VM_WORD_BYTES};
    if (slot == VMOP_MUL && b == (u32)ARRAY_ROW_STRIDE) {
        // A row times the row stride: the row as given, noted when past the
        // limit.
        s64 row = (s32)a;
        TakeNumber(n, code, position, a, kAfterStridePush, &row);
        if (row < -(ARRAY_ROW_LIMIT - 1) || row > ARRAY_ROW_LIMIT - 1) {
            n.parts |= IndexNote::ROW;
            n.rowAt = here;
            n.row = row;
        }
    } else if (slot == VMOP_ADD) {
        // A column added to a row's product: the column as given; the row the
        // note holds whose product a is, or one within the limit, whose
        // product (a multiple of the stride) does not wrap.
        s64 column = (s32)b;
        TakeNumber(n, code, position, b, kAtItsEnd, &column);
        s64 row = 0;
        bool rowKnown = true;
        if ((n.parts & IndexNote::ROW) && Stands(n.rowAt, RowProduct(n.row), code, position, a, kLater)) {
            row = n.row;
            n.parts &= ~IndexNote::ROW;
        } else if ((s32)a % ARRAY_ROW_STRIDE == 0) {
            row = (s32)a / ARRAY_ROW_STRIDE;
        } else {
            rowKnown = false;
        }
        if (rowKnown && !Array_ElementFits(row, column)) {
            n.parts = (n.parts & IndexNote::ROW) | IndexNote::ELEMENT;
            n.at = here;
            n.elementRow = row;
            n.elementColumn = column;
        }
    }
    DropSpentNumber(n, code, position);
}

u8* VM_Convert(u32 word, u8* sp, VMExecState* s)
{
    u32 from = VM_FirstType(word), to = VM_SecondType(word);
    u8* after = sp + VM_EntrySize(from);
    Operand o;
    const char* error = Unpack(sp, from, o, UNPACK_CONV);
    if (error != nullptr) {
        VMError(s, "%s", error == kBadType ? "DoConv :: Execution Error" : error);
        return after;
    }
    Operand r;
    bool asVariable = false;
    u32 target = to;
    if (to == VMT_VARIABLE) {
        asVariable = true;
        // A variable takes the kind of the value: reals for numbers and bools.
        target = o.type == VMT_STRING ? VMT_STRING : VMT_DOUBLE;
    }
    r.type = target;
    if (asVariable && o.type == VMT_FLOAT) {
        r.d = o.f;
        return PushResult(after, r, true);
    }
    const char* text = o.type == VMT_STRING ? (o.s != nullptr ? o.s : "") : nullptr;
    switch (target) {
    case VMT_DOUBLE:
        switch (o.type) {
        case VMT_DOUBLE: r.d = o.d; break;
        case VMT_FLOAT: r.d = (double)VM_Trunc64(o.f); break;
        case VMT_INT32: r.d = o.i; break;
        case VMT_INT64: r.d = (double)o.l; break;
        case VMT_BOOL: r.d = o.i != 0 ? 1.0 : 0.0; break;
        default: r.d = std::atof(text); break;
        }
        break;
    case VMT_FLOAT:
        switch (o.type) {
        case VMT_DOUBLE: r.f = (float)o.d; break;
        case VMT_FLOAT: r.f = o.f; break;
        case VMT_INT32: r.f = (float)o.i; break;
        case VMT_INT64: r.f = (float)o.l; break;
        case VMT_BOOL: r.f = o.i != 0 ? 1.0f : 0.0f; break;
        default: r.f = (float)std::atof(text); break;
        }
        break;
    case VMT_INT32: {
        s64 whole;
        switch (o.type) {
        case VMT_DOUBLE: whole = VM_Trunc64(o.d); break;
        case VMT_FLOAT: whole = VM_Trunc64(o.f); break;
        case VMT_INT32: whole = o.i; break;
        case VMT_INT64: whole = o.l; break;
        case VMT_BOOL: whole = o.i != 0 ? 1 : 0; break;
        default: whole = std::atoi(text); break;
        }
        // A number past int32 keeps its low 32 bits; it is noted.
        if (whole != (s32)whole) VM_NoteNumber(s, s->code, s->position, whole);
        r.i = (s32)(u32)(u64)whole;
        break;
    }
    case VMT_INT64:
        switch (o.type) {
        case VMT_DOUBLE: r.l = VM_Trunc64(o.d); break;
        case VMT_FLOAT: r.l = VM_Trunc64(o.f); break;
        case VMT_INT32: r.l = o.i; break;
        case VMT_INT64: r.l = o.l; break;
        case VMT_BOOL: r.l = o.i != 0 ? 1 : 0; break;
        default: r.l = std::atol(text); break;
        }
        break;
    case VMT_BOOL:
        switch (o.type) {
        case VMT_DOUBLE: r.i = o.d > 0.5; break;
        case VMT_FLOAT: r.i = o.f > 0.5f; break;
        case VMT_INT32: r.i = o.i > 0; break;
        case VMT_INT64: r.i = o.l > 0; break;
        case VMT_BOOL: r.i = o.i != 0 ? 1 : 0; break;
        default: r.i = std::strcmp(text, "true") == 0; break;
        }
        break;
    case VMT_STRING:
        switch (o.type) {
        case VMT_DOUBLE: r.s = FormatText("%g", o.d); break;
        case VMT_FLOAT: r.s = FormatText("%g", (double)o.f); break;
        case VMT_INT32: r.s = FormatText("%d", o.i); break;
        case VMT_INT64: r.s = FormatText("%lld", (long long)o.l); break;
        case VMT_BOOL: r.s = MEM_STRDUP(o.i != 0 ? "true" : "false"); break;
        default:
            // The text moves: nothing to free.
            r.s = o.s;
            o.type = VMT_NONE;
            break;
        }
        break;
    default:
        VMError(s, "DoConv :: Execution Error");
        return after;
    }
    FreeOperandText(o);
    return PushResult(after, r, asVariable);
}

void VM_NegateOrNot(u32 word, u8* sp, VMExecState* s, bool negate)
{
    u32 t = VM_FirstType(word);
    const char* name = negate ? "DoNeg" : "DoNot";
    switch (t) {
    case VMT_DOUBLE: {
        double d = VM_Load<double>(sp);
        VM_Store(sp, negate ? -d : (double)~VM_Trunc64(d));
        return;
    }
    case VMT_FLOAT: {
        float f = VM_Load<float>(sp);
        VM_Store(sp, negate ? -f : (float)~(s32)(u32)(u64)VM_Trunc64(f));
        return;
    }
    case VMT_INT32: {
        s32 i = VM_Load<s32>(sp);
        VM_Store<s32>(sp, negate ? (s32)(0 - (u32)i) : ~i);
        return;
    }
    case VMT_INT64: {
        s64 l = VM_Load<s64>(sp);
        VM_Store<s64>(sp, negate ? (s64)(0 - (u64)l) : ~l);
        return;
    }
    case VMT_BOOL: {
        s32 i = VM_Load<s32>(sp);
        VM_Store<s32>(sp, negate ? (s32)(0 - (u32)i) : (i == 0 ? 1 : 0));
        return;
    }
    case VMT_STRING:
        VMError(s, "%s :: Execution Engine - Cannot operate on string type", name);
        return;
    case VMT_VARIABLE: {
        VMValue v = VM_LoadValue(sp);
        switch (v.Kind()) {
        case VALUE_REAL:
            v.real = negate ? -v.real : (double)~VM_Trunc64(v.real);
            break;
        case VALUE_INT64:
            v.v64 = negate ? (s64)(0 - (u64)v.v64) : ~v.v64;
            break;
        case VALUE_INT32:
            v.v32 = negate ? (s32)(0 - (u32)v.v32) : ~v.v32;
            break;
        case VALUE_STRING:
            VMError(s, "%s :: Execution Engine - Cannot operate on string type", name);
            return;
        case VALUE_ARRAY:
            VMError(s, "illegal array use");
            return;
        case VALUE_UNDEFINED:
            VMError(s, "%s", negate ? "undefined value" : "Malformed variable");
            return;
        case VALUE_PTR:
            VMError(s, "%s", negate ? "illegal pointer use" : "Malformed variable");
            return;
        default:
            VMError(s, "Malformed variable");
            return;
        }
        VM_StoreValue(sp, v);
        return;
    }
    default:
        VMError(s, "%s :: Execution Error", name);
        return;
    }
}

u8* VM_PushConstant(u32 word, u8* sp, const u8* operand, VMExecState* s)
{
    switch (VM_FirstType(word)) {
    case VMT_DOUBLE:
    case VMT_INT64:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VMT_NONE:
        sp -= 4;
        VM_Store<s32>(sp, VM_ImmediateS16(word));
        return sp;
    case VMT_STRING: {
        int length = 0;
        const char* text = StringTable_Get(VM_Load<s32>(operand), &length);
        if (text == nullptr) {
            VMError(s, "DoPush :: Execution Error - string %d out of range", VM_Load<s32>(operand));
            sp -= 8;
            VM_Store<char*>(sp, nullptr);
            return sp;
        }
        // A constant text most often starts a text built by appends: its
        // block has the room the appender would grow it to, and its length.
        char* copy = (char*)MEM_ALLOC_RAW(std::max(length + 1, kTextStartBytes));
        if (copy != nullptr) {
            std::memcpy(copy, text, length);
            copy[length] = 0;
            MemoryManager::SetTextLength(copy, length);
        }
        sp -= 8;
        VM_Store(sp, copy);
        return sp;
    }
    case VMT_DEBUG_STRING: {
        s32 index = VM_Load<s32>(operand);
        const char* text = VM_DebuggerString(index);
        sp -= 8;
        VM_Store<char*>(sp, text != nullptr ? MEM_STRDUP(text) : nullptr);
        return sp;
    }
    case VMT_VARIABLE:
        return PushVariable(word, sp, operand, s);
    default:
        VMError(s, "DoPush :: Execution Error");
        return sp;
    }
}

u8* VM_PopVariable(u32 word, u8* sp, const u8* operand, VMExecState* s)
{
    u32 first = VM_FirstType(word), valueType = VM_SecondType(word);
    u32 ref = operand != nullptr ? VM_Load<u32>(operand) : 0;
    VariableRef r;
    VMValue value{};
    u8* valueAt;
    if (first == VMT_VARIABLE) {
        sp = DecodeRef(word, ref, sp, r);
        valueAt = sp;
        sp += VM_EntrySize(valueType);
    } else if (first == VMT_INT32) {
        valueAt = sp;
        sp += VM_EntrySize(valueType);
        sp = DecodeRef(word, ref, sp, r);
    } else {
        VMError(s, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    switch (valueType) {
    case VMT_DOUBLE:
        value.real = VM_Load<double>(valueAt);
        break;
    case VMT_INT32:
    case VMT_BOOL: {
        s32 i = VM_Load<s32>(valueAt);
        value.real = valueType == VMT_BOOL ? (i != 0 ? 1.0 : 0.0) : (double)i;
        break;
    }
    case VMT_INT64:
        value.real = (double)VM_Load<s64>(valueAt);
        break;
    case VMT_STRING:
        value.kind = VALUE_STRING;
        value.str = VM_Load<char*>(valueAt);
        break;
    case VMT_VARIABLE:
        value = VM_LoadValue(valueAt);
        break;
    default:
        VMError(s, "Pop :: Execution Engine");
        return sp;
    }
    if (RefuseUnfitIndex(s, "Pop", ref, r)) {
        Value_Free(&value);
        return sp;
    }
    // Plain values into plain user variables of one list: in place.
    if (r.index == ARRAY_WHOLE && r.id >= VARIABLE_BUILTIN_LIMIT && VM_IsPlain(value)) {
        CVariableList* list = VM_DirectList(s, r.target, r.id);
        if (list != nullptr) {
            VariableNode* node = list->Find(r.id);
            if (node != nullptr && VM_IsPlain(node->value)) {
                node->value = value;
                node->value.flags = 0;
                return sp;
            }
        }
    }
    bool invalidTarget = false;
    // An element write out of range fails whichever list it went to.
    if (!WriteVariable(s, r, &value, &invalidTarget) || ArrayIndexError.set) {
        if (invalidTarget)
            VMError(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.target,
                    VM_VariableName(r.id));
        else if (ArrayIndexError.set) ReportIndexError(s, "Pop", r);
        else VMError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?", VM_VariableName(r.id));
    }
    Value_Free(&value);
    return sp;
}

// Pop with first type 15: the top S bytes (S = the size of the second type)
// are saved, D bytes move from D above the stack pointer to D - S above it,
// the saved bytes go to D above it, and the stack pointer moves by A.
u8* VM_Rearrange(u32 word, u8* sp)
{
    int size = VM_EntrySize(VM_SecondType(word));
    int d = VM_RearrangeDepth(word);
    int a = VM_RearrangeMove(word);
    u8 saved[16];
    std::memcpy(saved, sp, size);
    std::memmove(sp + d - size, sp + d, d);
    std::memcpy(sp + d, saved, size);
    return sp + a;
}

u8* VM_Duplicate(u32 word, u8* sp)
{
    u32 n = VM_Immediate(word) + 1;
    u32 type = VM_TypePair(word);
    u32 unit;
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        unit = 8;
        break;
    case VMT_INT32:
    case VMT_BOOL:
    case VMT_FLOAT:
        unit = 4;
        break;
    case VMT_VARIABLE:
        unit = 16;
        break;
    case VMT_STRING:
        unit = 8;
        break;
    default:
        return sp;
    }
    u32 bytes = n * unit;
    if (type == VMT_VARIABLE) {
        VMValue top = VM_LoadValue(sp);
        for (u32 i = 0; i < n; ++i) {
            VMValue copy;
            Value_ShareCopy(&copy, &top);
            sp = VM_PushValue(sp, copy);
        }
        return sp;
    }
    if (type == VMT_STRING) {
        const char* text = VM_Load<char*>(sp);
        for (u32 i = 0; i < n; ++i) {
            sp -= 8;
            VM_Store<char*>(sp, text != nullptr ? MEM_STRDUP(text) : nullptr);
        }
        return sp;
    }
    std::memmove(sp - bytes, sp, bytes);
    return sp - bytes;
}

void VM_ReadWhole(VMExecState* s, int id, int target, VMValue* v)
{
    ReadReported(s, VariableRef{id, target, ARRAY_WHOLE}, v);
}

// ---- Stack entries -----------------------------------------------------------------

void VM_ReleaseEntry(u8* p, u32 t)
{
    if (t == VMT_VARIABLE) {
        VMValue v = VM_LoadValue(p);
        Value_Free(&v);
    } else if (t == VMT_STRING) {
        MEM_FREE(VM_Load<char*>(p));
    }
}

VMValue VM_EntryToValue(const u8* p, u32 t)
{
    VMValue v{};
    switch (t) {
    case VMT_DOUBLE:
        v.real = VM_Load<double>(p);
        break;
    case VMT_FLOAT:
        v.real = VM_Load<float>(p);
        break;
    case VMT_INT32:
        v.v32 = VM_Load<s32>(p);
        v.kind = VALUE_INT32;
        break;
    case VMT_INT64:
        v.v64 = VM_Load<s64>(p);
        v.kind = VALUE_INT64;
        break;
    case VMT_BOOL:
        v.real = VM_Load<s32>(p) != 0 ? 1.0 : 0.0;
        break;
    case VMT_STRING:
        v.str = VM_Load<char*>(p);
        v.kind = VALUE_STRING;
        break;
    case VMT_VARIABLE:
        v = VM_LoadValue(p);
        break;
    default:
        break;
    }
    return v;
}

const char* VM_VariableName(int id)
{
    if (id < VARIABLE_BUILTIN_LIMIT) return Variable_BuiltinName(id);
    return Variable_GetName(id);
}
