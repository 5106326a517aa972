// Plain entry points through which native code (the asynchronous request
// machinery, audio, dialogs, HTTP, buffers and the platform's service glue)
// hands results to game code as ds_maps, lists and queues. Main thread only.
//
// CreateDsMap builds the map of every asynchronous event. The others create,
// fill, clear and destroy containers by handle; those marked "checked" report
// a bad handle as ds_* built-ins do ("Data structure with index does not
// exist.", not fatal) and change nothing.
#pragma once

#include <initializer_list>

#include "Code/VMValue.h"

class CDS_Map;

// One pair of CreateDsMap: the key (null: a string key without text) and the
// value, a copy of text when text is not null, else the real.
struct DsMapEntry {
    const char* key;
    double real;
    const char* text;
};

// A new map of the default bucket count holding the entries in order (a key
// given twice keeps its first value); the map is complete before it takes
// the first free slot of the map table. Returns its handle (-1 only when
// memory ran out).
int CreateDsMap(int count, const DsMapEntry* entries);
inline int CreateDsMap(std::initializer_list<DsMapEntry> entries)
{
    return CreateDsMap((int)entries.size(), entries.begin());
}

// ---- Maps --------------------------------------------------------------------
int DSMap_CreateC();
// The table entry for 0 <= handle < the table's capacity (null for a free or
// never used slot), null outside.
CDS_Map* DSMap_Get(int handle);
// Checked adds of key -> real(value) or key -> copy of text; an existing key
// keeps its value.
void DSMap_AddRealC(int map, const char* key, int value);
void DSMap_AddStringC(int map, const char* key, const char* text);
// The same adds for a map the caller knows is live: nothing is reported (a
// dead handle only gives false); true when the pair was added.
bool DSMap_AddRealByIndex(int map, const char* key, double value);
bool DSMap_AddStringByIndex(int map, const char* key, const char* text);
// Checked: empties the map, destroying the structures it owns through marks.
void DSMap_ClearC(int map);
// As ds_map_destroy: a handle outside the table reports, a free slot is
// ignored, else the map is destroyed with what it owns.
void DSMap_DestroyC(int map);

// ---- Lists -------------------------------------------------------------------
int DSList_CreateC();
// Checked appends of real(value) or a copy of text.
void DSList_AddRealC(int list, int value);
void DSList_AddStringC(int list, const char* text);

// ---- Queues ------------------------------------------------------------------
// One value of DSQueue_EnqueueC: a copy of text when it is not null, else the
// real.
struct DsQueueEntry {
    double real;
    const char* text;
};

int DSQueue_CreateC();
// A negative handle does nothing; any other handle is checked.
void DSQueue_EnqueueC(int queue, int count, const DsQueueEntry* entries);
inline void DSQueue_EnqueueC(int queue, std::initializer_list<DsQueueEntry> entries)
{
    DSQueue_EnqueueC(queue, (int)entries.size(), entries.begin());
}
// Dequeues into out (released first; left alone when the queue is empty).
void DSQueue_DequeueC(int queue, VMValue* out);
// 0 for a negative or bad handle.
int DSQueue_SizeC(int queue);
void DSQueue_ClearC(int queue);
