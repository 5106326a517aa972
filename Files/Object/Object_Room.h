// A room as the object area sees it: the two instance lists, whether the room
// persists and its physics world. Rooms (CRoom, Room/Room_Class.h) sit above
// the object area and are CRoomInstances; the room being played is
// g_Object.room, which the room area reads and sets as g_Room.current.
//
// Active list: doubly linked through CInstance::next / prev, ascending by
// sorted depth; instances of equal depth keep their insertion order, so a
// later one lies nearer the tail (drawn first, behind). The deactivated list
// is unordered; instances join at the tail.
#pragma once

class CInstance;
class CPhysicsWorld;

class CRoomInstances {
public:
    // Depth insertion: after the last instance whose sorted depth is not
    // greater than the instance's depth; sorted depth := depth.
    void InsertActive(CInstance* instance);
    // Nothing for an instance not in the list.
    void UnlinkActive(CInstance* instance);
    void AppendDeactivated(CInstance* instance);
    void UnlinkDeactivated(CInstance* instance);

    CInstance* activeHead = nullptr;
    CInstance* activeTail = nullptr;
    int activeCount = 0;
    CInstance* deactivatedHead = nullptr;
    CInstance* deactivatedTail = nullptr;
    int deactivatedCount = 0;

    bool persistent = false;
    CPhysicsWorld* physicsWorld = nullptr;  // owned by the room
};
