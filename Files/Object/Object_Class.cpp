/*
 * Keeps the per-object instance lists, the object's defaults and event handlers, and the lookup of
 * a handler through the parent chain. Each list node comes from one of the instance's two embedded
 * nodes when one is free, else from the memory manager. Every node sits both in a list and on its
 * instance's listNodes chain. Event lookup and IsDescendantOf walk parentIndex through
 * Object_Data, while AddInstance walks the linked parent pointers. Each walk stops after
 * Object_Count()+1 steps, so a cycle of parents cannot loop forever.
 */
#include "Object/Object_Class.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"

// ---- Instance lists ------------------------------------------------------------

namespace {

// A node is embedded when its address falls within the instance's two ownNodes entries.
bool InsideItsInstance(const ObjectInstanceNode* node)
{
    const ObjectInstanceNode* own = node->instance->ownNodes;
    return node >= own && node < own + 2;
}

void FreeNode(ObjectInstanceNode* node)
{
    // An embedded node is freed by clearing its list, which lets Append pick it again. Any other
    // node goes back to the memory manager.
    if (InsideItsInstance(node)) node->list = nullptr;
    else MEM_FREE(node);
}

}  // namespace

void ObjectInstanceList::Append(CInstance* instance)
{
    ObjectInstanceNode* node = nullptr;
    // A free embedded node (list null) is used first, so an instance in at most two lists needs no
    // allocation.
    for (ObjectInstanceNode& own : instance->ownNodes)
        if (own.list == nullptr) {
            node = &own;
            break;
        }
    if (node == nullptr) node = (ObjectInstanceNode*)MEM_ALLOC_RAW(sizeof(ObjectInstanceNode));
    // When allocation fails, the instance is left out of this list and count does not change.
    if (node == nullptr) return;
    node->next = nullptr;
    node->prev = tail;
    node->instance = instance;
    node->list = this;
    // The node is pushed on the front of the instance's chain, so that chain runs newest first.
    node->instanceNext = instance->listNodes;
    instance->listNodes = node;
    if (tail != nullptr) tail->next = node;
    else head = node;
    tail = node;
    ++count;
}

void ObjectInstanceList::Unlink(ObjectInstanceNode* node)
{
    if (node->prev != nullptr) node->prev->next = node->next;
    else head = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    else tail = node->prev;
    --count;
    // The node is not taken off its instance's chain here. That must be done before this call,
    // since FreeNode may release the node's memory.
    FreeNode(node);
}

void ObjectInstanceList::FreeAll()
{
    for (ObjectInstanceNode* node = head; node != nullptr;) {
        ObjectInstanceNode* next = node->next;
        // A pointer-to-pointer walk removes the node even when it heads the chain, with no special
        // case.
        for (ObjectInstanceNode** p = &node->instance->listNodes; *p != nullptr; p = &(*p)->instanceNext) {
            if (*p == node) {
                *p = node->instanceNext;
                break;
            }
        }
        FreeNode(node);
        node = next;
    }
    head = tail = nullptr;
    count = 0;
}

// ---- CObject -------------------------------------------------------------------

CObject::CObject(int objectIndex) : index(objectIndex)
{
    // The member initializers leave the name null, points null and every slot empty, so this first
    // Clear has nothing to delete.
    Clear();
    index = objectIndex;
}

CObject::~CObject()
{
    Clear();
}

void CObject::Clear()
{
    flags = OBJECT_VISIBLE;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
    parent = nullptr;
    MEM_FREE(name);
    name = nullptr;
    Object_NamesChanged();
    // The points come from the system allocator, so they go back through std::free rather than
    // MEM_FREE.
    std::free(physics.points);
    physics = ObjectPhysics{};
    for (ObjectEventSlot& slot : events) {
        // Deleting a CEvent also deletes its compiled code, through its destructor.
        for (int i = 0; i < slot.count; ++i) delete slot.events[i];
        MEM_FREE(slot.events);
        slot = ObjectEventSlot{};
    }
    // Only nodes are freed: the instances live on, and their chains lose these nodes.
    instances.FreeAll();
    descendants.FreeAll();
}

void CObject::SetName(const char* text)
{
    MEM_FREE(name);
    name = text != nullptr && text[0] != 0 ? MEM_STRDUP(text) : nullptr;
    Object_NamesChanged();
}

bool CObject::EnsureEventSlot(int type, int subEvent)
{
    ObjectEventSlot& slot = events[type];
    if (subEvent < slot.count) return true;
    // Type must lie in 0..EVENT_TYPE_COUNT-1 and subEvent must not be negative, and neither is
    // checked here. Example: count 3, subEvent 5 grows the array to 6 entries and sets entries 3
    // to 5 to null.
    auto* grown = (CEvent**)MEM_REALLOC(slot.events, (size_t)(subEvent + 1) * sizeof(CEvent*));
    // On failure the slot keeps its old array and count.
    if (grown == nullptr) return false;
    for (int i = slot.count; i <= subEvent; ++i) grown[i] = nullptr;
    slot.events = grown;
    slot.count = subEvent + 1;
    return true;
}

bool CObject::CompileEvents()
{
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        const ObjectEventSlot& slot = events[type];
        for (int sub = 0; sub < slot.count; ++sub) {
            if (slot.events[sub] == nullptr) continue;
            Code_SetEvent(type, sub);
            // Compilation stops at the first failure, so later events stay uncompiled.
            if (!CEvent_Compile(slot.events[sub])) return false;
        }
    }
    return true;
}

namespace {

// The object's own handler, arguments already checked.
inline CEvent* OwnEvent(const CObject* o, int type, int subEvent)
{
    const ObjectEventSlot& slot = o->events[type];
    if (subEvent >= slot.count) return nullptr;
    CEvent* e = slot.events[subEvent];
    // An event without code counts as absent, so the lookup goes on to the parent.
    return e != nullptr && e->Present() ? e : nullptr;
}

// Step 1 of the lookup: the object, then its parents by index.
CEvent* ChainEvent(const CObject* o, int type, int subEvent, int* handlerIndex)
{
    for (int guard = Object_Count() + 1; o != nullptr && guard > 0; --guard) {
        CEvent* e = OwnEvent(o, type, subEvent);
        if (e != nullptr) {
            if (handlerIndex != nullptr) *handlerIndex = o->index;
            return e;
        }
        // A parentIndex that names no object makes Object_Data give null, which ends the walk.
        if (o->parentIndex < 0) break;
        o = Object_Data(o->parentIndex);
    }
    return nullptr;
}

bool ValidEventArguments(int type, int subEvent)
{
    if (type >= 0 && type < EVENT_TYPE_COUNT && subEvent >= 0) return true;
    ReportRuntimeError("Invalid event argument", true);
    return false;
}

}  // namespace

CEvent* CObject::GetEvent(int type, int subEvent) const
{
    if (!ValidEventArguments(type, subEvent)) return nullptr;
    return OwnEvent(this, type, subEvent);
}

CEvent* CObject::GetEventRecursive(int type, int subEvent, int* handlerIndex) const
{
    // This is set before the argument check, so callers get this object's index even when nothing
    // is found.
    if (handlerIndex != nullptr) *handlerIndex = index;
    if (!ValidEventArguments(type, subEvent)) return nullptr;
    CEvent* e = ChainEvent(this, type, subEvent, handlerIndex);
    if (e != nullptr || type != EVENT_COLLISION) return e;
    // A collision handler written for an ancestor of the other object.
    const CObject* other = Object_Data(subEvent);
    if (other == nullptr) return nullptr;
    // Example: B's parent is C and C's parent is P. Failing a handler for B, it tries this
    // object's chain for C, then for P.
    const CObject* a = other->parentIndex >= 0 ? Object_Data(other->parentIndex) : nullptr;
    for (int guard = Object_Count() + 1; a != nullptr && guard > 0; --guard) {
        e = ChainEvent(this, type, a->index, handlerIndex);
        if (e != nullptr) return e;
        a = a->parentIndex >= 0 ? Object_Data(a->parentIndex) : nullptr;
    }
    return nullptr;
}

bool CObject::HasEvent(int type, int subEvent) const
{
    // Bad arguments give false silently, with no error report.
    if (type < 0 || type >= EVENT_TYPE_COUNT || subEvent < 0) return false;
    return ChainEvent(this, type, subEvent, nullptr) != nullptr;
}

bool CObject::IsDescendantOf(int ancestor) const
{
    int p = parentIndex;
    for (int guard = Object_Count() + 1; p >= 0 && guard > 0; --guard) {
        const CObject* o = Object_Data(p);
        // A broken link in the chain counts as not descended.
        if (o == nullptr) return false;
        if (p == ancestor) return true;
        p = o->parentIndex;
    }
    return false;
}

void CObject::AddInstance(CInstance* instance)
{
    // Only membership of this object's own list is checked for duplicates.
    for (ObjectInstanceNode* n = instance->listNodes; n != nullptr; n = n->instanceNext)
        if (n->list == &instances) return;  // already in
    instances.Append(instance);
    int guard = Object_Count() + 1;
    // Follows parent pointers, so parents must already be linked, or only this object's
    // descendants list gets the instance.
    for (CObject* o = this; o != nullptr && guard > 0; o = o->parent, --guard) o->descendants.Append(instance);
}

void CObject::RemoveInstance(CInstance* instance)
{
    // Every node of an instance lies in the lists of its object's family.
    instance->LeaveObjectLists();
}
