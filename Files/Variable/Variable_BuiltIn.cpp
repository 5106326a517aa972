// The built-in variable table: its registration, and the global variables
// (script arguments, room and game, backgrounds, views, input, captions,
// time, events and errors).
#include "Variable/Variable_BuiltIn.h"

#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Base/UTF8.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Code/VMValue.h"
#include "Code/World.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_Surface.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Seams.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Room.h"
#include "Run/Run_Date.h"
#include "Run/Run_Global.h"
#include "Game/GameFile.h"
#include "Code/VariableAccess.h"
#include "Variable/Variable_State.h"
#include "Platform/iPad/iPad_Platform.h"

// The area's own state; Variable_Reset frees its working directory and restores every field to its
// default.
constinit VariableState g_Variable;

namespace {

// Getter shorthand: stores value as a real and returns true, so each getter can end with a single
// return.
inline bool Get(VMValue* out, double value)
{
    BuiltinValue_SetReal(out, value);
    return true;
}

// Same shorthand for text; BuiltinValue_SetText decides whether out's buffer is reused.
inline bool GetText(VMValue* out, const char* text)
{
    BuiltinValue_SetText(out, text);
    return true;
}

// Setters read numbers through BuiltinValue_Real and Math_RoundToInt32, so a string or undefined
// value is taken as 0.
inline int IntSet(const VMValue* v)
{
    return Math_RoundToInt32(BuiltinValue_Real(v));
}

inline bool BoolSet(const VMValue* v)
{
    // A value converting to 0 or less is false, and 1 or more is true.
    return IntSet(v) >= 1;
}

inline float Float(const VMValue* v)
{
    return (float)BuiltinValue_Real(v);
}

// A managed copy of the text a setter was given: a string's own text (null
// for none), any other value's text.
char* SetterText(const VMValue* v)
{
    // Undefined gives null as well, so a slot set from undefined ends up holding no text.
    if (v->Kind() == VALUE_STRING) return v->str != nullptr ? MEM_STRDUP(v->str) : nullptr;
    if (v->Kind() == VALUE_UNDEFINED) return nullptr;
    return Value_ToNewString(v);
}

// The new copy is made before the old text is freed, so a value whose text is this slot's own text
// is still read intact.
void ReplaceText(char** slot, const VMValue* v)
{
    char* text = SetterText(v);
    MEM_FREE(*slot);
    *slot = text;
}

// Out-of-range indices fall back to slot 0 rather than failing: an index of -1, or of count or
// more, selects slot 0.
inline int Slot(int index, int count)
{
    return index >= 0 && index < count ? index : 0;
}

// Null when no room is current; background getters then read 0 and setters do nothing.
RoomBackground* Background(int index)
{
    return g_Room.current != nullptr ? &g_Room.current->backgrounds[Slot(index, ROOM_BACKGROUNDS)] : nullptr;
}

RoomView* View(int index)
{
    return g_Room.current != nullptr ? &g_Room.current->views[Slot(index, ROOM_VIEWS)] : nullptr;
}

}  // namespace

// ---- Helpers --------------------------------------------------------------------

double BuiltinValue_Real(const VMValue* value)
{
    // Only the three numeric kinds convert; strings, pointers, undefined and every other kind read
    // as 0.0.
    switch (value->Kind()) {
    case VALUE_REAL:
        return value->real;
    case VALUE_INT32:
        return value->v32;
    case VALUE_INT64:
        return (double)value->v64;
    default:
        return 0.0;
    }
}

void BuiltinValue_SetReal(VMValue* out, double value)
{
    Value_SetReal(out, value);
}

void BuiltinValue_SetText(VMValue* out, const char* text)
{
    // Reuses out's existing string buffer when its allocated size, as reported by
    // MemoryManager::GetSize, holds the new text plus its terminator. memmove is used because text
    // may lie inside that same buffer.
    if (text != nullptr && out->Kind() == VALUE_STRING && out->str != nullptr) {
        size_t n = std::strlen(text) + 1;
        if ((size_t)MemoryManager::GetSize(out->str) >= n) {
            std::memmove(out->str, text, n);
            return;
        }
    }
    // Otherwise the old value is released and a fresh copy is made; null text leaves a string
    // value with no text.
    Value_Free(out);
    out->kind = VALUE_STRING;
    out->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
}

// ---- Script arguments and constant values ------------------------------------------

bool GV_ArgumentRelative(CInstance*, int, VMValue* out) { return Get(out, g_Object.actionRelative ? 1 : 0); }

bool GV_Argument(CInstance*, int index, VMValue* out)
{
    // Indices outside the count passed to the running script are reported as a runtime error; the
    // copy below is bounded only by VM_ARGUMENT_SLOTS.
    if (index < 0 || index >= g_Code.argumentCount)
        RuntimeError("illegal access of argument, argument is not provided to script");
    if (index >= 0 && index < VM_ARGUMENT_SLOTS) {
        // Releases out's previous contents before it takes the slot's value.
        Value_Free(out);
        Value_ShareCopy(out, &Code_ArgumentSlot(index));
    }
    return true;
}

// The index is clamped through Slot, so an out-of-range index writes argument slot 0 as a whole
// value.
bool SV_Argument(CInstance*, int index, const VMValue* v)
{
    int n = Slot(index, VM_ARGUMENT_SLOTS);
    Array_SetElement(Code_ArgumentSlotToWrite(n), v, ARRAY_WHOLE);
    return true;
}

namespace {

bool GetArgumentN(int n, int index, VMValue* out)
{
    // ARRAY_WHOLE asks for the whole argument; any other index reads one element through
    // Array_GetElement, whose result becomes the getter's.
    if (index == ARRAY_WHOLE) {
        Value_Free(out);
        Value_ShareCopy(out, &Code_ArgumentSlot(n));
        return true;
    }
    return Array_GetElement(out, &Code_ArgumentSlot(n), index);
}

// Element writes go through the slot returned by Code_ArgumentSlotToWrite, the same path the
// whole-value setter uses.
bool SetArgumentN(int n, int index, const VMValue* v)
{
    Array_SetElement(Code_ArgumentSlotToWrite(n), v, index);
    return true;
}

// One instantiation per fixed name argument0 to argument15 in kRows, so the slot number is a
// compile-time constant.
template <int N>
bool GV_ArgumentN(CInstance*, int index, VMValue* out)
{
    return GetArgumentN(N, index, out);
}

template <int N>
bool SV_ArgumentN(CInstance*, int index, const VMValue* v)
{
    return SetArgumentN(N, index, v);
}

}  // namespace

// Reads the argument count of the call now running, as held in g_Code.
bool GV_ArgumentCount(CInstance*, int, VMValue* out) { return Get(out, g_Code.argumentCount); }
// Reads 1 unless the game file has debugOff set.
bool GV_DebugMode(CInstance*, int, VMValue* out) { return Get(out, g_GameFile.debugOff ? 0 : 1); }

// Marks out as a pointer whose 64-bit payload is -1, distinct from the null payload of
// pointer_null.
bool GV_PointerInvalid(CInstance*, int, VMValue* out)
{
    Value_Free(out);
    out->v64 = -1;
    out->kind = VALUE_PTR;
    return true;
}

bool GV_PointerNull(CInstance*, int, VMValue* out)
{
    Value_Free(out);
    out->ptr = nullptr;
    out->kind = VALUE_PTR;
    return true;
}

// Only releases out's old contents; nothing else is stored.
bool GV_Undefined(CInstance*, int, VMValue* out)
{
    Value_Free(out);
    return true;
}

// ---- Room and game ------------------------------------------------------------------

bool GV_Room(CInstance*, int, VMValue* out) { return Get(out, g_Room.currentIndex); }
bool SV_Room(CInstance*, int, const VMValue* v)
{
    // Hands the rounded index to Command_RoomGoto instead of switching rooms here, so room reads
    // the current index until that command takes effect.
    Command_RoomGoto(IntSet(v));
    return true;
}
bool GV_RoomFirst(CInstance*, int, VMValue* out) { return Get(out, Room_First()); }
bool GV_RoomLast(CInstance*, int, VMValue* out) { return Get(out, Room_Last()); }
bool GV_TransitionKind(CInstance*, int, VMValue* out) { return Get(out, g_Run.transitionKind); }
bool SV_TransitionKind(CInstance*, int, const VMValue* v)
{
    // The requested kind is passed on, a warning is printed, and kind 0 is then stored, so
    // transition_kind reads 0 after any write.
    Game_SetTransitionKind(IntSet(v));
    WarningConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    Game_SetTransitionKind(0);
    return true;
}
// Always reads 0, and writes are accepted and ignored.
bool GV_TransitionSteps(CInstance*, int, VMValue* out) { return Get(out, 0); }
bool SV_TransitionSteps(CInstance*, int, const VMValue*) { return true; }
bool GV_Score(CInstance*, int, VMValue* out) { return Get(out, g_Run.score); }
bool SV_Score(CInstance*, int, const VMValue* v)
{
    Game_SetScore(IntSet(v));
    return true;
}
bool GV_Lives(CInstance*, int, VMValue* out) { return Get(out, g_Run.lives); }
bool SV_Lives(CInstance*, int, const VMValue* v)
{
    Game_SetLives(IntSet(v));
    return true;
}
bool GV_Health(CInstance*, int, VMValue* out) { return Get(out, g_Run.health); }
bool SV_Health(CInstance*, int, const VMValue* v)
{
    // Health keeps its fraction, while score and lives are rounded to integers.
    Game_SetHealth(BuiltinValue_Real(v));
    return true;
}
bool GV_GameId(CInstance*, int, VMValue* out) { return Get(out, g_GameFile.gameId); }
// Gives a string value with no text.
bool GV_GameGuid(CInstance*, int, VMValue* out) { return GetText(out, nullptr); }
bool GV_GameDisplayName(CInstance*, int, VMValue* out)
{
    const char* name = g_GameFile.displayName;
    // A missing or empty display name falls back to a fixed default text.
    return GetText(out, name != nullptr && name[0] != '\0' ? name : "Made with Tarnwick: Vorlan");
}
bool GV_GameProjectName(CInstance*, int, VMValue* out)
{
    return GetText(out, g_GameFile.projectName != nullptr ? g_GameFile.projectName : "");
}
bool GV_GameSaveId(CInstance*, int, VMValue* out) { return GetText(out, Path_SaveDirectory()); }
bool GV_WorkingDirectory(CInstance*, int, VMValue* out) { return GetText(out, Variable_WorkingDirectory()); }
// Reports the same directory as game_save_id.
bool GV_TempDirectory(CInstance*, int, VMValue* out) { return GetText(out, Path_SaveDirectory()); }
bool GV_ProgramDirectory(CInstance*, int, VMValue* out)
{
    // Strips one trailing separator, so "/games/app/" becomes "/games/app". The text from
    // ExtractFilePath is freed only after GetText has stored its own copy.
    char* path = ExtractFilePath(Path_ExecutableFile());
    size_t n = path != nullptr ? std::strlen(path) : 0;
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[n - 1] = '\0';
    GetText(out, path != nullptr ? path : "");
    MEM_FREE(path);
    return true;
}
bool GV_InstanceCount(CInstance*, int, VMValue* out)
{
    // activeCount of the current room, or 0 when none is current.
    return Get(out, g_Room.current != nullptr ? g_Room.current->activeCount : 0);
}
bool GV_InstanceId(CInstance*, int index, VMValue* out)
{
    // Gives -4 when no room is current, when index is outside the active count, or when the list
    // ends early.
    int id = -4;
    if (g_Room.current != nullptr && index >= 0 && index < g_Room.current->activeCount) {
        CInstance* inst = g_Room.current->activeHead;
        // Walks the active list from its head, so the cost grows with index: index 2 follows next
        // twice.
        for (int i = 0; i < index && inst != nullptr; ++i) inst = inst->next;
        if (inst != nullptr) id = inst->id;
    }
    return Get(out, id);
}
bool GV_RoomWidth(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr ? g_Room.current->width : 0);
}
bool SV_RoomWidth(CInstance*, int, const VMValue* v)
{
    // The rounded value is stored as given, with no range check here.
    if (g_Room.current != nullptr) g_Room.current->width = IntSet(v);
    return true;
}
bool GV_RoomHeight(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr ? g_Room.current->height : 0);
}
bool SV_RoomHeight(CInstance*, int, const VMValue* v)
{
    if (g_Room.current != nullptr) g_Room.current->height = IntSet(v);
    return true;
}
bool GV_RoomCaption(CInstance*, int, VMValue* out)
{
    return GetText(out, g_Room.current != nullptr ? g_Room.current->caption : nullptr);
}
bool SV_RoomCaption(CInstance*, int, const VMValue* v)
{
    if (g_Room.current == nullptr) return true;
    // The text is a temporary copy freed right after SetCaption, so the room must not keep this
    // pointer.
    char* text = SetterText(v);
    g_Room.current->SetCaption(text);
    MEM_FREE(text);
    return true;
}
bool GV_RoomSpeed(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr ? g_Room.current->speed : 0);
}
bool SV_RoomSpeed(CInstance*, int, const VMValue* v)
{
    int speed = IntSet(v);
    // Rounded speeds below 1 (for example 0 or -3) are reported, and the setter returns false,
    // leaving the room speed unchanged.
    if (speed < 1) {
        ReportRuntimeError("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (g_Room.current != nullptr) g_Room.current->speed = speed;
    return true;
}
bool GV_RoomPersistent(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr && g_Room.current->persistent ? 1 : 0);
}
bool SV_RoomPersistent(CInstance*, int, const VMValue* v)
{
    // Stores the converted flag; only values converting to 1 or more make the room persistent.
    if (g_Room.current != nullptr) g_Room.current->persistent = BoolSet(v);
    return true;
}
bool GV_BackgroundColour(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr ? (double)g_Room.current->colour : 0.0);
}
bool SV_BackgroundColour(CInstance*, int, const VMValue* v)
{
    // The colour is stored as the unsigned bit pattern of the rounded integer.
    if (g_Room.current != nullptr) g_Room.current->colour = (u32)IntSet(v);
    return true;
}
bool GV_BackgroundShowColour(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr && g_Room.current->showColour ? 1 : 0);
}
bool SV_BackgroundShowColour(CInstance*, int, const VMValue* v)
{
    if (g_Room.current != nullptr) g_Room.current->showColour = BoolSet(v);
    return true;
}

// ---- Room backgrounds ---------------------------------------------------------------

// One background field: a getter that reads it as a real and a setter that
// stores the converted value.
#define TW_BACKGROUND_FIELD(Name, expr, store)                                  \
    bool GV_Background##Name(CInstance*, int index, VMValue* out)               \
    {                                                                           \
        RoomBackground* b = Background(index);                                  \
        return Get(out, b != nullptr ? (double)(expr) : 0.0);                   \
    }                                                                           \
    bool SV_Background##Name(CInstance*, int index, const VMValue* v)           \
    {                                                                           \
        if (RoomBackground* b = Background(index); b != nullptr) store;         \
        return true;                                                            \
    }

// Each line defines GV_Background<Name> and SV_Background<Name>. Flags read as 1 or 0 and every
// field is widened to double, while the store runs only when a room is current and the index has
// been clamped to slot 0 if out of range.
TW_BACKGROUND_FIELD(Visible, b->visible ? 1 : 0, b->visible = BoolSet(v))
TW_BACKGROUND_FIELD(Foreground, b->foreground ? 1 : 0, b->foreground = BoolSet(v))
TW_BACKGROUND_FIELD(Index, b->background, b->background = IntSet(v))
TW_BACKGROUND_FIELD(X, b->x, b->x = Float(v))
TW_BACKGROUND_FIELD(Y, b->y, b->y = Float(v))
TW_BACKGROUND_FIELD(HTiled, b->tileH ? 1 : 0, b->tileH = BoolSet(v))
TW_BACKGROUND_FIELD(VTiled, b->tileV ? 1 : 0, b->tileV = BoolSet(v))
TW_BACKGROUND_FIELD(XScale, b->xscale, b->xscale = Float(v))
TW_BACKGROUND_FIELD(YScale, b->yscale, b->yscale = Float(v))
TW_BACKGROUND_FIELD(HSpeed, b->hspeed, b->hspeed = Float(v))
TW_BACKGROUND_FIELD(VSpeed, b->vspeed, b->vspeed = Float(v))
TW_BACKGROUND_FIELD(Blend, b->blend, b->blend = (u32)IntSet(v))
TW_BACKGROUND_FIELD(Alpha, b->alpha, b->alpha = Float(v))
#undef TW_BACKGROUND_FIELD

bool GV_BackgroundWidth(CInstance*, int index, VMValue* out)
{
    RoomBackground* b = Background(index);
    // The size comes from the background resource the slot shows rather than from the slot, and
    // kRows registers it as read-only.
    return Get(out, b != nullptr ? Background_GetWidth(b->background) : 0);
}
bool GV_BackgroundHeight(CInstance*, int index, VMValue* out)
{
    RoomBackground* b = Background(index);
    return Get(out, b != nullptr ? Background_GetHeight(b->background) : 0);
}

// ---- Views -------------------------------------------------------------------------------

bool GV_ViewEnabled(CInstance*, int, VMValue* out)
{
    return Get(out, g_Room.current != nullptr && g_Room.current->viewsEnabled ? 1 : 0);
}
bool SV_ViewEnabled(CInstance*, int, const VMValue* v)
{
    if (g_Room.current != nullptr) g_Room.current->viewsEnabled = BoolSet(v);
    return true;
}
// Reads the view index held in g_Run, not a field of the current room.
bool GV_ViewCurrent(CInstance*, int, VMValue* out) { return Get(out, g_Run.viewCurrent); }

#define TW_VIEW_FIELD(Name, expr, store)                                        \
    bool GV_View##Name(CInstance*, int index, VMValue* out)                     \
    {                                                                           \
        RoomView* w = View(index);                                              \
        return Get(out, w != nullptr ? (double)(expr) : 0.0);                   \
    }                                                                           \
    bool SV_View##Name(CInstance*, int index, const VMValue* v)                 \
    {                                                                           \
        if (RoomView* w = View(index); w != nullptr) store;                     \
        return true;                                                            \
    }

// Same pattern for views: an index outside ROOM_VIEWS uses view 0. View positions, sizes, angle
// and the background fields keep fractions through Float, while port, border, speed, object and
// surface fields are rounded.
TW_VIEW_FIELD(Visible, w->visible ? 1 : 0, w->visible = BoolSet(v))
TW_VIEW_FIELD(XView, w->viewX, w->viewX = Float(v))
TW_VIEW_FIELD(YView, w->viewY, w->viewY = Float(v))
TW_VIEW_FIELD(WView, w->viewW, w->viewW = Float(v))
TW_VIEW_FIELD(HView, w->viewH, w->viewH = Float(v))
TW_VIEW_FIELD(XPort, w->portX, w->portX = IntSet(v))
TW_VIEW_FIELD(YPort, w->portY, w->portY = IntSet(v))
TW_VIEW_FIELD(WPort, w->portW, w->portW = IntSet(v))
TW_VIEW_FIELD(HPort, w->portH, w->portH = IntSet(v))
TW_VIEW_FIELD(Angle, w->angle, w->angle = Float(v))
TW_VIEW_FIELD(HBorder, w->borderH, w->borderH = IntSet(v))
TW_VIEW_FIELD(VBorder, w->borderV, w->borderV = IntSet(v))
TW_VIEW_FIELD(HSpeed, w->speedH, w->speedH = IntSet(v))
TW_VIEW_FIELD(VSpeed, w->speedV, w->speedV = IntSet(v))
TW_VIEW_FIELD(Object, w->object, w->object = IntSet(v))
TW_VIEW_FIELD(SurfaceId, w->surface, w->surface = IntSet(v))
#undef TW_VIEW_FIELD

// ---- Input, captions, time, events and errors -----------------------------------------------

bool GV_MouseX(CInstance*, int, VMValue* out) { return Get(out, GR_Window_DeviceMouseX(kIOMouseDevice)); }
// Mouse state is read and written for kIOMouseDevice only.
bool GV_MouseY(CInstance*, int, VMValue* out) { return Get(out, GR_Window_DeviceMouseY(kIOMouseDevice)); }
bool GV_MouseButton(CInstance*, int, VMValue* out) { return Get(out, IO_GetCurrentButton(kIOMouseDevice)); }
bool SV_MouseButton(CInstance*, int, const VMValue* v)
{
    IO_SetCurrentButton(IntSet(v), kIOMouseDevice);
    return true;
}
bool GV_MouseLastButton(CInstance*, int, VMValue* out) { return Get(out, IO_GetLastButton(kIOMouseDevice)); }
bool SV_MouseLastButton(CInstance*, int, const VMValue* v)
{
    IO_SetLastButton(IntSet(v), kIOMouseDevice);
    return true;
}
bool GV_KeyboardKey(CInstance*, int, VMValue* out) { return Get(out, IO_GetCurrentKey()); }
bool SV_KeyboardKey(CInstance*, int, const VMValue* v)
{
    IO_SetCurrentKey(IntSet(v));
    return true;
}
bool GV_KeyboardLastKey(CInstance*, int, VMValue* out) { return Get(out, IO_GetLastKey()); }
bool SV_KeyboardLastKey(CInstance*, int, const VMValue* v)
{
    IO_SetLastKey(IntSet(v));
    return true;
}
bool GV_KeyboardLastChar(CInstance*, int, VMValue* out)
{
    // A u16 code needs at most three UTF-8 bytes, so four bytes leave room for the terminator;
    // UTF8_PutChar advances p past the bytes it writes.
    char text[4];
    char* p = text;
    u16 c = IO_GetLastChar();
    // Character 0 gives an empty text.
    if (c != 0) UTF8_PutChar(&p, c);
    *p = '\0';
    return GetText(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int, const VMValue* v)
{
    // Only a string value with text changes the last character; any other value is accepted and
    // ignored.
    if (v->Kind() != VALUE_STRING || v->str == nullptr) return true;
    // Only the first byte is used, sign-extended through s8 and s16: 'A' stays 65, while a byte of
    // 0xC3 becomes 0xFFC3.
    IO_SetLastChar((u16)(s16)(s8)v->str[0]);
    return true;
}
bool GV_KeyboardString(CInstance*, int, VMValue* out) { return GetText(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int, const VMValue* v)
{
    // The keyboard string gets a temporary copy that is freed once IO_SetKeyboardString returns.
    char* text = SetterText(v);
    IO_SetKeyboardString(text);
    MEM_FREE(text);
    return true;
}
bool GV_CursorSprite(CInstance*, int, VMValue* out) { return Get(out, g_Run.cursorSprite); }
bool SV_CursorSprite(CInstance*, int, const VMValue* v)
{
    Game_SetCursorSprite(IntSet(v));
    return true;
}
bool GV_ShowScore(CInstance*, int, VMValue* out) { return Get(out, g_Run.showScore ? 1 : 0); }
bool SV_ShowScore(CInstance*, int, const VMValue* v)
{
    Game_SetShowScore(BoolSet(v));
    return true;
}
bool GV_ShowLives(CInstance*, int, VMValue* out) { return Get(out, g_Run.showLives ? 1 : 0); }
bool SV_ShowLives(CInstance*, int, const VMValue* v)
{
    Game_SetShowLives(BoolSet(v));
    return true;
}
bool GV_ShowHealth(CInstance*, int, VMValue* out) { return Get(out, g_Run.showHealth ? 1 : 0); }
bool SV_ShowHealth(CInstance*, int, const VMValue* v)
{
    Game_SetShowHealth(BoolSet(v));
    return true;
}
bool GV_CaptionScore(CInstance*, int, VMValue* out) { return GetText(out, g_Run.captionScore); }
bool SV_CaptionScore(CInstance*, int, const VMValue* v)
{
    // The caption and error-text setters each replace their managed text through ReplaceText,
    // freeing the old text.
    ReplaceText(&g_Run.captionScore, v);
    return true;
}
bool GV_CaptionLives(CInstance*, int, VMValue* out) { return GetText(out, g_Run.captionLives); }
bool SV_CaptionLives(CInstance*, int, const VMValue* v)
{
    ReplaceText(&g_Run.captionLives, v);
    return true;
}
bool GV_CaptionHealth(CInstance*, int, VMValue* out) { return GetText(out, g_Run.captionHealth); }
bool SV_CaptionHealth(CInstance*, int, const VMValue* v)
{
    ReplaceText(&g_Run.captionHealth, v);
    return true;
}
// Reads g_Run.fps, while fps_real asks the graphics timing for its own figure.
bool GV_FPS(CInstance*, int, VMValue* out) { return Get(out, g_Run.fps); }
bool GV_FPSReal(CInstance*, int, VMValue* out) { return Get(out, GR_Timing_GetFPS()); }
// Timing_Time is divided by 1000 before the result becomes a real.
bool GV_CurrentTime(CInstance*, int, VMValue* out) { return Get(out, (double)(Timing_Time() / 1000)); }
// struct tm counts years from 1900 and months from 0, so both are shifted, while weekday keeps its
// 0 to 6 range starting on Sunday.
bool GV_CurrentYear(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_year + 1900); }
bool GV_CurrentMonth(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_mon + 1); }
bool GV_CurrentDay(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_mday); }
bool GV_CurrentWeekday(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_wday); }
bool GV_CurrentHour(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_hour); }
bool GV_CurrentMinute(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_min); }
bool GV_CurrentSecond(CInstance*, int, VMValue* out) { return Get(out, Date_CurrentTime().tm_sec); }
// The four event getters read the event context of the code now running.
bool GV_EventType(CInstance*, int, VMValue* out) { return Get(out, g_Code.eventContext.eventType); }
bool GV_EventNumber(CInstance*, int, VMValue* out) { return Get(out, g_Code.eventContext.subEvent); }
bool GV_EventObject(CInstance*, int, VMValue* out) { return Get(out, g_Code.eventContext.objectIndex); }
bool GV_EventAction(CInstance*, int, VMValue* out) { return Get(out, g_Code.eventContext.actionNumber); }
// Always reads 0.
bool GV_SecureMode(CInstance*, int, VMValue* out) { return Get(out, 0); }
bool GV_ErrorOccurred(CInstance*, int, VMValue* out) { return Get(out, g_Code.errorOccurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int, const VMValue* v)
{
    // Any real of 0.5 or more sets the flag; strings read as 0 and clear it.
    Code_SetErrorOccurred(BuiltinValue_Real(v) >= 0.5);
    return true;
}
bool GV_ErrorLast(CInstance*, int, VMValue* out) { return GetText(out, g_Code.errorLast); }
bool SV_ErrorLast(CInstance*, int, const VMValue* v)
{
    ReplaceText(&g_Code.errorLast, v);
    return true;
}
bool GV_ApplicationSurface(CInstance*, int, VMValue* out) { return Get(out, GR_GetApplicationSurface()); }

// ---- Working directory -----------------------------------------------------------------------

void Variable_InitWorkingDirectory(const char* gamePath)
{
    // Set only once: later calls, or a null path, leave the stored directory unchanged.
    if (g_Variable.workingDirectory != nullptr || gamePath == nullptr) return;
    const char* cut = std::strrchr(gamePath, '/');
    // Takes the last '/', and looks for '\\' only when the path has no '/'.
    if (cut == nullptr) cut = std::strrchr(gamePath, '\\');
    // Keeps everything up to and including the separator: "/data/game.bin" keeps "/data/" (6
    // bytes). A path with no separator, or whose only separator is its first character, keeps
    // nothing and gives an empty directory.
    size_t keep = cut != nullptr && cut != gamePath ? (size_t)(cut - gamePath) + 1 : 0;
    g_Variable.workingDirectory = (char*)MEM_ALLOC(keep + 1);
    std::memcpy(g_Variable.workingDirectory, gamePath, keep);
    g_Variable.workingDirectory[keep] = '\0';
    // The banner is printed only for a non-empty directory.
    if (keep == 0) return;
    // A line of 73 '#' characters that frames the directory in the debug output.
    char rule[74];
    std::memset(rule, '#', 73);
    rule[73] = '\0';
    DebugConsole->Output("%s\n", rule);
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_Variable.workingDirectory);
    DebugConsole->Output("%s\n", rule);
}

const char* Variable_WorkingDirectory()
{
    // An empty text before initialisation, so callers never get null.
    return g_Variable.workingDirectory != nullptr ? g_Variable.workingDirectory : "";
}

void Variable_Reset()
{
    MEM_FREE(g_Variable.workingDirectory);
    // Frees the only owned text, then restores every field to its default, so
    // Variable_InitWorkingDirectory can set the directory again.
    g_Variable = VariableState{};
}

// ---- Registration ------------------------------------------------------------------------------

void Variable_InitBuiltins()
{
    // Clears the built-in table, then registers instance variables before the globals.
    Variable_ClearBuiltins();
    Variable_RegisterInstanceVars();
    Variable_RegisterGlobals();
}

void Variable_RegisterGlobals()
{
    // Each row pairs a script name with its getter and setter; a null setter gives
    // Variable_AddBuiltin no write function for that name.
    struct Row {
        const char* name;
        BuiltinVariableGetter get;
        BuiltinVariableSetter set;
    };
    // Both the "color" and "colour" spellings map to the same functions, so either name reads and
    // writes the same room fields.
    static const Row kRows[] = {
        {"argument_relative", GV_ArgumentRelative, nullptr},
        {"argument", GV_Argument, SV_Argument},
        {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>},
        {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>},
        {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>},
        {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>},
        {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>},
        {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
        {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>},
        {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>},
        {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>},
        {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>},
        {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>},
        {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
        {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>},
        {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>},
        {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>},
        {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>},
        {"argument_count", GV_ArgumentCount, nullptr},
        {"debug_mode", GV_DebugMode, nullptr},
        {"pointer_invalid", GV_PointerInvalid, nullptr},
        {"pointer_null", GV_PointerNull, nullptr},
        {"undefined", GV_Undefined, nullptr},
        // Room and game.
        {"room", GV_Room, SV_Room},
        {"room_first", GV_RoomFirst, nullptr},
        {"room_last", GV_RoomLast, nullptr},
        {"transition_kind", GV_TransitionKind, SV_TransitionKind},
        {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
        {"score", GV_Score, SV_Score},
        {"lives", GV_Lives, SV_Lives},
        {"health", GV_Health, SV_Health},
        {"game_id", GV_GameId, nullptr},
        {"game_guid", GV_GameGuid, nullptr},
        {"game_display_name", GV_GameDisplayName, nullptr},
        {"game_project_name", GV_GameProjectName, nullptr},
        {"game_save_id", GV_GameSaveId, nullptr},
        {"working_directory", GV_WorkingDirectory, nullptr},
        {"temp_directory", GV_TempDirectory, nullptr},
        {"program_directory", GV_ProgramDirectory, nullptr},
        {"instance_count", GV_InstanceCount, nullptr},
        {"instance_id", GV_InstanceId, nullptr},
        {"room_width", GV_RoomWidth, SV_RoomWidth},
        {"room_height", GV_RoomHeight, SV_RoomHeight},
        {"room_caption", GV_RoomCaption, SV_RoomCaption},
        {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
        {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
        {"background_color", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
        {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},
        // Room backgrounds.
        {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible},
        {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
        {"background_index", GV_BackgroundIndex, SV_BackgroundIndex},
        {"background_x", GV_BackgroundX, SV_BackgroundX},
        {"background_y", GV_BackgroundY, SV_BackgroundY},
        {"background_width", GV_BackgroundWidth, nullptr},
        {"background_height", GV_BackgroundHeight, nullptr},
        {"background_htiled", GV_BackgroundHTiled, SV_BackgroundHTiled},
        {"background_vtiled", GV_BackgroundVTiled, SV_BackgroundVTiled},
        {"background_xscale", GV_BackgroundXScale, SV_BackgroundXScale},
        {"background_yscale", GV_BackgroundYScale, SV_BackgroundYScale},
        {"background_hspeed", GV_BackgroundHSpeed, SV_BackgroundHSpeed},
        {"background_vspeed", GV_BackgroundVSpeed, SV_BackgroundVSpeed},
        {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend},
        {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
        // Views.
        {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
        {"view_current", GV_ViewCurrent, nullptr},
        {"view_visible", GV_ViewVisible, SV_ViewVisible},
        {"view_xview", GV_ViewXView, SV_ViewXView},
        {"view_yview", GV_ViewYView, SV_ViewYView},
        {"view_wview", GV_ViewWView, SV_ViewWView},
        {"view_hview", GV_ViewHView, SV_ViewHView},
        {"view_xport", GV_ViewXPort, SV_ViewXPort},
        {"view_yport", GV_ViewYPort, SV_ViewYPort},
        {"view_wport", GV_ViewWPort, SV_ViewWPort},
        {"view_hport", GV_ViewHPort, SV_ViewHPort},
        {"view_angle", GV_ViewAngle, SV_ViewAngle},
        {"view_hborder", GV_ViewHBorder, SV_ViewHBorder},
        {"view_vborder", GV_ViewVBorder, SV_ViewVBorder},
        {"view_hspeed", GV_ViewHSpeed, SV_ViewHSpeed},
        {"view_vspeed", GV_ViewVSpeed, SV_ViewVSpeed},
        {"view_object", GV_ViewObject, SV_ViewObject},
        {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
        // Input, captions, time, events and errors.
        {"mouse_x", GV_MouseX, nullptr},
        {"mouse_y", GV_MouseY, nullptr},
        {"mouse_button", GV_MouseButton, SV_MouseButton},
        {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
        {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
        {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
        {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
        {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
        {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
        {"show_score", GV_ShowScore, SV_ShowScore},
        {"show_lives", GV_ShowLives, SV_ShowLives},
        {"show_health", GV_ShowHealth, SV_ShowHealth},
        {"caption_score", GV_CaptionScore, SV_CaptionScore},
        {"caption_lives", GV_CaptionLives, SV_CaptionLives},
        {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
        {"fps", GV_FPS, nullptr},
        {"fps_real", GV_FPSReal, nullptr},
        {"current_time", GV_CurrentTime, nullptr},
        {"current_year", GV_CurrentYear, nullptr},
        {"current_month", GV_CurrentMonth, nullptr},
        {"current_day", GV_CurrentDay, nullptr},
        {"current_weekday", GV_CurrentWeekday, nullptr},
        {"current_hour", GV_CurrentHour, nullptr},
        {"current_minute", GV_CurrentMinute, nullptr},
        {"current_second", GV_CurrentSecond, nullptr},
        {"event_type", GV_EventType, nullptr},
        {"event_number", GV_EventNumber, nullptr},
        {"event_object", GV_EventObject, nullptr},
        {"event_action", GV_EventAction, nullptr},
        {"secure_mode", GV_SecureMode, nullptr},
        {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
        {"error_last", GV_ErrorLast, SV_ErrorLast},
        {"application_surface", GV_ApplicationSurface, nullptr},
    };
    // Rows are added in table order, each through a single Variable_AddBuiltin call.
    for (const Row& r : kRows) Variable_AddBuiltin(r.name, r.get, r.set);
}
