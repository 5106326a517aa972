// Events: CEvent (the code of one event or timeline moment), the event
// context, dispatch to instances with its nesting limit and the rule for a
// pending room change, and the display names of events and keys.
// The event numbering is in Object/Events.h.
#pragma once

#include "Base/Types.h"
#include "Object/Events.h"

class CCode;
class CInstance;

// The code of one event. text points at the source text inside the game data
// (an empty text for compiled code); null: the event has no code, and counts
// as absent.
class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool Present() const { return text != nullptr; }

    CCode* code = nullptr;  // owned
    const char* text = nullptr;
};

// code and text null (an event loaded again drops its old code).
void CEvent_Init(CEvent* event);
// Binds the event to the event entry at entryOffset in the loaded game file:
// {sub-event, a word not read, offset of the first action record}; the action
// record (16 words) gives the compiled code entry (word 8) or the source text
// (word 15; 0: no code). False when the entry or record lies outside the
// file.
bool CEvent_Load(CEvent* event, u32 entryOffset);
// Compiles source code under "Object.%s.%s.%d" (the current object's name,
// Event_ShortName of the current event, the action number); true at once for
// compiled code or no code. A failure reports "COMPILATION ERROR in code
// action\n%s" as a fatal runtime error and gives false.
bool CEvent_Compile(CEvent* event);
// The same under a given name (timeline moments).
bool CEvent_CompileAs(CEvent* event, const char* name);
// Runs the event's code for self and other, each event starting with the
// actions' relative flag off.
void CEvent_Execute(CEvent* event, CInstance* self, CInstance* other);

// The actions' relative flag and the dispatch nesting are in g_Object
// (Object_State.h); the 33rd nested PerformEvent fails.
constexpr int EVENT_NESTING_LIMIT = 32;

// The handler of (type, sub-event) for an object, through its parents (and,
// for collisions, the other object's ancestors); *handlerIndex receives the
// index of the object that holds it (objectIndex when none).
CEvent* Event_FindHandler(int objectIndex, int type, int subEvent, int* handlerIndex);

// Runs the handler for instance with other. While a room change is pending
// only Create and Destroy run, and only for a persistent instance or in a
// persistent room.
void PerformEvent(CInstance* instance, CInstance* other, int objectIndex, int type, int subEvent);
// The same without the pending-room rule (networking and asynchronous
// events).
void PerformEventForObject(CInstance* self, CInstance* other, int objectIndex, int type, int subEvent);
// PerformEvent with the instance's own object; nothing for null.
void PerformEventOnInstance(CInstance* instance, CInstance* other, int type, int subEvent);
// Every usable instance of the current room's active list, in list order,
// with itself as other; nothing while a room change is pending or without a
// room. An instance may remove itself.
void PerformEventAll(int type, int subEvent);
// The asynchronous Other event sub on every live instance of the objects
// that answer it (their own instance lists, in list order; instances made
// meanwhile wait), each with itself as other, through PerformEventForObject.
// The asynchronous stage's dispatch (AsyncEvent_SetDispatch).
void Event_PerformAsync(int sub);

// Display names: a constant text or a shared buffer the next call
// overwrites.
const char* Event_Name(int type, int subEvent);
const char* Event_ShortName(int type, int subEvent);
const char* Key_Name(int key);
const char* Event_MouseName(int subEvent);
const char* Event_OtherName(int subEvent);
