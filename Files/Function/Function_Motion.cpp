// The motion and placement members of the game group: random placement,
// free-place tests, snapping, moving towards a point, to contact or out of
// collision, bouncing, wrapping, setting and adding motion, distances. Each
// acts on the calling instance through the command layer
// (Run/Command_Motion.h, Run/Command_Instance.h).
#include "Code/Builtin.h"
#include "Code/VMOpcodes.h"
#include "Function/Function_Game.h"
#include "Function/Function_GameArgs.h"
#include "Object/Instance_Class.h"
#include "Run/Command_Instance.h"
#include "Run/Command_Motion.h"

namespace {

// Each motion built-in takes the game group's parameters.
#define MOTION_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// Results are reals, 1 for true and 0 for false.
void SetFlag(VMValue* result, bool value)
{
    Value_SetReal(result, value ? 1 : 0);
}

MOTION_BUILTIN(F_MoveRandom)
{
    // Both arguments are rounded to integers before Motion_MoveRandom receives them.
    if (self != nullptr) Motion_MoveRandom(self, GameArg_Round(args, 0), GameArg_Round(args, 1));
}

MOTION_BUILTIN(F_PlaceFree)
{
    // Without self the result is 0, and no test is run.
    SetFlag(result, self != nullptr && Command_PlaceFree(self, GameArg_Float(args, 0), GameArg_Float(args, 1)));
}

MOTION_BUILTIN(F_PlaceEmpty)
{
    SetFlag(result, self != nullptr && Command_PlaceEmpty(self, GameArg_Float(args, 0), GameArg_Float(args, 1)));
}

MOTION_BUILTIN(F_PlaceMeeting)
{
    // Unlike place_free, a missing self leaves the result untouched.
    if (self == nullptr) return;
    // The self and other markers are swapped for real instance ids. If other is missing, or the
    // argument is any other value, it is passed on unchanged.
    int target = GameArg_Round(args, 2);
    if (target == VMTARGET_SELF) target = self->id;
    else if (target == VMTARGET_OTHER && other != nullptr) target = other->id;
    SetFlag(result, Command_PlaceMeeting(self, GameArg_Float(args, 0), GameArg_Float(args, 1), target));
}

MOTION_BUILTIN(F_PlaceSnapped)
{
    // Unlike its neighbours, which narrow to single precision, the snap sizes keep full double
    // precision.
    SetFlag(result, self != nullptr && Motion_PlaceSnapped(self, GameArg_Real(args, 0), GameArg_Real(args, 1)));
}

MOTION_BUILTIN(F_MoveSnap)
{
    if (self != nullptr) Command_MoveSnap(self, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MoveTowardsPoint)
{
    if (self != nullptr)
        Command_MoveTowardsPoint(self, GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2));
}

MOTION_BUILTIN(F_MoveContact)
{
    if (self == nullptr) return;
    float direction = GameArg_Float(args, 0);
    // If self's current spot is free it moves towards contact with solids in the given direction,
    // and otherwise it moves out of them. Both calls pass false and -1 as their other arguments.
    if (Command_PlaceFree(self, self->x, self->y)) Command_MoveContact(self, false, direction, -1);
    else Command_MoveOutside(self, false, direction, -1);
}

MOTION_BUILTIN(F_MoveContactSolid)
{
    if (self != nullptr) Command_MoveContact(self, false, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MoveContactAll)
{
    if (self != nullptr) Command_MoveContact(self, true, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MoveOutsideSolid)
{
    if (self != nullptr) Command_MoveOutside(self, false, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MoveOutsideAll)
{
    if (self != nullptr) Command_MoveOutside(self, true, GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MoveBounceSolid)
{
    // Argument 0 is a flag passed through to the bounce command, and the third argument picks
    // solids only (false) or all instances (true).
    if (self != nullptr) Command_MoveBounce(self, GameArg_Flag(args, 0), false);
}

MOTION_BUILTIN(F_MoveBounceAll)
{
    if (self != nullptr) Command_MoveBounce(self, GameArg_Flag(args, 0), true);
}

MOTION_BUILTIN(F_MoveWrap)
{
    // The horizontal flag, the vertical flag and the margin are passed through in that order.
    if (self != nullptr) Motion_WrapInRoom(self, GameArg_Flag(args, 0), GameArg_Flag(args, 1), GameArg_Float(args, 2));
}

MOTION_BUILTIN(F_MotionSet)
{
    if (self == nullptr) return;
    self->SetDirection(GameArg_Float(args, 0));
    self->SetSpeed(GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_MotionAdd)
{
    if (self != nullptr) self->AddMotion(GameArg_Float(args, 0), GameArg_Float(args, 1));
}

MOTION_BUILTIN(F_DistanceToPoint)
{
    // Without self the result is left untouched.
    if (self != nullptr)
        Value_SetReal(result, Motion_DistanceToPoint(self, GameArg_Float(args, 0), GameArg_Float(args, 1)));
}

MOTION_BUILTIN(F_DistanceToObject)
{
    // Self may be null here and is passed on unchecked, and the object argument is truncated
    // rather than rounded.
    Value_SetReal(result, Instance_DistanceToObject(self, other, GameArg_Trunc(args, 0)));
}

}  // namespace

void InitMotionFunctions()
{
    Builtin_Register("move_random", F_MoveRandom, 2);
    Builtin_Register("place_free", F_PlaceFree, 2);
    Builtin_Register("place_empty", F_PlaceEmpty, 2);
    Builtin_Register("place_meeting", F_PlaceMeeting, 3);
    Builtin_Register("place_snapped", F_PlaceSnapped, 2);
    Builtin_Register("move_snap", F_MoveSnap, 2);
    Builtin_Register("move_towards_point", F_MoveTowardsPoint, 3);
    Builtin_Register("move_contact", F_MoveContact, 1);
    Builtin_Register("move_contact_solid", F_MoveContactSolid, 2);
    Builtin_Register("move_contact_all", F_MoveContactAll, 2);
    Builtin_Register("move_outside_solid", F_MoveOutsideSolid, 2);
    Builtin_Register("move_outside_all", F_MoveOutsideAll, 2);
    // move_bounce is another name for move_bounce_solid and shares its body.
    Builtin_Register("move_bounce", F_MoveBounceSolid, 1);
    Builtin_Register("move_bounce_solid", F_MoveBounceSolid, 1);
    Builtin_Register("move_bounce_all", F_MoveBounceAll, 1);
    Builtin_Register("move_wrap", F_MoveWrap, 3);
    Builtin_Register("motion_set", F_MotionSet, 2);
    Builtin_Register("motion_add", F_MotionAdd, 2);
    Builtin_Register("distance_to_point", F_DistanceToPoint, 2);
    Builtin_Register("distance_to_object", F_DistanceToObject, 1);
}
