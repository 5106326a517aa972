// The ds_* built-ins: read the arguments, find the container, call it, and
// report a bad handle with the one message.
//
// Handles are rounded to the nearest integer (ties to even), except where a
// built-in says otherwise; a handle that is not a number names nothing.
// Every result is real 0 unless set.
#include "Function/Function_DS.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_DSArgs.h"
#include "Function/Function_DSGrid.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"

using namespace dsargs;

namespace {

// The built-in signature: the result, two instance pointers these built-ins never use, the
// argument count and the arguments.
#define DS_BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

template <class T>
T* Find(const DSHandleTable<T>& table, int handle)
{
    // A missing object reports through BadHandle and still returns null, so every caller must test
    // the result.
    T* obj = table.Get(handle);
    if (obj == nullptr) BadHandle();
    return obj;
}

template <class T>
T* FindArg(const DSHandleTable<T>& table, const VMValue* args, int i = 0)
{
    // The handle is argument i rounded by RoundArg; i defaults to 0, the usual handle position.
    return Find(table, RoundArg(args, i));
}

template <class T>
int Create(DSHandleTable<T>* table, T* obj)
{
    // A negative handle means the table refused the object. The object is deleted here, and the
    // negative value becomes the built-in's result.
    int h = table->Add(obj);
    if (h < 0) delete obj;
    return h;
}

// Destroy built-ins of stacks, queues and priority queues: an empty slot
// reports.
template <class T>
void Destroy(DSHandleTable<T>* table, const VMValue* args)
{
    // Take removes the object from its slot before it is deleted, so the handle names nothing
    // afterwards.
    T* obj = table->Take(RoundArg(args, 0));
    if (obj == nullptr) BadHandle();
    delete obj;
}

// A map operation of the built-ins that take a map handle first: the
// whole built-in finds the map (reporting a bad handle), the direct form
// declines anything but a live map's handle given as a whole real.
typedef void (*MapOperation)(CDS_Map* m, VMValue* result, const VMValue* args);

template <MapOperation Op>
void MapBuiltin(VMValue* result, const VMValue* args)
{
    // FindArg reports a bad handle, and Op runs only on a live map.
    if (CDS_Map* m = FindArg(g_DSMaps, args)) Op(m, result, args);
}

// A real truncated towards zero to an int; NaN and anything out of range
// give INT32_MIN.
inline int DirectTruncate(double d)
{
#if defined(__SSE2__)
    // The SSE2 conversion truncates and gives INT32_MIN for NaN or out-of-range input. The
    // fallback matches it: 3.7 gives 3, -3.7 gives -3, and fabs of NaN fails the range test.
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    return std::fabs(d) < 2147483648.0 ? (int)d : INT32_MIN;
#endif
}

// A whole real in the int range, as the direct forms take handles and
// positions (anything else goes to the whole built-in, which rounds it).
inline bool DirectWhole(const VMValue* arg, int* out)
{
    // Only a plain real qualifies; any other kind sends the call to the whole built-in.
    if (arg->kind != VALUE_REAL) return false;
    int i = DirectTruncate(arg->real);
    *out = i;
    // The round trip proves the real is whole: 4.0 passes, while 4.5 truncates to 4 and fails.
    // -0.0 compares equal to 0 and passes, and a real -2147483648.0 is declined along with the
    // failure value.
    return (double)i == arg->real && i != INT32_MIN;
}

// The live structure a direct form's handle (a whole real) names, or null.
template <class T>
T* DirectFind(const DSHandleTable<T>& table, const VMValue* arg)
{
    // The whole kind is compared, so a real that carries marks is declined.
    if (arg->kind != VALUE_REAL) return nullptr;
    // NaN and anything out of range give INT32_MIN, outside the table.
    int handle = DirectTruncate(arg->real);
    // Exactly the bits of the real (-0 takes the whole built-in).
    double back = (double)handle;
    u64 bits;
    __builtin_memcpy(&bits, &back, sizeof bits);
    // Comparing bits declines 2.5 (which comes back as 2.0) and -0.0 (which comes back as +0.0).
    // The unsigned compare rejects negative handles and INT32_MIN along with handles past the
    // count. A slot holding null is returned as null too.
    if (bits != arg->bits || (unsigned)handle >= (unsigned)table.count) return nullptr;
    return table.items[handle];
}

// A map operation's common case, which calls nothing (so the direct form
// saves no registers): false sends the call to the whole operation.
typedef bool (*MapQuick)(CDS_Map* m, VMValue* result, const VMValue* args);

template <MapOperation Op>
[[gnu::noinline]] bool MapWhole(CDS_Map* m, VMValue* result, const VMValue* args)
{
    // Always true, so MapDirect can hand its result straight back after the full operation.
    Op(m, result, args);
    return true;
}

template <MapOperation Op, MapQuick Quick = nullptr>
bool MapDirect(VMValue* result, const VMValue* args)
{
    // Null makes the direct form return false, and the whole built-in then rounds the handle and
    // reports it; DirectFind itself never reports.
    CDS_Map* m = DirectFind(g_DSMaps, &args[0]);
    if (m == nullptr) return false;
    // With a quick form, a false from it means the case is not the common one, and the whole
    // operation runs on the map already found.
    if constexpr (Quick != nullptr) {
        if (Quick(m, result, args)) return true;
        return MapWhole<Op>(m, result, args);
    }
    // Without a quick form, the operation runs once on the found map and the direct form succeeds.
    Op(m, result, args);
    return true;
}

// The same for lists: Op takes the list and, with Position, the position
// of the second argument.
typedef void (*ListOperation)(CDS_List* l, int pos, VMValue* result, const VMValue* args);

template <ListOperation Op, bool Position>
bool ListDirect(VMValue* result, const VMValue* args)
{
    CDS_List* l = DirectFind(g_DSLists, &args[0]);
    int pos = 0;
    // A position that is not a whole real also declines: 2.5 falls back, and the whole built-in
    // rounds it to 2 (ties to even).
    if (l == nullptr || (Position && !DirectWhole(&args[1], &pos))) return false;
    Op(l, pos, result, args);
    return true;
}

// Lists and maps: only a handle outside the table reports.
bool OutsideTable(int handle, int count)
{
    // Only the range is tested; a handle inside the table goes on to the destroy routine even if
    // its slot is empty.
    return handle < 0 || handle >= count;
}

void SetBool(VMValue* result, bool b)
{
    Value_SetReal(result, b ? 1.0 : 0.0);
}

void SetText(VMValue* result, char* text)
{
    // The old result is freed first; the text pointer itself is stored, not a copy of it.
    Value_Free(result);
    result->kind = VALUE_STRING;
    result->str = text;
}

void SetUndefined(VMValue* result)
{
    Value_Free(result);
}

// The optional legacy flag of the read built-ins (exactly three arguments).
bool LegacyArg(int argc, const VMValue* args)
{
    // Legacy holds only with exactly three arguments and a third above 0: (h, s, 1) is legacy,
    // while (h, s) and (h, s, 0) are not.
    return argc == 3 && Arg_GetInt32(args, 2) > 0;
}

template <class T>
void Read(const DSHandleTable<T>& table, int argc, const VMValue* args)
{
    // Every argument is read before the lookup; the handle goes through Arg_GetInt32 rather than
    // RoundArg.
    int handle = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    bool legacy = LegacyArg(argc, args);
    T* obj = Find(table, handle);
    // A bad handle reports in Find; a missing string reads nothing and makes no report.
    if (obj != nullptr && text != nullptr) obj->ReadFromString(text, legacy);
}

template <class T>
void Write(const DSHandleTable<T>& table, VMValue* result, const VMValue* args)
{
    T* obj = FindArg(table, args);
    // On a bad handle the result stays real 0.
    if (obj == nullptr) return;
    char* text = nullptr;
    // The result takes whatever pointer WriteToString leaves in text, null included.
    obj->WriteToString(&text);
    SetText(result, text);
}

template <class T>
void Copy(const DSHandleTable<T>& table, const VMValue* args)
{
    // The destination comes first: if it is bad, one report is made and the source is never looked
    // up.
    T* dest = FindArg(table, args, 0);
    if (dest == nullptr) return;
    // A bad source reports and leaves the destination untouched.
    T* source = FindArg(table, args, 1);
    if (source != nullptr) dest->Assign(source);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared

DS_BUILTIN(F_DsSetPrecision)
{
    (void)result;
    (void)argc;
    double p = NumberOf(&args[0]);
    // A NaN precision is ignored, so DS_SetPrecision is not called.
    if (!std::isnan(p)) DS_SetPrecision(p);
}

DS_BUILTIN(F_DsExists)
{
    (void)argc;
    // Both arguments are rounded and passed in order; the result is 1 or 0.
    SetBool(result, DS_Exists(RoundArg(args, 0), RoundArg(args, 1)));
}

// ---------------------------------------------------------------------------
// Stack

DS_BUILTIN(F_DsStackCreate)
{
    (void)argc;
    (void)args;
    // The handle, or the table's negative refusal, becomes the result.
    Value_SetReal(result, Create(&g_DSStacks, new CDS_Stack()));
}

DS_BUILTIN(F_DsStackDestroy)
{
    (void)result;
    (void)argc;
    Destroy(&g_DSStacks, args);
}

DS_BUILTIN(F_DsStackClear)
{
    (void)result;
    (void)argc;
    // Clear, size and empty each report a bad handle and otherwise act on the found stack; the
    // queue, list, map and priority forms follow the same pattern.
    if (CDS_Stack* st = FindArg(g_DSStacks, args)) st->Clear();
}

DS_BUILTIN(F_DsStackCopy)
{
    (void)result;
    (void)argc;
    Copy(g_DSStacks, args);
}

DS_BUILTIN(F_DsStackSize)
{
    (void)argc;
    if (CDS_Stack* st = FindArg(g_DSStacks, args)) Value_SetReal(result, st->Size());
}

DS_BUILTIN(F_DsStackEmpty)
{
    (void)argc;
    if (CDS_Stack* st = FindArg(g_DSStacks, args)) SetBool(result, st->Empty());
}

DS_BUILTIN(F_DsStackPush)
{
    (void)result;
    // With no value to push, the call reports as a bad handle.
    if (argc < 2) {
        BadHandle();
        return;
    }
    // Here the handle goes through TruncArg, not RoundArg.
    CDS_Stack* st = Find(g_DSStacks, TruncArg(args, 0));
    if (st == nullptr) return;
    // Values go in argument order, args[1] first.
    for (int i = 1; i < argc; ++i) st->Push(&args[i]);
}

DS_BUILTIN(F_DsStackPop)
{
    (void)argc;
    CDS_Stack* st = FindArg(g_DSStacks, args);
    if (st == nullptr) return;
    // A null from Pop leaves the result real 0.
    if (const VMValue* v = st->Pop()) DSValue_Copy(result, v);
}

DS_BUILTIN(F_DsStackTop)
{
    (void)argc;
    CDS_Stack* st = FindArg(g_DSStacks, args);
    if (st == nullptr) return;
    // Top gives the same null-or-copy result as pop.
    if (const VMValue* v = st->Top()) DSValue_Copy(result, v);
}

DS_BUILTIN(F_DsStackWrite)
{
    (void)argc;
    Write(g_DSStacks, result, args);
}

DS_BUILTIN(F_DsStackRead)
{
    (void)result;
    Read(g_DSStacks, argc, args);
}

// ---------------------------------------------------------------------------
// Queue

DS_BUILTIN(F_DsQueueCreate)
{
    (void)argc;
    (void)args;
    Value_SetReal(result, Create(&g_DSQueues, new CDS_Queue()));
}

DS_BUILTIN(F_DsQueueDestroy)
{
    (void)result;
    (void)argc;
    Destroy(&g_DSQueues, args);
}

DS_BUILTIN(F_DsQueueClear)
{
    (void)result;
    (void)argc;
    if (CDS_Queue* q = FindArg(g_DSQueues, args)) q->Clear();
}

DS_BUILTIN(F_DsQueueCopy)
{
    (void)result;
    (void)argc;
    Copy(g_DSQueues, args);
}

DS_BUILTIN(F_DsQueueSize)
{
    (void)argc;
    if (CDS_Queue* q = FindArg(g_DSQueues, args)) Value_SetReal(result, q->Size());
}

DS_BUILTIN(F_DsQueueEmpty)
{
    (void)argc;
    if (CDS_Queue* q = FindArg(g_DSQueues, args)) SetBool(result, q->Empty());
}

DS_BUILTIN(F_DsQueueEnqueue)
{
    (void)result;
    // Fewer than two arguments returns with no report, unlike ds_stack_push and ds_list_add.
    if (argc < 2) return;
    CDS_Queue* q = FindArg(g_DSQueues, args);
    if (q == nullptr) return;
    // Values are enqueued in argument order, args[1] first.
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

DS_BUILTIN(F_DsQueueDequeue)
{
    (void)argc;
    CDS_Queue* q = FindArg(g_DSQueues, args);
    if (q == nullptr) return;
    // A null from Dequeue leaves the result real 0, and head and tail below do the same.
    if (const VMValue* v = q->Dequeue()) DSValue_Copy(result, v);
}

DS_BUILTIN(F_DsQueueHead)
{
    (void)argc;
    CDS_Queue* q = FindArg(g_DSQueues, args);
    if (q == nullptr) return;
    if (const VMValue* v = q->Head()) DSValue_Copy(result, v);
}

DS_BUILTIN(F_DsQueueTail)
{
    (void)argc;
    CDS_Queue* q = FindArg(g_DSQueues, args);
    if (q == nullptr) return;
    if (const VMValue* v = q->Tail()) DSValue_Copy(result, v);
}

DS_BUILTIN(F_DsQueueWrite)
{
    (void)argc;
    Write(g_DSQueues, result, args);
}

DS_BUILTIN(F_DsQueueRead)
{
    (void)result;
    Read(g_DSQueues, argc, args);
}

// ---------------------------------------------------------------------------
// List

namespace {

// A value found in a list or map into a result (real 0 on entry); undefined
// when there is none.
void FoundValue(VMValue* result, const VMValue* v)
{
    // Null makes the result undefined rather than leaving it at 0.
    if (v == nullptr) {
        SetUndefined(result);
    } else if ((v->kind & VALUE_KIND_MASK) == VALUE_REAL) {
        // A real (perhaps marked) comes out as it is, without its marks.
        result->real = v->real;
    } else {
        DSValue_CopyOut(result, v);
    }
}

void ListSize(CDS_List* l, int, VMValue* result, const VMValue*)
{
    Value_SetReal(result, l->Size());
}

void ListEmpty(CDS_List* l, int, VMValue* result, const VMValue*)
{
    SetBool(result, l->Empty());
}

void ListAddOne(CDS_List* l, int, VMValue*, const VMValue* args)
{
    // The direct form of ds_list_add with one value; only args[1] is added.
    l->Add(&args[1]);
}

void ListInsert(CDS_List* l, int pos, VMValue*, const VMValue* args)
{
    // The position is args[1] and the value is args[2]; replace and set below read the same two.
    l->Insert(pos, &args[2]);
}

void ListReplace(CDS_List* l, int pos, VMValue*, const VMValue* args)
{
    l->Replace(pos, &args[2]);
}

void ListDelete(CDS_List* l, int pos, VMValue*, const VMValue*)
{
    l->Delete(pos);
}

void ListFindValue(CDS_List* l, int pos, VMValue* result, const VMValue*)
{
    FoundValue(result, l->Get(pos));
}

void ListSet(CDS_List* l, int pos, VMValue*, const VMValue* args)
{
    // Null as the third argument asks for no previous value, unlike ds_list_set_post.
    l->Set(pos, &args[2], nullptr);
}

// The whole built-in of a list operation: a bad handle reports; the
// position is rounded.
template <ListOperation Op, bool Position>
void ListBuiltin(VMValue* result, const VMValue* args)
{
    // Without Position, the operation gets 0 and ignores it.
    if (CDS_List* l = FindArg(g_DSLists, args)) Op(l, Position ? RoundArg(args, 1) : 0, result, args);
}

}  // namespace

DS_BUILTIN(F_DsListCreate)
{
    (void)argc;
    (void)args;
    Value_SetReal(result, Create(&g_DSLists, new CDS_List()));
}

DS_BUILTIN(F_DsListDestroy)
{
    (void)result;
    (void)argc;
    int handle = RoundArg(args, 0);
    if (OutsideTable(handle, g_DSLists.count)) BadHandle();
    else DSList_Destroy(handle);
}

DS_BUILTIN(F_DsListClear)
{
    (void)result;
    (void)argc;
    if (CDS_List* l = FindArg(g_DSLists, args)) l->Clear();
}

DS_BUILTIN(F_DsListCopy)
{
    (void)result;
    (void)argc;
    Copy(g_DSLists, args);
}

DS_BUILTIN(F_DsListSize)
{
    (void)argc;
    ListBuiltin<ListSize, false>(result, args);
}

DS_BUILTIN(F_DsListEmpty)
{
    (void)argc;
    ListBuiltin<ListEmpty, false>(result, args);
}

DS_BUILTIN(F_DsListAdd)
{
    (void)result;
    // With no value, the call reports as a bad handle, as ds_stack_push does.
    if (argc < 2) {
        BadHandle();
        return;
    }
    CDS_List* l = FindArg(g_DSLists, args);
    if (l == nullptr) return;
    // Every value after the handle is added, in argument order.
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}

DS_BUILTIN(F_DsListInsert)
{
    (void)argc;
    ListBuiltin<ListInsert, true>(result, args);
}

DS_BUILTIN(F_DsListReplace)
{
    (void)argc;
    ListBuiltin<ListReplace, true>(result, args);
}

DS_BUILTIN(F_DsListDelete)
{
    (void)argc;
    ListBuiltin<ListDelete, true>(result, args);
}

DS_BUILTIN(F_DsListFindIndex)
{
    (void)argc;
    // The handle is taken by TruncArg; the result is FindIndex's answer as a real.
    if (CDS_List* l = Find(g_DSLists, TruncArg(args, 0))) Value_SetReal(result, l->FindIndex(&args[1]));
}

DS_BUILTIN(F_DsListFindValue)
{
    (void)argc;
    ListBuiltin<ListFindValue, true>(result, args);
}

namespace {

void Mark(VMValue* result, const VMValue* args, u32 mark)
{
    CDS_List* l = FindArg(g_DSLists, args);
    if (l == nullptr) return;
    // The mark is ORed into the stored value's kind, so it stays in the list, and the marked value
    // is then copied out as the result. A null from Get leaves the result real 0.
    VMValue* v = l->Get(RoundArg(args, 1));
    if (v == nullptr) return;
    v->kind |= mark;
    DSValue_CopyOut(result, v);
}

}  // namespace

DS_BUILTIN(F_DsListMarkAsList)
{
    (void)argc;
    Mark(result, args, DS_MARK_LIST);
}

DS_BUILTIN(F_DsListMarkAsMap)
{
    (void)argc;
    Mark(result, args, DS_MARK_MAP);
}

DS_BUILTIN(F_DsListSort)
{
    (void)result;
    (void)argc;
    // The flag is true from 0.5 up: 0.4 gives false and 1 gives true, and NaN compares false.
    if (CDS_List* l = FindArg(g_DSLists, args)) l->Sort(NumberOf(&args[1]) >= 0.5);
}

DS_BUILTIN(F_DsListShuffle)
{
    (void)result;
    (void)argc;
    if (CDS_List* l = FindArg(g_DSLists, args)) l->Shuffle();
}

DS_BUILTIN(F_DsListWrite)
{
    (void)argc;
    Write(g_DSLists, result, args);
}

DS_BUILTIN(F_DsListRead)
{
    (void)result;
    Read(g_DSLists, argc, args);
}

DS_BUILTIN(F_DsListSet)
{
    (void)argc;
    ListBuiltin<ListSet, true>(result, args);
}

DS_BUILTIN(F_DsListSetPre)
{
    (void)argc;
    CDS_List* l = FindArg(g_DSLists, args);
    if (l == nullptr) return;
    l->Set(RoundArg(args, 1), &args[2], nullptr);
    // The result is a copy of the value just set.
    DSValue_Copy(result, &args[2]);
}

DS_BUILTIN(F_DsListSetPost)
{
    (void)argc;
    CDS_List* l = FindArg(g_DSLists, args);
    if (l == nullptr) return;
    // Set writes the previous value into the result, and VALUE_KIND_MASK then strips its marks.
    l->Set(RoundArg(args, 1), &args[2], result);
    result->kind &= VALUE_KIND_MASK;
}

// ---------------------------------------------------------------------------
// Map

DS_BUILTIN(F_DsMapCreate)
{
    // A bucket count comes only with exactly one argument, truncated by TruncArg; otherwise
    // kDefaultBuckets is used.
    int buckets = argc == 1 ? TruncArg(args, 0) : CDS_Map::kDefaultBuckets;
    Value_SetReal(result, Create(&g_DSMaps, new CDS_Map(buckets)));
}

DS_BUILTIN(F_DsMapDestroy)
{
    (void)result;
    (void)argc;
    int handle = RoundArg(args, 0);
    if (OutsideTable(handle, g_DSMaps.count)) BadHandle();
    else DSMap_Destroy(handle);
}

DS_BUILTIN(F_DsMapClear)
{
    (void)result;
    (void)argc;
    if (CDS_Map* m = FindArg(g_DSMaps, args)) m->Clear();
}

DS_BUILTIN(F_DsMapCopy)
{
    (void)result;
    (void)argc;
    Copy(g_DSMaps, args);
}

namespace {

void MapSize(CDS_Map* m, VMValue* result, const VMValue*)
{
    Value_SetReal(result, m->Size());
}

// A truth into a result that is real 0 on entry.
void SetTruth(VMValue* result, bool b)
{
    // Only the real field is written, which needs a result that is already real 0; SetBool sets
    // the whole value instead.
    result->real = b ? 1.0 : 0.0;
}

void MapAdd(CDS_Map* m, VMValue* result, const VMValue* args)
{
    // The result is 1 or 0 from Add.
    SetTruth(result, m->Add(&args[1], &args[2]));
}

void MapSet(CDS_Map* m, VMValue*, const VMValue* args)
{
    m->Set(&args[1], &args[2], nullptr);
}

void MapReplace(CDS_Map* m, VMValue* result, const VMValue* args)
{
    SetTruth(result, m->Replace(&args[1], &args[2]));
}

void MapDelete(CDS_Map* m, VMValue*, const VMValue* args)
{
    m->Delete(&args[1]);
}

void MapExists(CDS_Map* m, VMValue* result, const VMValue* args)
{
    SetTruth(result, m->Exists(&args[1]));
}

void MapFindValue(CDS_Map* m, VMValue* result, const VMValue* args)
{
    FoundValue(result, m->FindValue(&args[1]));
}

// The common cases of the direct forms (the result real 0 on entry).
bool QuickAdd(CDS_Map* m, VMValue* result, const VMValue* args)
{
    bool added;
    // False means the quick path declined, and MapDirect then runs MapAdd in full.
    if (!m->QuickAdd(&args[1], &args[2], &added)) return false;
    SetTruth(result, added);
    return true;
}

bool QuickExists(CDS_Map* m, VMValue* result, const VMValue* args)
{
    VMValue* found;
    if (!m->QuickFind(&args[1], &found)) return false;
    // A completed quick lookup gives 1 when an entry was found and 0 otherwise.
    SetTruth(result, found != nullptr);
    return true;
}

// A real found, or none (undefined).
bool QuickFindValue(CDS_Map* m, VMValue* result, const VMValue* args)
{
    VMValue* found;
    if (!m->QuickFind(&args[1], &found)) return false;
    if (found == nullptr) {
        // Only the kind is set, since a real 0 holds nothing to free.
        result->kind = VALUE_UNDEFINED;
        return true;
    }
    // A non-real entry declines, and the full MapFindValue copies it out through FoundValue.
    if ((found->kind & VALUE_KIND_MASK) != VALUE_REAL) return false;
    result->real = found->real;
    return true;
}

}  // namespace

DS_BUILTIN(F_DsMapSize)
{
    (void)argc;
    MapBuiltin<MapSize>(result, args);
}

DS_BUILTIN(F_DsMapEmpty)
{
    (void)argc;
    // Empty has no direct form, so it always goes through FindArg.
    if (CDS_Map* m = FindArg(g_DSMaps, args)) SetBool(result, m->Empty());
}

DS_BUILTIN(F_DsMapAdd)
{
    (void)argc;
    MapBuiltin<MapAdd>(result, args);
}

DS_BUILTIN(F_DsMapSet)
{
    (void)argc;
    MapBuiltin<MapSet>(result, args);
}

DS_BUILTIN(F_DsMapSetPre)
{
    (void)argc;
    // The value is copied before the map is looked up, so the result holds the value even after a
    // bad handle, unlike ds_list_set_pre.
    DSValue_Copy(result, &args[2]);
    if (CDS_Map* m = FindArg(g_DSMaps, args)) m->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPost)
{
    (void)argc;
    // The previous value goes into the result; no marks are stripped here, unlike
    // ds_list_set_post.
    if (CDS_Map* m = FindArg(g_DSMaps, args)) m->Set(&args[1], &args[2], result);
}

namespace {

// The value of the add/replace list and map built-ins: a plain real (or an
// int64, kept as its real) naming a live structure, marked. False
// (reported) otherwise.
bool NestedValue(const VMValue* value, u32 mark, VMValue* out)
{
    // A real is kept and an int64 converted; any other kind becomes NaN and so handle -1.
    double number = value->kind == VALUE_REAL ? value->real : value->kind == VALUE_INT64 ? (double)value->v64 : NAN;
    // This truncates rather than rounds: 2.9 names handle 2.
    int handle = !std::isnan(number) ? ToHandle(std::trunc(number)) : -1;
    bool live = mark == DS_MARK_MAP ? g_DSMaps.Get(handle) != nullptr : g_DSLists.Get(handle) != nullptr;
    if (!live) {
        ReportRuntimeError(mark == DS_MARK_MAP ? "Invalid map index for value" : "Invalid list index for value",
                           false);
        return false;
    }
    *out = *value;
    // The copy keeps the rest of the value, so an int64 handle 5 becomes real 5.0 with its kind
    // set to real plus the list or map mark.
    out->real = number;
    out->kind = VALUE_REAL | mark;
    return true;
}

void AddNested(VMValue* result, const VMValue* args, u32 mark, bool replace)
{
    CDS_Map* m = FindArg(g_DSMaps, args);
    VMValue value{};
    // The map is found first, so a bad map reports before the value is checked; either failure
    // leaves the result real 0.
    if (m == nullptr || !NestedValue(&args[2], mark, &value)) return;
    // The result is 1 or 0 from Replace or Add of the marked value.
    SetBool(result, replace ? m->Replace(&args[1], &value) : m->Add(&args[1], &value));
}

}  // namespace

DS_BUILTIN(F_DsMapAddList)
{
    (void)argc;
    AddNested(result, args, DS_MARK_LIST, false);
}

DS_BUILTIN(F_DsMapAddMap)
{
    (void)argc;
    AddNested(result, args, DS_MARK_MAP, false);
}

DS_BUILTIN(F_DsMapReplace)
{
    (void)argc;
    MapBuiltin<MapReplace>(result, args);
}

DS_BUILTIN(F_DsMapReplaceList)
{
    (void)argc;
    AddNested(result, args, DS_MARK_LIST, true);
}

DS_BUILTIN(F_DsMapReplaceMap)
{
    (void)argc;
    AddNested(result, args, DS_MARK_MAP, true);
}

DS_BUILTIN(F_DsMapDelete)
{
    (void)argc;
    MapBuiltin<MapDelete>(result, args);
}

DS_BUILTIN(F_DsMapExists)
{
    (void)argc;
    MapBuiltin<MapExists>(result, args);
}

DS_BUILTIN(F_DsMapFindValue)
{
    (void)argc;
    MapBuiltin<MapFindValue>(result, args);
}

namespace {

void KeyResult(VMValue* result, const DSMapPair* p)
{
    // The key is copied out; a null pair makes the result undefined.
    if (p != nullptr) DSValue_CopyOut(result, &p->key);
    else SetUndefined(result);
}

}  // namespace

DS_BUILTIN(F_DsMapFindPrevious)
{
    (void)argc;
    // FindPrevious and FindNext take the key in args[1]; a null pair gives undefined through
    // KeyResult.
    if (CDS_Map* m = FindArg(g_DSMaps, args)) KeyResult(result, m->FindPrevious(&args[1]));
}

DS_BUILTIN(F_DsMapFindNext)
{
    (void)argc;
    if (CDS_Map* m = FindArg(g_DSMaps, args)) KeyResult(result, m->FindNext(&args[1]));
}

DS_BUILTIN(F_DsMapFindFirst)
{
    (void)argc;
    if (CDS_Map* m = FindArg(g_DSMaps, args)) KeyResult(result, m->FindFirst());
}

DS_BUILTIN(F_DsMapFindLast)
{
    (void)argc;
    if (CDS_Map* m = FindArg(g_DSMaps, args)) KeyResult(result, m->FindLast());
}

DS_BUILTIN(F_DsMapWrite)
{
    (void)argc;
    CDS_Map* m = FindArg(g_DSMaps, args);
    if (m == nullptr) return;
    char* text = nullptr;
    // The map's own WriteToString is called here rather than the Write helper, with the same
    // outcome.
    m->WriteToString(&text);
    SetText(result, text);
}

DS_BUILTIN(F_DsMapRead)
{
    (void)result;
    (void)argc;
    Arg_GetInt32(args, 0);  // reports a handle that is not a number
    // The handle actually used is rounded, after Arg_GetInt32 has made its check.
    int handle = RoundArg(args, 0);
    const char* text = Arg_GetString(args, 1);
    CDS_Map* m = Find(g_DSMaps, handle);
    // The map is read without a legacy flag, unlike the other read built-ins.
    if (m != nullptr && text != nullptr) m->ReadFromString(text);
}

// ---------------------------------------------------------------------------
// Priority queue

DS_BUILTIN(F_DsPriorityCreate)
{
    (void)argc;
    (void)args;
    Value_SetReal(result, Create(&g_DSPriorities, new CDS_Priority()));
}

DS_BUILTIN(F_DsPriorityDestroy)
{
    (void)result;
    (void)argc;
    Destroy(&g_DSPriorities, args);
}

DS_BUILTIN(F_DsPriorityClear)
{
    (void)result;
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->Clear();
}

DS_BUILTIN(F_DsPriorityCopy)
{
    (void)result;
    (void)argc;
    Copy(g_DSPriorities, args);
}

DS_BUILTIN(F_DsPrioritySize)
{
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) Value_SetReal(result, pq->Size());
}

DS_BUILTIN(F_DsPriorityEmpty)
{
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) SetBool(result, pq->Empty());
}

DS_BUILTIN(F_DsPriorityAdd)
{
    (void)result;
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->Add(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityChangePriority)
{
    (void)result;
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority)
{
    (void)argc;
    CDS_Priority* pq = FindArg(g_DSPriorities, args);
    if (pq == nullptr) return;
    // When no priority is found, the result is undefined; find_min and find_max do the same.
    if (const VMValue* p = pq->FindPriority(&args[1])) DSValue_Copy(result, p);
    else SetUndefined(result);
}

DS_BUILTIN(F_DsPriorityDeleteValue)
{
    (void)result;
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->DeleteValue(&args[1]);
}

DS_BUILTIN(F_DsPriorityDeleteMin)
{
    (void)argc;
    // DeleteMin writes into the result itself.
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->DeleteMin(result);
}

DS_BUILTIN(F_DsPriorityFindMin)
{
    (void)argc;
    CDS_Priority* pq = FindArg(g_DSPriorities, args);
    if (pq == nullptr) return;
    // An empty priority queue gives undefined rather than real 0, unlike ds_stack_pop.
    if (const VMValue* v = pq->FindMin()) DSValue_Copy(result, v);
    else SetUndefined(result);
}

DS_BUILTIN(F_DsPriorityDeleteMax)
{
    (void)argc;
    if (CDS_Priority* pq = FindArg(g_DSPriorities, args)) pq->DeleteMax(result);
}

DS_BUILTIN(F_DsPriorityFindMax)
{
    (void)argc;
    CDS_Priority* pq = FindArg(g_DSPriorities, args);
    if (pq == nullptr) return;
    if (const VMValue* v = pq->FindMax()) DSValue_Copy(result, v);
    else SetUndefined(result);
}

DS_BUILTIN(F_DsPriorityWrite)
{
    (void)argc;
    Write(g_DSPriorities, result, args);
}

DS_BUILTIN(F_DsPriorityRead)
{
    (void)result;
    Read(g_DSPriorities, argc, args);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// One registration: the name, the built-in and its argument count.
struct DSEntry {
    const char* name;
    BuiltinFunction function;
    int argCount;
};

// Registered in this order by InitDSFunctions. The three built-ins with count -1 loop over every
// argument after the handle.
const DSEntry kEntries[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

}  // namespace

void InitDSFunctions()
{
    // Every entry is registered before any direct form below is attached to its name.
    for (const DSEntry& e : kEntries) Builtin_Register(e.name, e.function, e.argCount, true);
    // The map and list operations of loops, called directly by planned calls.
    const struct {
        const char* name;
        // The direct form, which returns false to send the call to the whole built-in.
        BuiltinDirectFunction direct;
    } directs[] = {
        {"ds_map_size", MapDirect<MapSize>},
        {"ds_map_add", MapDirect<MapAdd, QuickAdd>},
        {"ds_map_set", MapDirect<MapSet>},
        {"ds_map_replace", MapDirect<MapReplace>},
        {"ds_map_delete", MapDirect<MapDelete>},
        {"ds_map_exists", MapDirect<MapExists, QuickExists>},
        {"ds_map_find_value", MapDirect<MapFindValue, QuickFindValue>},
        {"ds_list_size", ListDirect<ListSize, false>},   {"ds_list_empty", ListDirect<ListEmpty, false>},
        {"ds_list_insert", ListDirect<ListInsert, true>}, {"ds_list_replace", ListDirect<ListReplace, true>},
        {"ds_list_delete", ListDirect<ListDelete, true>}, {"ds_list_find_value", ListDirect<ListFindValue, true>},
        {"ds_list_set", ListDirect<ListSet, true>},
    };
    // The direct forms of map add, exists and find_value try a quick case first; the others run
    // the operation at once.
    for (const auto& d : directs) Builtin_SetDirect(d.name, d.direct);
    // ds_list_add of one value (it takes any number).
    Builtin_SetDirect("ds_list_add", ListDirect<ListAddOne, false>, 2);
}
