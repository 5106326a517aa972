/*
 * C entry points that create maps, lists and queues in their handle tables and fill them with
 * reals or with strings given as C text. Most entry points pass the handle through Checked, which
 * reports DS_NoSuchStructure when the table gives no object and hands back null so the caller does
 * nothing. The ByIndex map adds report nothing and return false instead. Queue calls return
 * quietly for a negative handle before any check.
 */
#include "Support/Support_DSNative.h"

#include "Code/ErrorReport.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSStack.h"

namespace {

void BadHandle()
{
    ReportRuntimeError(DS_NoSuchStructure, false);
}

template <class T>
T* Checked(const DSHandleTable<T>& table, int handle)
{
    T* obj = table.Get(handle);
    if (obj == nullptr) BadHandle();
    return obj;
}

template <class T>
int Create(DSHandleTable<T>* table)
{
    // The object is made before the table is asked for a handle; a negative handle means the table
    // refused it, so the object is freed and the negative handle is returned.
    T* obj = new T();
    int handle = table->Add(obj);
    if (handle < 0) delete obj;
    return handle;
}

// A value borrowing text (the containers copy what they store).
VMValue ValueOf(double real, const char* text)
{
    VMValue v{};
    if (text != nullptr) {
        v.kind = VALUE_STRING;
        v.str = const_cast<char*>(text);
    } else {
        v.real = real;
    }
    return v;
}

}  // namespace

int CreateDsMap(int count, const DsMapEntry* entries)
{
    auto* map = new CDS_Map();
    // AddCValue's result is ignored: when two entries share a key, the earlier entry keeps its
    // value.
    for (int i = 0; i < count; ++i) map->AddCValue(entries[i].key, entries[i].text, entries[i].real);
    int handle = g_DSMaps.Add(map);
    if (handle < 0) delete map;
    return handle;
}

// ---- Maps --------------------------------------------------------------------

int DSMap_CreateC()
{
    return Create(&g_DSMaps);
}

CDS_Map* DSMap_Get(int handle)
{
    // No error is reported here; a handle is range-checked against the table's capacity and the
    // slot's content, possibly null, is returned.
    return (handle >= 0 && handle < g_DSMaps.capacity) ? g_DSMaps.items[handle] : nullptr;
}

void DSMap_AddRealC(int map, const char* key, int value)
{
    if (CDS_Map* m = Checked(g_DSMaps, map)) m->AddCValue(key, nullptr, value);
}

void DSMap_AddStringC(int map, const char* key, const char* text)
{
    // A null text is stored as an empty string, so the value is still a string and not the real 0.
    if (CDS_Map* m = Checked(g_DSMaps, map)) m->AddCValue(key, text != nullptr ? text : "", 0);
}

bool DSMap_AddRealByIndex(int map, const char* key, double value)
{
    CDS_Map* m = g_DSMaps.Get(map);
    return m != nullptr && m->AddCValue(key, nullptr, value);
}

bool DSMap_AddStringByIndex(int map, const char* key, const char* text)
{
    CDS_Map* m = g_DSMaps.Get(map);
    return m != nullptr && m->AddCValue(key, text != nullptr ? text : "", 0);
}

void DSMap_ClearC(int map)
{
    if (CDS_Map* m = Checked(g_DSMaps, map)) m->Clear();
}

void DSMap_DestroyC(int map)
{
    // Only the range against the table's count is checked here; anything past that is
    // DSMap_Destroy's.
    if (map < 0 || map >= g_DSMaps.count) BadHandle();
    else DSMap_Destroy(map);
}

// ---- Lists -------------------------------------------------------------------

int DSList_CreateC()
{
    return Create(&g_DSLists);
}

void DSList_AddRealC(int list, int value)
{
    VMValue v = ValueOf(value, nullptr);
    if (CDS_List* l = Checked(g_DSLists, list)) l->Add(&v);
}

void DSList_AddStringC(int list, const char* text)
{
    VMValue v = ValueOf(0, text != nullptr ? text : "");
    if (CDS_List* l = Checked(g_DSLists, list)) l->Add(&v);
}

// ---- Queues ------------------------------------------------------------------

int DSQueue_CreateC()
{
    return Create(&g_DSQueues);
}

void DSQueue_EnqueueC(int queue, int count, const DsQueueEntry* entries)
{
    if (queue < 0) return;
    CDS_Queue* q = Checked(g_DSQueues, queue);
    if (q == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // An entry with null text becomes its real.
        VMValue v = ValueOf(entries[i].real, entries[i].text);
        q->Enqueue(&v);
    }
}

void DSQueue_DequeueC(int queue, VMValue* out)
{
    if (queue < 0) return;
    CDS_Queue* q = Checked(g_DSQueues, queue);
    if (q == nullptr) return;
    // An empty queue gives null, and out is left unchanged.
    if (const VMValue* v = q->Dequeue()) DSValue_CopyOut(out, v);
}

int DSQueue_SizeC(int queue)
{
    if (queue < 0) return 0;
    CDS_Queue* q = Checked(g_DSQueues, queue);
    return q != nullptr ? q->Size() : 0;
}

void DSQueue_ClearC(int queue)
{
    if (queue < 0) return;
    if (CDS_Queue* q = Checked(g_DSQueues, queue)) q->Clear();
}
