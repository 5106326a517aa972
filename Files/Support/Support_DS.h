// What the six container kinds share: the per-kind handle tables, the value
// copy rule, the nested-ownership marks, the comparison precision, the value
// text format of the write/read built-ins and the grid's cell operation.
//
// Nested marks: a real stored in a list element or a map value may carry
// DS_MARK_MAP (bit 31) or DS_MARK_LIST (bit 30) in its kind word. The number
// (truncated) is then the handle of a map or list that the container owns:
// clearing or destroying the container destroys it. Marks count only on
// values whose low 16 kind bits are 0; the map mark is tested first.
//
// Ownership rule for copies: a container copy (ds_list_copy, ds_map_copy)
// never shares ownership. Every marked entry of the source gets its own deep
// copy of the nested map or list under a new handle, marked in the copy, so
// each container destroys only what it alone owns. A nested structure that
// is already being copied further up (a cycle), or lies deeper than
// VALUE_MAX_NESTING, or whose handle names nothing, is copied as its plain
// number, without a mark.
#pragma once

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "Base/MemoryManager.h"
#include "Base/Types.h"
#include "Code/VMValue.h"

class CStream;
class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// The message of every bad container handle.
inline constexpr const char* DS_NoSuchStructure = "Data structure with index does not exist.";

constexpr u32 DS_MARK_MAP = 0x80000000u;
constexpr u32 DS_MARK_LIST = 0x40000000u;
constexpr u32 DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Marker integers that open each container's text.
constexpr int DS_TEXT_STACK = 101;
constexpr int DS_TEXT_QUEUE = 201;
constexpr int DS_TEXT_LIST = 301;
constexpr int DS_TEXT_PRIORITY = 501;
constexpr int DS_TEXT_GRID = 601;

// ds_exists kinds (the ds_type_* constants).
enum DSKind { DS_TYPE_MAP = 1, DS_TYPE_LIST = 2, DS_TYPE_STACK = 3, DS_TYPE_QUEUE = 4, DS_TYPE_GRID = 5, DS_TYPE_PRIORITY = 6 };

// ---------------------------------------------------------------------------
// Handle tables
//
// One table per kind: capacity (slots allocated), the pointer array, count
// (slots in use, freed ones included). A handle is an index; a freed slot
// holds null. New handles take the first null slot (the lowest freed one,
// kept in a min-heap, so no slot is searched for), else slot count, the
// array doubling when full. Tables never shrink. Native code of other areas
// reads the list and map tables directly through Get.
template <class T>
struct DSHandleTable {
    int capacity = 0;
    T** items = nullptr;
    int count = 0;
    std::vector<int> freed;  // min-heap of emptied slots below count

    T* Get(int handle) const { return (handle >= 0 && handle < count) ? items[handle] : nullptr; }

    // A slot for a new object; the caller stores it there.
    int NewSlot()
    {
        while (!freed.empty()) {
            std::pop_heap(freed.begin(), freed.end(), std::greater<int>());
            int slot = freed.back();
            freed.pop_back();
            if (slot < count && items[slot] == nullptr) return slot;
        }
        if (count >= capacity) {
            if (capacity >= INT_MAX / 2) return -1;
            int grown = capacity < 16 ? 16 : capacity * 2;
            T** block = (T**)MEM_REALLOC(items, (s64)grown * sizeof(T*));
            if (block == nullptr) return -1;
            for (int i = capacity; i < grown; ++i) block[i] = nullptr;
            items = block;
            capacity = grown;
        }
        return count++;
    }

    // Stores obj in a new slot and returns its handle (-1 when memory ran out).
    int Add(T* obj)
    {
        int h = NewSlot();
        if (h >= 0) items[h] = obj;
        return h;
    }

    // Takes the object out of its slot (null when there was none).
    T* Take(int handle)
    {
        T* obj = Get(handle);
        if (obj != nullptr) {
            items[handle] = nullptr;
            freed.push_back(handle);
            std::push_heap(freed.begin(), freed.end(), std::greater<int>());
        }
        return obj;
    }
};

extern DSHandleTable<CDS_Stack> g_DSStacks;
extern DSHandleTable<CDS_Queue> g_DSQueues;
extern DSHandleTable<CDS_List> g_DSLists;
extern DSHandleTable<CDS_Map> g_DSMaps;
extern DSHandleTable<CDS_Priority> g_DSPriorities;
extern DSHandleTable<CDS_Grid> g_DSGrids;

int DSMap_NewSlot();
int DSList_NewSlot();

// The remote debugger's views of the stack, queue and priority tables.
CDS_Stack** DSStack_GetPool(int* count);
CDS_Queue** DSQueue_GetPool(int* count);
CDS_Priority** DSPriority_GetPool(int* count);

// ds_exists: 1 when the handle names a live object of that kind.
bool DS_Exists(int handle, int kind);

// Destroys the map or list of a handle, nested structures included. The slot
// is emptied before the object is torn down, so a structure that (through
// marks) contains itself is destroyed once. False when the slot was empty or
// outside the table.
bool DSMap_Destroy(int handle);
bool DSList_Destroy(int handle);

// Empties every table and destroys every container (tests; a new run).
void DS_Reset();

// ---------------------------------------------------------------------------
// Precision of list, priority and grid comparisons (1e-8 at start).
extern double g_DSPrecision;
void DS_SetPrecision(double precision);

// ---------------------------------------------------------------------------
// Values in containers

// The copy of every container store: the slot's old content is released,
// then the slot takes src's whole kind word (marks included); texts are
// duplicated, arrays shared (claimed by the slot when ownerless). src may
// point into the same container.
inline void DSValue_Copy(VMValue* slot, const VMValue* src)
{
    VMValue tmp;
    Value_ShareCopy(&tmp, src);
    Value_Free(slot);
    Value_Move(slot, &tmp);
}

// A copy out of a container into a result (released first), with the marks
// cleared.
inline void DSValue_CopyOut(VMValue* result, const VMValue* src)
{
    DSValue_Copy(result, src);
    result->kind &= VALUE_KIND_MASK;
}

// The handle a value owns through its marks: DS_MARK_MAP or DS_MARK_LIST
// (and the handle in *handle), or 0 for an ordinary value.
inline u32 DSValue_Marked(const VMValue* v, int* handle)
{
    if ((v->kind & 0xFFFF) != 0 || (v->kind & DS_MARKS) == 0) return 0;
    double d = v->real;
    *handle = (d > -2147483648.0 && d < 2147483648.0) ? (int)d : -1;
    return (v->kind & DS_MARK_MAP) ? DS_MARK_MAP : DS_MARK_LIST;
}

// Destroys the structure a marked value owns (nested destruction). Handles
// that name nothing, and structures already being cleared, are skipped.
void DSValue_DestroyNested(const VMValue* v);

// Makes dest (released first) a copy of a container entry under the
// ownership rule for copies (see the top of this file).
// The containers a copy is inside of (cycle and depth guard).
struct DSCopyContext {
    const void* active[VALUE_MAX_NESTING];
    int depth = 0;

    bool Enter(const void* container)
    {
        if (depth >= VALUE_MAX_NESTING) return false;
        for (int i = 0; i < depth; ++i)
            if (active[i] == container) return false;
        active[depth++] = container;
        return true;
    }
    void Leave() { --depth; }
};
void DSValue_CopyOwned(VMValue* dest, const VMValue* src, DSCopyContext* ctx);

// The match of list finds and priority searches: the whole kind words are
// equal and exactly 6 with equal payloads, exactly 0 with single-precision
// reals closer than the precision, or exactly 1 with equal non-null texts.
bool DSValue_Match(const VMValue* stored, const VMValue* probe);

// Grows a block of values (a managed block; new slots read as real 0) of
// *slots slots to at least needed: by *slots / divisor, at least 16 slots,
// at most as many as an int byte count can hold. False, the block unchanged,
// when needed is beyond that or no memory is left. Blocks never shrink.
bool DSBlock_Grow(VMValue** items, int* slots, int needed, int divisor);

// ---------------------------------------------------------------------------
// Value text format (the hex text of a little-endian byte stream)
//
// One value: int32 whole kind word; then an 8-byte real when the word is
// exactly 0, a string (int32 length, bytes) when exactly 1, and for exactly 2
// an int32 row count and per row an int32 length and that many values.
// Other kind words carry nothing more.
void DSValue_Write(CStream* stream, const VMValue* v);

// Reads one value at the stream's position into target (released first).
// Legacy texts store every value as kind word, real and string. False when
// the text ends inside the value or a count is negative or larger than the
// rest of the text could hold; target is then undefined. A value that carried
// nested marks reads back undefined (its number was never written), and
// kind words no value can have read back undefined.
bool DSValue_Read(VMValue* target, CStream* stream, bool legacy);

// Bounds-checked reads of the header integers of a container text.
bool DSStream_ReadInt(CStream* stream, s32* out);
// Remaining bytes of the stream after its position.
int DSStream_Remaining(const CStream* stream);

// Loads hex text into stream and checks the marker integer.
bool DSStream_Open(CStream* stream, const char* text, int marker);

// Reads a container text: opens it (DSStream_Open) and hands the stream,
// placed after the marker, to read (read(stream, legacy) -> bool, which
// starts its results afresh on every call). Without the legacy flag the text
// is read in the current form. With it, the text is read as the legacy form
// when it reads so to its very end; else in the current form when that
// reads to its end (a text the writers gave, which always write the current
// form: reading with the flag keeps working on what the game wrote back);
// else as the legacy form as far as it reads. False when none reads.
bool DSText_Read(const char* text, int marker, bool legacy, const std::function<bool(CStream*, bool)>& read);

// Hex text of the stream's content (a manager block; null when empty).
char* DSStream_Text(const CStream* stream);

// The container text of a run of values: the marker, the count, the values
// (as DSStream_Text gives it).
char* DSValues_ToText(int marker, const VMValue* items, int count);

// A scratch array of values (a manager block) that releases what it holds.
struct DSValueBlock {
    VMValue* items = nullptr;
    int count = 0;
    ~DSValueBlock();
    bool Allocate(int n);
    // Reads count values from the stream (what the block held is released).
    bool ReadValues(CStream* stream, int n, bool legacy);
    // Reads a container text of DSValues_ToText's form with this marker.
    bool ReadText(const char* text, int marker, bool legacy);
    // Releases what the block holds.
    void Reset();
    // Hands the block to the caller.
    VMValue* Release();
};

// ---------------------------------------------------------------------------
// The grid's cell operation: op 1 set, 2 add, 3 multiply.
void DSValue_Op(int op, VMValue* target, const VMValue* value);
