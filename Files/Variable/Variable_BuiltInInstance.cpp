// The built-in variables of an instance: position and motion, identity and
// flags, depth, bounding box, sprite and image, path and timeline, the
// asynchronous maps and the physics view of its body.
#include <cmath>

#include "Base/MathHelpers.h"
#include "Code/VMValue.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Seams.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Support/Support_Async.h"
#include "Code/VariableAccess.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_State.h"


namespace {

// Narrows a setter's argument to single precision for the float fields; a string argument reads as
// 0, so assigning text to x or speed writes 0.
inline float Float(const VMValue* v)
{
    return (float)BuiltinValue_Real(v);
}

// int set (float): narrowed first, then rounded.
inline int IntFromFloat(const VMValue* v)
{
    // Narrowing before rounding can change the result: 2.5000000001 becomes 2.5f, which rounds
    // with ties to even to 2, while rounding the real directly gives 3. Rows that store integers
    // from a float-style input (alarm, sprite_index, image_blend and others) go through this.
    return Math_RoundToInt32((double)Float(v));
}

// bool set: rounded, true from 1.
inline bool BoolSet(const VMValue* v)
{
    // Rounds first and then compares with 1, so 0.5 rounds to 0 and gives false, 0.6 rounds to 1
    // and gives true, and any negative gives false. This is stricter than the nonzero test used
    // for solid and visible, where -1 counts as true.
    return Math_RoundToInt32(BuiltinValue_Real(v)) >= 1;
}

// Always reports success, so a getter can write `check && Get(...)`: the result is false only when
// the check before it fails, and then out is left untouched.
inline bool Get(VMValue* out, double value)
{
    BuiltinValue_SetReal(out, value);
    return true;
}

// An alarm index outside 0..INSTANCE_ALARM_COUNT-1, negative ones included, falls back to alarm 0
// rather than indexing past the array.
inline int AlarmIndex(int index)
{
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0;
}

// ---- Physics ------------------------------------------------------------------

CPhysicsWorld* World()
{
    // Null both when no room is current and when the current room has no physics world; every
    // caller treats null as "no physics".
    return g_Room.current != nullptr ? g_Room.current->physicsWorld : nullptr;
}

// The body's state; false without a body.
bool BodyOnly(CInstance* self, PhysicsBodyState* state)
{
    // Used by rows whose values need no world scale, such as angles, damping, flags and mass. The
    // snapshot is taken once per call, so a getter reports the state at the moment of the read.
    if (self == nullptr || self->physicsBody == nullptr) return false;
    self->physicsBody->GetState(state);
    return true;
}

// The body's state and the world's scale; false without either.
bool Body(CInstance* self, PhysicsBodyState* state, float* scale)
{
    // Needs the world as well as the body, because positions and velocities are converted between
    // body units and room units by the world's scale.
    CPhysicsWorld* world = World();
    if (self == nullptr || self->physicsBody == nullptr || world == nullptr) return false;
    self->physicsBody->GetState(state);
    *scale = world->scale;
    // A zero scale makes this report no body even though the state was filled. This is what keeps
    // every `/ scale` below from dividing by zero.
    return *scale != 0.0f;
}

float RoomSpeed()
{
    // Falls back to 1 when there is no room or its speed is 0, so the per-step speed rows never
    // divide by zero. For example, a room speed of 30 turns a per-second velocity of 30 into 1 per
    // step.
    return g_Room.current != nullptr && g_Room.current->speed != 0 ? (float)g_Room.current->speed : 1.0f;
}

// Body angles are read in radians and reported in degrees: an angle of π/2 reads as 90.
constexpr float kRadToDeg = 180.0f / MATH_PI_F;

}  // namespace

// ---- Position and motion ---------------------------------------------------------

bool GV_X(CInstance* self, int, VMValue* out) { return Get(out, self->x); }
// Goes through SetPosition with the current y, not a plain field write, so whatever SetPosition
// does for a move applies to each assignment to x; y does the same with the current x.
bool SV_X(CInstance* self, int, const VMValue* v)
{
    self->SetPosition(Float(v), self->y);
    return true;
}
bool GV_Y(CInstance* self, int, VMValue* out) { return Get(out, self->y); }
bool SV_Y(CInstance* self, int, const VMValue* v)
{
    self->SetPosition(self->x, Float(v));
    return true;
}
// The previous and start positions are plain field writes; changing them does not pass through
// SetPosition.
bool GV_XPrevious(CInstance* self, int, VMValue* out) { return Get(out, self->xprevious); }
bool SV_XPrevious(CInstance* self, int, const VMValue* v)
{
    self->xprevious = Float(v);
    return true;
}
bool GV_YPrevious(CInstance* self, int, VMValue* out) { return Get(out, self->yprevious); }
bool SV_YPrevious(CInstance* self, int, const VMValue* v)
{
    self->yprevious = Float(v);
    return true;
}
bool GV_XStart(CInstance* self, int, VMValue* out) { return Get(out, self->xstart); }
bool SV_XStart(CInstance* self, int, const VMValue* v)
{
    self->xstart = Float(v);
    return true;
}
bool GV_YStart(CInstance* self, int, VMValue* out) { return Get(out, self->ystart); }
bool SV_YStart(CInstance* self, int, const VMValue* v)
{
    self->ystart = Float(v);
    return true;
}
// hspeed, vspeed, direction and speed are each written through the instance's own setter, while
// friction, gravity and gravity_direction below are stored directly.
bool GV_HSpeed(CInstance* self, int, VMValue* out) { return Get(out, self->hspeed); }
bool SV_HSpeed(CInstance* self, int, const VMValue* v)
{
    self->SetHspeed(Float(v));
    return true;
}
bool GV_VSpeed(CInstance* self, int, VMValue* out) { return Get(out, self->vspeed); }
bool SV_VSpeed(CInstance* self, int, const VMValue* v)
{
    self->SetVspeed(Float(v));
    return true;
}
bool GV_Direction(CInstance* self, int, VMValue* out) { return Get(out, self->direction); }
bool SV_Direction(CInstance* self, int, const VMValue* v)
{
    self->SetDirection(Float(v));
    return true;
}
bool GV_Speed(CInstance* self, int, VMValue* out) { return Get(out, self->speed); }
bool SV_Speed(CInstance* self, int, const VMValue* v)
{
    self->SetSpeed(Float(v));
    return true;
}
bool GV_Friction(CInstance* self, int, VMValue* out) { return Get(out, self->friction); }
bool SV_Friction(CInstance* self, int, const VMValue* v)
{
    self->friction = Float(v);
    return true;
}
bool GV_Gravity(CInstance* self, int, VMValue* out) { return Get(out, self->gravity); }
bool SV_Gravity(CInstance* self, int, const VMValue* v)
{
    self->gravity = Float(v);
    return true;
}
bool GV_GravityDirection(CInstance* self, int, VMValue* out) { return Get(out, self->gravityDirection); }
bool SV_GravityDirection(CInstance* self, int, const VMValue* v)
{
    self->gravityDirection = Float(v);
    return true;
}

// ---- Identity, flags and depth ------------------------------------------------------

bool GV_ObjectIndex(CInstance* self, int, VMValue* out) { return Get(out, self->objectIndex); }
// object_index and id have no setter in the table below, so both are read-only.
bool GV_Id(CInstance* self, int, VMValue* out) { return Get(out, self->id); }
// The only instance row here that uses its index; both the getter and the setter clamp it through
// AlarmIndex.
bool GV_Alarm(CInstance* self, int index, VMValue* out) { return Get(out, self->alarms[AlarmIndex(index)]); }
bool SV_Alarm(CInstance* self, int index, const VMValue* v)
{
    // Alarms store integers: 2.5 becomes 2 and 3.5 becomes 4 (ties to even, after narrowing).
    self->alarms[AlarmIndex(index)] = IntFromFloat(v);
    return true;
}
// Flags read as exactly 1 or 0, whatever was assigned.
bool GV_Solid(CInstance* self, int, VMValue* out) { return Get(out, self->solid ? 1 : 0); }
bool SV_Solid(CInstance* self, int, const VMValue* v)
{
    // Any value that rounds to a nonzero integer sets the flag, negatives included: -1 gives true
    // and 0.4 gives false. visible and persistent follow the same rule.
    self->solid = IntFromFloat(v) != 0;
    return true;
}
bool GV_Visible(CInstance* self, int, VMValue* out) { return Get(out, self->visible ? 1 : 0); }
bool SV_Visible(CInstance* self, int, const VMValue* v)
{
    self->visible = IntFromFloat(v) != 0;
    return true;
}
bool GV_Persistent(CInstance* self, int, VMValue* out) { return Get(out, self->persistent ? 1 : 0); }
bool SV_Persistent(CInstance* self, int, const VMValue* v)
{
    self->persistent = IntFromFloat(v) != 0;
    return true;
}
bool GV_Depth(CInstance* self, int, VMValue* out) { return Get(out, self->depth); }
// depth goes through SetDepth instead of a field write, so its effects on the instance live there.
bool SV_Depth(CInstance* self, int, const VMValue* v)
{
    self->SetDepth(Float(v));
    return true;
}

// ---- Bounding box ---------------------------------------------------------------------

bool GV_BBoxLeft(CInstance* self, int, VMValue* out)
{
    // Each edge getter calls UpdateBoundingBox before reading its field. Reading all four edges
    // therefore calls it four times, and the box has no setter.
    self->UpdateBoundingBox();
    return Get(out, self->bboxLeft);
}
bool GV_BBoxRight(CInstance* self, int, VMValue* out)
{
    self->UpdateBoundingBox();
    return Get(out, self->bboxRight);
}
bool GV_BBoxTop(CInstance* self, int, VMValue* out)
{
    self->UpdateBoundingBox();
    return Get(out, self->bboxTop);
}
bool GV_BBoxBottom(CInstance* self, int, VMValue* out)
{
    self->UpdateBoundingBox();
    return Get(out, self->bboxBottom);
}

// ---- Sprite and image -------------------------------------------------------------------

bool GV_SpriteIndex(CInstance* self, int, VMValue* out) { return Get(out, self->spriteIndex); }
// The sprite index is rounded to an integer and handed to SetSpriteIndex; image_index below stays
// a float and is stored without any wrap or clamp.
bool SV_SpriteIndex(CInstance* self, int, const VMValue* v)
{
    self->SetSpriteIndex(IntFromFloat(v));
    return true;
}
bool GV_ImageIndex(CInstance* self, int, VMValue* out) { return Get(out, self->imageIndex); }
bool SV_ImageIndex(CInstance* self, int, const VMValue* v)
{
    self->imageIndex = Float(v);
    return true;
}
bool GV_ImageSingle(CInstance* self, int, VMValue* out)
{
    // Reads -1 while the image animates (any nonzero image_speed), otherwise the frame being held.
    // With image_speed 0 and image_index 3 it reads 3.
    return Get(out, self->imageSpeed != 0 ? -1.0 : (double)self->imageIndex);
}
bool SV_ImageSingle(CInstance* self, int, const VMValue* v)
{
    float f = Float(v);
    // A negative value only restarts animation at speed 1 and leaves image_index alone. A value of
    // 0 or more holds that frame: assigning 2 sets image_index to 2 and image_speed to 0.
    if (f < 0) {
        self->imageSpeed = 1;
    } else {
        self->imageIndex = f;
        self->imageSpeed = 0;
    }
    return true;
}
// image_number is read-only and comes from the instance's GetImageNumber.
bool GV_ImageNumber(CInstance* self, int, VMValue* out) { return Get(out, self->GetImageNumber()); }

namespace {

// Sprite size or origin times the scales; 0 for a missing sprite.
bool SpriteScaled(CInstance* self, VMValue* out, bool origin, bool horizontal)
{
    // Reads 0 when the sprite index has no geometry, such as when no sprite is set.
    SpriteGeometry g;
    if (!Sprite_GetGeometry(self->spriteIndex, &g)) return Get(out, 0);
    // Picks the origin or the size on the chosen axis, then multiplies by that axis's scale. The
    // sign of the scale is kept: a 32-wide sprite at image_xscale -2 reads as -64, and an origin
    // of 16 at the same scale reads as -32.
    float size = origin ? (float)(horizontal ? g.originX : g.originY) : (float)(horizontal ? g.width : g.height);
    return Get(out, size * (horizontal ? self->imageXScale : self->imageYScale));
}

}  // namespace

// The four sprite size and offset rows share SpriteScaled and differ only in the two flags; none
// of them can be written.
bool GV_SpriteWidth(CInstance* self, int, VMValue* out) { return SpriteScaled(self, out, false, true); }
bool GV_SpriteHeight(CInstance* self, int, VMValue* out) { return SpriteScaled(self, out, false, false); }
bool GV_SpriteXOffset(CInstance* self, int, VMValue* out) { return SpriteScaled(self, out, true, true); }
bool GV_SpriteYOffset(CInstance* self, int, VMValue* out) { return SpriteScaled(self, out, true, false); }
bool GV_ImageXScale(CInstance* self, int, VMValue* out) { return Get(out, self->imageXScale); }
bool SV_ImageXScale(CInstance* self, int, const VMValue* v)
{
    // The x scale, y scale and angle go through the instance's setters; alpha and image_speed are
    // plain float fields.
    self->SetImageXScale(Float(v));
    return true;
}
bool GV_ImageYScale(CInstance* self, int, VMValue* out) { return Get(out, self->imageYScale); }
bool SV_ImageYScale(CInstance* self, int, const VMValue* v)
{
    self->SetImageYScale(Float(v));
    return true;
}
bool GV_ImageAngle(CInstance* self, int, VMValue* out) { return Get(out, self->imageAngle); }
bool SV_ImageAngle(CInstance* self, int, const VMValue* v)
{
    self->SetImageAngle(Float(v));
    return true;
}
bool GV_ImageAlpha(CInstance* self, int, VMValue* out) { return Get(out, self->imageAlpha); }
bool SV_ImageAlpha(CInstance* self, int, const VMValue* v)
{
    self->imageAlpha = Float(v);
    return true;
}
bool GV_ImageBlend(CInstance* self, int, VMValue* out) { return Get(out, self->imageBlend); }
bool SV_ImageBlend(CInstance* self, int, const VMValue* v)
{
    // The real is narrowed, rounded and then cast to u32, so a negative input wraps to a large
    // unsigned colour. The getter reads the stored u32 back as a non-negative real.
    self->imageBlend = (u32)IntFromFloat(v);
    return true;
}
bool GV_ImageSpeed(CInstance* self, int, VMValue* out) { return Get(out, self->imageSpeed); }
bool SV_ImageSpeed(CInstance* self, int, const VMValue* v)
{
    self->imageSpeed = Float(v);
    return true;
}
// mask_index is read as stored but written through SetMaskIndex after rounding, in the same way as
// sprite_index.
bool GV_MaskIndex(CInstance* self, int, VMValue* out) { return Get(out, self->maskIndex); }
bool SV_MaskIndex(CInstance* self, int, const VMValue* v)
{
    self->SetMaskIndex(IntFromFloat(v));
    return true;
}

// ---- Path and timeline -----------------------------------------------------------------

bool GV_PathIndex(CInstance* self, int, VMValue* out) { return Get(out, self->pathIndex); }
// path_index has no setter; position, previous position and speed are set through the instance's
// setters, while scale, orientation and end action are plain fields.
bool GV_PathPosition(CInstance* self, int, VMValue* out) { return Get(out, self->pathPosition); }
bool SV_PathPosition(CInstance* self, int, const VMValue* v)
{
    self->SetPathPosition(Float(v));
    return true;
}
bool GV_PathPositionPrevious(CInstance* self, int, VMValue* out) { return Get(out, self->pathPositionPrevious); }
bool SV_PathPositionPrevious(CInstance* self, int, const VMValue* v)
{
    self->SetPathPositionPrevious(Float(v));
    return true;
}
bool GV_PathSpeed(CInstance* self, int, VMValue* out) { return Get(out, self->pathSpeed); }
bool SV_PathSpeed(CInstance* self, int, const VMValue* v)
{
    self->SetPathSpeed(Float(v));
    return true;
}
bool GV_PathScale(CInstance* self, int, VMValue* out) { return Get(out, self->pathScale); }
bool SV_PathScale(CInstance* self, int, const VMValue* v)
{
    self->pathScale = Float(v);
    return true;
}
bool GV_PathOrientation(CInstance* self, int, VMValue* out) { return Get(out, self->pathOrientation); }
bool SV_PathOrientation(CInstance* self, int, const VMValue* v)
{
    self->pathOrientation = Float(v);
    return true;
}
bool GV_PathEndAction(CInstance* self, int, VMValue* out) { return Get(out, self->pathEndAction); }
bool SV_PathEndAction(CInstance* self, int, const VMValue* v)
{
    // The end action and timeline_index store integers, so 1.5 becomes 2 and 0.5 becomes 0.
    self->pathEndAction = IntFromFloat(v);
    return true;
}
bool GV_TimelineIndex(CInstance* self, int, VMValue* out) { return Get(out, self->timelineIndex); }
bool SV_TimelineIndex(CInstance* self, int, const VMValue* v)
{
    self->timelineIndex = IntFromFloat(v);
    return true;
}
bool GV_TimelinePosition(CInstance* self, int, VMValue* out) { return Get(out, self->timelinePosition); }
bool SV_TimelinePosition(CInstance* self, int, const VMValue* v)
{
    self->timelinePosition = Float(v);
    return true;
}
bool GV_TimelineSpeed(CInstance* self, int, VMValue* out) { return Get(out, self->timelineSpeed); }
bool SV_TimelineSpeed(CInstance* self, int, const VMValue* v)
{
    self->timelineSpeed = Float(v);
    return true;
}
bool GV_TimelineRunning(CInstance* self, int, VMValue* out) { return Get(out, self->timelineRunning ? 1 : 0); }
bool SV_TimelineRunning(CInstance* self, int, const VMValue* v)
{
    // The timeline flags use BoolSet, so -1 turns them off. The same value would turn solid or
    // visible on.
    self->timelineRunning = BoolSet(v);
    return true;
}
bool GV_TimelineLoop(CInstance* self, int, VMValue* out) { return Get(out, self->timelineLoop ? 1 : 0); }
bool SV_TimelineLoop(CInstance* self, int, const VMValue* v)
{
    self->timelineLoop = BoolSet(v);
    return true;
}

// ---- Asynchronous results -------------------------------------------------------------------

bool GV_IAPData(CInstance*, int, VMValue* out) { return Get(out, g_Variable.iapData); }

// ---- Physics ------------------------------------------------------------------------------------

bool GV_PhyRotation(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    // With no body the getter returns false and leaves out unset. Otherwise it reports the radian
    // angle converted to degrees.
    return BodyOnly(self, &b) && Get(out, b.angle * kRadToDeg);
}
bool SV_PhyRotation(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    // The snapshot here only confirms that a body exists; its values are not used, and the new
    // angle is passed on narrowed, with no conversion in this function.
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetRotation(Float(v));
    return true;
}
bool GV_PhyPositionX(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    // Body positions are divided by the world scale to give room units. At scale 0.1, a body x of
    // 5 reads as 50.
    return Body(self, &b, &scale) && Get(out, b.x / scale);
}
bool SV_PhyPositionX(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    // Multiplies back by the scale and keeps the body's current y from the snapshot: assigning 50
    // at scale 0.1 puts the body at x 5. The y setter likewise keeps x.
    self->physicsBody->SetPosition(Float(v) * scale, b.y);
    return true;
}
bool GV_PhyPositionY(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    return Body(self, &b, &scale) && Get(out, b.y / scale);
}
bool SV_PhyPositionY(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    self->physicsBody->SetPosition(b.x, Float(v) * scale);
    return true;
}
bool GV_PhyAngularVelocity(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.angularVelocity * kRadToDeg);
}
bool SV_PhyAngularVelocity(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetAngularVelocity(Float(v));
    return true;
}
bool GV_PhyLinearVelocityX(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    // Linear velocity uses the same scale conversion as position but is not divided by room speed,
    // unlike phy_speed_x.
    return Body(self, &b, &scale) && Get(out, b.vx / scale);
}
bool SV_PhyLinearVelocityX(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    self->physicsBody->SetLinearVelocity(Float(v) * scale, b.vy);
    return true;
}
bool GV_PhyLinearVelocityY(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    return Body(self, &b, &scale) && Get(out, b.vy / scale);
}
bool SV_PhyLinearVelocityY(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    self->physicsBody->SetLinearVelocity(b.vx, Float(v) * scale);
    return true;
}
bool GV_PhySpeedX(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    // Velocity per step in room units: vx 3 at scale 0.1 is 30 units, and at room speed 30 that
    // reads as 1.
    return Body(self, &b, &scale) && Get(out, b.vx / scale / RoomSpeed());
}
bool SV_PhySpeedX(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    // The inverse of the getter. Assigning 1 at scale 0.1 and room speed 30 sets vx to 3 and keeps
    // vy from the snapshot.
    self->physicsBody->SetLinearVelocity(Float(v) * scale * RoomSpeed(), b.vy);
    return true;
}
bool GV_PhySpeedY(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    return Body(self, &b, &scale) && Get(out, b.vy / scale / RoomSpeed());
}
bool SV_PhySpeedY(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    self->physicsBody->SetLinearVelocity(b.vx, Float(v) * scale * RoomSpeed());
    return true;
}
bool GV_PhyAngularDamping(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    // Damping values are reported as the body holds them, with no scale or room-speed conversion.
    return BodyOnly(self, &b) && Get(out, b.angularDamping);
}
bool SV_PhyAngularDamping(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetAngularDamping(Float(v));
    return true;
}
bool GV_PhyLinearDamping(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.linearDamping);
}
bool SV_PhyLinearDamping(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetLinearDamping(Float(v));
    return true;
}
bool GV_PhyBullet(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.bullet ? 1 : 0);
}
bool SV_PhyBullet(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    // Compares the raw real with 0.5 instead of rounding it: 0.5 gives false and 0.51 gives true.
    // phy_fixed_rotation and phy_active use the same test.
    self->physicsBody->SetBullet(BuiltinValue_Real(v) > 0.5);
    return true;
}
bool GV_PhyFixedRotation(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.fixedRotation ? 1 : 0);
}
bool SV_PhyFixedRotation(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetFixedRotation(BuiltinValue_Real(v) > 0.5);
    return true;
}
bool GV_PhyActive(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.active ? 1 : 0);
}
bool SV_PhyActive(CInstance* self, int, const VMValue* v)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    self->physicsBody->SetActive(BuiltinValue_Real(v) > 0.5);
    return true;
}
// mass and inertia are read-only and reported without scale conversion.
bool GV_PhyMass(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.mass);
}
bool GV_PhyInertia(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    if (!BodyOnly(self, &b)) return false;
    // Moves the inertia from the centre of mass to the body's origin with the parallel-axis term
    // mass × |local centre|². Inertia 2, mass 3 and centre (1, 2) give 2 + 3 × 5 = 17.
    return Get(out, b.inertia + b.mass * (b.localCentreX * b.localCentreX + b.localCentreY * b.localCentreY));
}
bool GV_PhyComX(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    // The world centre of mass is converted to room units by the same scale as the position rows.
    return Body(self, &b, &scale) && Get(out, b.worldCentreX / scale);
}
bool GV_PhyComY(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    return Body(self, &b, &scale) && Get(out, b.worldCentreY / scale);
}
bool GV_PhySpeed(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    if (!Body(self, &b, &scale)) return false;
    float rs = RoomSpeed();
    // The magnitude of the per-step room-unit velocity. vx 3, vy 4, scale 0.1 and room speed 30
    // give components 1 and 1.333, so the speed reads as 1.667.
    float x = b.vx / scale / rs, y = b.vy / scale / rs;
    return Get(out, std::sqrt(x * x + y * y));
}
bool GV_PhyDynamic(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.dynamic ? 1 : 0);
}
bool GV_PhyKinematic(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    return BodyOnly(self, &b) && Get(out, b.kinematic ? 1 : 0);
}
bool GV_PhySleeping(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    // phy_sleeping is the inverse of the body's awake flag: an awake body reads 0.
    return BodyOnly(self, &b) && Get(out, b.awake ? 0 : 1);
}
bool GV_PhyPositionXPrevious(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    // The previous body position is scaled the same way as the current one and cannot be written.
    return Body(self, &b, &scale) && Get(out, b.previousX / scale);
}
bool GV_PhyPositionYPrevious(CInstance* self, int, VMValue* out)
{
    PhysicsBodyState b;
    float scale;
    return Body(self, &b, &scale) && Get(out, b.previousY / scale);
}
bool GV_PhyCollisionPoints(CInstance* self, int, VMValue* out)
{
    CPhysicsWorld* world = World();
    // Needs only the world, not a body: the count comes from the world for this instance, and the
    // getter fails only when there is no world.
    return world != nullptr && Get(out, world->GetCollisionPointCount(self));
}

namespace {

// Shared by the four indexed collision rows. The index is passed to the world unchanged, and the
// getter fails, leaving out unset, when there is no world or the world reports no entry at that
// index.
bool CollisionValue(CInstance* self, int index, VMValue* out, bool normal, bool horizontal)
{
    CPhysicsWorld* world = World();
    float x = 0, y = 0;
    if (world == nullptr) return false;
    bool found = normal ? world->GetCollisionNormal(self, index, &x, &y)
                        : world->GetCollisionPoint(self, index, &x, &y);
    // The world fills both coordinates and this returns only the one the row asks for; no scale
    // conversion is applied.
    return found && Get(out, horizontal ? x : y);
}

}  // namespace

// The point rows and the normal rows differ only in the flags passed to CollisionValue; all four
// are read-only.
bool GV_PhyCollisionX(CInstance* self, int index, VMValue* out) { return CollisionValue(self, index, out, false, true); }
bool GV_PhyCollisionY(CInstance* self, int index, VMValue* out) { return CollisionValue(self, index, out, false, false); }
bool GV_PhyColNormalX(CInstance* self, int index, VMValue* out) { return CollisionValue(self, index, out, true, true); }
bool GV_PhyColNormalY(CInstance* self, int index, VMValue* out) { return CollisionValue(self, index, out, true, false); }

// ---- Other rows --------------------------------------------------------------------------------------

bool GV_DisplayAA(CInstance*, int, VMValue* out) { return Get(out, 0); }
// delta_time reads the run loop's stored delta as a real. display_aa and webgl_enabled report the
// constants 0 and 1.
bool GV_DeltaTime(CInstance*, int, VMValue* out) { return Get(out, (double)g_Run.deltaTime); }
bool GV_WebGLEnabled(CInstance*, int, VMValue* out) { return Get(out, 1); }

// ---- Registration ----------------------------------------------------------------------------------------

void Variable_RegisterInstanceVars()
{
    // One row per variable: the name game code uses, its getter, and its setter, where a null
    // setter makes the variable read-only.
    struct Row {
        const char* name;
        BuiltinVariableGetter get;
        BuiltinVariableSetter set;
    };
    // Row order sets the ids. Inserting, removing or moving a row shifts the id of every row after
    // it and of every global and platform row registered later.
    static const Row kRows[] = {
        {"x", GV_X, SV_X},
        {"y", GV_Y, SV_Y},
        {"xprevious", GV_XPrevious, SV_XPrevious},
        {"yprevious", GV_YPrevious, SV_YPrevious},
        {"xstart", GV_XStart, SV_XStart},
        {"ystart", GV_YStart, SV_YStart},
        {"hspeed", GV_HSpeed, SV_HSpeed},
        {"vspeed", GV_VSpeed, SV_VSpeed},
        {"direction", GV_Direction, SV_Direction},
        {"speed", GV_Speed, SV_Speed},
        {"friction", GV_Friction, SV_Friction},
        {"gravity", GV_Gravity, SV_Gravity},
        {"gravity_direction", GV_GravityDirection, SV_GravityDirection},
        {"object_index", GV_ObjectIndex, nullptr},
        {"id", GV_Id, nullptr},
        {"alarm", GV_Alarm, SV_Alarm},
        {"solid", GV_Solid, SV_Solid},
        {"visible", GV_Visible, SV_Visible},
        {"persistent", GV_Persistent, SV_Persistent},
        {"depth", GV_Depth, SV_Depth},
        {"bbox_left", GV_BBoxLeft, nullptr},
        {"bbox_right", GV_BBoxRight, nullptr},
        {"bbox_top", GV_BBoxTop, nullptr},
        {"bbox_bottom", GV_BBoxBottom, nullptr},
        {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
        {"image_index", GV_ImageIndex, SV_ImageIndex},
        {"image_single", GV_ImageSingle, SV_ImageSingle},
        {"image_number", GV_ImageNumber, nullptr},
        {"sprite_width", GV_SpriteWidth, nullptr},
        {"sprite_height", GV_SpriteHeight, nullptr},
        {"sprite_xoffset", GV_SpriteXOffset, nullptr},
        {"sprite_yoffset", GV_SpriteYOffset, nullptr},
        {"image_xscale", GV_ImageXScale, SV_ImageXScale},
        {"image_yscale", GV_ImageYScale, SV_ImageYScale},
        {"image_angle", GV_ImageAngle, SV_ImageAngle},
        {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
        {"image_blend", GV_ImageBlend, SV_ImageBlend},
        {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
        {"mask_index", GV_MaskIndex, SV_MaskIndex},
        {"path_index", GV_PathIndex, nullptr},
        {"path_position", GV_PathPosition, SV_PathPosition},
        {"path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious},
        {"path_speed", GV_PathSpeed, SV_PathSpeed},
        {"path_scale", GV_PathScale, SV_PathScale},
        {"path_orientation", GV_PathOrientation, SV_PathOrientation},
        {"path_endaction", GV_PathEndAction, SV_PathEndAction},
        {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
        {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
        {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
        {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
        {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
        {"async_load", GV_AsyncLoad, nullptr},
        {"iap_data", GV_IAPData, nullptr},
        {"phy_rotation", GV_PhyRotation, SV_PhyRotation},
        {"phy_position_x", GV_PhyPositionX, SV_PhyPositionX},
        {"phy_position_y", GV_PhyPositionY, SV_PhyPositionY},
        {"phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity},
        {"phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX},
        {"phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY},
        {"phy_speed_x", GV_PhySpeedX, SV_PhySpeedX},
        {"phy_speed_y", GV_PhySpeedY, SV_PhySpeedY},
        {"phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping},
        {"phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping},
        {"phy_bullet", GV_PhyBullet, SV_PhyBullet},
        {"phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation},
        {"phy_active", GV_PhyActive, SV_PhyActive},
        {"phy_mass", GV_PhyMass, nullptr},
        {"phy_inertia", GV_PhyInertia, nullptr},
        {"phy_com_x", GV_PhyComX, nullptr},
        {"phy_com_y", GV_PhyComY, nullptr},
        {"phy_speed", GV_PhySpeed, nullptr},
        {"phy_dynamic", GV_PhyDynamic, nullptr},
        {"phy_kinematic", GV_PhyKinematic, nullptr},
        {"phy_sleeping", GV_PhySleeping, nullptr},
        {"phy_position_xprevious", GV_PhyPositionXPrevious, nullptr},
        {"phy_position_yprevious", GV_PhyPositionYPrevious, nullptr},
        {"phy_collision_points", GV_PhyCollisionPoints, nullptr},
        {"phy_collision_x", GV_PhyCollisionX, nullptr},
        {"phy_collision_y", GV_PhyCollisionY, nullptr},
        {"phy_col_normal_x", GV_PhyColNormalX, nullptr},
        {"phy_col_normal_y", GV_PhyColNormalY, nullptr},
        {"display_aa", GV_DisplayAA, nullptr},
        {"delta_time", GV_DeltaTime, nullptr},
        {"webgl_enabled", GV_WebGLEnabled, nullptr},
    };
    // Rows are added in array order, one Variable_AddBuiltin call each; this runs after the table
    // is emptied and before the global rows are registered.
    for (const Row& r : kRows) Variable_AddBuiltin(r.name, r.get, r.set);
}
