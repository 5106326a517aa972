// The tagged value held by every variable, array element, container slot,
// built-in argument and result, and the reference-counted arrays it can hold.
//
// Layout (16 bytes; compiled game code and the interpreter's stack rely on it):
//   +0  8 bytes payload: double (kind 0), char* (1), VMArray* (2), int64 (3),
//       int32 in the low 4 bytes (4), nothing (5), opaque pointer (6)
//   +8  u32 flags: for an array value, its ownership mark (see VMArray); for
//       a text, VALUE_TEXT_GIVEN when its holder gives the block away;
//       meaningless for the other kinds
//   +12 u32 kind word: the kind in the low 24 bits; the upper 8 bits are zero
//       in values the core makes (containers may set bits 31 and 30)
// All-zero bytes are the real 0. A string owns its NUL-terminated UTF-8 text,
// a memory-manager block (may be null); an array value holds one share of its
// VMArray (may be null); a pointer is never released by the value.
#pragma once

#include <cstddef>

#include "Base/Types.h"

struct VMArray;
class IValueStream;

enum VMValueKind : u32 {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_PTR = 6,
    VALUE_VEC = 7,     // tested for, never made
    VALUE_MATRIX = 8,  // tested for, never made
};

constexpr u32 VALUE_KIND_MASK = 0x00FFFFFF;

// The flags word of a text argument the caller gives away: a built-in that
// takes texts (Builtin.h) may keep its block, leaving the argument's text
// null; the caller releases the argument as ever. Every other text's flags
// word the interpreter makes is 0.
constexpr u32 VALUE_TEXT_GIVEN = 0x4E564947u;

struct VMValue {
    union {
        double real;
        char* str;
        VMArray* arr;
        s64 v64;
        s32 v32;
        void* ptr;
        u64 bits;
    };
    // Mutable: reading an ownerless array through a const value claims it.
    mutable u32 flags;
    u32 kind;

    u32 Kind() const { return kind & VALUE_KIND_MASK; }
};

static_assert(sizeof(VMValue) == 16, "VMValue must be 16 bytes");
static_assert(offsetof(VMValue, flags) == 8, "VMValue flags at +8");
static_assert(offsetof(VMValue, kind) == 12, "VMValue kind word at +12");

// ---------------------------------------------------------------------------
// Arrays
//
// A two-dimensional array shared by reference count. Element index =
// row * ARRAY_ROW_STRIDE + column, split by truncating division (a negative
// index gives a negative row or column); ARRAY_WHOLE means the whole value.
//
// Ownership: one holder, the owner, writes elements in place even while the
// array is shared, so every other holder sees the change; any other holder
// copies the array on its first element write while the count is not 1. The
// first value that holds or reads an ownerless array claims it.
//
// The owner is recognised by a mark, not by its address: claiming stores a
// fresh non-zero number both in the array (ownerMark) and in the owning
// value's flags word. Values move (item blocks grow, the interpreter's stack
// is reallocated, containers shift their slots); the mark moves with the
// value's bytes, so a moved owner stays the owner and a different value that
// later occupies the owner's old address is not mistaken for it. Every core
// operation that makes a value hold an array writes its flags word (the mark
// when it claims, else 0); code outside the core must install arrays through
// Value_ShareCopy / Array_Claim, never by copying an owner's bytes to make a
// second holder.

struct VMArrayRow {
    s32 length;      // elements in use; items beyond it are zero
    s32 capacity;    // values the block of items holds (at least length)
    VMValue* items;  // manager block of capacity values; null when empty
};

struct VMArray {
    s32 refCount;
    u32 ownerMark;     // flags word of the owning value; 0 when ownerless
    VMArrayRow* rows;  // manager block of at least rowCount rows
    s32 rowCount;
};
static_assert(offsetof(VMArray, rows) == 8, "the free path links dead arrays through the first 8 bytes");

// The element number of [row, column]: row * ARRAY_ROW_STRIDE + column. The
// compiler's index code multiplies by it (Generator::InstanceAndIndex), the
// interpreter's index note watches that multiplication (VMOps.h:
// VM_NoteIndex), and one index checked on its own must be below it.
constexpr int ARRAY_ROW_STRIDE = 32000;
constexpr int ARRAY_WHOLE = (int)0x80000000u;
// The row of the last element an element number (int32) reaches: its
// columns up to 27647; every row before it whole.
constexpr int ARRAY_ROW_LIMIT = 0x7FFFFFFF / ARRAY_ROW_STRIDE;

// Whether a row and column as given make an element number: row x stride +
// column within int32, and not the whole value's index. (Rows and columns
// that make negative numbers fit; they are out of range as elements.)
inline bool Array_ElementFits(s64 row, s64 column)
{
    if (row < -ARRAY_ROW_LIMIT - 1 || row > ARRAY_ROW_LIMIT || column < INT32_MIN || column > INT32_MAX)
        return false;
    s64 element = row * ARRAY_ROW_STRIDE + column;
    return element > INT32_MIN && element <= INT32_MAX;
}

// row x stride + column in 64 bits, held at the 64-bit bounds (for reports).
inline s64 Array_ElementNumber(s64 row, s64 column)
{
    s64 product, element;
    if (__builtin_mul_overflow(row, (s64)ARRAY_ROW_STRIDE, &product) ||
        __builtin_add_overflow(product, column, &element))
        return row < 0 ? INT64_MIN : INT64_MAX;
    return element;
}

// The report of an element access whose row and column as given make no
// element number (Array_ElementFits): who reports it (the interpreter's
// handler or the built-in), the row and column, a's rows and the length of
// its row `row` (0 and -1 without an array, -1 past its rows), then, for
// the interpreter, the variable as target.name(id,element number) (none
// when name is null), and the row limit. Written to text, which it returns.
constexpr int kRowLimitReportSize = 1024;
const char* Array_RowLimitReport(char (&text)[kRowLimitReportSize], const char* who, s64 row, s64 column,
                                 const VMArray* a, int target, const char* name, int id);

// Where the last out-of-range element access fell. The interpreter clears
// `set` before a variable access and reports the numbers when it fails.
struct ArrayIndexErrorRecord {
    bool set;
    int row;
    int column;
    int rowCount;   // 0 when there was no array
    int rowLength;  // -1 when there was no such row
};
extern ArrayIndexErrorRecord ArrayIndexError;

// Called with every array about to be freed while watching is on: the
// remote debugger forgets the handle it gave the array (a seam: Engine_Wire
// installs it). The debugger turns watching on while its server runs.
void VMArray_SetFreedHook(void (*hook)(VMArray* array));
void VMArray_WatchFrees(bool on);

// Next ownership mark to hand out (never 0). Main thread only.
extern u32 g_ArrayNextMark;

inline bool Array_IsOwner(const VMArray* a, const VMValue* v)
{
    return a->ownerMark != 0 && a->ownerMark == v->flags;
}

// Makes v the owner of a (whether or not v holds it yet).
inline void Array_Claim(VMArray* a, const VMValue* v)
{
    u32 m = g_ArrayNextMark++;
    if (m == 0) m = g_ArrayNextMark++;
    a->ownerMark = m;
    v->flags = m;
}

// Claims a for v when a has no owner.
inline void Array_ClaimIfOwnerless(VMArray* a, const VMValue* v)
{
    if (a->ownerMark == 0) Array_Claim(a, v);
}

// A new array: count 1, no rows, owned by owner (ownerless for null).
VMArray* Array_New(VMValue* owner);

// result (released first) becomes a new array of one row holding count reals
// (values null: zeros); count 0 gives one empty row.
void CreateArrayFromReals(VMValue* result, const double* values, int count);

// A one-level copy of src (null gives null): count 1, owned by newOwner (may
// be null), every row with its own item block of the same length; texts are
// duplicated, nested arrays shared (count + 1, claimed by their element when
// ownerless). src is not changed.
VMArray* Array_Copy(const VMArray* src, VMValue* newOwner);

// Reads element `index` of src into out, or the whole value for ARRAY_WHOLE.
// Indexing a value that is not an array reports a runtime error and then
// reads the whole value. An element outside the array fills ArrayIndexError,
// sets out to real 0 and gives false. out's previous content is released;
// out may be src.
bool Array_GetElement(VMValue* out, const VMValue* src, int index);

// Stores a copy of src at `index` of the array held by arrayValue (which must
// hold an array record), growing rows and items as needed (new ones read as
// real 0). A negative row or column fills ArrayIndexError and stores nothing.
// An array never holds itself: when src is the array, or holds it at any
// depth, the element takes a copy of src in which every array leading back
// to the target is copied too (so a[1] = a stores a as it was).
void Array_StoreElement(VMValue* arrayValue, const VMValue* src, int index);

// The write path of every variable store: the whole value for ARRAY_WHOLE,
// else one element with copy-on-write for holders that are not the owner.
// src may alias target.
void Array_SetElement(VMValue* target, const VMValue* src, int index);

// ---------------------------------------------------------------------------
// Value operations

// Releases what the value holds (its text; its share of an array, freeing the
// array with the last share) and leaves it undefined with a null payload.
void Value_ReleaseSlow(VMValue* v);
inline void Value_Free(VMValue* v)
{
    u32 k = v->Kind();
    if (k == VALUE_STRING || k == VALUE_ARRAY) Value_ReleaseSlow(v);
    v->bits = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// dest's previous content is released (its text block reused when large
// enough), then dest takes src's kind word and a copy of src: texts
// duplicated, arrays copied one level deep (Array_Copy) and owned by dest.
void Value_Copy(VMValue* dest, const VMValue* src);

// The sharing copy of assignments and element stores into a released or
// empty dest (its previous content is ignored): dest takes src's kind word;
// texts are duplicated, arrays shared (count + 1) and claimed by dest when
// ownerless.
char* StrDupTracked(const char* text);
inline void Value_ShareCopy(VMValue* dest, const VMValue* src)
{
    dest->bits = src->bits;
    dest->flags = 0;
    dest->kind = src->kind;
    u32 k = src->Kind();
    if (k == VALUE_STRING) {
        dest->str = StrDupTracked(src->str);
    } else if (k == VALUE_ARRAY && src->arr != nullptr) {
        src->arr->refCount++;
        Array_ClaimIfOwnerless(src->arr, dest);
    } else if (k == VALUE_UNDEFINED) {
        dest->bits = 0;
    }
}

// Moves src's content into dest (dest's previous content is not released)
// and leaves src undefined. Ownership moves with it.
inline void Value_Move(VMValue* dest, VMValue* src)
{
    *dest = *src;
    src->bits = 0;
    src->flags = 0;
    src->kind = VALUE_UNDEFINED;
}

inline void Value_SetReal(VMValue* v, double d)
{
    Value_Free(v);
    v->real = d;
    v->kind = VALUE_REAL;
}

// The longest text an operator builds, in bytes with its terminator.
constexpr u64 kMaxTextBytes = 0x7FFFFFF0u;

// Appends length bytes of text at *cursor in the manager block *buffer of
// *capacity bytes (all may start null/0), keeping it NUL-terminated. When
// the text does not fit the block grows to the larger of twice the capacity
// and the needed size + 1; the cursor keeps its offset. False when the text
// could not be added (the block cannot grow past INT_MAX bytes or memory ran
// out); the block is then as it was.
bool Text_Append(char** cursor, char** buffer, int* capacity, const char* text, int length);

// Appends to a manager block as Text_Append does; Format appends a
// printf-style piece of up to 399 bytes. Once a piece does not fit the sink
// is full and takes nothing more, so that walks over values can stop.
struct TextSink {
    char** cursor;
    char** buffer;
    int* capacity;
    bool full = false;

    void Add(const char* text, int length)
    {
        if (!full) full = !Text_Append(cursor, buffer, capacity, text, length);
    }
    // The bytes written so far.
    s64 Length() const { return *buffer != nullptr && *cursor != nullptr ? *cursor - *buffer : 0; }
    void Add(const char* text);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Appends the value's text (numbers, texts, "{ { 1,2 }, { 3 },  }" for
// arrays, "undefined", "%p" pointers) at *cursor as Text_Append does.
void Value_ToText(char** cursor, char** buffer, int* capacity, const VMValue* v);

// The whole text of a value (as Value_ToText) in a new manager block owned by
// the caller; "" when the value prints nothing.
char* Value_ToNewString(const VMValue* v);

// Room for the text of any number (Value_RealText): the 309 digits of the
// largest double, its sign, two decimals and the terminator.
constexpr int kNumberTextSize = 320;

// A real's text as string() gives it (Value_ToText): digits for a whole
// number within 64 bits, "NaN", "inf", "-inf", else two decimals. Written
// to text, which it returns.
const char* Value_RealText(double d, char (&text)[kNumberTextSize]);

// The number a report names for an argument taken as an int32 (a script
// index, a size), written to text, which it returns: the int32 a real
// truncates to, or the real as string() gives it where truncation keeps no
// int32 (NaN, the infinities, past int32: "4294967296", not the int32 it
// is held at); an int64 or int32 as it is; "" for any other kind.
const char* Value_Int32ArgText(const VMValue* v, char (&text)[kNumberTextSize]);

// The tolerance of real comparisons is g_Code.epsilon (Code_State.h).

// Same kind, and: reals within g_Code.epsilon; texts equal bytes (same pointer
// equal, one null unequal); int64 and pointers identical; int32 equal;
// undefined always equal; arrays never equal.
bool Value_Equal(const VMValue* a, const VMValue* b);

// Conversions for the real, int64 and ptr built-ins. Wrong kinds and lost
// precision are reported through RuntimeError.
double Value_ToReal(const VMValue* v);
s64 Value_ToInt64(const VMValue* v);
s64 Value_ToPointer(const VMValue* v);

// The value buffer format: s32 kind word; then f64 for a real, a text for a
// string (null written as the stream's placeholder), s32 row count and per
// row s32 length and that many values for an array; other kinds nothing.
// Writing gives false when the stream is full. Reading releases v first and
// gives false, v undefined, for a truncated or malformed value.
bool Value_WriteToBuffer(const VMValue* v, IValueStream* stream);
bool Value_ReadFromBuffer(VMValue* v, IValueStream* stream);

// Deepest array nesting the text, debug and buffer forms follow; a nested
// array deeper than this, or one that contains itself, is cut off there
// (texts show "...", the buffer form stores an undefined value).
constexpr int VALUE_MAX_NESTING = 64;

// The arrays a recursive walk is inside of.
struct ValueNesting {
    const VMArray* arrays[VALUE_MAX_NESTING];
    int depth = 0;

    // False when a is already being walked or the walk is too deep.
    bool Enter(const VMArray* a)
    {
        if (depth >= VALUE_MAX_NESTING) return false;
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a) return false;
        arrays[depth++] = a;
        return true;
    }
    void Leave() { --depth; }
};
