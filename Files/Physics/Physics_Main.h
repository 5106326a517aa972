// The physics area: a room's world over Box2D (Physics_World.h), fixture
// definitions (Physics_Fixture.h), the bodies of instances
// (Physics_Object.h), contacts (Physics_Contact.h), joints
// (Physics_Joint.h) and the debug drawer (Physics_Debug.h).
//
// Units: lengths and positions in the library are metres, room pixels times
// the world's scale; library angles are radians, the game's degrees (an
// instance's image_angle is -body angle * 180 / pi); masses, forces,
// impulses, torques, gravity, densities, frictions and restitutions pass
// unscaled.
//
// The area's process-wide state is g_Physics: the table of fixture
// definitions and the table of joints, each with the id counter that only
// grows, and the assertion report switch. Physics_Reset puts it back.
#pragma once

#include "Base/HashMap.h"
#include "Base/Types.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsWorld;

struct PhysicsState {
    CHashMap<CPhysicsFixture, 1024> fixtures;
    u32 lastFixtureId = 0;  // the next definition takes it plus one
    CHashMap<CPhysicsJoint, 512> joints;
    u32 lastJointId = 0;
    // Failed library preconditions are reported (Physics_InstallAssertHandler).
    bool reportAsserts = false;
};
extern PhysicsState g_Physics;

// Deletes every fixture definition and forgets every joint record (the
// joints themselves stay with their worlds), restarts both id counters and
// switches the assertion report off.
void Physics_Reset();

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();

// The body of an instance of an object that uses physics, made from the
// object's properties (a circle, or a polygon of its points, scaled by the
// instance's image scale) through a definition bound and deleted at once;
// null when none is made.
class CPhysicsObject;
CPhysicsObject* Physics_CreateInstanceBody(CPhysicsWorld* world, CInstance* instance);

// ---- Library preconditions ------------------------------------------------------------------
//
// Box2D checks its preconditions with assertions that end the process. The
// runner checks each precondition before the call (Physics_Check) and never
// makes a call whose precondition fails; with debugging asked for ("-debug",
// or Debug in the [iOS] section of options.ini) a failed one is reported as
// a non-fatal runtime error: the expression, then a blank.

// Debugging asked for: failed preconditions are reported from now on.
void Physics_InstallAssertHandler();
// Reports "%ls %s" (the expression and the empty context text) when the
// condition fails and reporting is on.
void Physics_ReportAssert(bool condition, const wchar_t* expression);
// The condition, reported when it fails.
inline bool Physics_Check(bool condition, const wchar_t* expression)
{
    if (!condition) Physics_ReportAssert(false, expression);
    return condition;
}
