// The instance commands under the game built-ins: collision and position
// searches, place tests, counting and finding, creating, changing and
// destroying instances, and activation. Every command works on the current
// room (g_Room.current) and returns at once; list moves wait for the step's
// deferred changes (Run_Main.h: ApplyDeferredChanges).
//
// Targets: -3 every instance of the active list in depth order; 0..99999 an
// object index, the instances of its inclusive list (its own and its
// descendants', creation order); 100000 and above an instance id. Any other
// value names nothing. An instance that is deleted or deactivated (not
// live) never matches; the first match in list order wins.
#pragma once

#include <vector>

#include "Base/Types.h"

class CInstance;

// ---- Searches (results null for none) ----
// The first instance whose shape test (CInstance::Collision_*) holds;
// notme skips self (an id naming self gives none).
CInstance* Command_CollisionPoint(CInstance* self, int target, bool precise, bool notme, float x, float y);
CInstance* Command_CollisionRectangle(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                      float x2, float y2);
// The ellipse inscribed in the rectangle (a circle is its bounding square).
CInstance* Command_CollisionEllipse(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                    float x2, float y2);
CInstance* Command_CollisionLine(CInstance* self, int target, bool precise, bool notme, float x1, float y1,
                                 float x2, float y2);

// Live instances: -3 of the active list; an id 1 or 0; an object index its
// inclusive list plus the instances changed into that object in this stage
// (still waiting in the object-change queue). Other values 0.
int Command_InstanceNumber(int target);
// The first instance whose precise point test holds at (x, y).
CInstance* Command_InstancePosition(float x, float y, int target);
bool Command_PositionMeeting(float x, float y, int target);
// The instance nearest to / furthest from (x, y), by its position, squared
// distances compared in single precision; -3 or an object index (ids give
// none). On equal distances the earlier instance of the active list wins.
CInstance* Command_InstanceNearest(float x, float y, int target);
CInstance* Command_InstanceFurthest(float x, float y, int target);

// ---- Place tests: self is moved to (x, y), tested precisely against each
// instance, and put back ----
// The first instance of target that self would meet.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target);
bool Command_PlaceMeeting(CInstance* self, float x, float y, int target);
// Self meets no instance / no solid instance of the active list.
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
// Command_PlaceEmpty when all, else Command_PlaceFree.
bool Command_PlaceFreeFor(CInstance* self, float x, float y, bool all);
// The Command_PlaceFreeFor tests made since the run's start (each one against
// every instance): what the long moves save.
u64 Command_PlaceTestCount();
// The boxes of the instances Command_PlaceFreeFor(self, ..., all) tests
// against, self not among them: a place where self's box meets none of them
// is free.
struct ObstacleBox {
    double left, top, right, bottom;
};
void Command_ObstacleBoxes(CInstance* self, bool all, std::vector<ObstacleBox>* boxes);

// ---- Instances ----
// A new instance of object at (x, y) (CRoom::AddInstance), its Create event
// run at once with itself as other, marked created. A missing object reports
// "Creating instance for non-existing object: " and the number (not fatal)
// and gives null; so does a missing room.
CInstance* Command_CreateInstance(float x, float y, int object);
// The same with speed and then direction set before the Create event.
CInstance* Command_CreateInstanceMoving(float x, float y, int object, float speed, float direction);
// instance_copy: a new instance of self's object at self's position with
// self's state (CInstance::CopyFrom) under its own new id, queued for the
// depth re-sort; its Create event runs when performEvent. Null without a
// room.
CInstance* Command_CopyInstance(CInstance* self, bool performEvent);
// Unless its Destroy event already ran: marked so, the event run, the
// instance marked deleted (removed by CRoom::RemoveMarked).
void Command_DestroyInstance(CInstance* self);
// A missing object reports "Asking to change into non-existing object: "
// and the number (not fatal); its own object changes nothing. Without
// events only the object changes (CInstance::ChangeObject); with them the
// Destroy event runs first (unless it already ran), then the change, then
// the Create event.
void Command_ChangeInstance(CInstance* self, int object, bool performEvents);
// Every instance of the active list whose precise point test holds at
// (x, y) is destroyed / changed as above (the instances are chosen before
// any event runs).
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(int object, bool performEvents, float x, float y);
// A missing sprite reports "Setting instance to non-existing sprite: " and
// the number (not fatal); else CInstance::SetSpriteIndex.
void Command_SetSprite(CInstance* self, int sprite);

// ---- Activation ----
// Deactivating sets the flag and activating clears it; either queues the
// instance once in g_Object.pendingActivations, and the step moves it between the
// room's lists after the stage. The bulk forms walk both lists of the room
// (so that changes earlier in the stage count) and act on live instances
// (deactivation) or deactivated, not deleted ones (activation).
void Instance_Deactivate(CInstance* inst);
void Instance_Activate(CInstance* inst);
// Every live instance; then self again when notme and self is not deleted.
void Command_DeactivateAll(CInstance* self, bool notme);
void Command_ActivateAll();
// -3 as the all forms; -1 / -2 self / other (deactivation without a test,
// activation unless deleted); an id that instance; an object index the
// instances of that object and its descendants.
void Command_DeactivateObject(CInstance* self, CInstance* other, int target);
void Command_ActivateObject(CInstance* self, CInstance* other, int target);
// The region (left, top, left + width, top + height): an instance with a
// sprite or a mask is inside unless its box lies wholly outside; one
// without by its position. inside chooses the instances inside (else
// outside). Deactivating with notme activates self again.
void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notme);
void Command_ActivateRegion(float left, float top, float width, float height, bool inside);

// instance_exists for an object index: a live instance of its inclusive
// list, or one of that object activated in this stage.
bool Instance_ExistsOfObject(int object);
// instance_find: the n-th (from 0) live instance of -3 or an object index;
// an id when n is 0 and it is live. Null otherwise.
CInstance* Instance_FindNth(int target, int n);
// distance_to_object: the distance between self's box and the nearest
// matching instance's box (-3, -2 other, an object index, an id; self and
// instances not live never count); 1000000 when none, and at most that.
double Instance_DistanceToObject(CInstance* self, CInstance* other, int target);
