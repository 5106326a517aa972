/*
 * Implements the instance commands and built-in queries over the current room: collision and
 * position searches, place tests, counting and finding, creating, copying, changing and
 * destroying, and activation. Most searches are thin lambdas over FirstMatch, which resolves a
 * target (all, an instance id or an object index) and returns the first usable instance passing a
 * test. Place tests move self only for the test through TrialPosition, which writes the old state
 * back when it leaves scope. Shared state is g_Room.current, the g_Object pending queues and
 * g_Run.placeTests. Activation only flips a flag and queues the instance; the room's lists are not
 * touched here.
 */
#include "Run/Command_Instance.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_State.h"

namespace {

// ---- Walking targets -------------------------------------------------------------

// The first live instance the target names, in its list's order, for which
// test holds; null when none.
template <typename Test>
CInstance* FirstMatch(int target, Test test)
{
    // Target all walks only the active list, so instances sitting in the deactivated list never
    // match this way; without a room there is nothing to walk.
    if (target == VMTARGET_ALL) {
        if (g_Room.current == nullptr) return nullptr;
        for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
            if (inst->IsUsable() && test(inst)) return inst;
        return nullptr;
    }
    // Ids are tested before object indexes because both are non-negative; only values at or above
    // INSTANCE_ID_BASE are looked up as ids.
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        return inst != nullptr && inst->IsUsable() && test(inst) ? inst : nullptr;
    }
    // Negative values other than all name nothing here, and Object_Data may still give null for an
    // index that has no object.
    CObject* o = target >= 0 ? Object_Data(target) : nullptr;
    if (o == nullptr) return nullptr;
    // Walks the object's descendants list in its own order, which is not necessarily the order of
    // the active list.
    for (ObjectInstanceNode* node = o->descendants.head; node != nullptr; node = node->next)
        if (node->instance->IsUsable() && test(node->instance)) return node->instance;
    return nullptr;
}

// The collision searches: notme skips self, and an id naming self gives
// none.
template <typename Test>
CInstance* CollisionSearch(CInstance* self, int target, bool notme, Test test)
{
    // Returns early when the id names self, without a lookup or a test.
    if (notme && target >= INSTANCE_ID_BASE && self != nullptr && self->id == target) return nullptr;
    // Wraps the caller's test so self is skipped only when notme; test is captured by reference
    // and used only during this call.
    return FirstMatch(target, [self, notme, &test](CInstance* inst) { return !(notme && inst == self) && test(inst); });
}

// f(instance) for every instance of both room lists, active first.
template <typename F>
void ForBothLists(F f)
{
    // f receives every instance, usable or not, so each caller does its own filtering.
    if (g_Room.current == nullptr) return;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) f(inst);
    for (CInstance* inst = g_Room.current->deactivatedHead; inst != nullptr; inst = inst->next) f(inst);
}

// The instance stands in the object's inclusive list (through the chain of
// its list nodes: its object's and its ancestors').
bool InFamilyList(const CInstance* inst, const CObject* o)
{
    // Follows the instance's own chain of list nodes through instanceNext and compares each node's
    // list with the object's descendants list by address.
    for (const ObjectInstanceNode* node = inst->listNodes; node != nullptr; node = node->instanceNext)
        if (node->list == &o->descendants) return true;
    return false;
}

bool IsOfObjectOrDescendant(const CInstance* inst, int object)
{
    // Matches the exact object or any object for which IsDescendantOf holds; an instance with a
    // null object is matched on its index alone.
    return inst->objectIndex == object || (inst->object != nullptr && inst->object->IsDescendantOf(object));
}

// ---- Place tests -----------------------------------------------------------------------

// Moves an instance for a test and puts it back exactly (position and box)
// when it goes out of scope.
class TrialPosition {
public:
    // Captures position, the four box edges, bboxDirty and preciseMask before SetPosition, so the
    // destructor can write back the exact earlier values instead of a recomputed box.
    TrialPosition(CInstance* inst, float x, float y)
        : m_inst(inst), m_x(inst->x), m_y(inst->y), m_left(inst->bboxLeft), m_top(inst->bboxTop),
          m_right(inst->bboxRight), m_bottom(inst->bboxBottom), m_dirty(inst->bboxDirty),
          m_precise(inst->preciseMask)
    {
        inst->SetPosition(x, y);
    }
    ~TrialPosition()
    {
        // Fields are restored directly rather than through SetPosition, so even a stale box still
        // flagged dirty comes back as it was.
        m_inst->x = m_x;
        m_inst->y = m_y;
        m_inst->bboxLeft = m_left;
        m_inst->bboxTop = m_top;
        m_inst->bboxRight = m_right;
        m_inst->bboxBottom = m_bottom;
        m_inst->bboxDirty = m_dirty;
        m_inst->preciseMask = m_precise;
    }
    // Copying is deleted so no two objects ever restore the same instance.
    TrialPosition(const TrialPosition&) = delete;
    TrialPosition& operator=(const TrialPosition&) = delete;

private:
    CInstance* m_inst;
    float m_x, m_y;
    int m_left, m_top, m_right, m_bottom;
    bool m_dirty, m_precise;
};

// ---- Bulk changes --------------------------------------------------------------------

// The instances a bulk change acts on, chosen before any event runs (32 in
// place, then doubling).
class InstanceScratch {
public:
    InstanceScratch() = default;
    // Only a heap buffer is freed; m_local is part of the object.
    ~InstanceScratch()
    {
        if (m_items != m_local) MEM_FREE(m_items);
    }
    InstanceScratch(const InstanceScratch&) = delete;
    InstanceScratch& operator=(const InstanceScratch&) = delete;

    void Add(CInstance* inst)
    {
        // Capacity doubles when full: 32, then 64, then 128.
        if (m_count == m_capacity) {
            int grown = m_capacity * 2;
            auto* p = (CInstance**)MEM_ALLOC_RAW((size_t)grown * sizeof(CInstance*));
            // On a failed allocation this instance is not added, and the items gathered so far
            // stay.
            if (p == nullptr) return;
            for (int i = 0; i < m_count; ++i) p[i] = m_items[i];
            if (m_items != m_local) MEM_FREE(m_items);
            m_items = p;
            m_capacity = grown;
        }
        m_items[m_count++] = inst;
    }
    int Count() const { return m_count; }
    CInstance* operator[](int i) const { return m_items[i]; }

private:
    CInstance* m_local[32];
    // Points at m_local until the first growth; the destructor relies on this comparison.
    CInstance** m_items = m_local;
    int m_count = 0;
    int m_capacity = 32;
};

// The instances of the active list whose precise point test holds at (x, y).
void CollectAtPoint(float x, float y, InstanceScratch* out)
{
    // Only the active list is walked, with the precise point test, so deactivated instances are
    // never hit.
    if (g_Room.current == nullptr) return;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
        if (inst->IsUsable() && inst->Collision_Point(x, y, true)) out->Add(inst);
}

void ReportWithNumber(const char* text, int number)
{
    // snprintf truncates a longer message to 95 characters plus the terminator.
    char message[96];
    std::snprintf(message, sizeof message, "%s%d", text, number);
    ReportRuntimeError(message, false);
}

// ---- Distances -----------------------------------------------------------------------------

constexpr double kFarAway = 1000000.0;

// Between two refreshed boxes, the squares summed as integers.
double BoxDistance(CInstance* a, CInstance* b)
{
    // Both boxes are refreshed before their edges are read.
    a->UpdateBoundingBox();
    b->UpdateBoundingBox();
    // s64 keeps differences and squares of int edges from overflowing. Example: a right edge 10
    // and b left edge 13 give dx 3; a bottom 16 and b top 20 give dy 4; the result is 5.
    // Overlapping spans leave 0 on that axis.
    s64 dx = 0, dy = 0;
    if (b->bboxLeft > a->bboxRight) dx = (s64)b->bboxLeft - a->bboxRight;
    else if (b->bboxRight < a->bboxLeft) dx = (s64)b->bboxRight - a->bboxLeft;
    if (b->bboxTop > a->bboxBottom) dy = (s64)b->bboxTop - a->bboxBottom;
    else if (b->bboxBottom < a->bboxTop) dy = (s64)b->bboxBottom - a->bboxTop;
    return std::sqrt((double)(dx * dx + dy * dy));
}

// Squared distance from (x, y) to the instance's position, in single
// precision.
float SquaredDistance(const CInstance* inst, float x, float y)
{
    // Single precision on purpose: the tie handling in Extreme compares these floats for exact
    // equality.
    float dx = inst->x - x, dy = inst->y - y;
    return dx * dx + dy * dy;
}

// Nearest (further false) or furthest instance. The list of the target
// decides first; when the best distance is shared, the earliest of those
// instances in the active list wins.
CInstance* Extreme(float x, float y, int target, bool further)
{
    // Ids give null here, as does a missing room.
    if (g_Room.current == nullptr || target >= INSTANCE_ID_BASE) return nullptr;
    CObject* o = nullptr;
    if (target != VMTARGET_ALL) {
        o = target >= 0 ? Object_Data(target) : nullptr;
        if (o == nullptr) return nullptr;
    }
    // For furthest, any distance (never negative) beats -1; for nearest, any finite one beats
    // FLT_MAX.
    float best = further ? -1.0f : FLT_MAX;
    CInstance* found = nullptr;
    bool tied = false;
    // A strictly better distance replaces the result and clears tied, so the first instance
    // reached at the best distance is kept; a later equal distance only sets tied.
    auto consider = [&](CInstance* inst) {
        if (!inst->IsUsable()) return;
        float d = SquaredDistance(inst, x, y);
        if (further ? d > best : d < best) {
            best = d;
            found = inst;
            tied = false;
        } else if (found != nullptr && d == best) {
            tied = true;
        }
    };
    if (o == nullptr) {
        for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) consider(inst);
        // For all, the walk order is already the active list's, so the kept instance is the
        // earliest at the best distance.
        return found;  // already in active-list order
    }
    // For an object, the descendants list order decides which instance is kept, and it can differ
    // from active order.
    for (ObjectInstanceNode* node = o->descendants.head; node != nullptr; node = node->next)
        consider(node->instance);
    if (!tied) return found;
    // On a tie, walks the active list for the earliest usable instance at exactly the best
    // distance that belongs to the object's list. Example: A and B both at squared distance 25,
    // descendants order B then A, active order A then B: the result is A.
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
        if (inst->IsUsable() && SquaredDistance(inst, x, y) == best && InFamilyList(inst, o)) return inst;
    return found;
}

// ---- Activation ------------------------------------------------------------------------------

struct Region {
    // Edges run from left to left + width and from top to top + height.
    float left, top, right, bottom;
};

bool InsideRegion(CInstance* inst, const Region& r)
{
    // With a sprite or a mask, the instance is inside unless its box lies wholly outside; touching
    // edges count. Example: region 0..100, box right edge exactly 0, so it is inside.
    if (Sprite_Exists(inst->spriteIndex) || Sprite_Exists(inst->maskIndex)) {
        inst->UpdateBoundingBox();
        return !((float)inst->bboxRight < r.left || (float)inst->bboxLeft > r.right ||
                 (float)inst->bboxBottom < r.top || (float)inst->bboxTop > r.bottom);
    }
    // Without a sprite or a mask, the position decides, with inclusive edges.
    return !(inst->x < r.left || inst->x > r.right || inst->y < r.top || inst->y > r.bottom);
}

bool Reactivatable(const CInstance* inst)
{
    // Deleted instances are never brought back, whatever their flag.
    return inst->deactivated && !inst->deleted;
}

}  // namespace

// ---- Searches -----------------------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, int target, bool precise, bool notme, float x, float y)
{
    // precise is passed straight to the instance's own test; every shape search below follows the
    // same pattern.
    return CollisionSearch(self, target, notme,
                           [=](CInstance* inst) { return inst->Collision_Point(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                      float x2, float y2)
{
    return CollisionSearch(self, target, notme,
                           [=](CInstance* inst) { return inst->Collision_Rectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                    float x2, float y2)
{
    return CollisionSearch(self, target, notme,
                           [=](CInstance* inst) { return inst->Collision_Ellipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                 float x2, float y2)
{
    return CollisionSearch(self, target, notme,
                           [=](CInstance* inst) { return inst->Collision_Line(x1, y1, x2, y2, precise); });
}

int Command_InstanceNumber(int target)
{
    int n = 0;
    // Counts usable instances of the active list only.
    if (target == VMTARGET_ALL) {
        if (g_Room.current == nullptr) return 0;
        for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
            if (inst->IsUsable()) ++n;
        return n;
    }
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        return inst != nullptr && inst->IsUsable() ? 1 : 0;
    }
    // Negative values other than all count nothing.
    if (target < 0) return 0;
    if (CObject* o = Object_Data(target)) {
        for (ObjectInstanceNode* node = o->descendants.head; node != nullptr; node = node->next)
            if (node->instance->IsUsable()) ++n;
    }
    // Instances changed into the object in this stage still stand in their
    // old object's lists; those lists may already be the object's own
    // (a child changed into its parent), which were counted above.
    for (int i = 0; i < g_Object.pendingObjectChanges.count; ++i) {
        CInstance* inst = g_Object.pendingObjectChanges.items[i];
        if (inst->objectIndex != target || !inst->IsUsable()) continue;
        const CObject* old = inst->previousObject;
        // Skips an instance whose old object is the target or one of its descendants: it still
        // stands in the target's list and was counted above. Example: child C changed into its
        // parent P is counted once.
        if (old != nullptr && (old->index == target || old->IsDescendantOf(target))) continue;
        ++n;
    }
    return n;
}

CInstance* Command_InstancePosition(float x, float y, int target)
{
    // Always the precise test, with no self to exclude.
    return FirstMatch(target, [x, y](CInstance* inst) { return inst->Collision_Point(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int target)
{
    return Command_InstancePosition(x, y, target) != nullptr;
}

CInstance* Command_InstanceNearest(float x, float y, int target)
{
    return Extreme(x, y, target, false);
}

CInstance* Command_InstanceFurthest(float x, float y, int target)
{
    return Extreme(x, y, target, true);
}

// ---- Place tests ------------------------------------------------------------------------------------

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target)
{
    // Without self there is nothing to place.
    if (self == nullptr) return nullptr;
    // trial lives until the return, so FirstMatch tests self at (x, y), and self is put back
    // afterwards.
    TrialPosition trial(self, x, y);
    return FirstMatch(target, [self](CInstance* inst) { return self->Collision_Instance(inst, true); });
}

bool Command_PlaceMeeting(CInstance* self, float x, float y, int target)
{
    return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceFreeFor(CInstance* self, float x, float y, bool all)
{
    if (self == nullptr || g_Room.current == nullptr) return true;
    // Counts one place test per call, however many instances it compares.
    ++g_Run.placeTests;
    TrialPosition trial(self, x, y);
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) {
        // all tests every usable instance, otherwise only solid ones.
        if (!inst->IsUsable() || (!all && !inst->solid)) continue;
        // The first meeting ends the test; trial still restores self on the way out.
        if (self->Collision_Instance(inst, true)) return false;
    }
    return true;
}

u64 Command_PlaceTestCount()
{
    return g_Run.placeTests;
}

void Command_ObstacleBoxes(CInstance* self, bool all, std::vector<ObstacleBox>* boxes)
{
    // Cleared first so the vector holds only this call's boxes.
    boxes->clear();
    if (self == nullptr || g_Room.current == nullptr) return;
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) {
        // Self is left out, as are unusable instances and, unless all, non-solid ones.
        if (inst == self || !inst->IsUsable() || (!all && !inst->solid)) continue;
        // Each box is refreshed before its edges are copied.
        inst->UpdateBoundingBox();
        boxes->push_back({(double)inst->bboxLeft, (double)inst->bboxTop, (double)inst->bboxRight,
                          (double)inst->bboxBottom});
    }
}

bool Command_PlaceEmpty(CInstance* self, float x, float y)
{
    return Command_PlaceFreeFor(self, x, y, true);
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    return Command_PlaceFreeFor(self, x, y, false);
}

// ---- Instances -----------------------------------------------------------------------------------------

namespace {

// The new instance before its Create event; null (reported) as above.
CInstance* AddForCreate(float x, float y, int object)
{
    // A missing object is reported with its number and gives null before the room is touched.
    if (!Object_Exists(object)) {
        ReportWithNumber("Creating instance for non-existing object: ", object);
        return nullptr;
    }
    // A missing room gives null without a report.
    if (g_Room.current == nullptr) return nullptr;
    return g_Room.current->AddInstance(object, x, y);
}

void RunCreate(CInstance* inst)
{
    // The new instance is both self and other of its Create event.
    PerformEventOnInstance(inst, inst, EVENT_CREATE, EVENT_SUB_NONE);
    // created is set only after the event returns.
    inst->created = true;
}

}  // namespace

CInstance* Command_CreateInstance(float x, float y, int object)
{
    CInstance* inst = AddForCreate(x, y, object);
    if (inst != nullptr) RunCreate(inst);
    return inst;
}

CInstance* Command_CreateInstanceMoving(float x, float y, int object, float speed, float direction)
{
    CInstance* inst = AddForCreate(x, y, object);
    if (inst == nullptr) return nullptr;
    // Speed and then direction are set before the Create event, so the event sees both.
    inst->SetSpeed(speed);
    inst->SetDirection(direction);
    RunCreate(inst);
    return inst;
}

CInstance* Command_CopyInstance(CInstance* self, bool performEvent)
{
    if (self == nullptr || g_Room.current == nullptr) return nullptr;
    CInstance* inst = g_Room.current->AddInstance(self->objectIndex, self->x, self->y);
    // The new id is saved because CopyFrom with true copies self's state over it; it is written
    // back right after.
    int id = inst->id;
    inst->CopyFrom(self, true);
    inst->id = id;
    // AddOnce queues the copy for the depth re-sort at most once.
    g_Object.pendingDepthChanges.AddOnce(inst);
    if (performEvent) {
        PerformEventOnInstance(inst, inst, EVENT_CREATE, EVENT_SUB_NONE);
        inst->created = true;
    }
    return inst;
}

void Command_DestroyInstance(CInstance* self)
{
    // The destroyRun guard makes any further call return at once, including one made from inside
    // the Destroy event.
    if (self == nullptr || self->destroyRun) return;
    // Set before the event so a destroy requested by the event itself does nothing.
    self->destroyRun = true;
    PerformEventOnInstance(self, self, EVENT_DESTROY, EVENT_SUB_NONE);
    // deleted is set only after the event; taking the instance out of the lists happens elsewhere.
    self->deleted = true;
}

void Command_ChangeInstance(CInstance* self, int object, bool performEvents)
{
    if (!Object_Exists(object)) {
        ReportWithNumber("Asking to change into non-existing object: ", object);
        return;
    }
    // The object check comes first, so a missing object is reported even when self is null.
    if (self == nullptr || object == self->objectIndex) return;
    if (!performEvents) {
        self->ChangeObject(object);
        return;
    }
    // The Destroy event is skipped if it already ran; this path sets neither destroyRun nor
    // deleted.
    if (!self->destroyRun) PerformEventOnInstance(self, self, EVENT_DESTROY, EVENT_SUB_NONE);
    self->ChangeObject(object);
    PerformEventOnInstance(self, self, EVENT_CREATE, EVENT_SUB_NONE);
}

void Command_PositionDestroy(float x, float y)
{
    // Hits are collected before any event runs, so instances created or moved by those events are
    // not visited.
    InstanceScratch hit;
    CollectAtPoint(x, y, &hit);
    for (int i = 0; i < hit.Count(); ++i) Command_DestroyInstance(hit[i]);
}

void Command_PositionChange(int object, bool performEvents, float x, float y)
{
    if (!Object_Exists(object)) {
        ReportWithNumber("Asking to change into non-existing object: ", object);
        return;
    }
    InstanceScratch hit;
    CollectAtPoint(x, y, &hit);
    for (int i = 0; i < hit.Count(); ++i)
        if (!hit[i]->deleted) Command_ChangeInstance(hit[i], object, performEvents);
}

void Command_SetSprite(CInstance* self, int sprite)
{
    // A missing sprite is reported even when self is null.
    if (!Sprite_Exists(sprite)) {
        ReportWithNumber("Setting instance to non-existing sprite: ", sprite);
        return;
    }
    if (self != nullptr) self->SetSpriteIndex(sprite);
}

// ---- Activation ---------------------------------------------------------------------------------------

void Instance_Deactivate(CInstance* inst)
{
    // Only the flag and the queue change; the step moves the instance between lists after the
    // stage.
    inst->deactivated = true;
    // AddOnce keeps an instance deactivated and reactivated in one stage queued once; its flag at
    // apply time decides.
    g_Object.pendingActivations.AddOnce(inst);
}

void Instance_Activate(CInstance* inst)
{
    inst->deactivated = false;
    g_Object.pendingActivations.AddOnce(inst);
}

void Command_DeactivateAll(CInstance* self, bool notme)
{
    ForBothLists([](CInstance* inst) {
        if (inst->IsUsable()) Instance_Deactivate(inst);
    });
    // With notme, self is reactivated after the walk unless deleted; it stays queued, with its
    // flag cleared.
    if (notme && self != nullptr && !self->deleted) Instance_Activate(self);
}

void Command_ActivateAll()
{
    ForBothLists([](CInstance* inst) {
        // Only deactivated instances that are not deleted are activated.
        if (Reactivatable(inst)) Instance_Activate(inst);
    });
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int target)
{
    if (target == VMTARGET_ALL) {
        // Treated as deactivate-all with notme false.
        Command_DeactivateAll(self, false);
    } else if (target == VMTARGET_SELF || target == VMTARGET_OTHER) {
        // -1 and -2 pick self or other; deactivation applies no usability test to them.
        CInstance* inst = target == VMTARGET_SELF ? self : other;
        if (inst != nullptr) Instance_Deactivate(inst);
    } else if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        if (inst != nullptr && inst->IsUsable()) Instance_Deactivate(inst);
    } else if (target >= 0 && Object_Exists(target)) {
        ForBothLists([target](CInstance* inst) {
            if (inst->IsUsable() && IsOfObjectOrDescendant(inst, target)) Instance_Deactivate(inst);
        });
    }
}

void Command_ActivateObject(CInstance* self, CInstance* other, int target)
{
    if (target == VMTARGET_ALL) {
        Command_ActivateAll();
    } else if (target == VMTARGET_SELF || target == VMTARGET_OTHER) {
        CInstance* inst = target == VMTARGET_SELF ? self : other;
        // Self or other are activated unless deleted, without checking that they are deactivated.
        if (inst != nullptr && !inst->deleted) Instance_Activate(inst);
    } else if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        // An id is activated only when deactivated and not deleted.
        if (inst != nullptr && Reactivatable(inst)) Instance_Activate(inst);
    } else if (target >= 0 && Object_Exists(target)) {
        ForBothLists([target](CInstance* inst) {
            if (Reactivatable(inst) && IsOfObjectOrDescendant(inst, target)) Instance_Activate(inst);
        });
    }
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notme)
{
    Region r{left, top, left + width, top + height};
    ForBothLists([&r, inside](CInstance* inst) {
        // inside false picks the instances outside the region instead.
        if (inst->IsUsable() && InsideRegion(inst, r) == inside) Instance_Deactivate(inst);
    });
    // Self is reactivated only if it is now deactivated and not deleted.
    if (notme && self != nullptr && Reactivatable(self)) Instance_Activate(self);
}

void Command_ActivateRegion(float left, float top, float width, float height, bool inside)
{
    Region r{left, top, left + width, top + height};
    ForBothLists([&r, inside](CInstance* inst) {
        if (Reactivatable(inst) && InsideRegion(inst, r) == inside) Instance_Activate(inst);
    });
}

// ---- Queries of the built-ins -------------------------------------------------------------------------------

bool Instance_ExistsOfObject(int object)
{
    // Any usable instance from FirstMatch is enough; the always-true test just finds the first
    // one.
    if (FirstMatch(object, [](CInstance*) { return true; }) != nullptr) return true;
    // Instances activated in this stage are also checked, but by their exact object index, not by
    // descendants.
    for (int i = 0; i < g_Object.pendingActivations.count; ++i) {
        const CInstance* inst = g_Object.pendingActivations.items[i];
        if (inst->IsUsable() && inst->objectIndex == object) return true;
    }
    return false;
}

CInstance* Instance_FindNth(int target, int n)
{
    // An id answers only for n 0.
    if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        return n == 0 && inst != nullptr && inst->IsUsable() ? inst : nullptr;
    }
    // Negative n and negative targets other than all give none.
    if ((target != VMTARGET_ALL && target < 0) || n < 0) return nullptr;
    int seen = 0;
    // The counter increases only for usable instances, because the test runs after IsUsable.
    // Example: n 2 returns the third usable instance.
    return FirstMatch(target, [&seen, n](CInstance*) { return seen++ == n; });
}

double Instance_DistanceToObject(CInstance* self, CInstance* other, int target)
{
    // Without self the result is the far-away value.
    if (self == nullptr) return kFarAway;
    double best = kFarAway;
    auto consider = [&](CInstance* inst) {
        // Self and unusable instances never count.
        if (inst == self || !inst->IsUsable()) return;
        double d = BoxDistance(self, inst);
        // best starts at kFarAway, so the result never exceeds 1000000.
        if (d < best) best = d;
    };
    // All walks the active list only.
    if (target == VMTARGET_ALL) {
        if (g_Room.current != nullptr)
            for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) consider(inst);
    } else if (target == VMTARGET_OTHER) {
        if (other != nullptr) consider(other);
    } else if (target >= INSTANCE_ID_BASE) {
        if (CInstance* inst = Instance_Find(target)) consider(inst);
    } else if (target >= 0) {
        if (CObject* o = Object_Data(target))
            for (ObjectInstanceNode* node = o->descendants.head; node != nullptr; node = node->next)
                consider(node->instance);
    }
    return best;
}
