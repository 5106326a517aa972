#include "Object/Object_Main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ResourceNames.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Game/GameFile.h"

// Zero at load, with no code run at start to clear its tables.
constinit ObjectState g_Object;

namespace {

void FreeEventLists()
{
    if (g_Object.eventListsBuilt) {
        for (auto& type : g_Object.eventLists) {
            for (ObjectEventList& list : type) {
                MEM_FREE(list.items);
                list = ObjectEventList{};
            }
        }
        std::memset(g_Object.eventCounts, 0, sizeof g_Object.eventCounts);
        g_Object.eventListsBuilt = false;
    }
    MEM_FREE(g_Object.pairs);
    g_Object.pairs = nullptr;
    g_Object.pairCount = g_Object.pairCapacity = 0;
}

void AppendToList(int type, int sub, int objectIndex)
{
    ObjectEventList& list = g_Object.eventLists[type][sub];
    int& count = g_Object.eventCounts[type][sub];
    if (count == list.capacity) {
        auto* grown = (int*)MEM_REALLOC(list.items, (size_t)(list.capacity + 5) * sizeof(int));
        if (grown == nullptr) return;
        list.items = grown;
        list.capacity += 5;
    }
    list.items[count++] = objectIndex;
}

void BuildType(int type, int lastSub)
{
    for (int s = 0; s < EVENT_LIST_SUBS; ++s) g_Object.eventCounts[type][s] = 0;
    for (int s = 0; s <= lastSub; ++s) {
        for (int i = 0; i < g_Object.objectCount; ++i) {
            CObject* o = Object_Data(i);
            if (o != nullptr && o->GetEventRecursive(type, s) != nullptr) AppendToList(type, s, i);
        }
    }
}

bool PairListed(int a, int b)
{
    int lo = a < b ? a : b, hi = a < b ? b : a;
    for (int k = 0; k < g_Object.pairCount; ++k)
        if (g_Object.pairs[k].first == lo && g_Object.pairs[k].second == hi) return true;
    return false;
}

void BuildCollisionPairs()
{
    g_Object.pairCount = 0;
    for (int i = 0; i < g_Object.objectCount; ++i) {
        CObject* oi = Object_Data(i);
        if (oi == nullptr) continue;
        for (int j = 0; j < g_Object.objectCount; ++j) {
            if (oi->GetEventRecursive(EVENT_COLLISION, j) == nullptr || PairListed(i, j)) continue;
            if (g_Object.pairCount == g_Object.pairCapacity) {
                size_t bytes = (size_t)(g_Object.pairCapacity + 5) * sizeof(CollisionPair);
                auto* grown = (CollisionPair*)MEM_REALLOC(g_Object.pairs, bytes);
                if (grown == nullptr) return;
                g_Object.pairs = grown;
                g_Object.pairCapacity += 5;
            }
            g_Object.pairs[g_Object.pairCount++] = {i, j, oi, Object_Data(j)};
        }
    }
}

int FindObjectByName(const char* name)
{
    return Object_Find(name);
}

// words 32-bit words at offset lie inside the file.
bool WordsInFile(u32 offset, u64 words)
{
    return words * 4 <= g_GameFile.size && GameFile_Contains(offset, (u32)(words * 4));
}

u32 Word(u32 record, u32 k)
{
    return Read_U32(g_GameFile.data + record + 4 * k);
}

float WordF32(u32 record, u32 k)
{
    return Read_F32(g_GameFile.data + record + 4 * k);
}

// The event section at offset: T event types (at most 12), T offsets of
// lists {count M, M offsets of event entries}. Sub-events are limited to
// subLimit.
bool LoadEvents(CObject* o, u32 offset, int subLimit)
{
    if (!WordsInFile(offset, 1)) return false;
    u32 types = Word(offset, 0);
    if (types > EVENT_TYPE_COUNT || !WordsInFile(offset, 1 + (u64)types)) return false;
    for (u32 t = 0; t < types; ++t) {
        u32 list = Word(offset, 1 + t);
        if (list == 0 || !WordsInFile(list, 1)) return false;
        u32 count = Word(list, 0);
        if (!WordsInFile(list, 1 + (u64)count)) return false;
        for (u32 k = 0; k < count; ++k) {
            u32 entry = Word(list, 1 + k);
            if (entry == 0 || !WordsInFile(entry, 3)) return false;
            s32 sub = (s32)Word(entry, 0);
            if (sub < 0 || sub >= subLimit || !o->EnsureEventSlot((int)t, sub)) return false;
            CEvent*& e = o->events[t].events[sub];
            if (e == nullptr) e = new CEvent;
            if (!CEvent_Load(e, entry)) return false;
        }
    }
    return true;
}

}  // namespace

bool CObject::Load(u32 record, int objectSlots)
{
    CObject* o = this;
    int version = g_GameFile.headerVersion;
    u32 fixedWords = version >= 9 ? 20 : version >= 6 ? 17 : 8;
    if (!WordsInFile(record, fixedWords)) return false;
    u32 nameOffset = Word(record, 0);
    if (!GameFile_TextOk(nameOffset)) return false;
    o->SetName(GameFile_Text(nameOffset));
    u32 sprite = Word(record, 1);
    if ((sprite & 0x70000000u) == 0) {
        if ((sprite & 0x80000000u) != 0) g_Object.spriteMarker = true;
        sprite &= 0x7FFFFFFFu;
    }
    o->spriteIndex = (int)sprite;
    o->SetFlag(OBJECT_VISIBLE, Word(record, 2) != 0);
    o->SetFlag(OBJECT_SOLID, Word(record, 3) != 0);
    o->depth = (s32)Word(record, 4);
    o->SetFlag(OBJECT_PERSISTENT, Word(record, 5) != 0);
    o->parentIndex = (s32)Word(record, 6);
    o->maskIndex = (s32)Word(record, 7);
    u32 events = 8;
    if (version >= 6) {
        ObjectPhysics& p = o->physics;
        p.uses = Word(record, 8) != 0;
        p.sensor = Word(record, 9) != 0;
        p.shape = (s32)Word(record, 10);
        p.density = WordF32(record, 11);
        p.restitution = WordF32(record, 12);
        p.group = (s32)Word(record, 13);
        p.linearDamping = WordF32(record, 14);
        p.angularDamping = WordF32(record, 15);
        u32 points = Word(record, 16);
        u32 first = 17;
        if (version >= 9) {
            p.friction = WordF32(record, 17);
            p.awake = Word(record, 18) != 0;
            p.kinematic = Word(record, 19) != 0;
            first = 20;
        }
        if (!WordsInFile(record + 4 * first, 2 * (u64)points)) return false;
        if (points > 0) {
            p.points = (float*)std::malloc(sizeof(float) * 2 * (size_t)points);
            if (p.points == nullptr) return false;
            for (u32 k = 0; k < 2 * points; ++k) p.points[k] = WordF32(record, first + k);
            p.pointCount = (int)points;
        }
        events = first + 2 * points;
    }
    int subLimit = objectSlots > EVENT_LIST_SUBS ? objectSlots : EVENT_LIST_SUBS;
    return LoadEvents(o, record + 4 * events, subLimit);
}

void Object_Reset()
{
    Object_FreeAll();
    InstanceIdMap_DeleteAll();
    g_Object.pendingObjectChanges.Free();
    g_Object.pendingDepthChanges.Free();
    g_Object.pendingActivations.Free();
    g_Object.instanceIdCounter = 0;
    g_Object.eventPassCounter = 0;
    g_Object.room = nullptr;
    g_Object.actionRelative = false;
    g_Object.eventNesting = 0;
}

void Object_FreeAll()
{
    g_Object.objects.ForEach([](int, CObject* o) {
        // The instances keep living in their rooms, without an object.
        while (o->instances.head != nullptr) {
            CInstance* inst = o->instances.head->instance;
            inst->LeaveObjectLists();
            inst->object = nullptr;
        }
        delete o;
    });
    g_Object.objects.Clear();
    g_Object.objectCount = 0;
    g_Object.spriteMarker = false;
    MEM_FREE(g_Object.pendingDeletes);
    g_Object.pendingDeletes = nullptr;
    g_Object.pendingDeleteCount = g_Object.pendingDeleteCapacity = 0;
    FreeEventLists();
    Resource_SetFinder(RESOURCE_OBJECT, FindObjectByName);
}

int Object_Count()
{
    return g_Object.objectCount;
}

const char* Object_Name(int index)
{
    CObject* o = Object_Data(index);
    return o != nullptr && o->name != nullptr ? o->name : "<undefined>";
}

int Object_Find(const char* name)
{
    if (name == nullptr) return -1;
    int found = -1;
    g_Object.objects.ForEach([&](int key, CObject* o) {
        if (found < 0 && o->name != nullptr && std::strcmp(o->name, name) == 0) found = key;
    });
    return found;
}

bool Object_Insert(CObject* object)
{
    if (object == nullptr || object->index < 0 || Object_Data(object->index) != nullptr) return false;
    if (!g_Object.objects.Insert(object->index, object)) return false;
    if (object->index >= g_Object.objectCount) g_Object.objectCount = object->index + 1;
    return true;
}

int Object_Add()
{
    int index = g_Object.objectCount;
    auto* o = new CObject(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    if (!Object_Insert(o)) {
        delete o;
        return -1;
    }
    return index;
}

bool Object_Delete(int index)
{
    CObject* o = Object_Data(index);
    if (o == nullptr) return true;
    if (g_Code.currentState != nullptr) {
        if (g_Object.pendingDeleteCount == g_Object.pendingDeleteCapacity) {
            int grown = g_Object.pendingDeleteCapacity < 8 ? 8 : g_Object.pendingDeleteCapacity * 2;
            g_Object.pendingDeletes = (int*)MEM_REALLOC(g_Object.pendingDeletes, sizeof(int) * (size_t)grown);
            g_Object.pendingDeleteCapacity = grown;
        }
        g_Object.pendingDeletes[g_Object.pendingDeleteCount++] = index;
        return true;
    }
    // Live instances lose their object and leave every object list.
    while (o->instances.head != nullptr) {
        CInstance* inst = o->instances.head->instance;
        inst->LeaveObjectLists();
        inst->object = nullptr;
    }
    g_Object.idMap.ForEach([o](int, CInstance* inst) {
        if (inst->object == o) inst->object = nullptr;
        if (inst->previousObject == o) inst->previousObject = nullptr;
    });
    for (int i = 0; i < g_Object.pendingObjectChanges.count; ++i) {
        CInstance* inst = g_Object.pendingObjectChanges.items[i];
        if (inst->object == o) inst->object = nullptr;
        if (inst->previousObject == o) inst->previousObject = nullptr;
    }
    g_Object.objects.ForEach([o](int, CObject* child) {
        if (child->parent == o) child->parent = nullptr;
    });
    g_Object.objects.RemoveValue(index, o);
    delete o;
    Object_PrepareEventLists();
    return true;
}

void Object_ApplyPendingDeletes()
{
    if (g_Code.currentState != nullptr) return;
    int n = g_Object.pendingDeleteCount;
    g_Object.pendingDeleteCount = 0;
    for (int i = 0; i < n; ++i) Object_Delete(g_Object.pendingDeletes[i]);
}

bool Object_Load(u8* payload, u32 length)
{
    if (length < 4) return false;
    u32 count = Read_U32(payload);
    if ((u64)count * 4 > length - 4 || count > 0x7FFFFFFFu) return false;
    for (u32 i = 0; i < count; ++i) {
        u32 record = Read_U32(payload + 4 + 4 * i);
        if (record == 0) continue;
        auto* o = new CObject((int)i);
        if (!o->Load(record, (int)count) || !Object_Insert(o)) {
            delete o;
            return false;
        }
    }
    if ((int)count > g_Object.objectCount) g_Object.objectCount = (int)count;
    Object_LinkParents();
    // A parent chain that comes back to its start would never end.
    bool loops = false;
    g_Object.objects.ForEach([&](int key, CObject* o) {
        int steps = 0;
        for (const CObject* p = o->parent; p != nullptr && !loops; p = p->parent)
            if (p->index == key || ++steps > g_Object.objectCount) loops = true;
    });
    return !loops;
}

void Object_LinkParents()
{
    g_Object.objects.ForEach([](int, CObject* o) {
        if ((u32)o->parentIndex < (u32)INSTANCE_ID_BASE) {
            CObject* p = Object_Data(o->parentIndex);
            if (p != nullptr) o->parent = p;
        }
    });
}

bool Object_PrepareAll()
{
    DebugConsole->Output("Preparing %d objects:\n", g_Object.objectCount);
    EventContext saved = g_Code.eventContext;
    bool ok = true;
    g_Object.objects.ForEach([&](int key, CObject* o) {
        if (!ok) return;
        DebugConsole->Output("\tObjects %d: %s\n", key, o->name != nullptr ? o->name : "");
        Code_SetEventObject(key);
        if (!o->CompileEvents()) ok = false;
    });
    Code_SetEventContext(saved);
    if (!ok) return false;
    Object_LinkParents();
    return true;
}

void Object_ClearInstanceLists()
{
    g_Object.objects.ForEach([](int, CObject* o) {
        o->instances.FreeAll();
        o->descendants.FreeAll();
    });
}

// ---- Event lists ------------------------------------------------------------------

void Object_PrepareEventLists()
{
    // The last sub-event listed per type: alarms up to 12, steps up to 16,
    // keys, mouse and Other up to 128.
    constexpr int kLastStep = 16, kLastWide = 128;
    g_Object.eventListsBuilt = true;
    BuildType(EVENT_CREATE, EVENT_SUB_NONE);
    BuildType(EVENT_DESTROY, EVENT_SUB_NONE);
    BuildType(EVENT_ALARM, INSTANCE_ALARM_COUNT);
    BuildType(EVENT_STEP, kLastStep);
    for (int s = 0; s < EVENT_LIST_SUBS; ++s) g_Object.eventCounts[EVENT_COLLISION][s] = 0;
    BuildType(EVENT_KEYBOARD, kLastWide);
    BuildType(EVENT_MOUSE, kLastWide);
    BuildType(EVENT_OTHER, kLastWide);
    BuildType(EVENT_DRAW, DRAW_NORMAL);
    BuildType(EVENT_KEYPRESS, kLastWide);
    BuildType(EVENT_KEYRELEASE, kLastWide);
    BuildCollisionPairs();
}

int Object_EventListCount(int type, int subEvent)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subEvent < 0 || subEvent >= EVENT_LIST_SUBS) return 0;
    return g_Object.eventCounts[type][subEvent];
}

const int* Object_EventList(int type, int subEvent)
{
    if (Object_EventListCount(type, subEvent) == 0) return nullptr;
    return g_Object.eventLists[type][subEvent].items;
}

int Object_CollisionPairCount()
{
    return g_Object.pairCount;
}

const CollisionPair* Object_CollisionPairs()
{
    return g_Object.pairs;
}
