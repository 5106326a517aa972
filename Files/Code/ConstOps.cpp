/*
 * Folds constant operators at compile time. Const_Unary and Const_Binary check that their VMValues
 * are reals or strings, compute the result with the compiler's own rounding and truncation
 * helpers, and write it over the operand (the left one for binary operators), releasing its old
 * contents. A failed check reports a compile error at the given position through
 * Compile_SetErrorText and returns false before any operand is touched. Const_LeaveRepeat picks
 * out number * text repeats too long to fold and rounds their count in place, so that run time
 * repeats the text as often as the fold would have.
 */
#include "Code/ConstOps.h"

#include <cmath>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/TextHelpers.h"
#include "Code/ErrorReport.h"

namespace {

// A real counts as true from 0.5 up: 0.49 is false, 0.5 is true, and every negative number is
// false.
inline bool Truth(double d)
{
    return d >= 0.5;
}

// Nearest integer, ties to even, as a 64-bit integer (saturating, NaN 0).
s64 RoundEven64(double d)
{
    if (std::isnan(d)) return 0;
    // nearbyint rounds in the current rounding mode, which by default breaks ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    double r = std::nearbyint(d);
    // The literal is 2^63, which is outside the s64 range, so the bounds are checked before the
    // cast; an out-of-range cast would be undefined.
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return (s64)r;
}

// Truncation to a 32-bit integer (saturating, NaN 0).
s32 Trunc32(double d)
{
    if (std::isnan(d)) return 0;
    // Out-of-range values are clamped before the cast, and the cast truncates toward zero: -3.9
    // gives -3.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return (s32)d;
}

// Releases v's old contents with Value_Free before storing the real; SetText does the same and
// stores the given allocated text in v.
void SetReal(VMValue* v, double d)
{
    Value_Free(v);
    v->real = d;
    v->kind = VALUE_REAL;
}

void SetText(VMValue* v, char* text)
{
    Value_Free(v);
    v->str = text;
    v->kind = VALUE_STRING;
}

// Reports the compile error and yields false, so each check can end with return Fail(...).
bool Fail(CCode* code, int position, const char* message)
{
    Compile_SetErrorText(code, position, message);
    return false;
}

// A null text compares as the empty text: null against "ab" is negative and null against "" is
// zero. Otherwise strcmp's byte order decides.
int CompareTexts(const char* a, const char* b)
{
    if (a == nullptr && b == nullptr) return 0;
    if (a == nullptr) return -(int)(unsigned char)b[0];
    if (b == nullptr) return (unsigned char)a[0];
    return std::strcmp(a, b);
}

}  // namespace

bool Const_Unary(CCode* code, int position, int op, VMValue* operand)
{
    // Only a real operand folds; a string operand gives a compile error.
    if (operand->Kind() != VALUE_REAL || operand->kind != VALUE_REAL)
        return Fail(code, position, "Wrong type of arguments to unary operator.");
    double d = operand->real;
    switch (op) {
    case CONST_OP_NOT:
        // Logical not through Truth: 0.3 folds to 1 and 0.7 folds to 0.
        SetReal(operand, Truth(d) ? 0.0 : 1.0);
        return true;
    case CONST_OP_PLUS:
        return true;
    case CONST_OP_MINUS:
        SetReal(operand, -d);
        return true;
    case CONST_OP_BIT_NOT:
        // Rounds to a 64-bit integer first, then complements: 2.5 rounds to 2 and folds to -3.
        SetReal(operand, (double)~RoundEven64(d));
        return true;
    default:
        return Fail(code, position, "Internal error: unknown unary operator.");
    }
}

bool Const_Binary(CCode* code, int position, int op, VMValue* left, const VMValue* right)
{
    u32 lk = left->Kind(), rk = right->Kind();
    bool reals = lk == VALUE_REAL && rk == VALUE_REAL;
    switch (op) {
    case CONST_OP_ASSIGN_EQUAL:
    case CONST_OP_LESS:
    case CONST_OP_LESS_EQUAL:
    case CONST_OP_EQUAL:
    case CONST_OP_NOT_EQUAL:
    case CONST_OP_GREATER_EQUAL:
    case CONST_OP_GREATER: {
        // Both operands must be of the same kind, either reals or strings. For reals the sign of
        // the difference decides; for strings the sign of CompareTexts decides. "=" used as a
        // comparison falls to the default case, the same as ==.
        if (lk != rk || (lk != VALUE_REAL && lk != VALUE_STRING)) return Fail(code, position, "Cannot compare arguments.");
        double c;
        if (lk == VALUE_STRING) c = CompareTexts(left->str, right->str);
        else c = left->real - right->real;
        bool r;
        switch (op) {
        case CONST_OP_LESS: r = c < 0; break;
        case CONST_OP_LESS_EQUAL: r = c <= 0; break;
        // Written as !(c == 0) so that a NaN difference counts as not equal.
        case CONST_OP_NOT_EQUAL: r = !(c == 0); break;
        case CONST_OP_GREATER_EQUAL: r = c >= 0; break;
        case CONST_OP_GREATER: r = c > 0; break;
        default: r = c == 0; break;
        }
        SetReal(left, r ? 1.0 : 0.0);
        return true;
    }
    case CONST_OP_AND:
    case CONST_OP_OR:
    case CONST_OP_XOR: {
        if (!reals) {
            return Fail(code, position,
                        op == CONST_OP_AND ? "Wrong type of arguments for &&."
                        : op == CONST_OP_OR ? "Wrong type of arguments for ||." : "Wrong type of arguments for ^^.");
        }
        // Both operands are reduced to truth values first: 0.6 ^^ 0.4 is true, and 0.6 ^^ 1 is
        // false.
        bool a = Truth(left->real), b = Truth(right->real);
        bool r = op == CONST_OP_AND ? (a && b) : op == CONST_OP_OR ? (a || b) : (a != b);
        SetReal(left, r ? 1.0 : 0.0);
        return true;
    }
    case CONST_OP_PLUS:
        if (lk == VALUE_STRING && rk == VALUE_STRING) {
            char* joined = Text_Concat(nullptr, left->str, right->str);
            // A null result from Text_Concat becomes an empty managed text, so the string result
            // always holds an allocation.
            if (joined == nullptr) joined = MEM_STRDUP("");
            SetText(left, joined);
            return true;
        }
        if (!reals) return Fail(code, position, "Wrong type of arguments to +.");
        SetReal(left, left->real + right->real);
        return true;
    case CONST_OP_MINUS:
        if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
        SetReal(left, left->real - right->real);
        return true;
    case CONST_OP_TIMES:
        if (reals) {
            SetReal(left, left->real * right->real);
            return true;
        }
        if (lk == VALUE_REAL && rk == VALUE_STRING) {
            s64 n = RoundEven64(left->real);
            size_t length = right->str != nullptr ? std::strlen(right->str) : 0;
            // The count rounds ties to even, so 2.5 * "ab" gives "abab". A count below 1 or an
            // empty text gives the empty text, and the count is cut to kMaxTextBytes / length
            // copies at most.
            if (n < 1 || length == 0) n = 0;
            if (n > 0 && (u64)n * length > kMaxTextBytes) n = (s64)(kMaxTextBytes / length);
            char* text = (char*)MEM_ALLOC_RAW(n * length + 1);
            if (text == nullptr) return Fail(code, position, "Wrong type of arguments to *.");
            for (s64 i = 0; i < n; ++i) std::memcpy(text + i * length, right->str, length);
            text[n * length] = 0;
            SetText(left, text);
            return true;
        }
        // Text * number and text * text are not folded and fail here.
        return Fail(code, position, "Wrong type of arguments to *.");
    case CONST_OP_DIVIDE:
        if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
        if (right->real == 0) return Fail(code, position, "Division by 0.");
        SetReal(left, left->real / right->real);
        return true;
    case CONST_OP_DIV: {
        if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
        if (right->real == 0) return Fail(code, position, "Division by 0.");
        // Both sides are truncated to 32 bits before dividing: 7.9 div 2.1 is 7 / 2 = 3, and -7
        // div 2 is -3. A right side such as 0.5 passes the zero check but truncates to 0, and the
        // result then folds to 0. The 64-bit division keeps INT32_MIN div -1 from overflowing.
        s32 a = Trunc32(left->real), b = Trunc32(right->real);
        s64 q = b == 0 ? 0 : (s64)a / b;
        SetReal(left, (double)q);
        return true;
    }
    case CONST_OP_MOD: {
        if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
        if (right->real == 0) return Fail(code, position, "Modulo by 0.");
        // The remainder keeps the sign of the left side: 7.5 mod 2 gives 7.5 - 3*2 = 1.5, and -7
        // mod 3 gives -7 - (-2)*3 = -1.
        s32 q = Trunc32(left->real / right->real);
        SetReal(left, left->real - (double)q * right->real);
        return true;
    }
    case CONST_OP_BIT_OR:
    case CONST_OP_BIT_AND:
    case CONST_OP_BIT_XOR:
    case CONST_OP_SHIFT_LEFT:
    case CONST_OP_SHIFT_RIGHT: {
        if (!reals) {
            const char* m = op == CONST_OP_BIT_OR    ? "Wrong type of arguments for |."
                            : op == CONST_OP_BIT_AND ? "Wrong type of arguments for &."
                            : op == CONST_OP_BIT_XOR ? "Wrong type of arguments for ^."
                            : op == CONST_OP_SHIFT_LEFT ? "Wrong type of arguments for <<."
                                                        : "Wrong type of arguments for >>.";
            return Fail(code, position, m);
        }
        // Each operand rounds ties to even to 64 bits and then keeps only its low 32 bits as a
        // signed value, so 4294967297 acts as 1.
        s32 a = (s32)(u32)(u64)RoundEven64(left->real), b = (s32)(u32)(u64)RoundEven64(right->real);
        s32 r;
        switch (op) {
        case CONST_OP_BIT_OR: r = a | b; break;
        case CONST_OP_BIT_AND: r = a & b; break;
        case CONST_OP_BIT_XOR: r = a ^ b; break;
        // The shift count uses only its low five bits, so 1 << 33 folds to 2. The left shift runs
        // unsigned, so bits pushed past the top are dropped.
        case CONST_OP_SHIFT_LEFT: r = (s32)((u32)a << (b & 31)); break;
        // The right shift of a signed value keeps the sign: -8 >> 1 folds to -4.
        default: r = a >> (b & 31); break;
        }
        SetReal(left, (double)r);
        return true;
    }
    default:
        return Fail(code, position, "Internal error: unknown binary operator.");
    }
}

bool Const_LeaveRepeat(int op, VMValue* left, const VMValue* right)
{
    // The longest folded text; code rarely spells out more, and a constant
    // of gigabytes would be copied again into the string table.
    constexpr u64 kFoldedTextLimit = 1u << 20;
    // Only number * text qualifies; every other operator or pairing of kinds is left to
    // Const_Binary.
    if (op != CONST_OP_TIMES || left->Kind() != VALUE_REAL || right->Kind() != VALUE_STRING) return false;
    s64 n = RoundEven64(left->real);
    size_t length = right->str != nullptr ? std::strlen(right->str) : 0;
    // Dividing the limit avoids overflow in the test. With the 1 << 20 limit and a two-byte text,
    // counts up to 524288 fold and 524289 is left to run time.
    if (n < 1 || length == 0 || (u64)n <= kFoldedTextLimit / length) return false;
    // The rounded count replaces the real, so a count of 600000.5 becomes 600000.
    left->real = (double)n;
    return true;
}
