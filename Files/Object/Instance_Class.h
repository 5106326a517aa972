// CInstance: one live instance of an object in a room, the table from
// instance id to instance, and the queues of deferred changes that the step
// applies after each stage.
//
// An instance belongs to its room (one of the room's two lists, linked through
// next / prev) and, while active, to the instance lists of its object and of
// the object's ancestors (Object_Class.h). Every live instance of the room
// being played is in the instance id map. Creating, removing and re-sorting
// instances in a room is CRoom's (Room_Class.h); the lists themselves are
// CRoomInstances (Object_Room.h).
//
// Numbers keep the widths the game relies on: positions, motion, image and
// path and timeline values are single precision; the bounding box is whole
// pixels, inclusive.
#pragma once

#include <cstddef>

#include "Base/Types.h"
#include "Code/VariableList.h"
#include "Object/Object_State.h"

class CCode;
class CObject;
class CRoomInstances;
class CSkeletonInstance;
class CPhysicsObject;
class IBuffer;
struct ObjectInstanceNode;

constexpr int INSTANCE_ID_BASE = 100000;  // ids and object indices part here

class CInstance {
public:
    // A detached instance with the defaults (no object, position 0, 0) and
    // its own empty variable list.
    CInstance();
    // CInstance::Create: the defaults at (x, y), then SetObject(objectIndex,
    // addToLists).
    CInstance(int id, int objectIndex, bool addToLists, float x, float y);
    // CInstance::Destroy.
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Instances made with new come from the instances' own storage
    // (Instance_Class.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    // ---- Fields (read by the interpreter, the step and the built-ins) ----
    CVariableList* variables = nullptr;  // ownVariables; null once destroyed
    bool bboxDirty = true;
    bool visible = true;
    bool solid = false;
    bool persistent = false;
    bool deleted = false;      // marked for removal by CRoom::RemoveMarked
    bool deactivated = false;
    bool destroyRun = false;   // its Destroy event has run
    bool skipCreate = false;   // the next room start skips its Create event
    bool created = false;      // its Create event has run
    u64 creationStamp = 0;     // g_Object.eventPassCounter when it was made
    int id = 0;
    int objectIndex = 0;
    CObject* object = nullptr;         // not owned; null for a missing object
    CPhysicsObject* physicsBody = nullptr;   // owned
    CSkeletonInstance* skeleton = nullptr;   // owned
    int spriteIndex = -1;
    float imageIndex = 0, imageSpeed = 1, imageXScale = 1, imageYScale = 1, imageAngle = 0, imageAlpha = 1;
    u32 imageBlend = 0xFFFFFF;
    int maskIndex = -1;
    bool preciseMask = false;
    float x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0, friction = 0, gravityDirection = 270, gravity = 0, hspeed = 0, vspeed = 0;
    int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int alarms[INSTANCE_ALARM_COUNT];
    int pathIndex = -1;
    float pathPosition = 0, pathPositionPrevious = 0, pathSpeed = 0, pathScale = 1, pathOrientation = 0;
    int pathEndAction = 0;
    float pathOriginX = 0, pathOriginY = 0;
    int timelineIndex = -1;
    float timelinePosition = 0, timelinePrevious = 0, timelineSpeed = 1;
    bool timelineRunning = false, timelineLoop = false;
    bool outsideRoom = false;
    CCode* creationCode = nullptr;      // its creation code in the room, not owned
    CObject* previousObject = nullptr;  // before a pending object change
    int mouseOver = 2;
    CInstance* next = nullptr;  // links of the room list it is in
    CInstance* prev = nullptr;
    float depth = 0;
    float sortedDepth = 0;      // the depth it was last inserted under
    ObjectInstanceNode* listNodes = nullptr;  // its nodes in object lists
    // The nodes of its first two lists (its object's and the object's
    // descendants), so that most instances make none.
    ObjectInstanceNode ownNodes[2] = {};
    u8 queued = 0;  // bits of the deferred-change queues it is in

    // Neither marked deleted nor deactivated.
    bool IsUsable() const { return !deleted && !deactivated; }

    // ---- Object and sprite ----
    // Leaves the previous object's lists; stores the index (-1 is stored as
    // 0); a missing object leaves the instance without one and its fields as
    // they were; else joins its lists when addToLists is set and takes its
    // mask, depth, solid, visible, persistent and sprite.
    void SetObject(int index, bool addToLists);
    // Joins the lists of the object its index names (looked up again, so a
    // deleted object is never reached): a kept room's instances when the
    // room is entered again.
    void RejoinObjectLists();
    // Leaves every object instance list it is in.
    void LeaveObjectLists();
    // instance_change: queued once in g_Object.pendingObjectChanges; the new object
    // gives mask, depth, flags and sprite; the depth change is queued; the
    // physics body is made again for the current room.
    void ChangeObject(int index);
    // The queued change: leaves the previous object's lists, joins the new
    // one's and, unless deactivated, moves to its depth in the current room.
    void ApplyObjectChange();
    // instance_copy and the persistent carry-over: copies source's state
    // (id included) except the creation stamp, physics body, previous
    // object, mouse-over state, list links and sorted depth.
    void CopyFrom(const CInstance* source, bool addToLists);

    void SetSpriteIndex(int sprite);
    CSkeletonInstance* GetSkeleton();
    int GetImageNumber();
    void SetMaskIndex(int mask);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    // The depth setter: queues a depth re-sort once when the depth changes.
    void SetDepth(float value);

    // ---- Position and motion ----
    void SetPosition(float nx, float ny);
    void SetDirection(float d);
    void SetSpeed(float s);
    void SetHspeed(float h);
    void SetVspeed(float v);
    void UpdateSpeedDirection();
    void AddMotion(float d, float s);
    void ApplyFrictionGravity();

    // ---- Alarms, path ----
    int GetAlarm(int n) const { return (unsigned)n < INSTANCE_ALARM_COUNT ? alarms[n] : -1; }
    void SetAlarm(int n, int value)
    {
        if ((unsigned)n < INSTANCE_ALARM_COUNT) alarms[n] = value;
    }
    void SetPathPosition(float f);
    void SetPathPositionPrevious(float f);
    void SetPathSpeed(float s) { pathSpeed = s; }
    // Starts following path (Instance_Path.cpp): a negative index only
    // stores it; a missing path, one without length or a negative scale
    // leaves index -1. A negative speed starts at the end. Relative anchors
    // the path's start at the current position; absolute moves the
    // instance onto the path and anchors at the path's start.
    void StartPath(int path, bool relative, int endAction, float speed, float scale, float orientation);
    // Advances along the path by the path speed (times the point's speed
    // factor over the scale) and places the instance there, with speed 0 and
    // the direction of the step. True when the step passed an end of the path
    // with a nonzero speed (the end action has acted).
    bool StepPath();

    // ---- Collision tests (Instance_Collision.cpp) ----
    // Does the instance's shape touch a point, a rectangle, the ellipse
    // inscribed in a rectangle, a segment, another instance's shape? The
    // bounding box decides first (a point touches for left <= x < right + 1);
    // with precise, a collision sprite with per-pixel masks (or the
    // skeleton) has the last word. Corners may come in any order. A deleted
    // instance never collides, nor does an instance with itself.
    bool Collision_Point(float px, float py, bool precise);
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool precise);

    // ---- Bounding box and physics ----
    // Recomputes the box from the collision sprite (the mask, else the
    // sprite); clears the dirty flag.
    void Compute_BoundingBox();
    // The box, recomputed first when dirty.
    void UpdateBoundingBox()
    {
        if (bboxDirty) Compute_BoundingBox();
    }
    // A body in the room's world when the object uses physics, the sprite
    // exists and the room has a world.
    void CreatePhysicsBody(CRoomInstances* room);
    // Room start: the old body leaves the world; a new one is made.
    void RefreshPhysicsBody(CRoomInstances* room);
    // Deletes the body (with its joints, in the world that holds it).
    void DeletePhysicsBody();

    // ---- Saved games ----
    // The game-save record (a dirty box is recomputed first). False when the
    // buffer has no room.
    bool Serialise(IBuffer* buffer);
    // Reads the record; the object is set (joining its lists when
    // addToLists and not deactivated), everything else stored as read.
    // False when the buffer runs out.
    bool Deserialise(IBuffer* buffer, bool addToLists);

    // CInstance::Destroy: leaves the object lists; deletes the physics body,
    // the variables and the skeleton instance. Safe to call twice.
    void Destroy();

private:
    CVariableList ownVariables;

    void TakeObjectDefaults();
    // The skeleton's box becomes the instance's when it gives one; else a
    // dirty box is recomputed. The skeleton, or null without one.
    CSkeletonInstance* RefreshCollisionBox();
    // The shape's extent touches the box (steps shared by the shape tests).
    bool BoxTouches(float minX, float minY, float maxX, float maxY) const
    {
        return minX < (float)bboxRight + 1 && maxX >= (float)bboxLeft && minY < (float)bboxBottom + 1 &&
               maxY >= (float)bboxTop;
    }
    static bool Collision_Skeleton(CInstance* a, CInstance* b, bool precise);
};

// ---- The instance id map (g_Object.idMap, Object_State.h) ------------------
inline CInstance* Instance_Find(int id)
{
    return g_Object.idMap.Find(id);
}
// Process exit: deletes every instance still in the map and empties it.
void InstanceIdMap_DeleteAll();

// ---- Deferred changes (the queues of g_Object) ------------------------------
inline bool InstanceQueue::Contains(const CInstance* inst) const
{
    return (inst->queued & bit) != 0;
}

// Snaps a speed component or direction to the nearest whole number when it
// lies within 0.0001 of it.
float Motion_Snap(double value);
