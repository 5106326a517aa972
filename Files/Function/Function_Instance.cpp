// The collision, instance and activation members of the game group and its
// geometry tests. Targets follow the command layer (Run/Command_Instance.h);
// -1 (self) and -2 (other) are turned into ids here where a member accepts
// them. Results that name an instance are its id, or -4 (noone).
#include "Base/Geometry.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Code/VMOpcodes.h"
#include "Function/Function_Game.h"
#include "Function/Function_GameArgs.h"
#include "Object/Instance_Class.h"
#include "Run/Command_Instance.h"

namespace {

// Each built-in here has the game-group signature, which gives it result, self, other, argc and
// args.
#define INSTANCE_BUILTIN(name) GAME_GROUP_BUILTIN(name)

void SetInstance(VMValue* result, const CInstance* inst)
{
    // A null instance gives noone rather than an id.
    Value_SetReal(result, inst != nullptr ? inst->id : VMTARGET_NOONE);
}

void SetFlag(VMValue* result, bool value)
{
    Value_SetReal(result, value ? 1 : 0);
}

// An instance counts only when it exists and IsUsable says so.
bool Live(const CInstance* inst)
{
    return inst != nullptr && inst->IsUsable();
}

// -1 and -2 as the ids of self and other (when there is one).
int SelfOrOtherAsId(int target, const CInstance* self, const CInstance* other)
{
    // Other targets, including object indexes and ids, pass through unchanged, as do -1 and -2
    // when that instance is null.
    if (target == VMTARGET_SELF && self != nullptr) return self->id;
    if (target == VMTARGET_OTHER && other != nullptr) return other->id;
    return target;
}

// ---- Collision queries -------------------------------------------------------------------

INSTANCE_BUILTIN(F_CollisionPoint)
{
    // Script order is x, y, object, precise, notme; the command takes self first, then the object
    // and the two flags, then the coordinates. The object is rounded, not truncated.
    SetInstance(result, Command_CollisionPoint(self, GameArg_Round(args, 2), GameArg_Flag(args, 3),
                                               GameArg_Flag(args, 4), GameArg_Float(args, 0), GameArg_Float(args, 1)));
}

INSTANCE_BUILTIN(F_CollisionRectangle)
{
    SetInstance(result, Command_CollisionRectangle(self, GameArg_Round(args, 4), GameArg_Flag(args, 5),
                                                   GameArg_Flag(args, 6), GameArg_Float(args, 0),
                                                   GameArg_Float(args, 1), GameArg_Float(args, 2),
                                                   GameArg_Float(args, 3)));
}

INSTANCE_BUILTIN(F_CollisionCircle)
{
    // The circle is handed to the ellipse test as its bounding box: x 10, y 20, r 5 gives the box
    // 5,15 to 15,25.
    float x = GameArg_Float(args, 0), y = GameArg_Float(args, 1), r = GameArg_Float(args, 2);
    SetInstance(result, Command_CollisionEllipse(self, GameArg_Round(args, 3), GameArg_Flag(args, 4),
                                                 GameArg_Flag(args, 5), x - r, y - r, x + r, y + r));
}

INSTANCE_BUILTIN(F_CollisionEllipse)
{
    SetInstance(result, Command_CollisionEllipse(self, GameArg_Round(args, 4), GameArg_Flag(args, 5),
                                                 GameArg_Flag(args, 6), GameArg_Float(args, 0),
                                                 GameArg_Float(args, 1), GameArg_Float(args, 2),
                                                 GameArg_Float(args, 3)));
}

INSTANCE_BUILTIN(F_CollisionLine)
{
    // The two points x1, y1, x2, y2 follow the object and flags, in the same reordering as
    // collision_point.
    SetInstance(result, Command_CollisionLine(self, GameArg_Round(args, 4), GameArg_Flag(args, 5),
                                              GameArg_Flag(args, 6), GameArg_Float(args, 0), GameArg_Float(args, 1),
                                              GameArg_Float(args, 2), GameArg_Float(args, 3)));
}

// ---- Instance queries ---------------------------------------------------------------------------

INSTANCE_BUILTIN(F_InstanceFind)
{
    // Both the object and the index are truncated, so instance_find(obj, 1.9) asks for index 1.
    SetInstance(result, Instance_FindNth(GameArg_Trunc(args, 0), GameArg_Trunc(args, 1)));
}

INSTANCE_BUILTIN(F_InstanceExists)
{
    int target = GameArg_Trunc(args, 0);
    bool exists;
    // The tests run in this order: anything at or below noone is false; all asks whether a first
    // instance exists; other and self test their own pointers; values from INSTANCE_ID_BASE up
    // look up one instance by id; and the rest are taken as object indexes.
    if (target <= VMTARGET_NOONE) exists = false;
    else if (target == VMTARGET_ALL) exists = Instance_FindNth(VMTARGET_ALL, 0) != nullptr;
    else if (target == VMTARGET_OTHER) exists = Live(other);
    else if (target == VMTARGET_SELF) exists = Live(self);
    else if (target >= INSTANCE_ID_BASE) exists = Live(Instance_Find(target));
    else exists = Instance_ExistsOfObject(target);
    SetFlag(result, exists);
}

INSTANCE_BUILTIN(F_InstanceNumber)
{
    // Self and other count 0 or 1 by whether they are live, and every other target is counted by
    // the command layer. The target is rounded here, while instance_exists truncates.
    int target = GameArg_Round(args, 0);
    int n;
    if (target == VMTARGET_SELF) n = Live(self) ? 1 : 0;
    else if (target == VMTARGET_OTHER) n = Live(other) ? 1 : 0;
    else n = Command_InstanceNumber(target);
    Value_SetReal(result, n);
}

INSTANCE_BUILTIN(F_InstancePosition)
{
    // These take a point and an object target and answer an instance id or noone.
    SetInstance(result, Command_InstancePosition(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Trunc(args, 2)));
}

INSTANCE_BUILTIN(F_InstanceNearest)
{
    SetInstance(result, Command_InstanceNearest(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Trunc(args, 2)));
}

INSTANCE_BUILTIN(F_InstanceFurthest)
{
    SetInstance(result,
                Command_InstanceFurthest(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Trunc(args, 2)));
}

INSTANCE_BUILTIN(F_InstancePlace)
{
    // instance_place tests self as if it were placed at x, y.
    SetInstance(result,
                Command_InstancePlace(self, GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Trunc(args, 2)));
}

INSTANCE_BUILTIN(F_PositionEmpty)
{
    // Empty means that no instance of any object meets the point.
    SetFlag(result, !Command_PositionMeeting(GameArg_Float(args, 0), GameArg_Float(args, 1), VMTARGET_ALL));
}

INSTANCE_BUILTIN(F_PositionMeeting)
{
    // Only position_meeting turns -1 and -2 into ids before asking.
    int target = SelfOrOtherAsId(GameArg_Trunc(args, 2), self, other);
    SetFlag(result, Command_PositionMeeting(GameArg_Float(args, 0), GameArg_Float(args, 1), target));
}

// ---- Instance changes ------------------------------------------------------------------------------

INSTANCE_BUILTIN(F_InstanceCreate)
{
    // A string among x, y and object stops creation with a non-fatal error and a result of -1.
    for (int i = 0; i < 3; ++i) {
        if (args[i].Kind() == VALUE_STRING) {
            ReportRuntimeError("instance_create( ) error: Illegal type", false);
            Value_SetReal(result, -1);
            return;
        }
    }
    CInstance* inst = Command_CreateInstance(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Trunc(args, 2));
    // A failed creation also gives -1, not noone.
    Value_SetReal(result, inst != nullptr ? inst->id : -1);
}

INSTANCE_BUILTIN(F_InstanceCopy)
{
    // Copy, change, destroy and sprite act only on the calling instance, self.
    SetInstance(result, Command_CopyInstance(self, GameArg_Flag(args, 0)));
}

INSTANCE_BUILTIN(F_InstanceChange)
{
    Command_ChangeInstance(self, GameArg_Trunc(args, 0), GameArg_Flag(args, 1));
}

INSTANCE_BUILTIN(F_InstanceDestroy)
{
    Command_DestroyInstance(self);
}

INSTANCE_BUILTIN(F_InstanceSprite)
{
    Command_SetSprite(self, GameArg_Trunc(args, 0));
}

INSTANCE_BUILTIN(F_PositionDestroy)
{
    Command_PositionDestroy(GameArg_Float(args, 0), GameArg_Float(args, 1));
}

INSTANCE_BUILTIN(F_PositionChange)
{
    // Script order is x, y, object, perform; the command takes the object and the flag first.
    Command_PositionChange(GameArg_Trunc(args, 2), GameArg_Flag(args, 3), GameArg_Float(args, 0),
                           GameArg_Float(args, 1));
}

// ---- Activation ------------------------------------------------------------------------------------------

INSTANCE_BUILTIN(F_DeactivateAll)
{
    Command_DeactivateAll(self, GameArg_Flag(args, 0));
}

INSTANCE_BUILTIN(F_DeactivateObject)
{
    // Object targets for activation and deactivation are rounded, and self and other are passed
    // along with them.
    Command_DeactivateObject(self, other, GameArg_Round(args, 0));
}

INSTANCE_BUILTIN(F_DeactivateRegion)
{
    // The four coordinates come first, then the two flags, in script order.
    Command_DeactivateRegion(self, GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2),
                             GameArg_Float(args, 3), GameArg_Flag(args, 4), GameArg_Flag(args, 5));
}

INSTANCE_BUILTIN(F_ActivateAll)
{
    Command_ActivateAll();
}

INSTANCE_BUILTIN(F_ActivateObject)
{
    Command_ActivateObject(self, other, GameArg_Round(args, 0));
}

INSTANCE_BUILTIN(F_ActivateRegion)
{
    Command_ActivateRegion(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2),
                           GameArg_Float(args, 3), GameArg_Flag(args, 4));
}

// ---- Geometry --------------------------------------------------------------------------------------------

// Argument i as a float.
#define F(i) GameArg_Float(args, i)

INSTANCE_BUILTIN(F_PointInRectangle)
{
    // The point tests give 1 or 0.
    SetFlag(result, Geometry_PointInRectangle(F(0), F(1), F(2), F(3), F(4), F(5)));
}

INSTANCE_BUILTIN(F_PointInTriangle)
{
    SetFlag(result, Geometry_PointInTriangle(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)));
}

INSTANCE_BUILTIN(F_PointInCircle)
{
    SetFlag(result, Geometry_PointInCircle(F(0), F(1), F(2), F(3), F(4)));
}

INSTANCE_BUILTIN(F_RectangleInRectangle)
{
    // The rectangle tests return the Geometry value unchanged as a real, not reduced to a 0/1
    // flag.
    Value_SetReal(result, Geometry_RectangleInRectangle(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)));
}

INSTANCE_BUILTIN(F_RectangleInTriangle)
{
    Value_SetReal(result, Geometry_RectangleInTriangle(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9)));
}

INSTANCE_BUILTIN(F_RectangleInCircle)
{
    Value_SetReal(result, Geometry_RectangleInCircle(F(0), F(1), F(2), F(3), F(4), F(5), F(6)));
}

#undef F

}  // namespace

void InitInstanceFunctions()
{
    // Each registration gives the script argument count; the collision members take 5 to 7:
    // coordinates, then object, precise and notme.
    Builtin_Register("collision_point", F_CollisionPoint, 5);
    Builtin_Register("collision_rectangle", F_CollisionRectangle, 7);
    Builtin_Register("collision_circle", F_CollisionCircle, 6);
    Builtin_Register("collision_ellipse", F_CollisionEllipse, 7);
    Builtin_Register("collision_line", F_CollisionLine, 7);
    Builtin_Register("instance_find", F_InstanceFind, 2);
    Builtin_Register("instance_exists", F_InstanceExists, 1);
    Builtin_Register("instance_number", F_InstanceNumber, 1);
    Builtin_Register("instance_position", F_InstancePosition, 3);
    Builtin_Register("instance_nearest", F_InstanceNearest, 3);
    Builtin_Register("instance_furthest", F_InstanceFurthest, 3);
    Builtin_Register("instance_place", F_InstancePlace, 3);
    Builtin_Register("position_empty", F_PositionEmpty, 2);
    Builtin_Register("position_meeting", F_PositionMeeting, 3);
    Builtin_Register("instance_create", F_InstanceCreate, 3);
    Builtin_Register("instance_copy", F_InstanceCopy, 1);
    Builtin_Register("instance_change", F_InstanceChange, 2);
    Builtin_Register("instance_destroy", F_InstanceDestroy, 0);
    Builtin_Register("instance_sprite", F_InstanceSprite, 1);
    Builtin_Register("position_destroy", F_PositionDestroy, 2);
    Builtin_Register("position_change", F_PositionChange, 4);
    Builtin_Register("instance_deactivate_all", F_DeactivateAll, 1);
    Builtin_Register("instance_deactivate_object", F_DeactivateObject, 1);
    Builtin_Register("instance_deactivate_region", F_DeactivateRegion, 6);
    Builtin_Register("instance_activate_all", F_ActivateAll, 0);
    Builtin_Register("instance_activate_object", F_ActivateObject, 1);
    Builtin_Register("instance_activate_region", F_ActivateRegion, 5);
    Builtin_Register("point_in_rectangle", F_PointInRectangle, 6);
    Builtin_Register("point_in_triangle", F_PointInTriangle, 8);
    Builtin_Register("point_in_circle", F_PointInCircle, 5);
    Builtin_Register("rectangle_in_rectangle", F_RectangleInRectangle, 8);
    Builtin_Register("rectangle_in_triangle", F_RectangleInTriangle, 10);
    Builtin_Register("rectangle_in_circle", F_RectangleInCircle, 7);
}
