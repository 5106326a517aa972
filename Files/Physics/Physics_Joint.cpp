/*
 * Creates, looks up, tunes and deletes the library joints between physics objects. Each joint is
 * wrapped in a CPhysicsJoint record that is kept in the process-wide g_Physics.joints table by id,
 * and the library joint's user data points back at that record. The creators scale positions by
 * the world's scale, check their arguments with Physics_Check in place of the library's
 * assertions, and return the new id or -1. Deleting a joint first deletes any gear joints that use
 * it. The Get/Set value functions pick the library call from the record's kind; a value that does
 * not apply to that kind reads as 0 or is ignored.
 */
#include "Physics/Physics_Joint.h"

#include <cfloat>

#include "Base/MathHelpers.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Shapes.h"
#include "Physics/Physics_World.h"

namespace {

// Angles cross the game interface in degrees and the library's in radians. For example, 90 ×
// kDegToRad ≈ 1.5708.
constexpr float kDegToRad = MATH_PI_F / 180.0f;
constexpr float kRadToDeg = 180.0f / MATH_PI_F;

// Motor changes wake both bodies, so that a sleeping body reacts to the new setting.
void WakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// The library's spring of a distance joint from a frequency and damping
// ratio: none (a rigid rod at its length) at frequency 0, else a spring
// about its length between no length and any.
void ApplyDistanceSpring(CPhysicsJoint* record)
{
    auto* d = (b2DistanceJoint*)record->joint;
    float stiffness = 0, damping = 0;
    if (record->frequency > 0) {
        // The stiffness and damping come from the frequency, the damping ratio and the two bodies'
        // masses. The length range is opened fully, so only the spring pulls toward the rest
        // length.
        b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, d->GetBodyA(), d->GetBodyB());
        d->SetMinLength(0);
        d->SetMaxLength(FLT_MAX);
    } else {
        // The library keeps the minimum within the maximum and the maximum
        // at or above the minimum: clear the minimum first, so that a rod
        // made longer does not become a rope from its old length.
        d->SetMinLength(0);
        // Example: a rod of length 2 set to 4 goes min 0, then max 4, then min 4, leaving it rigid
        // at 4.
        d->SetMaxLength(d->GetLength());
        d->SetMinLength(d->GetLength());
    }
    // In the rod case both stay 0, which turns the library spring off.
    d->SetStiffness(stiffness);
    d->SetDamping(damping);
}

// Kinds other than distance, wheel and weld are left untouched.
void ApplySpring(CPhysicsJoint* record)
{
    b2Joint* j = record->joint;
    float stiffness = 0, damping = 0;
    switch (record->kind) {
    case PhysicsJointKind::Distance:
        ApplyDistanceSpring(record);
        break;
    case PhysicsJointKind::Wheel:
        // The wheel spring is linear, along its axis, while the weld spring further down is
        // angular.
        b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
        ((b2WheelJoint*)j)->SetStiffness(stiffness);
        ((b2WheelJoint*)j)->SetDamping(damping);
        break;
    case PhysicsJointKind::Weld:
        b2AngularStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
        ((b2WeldJoint*)j)->SetStiffness(stiffness);
        ((b2WeldJoint*)j)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// Only these three kinds keep a frequency and damping ratio that GetValue and SetValue read and
// write.
bool HasSpring(PhysicsJointKind kind)
{
    return kind == PhysicsJointKind::Distance || kind == PhysicsJointKind::Wheel || kind == PhysicsJointKind::Weld;
}

// The two bodies may be joined (the library refuses a body joined to
// itself); both are woken then.
bool Joinable(const CPhysicsObject* a, const CPhysicsObject* b)
{
    // Physics_Check reports with the library's own assertion text. A false result makes every
    // creator return -1 before any library call.
    if (!Physics_Check(a->body != b->body, L"def->bodyA != def->bodyB")) return false;
    return true;
}

int Made(CPhysicsJoint* record)
{
    // -1 is the failure value that all the creators return.
    return record != nullptr ? (int)record->id : -1;
}

// Declared ahead because DeleteGearsOf and DeleteRecord call each other.
void DeleteRecord(CPhysicsJoint* record);

// A gear using the joint (a gear is linked to the second bodies of its
// joints), or null.
b2GearJoint* GearOf(const b2Joint* joint)
{
    // Only revolute and prismatic joints can be geared, so any other type is answered at once.
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint) return nullptr;
    // Only the joint list of the joint's second body is searched.
    for (b2JointEdge* e = const_cast<b2Joint*>(joint)->GetBodyB()->GetJointList(); e != nullptr; e = e->next) {
        if (e->joint->GetType() != e_gearJoint) continue;
        auto* gear = (b2GearJoint*)e->joint;
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) return gear;
    }
    return nullptr;
}

// Gear joints that use the joint go first: the library needs them gone.
void DeleteGearsOf(b2Joint* joint)
{
    // Each pass removes one gear, so GearOf finds the next one or null and the loop ends. A gear
    // without a record is destroyed directly.
    while (b2GearJoint* gear = GearOf(joint)) {
        if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(gear)) DeleteRecord(record);
        else joint->GetBodyB()->GetWorld()->DestroyJoint(gear);
    }
}

void DeleteRecord(CPhysicsJoint* record)
{
    // Gears go before the joint, then the record leaves the table, then the library joint is
    // destroyed, and the record is freed last.
    DeleteGearsOf(record->joint);
    g_Physics.joints.Remove((int)record->id);
    record->world->world->DestroyJoint(record->joint);
    delete record;
}

}  // namespace

// ---- The table --------------------------------------------------------------------------------

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind,
                                   float frequency, float dampingRatio)
{
    auto* record = new CPhysicsJoint;
    record->world = world;
    record->joint = world->world->CreateJoint(&definition);
    // Links the library joint back to its record. PhysicsJoint_FindByJoint relies on this link,
    // and so do the gear and Forget paths.
    record->joint->GetUserData().pointer = (uintptr_t)record;
    record->id = ++g_Physics.lastJointId;
    record->kind = kind;
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    // The spring is applied only after the library joint exists, because the stiffness is worked
    // out from the joined bodies' masses.
    if (HasSpring(kind)) ApplySpring(record);
    g_Physics.joints.Insert((int)record->id, record);
    return record;
}

CPhysicsJoint* PhysicsJoint_Find(int id)
{
    return g_Physics.joints.Find(id);
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    // Reads the back-link set at creation. It is zero, and so the result is null, once Forget or
    // ForgetAll has cleared it.
    return (CPhysicsJoint*)const_cast<b2Joint*>(joint)->GetUserData().pointer;
}

bool PhysicsJoint_Delete(int id)
{
    CPhysicsJoint* record = g_Physics.joints.Find(id);
    if (record == nullptr) return false;
    DeleteRecord(record);
    return true;
}

// True when the body is the first body of a revolute or prismatic joint that some gear joint uses.
bool PhysicsJoint_GearedAbout(const b2Body* body)
{
    for (const b2JointEdge* e = const_cast<b2Body*>(body)->GetJointList(); e != nullptr; e = e->next)
        if (e->joint->GetBodyA() == body && GearOf(e->joint) != nullptr) return true;
    return false;
}

bool PhysicsJoint_DeleteJoint(b2Joint* joint)
{
    CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    if (record == nullptr) return false;
    DeleteRecord(record);
    return true;
}

// Drops the record and its table entry but leaves the library joint alone. Clearing the user data
// stops later lookups from reaching the freed record.
void PhysicsJoint_Forget(b2Joint* joint)
{
    CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    if (record == nullptr) return;
    g_Physics.joints.Remove((int)record->id);
    joint->GetUserData().pointer = 0;
    delete record;
}

// Frees every record and clears every back-link without destroying any library joint, then empties
// the table in one go.
void PhysicsJoint_ForgetAll()
{
    g_Physics.joints.ForEach([](int, CPhysicsJoint* record) {
        record->joint->GetUserData().pointer = 0;
        delete record;
    });
    g_Physics.joints.Clear();
}

// ---- Creators ---------------------------------------------------------------------------------

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       bool collide)
{
    // All four anchor coordinates are scaled and checked against the shapes' extent before the
    // definition is built.
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({ax * scale, ay * scale, bx * scale, by * scale})) return -1;
    b2DistanceJointDef def;
    // Initialize takes the rest length from the distance between the two world anchors.
    def.Initialize(a->body, b->body, b2Vec2(ax * scale, ay * scale), b2Vec2(bx * scale, by * scale));
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Distance));
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                   float maxLength, bool collide)
{
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({ax * scale, ay * scale, bx * scale, by * scale})) return -1;
    b2DistanceJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * scale, ay * scale));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * scale, by * scale));
    // A rope is a distance joint that may go slack: min 0 and max equal to its length. For
    // example, maxLength 100 at scale 0.1 gives 10.
    def.length = maxLength * scale;
    def.minLength = 0;
    def.maxLength = maxLength * scale;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Rope));
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                       float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                       bool collide)
{
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({x * scale, y * scale})) return -1;
    b2RevoluteJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // The limits arrive in degrees. For example, −45 and 45 become about −0.785 and 0.785.
    def.lowerAngle = lower * kDegToRad;
    def.upperAngle = upper * kDegToRad;
    def.enableLimit = limit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Revolute));
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                        float motorSpeed, bool motor, bool collide)
{
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({x * scale, y * scale})) return -1;
    b2PrismaticJointDef def;
    // Translation limits are lengths, so they are scaled like positions.
    def.lowerTranslation = lower * scale;
    def.upperTranslation = upper * scale;
    // Limits the wrong way round (or no number) are refused as the library
    // would refuse them.
    if (!Physics_Check(def.lowerTranslation <= def.upperTranslation, L"m_lowerTranslation <= m_upperTranslation"))
        return -1;
    // The axis is a direction and is passed unscaled.
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableLimit = limit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Prismatic));
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY,
                                     float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                     float localBY, float ratio, bool collide)
{
    // A ratio at or below the library's epsilon is refused before any point is converted.
    if (!Joinable(a, b) || !Physics_Check(ratio > b2_epsilon, L"ratio > b2_epsilon")) return -1;
    // The local anchors are taken as they are (not scaled).
    const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(localAX, localAY));
    const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(localBX, localBY));
    // The scaled ground points and the two world anchors must all lie within the shapes' extent.
    if (!PhysicsShapes_PlacesWithin({groundAX * scale, groundAY * scale, groundBX * scale, groundBY * scale, anchorA.x,
                                     anchorA.y, anchorB.x, anchorB.y}))
        return -1;
    b2PulleyJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(groundAX * scale, groundAY * scale),
                   b2Vec2(groundBX * scale, groundBY * scale), anchorA, anchorB, ratio);
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Pulley));
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool motor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide)
{
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({x * scale, y * scale})) return -1;
    b2WheelJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Wheel, frequency, dampingRatio));
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                   float frequency, float dampingRatio, bool collide)
{
    if (!Joinable(a, b) || !PhysicsShapes_PlacesWithin({x * scale, y * scale})) return -1;
    b2WeldJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    // The reference angle is negated as well as converted: 90 becomes about −1.5708.
    def.referenceAngle = -referenceAngle * kDegToRad;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Weld, frequency, dampingRatio));
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide)
{
    if (!Joinable(a, b)) return -1;
    // The results of these two checks are not used, so a bad value is reported and the joint is
    // still made.
    Physics_Check(b2IsValid(maxForce) && maxForce >= 0.0f, L"b2IsValid(force) && force >= 0.0f");
    Physics_Check(b2IsValid(maxTorque) && maxTorque >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f");
    b2FrictionJointDef def;
    def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Friction));
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, b2Joint* joint1, b2Joint* joint2,
                                   float ratio)
{
    // The library gears the second bodies of the two joints (not a and b),
    // and only dynamic ones; it reads the first bodies through the step's
    // island, which holds only enabled ones.
    auto geared = [](const b2Joint* j) {
        return j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint;
    };
    // Every check runs before the definition is built, and the first one that fails makes the
    // creator return -1.
    if (!Joinable(a, b) ||
        !Physics_Check(geared(joint1), L"m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint") ||
        !Physics_Check(geared(joint2), L"m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint") ||
        !Physics_Check(joint1->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyA->m_type == b2_dynamicBody") ||
        !Physics_Check(joint2->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyB->m_type == b2_dynamicBody") ||
        !Physics_Check(joint1->GetBodyA()->IsEnabled() && joint2->GetBodyA()->IsEnabled(),
                       L"m_bodyC->IsEnabled() && m_bodyD->IsEnabled()"))
        return -1;
    b2GearJointDef def;
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.joint1 = joint1;
    def.joint2 = joint2;
    def.ratio = ratio;
    // Gear joints are always made with collideConnected off, whatever the caller wants.
    def.collideConnected = false;
    return Made(PhysicsJoint_Create(this, def, PhysicsJointKind::Gear));
}

bool CPhysicsWorld::DeleteJoint(int id)
{
    // Goes through the table, so any gears on the joint go with it.
    return PhysicsJoint_Delete(id);
}

// ---- Motors and values ------------------------------------------------------------------------------

void PhysicsJoint_EnableMotor(CPhysicsJoint* record, bool on)
{
    // Kinds without a motor are ignored, and their bodies are not woken.
    b2Joint* j = record->joint;
    switch (record->kind) {
    case PhysicsJointKind::Revolute:
        WakeBodies(j);
        ((b2RevoluteJoint*)j)->EnableMotor(on);
        break;
    case PhysicsJointKind::Prismatic:
        WakeBodies(j);
        ((b2PrismaticJoint*)j)->EnableMotor(on);
        break;
    case PhysicsJointKind::Wheel:
        WakeBodies(j);
        ((b2WheelJoint*)j)->EnableMotor(on);
        break;
    default:
        break;
    }
}

float PhysicsJoint_GetValue(CPhysicsJoint* record, int kind)
{
    b2Joint* j = record->joint;
    const PhysicsJointKind type = record->kind;
    // The reaction getters scale the joint's stored impulse by their argument. Here that argument
    // is one over the world's update speed, so at 60 it is 1/60.
    const float step = 1.0f / (float)record->world->updateSpeed;
    // Each is cast only where the kind says it is one.
    auto revolute = [j] { return (b2RevoluteJoint*)j; };
    auto prismatic = [j] { return (b2PrismaticJoint*)j; };
    auto wheel = [j] { return (b2WheelJoint*)j; };
    using K = PhysicsJointKind;
    switch (kind) {
    // Anchors are world points in library units and are not divided by the scale.
    case kJointAnchor1X: return j->GetAnchorA().x;
    case kJointAnchor1Y: return j->GetAnchorA().y;
    case kJointAnchor2X: return j->GetAnchorB().x;
    case kJointAnchor2Y: return j->GetAnchorB().y;
    case kJointReactionForceX: return j->GetReactionForce(step).x;
    case kJointReactionForceY: return j->GetReactionForce(step).y;
    case kJointReactionTorque: return j->GetReactionTorque(step);
    case kJointMotorSpeed:
        if (type == K::Wheel) return wheel()->GetMotorSpeed();
        if (type == K::Prismatic) return prismatic()->GetMotorSpeed();
        if (type == K::Revolute) return revolute()->GetMotorSpeed();
        return 0;
    case kJointAngle:
        if (type == K::Revolute) return revolute()->GetJointAngle();
        // A weld returns its stored reference angle in radians, with the sign given at creation.
        if (type == K::Weld) return ((b2WeldJoint*)j)->GetReferenceAngle();
        return 0;
    case kJointMotorTorque:
        if (type == K::Wheel) return wheel()->GetMotorTorque(step);
        if (type == K::Revolute) return revolute()->GetMotorTorque(step);
        return 0;
    case kJointMaxMotorTorque:
        if (type == K::Wheel) return wheel()->GetMaxMotorTorque();
        if (type == K::Revolute) return revolute()->GetMaxMotorTorque();
        return 0;
    case kJointTranslation:
        if (type == K::Wheel) return wheel()->GetJointTranslation();
        if (type == K::Prismatic) return prismatic()->GetJointTranslation();
        return 0;
    case kJointSpeed:
        // A wheel's "speed" is its angular speed, while a prismatic joint's is linear.
        if (type == K::Wheel) return wheel()->GetJointAngularSpeed();
        if (type == K::Prismatic) return prismatic()->GetJointSpeed();
        return 0;
    case kJointMotorForce: return type == K::Prismatic ? prismatic()->GetMotorForce(step) : 0;
    case kJointMaxMotorForce: return type == K::Prismatic ? prismatic()->GetMaxMotorForce() : 0;
    case kJointLength1:
        if (type == K::Distance) return ((b2DistanceJoint*)j)->GetLength();
        if (type == K::Pulley) return ((b2PulleyJoint*)j)->GetLengthA();
        return 0;
    case kJointLength2: return type == K::Pulley ? ((b2PulleyJoint*)j)->GetLengthB() : 0;
    // Frequency and damping ratio come from the record, not from the library.
    case kJointDampingRatio: return HasSpring(type) ? record->dampingRatio : 0;
    case kJointFrequency: return HasSpring(type) ? record->frequency : 0;
    // Revolute limits are read back in degrees, the same units they are set in.
    case kJointLowerAngle: return type == K::Revolute ? revolute()->GetLowerLimit() * kRadToDeg : 0;
    case kJointUpperAngle: return type == K::Revolute ? revolute()->GetUpperLimit() * kRadToDeg : 0;
    // A flag is read as 1 or 0.
    case kJointLimitEnabled: return type == K::Revolute && revolute()->IsLimitEnabled() ? 1 : 0;
    case kJointRopeLength: return type == K::Rope ? ((b2DistanceJoint*)j)->GetMaxLength() : 0;
    case kJointMaxTorque: return type == K::Friction ? ((b2FrictionJoint*)j)->GetMaxTorque() : 0;
    case kJointMaxForce: return type == K::Friction ? ((b2FrictionJoint*)j)->GetMaxForce() : 0;
    default: return 0;
    }
}

void PhysicsJoint_SetValue(CPhysicsJoint* record, int kind, float value)
{
    b2Joint* j = record->joint;
    const PhysicsJointKind type = record->kind;
    auto revolute = [j] { return (b2RevoluteJoint*)j; };
    using K = PhysicsJointKind;
    switch (kind) {
    case kJointMotorSpeed:
        // Any other kind returns before its bodies are woken.
        if (type != K::Wheel && type != K::Prismatic && type != K::Revolute) return;
        WakeBodies(j);
        if (type == K::Wheel) ((b2WheelJoint*)j)->SetMotorSpeed(value);
        else if (type == K::Prismatic) ((b2PrismaticJoint*)j)->SetMotorSpeed(value);
        else revolute()->SetMotorSpeed(value);
        return;
    case kJointMaxMotorTorque:
        if (type == K::Wheel) ((b2WheelJoint*)j)->SetMaxMotorTorque(value);
        else if (type == K::Revolute) revolute()->SetMaxMotorTorque(value);
        return;
    case kJointMaxMotorForce:
        if (type == K::Prismatic) ((b2PrismaticJoint*)j)->SetMaxMotorForce(value);
        return;
    case kJointLength1:
        // The new length is range-checked unscaled. ApplyDistanceSpring then rebuilds the range
        // around it, so a rod follows the new length.
        if (type != K::Distance || !PhysicsShapes_PlacesWithin({value})) return;
        ((b2DistanceJoint*)j)->SetLength(value);
        ApplyDistanceSpring(record);
        return;
    case kJointDampingRatio:
    case kJointFrequency:
        if (!HasSpring(type)) return;
        (kind == kJointFrequency ? record->frequency : record->dampingRatio) = value;
        ApplySpring(record);
        return;
    case kJointLowerAngle:
    case kJointUpperAngle: {
        if (type != K::Revolute) return;
        // The limit not being set is kept as it is. Setting lower to 30 with upper at 0.5 rad
        // gives 0.524 ≤ 0.5, which fails the check, and nothing changes.
        float lower = kind == kJointLowerAngle ? value * kDegToRad : revolute()->GetLowerLimit();
        float upper = kind == kJointUpperAngle ? value * kDegToRad : revolute()->GetUpperLimit();
        if (Physics_Check(lower <= upper, L"lower <= upper")) revolute()->SetLimits(lower, upper);
        return;
    }
    case kJointLimitEnabled:
        // Any value above 0.5 turns the limit on, so 1 turns it on and 0 turns it off.
        if (type == K::Revolute) revolute()->EnableLimit(value > 0.5f);
        return;
    case kJointRopeLength:
        // The new maximum is passed to the library as given, with no scaling.
        if (type == K::Rope) ((b2DistanceJoint*)j)->SetMaxLength(value);
        return;
    case kJointMaxTorque:
        // A negative or non-finite torque is reported and left unset.
        if (type == K::Friction && Physics_Check(b2IsValid(value) && value >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f"))
            ((b2FrictionJoint*)j)->SetMaxTorque(value);
        return;
    case kJointMaxForce:
        if (type == K::Friction && Physics_Check(b2IsValid(value) && value >= 0.0f, L"b2IsValid(force) && force >= 0.0f"))
            ((b2FrictionJoint*)j)->SetMaxForce(value);
        return;
    default:
        return;
    }
}
