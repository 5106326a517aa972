// The physics group: the 98 physics_* built-ins (world, fixture definitions,
// bodies, joints, debug drawing and liquid particles), registered by
// InitPhysicsFunctions ("Physics..").
//
// Every argument is read as a real whatever its kind: ids, indices and
// counts rounded to the nearest integer (halves to even), flag words
// truncated to unsigned 32 bits, switches true above 0.5 (the joint
// creators' and physics_joint_enable_motor's rounded first), the rest in
// single precision. Room pixels become metres through the current room's
// world's scale. Failures are non-fatal runtime errors; the built-in then
// returns -1 (readers, creators, binds), 0 (test_overlap, joint values) or
// nothing.
#pragma once

#include "Code/Builtin.h"

void InitPhysicsFunctions();

// One registry entry of the group.
struct PhysicsFunctionEntry {
    const char* name;
    BuiltinFunction function;
    int argCount;
    bool flag;
};
// The group's entries in registration order, and their count.
const PhysicsFunctionEntry* PhysicsFunctions_Table(int* count);

// The liquid-particle built-ins (Function_PhysicsParticle.cpp), in
// registration order.
const PhysicsFunctionEntry* PhysicsParticleFunctions_Table(int* count);
