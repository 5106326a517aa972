// Joints between the bodies of two instances: one process-wide table from
// joint id (1, 2, ..., never reused) to a CPhysicsJoint record holding the
// library joint, which lives in its world. Deleting through the table removes
// the record and the joint together; a world's destructor drops its joints'
// records, so no record outlives its joint.
//
// Where Box2D 2.4 differs from the library the game expects: a rope is a
// distance joint from length 0 to its maximum length (still a rope to the
// value kinds); distance, weld and wheel joints keep a frequency and damping
// ratio, turned into the library's stiffness and damping whenever set; a
// joint that a gear joint uses takes the gear joint with it when deleted.
#pragma once

#include <box2d/box2d.h>

#include "Base/Types.h"

class CPhysicsWorld;

enum class PhysicsJointKind : u8 { Revolute, Prismatic, Distance, Rope, Pulley, Gear, Wheel, Weld, Friction };

// The value kinds of physics_joint_get_value and physics_joint_set_value
// (0..18 are the phy_joint_* constants).
enum PhysicsJointValue : int {
    kJointAnchor1X = 0,
    kJointAnchor1Y = 1,
    kJointAnchor2X = 2,
    kJointAnchor2Y = 3,
    kJointReactionForceX = 4,
    kJointReactionForceY = 5,
    kJointReactionTorque = 6,
    kJointMotorSpeed = 7,
    kJointAngle = 8,
    kJointMotorTorque = 9,
    kJointMaxMotorTorque = 10,
    kJointTranslation = 11,
    kJointSpeed = 12,
    kJointMotorForce = 13,
    kJointMaxMotorForce = 14,
    kJointLength1 = 15,
    kJointLength2 = 16,
    kJointDampingRatio = 17,
    kJointFrequency = 18,
    kJointLowerAngle = 19,   // degrees
    kJointUpperAngle = 20,   // degrees
    kJointLimitEnabled = 21,
    kJointRopeLength = 22,   // metres
    kJointMaxTorque = 23,    // friction
    kJointMaxForce = 24,     // friction
};

class CPhysicsJoint {
public:
    CPhysicsWorld* world;
    b2Joint* joint;
    u32 id;
    PhysicsJointKind kind;
    float frequency = 0;     // distance, weld, wheel
    float dampingRatio = 0;
};

// Makes the joint in the world and enters its record with the next id.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind,
                                   float frequency = 0, float dampingRatio = 0);
CPhysicsJoint* PhysicsJoint_Find(int id);
// The record of a library joint (its user data), or null.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Deletes the joint with the id (and any gear joint using it) in the world
// that holds it; false for an unknown id.
bool PhysicsJoint_Delete(int id);
// The same for a library joint; false when the table does not know it.
bool PhysicsJoint_DeleteJoint(b2Joint* joint);
// The joint's world is going: only the record goes.
void PhysicsJoint_Forget(b2Joint* joint);
// Drops every record (Physics_Reset).
void PhysicsJoint_ForgetAll();

// Whether a gear uses a joint whose first body is this one: a gear reads
// the body its joints turn about through the library's island of the step,
// which leaves out a disabled body (its place there would be another's).
bool PhysicsJoint_GearedAbout(const b2Body* body);

// Revolute, prismatic and wheel joints: both bodies woken, motor switched.
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
float PhysicsJoint_GetValue(CPhysicsJoint* joint, int kind);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int kind, float value);
