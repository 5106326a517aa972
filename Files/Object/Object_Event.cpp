/*
 * Loads each event's code from the game file, compiles it under a built name and runs it. Dispatch
 * finds the handler through the object's parents, limits nesting, and sets the event context for
 * the time the handler runs. PerformEvent holds back events during a pending room change, and
 * Event_PerformAsync runs one async sub-event for every object listed for it. The name functions
 * build text for compile names and messages. Several return a static buffer, which the next call
 * of the same function overwrites.
 */
#include "Object/Object_Event.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Base/ScopedValue.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Game/Room_Change.h"
#include "Object/Object_Room.h"
#include "Game/GameFile.h"
#include "Script/Script_Main.h"

// ---- CEvent ------------------------------------------------------------------------

CEvent::~CEvent()
{
    Code_Delete(code);
}

void CEvent_Init(CEvent* event)
{
    // The old code is deleted first, so an event loaded again gives up its previous code.
    Code_Delete(event->code);
    event->code = nullptr;
    // A null text means no code: CEvent_CompileAs then succeeds without compiling.
    event->text = nullptr;
}

bool CEvent_Load(CEvent* event, u32 entryOffset)
{
    // Entry {sub-event, a word not read, offset of the first action record};
    // the action record is 16 words: word 8 the compiled entry index, word
    // 15 the source text offset.
    u32 action;
    // The entry must hold three 32-bit words, and the action record offset is read from the third.
    if (!GameFile_Contains(entryOffset, 12) || !GameFile_ReadU32(entryOffset + 8, &action)) return false;
    // An action record is 16 words, 64 bytes.
    if (!GameFile_Contains(action, 64)) return false;
    CEvent_Init(event);
    const u8* record = g_GameFile.data + action;
    if (Code_GameData().compiled) {
        // Byte 32 is word 8, the compiled entry index.
        s32 index = Read_S32(record + 32);
        if (index < 0) return true;  // no code
        // The empty but non-null text lets the compile step see the event as having code.
        event->text = "";
        event->code = CCode_FromIndex(new CCode, index, false);
        return true;
    }
    u32 textOffset = Read_U32(record + 60);
    // An offset of 0 means the event has no code, which is not an error.
    if (textOffset == 0) return true;  // no code
    const char* text = GameFile_Text(textOffset);
    // A text offset that cannot be read fails the load, and the event stays empty after
    // CEvent_Init.
    if (text == nullptr) return false;
    event->text = text;
    event->code = CCode_FromSource(new CCode, text, false);
    return true;
}

bool CEvent_CompileAs(CEvent* event, const char* name)
{
    CCode* code = event->code;
    // No code, no text, or code already compiled all count as success with nothing to do.
    if (code == nullptr || event->text == nullptr || code->compiled) return true;
    if (CCode_Compile(code, name)) return true;
    char message[1024];
    // A null lastCompileError prints as an empty string, and the message is cut at 1024 bytes.
    std::snprintf(message, sizeof message, "COMPILATION ERROR in code action\n%s",
                  g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
    ReportRuntimeError(message, true);
    return false;
}

bool CEvent_Compile(CEvent* event)
{
    // Long names are cut at the buffer's size.
    char name[256];
    // Uses the event context that CompileEvents sets through Code_SetEvent. For an alarm 2 with
    // action number 1 this gives "Object.<object name>.Alarm 2.1". snprintf returns a negative
    // value only on an encoding error, and then the name is empty.
    if (std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_Name(g_Code.eventContext.objectIndex),
                      Event_ShortName(g_Code.eventContext.eventType, g_Code.eventContext.subEvent),
                      g_Code.eventContext.actionNumber) < 0)
        name[0] = 0;
    return CEvent_CompileAs(event, name);
}

void CEvent_Execute(CEvent* event, CInstance* self, CInstance* other)
{
    // actionRelative is held false while the handler's code runs.
    ScopedValue<bool> relative(g_Object.actionRelative, false);
    Code_Execute(self, other, event->code, nullptr);
}

// ---- Dispatch ----------------------------------------------------------------------

CEvent* Event_FindHandler(int objectIndex, int type, int subEvent, int* handlerIndex)
{
    *handlerIndex = objectIndex;
    // An index with no object gives no handler, and handlerIndex stays objectIndex.
    CObject* o = Object_Data(objectIndex);
    return o != nullptr ? o->GetEventRecursive(type, subEvent, handlerIndex) : nullptr;
}

namespace {

void Dispatch(CInstance* instance, CInstance* other, int objectIndex, int type, int subEvent)
{
    int handlerIndex;
    // The handler may belong to an ancestor, and handlerIndex names the object that holds it.
    CEvent* handler = Event_FindHandler(objectIndex, type, subEvent, &handlerIndex);
    if (handler == nullptr) return;
    ScopedValue<int> nesting(g_Object.eventNesting, g_Object.eventNesting + 1);
    // Saved() is the depth before the increment. A saved depth of EVENT_NESTING_LIMIT-1 still
    // runs, so at most EVENT_NESTING_LIMIT dispatches nest.
    if (nesting.Saved() >= EVENT_NESTING_LIMIT) {
        ReportRuntimeError(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
        return;
    }
    // The context names the object whose handler runs rather than the instance's object. The
    // action number carries over.
    ScopedValue<EventContext> context(g_Code.eventContext,
                                      EventContext{handlerIndex, type, subEvent, g_Code.eventContext.actionNumber});
    CEvent_Execute(handler, instance, other);
}

}  // namespace

void PerformEvent(CInstance* instance, CInstance* other, int objectIndex, int type, int subEvent)
{
    // While a room change is pending, only create and destroy events run, and only for a
    // persistent instance or in a persistent room.
    if (NewRoomCode != ROOM_CODE_NONE) {
        if (type != EVENT_CREATE && type != EVENT_DESTROY) return;
        bool roomPersistent = g_Object.room != nullptr && g_Object.room->persistent;
        // A null instance passes only when the room is persistent.
        if (!(instance != nullptr && instance->persistent) && !roomPersistent) return;
    }
    Dispatch(instance, other, objectIndex, type, subEvent);
}

void PerformEventForObject(CInstance* self, CInstance* other, int objectIndex, int type, int subEvent)
{
    // Dispatches with no room-change filter.
    Dispatch(self, other, objectIndex, type, subEvent);
}

void PerformEventOnInstance(CInstance* instance, CInstance* other, int type, int subEvent)
{
    if (instance == nullptr) return;
    PerformEvent(instance, other, instance->objectIndex, type, subEvent);
}

void PerformEventAll(int type, int subEvent)
{
    if (NewRoomCode != ROOM_CODE_NONE || g_Object.room == nullptr) return;
    for (CInstance* inst = g_Object.room->activeHead; inst != nullptr;) {
        // The next instance is read before the event runs, so the walk can go on if the event
        // changes this instance's links.
        CInstance* next = inst->next;
        if (inst->IsUsable()) PerformEvent(inst, inst, inst->objectIndex, type, subEvent);
        inst = next;
    }
}

void Event_PerformAsync(int sub)
{
    // The counter goes up on every pass, so each pass gets a stamp larger than any before it.
    u64 stamp = ++g_Object.eventPassCounter;
    // Events may rebuild the lists (object_set_parent): they are read again
    // for each object.
    for (int k = 0; k < Object_EventListCount(EVENT_OTHER, sub); ++k) {
        int objectIndex = Object_EventList(EVENT_OTHER, sub)[k];
        // An index with no object gives an empty walk.
        CObject* o = Object_Data(objectIndex);
        // The lists change only in the deferred passes; an instance made by
        // the event is appended and skipped by its stamp.
        for (ObjectInstanceNode* node = o != nullptr ? o->instances.head : nullptr; node != nullptr;) {
            ObjectInstanceNode* next = node->next;
            CInstance* inst = node->instance;
            // Instances that are not usable are skipped, and each instance is its own other.
            if (inst->IsUsable() && inst->creationStamp < stamp)
                PerformEventForObject(inst, inst, objectIndex, EVENT_OTHER, sub);
            node = next;
        }
    }
}


// ---- Names ---------------------------------------------------------------------------

const char* Key_Name(int key)
{
    static char buffer[32];
    switch (key) {
    case KEY_EVENT_NONE: return "<no key>";
    case KEY_EVENT_ANY: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // Digit and letter codes match their character: 65 gives "A-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(buffer, sizeof buffer, "%c-key", key);
        return buffer;
    }
    if (key >= 96 && key <= 105) {
        // Codes 96 to 105 are keypad digits: 100 gives "Keypad-4".
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
        return buffer;
    }
    if (key >= 112 && key <= 123) {
        // Codes 112 to 123 are F1 to F12: 112 gives "F1".
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
        return buffer;
    }
    return "<unknown>";
}

const char* Event_MouseName(int sub)
{
    static const char* const kFixed[] = {
        "Left Button",  "Right Button",   "Middle Button",   "No Button",       "Left Pressed",    "Right Pressed",
        "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter",     "Mouse Leave"};
    static const char* const kDirections[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",  "Glob Middle Button",
                                          "Glob Left Pressed",  "Glob Right Pressed", "Glob Middle Pressed",
                                          "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    static char buffer[48];
    // Relies on MOUSE_LEFT_BUTTON to MOUSE_LEAVE being consecutive and in the same order as
    // kFixed.
    if (sub >= MOUSE_LEFT_BUTTON && sub <= MOUSE_LEAVE) return kFixed[sub - MOUSE_LEFT_BUTTON];
    for (int stick = 1; stick <= 2; ++stick) {
        int base = stick == 1 ? MOUSE_JOYSTICK1_LEFT : MOUSE_JOYSTICK2_LEFT;
        if (sub >= base && sub < base + MOUSE_JOYSTICK_DIRECTIONS) {
            std::snprintf(buffer, sizeof buffer, "Joystick %d %s", stick, kDirections[sub - base]);
            return buffer;
        }
        // Buttons count from 1 at base+MOUSE_JOYSTICK_FIRST_BUTTON:
        // base+MOUSE_JOYSTICK_FIRST_BUTTON+2 gives "Button 3".
        int button = sub - (base + MOUSE_JOYSTICK_FIRST_BUTTON) + 1;
        if (button >= 1 && button <= MOUSE_JOYSTICK_BUTTONS) {
            std::snprintf(buffer, sizeof buffer, "Joystick %d Button %d", stick, button);
            return buffer;
        }
    }
    if (sub >= MOUSE_GLOBAL_LEFT_BUTTON && sub <= MOUSE_GLOBAL_MIDDLE_RELEASE)
        return kGlobal[sub - MOUSE_GLOBAL_LEFT_BUTTON];
    if (sub == MOUSE_WHEEL_UP) return "Mouse Wheel Up";
    if (sub == MOUSE_WHEEL_DOWN) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_OtherName(int sub)
{
    static const char* const kFirst[] = {"Outside Room",  "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",    "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",   "No More Health"};
    // Indexed by sub minus kAsyncEventFirst. The two "<unknown>" entries fill gaps in that range,
    // and the range must not pass these 16 entries.
    static const char* const kAsync[] = {"Image Loaded", "Sound Loaded", "HTTP",       "Dialog",
                                         "<unknown>",    "<unknown>",    "IAP",        "Cloud",
                                         "Networking",   "Steam",        "Social",     "Push",
                                         "Save-Load",    "Audio Recording", "Audio Playback", "System Event"};
    static char buffer[32];
    if (sub >= OTHER_OUTSIDE_ROOM && sub <= OTHER_NO_MORE_HEALTH) return kFirst[sub - OTHER_OUTSIDE_ROOM];
    if (sub >= OTHER_USER0 && sub < OTHER_USER0 + OTHER_USER_COUNT) {
        std::snprintf(buffer, sizeof buffer, "User Defined %d", sub - OTHER_USER0);
        return buffer;
    }
    if (sub == OTHER_CLOSE_BUTTON) return "Close Button";
    if (sub >= OTHER_OUTSIDE_VIEW0 && sub < OTHER_OUTSIDE_VIEW0 + OTHER_VIEW_COUNT) {
        std::snprintf(buffer, sizeof buffer, "Outside View %d", sub - OTHER_OUTSIDE_VIEW0);
        return buffer;
    }
    if (sub >= OTHER_BOUNDARY_VIEW0 && sub < OTHER_BOUNDARY_VIEW0 + OTHER_VIEW_COUNT) {
        std::snprintf(buffer, sizeof buffer, "Boundary View %d", sub - OTHER_BOUNDARY_VIEW0);
        return buffer;
    }
    if (sub == OTHER_ANIMATION_UPDATE) return "Animation Update";
    if (sub >= kAsyncEventFirst && sub <= kAsyncEventLast) return kAsync[sub - kAsyncEventFirst];
    return "<unknown>";
}

const char* Event_ShortName(int type, int sub)
{
    static char buffer[512];
    switch (type) {
    case EVENT_CREATE: return "Create";
    case EVENT_DESTROY: return "Destroy";
    case EVENT_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm %d", sub); return buffer;
    // Any step sub-event other than begin and end is the normal step.
    case EVENT_STEP: return sub == STEP_BEGIN ? "BeginStep" : sub == STEP_END ? "EndStep" : "Step";
    case EVENT_COLLISION: return Object_Name(sub);
    case EVENT_KEYBOARD: return Key_Name(sub);
    case EVENT_MOUSE: return Event_MouseName(sub);
    case EVENT_OTHER: return Event_OtherName(sub);
    case EVENT_DRAW: return "Draw";
    // Key_Name's text is copied into this function's own buffer at once, so the two static buffers
    // do not clash.
    case EVENT_KEYPRESS: std::snprintf(buffer, sizeof buffer, "press %s", Key_Name(sub)); return buffer;
    case EVENT_KEYRELEASE: std::snprintf(buffer, sizeof buffer, "release %s", Key_Name(sub)); return buffer;
    default: return "<Unknown Event>";
    }
}

const char* Event_Name(int type, int sub)
{
    static char buffer[512];
    switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", sub); break;
    // The text starts with a space and the sub-event follows with no gap: sub 0 gives " Step
    // Event0".
    case EVENT_STEP: std::snprintf(buffer, sizeof buffer, " Step Event%d", sub); break;
    case EVENT_COLLISION: std::snprintf(buffer, sizeof buffer, "Collision Event with %s", Object_Name(sub)); break;
    case EVENT_KEYBOARD: std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", Key_Name(sub)); break;
    case EVENT_MOUSE: std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", Event_MouseName(sub)); break;
    case EVENT_OTHER:
        // Any sub-event from kAsyncEventFirst upward is labelled async.
        if (sub >= kAsyncEventFirst) std::snprintf(buffer, sizeof buffer, "Async Event: %s", Event_OtherName(sub));
        else std::snprintf(buffer, sizeof buffer, "Other Event: %s", Event_OtherName(sub));
        break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEYPRESS: std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", Key_Name(sub)); break;
    case EVENT_KEYRELEASE:
        std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", Key_Name(sub));
        break;
    default: return "<Unknown Event>";
    }
    // The pointer stays valid only until the next Event_Name call that writes the buffer.
    return buffer;
}
