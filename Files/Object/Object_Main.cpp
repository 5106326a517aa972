#include "Object/Object_Main.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Each name once, with the first object in table order that bears it; the
// keys are the objects' own texts.
struct ObjectNameIndex {
    std::unordered_map<std::string_view, int> byName;
};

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

// The table by index for one rebuild of the lists: each object and the index
// of its parent (-1: none, or a parent index naming no object), as the
// handler lookup follows them.
struct Family {
    std::vector<CObject*> objects;
    std::vector<int> parent;
};

Family TakeFamily()
{
    Family f;
    int count = g_Object.objectCount;
    f.objects.resize((size_t)count);
    f.parent.assign((size_t)count, -1);
    for (int i = 0; i < count; ++i) f.objects[(size_t)i] = Object_Data(i);
    for (int i = 0; i < count; ++i) {
        const CObject* o = f.objects[(size_t)i];
        int p = o != nullptr ? o->parentIndex : -1;
        if (p >= 0 && p < count && f.objects[(size_t)p] != nullptr) f.parent[(size_t)i] = p;
    }
    return f;
}

// Marks of a walk up the parent chains: not yet known, and on the chain
// being walked. Each walker names its own marks from CHAIN_SETTLED up (an
// object it has done with, or has no need to walk).
enum ChainMark : u8 { CHAIN_UNKNOWN, CHAIN_WALKING, CHAIN_SETTLED };

// Walks each parent chain once. From every object still CHAIN_UNKNOWN, in
// index order, a walk goes up through parentOf (-1: none) over the objects
// still unknown, marking them CHAIN_WALKING, and ends at the top (-1), at an
// object marked before it, or at one it marked itself: a loop. Then
// end(walked, at, loop) gets the objects walked, lowest first, and where
// the walk ended; it marks each walked object settled. An object settled
// before the first walk (an answer known, or no object) is walked from by
// none.
template <class ParentOf, class End>
void WalkChainsOnce(std::vector<u8>* marks, const ParentOf& parentOf, const End& end)
{
    std::vector<int> walked;
    for (size_t i = 0; i < marks->size(); ++i) {
        if ((*marks)[i] != CHAIN_UNKNOWN) continue;
        walked.clear();
        int k = (int)i;
        for (; k >= 0 && (*marks)[(size_t)k] == CHAIN_UNKNOWN; k = parentOf(k)) {
            (*marks)[(size_t)k] = CHAIN_WALKING;
            walked.push_back(k);
        }
        end(walked, k, k >= 0 && (*marks)[(size_t)k] == CHAIN_WALKING);
    }
}

// MarkAnswering's settled marks: the object answers the event (it or an
// ancestor holds it), or it does not (no object either).
enum AnswerMark : u8 { MARK_ANSWERS = CHAIN_SETTLED, MARK_ANSWERS_NOT };

// For every object: whether it or an ancestor holds (type, sub). The objects
// that hold it answer first; then each other object is walked once, the
// answer of an ancestor serving all below it, and a chain that comes back
// onto itself holds only what its members hold (nothing).
void MarkAnswering(const Family& f, int type, int sub, std::vector<u8>* marks)
{
    size_t count = f.objects.size();
    marks->assign(count, MARK_ANSWERS_NOT);
    for (size_t i = 0; i < count; ++i) {
        const CObject* o = f.objects[i];
        if (o != nullptr) (*marks)[i] = o->GetEvent(type, sub) != nullptr ? (u8)MARK_ANSWERS : (u8)CHAIN_UNKNOWN;
    }
    WalkChainsOnce(
        marks, [&](int k) { return f.parent[(size_t)k]; },
        [&](const std::vector<int>& walked, int at, bool loop) {
            // A loop: nothing on it holds the event.
            u8 answer = at >= 0 && !loop ? (*marks)[(size_t)at] : (u8)MARK_ANSWERS_NOT;
            for (int k : walked) (*marks)[(size_t)k] = answer;
        });
}

void SetList(int type, int sub, const std::vector<int>& items)
{
    ObjectEventList& list = g_Object.eventLists[type][sub];
    int n = (int)items.size();
    if (n > list.capacity) {
        auto* grown = (int*)MEM_REALLOC(list.items, (size_t)n * sizeof(int));
        if (grown != nullptr) {
            list.items = grown;
            list.capacity = n;
        }
    }
    if (n > list.capacity) n = list.capacity;
    if (n > 0) std::memcpy(list.items, items.data(), (size_t)n * sizeof(int));
    g_Object.eventCounts[type][sub] = n;
}

// Sub-events 0..lastSub of the type: the objects that answer each, ascending.
void BuildType(const Family& f, int type, int lastSub)
{
    for (int s = 0; s < EVENT_LIST_SUBS; ++s) g_Object.eventCounts[type][s] = 0;
    // Only sub-events some object holds itself have answering objects.
    std::vector<bool> held((size_t)lastSub + 1, false);
    for (const CObject* o : f.objects) {
        if (o == nullptr) continue;
        int n = o->events[type].count <= lastSub ? o->events[type].count : lastSub + 1;
        for (int s = 0; s < n; ++s)
            if (!held[(size_t)s] && o->GetEvent(type, s) != nullptr) held[(size_t)s] = true;
    }
    std::vector<u8> marks;
    std::vector<int> items;
    for (int s = 0; s <= lastSub; ++s) {
        if (!held[(size_t)s]) continue;
        MarkAnswering(f, type, s, &marks);
        items.clear();
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i] == MARK_ANSWERS) items.push_back((int)i);
        SetList(type, s, items);
    }
}

// What each object answers a collision with: sets[setOf[i]] holds, ascending,
// every object j that object i answers (setOf -1: none). Objects may share
// a set.
struct AnswerSets {
    std::vector<std::vector<int>> sets;
    std::vector<int> setOf;

    bool Answers(int i, int j) const
    {
        int s = setOf[(size_t)i];
        return s >= 0 && std::binary_search(sets[(size_t)s].begin(), sets[(size_t)s].end(), j);
    }
    // Object i answers set (ascending, not empty) alone.
    void Give(int i, std::vector<int> set)
    {
        setOf[(size_t)i] = (int)sets.size();
        sets.push_back(std::move(set));
    }
    // below's set grows by above's (below's own set is its alone).
    void Join(int below, int above)
    {
        int a = setOf[(size_t)below], b = setOf[(size_t)above];
        if (b < 0 || a == b) return;
        if (a < 0) {
            setOf[(size_t)below] = b;
            return;
        }
        std::vector<int> both;
        std::set_union(sets[(size_t)a].begin(), sets[(size_t)a].end(), sets[(size_t)b].begin(), sets[(size_t)b].end(),
                       std::back_inserter(both));
        sets[(size_t)a] = std::move(both);
    }
    // Every member of a loop answers what any member does.
    void ShareAmong(std::vector<int>::const_iterator first, std::vector<int>::const_iterator last)
    {
        std::vector<int> all;
        for (auto m = first; m != last; ++m) {
            int own = setOf[(size_t)*m];
            if (own >= 0) all.insert(all.end(), sets[(size_t)own].begin(), sets[(size_t)own].end());
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        int shared = -1;
        if (!all.empty()) {
            shared = (int)sets.size();
            sets.push_back(std::move(all));
        }
        for (auto m = first; m != last; ++m) setOf[(size_t)*m] = shared;
    }
};

// Each object's children, ascending.
std::vector<std::vector<int>> ChildrenOf(const Family& f)
{
    int count = (int)f.objects.size();
    std::vector<std::vector<int>> children((size_t)count);
    for (int c = 0; c < count; ++c) {
        int p = f.parent[(size_t)c];
        if (f.objects[(size_t)c] != nullptr && p >= 0) children[(size_t)p].push_back(c);
    }
    return children;
}

// Each object's own handlers: the objects they name, with their
// descendants, as one sorted set.
AnswerSets OwnSets(const Family& f)
{
    int count = (int)f.objects.size();
    std::vector<std::vector<int>> children = ChildrenOf(f);
    AnswerSets a;
    a.setOf.assign((size_t)count, -1);
    // seen[k] == i: k is in i's set already.
    std::vector<int> seen((size_t)count, -1);
    std::vector<int> stack;
    for (int i = 0; i < count; ++i) {
        const CObject* o = f.objects[(size_t)i];
        if (o == nullptr) continue;
        std::vector<int> own;
        auto take = [&](int k) {
            if (seen[(size_t)k] == i) return;
            seen[(size_t)k] = i;
            own.push_back(k);
            stack.push_back(k);
        };
        for (int s = 0; s < o->events[EVENT_COLLISION].count && s < count; ++s) {
            if (o->GetEvent(EVENT_COLLISION, s) == nullptr) continue;
            take(s);
            while (!stack.empty()) {
                int k = stack.back();
                stack.pop_back();
                for (int c : children[(size_t)k]) take(c);
            }
        }
        if (own.empty()) continue;
        std::sort(own.begin(), own.end());
        a.Give(i, std::move(own));
    }
    return a;
}

// The sets joined down the parent chains, each object once, ancestors first
// (a chain that loops shares the union of its members).
void JoinDownChains(const Family& f, AnswerSets* a)
{
    // Settled: the object's set joined with its ancestors' (no object: none
    // to join).
    enum JoinMark : u8 { MARK_JOINED = CHAIN_SETTLED };
    std::vector<u8> marks(f.objects.size(), CHAIN_UNKNOWN);
    for (size_t i = 0; i < marks.size(); ++i)
        if (f.objects[i] == nullptr) marks[i] = MARK_JOINED;
    WalkChainsOnce(
        &marks, [&](int k) { return f.parent[(size_t)k]; },
        [&](const std::vector<int>& walked, int at, bool loop) {
            // top: the highest object of the walk whose set is whole.
            size_t top = walked.size() - 1;
            if (loop) {
                top = (size_t)(std::find(walked.begin(), walked.end(), at) - walked.begin());
                a->ShareAmong(walked.begin() + (long)top, walked.end());
            } else if (at >= 0) {
                a->Join(walked[top], at);
            }
            for (size_t m = top; m > 0; --m) a->Join(walked[m - 1], walked[m]);
            for (int w : walked) marks[(size_t)w] = MARK_JOINED;
        });
}

// Room for total pairs, as much of it as can be had.
void ReservePairs(size_t total)
{
    if (total <= (size_t)g_Object.pairCapacity) return;
    size_t fits = (size_t)INT32_MAX / sizeof(CollisionPair);
    size_t want = total < fits ? total : fits;
    auto* grown = (CollisionPair*)MEM_REALLOC(g_Object.pairs, want * sizeof(CollisionPair));
    if (grown != nullptr) {
        g_Object.pairs = grown;
        g_Object.pairCapacity = (int)want;
    }
}

// The pairs as the lookup of every (i, j) gives them: i, then j ascending,
// an unordered pair once, led by the lower object when that one answers too.
void ListPairs(const Family& f, const AnswerSets& a)
{
    int count = (int)f.objects.size();
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        int s = a.setOf[(size_t)i];
        if (s >= 0 && f.objects[(size_t)i] != nullptr) total += a.sets[(size_t)s].size();
    }
    ReservePairs(total);
    for (int i = 0; i < count; ++i) {
        CObject* oi = f.objects[(size_t)i];
        if (oi == nullptr || a.setOf[(size_t)i] < 0) continue;
        for (int j : a.sets[(size_t)a.setOf[(size_t)i]]) {
            if (j < i && a.Answers(j, i)) continue;  // listed with j
            if (g_Object.pairCount == g_Object.pairCapacity) return;
            g_Object.pairs[g_Object.pairCount++] = {i, j, oi, f.objects[(size_t)j]};
        }
    }
}

// The collision pairs. Object i answers a collision with object j when i or
// an ancestor holds a handler for j or for an ancestor of j: j lies in the
// union, over the handlers of i's chain, of the handler's object and its
// descendants. Each object's own handlers give one sorted set, a child
// without handlers shares its parent's set.
void BuildCollisionPairs(const Family& f)
{
    g_Object.pairCount = 0;
    AnswerSets a = OwnSets(f);
    JoinDownChains(f, &a);
    ListPairs(f, a);
}

// Whether a parent chain of the table comes back onto itself. Each object
// is walked once: a walk stops at an object an earlier walk passed.
bool ParentsLoop()
{
    bool loops = false;
    // Settled: the object's chain looked at (no object: no chain).
    enum LoopMark : u8 { MARK_CHECKED = CHAIN_SETTLED };
    std::vector<u8> marks((size_t)g_Object.objectCount, CHAIN_UNKNOWN);
    for (size_t i = 0; i < marks.size(); ++i)
        if (Object_Data((int)i) == nullptr) marks[i] = MARK_CHECKED;
    WalkChainsOnce(
        &marks,
        [](int k) {
            const CObject* p = Object_Data(k)->parent;
            return p != nullptr ? p->index : -1;
        },
        [&](const std::vector<int>& walked, int, bool loop) {
            if (loop) loops = true;
            for (int w : walked) marks[(size_t)w] = MARK_CHECKED;
        });
    return loops;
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
    MEM_FREE(g_Object.slots);
    g_Object.slots = nullptr;
    g_Object.slotCapacity = 0;
    g_Object.objectCount = 0;
    delete g_Object.nameIndex;
    g_Object.nameIndex = nullptr;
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
    if (g_Object.nameIndex == nullptr) {
        g_Object.nameIndex = new ObjectNameIndex;
        g_Object.nameIndexStale = true;
    }
    auto& byName = g_Object.nameIndex->byName;
    if (g_Object.nameIndexStale) {
        byName.clear();
        g_Object.objects.ForEach([&](int key, CObject* o) {
            if (o->name != nullptr) byName.emplace(o->name, key);
        });
        g_Object.nameIndexStale = false;
    }
    auto it = byName.find(name);
    return it != byName.end() ? it->second : -1;
}

bool Object_Insert(CObject* object)
{
    if (object == nullptr || object->index < 0 || Object_Data(object->index) != nullptr) return false;
    int index = object->index;
    if (index >= g_Object.slotCapacity) {
        // Doubled, up to the most a block may hold.
        constexpr int kMost = INT32_MAX / (int)sizeof(CObject*);
        if (index >= kMost) return false;
        int grown = g_Object.slotCapacity < kMost / 2 ? 2 * g_Object.slotCapacity : kMost;
        if (grown <= index) grown = index + 1;
        auto* slots = (CObject**)MEM_REALLOC(g_Object.slots, (size_t)grown * sizeof(CObject*));
        if (slots == nullptr) return false;
        g_Object.slots = slots;
        g_Object.slotCapacity = grown;
    }
    if (!g_Object.objects.Insert(index, object)) return false;
    g_Object.slots[index] = object;
    Object_NamesChanged();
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
    g_Object.slots[index] = nullptr;
    Object_NamesChanged();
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
    // A parent chain that comes back onto itself would never end.
    return !ParentsLoop();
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
    Family f = TakeFamily();
    BuildType(f, EVENT_CREATE, EVENT_SUB_NONE);
    BuildType(f, EVENT_DESTROY, EVENT_SUB_NONE);
    BuildType(f, EVENT_ALARM, INSTANCE_ALARM_COUNT);
    BuildType(f, EVENT_STEP, kLastStep);
    for (int s = 0; s < EVENT_LIST_SUBS; ++s) g_Object.eventCounts[EVENT_COLLISION][s] = 0;
    BuildType(f, EVENT_KEYBOARD, kLastWide);
    BuildType(f, EVENT_MOUSE, kLastWide);
    BuildType(f, EVENT_OTHER, kLastWide);
    BuildType(f, EVENT_DRAW, DRAW_NORMAL);
    BuildType(f, EVENT_KEYPRESS, kLastWide);
    BuildType(f, EVENT_KEYRELEASE, kLastWide);
    BuildCollisionPairs(f);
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
