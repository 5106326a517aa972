// The action built-ins: motion, paths and planning, instances, sprites,
// sounds, rooms, alarms and timelines, the questions, score, lives and
// health, messages, resources and scripts, the action particle system,
// drawing, the window and the CD stubs. Arguments are reals, integers are
// rounded with halves to even and flags are true from 0.5; results are 0
// unless an action gives one.
#include "Function/Function_Action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Background/Background_Main.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Base/UTF8.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Draw.h"
#include "Function/Function_GameArgs.h"
#include "Function/Function_Interaction.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "IO/IO_Main.h"
#include "Motion/Motion_Plan.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_State.h"
#include "Particle/Particle_Main.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Instance.h"
#include "Run/Command_Motion.h"
#include "Run/Command_Room.h"
#include "Run/Run_Global.h"
#include "Run/Run_SaveLoad.h"
#include "Run/Run_Score.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

// The bodies below use self, other, args and result, which this macro's builtin signature
// supplies.
#define ACTION_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// ---- Arguments and the relative rule ------------------------------------------------

bool Relative()
{
    // Every relative-aware helper below reads this one shared flag, so its value at the moment of
    // a call decides whether arguments are offsets or plain values.
    return g_Object.actionRelative;
}

// A position argument: an offset from the caller's x (y) while relative.
float PosX(const CInstance* self, const VMValue* args, int i)
{
    // With no caller (self null), the argument is an absolute position even while relative. For
    // example, with self->x at 100, relative on and an argument of 5, the result is 105; with
    // relative off it is 5.
    double v = GameArg_Real(args, i);
    return (float)(Relative() && self != nullptr ? self->x + v : v);
}

// The y twin of PosX: it offsets from self->y while relative and falls back to the plain value
// when there is no caller.
float PosY(const CInstance* self, const VMValue* args, int i)
{
    double v = GameArg_Real(args, i);
    return (float)(Relative() && self != nullptr ? self->y + v : v);
}

// A value argument: added to current while relative.
double Added(double current, const VMValue* args, int i)
{
    // Unlike PosX, this does not depend on a caller. For example, current 3 and argument 2 give 5
    // while relative, and 2 otherwise.
    double v = GameArg_Real(args, i);
    return Relative() ? current + v : v;
}

// The sum is formed in double by Added and only then narrowed to float.
float AddedF(float current, const VMValue* args, int i)
{
    return (float)Added(current, args, i);
}

// A question's answer is always the real 1 or 0, never another truth value.
void SetFlag(VMValue* result, bool value)
{
    Value_SetReal(result, value ? 1 : 0);
}

// A text argument: a string's text, or "" for anything else.
const char* TextOrEmpty(const VMValue* args, int i)
{
    // A null string pointer also yields "", so callers can pass the result straight to strcmp or
    // snprintf without checks.
    return args[i].Kind() == VALUE_STRING && args[i].str != nullptr ? args[i].str : "";
}

// The comparison operators of the questions.
enum CompareOp : int { kOpEqual = 0, kOpSmaller = 1, kOpLarger = 2, kOpAtMost = 3, kOpAtLeast = 4 };

// a op b for ops 0..maxOp; false for any other op.
template <typename T>
bool Compare(const T& a, const T& b, int op, int maxOp)
{
    // An operator above maxOp gives false rather than an error. The counter questions pass
    // kOpLarger, so their operators 3 and 4 are always false.
    if (op < kOpEqual || op > maxOp) return false;
    // The default branch can only be kOpAtLeast, because the range check above has already
    // rejected every other value.
    switch (op) {
    case kOpEqual: return a == b;
    case kOpSmaller: return a < b;
    case kOpLarger: return a > b;
    case kOpAtMost: return a <= b;
    default: return a >= b;
    }
}

// The counter questions: value and operator 0..2.
void CompareCounter(VMValue* result, double counter, const VMValue* args)
{
    // Argument 0 is the value and argument 1 the operator. For example, a score of 10 with
    // arguments (5, 2) tests 10 > 5 and gives 1; operator 3 gives 0.
    SetFlag(result, Compare(counter, GameArg_Real(args, 0), GameArg_Round(args, 1), kOpLarger));
}

// The eight retired actions.
ACTION_BUILTIN(F_Nothing) {}

// ---- Motion -----------------------------------------------------------------------

constexpr int kMoveDirections = 9;
// The centre index of the nine marks stops the motion, so its entry in kMoveAngles is never used
// as a direction.
constexpr int kMoveStopIndex = 4;
// Direction of each index of action_move's text (index 4 stops).
constexpr float kMoveAngles[kMoveDirections] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// The flag counts as true from 0.5, so any later relative-aware action reads the value set here.
ACTION_BUILTIN(F_SetRelative)
{
    Object_SetActionRelative(GameArg_Flag(args, 0));
}

// Argument 0 is a nine-character text of '0' and '1' marks, one for each index of kMoveAngles.
// Argument 1 is the speed.
ACTION_BUILTIN(F_Move)
{
    // Only a string is accepted; a number gives null here and is reported below.
    const char* dirs = args[0].Kind() == VALUE_STRING ? args[0].str : nullptr;
    // The length must be exactly nine. Anything else is reported and changes nothing, even when
    // there is no caller.
    if (dirs == nullptr || std::strlen(dirs) != kMoveDirections) {
        ReportRuntimeError("Wrong argument to action_move().", false);
        return;
    }
    // Without at least one '1' the drawing loop below would never end, so this return guards it. A
    // missing caller also stops here, after the text has been checked.
    if (std::strchr(dirs, '1') == nullptr || self == nullptr) return;
    // The speed is set before a direction is drawn, and it is added to the current speed while
    // relative.
    self->SetSpeed(AddedF(self->speed, args, 1));
    int index;
    // Indices are redrawn until one is marked '1'. The check above guarantees that such an index
    // exists.
    do {
        index = (int)Random_Int(kMoveDirections);
    } while (dirs[index] != '1');
    // The stop mark zeroes direction and speed, which overrides the speed set above.
    if (index == kMoveStopIndex) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        // For example, with the text "000000010" only index 7 is marked, so the direction becomes
        // 90.
        self->SetDirection(kMoveAngles[index]);
    }
}

// Argument 0 is a direction and argument 1 a speed.
ACTION_BUILTIN(F_SetMotion)
{
    if (self == nullptr) return;
    // While relative, the direction and speed are added as one motion vector through AddMotion,
    // rather than each being added to its current value.
    if (Relative()) {
        self->AddMotion(GameArg_Float(args, 0), GameArg_Float(args, 1));
        return;
    }
    // Direction is set before speed in the absolute case.
    self->SetDirection(GameArg_Float(args, 0));
    self->SetSpeed(GameArg_Float(args, 1));
}

// While relative, the argument is added to the current hspeed through the setter.
ACTION_BUILTIN(F_SetHspeed)
{
    if (self != nullptr) self->SetHspeed(AddedF(self->hspeed, args, 0));
}

ACTION_BUILTIN(F_SetVspeed)
{
    if (self != nullptr) self->SetVspeed(AddedF(self->vspeed, args, 0));
}

// Gravity direction and amount are each added independently while relative. They are written
// straight into the fields, with no setter.
ACTION_BUILTIN(F_SetGravity)
{
    if (self == nullptr) return;
    self->gravityDirection = AddedF(self->gravityDirection, args, 0);
    self->gravity = AddedF(self->gravity, args, 1);
}

ACTION_BUILTIN(F_SetFriction)
{
    // While relative, the argument is added to the current friction.
    if (self != nullptr) self->friction = AddedF(self->friction, args, 0);
}

// Only the target point is relative. The speed in argument 2 is always taken as given.
ACTION_BUILTIN(F_MovePoint)
{
    if (self != nullptr)
        Command_MoveTowardsPoint(self, PosX(self, args, 0), PosY(self, args, 1), GameArg_Float(args, 2));
}

ACTION_BUILTIN(F_MoveTo)
{
    // Both coordinates become offsets from the caller while relative.
    if (self != nullptr) self->SetPosition(PosX(self, args, 0), PosY(self, args, 1));
}

ACTION_BUILTIN(F_MoveStart)
{
    // This ignores the relative flag and returns the caller to its xstart and ystart.
    if (self != nullptr) self->SetPosition(self->xstart, self->ystart);
}

// The sprite index is rounded. The scale is applied to both axes only when it is above 0, so 0 or
// a negative value keeps the current scale.
ACTION_BUILTIN(F_SetSprite)
{
    if (self == nullptr) return;
    Command_SetSprite(self, GameArg_Round(args, 0));
    float scale = GameArg_Float(args, 1);
    if (scale > 0) {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}

constexpr int kActionMoveRandomAttempts = 99;

// Arguments 0 and 1 are rounded to integers, and the relative flag plays no part here.
ACTION_BUILTIN(F_MoveRandom)
{
    if (self != nullptr)
        Motion_MoveRandom(self, GameArg_Round(args, 0), GameArg_Round(args, 1), kActionMoveRandomAttempts);
}

ACTION_BUILTIN(F_Snap)
{
    // The two grid sizes are floats and are never relative.
    if (self != nullptr) Command_MoveSnap(self, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

enum WrapMode : int { kWrapHorizontal = 0, kWrapVertical = 1, kWrapBoth = 2 };

ACTION_BUILTIN(F_Wrap)
{
    // Mode 2 wraps both axes. Any value other than 0, 1 or 2, such as 3, calls Command_MoveWrap
    // with both axes off.
    if (self == nullptr) return;
    int mode = GameArg_Round(args, 0);
    Command_MoveWrap(self, mode == kWrapHorizontal || mode == kWrapBoth, mode == kWrapVertical || mode == kWrapBoth);
}

ACTION_BUILTIN(F_ReverseXdir)
{
    // The speed is negated through the setter, so the motion state stays consistent with the new
    // hspeed.
    if (self != nullptr) self->SetHspeed(-self->hspeed);
}

ACTION_BUILTIN(F_ReverseYdir)
{
    if (self != nullptr) self->SetVspeed(-self->vspeed);
}

// The flag in argument 2 is passed first, ahead of the two numbers in arguments 0 and 1.
ACTION_BUILTIN(F_MoveContact)
{
    if (self != nullptr)
        Command_MoveContact(self, GameArg_Flag(args, 2), GameArg_Float(args, 0), GameArg_Float(args, 1));
}

ACTION_BUILTIN(F_Bounce)
{
    // The second flag needs exactly 1.0, unlike the 0.5 rule of GameArg_Flag, so an argument of
    // 0.7 is false here.
    if (self != nullptr) Command_MoveBounce(self, GameArg_Flag(args, 0), GameArg_Real(args, 1) == 1.0);
}

// ---- Paths and planning -------------------------------------------------------------

constexpr float kActionPathScale = 1.0f;
constexpr float kActionPathOrientation = 0.0f;

// The path always starts with scale 1 and orientation 0.
ACTION_BUILTIN(F_Path)
{
    if (self == nullptr) return;
    // The sense is inverted: argument 3 below 0.5 (for example 0) starts the path relative, and 1
    // starts it absolute.
    bool relative = GameArg_Float(args, 3) < 0.5f;
    // Argument 2, rounded, is passed ahead of argument 1, which is passed as a float.
    self->StartPath(GameArg_Round(args, 0), relative, GameArg_Round(args, 2), GameArg_Float(args, 1),
                    kActionPathScale, kActionPathOrientation);
}

ACTION_BUILTIN(F_PathEnd)
{
    // Path index -1 with all zero settings ends the current path.
    if (self != nullptr) self->StartPath(-1, false, 0, 0, 0, 0);
}

ACTION_BUILTIN(F_PathPosition)
{
    // While relative, the argument is added to the current path position.
    if (self != nullptr) self->SetPathPosition(AddedF(self->pathPosition, args, 0));
}

ACTION_BUILTIN(F_PathSpeed)
{
    // While relative, the argument is added to the current path speed.
    if (self != nullptr) self->SetPathSpeed(AddedF(self->pathSpeed, args, 0));
}

// VMTARGET_ALL and the flag in argument 3 are passed ahead of the target point. Argument 2 is the
// step size and is never relative.
ACTION_BUILTIN(F_LinearStep)
{
    if (self != nullptr)
        Motion_LinearStep(self, VMTARGET_ALL, GameArg_Flag(args, 3), PosX(self, args, 0), PosY(self, args, 1),
                          GameArg_Float(args, 2));
}

// This follows the same argument layout as F_LinearStep but takes a potential step.
ACTION_BUILTIN(F_PotentialStep)
{
    if (self != nullptr)
        Motion_PotentialStep(self, VMTARGET_ALL, GameArg_Flag(args, 3), PosX(self, args, 0), PosY(self, args, 1),
                             GameArg_Float(args, 2));
}

// ---- Instances ----------------------------------------------------------------------

ACTION_BUILTIN(F_KillObject)
{
    // The caller is passed even when it is null, and Command_DestroyInstance deals with that case.
    Command_DestroyInstance(self);
}

ACTION_BUILTIN(F_CreateObject)
{
    // Argument 0 is the object and arguments 1 and 2 the position. These are absolute when there
    // is no caller, even while relative.
    Command_CreateInstance(PosX(self, args, 1), PosY(self, args, 2), GameArg_Round(args, 0));
}

ACTION_BUILTIN(F_CreateObjectMotion)
{
    // Arguments 3 and 4 are passed as floats and are never relative.
    Command_CreateInstanceMoving(PosX(self, args, 1), PosY(self, args, 2), GameArg_Round(args, 0),
                                 GameArg_Float(args, 3), GameArg_Float(args, 4));
}

constexpr int kRandomObjectChoices = 4;

// Four object arguments are read, and one that exists is drawn to create at the point given by
// arguments 4 and 5.
ACTION_BUILTIN(F_CreateObjectRandom)
{
    int objects[kRandomObjectChoices];
    // The flag records whether at least one listed object exists.
    bool any = false;
    for (int k = 0; k < kRandomObjectChoices; ++k) {
        objects[k] = GameArg_Round(args, k);
        any = any || Object_Exists(objects[k]);
    }
    // With no existing object the drawing loop below could never end, so nothing is created.
    if (!any) return;
    int chosen;
    // Entries are redrawn until an existing object comes up, so an object listed twice is drawn
    // twice as often as one listed once.
    do {
        chosen = objects[Random_Int(kRandomObjectChoices)];
    } while (!Object_Exists(chosen));
    Command_CreateInstance(PosX(self, args, 4), PosY(self, args, 5), chosen);
}

ACTION_BUILTIN(F_ChangeObject)
{
    // The flag in argument 1 is passed through with the new object index.
    Command_ChangeInstance(self, GameArg_Round(args, 0), GameArg_Flag(args, 1));
}

ACTION_BUILTIN(F_KillPosition)
{
    // The point is relative to the caller while relative.
    Command_PositionDestroy(PosX(self, args, 0), PosY(self, args, 1));
}

ACTION_BUILTIN(F_SpriteSet)
{
    // A negative subimage keeps the current image index. The image speed is always set.
    if (self == nullptr) return;
    Command_SetSprite(self, GameArg_Round(args, 0));
    float subimage = GameArg_Float(args, 1);
    if (subimage >= 0) self->imageIndex = subimage;
    self->imageSpeed = GameArg_Float(args, 2);
}

enum MirrorMode : int { kMirrorX = 1, kMirrorY = 2, kMirrorBoth = 3 };

// Mirror 1 negates the x scale, 2 the y scale and 3 both. Any other value, such as 0, negates
// neither. For example, scales (2, 1) with mirror 3 become (-2, -1).
ACTION_BUILTIN(F_SpriteTransform)
{
    if (self == nullptr) return;
    int mirror = GameArg_Round(args, 3);
    float xscale = GameArg_Float(args, 0), yscale = GameArg_Float(args, 1);
    if (mirror == kMirrorX || mirror == kMirrorBoth) xscale = -xscale;
    if (mirror == kMirrorY || mirror == kMirrorBoth) yscale = -yscale;
    self->SetImageXScale(xscale);
    self->SetImageYScale(yscale);
    self->SetImageAngle(GameArg_Float(args, 2));
}

ACTION_BUILTIN(F_SpriteColour)
{
    if (self == nullptr) return;
    // The colour is rounded and stored directly. The alpha in argument 1 is stored as given.
    self->imageBlend = (u32)GameArg_Round(args, 0);
    self->imageAlpha = GameArg_Float(args, 1);
}

// ---- Sounds -------------------------------------------------------------------------

ACTION_BUILTIN(F_Sound)
{
    // A false return from play is reported as a missing sound.
    if (!Sound_Backend().play(GameArg_Round(args, 0), GameArg_Flag(args, 1)))
        ReportRuntimeError("Trying to play non-existing sound.", false);
}

ACTION_BUILTIN(F_EndSound)
{
    // A false return from stop is reported as a missing sound.
    if (!Sound_Backend().stop(GameArg_Round(args, 0))) ReportRuntimeError("Trying to stop non-existing sound.", false);
}

ACTION_BUILTIN(F_IfSound)
{
    // The answer is 1 or 0 according to what playing reports.
    SetFlag(result, Sound_Backend().playing(GameArg_Round(args, 0)));
}

// ---- Rooms, game and timing -----------------------------------------------------------

ACTION_BUILTIN(F_AnotherRoom)
{
    Command_RoomGoto(GameArg_Round(args, 0));
}

ACTION_BUILTIN(F_CurrentRoom)
{
    Command_RoomRestart();
}

ACTION_BUILTIN(F_PreviousRoom)
{
    Command_RoomPrevious();
}

ACTION_BUILTIN(F_NextRoom)
{
    Command_RoomNext();
}

ACTION_BUILTIN(F_IfPreviousRoom)
{
    // The answer is true unless the current room is the first one in order.
    SetFlag(result, g_Room.currentIndex != Room_First());
}

ACTION_BUILTIN(F_IfNextRoom)
{
    // The answer is true unless the current room is the last one in order.
    SetFlag(result, g_Room.currentIndex != Room_Last());
}

ACTION_BUILTIN(F_EndGame)
{
    Command_EndGame();
}

ACTION_BUILTIN(F_RestartGame)
{
    Command_RestartGame();
}

// The text of a file argument (a number as its text), owned by the caller.
char* FileArg(const VMValue* args, int i)
{
    // A number becomes its text. The caller frees the result with MEM_FREE.
    return Value_ToNewString(&args[i]);
}

ACTION_BUILTIN(F_SaveGame)
{
    char* name = FileArg(args, 0);
    Game_SaveToFile(name);
    MEM_FREE(name);
}

ACTION_BUILTIN(F_LoadGame)
{
    char* name = FileArg(args, 0);
    Game_LoadFromFile(name);
    MEM_FREE(name);
}

constexpr double kMicrosecondsPerMillisecond = 1000.0;

// Argument 0 is in milliseconds. When the flag in argument 1 is set and a room exists, the room is
// drawn and the frame is finished and restarted before sleeping.
ACTION_BUILTIN(F_Sleep)
{
    if (GameArg_Flag(args, 1) && g_Room.current != nullptr) {
        g_Room.current->Draw();
        GR_D3D_Finish_Frame(true);
        GR_D3D_Start_Frame();
    }
    // Milliseconds become microseconds, rounded to the nearest whole number. For example, 2.5 ms
    // gives 2500, while 0.0004 ms gives 0 and there is no sleep.
    double micro = std::nearbyint(GameArg_Real(args, 0) * kMicrosecondsPerMillisecond);
    // Timing_Sleep does nothing below 1; the top keeps the conversion defined.
    if (micro >= 1.0 && micro < 9.2e18) Timing_Sleep((int64)micro);
}

// ---- Alarms and timelines ---------------------------------------------------------------

ACTION_BUILTIN(F_SetAlarm)
{
    // Argument 0 is the step count and argument 1 the alarm number.
    if (self == nullptr) return;
    int alarm = GameArg_Round(args, 1);
    int steps = GameArg_Round(args, 0);
    int current = self->GetAlarm(alarm);
    // The relative sum is used only when the alarm is already set (not negative). For example,
    // current 10 with argument 5 gives 15, but current -1 with argument 5 gives 5. The sum is
    // formed in double, so the int addition cannot overflow.
    if (Relative() && current >= 0) steps = (int)Math_RoundToInt32((double)current + steps);
    self->SetAlarm(alarm, steps);
}

// Setting a timeline always starts it running from the given position.
ACTION_BUILTIN(F_SetTimeline)
{
    if (self == nullptr) return;
    self->timelineIndex = GameArg_Round(args, 0);
    self->timelinePosition = GameArg_Float(args, 1);
    self->timelineRunning = true;
}

// The timeline runs only when argument 2 rounds to 0, and any other value pauses it. It loops only
// when argument 3 rounds to exactly 1.
ACTION_BUILTIN(F_TimelineSet)
{
    if (self == nullptr) return;
    self->timelineIndex = GameArg_Round(args, 0);
    self->timelinePosition = GameArg_Float(args, 1);
    self->timelineRunning = GameArg_Round(args, 2) == 0;
    self->timelineLoop = GameArg_Round(args, 3) == 1;
}

ACTION_BUILTIN(F_SetTimelinePosition)
{
    // While relative, the argument is added to the current timeline position.
    if (self != nullptr) self->timelinePosition = AddedF(self->timelinePosition, args, 0);
}

ACTION_BUILTIN(F_SetTimelineSpeed)
{
    // While relative, the argument is added to the current timeline speed.
    if (self != nullptr) self->timelineSpeed = AddedF(self->timelineSpeed, args, 0);
}

ACTION_BUILTIN(F_TimelineStart)
{
    if (self != nullptr) self->timelineRunning = true;
}

ACTION_BUILTIN(F_TimelinePause)
{
    if (self != nullptr) self->timelineRunning = false;
}

// Stopping also rewinds the timeline to position 0, unlike pausing.
ACTION_BUILTIN(F_TimelineStop)
{
    if (self == nullptr) return;
    self->timelineRunning = false;
    self->timelinePosition = 0;
}

// ---- Questions ----------------------------------------------------------------------

ACTION_BUILTIN(F_If)
{
    // The result is the argument's own real value, not a 0 or 1 flag.
    Value_SetReal(result, GameArg_Real(args, 0));
}

ACTION_BUILTIN(F_IfEmpty)
{
    // The rounded argument 2 becomes a bool for Command_PlaceFreeFor. With no caller, the result
    // stays 0.
    if (self != nullptr)
        SetFlag(result, Command_PlaceFreeFor(self, PosX(self, args, 0), PosY(self, args, 1), GameArg_Round(args, 2) != 0));
}

ACTION_BUILTIN(F_IfCollision)
{
    // This is the inverse of F_IfEmpty. With no caller, the result still stays 0 rather than 1.
    if (self != nullptr)
        SetFlag(result, !Command_PlaceFreeFor(self, PosX(self, args, 0), PosY(self, args, 1), GameArg_Round(args, 2) != 0));
}

ACTION_BUILTIN(F_IfObject)
{
    if (self == nullptr) return;
    int target = GameArg_Round(args, 0);
    // The self and other targets become instance ids. When there is no other instance,
    // VMTARGET_OTHER is passed on unchanged.
    if (target == VMTARGET_SELF) target = self->id;
    else if (target == VMTARGET_OTHER && other != nullptr) target = other->id;
    SetFlag(result, Command_PlaceMeeting(self, PosX(self, args, 1), PosY(self, args, 2), target));
}

ACTION_BUILTIN(F_IfNumber)
{
    int target = GameArg_Round(args, 0);
    // The self and other targets always count as 0 instances, with no lookup. The operator runs
    // from 0 to 2.
    int count = target == VMTARGET_SELF || target == VMTARGET_OTHER ? 0 : Command_InstanceNumber(target);
    SetFlag(result, Compare((double)count, GameArg_Real(args, 1), GameArg_Round(args, 2), kOpLarger));
}

ACTION_BUILTIN(F_IfQuestion)
{
    // The value is converted to text, and String_HashToNewline is applied before showing it.
    char* text = Value_ToNewString(&args[0]);
    String_HashToNewline(text);
    // Any nonzero answer from the dialog counts as true. IO_Clear runs once the dialog has
    // returned and the text has been freed.
    SetFlag(result, Interaction_ShowQuestion("", text) != 0);
    MEM_FREE(text);
    IO_Clear();
}

constexpr double kDiceScale = 1000.0;

// Argument 0 is the number of sides.
ACTION_BUILTIN(F_IfDice)
{
    double sides = GameArg_Real(args, 0);
    // One side or fewer, including 0 and negative values, always gives true.
    if (sides <= 1) {
        SetFlag(result, true);
        return;
    }
    // The sides are scaled by 1000 so fractional counts work. For example, 6 gives a range of
    // 6000, and the answer is true when the draw is at most 1000. A count of 1.5 gives a range of
    // 1500.
    int range = Math_RoundToInt32(sides * kDiceScale);
    SetFlag(result, Random_Int(range) <= (u32)kDiceScale);
}

ACTION_BUILTIN(F_IfMouse)
{
    int button = GameArg_Round(args, 0);
    // For a button in range, the held check runs first. When the button is not held, the released
    // check is used instead, so a release also counts.
    if (button >= kIOButtonLeft && button <= kIOButtons) {
        Mouse_CheckButton(result, kIOMouseDevice, button);
        if (BuiltinValue_Real(result) == 0) Mouse_CheckButtonReleased(result, kIOMouseDevice, button);
        return;
    }
    // A button outside the range is checked as kIOButtonNone.
    Mouse_CheckButton(result, kIOMouseDevice, kIOButtonNone);
}

ACTION_BUILTIN(F_IfAligned)
{
    // Arguments 0 and 1 are the grid sizes as reals.
    if (self != nullptr) SetFlag(result, Motion_PlaceSnapped(self, GameArg_Real(args, 0), GameArg_Real(args, 1)));
}

ACTION_BUILTIN(F_IfVariable)
{
    // Both values must be strings or both must be numbers. A mix is reported and leaves the result
    // 0.
    int op = GameArg_Round(args, 2);
    bool aText = args[0].Kind() == VALUE_STRING, bText = args[1].Kind() == VALUE_STRING;
    if (aText != bText) {
        ReportRuntimeError("Cannot compare arguments.", false);
        return;
    }
    if (aText) {
        // Strings are ordered by the sign of strcmp against 0. For example, "abc" against "abd"
        // gives a negative value, so operator 1 (smaller) is true.
        int order = std::strcmp(TextOrEmpty(args, 0), TextOrEmpty(args, 1));
        SetFlag(result, Compare(order, 0, op, kOpAtLeast));
        return;
    }
    // Numbers allow all five operators, 0 to 4.
    SetFlag(result, Compare(GameArg_Real(args, 0), GameArg_Real(args, 1), op, kOpAtLeast));
}

// ---- Score, lives and health -------------------------------------------------------------

ACTION_BUILTIN(F_SetScore)
{
    int score = GameArg_Round(args, 0);
    // The sum is widened to 64 bits before it is narrowed back to int.
    Game_SetScore(Relative() ? (int)((s64)g_Run.score + score) : score);
}

ACTION_BUILTIN(F_IfScore)
{
    // The score is compared through CompareCounter, which allows operators 0 to 2.
    CompareCounter(result, g_Run.score, args);
}

ACTION_BUILTIN(F_SetLife)
{
    int lives = GameArg_Round(args, 0);
    // The sum is widened to 64 bits before it is narrowed back to int.
    Game_SetLives(Relative() ? (int)((s64)g_Run.lives + lives) : lives);
}

ACTION_BUILTIN(F_IfLife)
{
    CompareCounter(result, g_Run.lives, args);
}

ACTION_BUILTIN(F_SetHealth)
{
    // Health is a real, so the relative sum is not rounded.
    Game_SetHealth(Added(g_Run.health, args, 0));
}

ACTION_BUILTIN(F_IfHealth)
{
    CompareCounter(result, g_Run.health, args);
}

constexpr int kTextDefault = -1;  // the line height, no wrapping

// caption and the counter drawn at the point.
void DrawCounter(CInstance* self, const VMValue* args, int counter)
{
    // A caption too long for the 1024-byte buffer is cut short by snprintf. The point is in
    // arguments 0 and 1 and the caption in argument 2.
    char text[1024];
    std::snprintf(text, sizeof text, "%s%d", TextOrEmpty(args, 2), counter);
    GR_Text_Draw(text, kTextDefault, kTextDefault, PosX(self, args, 0), PosY(self, args, 1));
}

ACTION_BUILTIN(F_DrawScore)
{
    DrawCounter(self, args, g_Run.score);
}

ACTION_BUILTIN(F_DrawLife)
{
    DrawCounter(self, args, g_Run.lives);
}

// This value is passed as the blend colour in every sprite and background draw in this file.
constexpr u32 kWhite = 0xFFFFFFu;

ACTION_BUILTIN(F_DrawLifeImages)
{
    // Argument 2 is the sprite. A missing sprite draws nothing.
    CSprite* sprite = Sprite_Data(GameArg_Round(args, 2));
    if (sprite == nullptr) return;
    float x = PosX(self, args, 0), y = PosY(self, args, 1);
    // One subimage-0 image is drawn per life, spaced by the sprite width. For example, 3 lives,
    // width 16 and x 10 give x positions 10, 26 and 42. Zero or negative lives draw nothing.
    for (int k = 0; k < g_Run.lives; ++k)
        sprite->Draw(0, kWhite, x + (float)k * (float)sprite->width, y, 1.0f, 1.0f, 0.0f, 1.0f);
}

// The health bar's colours (colour words, 0xBBGGRR).
constexpr int kHealthColours = 17;
constexpr u32 kHealthColourTable[kHealthColours] = {
    0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000,
    0x800080, 0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
};
constexpr u32 kBlack = 0x000000u;
// Bar modes 0 and 1 choose fixed three-colour ramps, and modes from 2 up each choose a single
// table colour.
enum HealthBarColours : int { kBarRedToGreen = 0, kBarBlackToWhite = 1, kBarFirstSingle = 2 };
constexpr int kHealthBarLeftToRight = 0;

u32 HealthColour(int entry)
{
    // An entry outside the table gives kBlack.
    return entry >= 0 && entry < kHealthColours ? kHealthColourTable[entry] : kBlack;
}

ACTION_BUILTIN(F_DrawHealth)
{
    // All four corners are relative to the caller while relative.
    float x1 = PosX(self, args, 0), y1 = PosY(self, args, 1), x2 = PosX(self, args, 2), y2 = PosY(self, args, 3);
    // Argument 4 acts both as a flag and as a colour index. For example, 0 hides the back, while 3
    // shows it in table entry 3.
    bool showBack = GameArg_Flag(args, 4);
    u32 back = HealthColour(GameArg_Round(args, 4));
    int bar = GameArg_Round(args, 5);
    u32 minColour = kBlack, midColour = kBlack, maxColour = kBlack;
    if (bar == kBarRedToGreen) {
        minColour = 0x0000FF;
        midColour = 0x00FFFF;
        maxColour = 0x00FF00;
    } else if (bar == kBarBlackToWhite) {
        minColour = 0x000000;
        midColour = 0x808080;
        maxColour = 0xFFFFFF;
    } else if (bar >= kBarFirstSingle && bar <= kHealthColours) {
        minColour = midColour = maxColour = HealthColour(bar - 1);
    }
    // Health is drawn against a fixed left-to-right direction.
    GR_Draw_HealthBar(back, minColour, midColour, maxColour, kHealthBarLeftToRight, showBack, true, x1, y1, x2, y2,
                      (float)g_Run.health);
}

ACTION_BUILTIN(F_SetCaption)
{
    // The flags at arguments 0, 2 and 4 must each round to exactly 1. The texts are at arguments
    // 1, 3 and 5.
    Game_SetCaptions(GameArg_Round(args, 0) == 1, GameArg_Round(args, 2) == 1, GameArg_Round(args, 4) == 1,
                     TextOrEmpty(args, 1), TextOrEmpty(args, 3), TextOrEmpty(args, 5));
}

constexpr int kHighscoreBoxHalf = 100;

// Only the room size is used: a 200-pixel box is centred in the room. For example, a 640 by 480
// room gives (220, 140, 420, 340).
ACTION_BUILTIN(F_HighscoreShow)
{
    int w = 0, h = 0;
    GR_GetRoomSize(&w, &h);
    int cx = (int)std::floor(w / 2.0), cy = (int)std::floor(h / 2.0);
    Highscore_Draw(cx - kHighscoreBoxHalf, cy - kHighscoreBoxHalf, cx + kHighscoreBoxHalf, cy + kHighscoreBoxHalf);
}

ACTION_BUILTIN(F_HighscoreClear)
{
    // Highscore_Clear is the only step.
    Highscore_Clear();
}

// ---- Messages, resources and scripts ----------------------------------------------------

ACTION_BUILTIN(F_Message)
{
    // Strings have String_HashToNewline applied. Numbers are printed with %e, so 5 becomes
    // "5.000000e+00". The result is always 1.
    char* text;
    if (args[0].Kind() == VALUE_STRING) {
        text = MEM_STRDUP(TextOrEmpty(args, 0));
        String_HashToNewline(text);
    } else {
        char number[64];
        std::snprintf(number, sizeof number, "%e", GameArg_Real(args, 0));
        text = MEM_STRDUP(number);
    }
    Interaction_ShowMessage(text);
    MEM_FREE(text);
    IO_Clear();
    Value_SetReal(result, 1);
}

ACTION_BUILTIN(F_ShowInfo)
{
    // IO_Clear is the only step.
    IO_Clear();
}

ACTION_BUILTIN(F_ShowVideo)
{
    // Argument 1 rounding to 1 or more chooses windowed. The result is always 1.
    bool windowed = GameArg_Round(args, 1) >= 1;
    Game_SetVideoWindowed(windowed);
    IO_Clear();
    Value_SetReal(result, 1);
}

ACTION_BUILTIN(F_Webpage)
{
    // Opening a page is not available on this platform.
    ReportRuntimeError("Failed to open the webpage.", false);
}

// The resource replacements: a missing resource or file is reported.
bool ReplaceableFile(bool resourceExists, const VMValue* args, int fileArg, char** name)
{
    *name = nullptr;
    // The resource is checked before the file argument is read. On every false return the caller
    // must not free name.
    if (!resourceExists) {
        ReportRuntimeError("Trying to replace non-existing resource.", false);
        return false;
    }
    *name = Value_ToNewString(&args[fileArg]);
    // A missing file frees the converted name before returning false.
    if (!File_Exists(*name)) {
        ReportRuntimeError("File does not exist.", false);
        MEM_FREE(*name);
        return false;
    }
    return true;
}

// The sprite is replaced while keeping its current precise, transparent, smooth and preload
// settings and its origin. Argument 2 is rounded.
ACTION_BUILTIN(F_ReplaceSprite)
{
    int index = GameArg_Round(args, 0);
    char* name;
    if (!ReplaceableFile(Sprite_Exists(index), args, 1, &name)) return;
    const CSprite* sprite = Sprite_Data(index);
    Sprite_Replace(index, name, GameArg_Round(args, 2), sprite->precise, sprite->transparent, sprite->smooth,
                   sprite->preload, sprite->originX, sprite->originY);
    MEM_FREE(name);
}

// The sound is replaced while keeping its current kind and preload setting.
ACTION_BUILTIN(F_ReplaceSound)
{
    int index = GameArg_Round(args, 0);
    char* name;
    if (!ReplaceableFile(Sound_Data(index) != nullptr, args, 1, &name)) return;
    CSound* sound = Sound_Data(index);
    Sound_Replace(index, name, sound->kind, sound->preload);
    MEM_FREE(name);
}

// The background is replaced while keeping its current transparent, smooth and preload settings.
ACTION_BUILTIN(F_ReplaceBackground)
{
    int index = GameArg_Round(args, 0);
    char* name;
    if (!ReplaceableFile(Background_Data(index) != nullptr, args, 1, &name)) return;
    CBackground* back = Background_Data(index);
    Background_Replace(index, name, back->GetTransparent(), back->GetSmooth(), back->GetPreload());
    MEM_FREE(name);
}

constexpr int kScriptActionArguments = 5;

// Argument 0 is the script. Arguments 1 to 5 are copied into a local array that is freed after the
// run.
ACTION_BUILTIN(F_ExecuteScript)
{
    VMValue scriptArgs[kScriptActionArguments] = {};
    for (int k = 0; k < kScriptActionArguments; ++k) Value_Copy(&scriptArgs[k], &args[k + 1]);
    Script_Run(GameArg_Round(args, 0), self, other, kScriptActionArguments, nullptr, scriptArgs);
    for (VMValue& v : scriptArgs) Value_Free(&v);
    // After the run, a raised error flag is reported with the last error text, or with "" when
    // there is none.
    if (g_Code.errorFlag)
        ReportRuntimeError(g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "", false);
}

ACTION_BUILTIN(F_Inherited)
{
    // This runs the parent object's handler for the event now in progress, with the same type and
    // subevent. An object without an existing parent does nothing.
    CObject* object = Object_Data(g_Code.eventContext.objectIndex);
    if (self == nullptr || object == nullptr || !Object_Exists(object->parentIndex)) return;
    PerformEvent(self, other, object->parentIndex, g_Code.eventContext.eventType, g_Code.eventContext.subEvent);
}

ACTION_BUILTIN(F_DrawVariable)
{
    // Any value is converted to text before it is drawn at the point in arguments 1 and 2.
    char* text = Value_ToNewString(&args[0]);
    GR_Text_Draw(text, kTextDefault, kTextDefault, PosX(self, args, 1), PosY(self, args, 2));
    MEM_FREE(text);
}

// ---- The action particle system ---------------------------------------------------------

RunState::ActionParticles& Slots()
{
    // One shared record holds the action system and its slot tables for type and emitter ids.
    return g_Run.actionParticles;
}

// The action system, made when there is none.
int ActionSystem()
{
    // When the system is missing, either never made or destroyed, a new one is created and
    // EmptySlots is called on the slot record.
    RunState::ActionParticles& p = Slots();
    if (!ParticleSystem_Exists(p.system)) {
        p.system = ParticleSystem_Create();
        p.EmptySlots();
    }
    return p.system;
}

bool InSlotRange(int slot)
{
    // Slots run from 0 to kActionParticleSlots - 1.
    return slot >= 0 && slot < kActionParticleSlots;
}

// The particle type of a slot, made on first use; -1 for a slot outside the
// table.
int TypeSlot(int slot)
{
    // The system is ensured even for a slot outside the range. A missing or destroyed type is
    // replaced with a new one.
    ActionSystem();
    if (!InSlotRange(slot)) return -1;
    int& type = Slots().types[slot];
    if (!ParticleType_Exists(type)) type = ParticleType_Create();
    return type;
}

// The type a slot holds (-1 when empty or outside the table).
int HeldType(int slot)
{
    // This never creates a type and does not check that the held type still exists.
    return InSlotRange(slot) ? Slots().types[slot] : -1;
}

// The emitter a slot holds in the action system; -1 when there is none.
int HeldEmitter(int system, int slot)
{
    // The emitter must exist in the given system to count.
    if (!InSlotRange(slot)) return -1;
    int emitter = Slots().emitters[slot];
    return ParticleEmitter_Exists(system, emitter) ? emitter : -1;
}

ACTION_BUILTIN(F_PartSystCreate)
{
    // An existing system is cleared and kept, not destroyed. Its depth comes from argument 0 and
    // the slots are emptied.
    RunState::ActionParticles& p = Slots();
    if (ParticleSystem_Exists(p.system)) ParticleSystem_Clear(p.system);
    else p.system = ParticleSystem_Create();
    ParticleSystem_Depth(p.system, GameArg_Float(args, 0));
    p.EmptySlots();
}

ACTION_BUILTIN(F_PartSystDestroy)
{
    // Setting the system to -1 makes ActionSystem create a new one on the next use.
    RunState::ActionParticles& p = Slots();
    ParticleSystem_Destroy(p.system);
    p.system = -1;
    p.EmptySlots();
}

ACTION_BUILTIN(F_PartSystClear)
{
    // ActionSystem makes sure a system exists before its particles are cleared.
    ParticleSystem_ClearParticles(ActionSystem());
}

ACTION_BUILTIN(F_PartTypeCreate)
{
    // A slot outside the range changes nothing, although the system is still made.
    int type = TypeSlot(GameArg_Round(args, 0));
    if (type < 0) return;
    ParticleType_Shape(type, GameArg_Round(args, 1));
    // The sprite in argument 2 is set with fixed flags, and the three size floats come from
    // arguments 3 to 5 with a fixed trailing 0.
    ParticleType_Sprite(type, GameArg_Round(args, 2), true, false, false);
    ParticleType_Size(type, GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5), 0.0f);
}

ACTION_BUILTIN(F_PartTypeCreateOld)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    if (type < 0) return;
    ParticleType_Shape(type, GameArg_Round(args, 1));
    // The size comes from arguments 2 and 3, and the colour pair from arguments 4 and 5.
    ParticleType_Size(type, GameArg_Float(args, 2), GameArg_Float(args, 3), 0.0f, 0.0f);
    ParticleType_Colour2(type, (u32)GameArg_Round(args, 4), (u32)GameArg_Round(args, 5));
}

ACTION_BUILTIN(F_PartTypeColour)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    if (type < 0) return;
    u32 colour1 = (u32)GameArg_Round(args, 2), colour2 = (u32)GameArg_Round(args, 3);
    // A nonzero argument 1 sets the two colours with ParticleType_Colour2, while 0 mixes them with
    // ParticleType_ColourMix. The alpha pair comes from arguments 4 and 5.
    if (GameArg_Round(args, 1) != 0) ParticleType_Colour2(type, colour1, colour2);
    else ParticleType_ColourMix(type, colour1, colour2);
    ParticleType_Alpha2(type, GameArg_Float(args, 4), GameArg_Float(args, 5));
}

ACTION_BUILTIN(F_PartTypeLife)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    // The life range comes from arguments 1 and 2, each rounded.
    if (type >= 0) ParticleType_Life(type, GameArg_Round(args, 1), GameArg_Round(args, 2));
}

ACTION_BUILTIN(F_PartTypeSpeed)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    if (type < 0) return;
    // The third speed value is argument 5 negated, so 0.1 becomes -0.1. The direction range comes
    // from arguments 3 and 4.
    ParticleType_Speed(type, GameArg_Float(args, 1), GameArg_Float(args, 2), -GameArg_Float(args, 5), 0.0f);
    ParticleType_Direction(type, GameArg_Float(args, 3), GameArg_Float(args, 4), 0.0f, 0.0f);
}

ACTION_BUILTIN(F_PartTypeGravity)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    // The two gravity floats come from arguments 1 and 2.
    if (type >= 0) ParticleType_Gravity(type, GameArg_Float(args, 1), GameArg_Float(args, 2));
}

ACTION_BUILTIN(F_PartTypeSecondary)
{
    int type = TypeSlot(GameArg_Round(args, 0));
    if (type < 0) return;
    // The step type comes from slot argument 1 with count argument 2, and the death type from slot
    // argument 3 with count argument 4. A slot outside the range gives -1.
    ParticleType_Step(type, GameArg_Round(args, 2), HeldType(GameArg_Round(args, 1)));
    ParticleType_Death(type, GameArg_Round(args, 4), HeldType(GameArg_Round(args, 3)));
}

// An emitter already in the slot is reused. Otherwise a new one is created and stored.
ACTION_BUILTIN(F_PartEmitCreate)
{
    int system = ActionSystem();
    int slot = GameArg_Round(args, 0);
    if (!InSlotRange(slot)) return;
    int emitter = HeldEmitter(system, slot);
    if (emitter < 0) emitter = Slots().emitters[slot] = ParticleEmitter_Create(system);
    // The shape comes from argument 1 and the box from arguments 2 to 5, always with linear
    // distribution.
    ParticleEmitter_Region(system, emitter, GameArg_Round(args, 1), ED_Linear, GameArg_Float(args, 2),
                           GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5));
}

ACTION_BUILTIN(F_PartEmitDestroy)
{
    int system = ActionSystem();
    int slot = GameArg_Round(args, 0);
    // An empty slot or a slot outside the range does nothing. Otherwise the slot is reset to -1.
    int emitter = HeldEmitter(system, slot);
    if (emitter < 0) return;
    ParticleEmitter_Destroy(system, emitter);
    Slots().emitters[slot] = -1;
}

// The emitter of a burst or stream; -1 (reported) when its slot is empty.
int EmittingFrom(int system, const VMValue* args)
{
    // This is shared by bursts and streams, so both report an empty slot the same way.
    int emitter = HeldEmitter(system, GameArg_Round(args, 0));
    if (emitter < 0) ReportRuntimeError("The particle emitter must first be created.", false);
    return emitter;
}

ACTION_BUILTIN(F_PartEmitBurst)
{
    int system = ActionSystem();
    int emitter = EmittingFrom(system, args);
    // The type comes from slot argument 1 and the rounded count from argument 2.
    if (emitter >= 0)
        ParticleEmitter_Burst(system, emitter, HeldType(GameArg_Round(args, 1)), GameArg_Round(args, 2));
}

ACTION_BUILTIN(F_PartEmitStream)
{
    int system = ActionSystem();
    int emitter = EmittingFrom(system, args);
    // This uses the same layout as a burst but starts a stream.
    if (emitter >= 0)
        ParticleEmitter_Stream(system, emitter, HeldType(GameArg_Round(args, 1)), GameArg_Round(args, 2));
}

// ---- CD, cursor, web page ------------------------------------------------------------------

ACTION_BUILTIN(F_CdPresent)
{
    // The result is always 1, while every other CD action is F_Nothing.
    Value_SetReal(result, 1);
}

constexpr int kCursorShown = 0;
constexpr int kCursorHidden = -1;

ACTION_BUILTIN(F_SetCursor)
{
    // Argument 0 is the cursor sprite, and the flag in argument 1 chooses shown or hidden.
    Game_SetCursorSprite(GameArg_Round(args, 0));
    GR_Window_SetCursor(GameArg_Flag(args, 1) ? kCursorShown : kCursorHidden);
}

enum FullscreenMode : int { kWindowed = 1, kFullscreen = 2 };

ACTION_BUILTIN(F_Fullscreen)
{
    // Mode 1 is windowed and 2 is fullscreen. Any other value, such as 0, toggles the current
    // state.
    int mode = GameArg_Round(args, 0);
    if (mode == kWindowed) GR_Window_SetFullscreen(false);
    else if (mode == kFullscreen) GR_Window_SetFullscreen(true);
    else GR_Window_SetFullscreen(GR_Window_GetFullscreen() == 0);
}

// ---- Drawing ----------------------------------------------------------------------------

ACTION_BUILTIN(F_DrawSprite)
{
    CSprite* sprite = Sprite_Data(GameArg_Round(args, 0));
    if (sprite == nullptr) {
        ReportRuntimeError("Trying to draw a non-existing sprite.", false);
        return;
    }
    float subimage = GameArg_Float(args, 3);
    // A negative subimage uses the caller's image index, or 0 when there is no caller. The frame
    // is floored before truncation, so 2.7 draws frame 2.
    float frame = subimage < 0 ? (self != nullptr ? self->imageIndex : 0.0f) : subimage;
    sprite->Draw(Math_TruncToInt32(std::floor(frame)), kWhite, PosX(self, args, 1), PosY(self, args, 2), 1.0f, 1.0f,
                 0.0f, 1.0f);
}

ACTION_BUILTIN(F_DrawBackground)
{
    CBackground* back = Background_Data(GameArg_Round(args, 0));
    if (back == nullptr) {
        ReportRuntimeError("Trying to draw a non-existing background.", false);
        return;
    }
    float x = PosX(self, args, 1), y = PosY(self, args, 2);
    // When the flag in argument 3 is clear, a single image is drawn at the point.
    if (!GameArg_Flag(args, 3)) {
        back->Draw(x, y);
        return;
    }
    int w = 0, h = 0;
    GR_GetRoomSize(&w, &h);
    // When tiled, the background fills the room size on both axes with the current draw alpha.
    back->DrawTiled(x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, (float)w, (float)h, kWhite, GR_GetDrawAlpha());
}

// A text argument as draw_text takes it: a string as it is, else its text.
class TextArgument {
public:
    // Strings are borrowed and every other value is converted and owned. Copying is deleted so the
    // owned text is freed exactly once.
    TextArgument(const VMValue* args, int i)
    {
        if (args[i].Kind() == VALUE_STRING) m_Text = TextOrEmpty(args, i);
        else m_Text = m_Owned = Value_ToNewString(&args[i]);
    }
    ~TextArgument() { MEM_FREE(m_Owned); }
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    const char* Text() const { return m_Text; }

private:
    // For a string argument this points into the argument itself.
    const char* m_Text = "";
    // This is non-null only for converted text, and the destructor frees it.
    char* m_Owned = nullptr;
};

ACTION_BUILTIN(F_DrawText)
{
    TextArgument text(args, 0);
    // Both size values are kTextDefault, which per its comment means the line height and no
    // wrapping.
    GR_Text_Draw(text.Text(), kTextDefault, kTextDefault, PosX(self, args, 1), PosY(self, args, 2));
}

ACTION_BUILTIN(F_DrawTextTransformed)
{
    TextArgument text(args, 0);
    // Arguments 3 to 5 are passed as floats and are never relative.
    GR_Text_DrawTransformed(text.Text(), kTextDefault, kTextDefault, PosX(self, args, 1), PosY(self, args, 2),
                            GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5));
}

// The box of the four first arguments.
struct Box {
    float x1, y1, x2, y2;
};
Box BoxArgs(const CInstance* self, const VMValue* args)
{
    // All four corners are relative to the caller while relative.
    return {PosX(self, args, 0), PosY(self, args, 1), PosX(self, args, 2), PosY(self, args, 3)};
}

u32 ColourArg(const VMValue* args, int i)
{
    return (u32)GameArg_Round(args, i);
}

ACTION_BUILTIN(F_DrawRectangle)
{
    Box b = BoxArgs(self, args);
    GR_Draw_Rectangle(GameArg_Flag(args, 4), b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawGradientHor)
{
    Box b = BoxArgs(self, args);
    u32 left = ColourArg(args, 4), right = ColourArg(args, 5);
    // Argument 4 goes to the first and fourth corner slots, and argument 5 to the second and
    // third.
    GR_Draw_RectangleColour(left, right, right, left, false, b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawGradientVert)
{
    Box b = BoxArgs(self, args);
    u32 top = ColourArg(args, 4), bottom = ColourArg(args, 5);
    // Argument 4 fills the first two corner slots and argument 5 the last two.
    GR_Draw_RectangleColour(top, top, bottom, bottom, false, b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawEllipse)
{
    Box b = BoxArgs(self, args);
    // The flag in argument 4 is passed ahead of the box.
    GR_Draw_Ellipse(GameArg_Flag(args, 4), b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawEllipseGradient)
{
    Box b = BoxArgs(self, args);
    // The two colours are passed with a fixed false ahead of the box.
    GR_Draw_EllipseColour(ColourArg(args, 4), ColourArg(args, 5), false, b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawLine)
{
    Box b = BoxArgs(self, args);
    GR_Draw_Line(b.x1, b.y1, b.x2, b.y2);
}

ACTION_BUILTIN(F_DrawArrow)
{
    Box b = BoxArgs(self, args);
    // The size in argument 4 is never relative.
    GR_Draw_Arrow(b.x1, b.y1, b.x2, b.y2, GameArg_Float(args, 4));
}

ACTION_BUILTIN(F_Colour)
{
    GR_SetDrawColour(ColourArg(args, 0));
}

ACTION_BUILTIN(F_Font)
{
    // The font comes from argument 0 and the horizontal alignment from argument 1.
    GR_Text_SetFont(GameArg_Round(args, 0));
    GR_Text_SetHAlign(GameArg_Round(args, 1));
}

ACTION_BUILTIN(F_Effect)
{
    // Argument 5 below 0.5 makes the first parameter true. The point in arguments 1 and 2 is
    // relative.
    Effect_Create(GameArg_Real(args, 5) < 0.5, GameArg_Round(args, 0), GameArg_Round(args, 3), ColourArg(args, 4),
                  PosX(self, args, 1), PosY(self, args, 2));
}

ACTION_BUILTIN(F_Snapshot)
{
    // Any value is turned into the file name text and freed after the save.
    char* name = Value_ToNewString(&args[0]);
    Display_ScreenSave(name);
    MEM_FREE(name);
}

}  // namespace

// Each row gives a name, a function and an argument count. Several names share one function, such
// as the colour spellings, and the retired and CD names map to F_Nothing.
void InitActionFunctions()
{
    static const BuiltinRegistration kRows[] = {
        {"action_path_old", F_Nothing, 3},
        {"action_set_sprite", F_SetSprite, 2},
        {"action_draw_font", F_Nothing, 1},
        {"action_draw_font_old", F_Nothing, 6},
        {"action_fill_color", F_Nothing, 1},
        {"action_fill_colour", F_Nothing, 1},
        {"action_line_color", F_Nothing, 1},
        {"action_line_colour", F_Nothing, 1},
        {"action_highscore", F_Nothing, 0},
        {"action_set_relative", F_SetRelative, 1},
        {"action_move", F_Move, 2},
        {"action_set_motion", F_SetMotion, 2},
        {"action_set_hspeed", F_SetHspeed, 1},
        {"action_set_vspeed", F_SetVspeed, 1},
        {"action_set_gravity", F_SetGravity, 2},
        {"action_set_friction", F_SetFriction, 1},
        {"action_move_point", F_MovePoint, 3},
        {"action_move_to", F_MoveTo, 2},
        {"action_move_start", F_MoveStart, 0},
        {"action_move_random", F_MoveRandom, 2},
        {"action_snap", F_Snap, 2},
        {"action_wrap", F_Wrap, 1},
        {"action_reverse_xdir", F_ReverseXdir, 0},
        {"action_reverse_ydir", F_ReverseYdir, 0},
        {"action_move_contact", F_MoveContact, 3},
        {"action_bounce", F_Bounce, 2},
        {"action_path", F_Path, 4},
        {"action_path_end", F_PathEnd, 0},
        {"action_path_position", F_PathPosition, 1},
        {"action_path_speed", F_PathSpeed, 1},
        {"action_linear_step", F_LinearStep, 4},
        {"action_potential_step", F_PotentialStep, 4},
        {"action_kill_object", F_KillObject, 0},
        {"action_create_object", F_CreateObject, 3},
        {"action_create_object_motion", F_CreateObjectMotion, 5},
        {"action_create_object_random", F_CreateObjectRandom, 6},
        {"action_change_object", F_ChangeObject, 2},
        {"action_kill_position", F_KillPosition, 2},
        {"action_sprite_set", F_SpriteSet, 3},
        {"action_sprite_transform", F_SpriteTransform, 4},
        {"action_sprite_color", F_SpriteColour, 2},
        {"action_sprite_colour", F_SpriteColour, 2},
        {"action_sound", F_Sound, 2},
        {"action_end_sound", F_EndSound, 1},
        {"action_if_sound", F_IfSound, 1},
        {"action_another_room", F_AnotherRoom, 1},
        {"action_current_room", F_CurrentRoom, 0},
        {"action_previous_room", F_PreviousRoom, 0},
        {"action_next_room", F_NextRoom, 0},
        {"action_if_previous_room", F_IfPreviousRoom, 0},
        {"action_if_next_room", F_IfNextRoom, 0},
        {"action_set_alarm", F_SetAlarm, 2},
        {"action_sleep", F_Sleep, 2},
        {"action_set_timeline", F_SetTimeline, 2},
        {"action_set_timeline_position", F_SetTimelinePosition, 1},
        {"action_set_timeline_speed", F_SetTimelineSpeed, 1},
        {"action_timeline_set", F_TimelineSet, 4},
        {"action_timeline_start", F_TimelineStart, 0},
        {"action_timeline_pause", F_TimelinePause, 0},
        {"action_timeline_stop", F_TimelineStop, 0},
        {"action_message", F_Message, 1},
        {"action_show_info", F_ShowInfo, 0},
        {"action_show_video", F_ShowVideo, 3},
        {"action_end_game", F_EndGame, 0},
        {"action_restart_game", F_RestartGame, 0},
        {"action_save_game", F_SaveGame, 1},
        {"action_load_game", F_LoadGame, 1},
        {"action_replace_sprite", F_ReplaceSprite, 3},
        {"action_replace_sound", F_ReplaceSound, 2},
        {"action_replace_background", F_ReplaceBackground, 2},
        {"action_if_empty", F_IfEmpty, 3},
        {"action_if_collision", F_IfCollision, 3},
        {"action_if", F_If, 1},
        {"action_if_number", F_IfNumber, 3},
        {"action_if_object", F_IfObject, 3},
        {"action_if_question", F_IfQuestion, 1},
        {"action_if_dice", F_IfDice, 1},
        {"action_if_mouse", F_IfMouse, 1},
        {"action_if_aligned", F_IfAligned, 2},
        {"action_execute_script", F_ExecuteScript, 6},
        {"action_inherited", F_Inherited, 0},
        {"action_if_variable", F_IfVariable, 3},
        {"action_draw_variable", F_DrawVariable, 3},
        {"action_set_score", F_SetScore, 1},
        {"action_if_score", F_IfScore, 2},
        {"action_draw_score", F_DrawScore, 3},
        {"action_highscore_show", F_HighscoreShow, 11},
        {"action_highscore_clear", F_HighscoreClear, 0},
        {"action_set_life", F_SetLife, 1},
        {"action_if_life", F_IfLife, 2},
        {"action_draw_life", F_DrawLife, 3},
        {"action_draw_life_images", F_DrawLifeImages, 3},
        {"action_set_health", F_SetHealth, 1},
        {"action_if_health", F_IfHealth, 2},
        {"action_draw_health", F_DrawHealth, 6},
        {"action_set_caption", F_SetCaption, 6},
        {"action_partsyst_create", F_PartSystCreate, 1},
        {"action_partsyst_destroy", F_PartSystDestroy, 0},
        {"action_partsyst_clear", F_PartSystClear, 0},
        {"action_parttype_create_old", F_PartTypeCreateOld, 6},
        {"action_parttype_create", F_PartTypeCreate, 6},
        {"action_parttype_color", F_PartTypeColour, 6},
        {"action_parttype_colour", F_PartTypeColour, 6},
        {"action_parttype_life", F_PartTypeLife, 3},
        {"action_parttype_speed", F_PartTypeSpeed, 6},
        {"action_parttype_gravity", F_PartTypeGravity, 3},
        {"action_parttype_secondary", F_PartTypeSecondary, 5},
        {"action_partemit_create", F_PartEmitCreate, 6},
        {"action_partemit_destroy", F_PartEmitDestroy, 1},
        {"action_partemit_burst", F_PartEmitBurst, 3},
        {"action_partemit_stream", F_PartEmitStream, 3},
        {"action_cd_play", F_Nothing, 2},
        {"action_cd_stop", F_Nothing, 0},
        {"action_cd_pause", F_Nothing, 0},
        {"action_cd_resume", F_Nothing, 0},
        {"action_cd_present", F_CdPresent, 0},
        {"action_cd_playing", F_Nothing, 0},
        {"action_set_cursor", F_SetCursor, 2},
        {"action_webpage", F_Webpage, 1},
        {"action_draw_sprite", F_DrawSprite, 4},
        {"action_draw_background", F_DrawBackground, 4},
        {"action_draw_text", F_DrawText, 3},
        {"action_draw_text_transformed", F_DrawTextTransformed, 6},
        {"action_draw_rectangle", F_DrawRectangle, 5},
        {"action_draw_gradient_hor", F_DrawGradientHor, 6},
        {"action_draw_gradient_vert", F_DrawGradientVert, 6},
        {"action_draw_ellipse", F_DrawEllipse, 5},
        {"action_draw_ellipse_gradient", F_DrawEllipseGradient, 6},
        {"action_draw_line", F_DrawLine, 4},
        {"action_draw_arrow", F_DrawArrow, 5},
        {"action_color", F_Colour, 1},
        {"action_colour", F_Colour, 1},
        {"action_font", F_Font, 2},
        {"action_fullscreen", F_Fullscreen, 1},
        {"action_snapshot", F_Snapshot, 1},
        {"action_effect", F_Effect, 6},
    };
    // The static table is registered in one call.
    Builtin_RegisterAll(kRows);
}
