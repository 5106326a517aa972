// The object area's state in one record: the object table with its event
// lists and collision pairs, the instance id map and the counters, the
// queues of deferred changes and the dispatch state. Object_Reset puts
// all of it back to its process-start values.
#pragma once

#include "Base/HashMap.h"
#include "Base/Types.h"
#include "Object/Events.h"

class CInstance;
class CObject;
class CRoomInstances;
struct ObjectInstanceList;
struct ObjectNameIndex;

// A node of an object's instance list (Object_Class.h). Each also names its
// list (null: a free node inside an instance) and links to the next node of
// the same instance.
struct ObjectInstanceNode {
    ObjectInstanceNode* next;
    ObjectInstanceNode* prev;
    CInstance* instance;
    ObjectInstanceList* list;
    ObjectInstanceNode* instanceNext;  // the instance's next node
};

// Objects by index, and every live instance of the room being played by id
// (512 buckets each).
using ObjectHash = CHashMap<CObject, 512>;
using InstanceIdMap = CHashMap<CInstance, 512>;

// Sub-events per event type in the event lists.
constexpr int EVENT_LIST_SUBS = 256;

// The objects that answer one (type, sub-event), ascending.
struct ObjectEventList {
    int* items = nullptr;
    int capacity = 0;
};

// One pair of objects with a collision handler between them (listed once
// per unordered pair, led by the object visited first).
struct CollisionPair {
    int first;
    int second;
    CObject* firstObject;
    CObject* secondObject;
};

// A queue of instances, each at most once (membership is a bit of
// CInstance::queued); the capacity doubles when full.
struct InstanceQueue {
    constexpr explicit InstanceQueue(u8 queueBit) : bit(queueBit) {}

    CInstance** items = nullptr;
    int count = 0;
    int capacity = 0;
    const u8 bit;

    inline bool Contains(const CInstance* inst) const;  // Instance_Class.h
    // Appends unless present.
    void AddOnce(CInstance* inst);
    // Takes inst out, keeping the order of the others.
    void Remove(CInstance* inst);
    // Empties the queue (the entries leave it).
    void Clear();
    void Free();
};

struct ObjectState {
    // ---- Objects (Object_Main.h) ----
    ObjectHash objects;
    // The same objects by index (null: none), so that a lookup by index takes
    // constant time: slotCapacity entries, grown as indices come.
    CObject** slots = nullptr;
    int slotCapacity = 0;
    // The index slots: one past the highest index the game data or
    // Object_Add gave.
    int objectCount = 0;
    // Set when an object record's sprite word carried bit 31 (the debug
    // overlay's "*" marker).
    bool spriteMarker = false;
    ObjectEventList eventLists[EVENT_TYPE_COUNT][EVENT_LIST_SUBS] = {};
    int eventCounts[EVENT_TYPE_COUNT][EVENT_LIST_SUBS] = {};
    // Set when Object_PrepareEventLists has written the tables above: until
    // then they are as at load and a reset leaves their pages untouched.
    bool eventListsBuilt = false;
    CollisionPair* pairs = nullptr;
    int pairCount = 0;
    int pairCapacity = 0;
    // The objects by name for Object_Find, made from the table at a lookup
    // when there is none or it is stale (an object entered, deleted or
    // renamed since).
    ObjectNameIndex* nameIndex = nullptr;
    bool nameIndexStale = false;

    // ---- Instances (Instance_Class.h) ----
    InstanceIdMap idMap;
    // The last instance id handed out; a new instance takes it plus one.
    int instanceIdCounter = 0;
    // The step's event-pass counter; new instances keep it as their stamp.
    u64 eventPassCounter = 0;
    // Instances whose object change waits for the step (ApplyObjectChange),
    // instances waiting for a depth re-sort, and instances waiting for their
    // activation to be applied (CRoom::UpdateActivation).
    InstanceQueue pendingObjectChanges{1};
    InstanceQueue pendingDepthChanges{2};
    InstanceQueue pendingActivations{4};
    // Objects whose deletion waits for no code to run (Object_Delete).
    int* pendingDeletes = nullptr;
    int pendingDeleteCount = 0;
    int pendingDeleteCapacity = 0;

    // The room being played (Object_Room.h); null when there is none. The
    // room area sets it (g_Room.current).
    CRoomInstances* room = nullptr;

    // ---- Dispatch (Object_Event.h) ----
    // The actions' relative flag (drag-and-drop actions).
    bool actionRelative = false;
    // Nested dispatches in progress; the 33rd nested PerformEvent fails.
    int eventNesting = 0;
};

extern ObjectState g_Object;

// What other areas set: the drag-and-drop actions' relative switch; a new
// instance's id (one more than the last); the id counter a room or a saved
// game brings; the next event pass's stamp; the room being played; a change
// of the names in the table.
inline void Object_SetActionRelative(bool on) { g_Object.actionRelative = on; }
inline int Object_NextInstanceId() { return ++g_Object.instanceIdCounter; }
inline void Object_SetInstanceIdCounter(int counter) { g_Object.instanceIdCounter = counter; }
inline int Object_NextEventPass() { return g_Object.eventPassCounter++; }
inline void Object_SetRoom(CRoomInstances* room) { g_Object.room = room; }
// An object entered, left the table or changed its name.
inline void Object_NamesChanged() { g_Object.nameIndexStale = true; }

// Empties the object table and its lists (Object_FreeAll), deletes every
// instance of the id map, frees the queues, forgets the current room and sets
// the counters and flags to their start values.
void Object_Reset();
