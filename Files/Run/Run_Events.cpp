/*
 * Raises the per-step events of the current room on the instances that answer them: step, alarms,
 * keys, mouse buttons, wheel, enter and leave, room and view boundaries, collisions, timeline
 * moments, and motion with its end-of-path event. Most stages find their instances through each
 * object's event list for the type and sub-event, and walk that object's own instance list. Each
 * stage first takes a stamp from the event-pass counter. An instance with a greater creation stamp
 * was made during the stage and is passed over until a later stage. Mouse enter and leave take two
 * passes: one records the inside state and its change in mouseOver, and the next reads those bits.
 */
#include "Run/Run_Events.h"

#include <cmath>

#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// The stage's stamp: the counter's value, which then moves on, so instances
// made during the stage carry a greater stamp.
u64 TakeStamp()
{
    return Object_NextEventPass();
}

bool Walkable(const CInstance* inst, u64 stamp)
{
    // Unusable instances, and those created after the stamp was taken, are skipped.
    return inst->IsUsable() && inst->creationStamp <= stamp;
}

// f(instance) for the own instances of every object answering (type, sub),
// by the walk rule.
template <typename F>
void ForEachHandlerInstance(int type, int sub, u64 stamp, F f)
{
    // Events may rebuild the lists (object_set_parent): they are read again
    // for each object.
    for (int k = 0; k < Object_EventListCount(type, sub); ++k) {
        // The count and list are read again for each k, so a list that shrinks during an event
        // ends the loop instead of being read past its end.
        CObject* o = Object_Data(Object_EventList(type, sub)[k]);
        if (o == nullptr) continue;
        for (ObjectInstanceNode* node = o->instances.head; node != nullptr;) {
            // Taken before the event runs, so the walk goes on if the event unlinks this node.
            ObjectInstanceNode* next = node->next;
            CInstance* inst = node->instance;
            if (Walkable(inst, stamp)) f(inst);
            node = next;
        }
    }
}

// Common dispatch: the event on every handler instance, itself as other.
void Dispatch(int type, int sub)
{
    ForEachHandlerInstance(type, sub, TakeStamp(),
                           [type, sub](CInstance* inst) { PerformEventOnInstance(inst, inst, type, sub); });
}

// ---- Mouse ----------------------------------------------------------------------------

struct MousePoint {
    float x, y;
};

// The event on the handler instances under the mouse.
void DispatchUnder(int sub, MousePoint m)
{
    ForEachHandlerInstance(EVENT_MOUSE, sub, TakeStamp(), [sub, m](CInstance* inst) {
        // This is a precise test of the mouse point against the instance's shape; instances
        // elsewhere get nothing.
        if (inst->Collision_Point(m.x, m.y, true)) PerformEventOnInstance(inst, inst, EVENT_MOUSE, sub);
    });
}

// Mouse-over bits: 0-1 the last test (1 inside, 2 outside), 2-3 the change.
void TestMouseOver(int sub, u64 stamp, MousePoint m)
{
    int n = Object_EventListCount(EVENT_MOUSE, sub);
    const int* list = Object_EventList(EVENT_MOUSE, sub);
    for (int k = 0; k < n; ++k) {
        CObject* o = Object_Data(list[k]);
        if (o == nullptr) continue;
        for (ObjectInstanceNode* node = o->instances.head; node != nullptr; node = node->next) {
            CInstance* inst = node->instance;
            // A stamp not below this pass's stamp means the instance was already tested in this
            // pass or was made after it began.
            if (!inst->IsUsable() || inst->creationStamp >= stamp) continue;
            inst->creationStamp = stamp;  // tested once though listed twice
            int now = inst->Collision_Point(m.x, m.y, true) ? 1 : 2;
            int old = inst->mouseOver & 3;
            // Example: last test 2 (outside), now 1 gives 1 ^ 2 = 3, shifted to 12, so mouseOver
            // is 13. Then 13 & 5 == 5 raises enter, and 13 & 10 == 8 raises no leave. Staying
            // inside gives 1, which raises neither.
            inst->mouseOver = now | ((now ^ old) << 2);
        }
    }
}

void DispatchMouseOver(int sub, int mask)
{
    ForEachHandlerInstance(EVENT_MOUSE, sub, TakeStamp(), [sub, mask](CInstance* inst) {
        if ((inst->mouseOver & mask) == mask) PerformEventOnInstance(inst, inst, EVENT_MOUSE, sub);
    });
}

// ---- Boundaries -------------------------------------------------------------------------

bool HasShape(const CInstance* inst)
{
    // With neither a sprite nor a mask there is no box, and the boundary tests use the x, y point
    // instead.
    return Sprite_Exists(inst->spriteIndex) || Sprite_Exists(inst->maskIndex);
}

struct Rect {
    float left, top, right, bottom;
};

bool PointOutside(const CInstance* inst, const Rect& r)
{
    return inst->x < r.left || inst->x > r.right || inst->y < r.top || inst->y > r.bottom;
}

// The box meets the rectangle (edges included).
bool BoxTouches(const CInstance* inst, const Rect& r)
{
    return (float)inst->bboxRight >= r.left && (float)inst->bboxLeft <= r.right && (float)inst->bboxBottom >= r.top &&
           (float)inst->bboxTop <= r.bottom;
}

bool BoxInside(const CInstance* inst, const Rect& r)
{
    return (float)inst->bboxLeft >= r.left && (float)inst->bboxRight <= r.right && (float)inst->bboxTop >= r.top &&
           (float)inst->bboxBottom <= r.bottom;
}

// Raises (Other, sub) on the handler instances for which test says so.
template <typename Test>
void DispatchOtherIf(int sub, Test test)
{
    ForEachHandlerInstance(EVENT_OTHER, sub, TakeStamp(), [sub, test](CInstance* inst) {
        // The box is refreshed before the test so it matches the current position.
        if (HasShape(inst)) inst->UpdateBoundingBox();
        if (test(inst)) PerformEventOnInstance(inst, inst, EVENT_OTHER, sub);
    });
}

Rect ViewRect(const RoomView& v)
{
    // Each edge is rounded to a whole pixel. Example: a view at 10, 20 of 320 by 240 gives 10, 20,
    // 330, 260.
    return {(float)std::lrint(v.viewX), (float)std::lrint(v.viewY), (float)std::lrint(v.viewX + v.viewW),
            (float)std::lrint(v.viewY + v.viewH)};
}

// ---- Collisions -------------------------------------------------------------------------

void MoveBack(CInstance* inst)
{
    // The path position is restored as well, so the instance also undoes its last path step.
    inst->SetPosition(inst->xprevious, inst->yprevious);
    inst->pathPosition = inst->pathPositionPrevious;
}

void Collide(CInstance* i, CInstance* j)
{
    // If either instance is solid, both go back to their previous positions before either event
    // runs.
    if (i->solid || j->solid) {
        MoveBack(i);
        MoveBack(j);
    }
    // Each side's event runs with the other instance as other, keyed by the other's object index.
    PerformEventOnInstance(i, j, EVENT_COLLISION, j->objectIndex);
    PerformEventOnInstance(j, i, EVENT_COLLISION, i->objectIndex);
    // Solid is read again because the events may have changed it. Both instances then redo their
    // path and speed move, and if they still overlap they are put back again.
    if (i->solid || j->solid) {
        i->StepPath();
        j->StepPath();
        i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        j->SetPosition(j->x + j->hspeed, j->y + j->vspeed);
        if (i->Collision_Instance(j, true)) {
            MoveBack(i);
            MoveBack(j);
        }
    }
}

// ---- Timelines ----------------------------------------------------------------------------

void RunTimeline(CInstance* inst, const CTimeLine* t)
{
    int index = inst->timelineIndex;
    float p = inst->timelinePosition, s = inst->timelineSpeed;
    if (s >= 0) {
        // At speed 0 the moments passed when code moved the position run.
        int first = t->FindFirstAtOrAfter(s > 0 ? p : inst->timelinePrevious);
        int end = t->FindFirstAtOrAfter((double)(p + s));
        for (int m = first; m < end; ++m) Event_PerformTimeline(inst, inst, index, m);
    } else {
        int end = t->FindFirstAtOrAfter((double)(p + s));
        for (int m = t->FindLastAtOrBefore(p); m > end; --m) Event_PerformTimeline(inst, inst, index, m);
    }
    // The position only advances if no moment set it, so a moment that moves the position keeps
    // its value.
    if (inst->timelinePosition == p) inst->timelinePosition = p + s;
    // The speed-0 case reads this on the next step.
    inst->timelinePrevious = p;
    // The moments may have changed the timeline: look it up again.
    const CTimeLine* now = TimeLine_Data(inst->timelineIndex);
    // Wrapping needs looping and at least one moment; without it the position can pass the last
    // moment.
    if (now == nullptr || now->GetCount() == 0 || !inst->timelineLoop) return;
    float last = (float)now->GetTime(now->GetCount() - 1);
    // Going forward past the last moment's time wraps to 0, and going backward below 0 wraps to
    // that time.
    if (s >= 0 && inst->timelinePosition > last) inst->timelinePosition = 0;
    if (s < 0 && inst->timelinePosition < 0) inst->timelinePosition = last;
}

}  // namespace

void HandleStep(int sub)
{
    Dispatch(EVENT_STEP, sub);
}

void HandleAlarms()
{
    // One stamp serves all alarm indices, so an instance made by any alarm event waits for a later
    // stage.
    u64 stamp = TakeStamp();
    for (int a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
        ForEachHandlerInstance(EVENT_ALARM, a, stamp, [a](CInstance* inst) {
            // Example: an alarm of 3 becomes 2, 1, then 0 and fires on the third call, then drops
            // to -1 and stays there. An alarm that code sets to 0 only drops to -1, without
            // firing.
            if (inst->alarms[a] >= 0) --inst->alarms[a];
            if (inst->alarms[a] == 0) PerformEventOnInstance(inst, inst, EVENT_ALARM, a);
        });
    }
}

void HandleKeyboard()
{
    bool held = false, pressed = false, released = false;
    for (int k = KEY_EVENT_FIRST_CODE; k <= KEY_EVENT_LAST_CODE; ++k) {
        // A key pressed this step also counts as held, so its keyboard event runs on the press
        // step.
        if (IO_Key_Down(k) || IO_Key_Pressed(k)) {
            Dispatch(EVENT_KEYBOARD, k);
            held = true;
        }
        if (IO_Key_Pressed(k)) {
            Dispatch(EVENT_KEYPRESS, k);
            pressed = true;
        }
        if (IO_Key_Released(k)) {
            Dispatch(EVENT_KEYRELEASE, k);
            released = true;
        }
    }
    // Each of the three event types gets exactly one of Any or None every step.
    Dispatch(EVENT_KEYBOARD, held ? KEY_EVENT_ANY : KEY_EVENT_NONE);
    Dispatch(EVENT_KEYPRESS, pressed ? KEY_EVENT_ANY : KEY_EVENT_NONE);
    Dispatch(EVENT_KEYRELEASE, released ? KEY_EVENT_ANY : KEY_EVENT_NONE);
}

void HandleMouse()
{
    // The point is read once, so every test this step uses the same point.
    MousePoint m{(float)GR_Window_DeviceMouseX(kIOMouseDevice), (float)GR_Window_DeviceMouseY(kIOMouseDevice)};
    bool active = false;
    // Buttons run from kIOButtonLeft to kIOButtons inclusive. Each sub-event is its left-button
    // base plus the button's offset from kIOButtonLeft.
    for (int b = kIOButtonLeft; b <= kIOButtons; ++b) {
        if (!IO_Button_Down(b, kIOMouseDevice) && !IO_Button_Pressed(b, kIOMouseDevice)) continue;
        DispatchUnder(MOUSE_LEFT_BUTTON + b - kIOButtonLeft, m);
        Dispatch(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_BUTTON + b - kIOButtonLeft);
        active = true;
    }
    // The no-button event, for instances under the mouse, runs only when no button is held or
    // pressed.
    if (!active) DispatchUnder(MOUSE_NO_BUTTON, m);
    for (int b = kIOButtonLeft; b <= kIOButtons; ++b) {
        if (!IO_Button_Pressed(b, kIOMouseDevice)) continue;
        DispatchUnder(MOUSE_LEFT_PRESS + b - kIOButtonLeft, m);
        // The global press event fires once per pressed button, so two buttons pressed together
        // raise it twice.
        Dispatch(EVENT_MOUSE, MOUSE_GLOBAL_PRESS);
        Dispatch(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_PRESS + b - kIOButtonLeft);
    }
    for (int b = kIOButtonLeft; b <= kIOButtons; ++b) {
        if (!IO_Button_Released(b, kIOMouseDevice)) continue;
        DispatchUnder(MOUSE_LEFT_RELEASE + b - kIOButtonLeft, m);
        Dispatch(EVENT_MOUSE, MOUSE_GLOBAL_RELEASE);
        Dispatch(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_RELEASE + b - kIOButtonLeft);
    }
    // Both tests share this stamp, so an instance whose object answers both enter and leave is
    // tested once. A second test would overwrite its change bits.
    u64 stamp = TakeStamp();
    TestMouseOver(MOUSE_ENTER, stamp, m);
    TestMouseOver(MOUSE_LEAVE, stamp, m);
    DispatchMouseOver(MOUSE_ENTER, 5);   // inside now, changed
    DispatchMouseOver(MOUSE_LEAVE, 10);  // outside now, changed
    if (IO_WheelUp(kIOMouseDevice)) Dispatch(EVENT_MOUSE, MOUSE_WHEEL_UP);
    if (IO_WheelDown(kIOMouseDevice)) Dispatch(EVENT_MOUSE, MOUSE_WHEEL_DOWN);
}

void HandleBoundary()
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return;
    Rect bounds{0, 0, (float)room->width, (float)room->height};

    // Outside Room: once per exit.
    DispatchOtherIf(OTHER_OUTSIDE_ROOM, [bounds](CInstance* inst) {
        // Outside means the box misses the room entirely, or, with no shape, that the point lies
        // beyond an edge.
        bool outside = HasShape(inst) ? !BoxTouches(inst, bounds) : PointOutside(inst, bounds);
        bool raise = outside && !inst->outsideRoom;
        // This flag is updated on every test, so coming back in clears it and a later exit raises
        // the event again.
        inst->outsideRoom = outside;
        return raise;
    });
    // Intersect Boundary: every step while the box is not wholly inside.
    DispatchOtherIf(OTHER_INTERSECT_BOUNDARY, [bounds](CInstance* inst) {
        return HasShape(inst) ? !BoxInside(inst, bounds) : PointOutside(inst, bounds);
    });
    // View events run only when views are on, and only for visible views.
    if (!room->viewsEnabled) return;
    for (int v = 0; v < ROOM_VIEWS; ++v) {
        if (!room->views[v].visible) continue;
        Rect r = ViewRect(room->views[v]);
        // Unlike Outside Room, the view events keep no state and fire on every step while the test
        // holds.
        DispatchOtherIf(OTHER_OUTSIDE_VIEW0 + v, [r](CInstance* inst) {
            return HasShape(inst) ? !BoxTouches(inst, r) : PointOutside(inst, r);
        });
    }
    for (int v = 0; v < ROOM_VIEWS; ++v) {
        if (!room->views[v].visible) continue;
        Rect r = ViewRect(room->views[v]);
        DispatchOtherIf(OTHER_BOUNDARY_VIEW0 + v, [r](CInstance* inst) {
            return HasShape(inst) ? !BoxInside(inst, r) : PointOutside(inst, r);
        });
    }
}

void HandleCollisions()
{
    int n = Object_CollisionPairCount();
    const CollisionPair* pairs = Object_CollisionPairs();
    for (int k = 0; k < n; ++k) {
        CObject* a = Object_Data(pairs[k].first);
        CObject* b = Object_Data(pairs[k].second);
        // A missing object, or a first object with no instances, skips the pair.
        if (a == nullptr || b == nullptr || a->instances.head == nullptr) continue;
        // Each pair takes a fresh stamp, so instances created by one pair's events are tested by
        // later pairs.
        u64 stamp = TakeStamp();
        for (ObjectInstanceNode* ni = a->instances.head; ni != nullptr;) {
            ObjectInstanceNode* nextI = ni->next;
            CInstance* i = ni->instance;
            // The inner walk also ends once i stops being usable, for example when its collision
            // event destroys it.
            for (ObjectInstanceNode* nj = b->instances.head; nj != nullptr && Walkable(i, stamp);) {
                ObjectInstanceNode* nextJ = nj->next;
                CInstance* j = nj->instance;
                // j != i stops an instance from colliding with itself when both objects are the
                // same. In that case a couple can be met from each side.
                if (j != i && Walkable(j, stamp) && i->Collision_Instance(j, true)) Collide(i, j);
                nj = nextJ;
            }
            ni = nextI;
        }
    }
}

void HandleTimelines()
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return;
    u64 stamp = TakeStamp();
    for (CInstance* inst = room->activeHead; inst != nullptr;) {
        CInstance* next = inst->next;
        if (Walkable(inst, stamp) && inst->timelineRunning && inst->timelineIndex >= 0) {
            const CTimeLine* t = TimeLine_Data(inst->timelineIndex);
            if (t != nullptr && t->GetCount() > 0) RunTimeline(inst, t);
        }
        inst = next;
    }
}

bool UpdateMotion(bool anyPath)
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return false;
    if (room->physicsWorld != nullptr) {
        // The room speed is raised to at least 1 before it goes to the physics step. True means
        // the physics world moved the instances and the loop below is skipped.
        if (room->speed < 1) room->speed = 1;
        room->physicsWorld->Step(room->speed, anyPath);
        return true;
    }
    u64 stamp = TakeStamp();
    for (CInstance* inst = room->activeHead; inst != nullptr;) {
        CInstance* next = inst->next;
        // Friction, gravity and the path step apply to every instance in the list. Only the
        // end-of-path event is held back from instances made during the stage or deleted.
        inst->ApplyFrictionGravity();
        if (inst->StepPath() && inst->creationStamp <= stamp && !inst->deleted)
            PerformEventOnInstance(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        // The speed move comes last, so it uses the speeds that friction, gravity and the path
        // step left.
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
        inst = next;
    }
    // False means the instances were moved here rather than by a physics world.
    return false;
}
