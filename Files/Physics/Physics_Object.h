// The body of an instance: one library body in its room's world, made by the
// first bind of a fixture definition (CPhysicsWorld::BindFixture), owned by
// the instance (CInstance::physicsBody). Each bound fixture gets a binding
// id (0, 1, ... per body) that game code names it by.
#pragma once

#include <box2d/box2d.h>

#include "Base/HashMap.h"
#include "Base/Types.h"

class CInstance;
class CPhysicsWorld;
struct PhysicsMassPart;

// What the runner keeps of each library fixture it made (the fixture's user
// data): its binding id, the 32-bit collision bits the contact filter reads
// (Box2D's own are 16-bit) and, for a chain, the fixture of the same chain
// facing the other way (Box2D's chains collide from one side only).
struct PhysicsFixtureData {
    int bindingId = -1;
    u32 categoryBits = 0;
    u32 maskBits = 0;
    b2Fixture* twin = nullptr;
    bool isTwin = false;
};

inline PhysicsFixtureData* PhysicsFixture_Data(const b2Fixture* fixture)
{
    return (PhysicsFixtureData*)const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
}

// What the phy_* built-in variables read of a body: angles in radians,
// positions in metres, velocities in metres per second, the inertia about
// the centre of mass, the centres of mass in metres (local and world), the
// previous position in metres.
struct PhysicsBodyState {
    float angle = 0, x = 0, y = 0;
    float angularVelocity = 0, vx = 0, vy = 0;
    float angularDamping = 0, linearDamping = 0;
    bool bullet = false, fixedRotation = false, active = false;
    bool dynamic = false, kinematic = false, awake = false;
    float mass = 0, inertia = 0;
    float localCentreX = 0, localCentreY = 0, worldCentreX = 0, worldCentreY = 0;
    float previousX = 0, previousY = 0;
};

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int slot);
    // Deletes every joint on the body (CPhysicsJoint's table), forgets its
    // fixtures in the contacts still to be dispatched and destroys the body
    // in its own world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // ---- Bound fixtures ----
    // The next binding id for a fixture of this body (and its chain twin).
    int AddFixture(b2Fixture* fixture, b2Fixture* twin);
    // False for an unknown id, or when the library could not weigh what
    // would be left (reported); else the fixture leaves the body.
    bool RemoveFixture(int id);
    b2Fixture* FindFixture(int id) const { return m_bound.Find(id); }
    float GetFriction(int id) const;
    float GetDensity(int id) const;
    float GetRestitution(int id) const;
    void SetFriction(int id, float value);
    void SetDensity(int id, float value);
    void SetRestitution(int id, float value);

    // ---- Moving (each wakes the body) ----
    void SetPosition(float x, float y);           // metres
    void SetRotation(float degrees);              // not negated
    void SetLinearVelocity(float vx, float vy);   // metres per second; a static body turns kinematic
    void SetAngularVelocity(float degreesPerSecond);
    void SetAngularDamping(float value);
    void SetLinearDamping(float value);
    void SetBullet(bool on);
    // Freeing the rotation the library could not weigh is refused (reported).
    void SetFixedRotation(bool on);
    void SetActive(bool on);

    // ---- Weighing and pushing (dynamic bodies; metres, world terms) ----
    void SetMassData(float mass, float centreX, float centreY, float inertia);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // The library's mass computation of the body holds (a body that is not
    // dynamic has none) with a fixture of `added` bound first, the fixture
    // `changed` at `density` (0: as gone) and the rotation fixed or not
    // (PhysicsShapes_MassHolds; reported when not).
    bool MassHoldsWith(const PhysicsMassPart* added, const b2Fixture* changed, float density,
                       bool fixedRotation) const;

    void GetState(PhysicsBodyState* out) const;
    // Outlines its polygon and circle fixtures and marks its joints in the
    // draw colour, coordinates times inverseScale (pixels).
    void DrawDebug(float inverseScale) const;

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX, offsetY;      // pixels
    float previousX, previousY;  // metres, the body origin before the last step
    int slot;                    // collision-category slot, -1 none
    int bindCounter = 0;

private:
    void Wake();
    void DrawFixtures(float inverseScale) const;
    void DrawJoints(float inverseScale) const;
    void DestroyFixture(b2Fixture* fixture);

    CHashMap<b2Fixture, 16> m_bound;
};

// The instance a body carries, or null.
inline CInstance* PhysicsBody_Instance(const b2Body* body)
{
    return (CInstance*)const_cast<b2Body*>(body)->GetUserData().pointer;
}
