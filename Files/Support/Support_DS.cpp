/*
 * Holds the six per-kind handle tables and the routines that every container shares for the values
 * it stores: existence checks, destruction of maps and lists, deep copies of marked nested
 * structures, matching, block growth, the value text format and the grid cell operation.
 * Destruction and copies resolve a mark's handle through a table's Get, and Take empties a slot
 * before its object is deleted. Reading a container text runs DSText_Read, then DSStream_Open,
 * then the caller's read callback, which for a value block is ReadValues calling DSValue_Read once
 * per value. DS_Reset returns every table and the precision to their start state.
 */
#include "Support/Support_DS.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Code/ValueArrayRead.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "Support/Support_Stream.h"

DSHandleTable<CDS_Stack> g_DSStacks;
DSHandleTable<CDS_Queue> g_DSQueues;
DSHandleTable<CDS_List> g_DSLists;
DSHandleTable<CDS_Map> g_DSMaps;
DSHandleTable<CDS_Priority> g_DSPriorities;
DSHandleTable<CDS_Grid> g_DSGrids;

double g_DSPrecision = 1e-8;

int DSMap_NewSlot() { return g_DSMaps.NewSlot(); }
int DSList_NewSlot() { return g_DSLists.NewSlot(); }

// The raw pointer array, freed slots (null) included, with count being slots used so far rather
// than live objects.
CDS_Stack** DSStack_GetPool(int* count)
{
    *count = g_DSStacks.count;
    return g_DSStacks.items;
}

CDS_Queue** DSQueue_GetPool(int* count)
{
    *count = g_DSQueues.count;
    return g_DSQueues.items;
}

CDS_Priority** DSPriority_GetPool(int* count)
{
    *count = g_DSPriorities.count;
    return g_DSPriorities.items;
}

// Out-of-range and freed handles give null from Get, so both report false, as does any kind
// outside the six.
bool DS_Exists(int handle, int kind)
{
    switch (kind) {
    case DS_TYPE_MAP: return g_DSMaps.Get(handle) != nullptr;
    case DS_TYPE_LIST: return g_DSLists.Get(handle) != nullptr;
    case DS_TYPE_STACK: return g_DSStacks.Get(handle) != nullptr;
    case DS_TYPE_QUEUE: return g_DSQueues.Get(handle) != nullptr;
    case DS_TYPE_GRID: return g_DSGrids.Get(handle) != nullptr;
    case DS_TYPE_PRIORITY: return g_DSPriorities.Get(handle) != nullptr;
    default: return false;
    }
}

bool DSMap_Destroy(int handle)
{
    // Take empties the slot first, so a destruction that reaches this handle again through a mark
    // finds nothing and stops.
    CDS_Map* map = g_DSMaps.Take(handle);
    if (map == nullptr) return false;
    // Runs while the map still exists but its handle already names nothing.
    AsyncEvent_MapDestroyed(handle);
    delete map;
    return true;
}

bool DSList_Destroy(int handle)
{
    CDS_List* list = g_DSLists.Take(handle);
    if (list == nullptr) return false;
    delete list;
    return true;
}

namespace {

// Take gives null for slots already empty, and deleting null does nothing; afterwards the array is
// freed and the default assignment drops count, capacity and the freed heap.
template <class T>
void ResetTable(DSHandleTable<T>* table)
{
    for (int i = 0; i < table->count; ++i) delete table->Take(i);
    MEM_FREE(table->items);
    *table = DSHandleTable<T>();
}

}  // namespace

void DS_Reset()
{
    ResetTable(&g_DSStacks);
    ResetTable(&g_DSQueues);
    ResetTable(&g_DSLists);
    ResetTable(&g_DSMaps);
    ResetTable(&g_DSPriorities);
    ResetTable(&g_DSGrids);
    g_DSPrecision = 1e-8;
}

void DS_SetPrecision(double precision)
{
    // Stored as its absolute value, so -0.001 works like 0.001; with 0 no two reals ever match,
    // since DSValue_Match needs a difference strictly below it.
    g_DSPrecision = std::fabs(precision);
}

// ---------------------------------------------------------------------------
// Nested structures

void DSValue_DestroyNested(const VMValue* v)
{
    int handle;
    u32 mark = DSValue_Marked(v, &handle);
    if (mark == DS_MARK_MAP) {
        const CDS_Map* map = g_DSMaps.Get(handle);
        if (map != nullptr && !map->Clearing()) DSMap_Destroy(handle);
    } else if (mark == DS_MARK_LIST) {
        const CDS_List* list = g_DSLists.Get(handle);
        if (list != nullptr && !list->Clearing()) DSList_Destroy(handle);
    }
}

void DSValue_CopyOwned(VMValue* dest, const VMValue* src, DSCopyContext* ctx)
{
    int handle;
    u32 mark = DSValue_Marked(src, &handle);
    if (mark == 0) {
        DSValue_Copy(dest, src);
        return;
    }
    int copied = -1;
    if (mark == DS_MARK_MAP) {
        const CDS_Map* nested = g_DSMaps.Get(handle);
        // Enter on the source fails for a cycle or at VALUE_MAX_NESTING depth; copied then stays
        // -1 and the plain-number branch below is taken.
        if (nested != nullptr && ctx->Enter(nested)) {
            CDS_Map* copy = new CDS_Map(nested->BucketCount());
            ctx->Enter(copy);
            copy->Assign(nested, ctx);
            ctx->Leave();
            ctx->Leave();
            // The copy gets its handle only once its contents are assigned; when the table cannot
            // grow it is deleted and the entry falls back to the plain number.
            copied = g_DSMaps.Add(copy);
            if (copied < 0) delete copy;
        }
    } else {
        const CDS_List* nested = g_DSLists.Get(handle);
        if (nested != nullptr && ctx->Enter(nested)) {
            CDS_List* copy = new CDS_List();
            ctx->Enter(copy);
            copy->Assign(nested, ctx);
            ctx->Leave();
            ctx->Leave();
            copied = g_DSLists.Add(copy);
            if (copied < 0) delete copy;
        }
    }
    Value_Free(dest);
    // Example: a source entry of real 3 marked DS_MARK_LIST, whose list is copied to handle 7,
    // gives dest real 7 with the same list mark.
    if (copied >= 0) {
        dest->real = copied;
        dest->kind = VALUE_REAL | mark;
    } else {
        // Shared without ownership: the plain number.
        dest->real = src->real;
        dest->kind = VALUE_REAL;
    }
}

// ---------------------------------------------------------------------------
// Matching

bool DSValue_Match(const VMValue* stored, const VMValue* probe)
{
    // Whole kind words are compared, so a marked real never matches an unmarked one of the same
    // number.
    if (stored->kind != probe->kind) return false;
    switch (stored->kind) {
    case VALUE_PTR:
        return stored->ptr == probe->ptr;
    case VALUE_REAL: {
        // Both sides are cut to float first: 16777216 and 16777217 both become 16777216.0f, so
        // they match at any positive precision.
        float d = (float)stored->real - (float)probe->real;
        return (double)std::fabs(d) < g_DSPrecision;
    }
    case VALUE_STRING:
        // Two null texts do not match each other.
        return stored->str != nullptr && probe->str != nullptr && std::strcmp(stored->str, probe->str) == 0;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Value blocks

bool DSBlock_Grow(VMValue** items, int* slots, int needed, int divisor)
{
    constexpr int kMaxSlots = INT_MAX / (int)sizeof(VMValue);
    if (needed <= *slots) return true;
    if (needed > kMaxSlots) return false;
    // Example: 100 slots with divisor 4 grow by 25 to 125; 20 slots with divisor 2 grow by the
    // minimum 16 to 36; either result is then raised to needed.
    s64 grown = (s64)*slots + (*slots / divisor > 16 ? *slots / divisor : 16);
    if (grown < needed) grown = needed;
    if (grown > kMaxSlots) grown = kMaxSlots;
    VMValue* block = (VMValue*)MEM_REALLOC(*items, grown * (s64)sizeof(VMValue));
    if (block == nullptr) return false;
    *items = block;
    *slots = (int)grown;
    return true;
}

// ---------------------------------------------------------------------------
// Value text format

namespace {

void WriteValue(CStream* s, const VMValue* v, ValueNesting* nesting)
{
    u32 kind = v->kind;
    // The cut-off writes VALUE_UNDEFINED instead of the array's kind, so a reader sees a kind with
    // no payload.
    if (kind == VALUE_ARRAY && v->arr != nullptr && !nesting->Enter(v->arr)) {
        s->WriteInteger(VALUE_UNDEFINED);  // a cycle or too deep: cut off
        return;
    }
    s->WriteInteger((s32)kind);
    // The switch sees the whole kind word, so a marked real falls to default and its number is not
    // written.
    switch (kind) {
    case VALUE_REAL:
        s->WriteReal(v->real);
        break;
    case VALUE_STRING:
        s->WriteString(v->str);
        break;
    case VALUE_ARRAY: {
        const VMArray* a = v->arr;
        // A null array never entered nesting (the check above needs arr), so it leaves before
        // Leave.
        if (a == nullptr) {
            s->WriteInteger(0);
            break;
        }
        s->WriteInteger(a->rowCount);
        for (int r = 0; r < a->rowCount; ++r) {
            const VMArrayRow* row = &a->rows[r];
            int length = row->items != nullptr ? row->length : 0;
            s->WriteInteger(length);
            for (int i = 0; i < length; ++i) WriteValue(s, &row->items[i], nesting);
        }
        nesting->Leave();
        break;
    }
    default:
        break;
    }
}

bool ReadReal(CStream* s, double* out)
{
    if (DSStream_Remaining(s) < 8) return false;
    *out = s->ReadReal();
    return true;
}

// A string: int32 length and the bytes; length 0 gives null.
bool ReadText(CStream* s, char** out)
{
    *out = nullptr;
    s32 length;
    if (!DSStream_ReadInt(s, &length)) return false;
    // The length is checked against the bytes left before anything is allocated, so a corrupt
    // large length fails without allocating.
    if (length < 0 || length > DSStream_Remaining(s)) return false;
    // An empty string therefore reads back as null.
    if (length == 0) return true;
    char* text = (char*)MEM_ALLOC_RAW((s64)length + 1);
    if (text == nullptr) return false;
    std::memcpy(text, s->GetData() + s->GetPosition(), (size_t)length);
    text[length] = '\0';
    s->SetPosition(s->GetPosition() + length);
    *out = text;
    return true;
}

bool ReadValue(VMValue* t, CStream* s, bool legacy, int depth)
{
    Value_Free(t);
    s32 word;
    if (!DSStream_ReadInt(s, &word)) return false;
    u32 kind = (u32)word;
    // Legacy values always hold kind, real and text; only a kind of exactly VALUE_STRING keeps the
    // text, and every other kind becomes a real.
    if (legacy) {
        double real;
        char* text;
        if (!ReadReal(s, &real) || !ReadText(s, &text)) return false;
        if (kind == VALUE_STRING) {
            t->str = text;
            t->kind = VALUE_STRING;
        } else {
            MEM_FREE(text);
            t->real = real;
            t->kind = VALUE_REAL;
        }
        return true;
    }
    switch (kind) {
    case VALUE_REAL:
        if (!ReadReal(s, &t->real)) return false;
        t->kind = VALUE_REAL;
        return true;
    case VALUE_STRING:
        if (!ReadText(s, &t->str)) return false;
        t->kind = VALUE_STRING;
        return true;
    case VALUE_ARRAY: {
        // Bounds the recursion that a text of deeply nested arrays would cause.
        if (depth >= VALUE_MAX_NESTING) return false;
        return Array_ReadRows(
            t, [s](s32* out) { return DSStream_ReadInt(s, out); }, [s] { return DSStream_Remaining(s); },
            [s, depth](VMValue* item) { return ReadValue(item, s, false, depth + 1); });
    }
    default: {
        // No payload. A mark without its number, and kind words no value
        // can have, read back undefined; other kinds lose their marks.
        u32 base = kind & VALUE_KIND_MASK;
        u32 extra = kind & ~VALUE_KIND_MASK & ~DS_MARKS;
        // Plain VALUE_REAL was handled above, so base == VALUE_REAL here means a marked number
        // whose payload was never written.
        t->kind = (extra != 0 || base == VALUE_REAL || base > VALUE_PTR) ? VALUE_UNDEFINED : base;
        // Clears whatever payload bits the freed value left behind.
        t->bits = 0;
        return true;
    }
    }
}

}  // namespace

void DSValue_Write(CStream* stream, const VMValue* v)
{
    ValueNesting nesting;
    WriteValue(stream, v, &nesting);
}

bool DSValue_Read(VMValue* target, CStream* stream, bool legacy)
{
    if (ReadValue(target, stream, legacy, 0)) return true;
    // Freed again because a failed array read may leave partly built rows in target.
    Value_Free(target);
    return false;
}

int DSStream_Remaining(const CStream* stream)
{
    int pos = stream->GetPosition();
    int size = stream->GetSize();
    // A position outside [0, size) counts as nothing left.
    return (pos >= 0 && pos < size) ? size - pos : 0;
}

bool DSStream_ReadInt(CStream* stream, s32* out)
{
    if (DSStream_Remaining(stream) < 4) return false;
    *out = stream->ReadInteger();
    return true;
}

bool DSStream_Open(CStream* stream, const char* text, int marker)
{
    if (text == nullptr) return false;
    stream->FromHexString(text);
    stream->SetPosition(0);
    s32 found;
    return DSStream_ReadInt(stream, &found) && found == marker;
}

char* DSStream_Text(const CStream* stream)
{
    char* text = nullptr;
    stream->ToHexString(&text);
    return text;
}

bool DSText_Read(const char* text, int marker, bool legacy, const std::function<bool(CStream*, bool)>& read)
{
    CStream s;
    if (!DSStream_Open(&s, text, marker)) return false;
    int start = s.GetPosition();
    auto attempt = [&](bool legacyForm, bool whole) {
        s.SetPosition(start);
        return read(&s, legacyForm) && (!whole || DSStream_Remaining(&s) == 0);
    };
    // In the current form alone, bytes after the values are tolerated.
    if (!legacy) return attempt(false, false);
    // Each attempt rewinds to just after the marker, so the three tries read the same bytes.
    return attempt(true, true) || attempt(false, true) || attempt(true, false);
}

DSValueBlock::~DSValueBlock()
{
    Reset();
}

void DSValueBlock::Reset()
{
    if (items == nullptr) return;
    for (int i = 0; i < count; ++i) Value_Free(&items[i]);
    MEM_FREE(items);
    items = nullptr;
    count = 0;
}

bool DSValueBlock::Allocate(int n)
{
    Reset();
    // n of 0 or less leaves items null and count 0 and still succeeds.
    if (n <= 0) return true;
    items = (VMValue*)MEM_ALLOC((s64)n * sizeof(VMValue));
    if (items == nullptr) return false;
    count = n;
    return true;
}

bool DSValueBlock::ReadValues(CStream* stream, int n, bool legacy)
{
    Reset();
    // Every value takes at least its 4-byte kind word.
    if (n < 0 || n > DSStream_Remaining(stream) / 4) return false;
    if (!Allocate(n)) return false;
    // On failure the values already read stay in the block until Reset or the destructor frees
    // them.
    for (int i = 0; i < n; ++i)
        if (!DSValue_Read(&items[i], stream, legacy)) return false;
    return true;
}

bool DSValueBlock::ReadText(const char* text, int marker, bool legacy)
{
    return DSText_Read(text, marker, legacy, [this](CStream* s, bool legacyForm) {
        s32 n;
        return DSStream_ReadInt(s, &n) && ReadValues(s, n, legacyForm);
    });
}

char* DSValues_ToText(int marker, const VMValue* items, int count)
{
    CStream s;
    // Marker, then count, then the values: the layout that ReadText's callback reads back.
    s.WriteInteger(marker);
    s.WriteInteger(count);
    for (int i = 0; i < count; ++i) DSValue_Write(&s, &items[i]);
    return DSStream_Text(&s);
}

VMValue* DSValueBlock::Release()
{
    // The caller takes ownership of the values, and count goes to 0 here, so it must be read
    // before Release.
    VMValue* block = items;
    items = nullptr;
    count = 0;
    return block;
}

// ---------------------------------------------------------------------------
// Cell operation

void DSValue_Op(int op, VMValue* target, const VMValue* value)
{
    bool reals = target->kind == VALUE_REAL && value->kind == VALUE_REAL;
    bool texts = target->kind == VALUE_STRING && value->kind == VALUE_STRING;
    switch (op) {
    case 1:
        DSValue_Copy(target, value);
        break;
    case 2:
        if (reals) {
            target->real += value->real;
        } else if (texts) {
            constexpr size_t kMax = 1023;
            size_t a = target->str != nullptr ? std::strlen(target->str) : 0;
            size_t b = value->str != nullptr ? std::strlen(value->str) : 0;
            if (a > kMax) a = kMax;
            // Example: a 1000-character target and a 100-character value keep only 23 of the
            // value's characters, giving 1023.
            if (b > kMax - a) b = kMax - a;
            char* joined = (char*)MEM_ALLOC_RAW(a + b + 1);
            // When allocation fails the target keeps its old text.
            if (joined == nullptr) break;
            if (a > 0) std::memcpy(joined, target->str, a);
            if (b > 0) std::memcpy(joined + a, value->str, b);
            joined[a + b] = '\0';
            MEM_FREE(target->str);
            target->str = joined;
        } else {
            // Adding mixed kinds replaces the target with the value.
            DSValue_Copy(target, value);
        }
        break;
    case 3:
        // Multiplication touches only two reals; every other pair, and any op outside 1 to 3,
        // leaves the target as it was.
        if (reals) target->real *= value->real;
        break;
    default:
        break;
    }
}
