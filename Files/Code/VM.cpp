// The dispatch loop, the data, arithmetic, comparison and branch handlers,
// the stack, breakpoints and the interpreter's error entry.
#include "Code/VM.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/LineTable.h"
#include "Code/RuntimeError.h"
#include "Code/StringTable.h"
#include "Code/VM_Internal.h"
#include "Code/VMCallPath.h"
#include "Code/VMCheck.h"
#include "Code/VMPlan.h"
#include "Code/World.h"
#include "Base/Profile.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"

namespace {

constexpr int kStackStart = 16384;
constexpr int kStackMargin = VM_STACK_MARGIN;
constexpr int kStackGuard = 64;               // bytes above the top, zeroed
constexpr int kStackLimit = 64 * 1024 * 1024;  // deepest stack of one run

// Stack blocks, one per run depth, kept for the next run at that depth.
struct StackBlock {
    u8* low;
    int size;
};
StackBlock* g_stacks = nullptr;
int g_stackCount = 0;
int g_runDepth = 0;


const char* const* g_debugStrings = nullptr;
int g_debugStringCount = 0;

// What the dispatch loop looks at before every instruction (with the
// debugger's connection): breakpoints to re-arm, an interrupt to honour.
constexpr u32 kAttentionRearm = 1;
constexpr u32 kAttentionInterrupt = 2;
constexpr u32 kAttentionBudget = 4;
std::atomic<u32> g_attention{0};
// Instructions left while a budget is set (kAttentionBudget).
u64 g_budgetLeft = 0;

// Silent-error mode's stop: thrown by VMError, caught by the run it stops.
struct VMStop {
    const VMExecState* state;
};

StackBlock* AcquireStack(int depth)
{
    if (depth >= g_stackCount) {
        int grown = depth + 4;
        auto* p = (StackBlock*)MEM_REALLOC(g_stacks, grown * sizeof(StackBlock));
        if (p == nullptr) return nullptr;
        g_stacks = p;
        g_stackCount = grown;
    }
    StackBlock* b = &g_stacks[depth];
    if (b->low == nullptr) {
        b->low = (u8*)MEM_ALLOC(kStackStart + kStackGuard);
        if (b->low == nullptr) return nullptr;
        b->size = kStackStart;
    }
    return b;
}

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

// Truncation toward zero, saturating; NaN gives 0.
inline s64 Trunc64(double d)
{
    if (!(d == d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (s64)d;
}

inline s64 AsInt64(const Operand& o)
{
    switch (o.type) {
    case VMT_DOUBLE:
        return Trunc64(o.d);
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
                s64 count = a.type == VMT_DOUBLE ? Trunc64(a.d) : a.i;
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

// b appended to the text *a, a stack entry's own managed text, in place: the
// block grows by doubling and keeps the text's length, so a text built by
// appends costs time linear in its length. False, *a unchanged, for a text
// that is not a managed block, a missing text, or one past the size limit.
bool AppendText(char** a, const char* b)
{
    if (*a == nullptr || b == nullptr || !MemoryManager::IsAllocated(*a)) return false;
    int known = MemoryManager::TextLength(*a);
    u64 na = known >= 0 ? (u64)known : std::strlen(*a);
    u64 nb = std::strlen(b);
    u64 need = na + nb + 1;
    if (need > kMaxTextBytes) return false;
    if (need > (u64)MemoryManager::GetSize(*a)) {
        u64 grown = std::min<u64>(std::max<u64>(need * 2, 32), kMaxTextBytes);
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

// The add of two texts in place: the text of the variable entry at second
// takes b (released). False, nothing changed, when that entry holds no text
// or AppendText refuses.
inline bool AppendEntry(u8* second, char* b)
{
    VMValue a = VM_LoadValue(second);
    if (a.kind != VALUE_STRING || !AppendText(&a.str, b)) return false;
    MEM_FREE(b);
    a.flags = 0;
    VM_StoreValue(second, a);
    return true;
}

// rem, mod or a bitwise operator (slot) on whole numbers x (the real a) and
// y, y not 0: exactly what Compute gives them (mod's zero takes the
// dividend's sign, as fmod's does).
inline double WholeResult(u32 slot, s64 x, s64 y, double a)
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
// within 2^53, b not 0, without Compute's unpacking or fmod. False for any
// other operands, which take the general path.
inline bool WholeNumberOp(u32 slot, double a, double b, double* r)
{
    s64 x, y;
    if (b == 0 || !VM_WholeNumber(a, &x) || !VM_WholeNumber(b, &y)) return false;
    switch (slot) {
    case VMOP_REM:
    case VMOP_MOD:
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR:
        *r = WholeResult(slot, x, y, a);
        return true;
    default:
        return false;
    }
}

// An arithmetic step's operation on two reals: false for what the
// ordinary path must take (a division by nearly zero, the error it reports;
// rem and mod of other than whole numbers).
inline bool PlanOp(u32 slot, double a, double b, double* r)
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
        return WholeNumberOp(slot, a, b, r);
    }
}

inline void FreeOperandText(const Operand& o)
{
    if (o.type == VMT_STRING) MEM_FREE(o.s);
}

// The general path of slots 4 to 12, 15 and 16.
u8* Binary(u32 word, u8* sp, VMExecState* s, u32 slot)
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

// ---- Comparisons ---------------------------------------------------------------

inline bool Decide(u32 slot, double d, double e)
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

u8* Compare(u32 word, u8* sp, VMExecState* s)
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
            result = Decide(slot, (double)(x - y), g_Code.epsilon);
        } else {
            VMError(s, "DoSet :: Invalid comparison type");
        }
    } else {
        double d;
        if (a.type == VMT_DOUBLE || b.type == VMT_DOUBLE) {
            d = AsDouble(a) - AsDouble(b);
            if (a.type == VMT_BOOL || b.type == VMT_BOOL) d = (double)Trunc64(d);
        } else {
            d = (double)(s64)((u64)AsInt64(a) - (u64)AsInt64(b));
        }
        result = Decide(slot, d, g_Code.epsilon);
    }
    if (error == nullptr) {
        FreeOperandText(a);
        FreeOperandText(b);
    }
    after -= 4;
    VM_Store<s32>(after, result ? 1 : 0);
    return after;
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

u8* Convert(u32 word, u8* sp, VMExecState* s)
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
        case VMT_FLOAT: r.d = (double)Trunc64(o.f); break;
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
    case VMT_INT32:
        switch (o.type) {
        case VMT_DOUBLE: r.i = (s32)(u32)(u64)Trunc64(o.d); break;
        case VMT_FLOAT: r.i = (s32)(u32)(u64)Trunc64(o.f); break;
        case VMT_INT32: r.i = o.i; break;
        case VMT_INT64: r.i = (s32)(u32)(u64)o.l; break;
        case VMT_BOOL: r.i = o.i != 0 ? 1 : 0; break;
        default: r.i = std::atoi(text); break;
        }
        break;
    case VMT_INT64:
        switch (o.type) {
        case VMT_DOUBLE: r.l = Trunc64(o.d); break;
        case VMT_FLOAT: r.l = Trunc64(o.f); break;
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

// ---- Negation and complement, in place -----------------------------------------

void NegateOrNot(u32 word, u8* sp, VMExecState* s, bool negate)
{
    u32 t = VM_FirstType(word);
    const char* name = negate ? "DoNeg" : "DoNot";
    switch (t) {
    case VMT_DOUBLE: {
        double d = VM_Load<double>(sp);
        VM_Store(sp, negate ? -d : (double)~Trunc64(d));
        return;
    }
    case VMT_FLOAT: {
        float f = VM_Load<float>(sp);
        VM_Store(sp, negate ? -f : (float)~(s32)(u32)(u64)Trunc64(f));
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
            v.real = negate ? -v.real : (double)~Trunc64(v.real);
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

// ---- Variables ---------------------------------------------------------------------

struct VariableRef {
    int id;
    int target;
    int index;
};

// The list a user variable of target lives in when the target names one list
// (self, other, global, local); null otherwise. Locals and self first: they
// are the common targets.
__attribute__((always_inline)) inline CVariableList* DirectList(VMExecState* s, int target, int id)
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

inline bool IsPlain(const VMValue& v)
{
    u32 k = v.Kind();
    return k != VALUE_STRING && k != VALUE_ARRAY;
}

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

// X of a planned step, read as its push reads it: argumentN of self straight
// from its slot, any other built-in variable through its getter.
inline void ReadPlanned(VMExecState* s, const VMPlanStep* step, VMValue* v)
{
    if (step->xRead >= 2 && s->self != nullptr) {
        Value_ShareCopy(v, &g_Code.argumentSlots[step->xRead - 2]);
        return;
    }
    ReadReported(s, VariableRef{step->x.id, step->x.target, ARRAY_WHOLE}, v);
}

u8* PushVariable(u32 word, u8* sp, const u8* operand, VMExecState* s)
{
    VariableRef r;
    sp = DecodeRef(word, VM_Load<u32>(operand), sp, r);
    if (r.index == ARRAY_WHOLE && r.id >= VARIABLE_BUILTIN_LIMIT) {
        CVariableList* list = DirectList(s, r.target, r.id);
        if (list != nullptr) {
            VariableNode* node = list->Find(r.id);
            if (node != nullptr && IsPlain(node->value)) {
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

u8* PopVariable(u32 word, u8* sp, const u8* operand, VMExecState* s)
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
    // Plain values into plain user variables of one list: in place.
    if (r.index == ARRAY_WHOLE && r.id >= VARIABLE_BUILTIN_LIMIT && IsPlain(value)) {
        CVariableList* list = DirectList(s, r.target, r.id);
        if (list != nullptr) {
            VariableNode* node = list->Find(r.id);
            if (node != nullptr && IsPlain(node->value)) {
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
u8* Rearrange(u32 word, u8* sp)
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

u8* Duplicate(u32 word, u8* sp)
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

u8* PushConstant(u32 word, u8* sp, const u8* operand, VMExecState* s)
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
        char* copy = (char*)MEM_ALLOC_RAW(length + 1);
        if (copy != nullptr) {
            std::memcpy(copy, text, length);
            copy[length] = 0;
        }
        sp -= 8;
        VM_Store(sp, copy);
        return sp;
    }
    case VMT_DEBUG_STRING: {
        s32 index = VM_Load<s32>(operand);
        const char* text = index >= 0 && index < g_debugStringCount ? g_debugStrings[index] : nullptr;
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

// ---- Debugger ----------------------------------------------------------------------

int CurrentLine(const VMExecState* s, u32 position)
{
    const LineTablePair* pair = LineTable_Find(s->lineTable, (int)position);
    return LineTable_SourceLine(pair, s->source, nullptr);
}

// The debugger's step check: true when execution stops before the
// instruction at position.
bool StepStop(const VMExecState* s, u32 position)
{
    if (g_Code.stepMode < 0 || s->source == nullptr) return false;
    int line = CurrentLine(s, position);
    if (s->source == g_Code.lastStopSource && line == g_Code.lastStopLine) return false;
    bool stop;
    if (g_Code.stepMode == 0) stop = true;
    else if (g_Code.stepMode == 2) stop = s->source != g_Code.lastStopSource && s->callDepth <= g_Code.stepDepth;
    else stop = s->callDepth <= g_Code.stepDepth;
    if (stop) g_Code.stepMode = -1;
    return stop;
}

// ---- The loop ---------------------------------------------------------------------

// The running code's position, bytes and stack bounds live in locals; they
// are written back to the state (SYNC) before anything that may read it or
// change it (calls, errors, slow paths) and read again (RELOAD) after.
#define SYNC()                            \
    do {                                  \
        s->position = pos;                \
        s->currentPosition = current;     \
        s->sp = sp;                       \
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
#define RELOAD()                                                                  \
    do {                                                                          \
        LOAD_RUNNING(VMPlan_Get(s->codeBuffer));                                  \
        if (plan != nullptr && !plan->resolved) ResolvePlan(plan, kPlanHandlers); \
    } while (0)
// After a script's return: the caller's plan was made and resolved when its
// code first ran.
#define RELOAD_CALLER() LOAD_RUNNING(s->codeBuffer->plan)
// After a call that leaves the code and the stack alone unless an error in
// silent mode unwound the script calls.
#define RELOAD_POSITION()                   \
    do {                                    \
        if (VM_UNLIKELY(s->code != code))   \
            RELOAD();                       \
        else                                \
            pos = s->position;              \
    } while (0)
#define SLOW(expr)  \
    do {            \
        SYNC();     \
        expr;       \
        RELOAD();   \
    } while (0)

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

// ---- Planned steps -----------------------------------------------------------------

// A local not in its slot yet: found by id and kept there once it exists
// (the nodes of a frame's list live as long as the frame).
__attribute__((noinline)) VariableNode* FindLocal(VMExecState* s, const VMPlanVar& v)
{
    VariableNode* n = s->locals->Find(v.id);
    s->localSlots[v.slot] = n;
    return n;
}

// The node of a planned variable, when its list can be reached directly: a
// local from its slot.
__attribute__((always_inline)) inline VariableNode* PlanNode(VMExecState* s, const VMPlanVar& v)
{
    if (v.slot >= 0) {
        VariableNode* n = s->localSlots[v.slot];
        return VM_LIKELY(n != nullptr) ? n : FindLocal(s, v);
    }
    CVariableList* list = DirectList(s, v.target, v.id);
    return list != nullptr ? list->Find(v.id) : nullptr;
}

// A real into a variable's node in place.
__attribute__((always_inline)) inline void PutReal(VariableNode* n, double r)
{
    n->value.real = r;
    n->value.flags = 0;
    n->value.kind = VALUE_REAL;
}

// A step's result r into its destination z in place, when z can be reached
// directly and holds a plain value; false otherwise (the store runs the
// ordinary way).
__attribute__((always_inline)) inline bool StoreReal(VMExecState* s, const VMPlanVar& z, double r)
{
    VariableNode* dest = PlanNode(s, z);
    if (dest == nullptr || !IsPlain(dest->value)) return false;
    PutReal(dest, r);
    return true;
}

// B of a step: its constant, or the real in y's node (found by findY only
// when needed); false when y holds no real.
template <class FindY>
__attribute__((always_inline)) inline bool RealB(const VMPlanStep* step, FindY findY, double* b)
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

// A debugger, an interrupt or a budget wants the careful path.
#define ATTENTION() (((u32)g_Code.debuggerAttached | g_attention.load(std::memory_order_relaxed)) != 0)

// Reads leaves 0 to count - 1 of a planned expression into registers;
// false when one is not made yet or holds no real.
__attribute__((always_inline)) inline bool ReadLeaves(VMExecState* s, const VMPlanExpr* e, int count, double* reg)
{
    VariableNode* const* slots = s->localSlots;
    for (int j = 0; j < count; ++j) {
        VariableNode* n = slots[e->leaves[j].slot];
        if (VM_UNLIKELY(n == nullptr)) n = FindLocal(s, e->leaves[j]);
        if (VM_UNLIKELY(n == nullptr || n->value.kind != VALUE_REAL)) return false;
        reg[j] = n->value.real;
    }
    return true;
}

enum ExprEnd : u8 {
    EXPR_ASIDE,  // the expression (a loop: its counter's step) runs as a step of its own
    EXPR_DONE,   // an expression: *value holds its result
    EXPR_BODY,   // a loop: it goes on at its expression, the ordinary way
    EXPR_EXIT    // a loop: the test let it out
};

// Runs a planned expression in registers: EXPR_ASIDE, nothing written,
// when anything must take the ordinary path; else EXPR_DONE with *value the
// result, or for a comparison the difference of its operands.
//
// kLoop: a planned loop (a PLAN_LOOP step, e its body) from its counter's
// step, each pass the step, the test, the expression and its store, all in
// registers (only this code runs in between: a pass touches nothing else).
// The interpreter's attention is looked at once a pass, before the
// expression; when it is wanted, or the expression steps aside, what the
// loop did is written back and it goes on at the expression (EXPR_BODY).
template <bool kLoop>
__attribute__((noinline)) ExprEnd RunExpr(VMExecState* s, const VMPlanExpr* e, double* value)
{
    static void* const kOps[VMPLAN_X_CODE_COUNT] = {&&x_add_r,   &&x_add_k,   &&x_sub_r,  &&x_sub_k, &&x_mul_r,
                                                    &&x_mul_k,   &&x_div_r,   &&x_div_k,  &&x_whole_r,
                                                    &&x_whole_k, &&x_mod_by,  &&x_rem_by, &&x_end};
    double reg[VM_PLAN_LOOP_REGISTERS];
    if (!ReadLeaves(s, e, kLoop ? e->loopLeafCount : e->leafCount, reg)) return EXPR_ASIDE;
    VariableNode* nz = nullptr;
    bool counted = false, stored = false;  // a loop's counter and z are to be written back
    double count = 0;                      // a loop's counter (as in its register)
    ExprEnd end = EXPR_ASIDE;
    const VMPlanExprOp* o = e->ops;
    if (kLoop) {
        nz = s->localSlots[e->z.slot];
        if (e->zReg == VM_PLAN_LOOP_OUT) {
            if (VM_UNLIKELY(nz == nullptr)) nz = FindLocal(s, e->z);
            if (VM_UNLIKELY(nz == nullptr || !IsPlain(nz->value))) return EXPR_ASIDE;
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
    if (!PlanOp(VMOP_DIV, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;
    NEXT();
x_div_k:
    if (!PlanOp(VMOP_DIV, reg[o->a], o->k, &reg[o->dst])) goto aside;
    NEXT();
x_whole_r:
    if (!WholeNumberOp(o->op, reg[o->a], reg[o->b], &reg[o->dst])) goto aside;
    NEXT();
x_whole_k:
    if (!WholeNumberOp(o->op, reg[o->a], o->k, &reg[o->dst])) goto aside;
    NEXT();
x_mod_by: {
    s64 x;
    if (!VM_WholeNumber(reg[o->a], &x)) goto aside;
    reg[o->dst] = WholeResult(VMOP_MOD, x, o->whole, reg[o->a]);
    NEXT();
}
x_rem_by: {
    s64 x;
    if (!VM_WholeNumber(reg[o->a], &x)) goto aside;
    reg[o->dst] = WholeResult(VMOP_REM, x, o->whole, reg[o->a]);
    NEXT();
}
#undef NEXT
x_end:
    if (!kLoop) {
        if (e->jump != 0) {
            const VMPlanExprOp& c = e->compare;
            *value = reg[c.a] - (c.constantB ? c.k : reg[c.b]);
        } else {
            *value = reg[o[-1].dst];
        }
        return EXPR_DONE;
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
    bool outcome = e->testOp == VMOP_SET_LT ? d < -eps : Decide(e->testOp, d, eps);
    end = EXPR_EXIT;
    if (outcome == (e->again != 0)) {
        end = EXPR_BODY;
        if (VM_LIKELY(!ATTENTION())) {
            o = e->ops;
            goto* kOps[o->code];
        }
    }
}
aside:
    if (kLoop) {
        // (An expression that steps aside in a pass goes on as EXPR_BODY.)
        if (counted) PutReal(s->localSlots[e->leaves[e->counter].slot], reg[e->counter]);
        if (stored) PutReal(nz, reg[e->zReg]);
    }
    return end;
}

// Sets the handlers of a plan's steps from the interpreter's table.
void ResolvePlan(VMPlan* plan, void* const* handlers)
{
    for (int i = 1; i < plan->count; ++i) plan->steps[i].go = handlers[plan->steps[i].entry];
    plan->resolved = true;
}

u8* Dispatch(VMExecState* s, u8* sp)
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
        &&plan_builtin_args};
    u32 pos, length, current = 0, word = 0;
    const u8* code;
    const u8* operand = nullptr;
    VMPlan* plan;
    const u32* planIndex;
    const VMPlanStep* planSteps;
    const VMPlanStep* step = nullptr;
    const VMPlanExpr* expr = nullptr;  // a planned expression
    double jumpD = 0;  // a planned comparison's difference
    RELOAD();

// The common case inline; anything unusual (the end of the code, a
// debugger, re-armed breakpoints, an interrupt) goes through the careful
// path. Checked code (Code/VMCheck.h) keeps its stack within the room the
// run made for it and its operands inside the code: neither is looked at
// here.
#define DISPATCH()                                                                                        \
    do {                                                                                                  \
        if (VM_UNLIKELY((u64)pos + 4 > length || ATTENTION())) goto careful;                              \
        current = pos;                                                                                    \
        if (planIndex != nullptr && planIndex[pos >> 2] != 0) {                                           \
            step = &planSteps[planIndex[pos >> 2]];                                                       \
            goto* step->go;                                                                               \
        }                                                                                                 \
        word = VM_Load<u32>(code + pos);                                                                  \
        pos += 4;                                                                                         \
        operand = code + pos;                                                                             \
        if (VM_HasOperand(word)) pos += (u32)VM_OperandSize(VM_FirstType(word));                           \
        goto* kHandlers[VM_Slot(word)];                                                                   \
    } while (0)
// From a step to the step planned at pos (n: it, null for none): the
// position is inside the code.
#define CHAIN(n)                                                                                          \
    do {                                                                                                  \
        const VMPlanStep* next_ = (n);                                                                    \
        if (next_ != nullptr && !ATTENTION()) {                                                           \
            current = pos;                                                                                \
            step = next_;                                                                                 \
            goto* step->go;                                                                               \
        }                                                                                                 \
        DISPATCH();                                                                                       \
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
    if (g_attention.load(std::memory_order_relaxed) & kAttentionInterrupt) {
        SYNC();
        VM_Interrupted();
    }
    if (g_attention.load(std::memory_order_relaxed) & kAttentionBudget) {
        if (g_budgetLeft == 0) {
            SYNC();
            VM_BudgetSpent(s);
        }
        --g_budgetLeft;
    }
    if (g_attention.load(std::memory_order_relaxed) & kAttentionRearm) {
        g_attention.fetch_and(~kAttentionRearm);
        Breakpoints_Arm();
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
        if (StepStop(s, current)) word = VM_WORD_STEP_BREAK;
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

        plan_push: {
            VariableNode* n = PlanNode(s, step->x);
            if (n == nullptr || !IsPlain(n->value)) goto generic;
            VMValue v = n->value;
            v.flags = 0;
            sp = VM_PushValue(sp, v);
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_take: {
            // X = X + ...: X's text moves onto the stack (the store that
            // ends the sequence replaces X before anything reads it), so the
            // add can append to it in place.
            VariableNode* n = PlanNode(s, step->x);
            if (n == nullptr || n->value.kind != VALUE_STRING) goto plan_push;
            VMValue v = n->value;
            v.flags = 0;
            n->value = VM_Real(0.0);
            sp = VM_PushValue(sp, v);
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_pop: {
            VariableNode* n = PlanNode(s, step->z);
            if (n == nullptr || !IsPlain(n->value)) goto generic;
            if (step->flag) {
                VMValue v{};
                v.real = VM_Load<double>(sp);
                n->value = v;
                sp += 8;
            } else {
                VMValue v = VM_LoadValue(sp);
                if (!IsPlain(v)) goto generic;
                v.flags = 0;
                n->value = v;
                sp += 16;
            }
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_copy: {
            VariableNode* n = PlanNode(s, step->x);
            if (n == nullptr || !IsPlain(n->value)) goto generic;
            VMValue v = n->value;
            v.flags = 0;
            VariableNode* dest = PlanNode(s, step->z);
            if (dest != nullptr && IsPlain(dest->value)) {
                dest->value = v;
                pos = step->next;
                CHAIN(step->nextStep);
            }
            // The push alone.
            sp = VM_PushValue(sp, v);
            pos = current + 8;
            DISPATCH();
        }
        plan_local_arith_store: {
            // Locals found before, real: no more is looked at.
            VariableNode* const* slots = s->localSlots;
            VariableNode* nx = slots[step->x.slot];
            VariableNode* nz = slots[step->z.slot];
            if (VM_UNLIKELY(nx == nullptr || nz == nullptr || nx->value.kind != VALUE_REAL || !IsPlain(nz->value)))
                goto plan_arith;
            double b;
            if (VM_UNLIKELY(!RealB(step, [&] { return slots[step->y.slot]; }, &b))) goto plan_arith;
            double a = nx->value.real;
            u32 op = step->op;
            PutReal(nz, op == VMOP_ADD ? a + b : op == VMOP_SUB ? a - b : a * b);
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_local_add: {
            // X += Y on real locals found before.
            VariableNode* const* slots = s->localSlots;
            VariableNode* nx = slots[step->x.slot];
            VariableNode* ny = slots[step->y.slot];
            if (VM_UNLIKELY(nx == nullptr || ny == nullptr || nx->value.kind != VALUE_REAL ||
                            ny->value.kind != VALUE_REAL))
                goto plan_arith;
            PutReal(nx, nx->value.real + ny->value.real);
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_local_add_k: {
            // X += k on a real local found before.
            VariableNode* nx = s->localSlots[step->x.slot];
            if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL)) goto plan_arith;
            PutReal(nx, nx->value.real + step->k);
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_local_add_k_jump: {
            // X += k, then the test of X that follows (the interpreter's
            // attention is looked at in between, as between any steps).
            VariableNode* nx = s->localSlots[step->x.slot];
            if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL)) goto plan_arith;
            double x = nx->value.real + step->k;
            PutReal(nx, x);
            pos = step->next;
            if (VM_UNLIKELY(ATTENTION())) DISPATCH();
            current = pos;
            step = step->nextStep;
            if (step->constantB) {
                jumpD = x - step->k;
                goto plan_decide;
            }
            VariableNode* ny = s->localSlots[step->y.slot];
            if (VM_UNLIKELY(ny == nullptr || ny->value.kind != VALUE_REAL)) goto plan_compare;
            jumpD = x - ny->value.real;
            goto plan_decide;
        }
        plan_local_compare_jump: {
            VariableNode* const* slots = s->localSlots;
            VariableNode* nx = slots[step->x.slot];
            if (VM_UNLIKELY(nx == nullptr || nx->value.kind != VALUE_REAL)) goto plan_compare;
            double b;
            if (VM_UNLIKELY(!RealB(step, [&] { return slots[step->y.slot]; }, &b))) goto plan_compare;
            jumpD = nx->value.real - b;
        }
    plan_decide: {
            // The comparison and its branch in one (the ordinary path's
            // decision: NaN compares false both ways).
            double d = jumpD, e = g_Code.epsilon;
            if (VM_LIKELY(step->jumpOp == VMPlan_JumpOp(VMOP_SET_LT, false))) {
                // while (X < Y), for (...; X < Y; ...): the common test first.
                if (d < -e) goto plan_jump_next;
                goto plan_jump_taken;
            }
            switch (step->jumpOp) {
#define JUMP_CASE(slot, test)                   \
    case VMPlan_JumpOp(slot, true):             \
        if (test) goto plan_jump_taken;         \
        goto plan_jump_next;                    \
    case VMPlan_JumpOp(slot, false):            \
        if (test) goto plan_jump_next;          \
        goto plan_jump_taken;
                JUMP_CASE(VMOP_SET_LT, d < -e)
                JUMP_CASE(VMOP_SET_LE, d <= e)
                JUMP_CASE(VMOP_SET_EQ, d >= -e && d <= e)
                JUMP_CASE(VMOP_SET_NE, d < -e || d > e)
                JUMP_CASE(VMOP_SET_GE, d >= -e)
                JUMP_CASE(VMOP_SET_GT, d > e)
#undef JUMP_CASE
            default:
                __builtin_unreachable();  // a comparison's slot
            }
        }
    plan_jump_taken:
        pos = step->taken;
        CHAIN(step->takenStep);
    plan_jump_next:
        pos = step->next;
        CHAIN(step->nextStep);
        plan_expr: {
            // Nothing is written until the end: anything the expression does
            // not take runs the step's own kind.
            expr = &plan->exprs[step->expr];
            double v;
            if (VM_UNLIKELY(RunExpr<false>(s, expr, &v) != EXPR_DONE)) goto expr_aside;
            if (expr->jump != 0) {
                if (Decide(expr->compare.op, v, g_Code.epsilon) == (expr->jump == 1)) {
                    pos = expr->taken;
                    CHAIN(expr->takenStep);
                }
                pos = expr->next;
                CHAIN(expr->nextStep);
            }
            // (z is a leaf, a real, or a local found by its slot.)
            VariableNode* nz = s->localSlots[expr->z.slot];
            if (expr->zLeaf < 0) {
                if (VM_UNLIKELY(nz == nullptr)) nz = FindLocal(s, expr->z);
                if (VM_UNLIKELY(nz == nullptr || !IsPlain(nz->value))) goto expr_aside;
            }
            PutReal(nz, v);
            pos = expr->next;
            CHAIN(expr->nextStep);
        }
    expr_aside:
        goto* kPlanHandlers[step->kind];
        plan_loop: {
            // (At the counter's step: the body is the expression.)
            expr = &plan->exprs[step->expr];
            switch (RunExpr<true>(s, expr, nullptr)) {
            case EXPR_EXIT:
                pos = expr->exit;
                CHAIN(expr->exitStep);
            case EXPR_BODY:
                pos = expr->body;
                DISPATCH();
            default: goto plan_local_add_k_jump;
            }
        }
        plan_arith:
        plan_compare: {
            double a, b;
            if (step->xRead >= 2 && s->self != nullptr && g_Code.argumentSlots[step->xRead - 2].kind == VALUE_REAL) {
                // A real argument: read from its slot, as its push reads it.
                if (!RealB(step, [&] { return PlanNode(s, step->y); }, &b)) goto generic;
                a = g_Code.argumentSlots[step->xRead - 2].real;
            } else if (step->xRead) {
                // X through its getter, as its push reads it; from there on,
                // anything the step does not take goes on with X pushed.
                pos = current + 8;
                SYNC();
                VMValue x{};
                ReadPlanned(s, step, &x);
                bool taken = x.kind == VALUE_REAL && s->position == pos;
                if (taken && !step->constantB) {
                    VariableNode* ny = PlanNode(s, step->y);
                    taken = ny != nullptr && ny->value.kind == VALUE_REAL;
                    if (taken) b = ny->value.real;
                } else {
                    b = step->k;
                }
                if (!taken) {
                    sp = VM_PushValue(sp, x);
                    RELOAD_POSITION();
                    DISPATCH();
                }
                a = x.real;
            } else {
                VariableNode* nx = PlanNode(s, step->x);
                if (nx == nullptr || nx->value.kind != VALUE_REAL) goto generic;
                if (!RealB(step, [&] { return PlanNode(s, step->y); }, &b)) goto generic;
                a = nx->value.real;
            }
            u32 op = step->op;
            if (step->kind == PLAN_COMPARE_JUMP) {
                if (Decide(op, a - b, g_Code.epsilon) == (step->flag != 0)) {
                    pos = step->taken;
                    CHAIN(step->takenStep);
                }
                pos = step->next;
                CHAIN(step->nextStep);
            }
            if (step->kind == PLAN_COMPARE) {
                sp -= 4;
                VM_Store<s32>(sp, Decide(op, a - b, g_Code.epsilon) ? 1 : 0);
                pos = step->middle;
                DISPATCH();
            }
            double r;
            if (!PlanOp(op, a, b, &r)) {
                // Division by (nearly) zero, or rem and mod of other than
                // whole numbers: the ordinary path.
                if (!step->xRead) goto generic;
                sp = VM_PushValue(sp, VM_Real(a));
                pos = current + 8;
                DISPATCH();
            }
            if (step->kind == PLAN_ARITH_STORE) {
                if (StoreReal(s, step->z, r)) {
                    pos = step->next;
                    CHAIN(step->nextStep);
                }
                sp = VM_PushValue(sp, VM_Real(r));
                pos = step->middle;
                DISPATCH();
            }
            sp = VM_PushValue(sp, VM_Real(r));
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_top_arith: {
            // The real variable entry on top with B.
            if (VM_Load<u32>(sp + 12) != VALUE_REAL) goto generic;
            double b;
            if (!RealB(step, [&] { return PlanNode(s, step->y); }, &b)) goto generic;
            double r;
            if (!PlanOp(step->op, VM_Load<double>(sp), b, &r)) goto generic;
            if (step->flag && StoreReal(s, step->z, r)) {
                sp += 16;
                pos = step->next;
                CHAIN(step->nextStep);
            }
            VM_StoreValue(sp, VM_Real(r));
            if (step->flag) {
                pos = step->middle;
                DISPATCH();
            }
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_stack_arith: {
            VMValue b = VM_LoadValue(sp), a = VM_LoadValue(sp + 16);
            if (a.kind != VALUE_REAL || b.kind != VALUE_REAL) goto generic;
            double r;
            if (!PlanOp(step->op, a.real, b.real, &r)) goto generic;
            if (step->flag && StoreReal(s, step->z, r)) {
                sp += 32;
                pos = step->next;
                CHAIN(step->nextStep);
            }
            sp += 16;
            VM_StoreValue(sp, VM_Real(r));
            if (step->flag) {
                pos = step->middle;
                DISPATCH();
            }
            pos = step->next;
            CHAIN(step->nextStep);
        }
        plan_push_read: {
            // A built-in variable: read through its getter, as the push does.
            // A read moves neither the code nor the stack: only the position
            // comes back (unless a silent error unwound the calls).
            pos = step->next;
            if (step->xRead >= 2 && s->self != nullptr) {
                // An argument, from its slot.
                VMValue v{};
                Value_ShareCopy(&v, step->argument);
                sp = VM_PushValue(sp, v);
                CHAIN(step->nextStep);
            }
            SYNC();
            VMValue v{};
            ReadPlanned(s, step, &v);
            sp = VM_PushValue(sp, v);
            RELOAD_POSITION();
            DISPATCH();
        }
        plan_element:
        plan_element_store: {
            // An element in range of an array variable: plain numbers only.
            VariableNode* in = PlanNode(s, step->x);
            if (in == nullptr || in->value.kind != VALUE_REAL) goto generic;
            s32 index = (s32)(u32)(u64)Trunc64(in->value.real);
            if (step->constantB) {
                VariableNode* jn = PlanNode(s, step->y);
                if (jn == nullptr || jn->value.kind != VALUE_REAL) goto generic;
                s32 j = (s32)(u32)(u64)Trunc64(jn->value.real);
                index = (s32)((u32)index * (u32)(s32)step->k + (u32)j);
            }
            VariableNode* node = PlanNode(s, step->z);
            if (node == nullptr || node->value.Kind() != VALUE_ARRAY || node->value.arr == nullptr) goto generic;
            int row = 0, column = index;
            if ((u32)index >= (u32)ARRAY_ROW_STRIDE) {
                row = index / ARRAY_ROW_STRIDE;
                column = index % ARRAY_ROW_STRIDE;
            }
            VMArray* a = node->value.arr;
            if (row < 0 || row >= a->rowCount || column < 0) goto generic;
            VMArrayRow* r = &a->rows[row];
            if (r->items == nullptr) goto generic;
            if (column >= r->length) {
                // A write may take an element the row's block already holds
                // (they read as real 0): the row grows to it, as the store
                // would grow it.
                if (step->kind == PLAN_ELEMENT ||
                    column >= MemoryManager::GetSize(r->items) / (int)sizeof(VMValue))
                    goto generic;
            }
            VMValue* item = &r->items[column];
            if (step->kind == PLAN_ELEMENT) {
                u32 k = item->Kind();
                if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64) goto generic;
                // The read claims an ownerless array, as every read does.
                Array_ClaimIfOwnerless(a, &node->value);
                VMValue v;
                v.bits = item->bits;
                v.flags = 0;
                v.kind = item->kind;
                sp = VM_PushValue(sp, v);
                pos = step->next;
                CHAIN(step->nextStep);
            }
            // A store in place: the holder may write (the owner, or the only
            // holder), and neither value holds anything to share or release.
            if (!IsPlain(*item) || (a->refCount != 1 && !Array_IsOwner(a, &node->value))) goto generic;
            VMValue v{};
            u32 size;
            if (step->flag == VMT_VARIABLE) {
                v = VM_LoadValue(sp);
                u32 k = v.Kind();
                if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64) goto generic;
                size = 16;
            } else if (step->flag == VMT_DOUBLE) {
                v.real = VM_Load<double>(sp);
                size = 8;
            } else {
                v.real = (double)VM_Load<s32>(sp);
                size = 4;
            }
            Array_ClaimIfOwnerless(a, &node->value);
            if (column >= r->length) r->length = column + 1;
            item->bits = v.bits;
            item->flags = 0;
            item->kind = v.kind;
            sp += size;
            pos = step->next;
            CHAIN(step->nextStep);
        }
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
                    CVariableList* list = DirectList(s, ImmediateTarget(word, ref), id);
                    if (list != nullptr) {
                        VariableNode* node = list->Find(id);
                        if (node != nullptr && IsPlain(node->value)) {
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
            SLOW(sp = PushConstant(word, sp, operand, s));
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
                    CVariableList* list = DirectList(s, ImmediateTarget(word, ref), id);
                    if (list != nullptr) {
                        VariableNode* node = list->Find(id);
                        if (node != nullptr && IsPlain(node->value)) {
                            if (valueType == VMT_DOUBLE) {
                                VMValue v{};
                                v.real = VM_Load<double>(sp);
                                node->value = v;
                                sp += 8;
                                DISPATCH();
                            }
                            VMValue v = VM_LoadValue(sp);
                            // A text moves from its entry into the variable.
                            if (IsPlain(v) || v.kind == VALUE_STRING) {
                                v.flags = 0;
                                node->value = v;
                                sp += 16;
                                DISPATCH();
                            }
                        }
                    }
                }
            }
            if (first == VMT_NONE) sp = Rearrange(word, sp);
            else SLOW(sp = PopVariable(word, sp, VM_HasOperand(word) ? operand : nullptr, s));
            DISPATCH();
        }
        op_dup:
            if (VM_TypePair(word) == VM_Pair(0, VMT_INT32) && VM_Immediate(word) == 0) {
                sp -= 4;
                std::memcpy(sp, sp + 4, 4);
                DISPATCH();
            }
            SLOW(sp = Duplicate(word, sp));
            DISPATCH();
        op_conv: {
            u32 types = VM_TypePair(word);
            if (types == VMTP_BOOL_INT32) {
                VM_Store<s32>(sp, VM_Load<s32>(sp) > 0 ? 1 : 0);
                DISPATCH();
            }
            if ((types == VMTP_BOOL_VARIABLE || types == VMTP_INT32_VARIABLE) && VM_Load<u32>(sp + 12) == VALUE_REAL) {
                // A real variable to bool (above one half) or to int32 (truncated).
                double d = VM_Load<double>(sp);
                sp += 12;
                VM_Store<s32>(sp, types == VMTP_BOOL_VARIABLE ? (d > 0.5 ? 1 : 0) : (s32)(u32)(u64)Trunc64(d));
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_INT32) {  // int32 to variable
                VMValue v{};
                v.real = VM_Load<s32>(sp);
                sp -= 12;
                VM_StoreValue(sp, v);
                DISPATCH();
            }
            SLOW(sp = Convert(word, sp, s));
            DISPATCH();
        }
        op_add:
        op_sub:
        op_mul: {
            u32 slot = VM_Slot(word);
            u32 types = VM_TypePair(word);
            if (types == VMTP_INT32_INT32) {
                u32 b = VM_Load<u32>(sp), a = VM_Load<u32>(sp + 4);
                VM_Store<u32>(sp + 4, slot == VMOP_ADD ? a + b : slot == VMOP_SUB ? a - b : a * b);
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
                    AppendEntry(second, VM_LoadValue(sp).str)) {
                    sp = second;
                    DISPATCH();
                }
            }
            if (types == VM_Pair(VMT_VARIABLE, VMT_STRING) && slot == VMOP_ADD &&
                AppendEntry(sp + 8, VM_Load<char*>(sp))) {
                sp += 8;
                DISPATCH();
            }
            SLOW(sp = Binary(word, sp, s, slot));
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
                    if (WholeNumberOp(VM_Slot(word), VM_Load<double>(second), b, &v.real)) {
                        VM_StoreValue(second, v);
                        sp = second;
                        DISPATCH();
                    }
                }
            }
            SLOW(sp = Binary(word, sp, s, VM_Slot(word)));
            DISPATCH();
        }
        op_div:
        op_shl:
        op_shr:
            SLOW(sp = Binary(word, sp, s, VM_Slot(word)));
            DISPATCH();
        op_neg:
            SLOW(NegateOrNot(word, sp, s, true));
            DISPATCH();
        op_not:
            if (VM_FirstType(word) == VMT_BOOL) {
                VM_Store<s32>(sp, VM_Load<s32>(sp) == 0 ? 1 : 0);
                DISPATCH();
            }
            SLOW(NegateOrNot(word, sp, s, false));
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
                VM_Store<s32>(sp + 4, Decide(slot, (double)((s64)a - b), g_Code.epsilon) ? 1 : 0);
                sp += 4;
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_INT32 && VM_Load<u32>(sp + 4 + 12) == VALUE_REAL) {
                double b = VM_Load<s32>(sp), a = VM_Load<double>(sp + 4);
                sp += 16;
                VM_Store<s32>(sp, Decide(slot, a - b, g_Code.epsilon) ? 1 : 0);
                DISPATCH();
            }
            if (types == VMTP_VARIABLE_VARIABLE && VM_Load<u32>(sp + 12) == VALUE_REAL && VM_Load<u32>(sp + 16 + 12) == VALUE_REAL) {
                double b = VM_Load<double>(sp), a = VM_Load<double>(sp + 16);
                sp += 28;
                VM_Store<s32>(sp, Decide(slot, a - b, g_Code.epsilon) ? 1 : 0);
                DISPATCH();
            }
            SLOW(sp = Compare(word, sp, s));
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
        plan_call:
            // A script call (a refused one leaves its result and goes on
            // after the call).
            s->currentPosition = current;
            s->sp = sp;
            {
                u8* entered = VM_CallScriptPlanned(step, sp, s);
                if (VM_LIKELY(entered != nullptr)) {
                    // The script's first step, when its plan has one.
                    sp = entered;
                    code = s->code;
                    length = s->length;
                    plan = s->codeBuffer->plan;
                    if (VM_LIKELY(plan != nullptr && plan->resolved)) {
                        planIndex = plan->index;
                        planSteps = plan->steps;
                        pos = 0;
                        if (VM_LIKELY(planIndex[0] != 0)) CHAIN(&planSteps[planIndex[0]]);
                        DISPATCH();
                    }
                }
                sp = entered != nullptr ? entered : VM_CallScript(step->x.id, step->y.id, sp, s, step->next, step);
            }
            RELOAD();
            DISPATCH();
        plan_ret:
            if (VM_LIKELY(s->callDepth > 0 && !s->codeBuffer->ownedAtExit)) {
                const VMPlanStep* call = ((const VMCallFrame*)(const void*)s->frame)->callStep;
                sp = VM_ReturnValueInline(s, sp);
                if (VM_LIKELY(call != nullptr)) {
                    // Back to the caller's plan, at the step after the call.
                    code = s->code;
                    length = s->length;
                    plan = s->codeBuffer->plan;
                    planIndex = plan->index;
                    planSteps = plan->steps;
                    pos = call->next;
                    CHAIN(call->nextStep);
                }
                RELOAD_CALLER();
                DISPATCH();
            }
            goto generic;
        plan_builtin:
            // A built-in: the instruction's checks were the plan's. Then the
            // discard of its result, unless anything wants attention first.
            pos = step->middle;
            SYNC();
            sp = VM_CallBuiltin(step->x.id, step->y.id, sp, s);
            if (VM_UNLIKELY(s->code != code || s->position != pos)) {
                RELOAD_POSITION();
                DISPATCH();
            }
            if (step->flag) {
                if (VM_UNLIKELY(ATTENTION())) DISPATCH();
                current = pos;
                pos = step->next;
                if (VM_UNLIKELY(!VM_IsPlainKind(VM_Load<u32>(sp + 12) & VALUE_KIND_MASK))) {
                    SLOW(VM_ReleaseEntry(sp, VMT_VARIABLE));
                    sp += 16;
                    DISPATCH();
                }
                sp += 16;
            }
            CHAIN(step->nextStep);
        plan_builtin_args: {
            // Locals holding plain values: pushed, then the call.
            VariableNode* nx = PlanNode(s, step->x);
            if (VM_UNLIKELY(nx == nullptr || !IsPlain(nx->value))) goto generic;
            VariableNode* ny = nullptr;
            VariableNode* nz = nullptr;
            if (step->op >= 2) {
                ny = PlanNode(s, step->y);
                if (VM_UNLIKELY(ny == nullptr || !IsPlain(ny->value))) goto generic;
                if (step->op == 3) {
                    nz = PlanNode(s, step->z);
                    if (VM_UNLIKELY(nz == nullptr || !IsPlain(nz->value))) goto generic;
                }
            }
            for (VariableNode* n : {nx, ny, nz}) {
                if (n == nullptr) break;
                VMValue v = n->value;
                v.flags = 0;
                sp = VM_PushValue(sp, v);
            }
            current = step->middle;
            step = step->takenStep;
            goto plan_builtin;
        }
        plan_arg_compare_jump: {
            // argumentN of self against a constant, from its slot.
            const VMValue& a = *step->argument;
            if (VM_UNLIKELY(s->self == nullptr || a.kind != VALUE_REAL)) goto plan_compare;
            jumpD = a.real - step->k;
            goto plan_decide;
        }
        plan_arg_arith: {
            const VMValue& a = *step->argument;
            if (VM_UNLIKELY(s->self == nullptr || a.kind != VALUE_REAL)) goto plan_arith;
            u32 op = step->op;
            double x = a.real, k = step->k;
            sp = VM_PushValue(sp, VM_Real(op == VMOP_ADD ? x + k : op == VMOP_SUB ? x - k : x * k));
            pos = step->next;
            CHAIN(step->nextStep);
        }
        op_pushenv:
            SLOW(sp = VM_DoPushEnv(word, sp, s));
            DISPATCH();
        op_popenv:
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
                else if (index >= VM_ARRAY_LIMIT) SLOW(VMError(s, "Array index must be < %d", VM_ARRAY_LIMIT));
                DISPATCH();
            }
            if (VM_Immediate(word) == VM_SPECIAL_BREAK) {
                // Debugger break: run the instruction the break stands for.
                SYNC();
                pos = current;
                Breakpoints_Disarm();
                if (g_Code.debuggerAttached && g_Code.debuggerHooks.breakLoop != nullptr) g_Code.debuggerHooks.breakLoop();
                word = VM_Load<u32>(code + pos);
                pos += 4;
                g_attention.fetch_or(kAttentionRearm);
                if (word == VM_WORD_BREAKPOINT || word == VM_WORD_STEP_BREAK) DISPATCH();  // a break in the code itself
                goto execute;
            }
            DISPATCH();

#undef DISPATCH
#undef CHAIN
#undef ATTENTION
}

#undef SYNC
#undef RELOAD
#undef RELOAD_CALLER
#undef LOAD_RUNNING
#undef RELOAD_POSITION
#undef SLOW

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------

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

u8* VM_GrowStack(VMExecState* s, u8* sp, u32 bytes)
{
    u64 needed = (u64)(s->StackTop() - sp) + bytes + kStackMargin;
    if (needed <= (u64)s->stackSize) return sp;
    // The block doubles: entries keep their distance from its top.
    u64 limit = (u64)(s->stackLimit > 0 ? s->stackLimit : kStackLimit);
    u64 size = (u64)s->stackSize;
    while (size < needed) size *= 2;
    if (size > limit) size = limit;
    if (needed > size) {
        VMError(s, "VM :: Stack overflow");
        return nullptr;
    }
    u8* low = (u8*)MEM_ALLOC_RAW((int)size + kStackGuard);
    if (low == nullptr) {
        VMError(s, "VM :: Stack overflow");
        return nullptr;
    }
    u32 grown = (u32)size - (u32)s->stackSize;
    std::memset(low, 0, grown);
    std::memcpy(low + grown, s->stackLow, (size_t)s->stackSize + kStackGuard);
    ptrdiff_t delta = (low + grown) - s->stackLow;
    sp += delta;
    s->frame += delta;
    MEM_FREE(s->stackLow);
    s->stackLow = low;
    s->stackSize = (int)size;
    g_stacks[s->runDepth].low = low;
    g_stacks[s->runDepth].size = (int)size;
    return sp;
}

const char* VM_VariableName(int id)
{
    if (id < VARIABLE_BUILTIN_LIMIT) return Variable_BuiltinName(id);
    return Variable_GetName(id);
}

// ---- Public ----------------------------------------------------------------------------

namespace {

// Gives back a run that an error ends (the error goes on to the boundary);
// ownLocals: the run took a local frame of its own.
void AbandonRun(VMExecState* s, int savedArgCount, VMExecState* previous, bool ownLocals)
{
    VM_AbandonRun(s);
    VM_ReleaseWithArrays(s, 0);
    if (s->hasResult) Value_Free(&s->resultValue);
    if (ownLocals) VM_PopLocalFrame();
    g_Code.argumentCount = savedArgCount;
    g_Code.currentState = previous;
    --g_runDepth;
}

}  // namespace

void VM::Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMValue* result,
              VMBuffer* lineTable, const char* sourceText)
{
    Exec(name, self, other, code, result, lineTable, sourceText, nullptr, 0);
}

void VM::Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, VMValue* result,
              VMBuffer* lineTable, const char* sourceText, CVariableList* locals, int stackLimit)
{
    if (g_Code.trace) DebugConsole->Output("script = %s\n", name != nullptr ? name : "");
    if (code == nullptr || code->data == nullptr) return;

    VMExecState state;
    VMExecState* s = &state;
    s->runDepth = g_runDepth;
    StackBlock* block = AcquireStack(s->runDepth);
    if (block == nullptr) return;
    ++g_runDepth;
    s->stackLow = block->low;
    s->stackSize = block->size;
    u8* top = s->StackTop();
    s->frame = top - 16;
    VM_SetSelf(s, self);
    VM_SetOther(s, other);
    s->codeBuffer = code;
    s->code = code->data;
    s->length = code->size;
    s->name = name;
    s->lineTable = lineTable;
    s->source = sourceText;
    s->stackLimit = stackLimit;

    VMExecState* previous = g_Code.currentState;
    g_Code.currentState = s;
    s->locals = locals;
    int savedArgCount = g_Code.argumentCount;
    bool ownFrame = false;

    s->sp = top;
    u8* sp;
    try {
        // Code runs checked, with room on the stack for all it pushes, in a
        // frame with a slot for each local its plan names (given locals
        // are reached through the frame's slots as well).
        VM_CheckOrFail(s, code);
        VMPlan* plan = VMPlan_Get(code);
        CVariableList* own = VM_PushLocalFrame(plan != nullptr ? plan->localSlots : 0, &s->localSlots);
        if (own == nullptr) VMError(s, "VM :: Out of memory for local variables");
        ownFrame = true;
        if (s->locals == nullptr) s->locals = own;
        sp = VM_EnsureStack(s, top, code->maxDepth);
        if (sp != nullptr) sp = Dispatch(s, sp);
        else sp = s->StackTop();
    } catch (const VMStop& stop) {
        if (stop.state != s) {
            AbandonRun(s, savedArgCount, previous, ownFrame);
            throw;
        }
        // A silent error stopped this run.
        VM_AbandonRun(s);
        s->stopped = true;
        sp = s->StackTop();
    } catch (...) {
        // An error that ends the run passes through: this run is given back
        // first.
        AbandonRun(s, savedArgCount, previous, ownFrame);
        throw;
    }
    top = s->StackTop();
    // Code that ran off its end without leaving its one value abandons what
    // it left.
    if (!s->stopped && !s->hasResult && code->ownedAtExit && !code->valueAtEnd)
        VM_ReleaseLeftBehind(s, code->size / 4 * 4, sp, 0);

    while (s->callDepth > 0) VM_UnwindFrame(s);
    VM_ReleaseWithArrays(s, 0);

    if (s->hasResult) {
        if (result != nullptr) {
            Value_Free(result);
            Value_Move(result, &s->resultValue);
        } else {
            Value_Free(&s->resultValue);
        }
    } else if (!s->stopped && code->valueAtEnd && sp == top - 16) {
        // An expression leaves its value as the one entry on the stack.
        VMValue v = VM_LoadValue(sp);
        if (v.Kind() <= VALUE_PTR) {
            if (result != nullptr) {
                Value_Free(result);
                *result = v;
            } else {
                Value_Free(&v);
            }
        }
    }

    if (ownFrame) VM_PopLocalFrame();
    g_Code.argumentCount = savedArgCount;
    g_Code.currentState = previous;
    --g_runDepth;
}

void VM_Init()
{
    Breakpoints_Clear();
}

void VM_CheckSlow(VMExecState* s, VMBuffer* code)
{
    VMCheckResult failure;
    if (VMCheck_Buffer(code, &failure)) return;
    s->currentPosition = failure.offset;
    VMError(s, "Malformed byte code in %s at offset %u: %s", s->name != nullptr ? s->name : "<code>", failure.offset,
            failure.message);
}

void VM_RequestInterrupt()
{
    g_attention.fetch_or(kAttentionInterrupt);
}

void VM_ClearInterrupt()
{
    g_attention.fetch_and(~kAttentionInterrupt);
}

void VM_Interrupted()
{
    VM_ClearInterrupt();
    DebugConsole->Output("Interrupted: the run ends\n");
    Engine_Exit(EXIT_STATUS_GAME_ENDED);
}

void VM_SetInstructionBudget(u64 count)
{
    g_budgetLeft = count;
    if (count > 0) g_attention.fetch_or(kAttentionBudget);
    else g_attention.fetch_and(~kAttentionBudget);
}

VMInstructionBudgetScope::VMInstructionBudgetScope(u64 count)
    : m_OuterSet((g_attention.load(std::memory_order_relaxed) & kAttentionBudget) != 0), m_OuterLeft(g_budgetLeft)
{
    if (m_OuterSet && m_OuterLeft < count) count = m_OuterLeft;
    m_Start = count;
    g_budgetLeft = count;
    g_attention.fetch_or(kAttentionBudget);
}

VMInstructionBudgetScope::~VMInstructionBudgetScope()
{
    u64 used = m_Start - g_budgetLeft;
    if (m_OuterSet) {
        g_budgetLeft = m_OuterLeft - used;
    } else {
        g_budgetLeft = 0;
        g_attention.fetch_and(~kAttentionBudget);
    }
}

void VM_BudgetSpent(VMExecState* s)
{
    // Silent code (a debugger watch) fails; the game goes on.
    if (g_Code.silentErrors) VMError(s, "Instruction budget spent");
    DebugConsole->Output("Instruction budget spent: the run ends\n");
    Engine_Exit(EXIT_STATUS_GAME_ENDED);
}

VMLocalFrame* g_vmLocalFrames = nullptr;
int g_vmLocalFrameCount = 0;
int g_vmLocalDepth = 0;

CVariableList* VM_PushLocalFrame(int slotCount, VariableNode*** slots)
{
    if (!VM_Reserve(g_vmLocalFrames, g_vmLocalFrameCount, g_vmLocalDepth + 1, 16)) return nullptr;
    VMLocalFrame& frame = g_vmLocalFrames[g_vmLocalDepth];
    if (!VM_Reserve(frame.slots, frame.capacity, slotCount, 8)) return nullptr;
    if (frame.list == nullptr) frame.list = new CVariableList;
    else if (frame.list->count > 0) frame.list->Clear();
    if (slotCount > 0) std::memset((void*)frame.slots, 0, sizeof(VariableNode*) * (size_t)slotCount);
    if (slots != nullptr) *slots = frame.slots;
    ++g_vmLocalDepth;
    return frame.list;
}

void VM_PopLocalFrame()
{
    if (g_vmLocalDepth <= 0) return;
    CVariableList* list = g_vmLocalFrames[--g_vmLocalDepth].list;
    if (list != nullptr && list->count > 0) list->Clear();
}

void VM_SetDebuggerStrings(const char* const* table, int count)
{
    g_debugStrings = table;
    g_debugStringCount = table != nullptr ? count : 0;
}

void VMError(VMExecState* state, const char* format, ...)
{
    g_Code.errorFlag = true;
    if (g_Code.silentErrors) {
        if (state != nullptr) throw VMStop{state};
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = 0;
    ReportRuntimeError(text, true);
    Engine_Exit(EXIT_STATUS_VM_ERROR);
}

// ---- Breakpoints -------------------------------------------------------------------------

bool Breakpoint_Add(u32* address)
{
    u64 a = (u64)(uintptr_t)address;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i)
        if (g_Code.breakpoints[i].address == a) return true;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i) {
        if (g_Code.breakpoints[i].address == VM_FREE_BREAKPOINT) {
            g_Code.breakpoints[i].address = a;
            std::memcpy(&g_Code.breakpoints[i].savedWord, address, 4);
            return true;
        }
    }
    return false;
}

void Breakpoint_Remove(u32* address)
{
    u64 a = (u64)(uintptr_t)address;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i) {
        if (g_Code.breakpoints[i].address == a) {
            g_Code.breakpoints[i].address = VM_FREE_BREAKPOINT;
            g_Code.breakpoints[i].savedWord = 0;
            return;
        }
    }
}

void Breakpoints_Clear()
{
    for (VMBreakpoint& b : g_Code.breakpoints) {
        b.address = VM_FREE_BREAKPOINT;
        b.savedWord = 0;
    }
}

void Breakpoints_Arm()
{
    for (VMBreakpoint& b : g_Code.breakpoints) {
        if (b.address == VM_FREE_BREAKPOINT) continue;
        u32 word = VM_WORD_BREAKPOINT;
        std::memcpy((void*)(uintptr_t)b.address, &word, 4);
    }
}

void Breakpoints_Disarm()
{
    for (int i = VM_BREAKPOINT_SLOTS - 1; i >= 0; --i) {
        const VMBreakpoint& b = g_Code.breakpoints[i];
        if (b.address == VM_FREE_BREAKPOINT) continue;
        std::memcpy((void*)(uintptr_t)b.address, &b.savedWord, 4);
    }
}

int Breakpoints_Count()
{
    int n = 0;
    for (const VMBreakpoint& b : g_Code.breakpoints)
        if (b.address != VM_FREE_BREAKPOINT) ++n;
    return n;
}
