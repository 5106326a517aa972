#include "Code/VMValue.h"

#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/RuntimeError.h"
#include "Code/ValueArrayRead.h"
#include "Code/ValueStream.h"

ArrayIndexErrorRecord ArrayIndexError = {};
u32 g_ArrayNextMark = 1;

namespace {

void (*s_freedHook)(VMArray* array) = nullptr;
// s_freedHook while watching, else null.
void (*s_watchFreed)(VMArray* array) = nullptr;
bool s_watching = false;

constexpr double kTwo63 = 9223372036854775808.0;
// The longest text of an array: arrays holding one array many times over
// spell out exponentially more than any reader wants; the text ends with
// "..." there.
constexpr s64 kArrayTextLimit = 1 << 20;

// ---- Releasing ------------------------------------------------------------
// Arrays whose last share is gone wait on a list, linked through their first
// 8 bytes (count and mark are dead by then), so nested arrays of any depth
// are freed without recursion.

VMArray* NextDead(VMArray* a)
{
    VMArray* next;
    std::memcpy(&next, (void*)a, sizeof next);
    return next;
}

void PushDead(VMArray** list, VMArray* a)
{
    std::memcpy((void*)a, list, sizeof *list);
    *list = a;
}

// Drops holder's share of a, queueing a on dead when it was the last.
void DropShare(VMArray* a, const VMValue* holder, VMArray** dead)
{
    if (Array_IsOwner(a, holder)) a->ownerMark = 0;
    if (a->refCount-- <= 1) PushDead(dead, a);
}

void FreeDead(VMArray* dead)
{
    while (dead != nullptr) {
        VMArray* a = dead;
        dead = NextDead(a);
        for (int r = 0; r < a->rowCount; ++r) {
            VMArrayRow* row = &a->rows[r];
            if (row->items == nullptr) continue;
            for (int i = 0; i < row->length; ++i) {
                VMValue* e = &row->items[i];
                u32 k = e->Kind();
                if (k == VALUE_STRING) MEM_FREE(e->str);
                else if (k == VALUE_ARRAY && e->arr != nullptr) DropShare(e->arr, e, &dead);
            }
            MEM_FREE(row->items);
        }
        MEM_FREE(a->rows);
        if (s_watchFreed != nullptr) s_watchFreed(a);
        MEM_FREE(a);
    }
}

void ReleaseArrayShare(VMArray* a, const VMValue* holder)
{
    VMArray* dead = nullptr;
    DropShare(a, holder, &dead);
    FreeDead(dead);
}

// ---- Copies ---------------------------------------------------------------

// The sharing copy without the claim; dest's previous content is ignored.
inline void ShareRaw(VMValue* dest, const VMValue* src)
{
    dest->bits = src->bits;
    dest->flags = 0;
    dest->kind = src->kind;
    u32 k = src->Kind();
    if (k == VALUE_STRING) dest->str = StrDupTracked(src->str);
    else if (k == VALUE_ARRAY && src->arr != nullptr) src->arr->refCount++;
    else if (k == VALUE_UNDEFINED) dest->bits = 0;
}

inline void ClaimHeld(VMValue* v)
{
    if (v->Kind() == VALUE_ARRAY && v->arr != nullptr) Array_ClaimIfOwnerless(v->arr, v);
}

// Replaces dest's content with tmp's (moved); claims an ownerless array.
inline void Install(VMValue* dest, VMValue* tmp)
{
    Value_Free(dest);
    *dest = *tmp;
    ClaimHeld(dest);
}

// ---- Element access -------------------------------------------------------

inline void SplitIndex(int index, int* row, int* column)
{
    *row = index / ARRAY_ROW_STRIDE;
    *column = index % ARRAY_ROW_STRIDE;
}

void FillIndexError(int row, int column, const VMArray* a)
{
    ArrayIndexError.set = true;
    ArrayIndexError.row = row;
    ArrayIndexError.column = column;
    ArrayIndexError.rowCount = a != nullptr ? a->rowCount : 0;
    ArrayIndexError.rowLength =
        (a != nullptr && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

// Makes the manager block *block hold at least `needed` elements of `size`
// bytes, growing its capacity geometrically; growth reads as zero bytes.
bool Reserve(void** block, int size, int needed, s32* room = nullptr)
{
    s64 capacity = MemoryManager::GetSize(*block) / size;
    if (needed <= capacity) {
        if (room != nullptr) *room = (s32)capacity;
        return true;
    }
    s64 grown = capacity * 2 > needed ? capacity * 2 : needed;
    if (grown * size > INT_MAX) grown = needed;
    if (grown * size > INT_MAX) return false;
    void* p = MEM_REALLOC(*block, grown * size);
    if (p == nullptr) return false;
    *block = p;
    if (room != nullptr) *room = (s32)grown;
    return true;
}

// ---- Cycles ---------------------------------------------------------------
// Shares are counted, so an array that held itself, directly or through
// nested arrays, would never be freed. A store that would close such a loop
// stores a copy of the value instead: every array on a path from it back to
// the target is copied (one level, as Array_Copy), the copies pointing at
// each other where the originals did; everything else stays shared.

// Points holder (an element of a fresh copy) at the copy instead of the
// original it shares.
void Repoint(VMValue* holder, VMArray* copy)
{
    VMArray* original = holder->arr;
    if (Array_IsOwner(original, holder)) original->ownerMark = 0;
    original->refCount--;  // the original is still held where it was
    holder->arr = copy;
    holder->flags = 0;
    copy->refCount++;
    Array_ClaimIfOwnerless(copy, holder);
}

// When *src's array is target or holds it at any depth, replaces src's share
// with a copy that does not; false when memory ran out (src unchanged).
bool CutCycle(VMValue* src, const VMArray* target)
{
    VMArray* root = src->arr;
    if (root == target) {
        // No array holds itself, so nothing inside root leads back to it:
        // a one-level copy is enough (and a[i] = a repeated stays linear).
        VMArray* copy = Array_Copy(root, nullptr);
        if (copy == nullptr) return false;
        ReleaseArrayShare(root, src);
        src->arr = copy;
        src->flags = 0;
        return true;
    }
    // Every array reachable from root, and for each the arrays holding it.
    std::unordered_map<const VMArray*, std::vector<VMArray*>> holders;
    std::vector<VMArray*> walk{root};
    holders[root];
    while (!walk.empty()) {
        VMArray* a = walk.back();
        walk.pop_back();
        for (int r = 0; r < a->rowCount; ++r) {
            const VMArrayRow* row = &a->rows[r];
            if (row->items == nullptr) continue;
            for (int i = 0; i < row->length; ++i) {
                const VMValue* e = &row->items[i];
                if (e->Kind() != VALUE_ARRAY || e->arr == nullptr) continue;
                auto [it, fresh] = holders.try_emplace(e->arr);
                it->second.push_back(a);
                if (fresh) walk.push_back(e->arr);
            }
        }
    }
    if (holders.find(target) == holders.end()) return true;

    // The arrays that lead back to target, each with its copy.
    std::unordered_map<const VMArray*, VMArray*> copies;
    walk.assign(1, const_cast<VMArray*>(target));
    copies[target] = nullptr;
    while (!walk.empty()) {
        const VMArray* a = walk.back();
        walk.pop_back();
        for (VMArray* h : holders[a])
            if (copies.try_emplace(h, nullptr).second) walk.push_back(h);
    }
    bool made = true;
    for (auto& [original, copy] : copies) {
        copy = Array_Copy(original, nullptr);
        if (copy == nullptr) made = false;
        else copy->refCount = 0;  // counted below, one per holder
    }
    if (made) {
        for (auto& [original, copy] : copies) {
            for (int r = 0; r < copy->rowCount; ++r) {
                VMArrayRow* row = &copy->rows[r];
                for (int i = 0; i < row->length && row->items != nullptr; ++i) {
                    VMValue* e = &row->items[i];
                    if (e->Kind() != VALUE_ARRAY || e->arr == nullptr) continue;
                    auto found = copies.find(e->arr);
                    if (found != copies.end()) Repoint(e, found->second);
                }
            }
        }
        VMArray* rootCopy = copies[root];
        rootCopy->refCount++;
        ReleaseArrayShare(root, src);
        src->arr = rootCopy;
        src->flags = 0;
        return true;
    }
    for (auto& [original, copy] : copies) {
        if (copy == nullptr) continue;
        copy->refCount = 1;
        VMValue holder{};
        holder.kind = VALUE_ARRAY;
        holder.arr = copy;
        Value_Free(&holder);
    }
    return false;
}

// Moves *src into element index of arrayValue's array; false when nothing
// was stored (src then still holds its content). arrayValue is a variable,
// not an element of an array.
bool StoreMoved(VMValue* arrayValue, VMValue* src, int index)
{
    VMArray* a = arrayValue->arr;
    if (a == nullptr) return false;
    // An array held by nothing but arrayValue cannot be inside src.
    if (a->refCount > 1 && src->Kind() == VALUE_ARRAY && src->arr != nullptr && !CutCycle(src, a)) return false;
    int row, column;
    SplitIndex(index, &row, &column);
    if (row >= a->rowCount) {
        if (!Reserve((void**)&a->rows, sizeof(VMArrayRow), row + 1)) return false;
        a->rowCount = row + 1;
    }
    if (row < 0 || column < 0) {
        FillIndexError(row, column, a);
        return false;
    }
    VMArrayRow* r = &a->rows[row];
    if (column >= r->length) {
        if (column >= r->capacity && !Reserve((void**)&r->items, sizeof(VMValue), column + 1, &r->capacity))
            return false;
        r->length = column + 1;
    }
    Install(&r->items[column], src);
    return true;
}

// ---- Text -----------------------------------------------------------------

// Room for the digits of any whole number, its sign and a terminator.
constexpr int kWholeTextSize = 24;

// The decimal text of n ("%lld") ending at end (no terminator); the first
// character's position.
char* WholeText(s64 n, char* end)
{
    // Two digits at a time.
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    u64 m = n < 0 ? 0 - (u64)n : (u64)n;
    char* p = end;
    for (; m >= 100; m /= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (m % 100), 2);
    }
    if (m >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * m, 2);
    } else {
        *--p = (char)('0' + m);
    }
    if (n < 0) *--p = '-';
    return p;
}

// The whole number a value prints as digits: a real with no fraction within
// the 64-bit range, an int32 or an int64.
bool PrintsWhole(const VMValue* v, s64* n)
{
    switch (v->Kind()) {
    case VALUE_REAL: {
        double d = v->real;
        if (!(d >= -kTwo63 && d < kTwo63) || (double)(s64)d != d) return false;
        *n = (s64)d;
        return true;
    }
    case VALUE_INT64: *n = v->v64; return true;
    case VALUE_INT32: *n = v->v32; return true;
    default: return false;
    }
}

// A real's text (Value_RealText), its room outside the frames of nested
// arrays' walks.
[[gnu::noinline]] void AppendReal(TextSink& out, double d)
{
    char text[kNumberTextSize];
    out.Add(Value_RealText(d, text));
}

void AppendValue(TextSink& out, const VMValue* v, ValueNesting& nesting)
{
    s64 whole;
    if (PrintsWhole(v, &whole)) {
        char text[kWholeTextSize];
        char* first = WholeText(whole, text + sizeof text);
        out.Add(first, (int)(text + sizeof text - first));
        return;
    }
    switch (v->Kind()) {
    case VALUE_REAL:
        AppendReal(out, v->real);
        break;
    case VALUE_STRING:
        if (v->str != nullptr) out.Add(v->str);
        break;
    case VALUE_ARRAY: {
        const VMArray* a = v->arr;
        out.Add("{ ", 2);
        if (a != nullptr) {
            if (!nesting.Enter(a)) {
                out.Add("...", 3);
            } else {
                // A full sink ends the walk.
                for (int r = 0; r < a->rowCount && !out.full; ++r) {
                    const VMArrayRow* row = &a->rows[r];
                    out.Add("{ ", 2);
                    for (int i = 0; row->items != nullptr && i < row->length && !out.full; ++i) {
                        if (out.Length() > kArrayTextLimit) {
                            out.Add("...", 3);
                            out.full = true;
                            break;
                        }
                        if (i > 0) out.Add(",", 1);
                        AppendValue(out, &row->items[i], nesting);
                    }
                    out.Add(" }, ", 4);
                }
                nesting.Leave();
            }
        }
        out.Add(" }", 2);
        break;
    }
    case VALUE_UNDEFINED:
        out.Add("undefined", 9);
        break;
    case VALUE_PTR:
        out.Format("%p", v->ptr);
        break;
    default:
        break;
    }
}

// ---- Conversions ----------------------------------------------------------

// Truncation toward zero that saturates at the int64 limits; NaN gives 0.
s64 TruncToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return INT64_MAX;
    if (d <= -kTwo63) return INT64_MIN;
    return (s64)d;
}

// ---- Buffer format --------------------------------------------------------

bool WriteValue(const VMValue* v, IValueStream* s, ValueNesting& nesting)
{
    u32 k = v->Kind();
    const VMArray* a = k == VALUE_ARRAY ? v->arr : nullptr;
    if (a != nullptr && !nesting.Enter(a)) return s->WriteS32(VALUE_UNDEFINED);
    bool ok = s->WriteS32((s32)v->kind);
    if (ok) {
        switch (k) {
        case VALUE_REAL:
            ok = s->WriteF64(v->real);
            break;
        case VALUE_STRING:
            ok = s->WriteText(v->str);
            break;
        case VALUE_ARRAY:
            if (a == nullptr) {
                ok = s->WriteS32(0);
                break;
            }
            ok = s->WriteS32(a->rowCount);
            for (int r = 0; ok && r < a->rowCount; ++r) {
                const VMArrayRow* row = &a->rows[r];
                int length = row->items != nullptr ? row->length : 0;
                ok = s->WriteS32(length);
                for (int i = 0; ok && i < length; ++i) ok = WriteValue(&row->items[i], s, nesting);
            }
            break;
        default:
            break;
        }
    }
    if (a != nullptr) nesting.Leave();
    return ok;
}

// Reads one value into v (undefined or real 0 on entry). On failure v is left
// consistent (partly read arrays hold real 0s) for the caller to release.
bool ReadValue(VMValue* v, IValueStream* s, int depth)
{
    s32 word;
    if (!s->ReadS32(&word)) return false;
    u32 k = (u32)word & VALUE_KIND_MASK;
    v->bits = 0;
    v->flags = 0;
    switch (k) {
    case VALUE_REAL:
        v->kind = VALUE_REAL;
        return s->ReadF64(&v->real);
    case VALUE_STRING: {
        char* text = nullptr;
        if (!s->ReadText(&text)) return false;
        v->str = text;
        v->kind = VALUE_STRING;
        return true;
    }
    case VALUE_ARRAY: {
        if (depth >= VALUE_MAX_NESTING) return false;
        return Array_ReadRows(
            v, [s](s32* out) { return s->ReadS32(out); }, [s] { return s->Remaining(); },
            [s, depth](VMValue* item) { return ReadValue(item, s, depth + 1); });
    }
    case VALUE_INT64:
    case VALUE_INT32:
    case VALUE_UNDEFINED:
    case VALUE_PTR:
        v->kind = k;
        return true;
    default:
        return false;
    }
}

}  // namespace

void VMArray_SetFreedHook(void (*hook)(VMArray* array))
{
    s_freedHook = hook;
    s_watchFreed = s_watching ? hook : nullptr;
}

void VMArray_WatchFrees(bool on)
{
    s_watching = on;
    s_watchFreed = on ? s_freedHook : nullptr;
}

// ---- Public ---------------------------------------------------------------

char* StrDupTracked(const char* text)
{
    return MEM_STRDUP(text);
}

void Value_ReleaseSlow(VMValue* v)
{
    u32 k = v->Kind();
    if (k == VALUE_STRING) MEM_FREE(v->str);
    else if (k == VALUE_ARRAY && v->arr != nullptr) ReleaseArrayShare(v->arr, v);
}

const char* Array_RowLimitReport(char (&text)[kRowLimitReportSize], const char* who, s64 row, s64 column,
                                 const VMArray* a, int target, const char* name, int id)
{
    int rowCount = a != nullptr ? a->rowCount : 0;
    int rowLength = a != nullptr && row >= 0 && row < a->rowCount ? a->rows[row].length : -1;
    if (name != nullptr)
        std::snprintf(text, sizeof text,
                      "%s :: Execution Error - Variable Index [%lld,%lld] out of range [%d,%d] - %d.%s(%d,%lld) - the row "
                      "limit is %d (row x %d + column must be below 2147483648)",
                      who, (long long)row, (long long)column, rowCount, rowLength, target, name, id,
                      (long long)Array_ElementNumber(row, column), ARRAY_ROW_LIMIT, ARRAY_ROW_STRIDE);
    else
        std::snprintf(text, sizeof text,
                      "%s :: Execution Error - Variable Index [%lld,%lld] out of range [%d,%d] - the row limit is %d "
                      "(row x %d + column must be below 2147483648)",
                      who, (long long)row, (long long)column, rowCount, rowLength, ARRAY_ROW_LIMIT, ARRAY_ROW_STRIDE);
    return text;
}

VMArray* Array_New(VMValue* owner)
{
    VMArray* a = (VMArray*)MEM_ALLOC(sizeof(VMArray));
    if (a == nullptr) return nullptr;
    a->refCount = 1;
    if (owner != nullptr) Array_Claim(a, owner);
    return a;
}

void CreateArrayFromReals(VMValue* result, const double* values, int count)
{
    Value_Free(result);
    result->kind = VALUE_ARRAY;
    VMArray* a = Array_New(result);
    result->arr = a;
    if (a == nullptr) return;
    a->rows = (VMArrayRow*)MEM_ALLOC(sizeof(VMArrayRow));
    if (a->rows == nullptr) return;
    a->rowCount = 1;
    if (count <= 0) return;
    auto* items = (VMValue*)MEM_ALLOC((size_t)count * sizeof(VMValue));
    if (items == nullptr) return;
    for (int i = 0; i < count; ++i) Value_SetReal(&items[i], values != nullptr ? values[i] : 0.0);
    a->rows[0].items = items;
    a->rows[0].length = count;
    a->rows[0].capacity = count;
}

VMArray* Array_Copy(const VMArray* src, VMValue* newOwner)
{
    if (src == nullptr) return nullptr;
    VMArray* a = Array_New(newOwner);
    if (a == nullptr || src->rowCount <= 0) return a;
    a->rows = (VMArrayRow*)MEM_ALLOC((s64)src->rowCount * sizeof(VMArrayRow));
    if (a->rows == nullptr) return a;
    a->rowCount = src->rowCount;
    for (int r = 0; r < src->rowCount; ++r) {
        const VMArrayRow* from = &src->rows[r];
        if (from->items == nullptr || from->length <= 0) continue;
        VMValue* items = (VMValue*)MEM_ALLOC_RAW((s64)from->length * sizeof(VMValue));
        if (items == nullptr) continue;
        for (int i = 0; i < from->length; ++i) Value_ShareCopy(&items[i], &from->items[i]);
        a->rows[r].items = items;
        a->rows[r].length = from->length;
        a->rows[r].capacity = from->length;
    }
    return a;
}

bool Array_GetElement(VMValue* out, const VMValue* src, int index)
{
    VMValue tmp;
    if (src->Kind() != VALUE_ARRAY) {
        if (index != ARRAY_WHOLE) RuntimeError("trying to index a variable which is not an array");
        if (out != src) {
            ShareRaw(&tmp, src);
            Install(out, &tmp);
        }
        return true;
    }
    VMArray* a = src->arr;
    if (a != nullptr) Array_ClaimIfOwnerless(a, src);
    if (index == ARRAY_WHOLE) {
        if (out != src) {
            ShareRaw(&tmp, src);
            Install(out, &tmp);
        }
        return true;
    }
    int row, column;
    SplitIndex(index, &row, &column);
    if (a != nullptr && row >= 0 && row < a->rowCount && column >= 0) {
        const VMArrayRow* r = &a->rows[row];
        if (column < r->length && r->items != nullptr) {
            ShareRaw(&tmp, &r->items[column]);
            Install(out, &tmp);
            return true;
        }
    }
    FillIndexError(row, column, a);
    Value_SetReal(out, 0.0);
    return false;
}

void Array_StoreElement(VMValue* arrayValue, const VMValue* src, int index)
{
    VMValue tmp;
    ShareRaw(&tmp, src);
    if (!StoreMoved(arrayValue, &tmp, index)) Value_Free(&tmp);
}

void Array_SetElement(VMValue* target, const VMValue* src, int index)
{
    VMValue tmp;
    if (index == ARRAY_WHOLE) {
        if (target->Kind() == VALUE_ARRAY && src->Kind() == VALUE_ARRAY && src->arr != nullptr)
            Array_ClaimIfOwnerless(src->arr, src);
        if (target == src) return;
        ShareRaw(&tmp, src);
        Install(target, &tmp);
        return;
    }
    // Copy src first: it may be target itself or live inside target's array.
    ShareRaw(&tmp, src);
    if (target->Kind() != VALUE_ARRAY) {
        Value_Free(target);
        target->kind = VALUE_ARRAY;
        target->arr = Array_New(target);
    } else if (target->arr == nullptr) {
        target->arr = Array_New(target);
    } else if (target->arr->refCount != 1 && !Array_IsOwner(target->arr, target)) {
        VMArray* shared = target->arr;
        target->arr = Array_Copy(shared, target);
        ReleaseArrayShare(shared, target);
    }
    if (target->arr != nullptr) Array_ClaimIfOwnerless(target->arr, target);
    if (!StoreMoved(target, &tmp, index)) Value_Free(&tmp);
}

void Value_Copy(VMValue* dest, const VMValue* src)
{
    if (dest == src) return;
    u32 k = src->Kind();
    // A text goes into dest's own text block when that is large enough.
    if (k == VALUE_STRING && src->str != nullptr && dest->Kind() == VALUE_STRING && dest->str != nullptr &&
        MemoryManager::IsAllocated(dest->str)) {
        size_t size = std::strlen(src->str) + 1;
        if ((size_t)MemoryManager::GetSize(dest->str) >= size) {
            std::memmove(dest->str, src->str, size);
            dest->flags = 0;
            dest->kind = src->kind;
            return;
        }
    }
    VMValue tmp;
    if (k == VALUE_ARRAY) {
        tmp.flags = 0;
        tmp.kind = src->kind;
        tmp.arr = Array_Copy(src->arr, &tmp);
    } else {
        ShareRaw(&tmp, src);
    }
    Value_Free(dest);
    *dest = tmp;
}

bool Text_Append(char** cursor, char** buffer, int* capacity, const char* text, int length)
{
    if (length < 0) return false;
    s64 offset = (*buffer != nullptr && *cursor != nullptr) ? *cursor - *buffer : 0;
    s64 needed = offset + length + 1;
    if (*buffer == nullptr || needed > *capacity) {
        s64 grown = (s64)*capacity * 2 > needed ? (s64)*capacity * 2 : needed;
        if (grown > INT_MAX) grown = needed;
        if (grown > INT_MAX) return false;
        char* block = (char*)MEM_REALLOC(*buffer, grown);
        if (block == nullptr) return false;
        *buffer = block;
        *capacity = (int)grown;
    }
    char* at = *buffer + offset;
    std::memcpy(at, text, (size_t)length);
    at[length] = '\0';
    *cursor = at + length;
    return true;
}

void TextSink::Add(const char* text)
{
    Add(text, (int)std::strlen(text));
}

void TextSink::Format(const char* format, ...)
{
    char text[400];  // room for any "%.2f" or "%f" of a double
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) Add(text, n < (int)sizeof text ? n : (int)sizeof text - 1);
}

void Value_ToText(char** cursor, char** buffer, int* capacity, const VMValue* v)
{
    TextSink out{cursor, buffer, capacity};
    ValueNesting nesting;
    AppendValue(out, v, nesting);
}

char* Value_ToNewString(const VMValue* v)
{
    s64 whole;
    if (PrintsWhole(v, &whole)) {
        char text[kWholeTextSize];
        char* first = WholeText(whole, text + sizeof text);
        int n = (int)(text + sizeof text - first);
        char* block = (char*)MEM_ALLOC_RAW(n + 1);
        if (block != nullptr) {
            // (At most 20 bytes: no call.)
            for (int i = 0; i < n; ++i) block[i] = first[i];
            block[n] = '\0';
        }
        return block;
    }
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    Value_ToText(&cursor, &buffer, &capacity, v);
    return buffer != nullptr ? buffer : MEM_STRDUP("");
}

const char* Value_RealText(double d, char (&text)[kNumberTextSize])
{
    VMValue v{};
    v.real = d;
    s64 whole;
    if (PrintsWhole(&v, &whole)) {
        char digits[kWholeTextSize];
        char* first = WholeText(whole, digits + sizeof digits);
        int n = (int)(digits + sizeof digits - first);
        std::memcpy(text, first, (size_t)n);
        text[n] = '\0';
    } else if (std::isnan(d)) {
        std::strcpy(text, "NaN");
    } else {
        std::snprintf(text, sizeof text, "%.2f", d);
    }
    return text;
}

const char* Value_Int32ArgText(const VMValue* v, char (&text)[kNumberTextSize])
{
    switch (v->Kind()) {
    case VALUE_REAL:
        // Truncation keeps an int32 for the reals strictly between
        // -2^31 - 1 and 2^31 (none for NaN).
        if (v->real > -2147483649.0 && v->real < 2147483648.0)
            std::snprintf(text, sizeof text, "%d", (int)v->real);
        else Value_RealText(v->real, text);
        break;
    case VALUE_INT64: std::snprintf(text, sizeof text, "%lld", (long long)v->v64); break;
    case VALUE_INT32: std::snprintf(text, sizeof text, "%d", v->v32); break;
    default: text[0] = '\0'; break;
    }
    return text;
}

bool Value_Equal(const VMValue* a, const VMValue* b)
{
    u32 k = a->Kind();
    if (k != b->Kind()) return false;
    switch (k) {
    case VALUE_REAL:
        return std::fabs(a->real - b->real) < g_Code.epsilon;
    case VALUE_STRING:
        if (a->str == b->str) return true;
        if (a->str == nullptr || b->str == nullptr) return false;
        return std::strcmp(a->str, b->str) == 0;
    case VALUE_INT64:
    case VALUE_PTR:
        return a->v64 == b->v64;
    case VALUE_INT32:
        return a->v32 == b->v32;
    case VALUE_UNDEFINED:
        return true;
    default:
        return false;
    }
}

namespace {

// The value of a text of 1 to 15 decimal digits after an optional sign, and
// nothing else, as atof gives it (exactly: every such number is a double);
// false for any other text.
bool ShortWholeText(const char* text, double* out)
{
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    s64 n = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (p - digits == 15) return false;
        n = n * 10 + (*p - '0');
    }
    if (*p != 0 || p == digits) return false;
    *out = negative ? -(double)n : (double)n;
    return true;
}

}  // namespace

double Value_ToReal(const VMValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
        return v->real;
    case VALUE_STRING: {
        if (v->str == nullptr) return 0.0;
        double d;
        return ShortWholeText(v->str, &d) ? d : std::atof(v->str);
    }
    case VALUE_INT64:
    case VALUE_PTR: {
        double d = (double)v->v64;
        if (!(d >= -kTwo63 && d < kTwo63) || (s64)d != v->v64)
            RuntimeError("%s conversion results in loss of data", RuntimeError_BuiltinName());
        return d;
    }
    case VALUE_INT32:
        return v->v32;
    default:
        RuntimeError("%s argument incorrect type", RuntimeError_BuiltinName());
        return 0.0;
    }
}

namespace {

s64 ToInteger(const VMValue* v, int textBase)
{
    switch (v->Kind()) {
    case VALUE_REAL:
        return TruncToInt64(v->real);
    case VALUE_STRING:
        if (v->str == nullptr) return 0;
        if (textBase == 16) return (s64)std::strtoull(v->str, nullptr, 16);
        return std::strtoll(v->str, nullptr, 10);
    case VALUE_INT64:
    case VALUE_PTR:
        return v->v64;
    case VALUE_INT32:
        return v->v32;
    default:
        RuntimeError("%s argument incorrect type", RuntimeError_BuiltinName());
        return 0;
    }
}

}  // namespace

s64 Value_ToInt64(const VMValue* v)
{
    return ToInteger(v, 10);
}

s64 Value_ToPointer(const VMValue* v)
{
    return ToInteger(v, 16);
}

bool Value_WriteToBuffer(const VMValue* v, IValueStream* stream)
{
    ValueNesting nesting;
    return WriteValue(v, stream, nesting);
}

bool Value_ReadFromBuffer(VMValue* v, IValueStream* stream)
{
    Value_Free(v);
    if (ReadValue(v, stream, 0)) return true;
    Value_Free(v);
    return false;
}
