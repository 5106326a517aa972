// CObject: a class of instances: default flags, sprite, depth, mask and
// parent, the physics properties, the code of its events (12 event types,
// each an array of CEvent by sub-event number) and its two instance lists.
//
// Instance lists are intrusive doubly linked lists of nodes (ObjectInstanceNode,
// Object_State.h): an instance's first two inside it, any more made by the
// memory manager. Each node also names its list and links to the next node of
// the same instance, so an instance reaches all of its nodes (its object's own
// list and the descendants lists of the object and its ancestors) without a
// search: CInstance::listNodes heads that chain.
#pragma once

#include "Base/Types.h"
#include "Object/Events.h"
#include "Object/Object_State.h"

class CEvent;
class CInstance;

// Object flags.
constexpr u32 OBJECT_SOLID = 1;
constexpr u32 OBJECT_VISIBLE = 2;
constexpr u32 OBJECT_PERSISTENT = 4;


struct ObjectInstanceList {
    ObjectInstanceNode* head = nullptr;
    ObjectInstanceNode* tail = nullptr;
    int count = 0;

    // Appends a node for the instance and chains it to the instance.
    void Append(CInstance* instance);
    // Unlinks and frees the node (its instance chain is the caller's; a node
    // inside its instance is only marked free).
    void Unlink(ObjectInstanceNode* node);
    // Frees every node, taking each out of its instance's chain.
    void FreeAll();
};

// The collision shape kinds of an object's physics properties.
enum ObjectPhysicsShape : int {
    OBJECT_SHAPE_CIRCLE = 0,  // points: the centre, then (radius, any)
    OBJECT_SHAPE_BOX = 1,     // points: the polygon's corners
    OBJECT_SHAPE_CUSTOM = 2,  // points: the polygon's corners
};

// Physics properties of the object's instances' bodies.
struct ObjectPhysics {
    bool uses = false;
    bool sensor = false;
    int shape = OBJECT_SHAPE_CIRCLE;
    int group = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    int pointCount = 0;
    float* points = nullptr;  // pointCount (x, y) pairs, from the system allocator
};

// The handlers of one event type, by sub-event number; null: none.
struct ObjectEventSlot {
    int count = 0;
    CEvent** events = nullptr;
};

class CObject {
public:
    explicit CObject(int index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Restores the defaults, forgets the parent, frees the name, deletes the
    // events and frees the list nodes (not the instances).
    void Clear();
    // A null or empty text leaves no name.
    void SetName(const char* text);
    // Fills the object from its OBJT record at offset record of the loaded
    // game file, the layout chosen by the header's format version (Object_Main.h);
    // sub-events stay below max(objectSlots, 256). False when the record
    // lies outside the file or is malformed.
    bool Load(u32 record, int objectSlots);

    // Compiles every event (the event context names each in turn); false at
    // the first failure.
    bool CompileEvents();

    // The handler of (type, sub-event) held by this object; null when it has
    // none or the event has no code. A type outside 0..11 or a negative
    // sub-event reports "Invalid event argument" (fatal) and gives null.
    CEvent* GetEvent(int type, int subEvent) const;
    // The handler found through the parents (and, for collisions, the other
    // object's ancestors); handlerIndex, when given, receives the index of
    // the object that holds it (this object's when none).
    CEvent* GetEventRecursive(int type, int subEvent, int* handlerIndex = nullptr) const;
    // The object or an ancestor has the event (no collision fallback, no
    // argument check).
    bool HasEvent(int type, int subEvent) const;
    // The ancestor index occurs in the parent chain (not the object itself).
    bool IsDescendantOf(int ancestor) const;

    // Joins / leaves the own list and the descendants lists of the object
    // and its ancestors.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);

    // The event slot's entry for sub-event (grown to hold it); false when no
    // memory is left.
    bool EnsureEventSlot(int type, int subEvent);

    bool IsSolid() const { return (flags & OBJECT_SOLID) != 0; }
    bool IsVisible() const { return (flags & OBJECT_VISIBLE) != 0; }
    bool IsPersistent() const { return (flags & OBJECT_PERSISTENT) != 0; }
    void SetFlag(u32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    u32 flags = OBJECT_VISIBLE;
    int spriteIndex = -1;
    int depth = 0;
    int parentIndex = -1;
    int maskIndex = -1;
    char* name = nullptr;  // managed text or null
    int index;
    ObjectPhysics physics;
    CObject* parent = nullptr;  // linked by Object_LinkParents
    ObjectEventSlot events[EVENT_TYPE_COUNT];
    ObjectInstanceList instances;    // its own live instances
    ObjectInstanceList descendants;  // its own and its descendants' instances
};
