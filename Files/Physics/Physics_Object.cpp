/*
 * Wraps one library body for an instance: fixtures bound under per-object ids, movement, mass,
 * forces and debug drawing. Any change that alters mass is tested first with MassHoldsWith through
 * the shapes helper. Library calls with preconditions go through Physics_Check, so a failing call
 * is skipped instead of asserting. On destruction, the body's joints are deleted through the joint
 * table before the world destroys the body. Values here are in library units; only the debug
 * drawing takes the inverse scale that turns them into pixels.
 */
#include "Physics/Physics_Object.h"

#include <cmath>
#include <vector>

#include "Base/MathHelpers.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Shapes.h"
#include "Physics/Physics_World.h"

namespace {

constexpr float kDegToRad = MATH_PI_F / 180.0f;

}  // namespace

// The previous position starts out as the body's current one.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* libraryBody, float ox, float oy, int categorySlot)
    : world(owner),
      body(libraryBody),
      offsetX(ox),
      offsetY(oy),
      previousX(libraryBody->GetPosition().x),
      previousY(libraryBody->GetPosition().y),
      slot(categorySlot)
{
}

CPhysicsObject::~CPhysicsObject()
{
    if (body != nullptr) {
        // Joints first, each through the table (gear joints on them go
        // before them), then the body in its own world.
        bool deleted = true;
        while (deleted) {
            deleted = false;
            for (b2JointEdge* edge = body->GetJointList(); edge != nullptr && !deleted; edge = edge->next)
                deleted = PhysicsJoint_DeleteJoint(edge->joint);
        }
        world->DestroyBody(this);
    }
    m_bound.Clear();
}

// ---- Bound fixtures ------------------------------------------------------------------------------

int CPhysicsObject::AddFixture(b2Fixture* fixture, b2Fixture* twin)
{
    // The id is taken even when binding is refused, so ids are never reused. A refused fixture
    // gets an id that m_bound does not hold.
    int id = bindCounter++;
    if (fixture == nullptr || fixture->GetBody() != body) return id;
    PhysicsFixtureData* data = PhysicsFixture_Data(fixture);
    data->bindingId = id;
    data->twin = twin;
    // The twin shares the binding id, but only the main fixture is entered in m_bound. The twin is
    // reached through the main fixture's data.
    if (twin != nullptr) PhysicsFixture_Data(twin)->bindingId = id;
    m_bound.Insert(id, fixture);
    return id;
}

void CPhysicsObject::DestroyFixture(b2Fixture* fixture)
{
    // The order matters. The world forgets the fixture, its data is freed, and the user data is
    // cleared so nothing reads the freed pointer. Only then does the library destroy the fixture.
    world->ForgetFixture(fixture);
    delete PhysicsFixture_Data(fixture);
    fixture->GetUserData().pointer = 0;
    body->DestroyFixture(fixture);
}

bool CPhysicsObject::RemoveFixture(int id)
{
    b2Fixture* fixture = m_bound.Find(id);
    // Removal is refused when the body's mass would fail with this fixture counted at density 0.
    if (fixture == nullptr || !MassHoldsWith(nullptr, fixture, 0, body->IsFixedRotation())) return false;
    m_bound.Remove(id);
    b2Fixture* twin = PhysicsFixture_Data(fixture)->twin;
    // The twin goes first, while the main fixture's data still names it.
    if (twin != nullptr) DestroyFixture(twin);
    DestroyFixture(fixture);
    return true;
}

float CPhysicsObject::GetFriction(int id) const
{
    b2Fixture* f = m_bound.Find(id);
    return f != nullptr ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int id) const
{
    b2Fixture* f = m_bound.Find(id);
    return f != nullptr ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int id) const
{
    b2Fixture* f = m_bound.Find(id);
    return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int id, float value)
{
    b2Fixture* f = m_bound.Find(id);
    if (f == nullptr) return;
    f->SetFriction(value);
    if (b2Fixture* twin = PhysicsFixture_Data(f)->twin) twin->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int id, float value)
{
    b2Fixture* f = m_bound.Find(id);
    if (f == nullptr) return;
    f->SetRestitution(value);
    if (b2Fixture* twin = PhysicsFixture_Data(f)->twin) twin->SetRestitution(value);
}

void CPhysicsObject::SetDensity(int id, float value)
{
    b2Fixture* f = m_bound.Find(id);
    if (f == nullptr || !Physics_Check(b2IsValid(value) && value >= 0.0f, L"b2IsValid(density) && density >= 0.0f"))
        return;
    // On a dynamic body, a polygon whose area is below kPolygonAreaMin cannot take a positive
    // density.
    if (value > 0 && f->GetShape()->GetType() == b2Shape::e_polygon && body->GetType() == b2_dynamicBody &&
        !Physics_Check(PhysicsShapes_PolygonArea(*(const b2PolygonShape*)f->GetShape()) > kPolygonAreaMin,
                       L"area > b2_epsilon"))
        return;
    if (!MassHoldsWith(nullptr, f, value, body->IsFixedRotation())) return;
    f->SetDensity(value);
    // Changing a fixture's density does not update the body's mass; this call recomputes it.
    body->ResetMassData();
}

// ---- Moving ------------------------------------------------------------------------------------

void CPhysicsObject::Wake()
{
    body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    // A position the shapes helper rejects leaves the body where it is. The angle is kept.
    if (!PhysicsShapes_PlacesWithin({x, y})) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void CPhysicsObject::SetRotation(float degrees)
{
    // Degrees are converted to radians without a sign change: 90 gives pi/2.
    body->SetTransform(body->GetPosition(), degrees * kDegToRad);
    Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    // A static body given a non-zero velocity becomes kinematic so it can move. A zero velocity
    // leaves it static and only wakes it.
    if (vx * vx + vy * vy > 0 && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(degreesPerSecond * kDegToRad);
    Wake();
}

void CPhysicsObject::SetAngularDamping(float value)
{
    body->SetAngularDamping(value);
}

void CPhysicsObject::SetLinearDamping(float value)
{
    body->SetLinearDamping(value);
}

void CPhysicsObject::SetBullet(bool on)
{
    body->SetBullet(on);
}

void CPhysicsObject::SetFixedRotation(bool on)
{
    // Switching fixed rotation off is refused when the mass would not hold with rotation.
    if (!on && body->IsFixedRotation() && !MassHoldsWith(nullptr, nullptr, 0, false)) return;
    body->SetFixedRotation(on);
}

void CPhysicsObject::SetActive(bool on)
{
    // Disabling a body that a gear joint turns about is refused.
    if (!on && !Physics_Check(!PhysicsJoint_GearedAbout(body), L"m_bodyC->IsEnabled() && m_bodyD->IsEnabled()")) return;
    body->SetEnabled(on);
}

// ---- Weighing and pushing ------------------------------------------------------------------------

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia)
{
    // The library asserts on mass data that is not a number (a NaN mass
    // passes its own test for none): such data changes nothing.
    if (!Physics_Check(std::isfinite(mass) && std::isfinite(centreX) && std::isfinite(centreY) &&
                           std::isfinite(inertia),
                       L"massData is finite"))
        return;
    b2MassData data;
    data.mass = mass;
    data.center.Set(centreX, centreY);
    data.I = inertia;
    // The library needs the inertia about the centre of mass to stay
    // positive (the mass it uses is 1 for none).
    float used = mass > 0 ? mass : 1.0f;
    bool rotates = body->GetType() == b2_dynamicBody && inertia > 0 && !body->IsFixedRotation();
    if (rotates && !Physics_Check(inertia - used * b2Dot(data.center, data.center) > 0.0f, L"m_I > 0.0f")) return;
    body->SetMassData(&data);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    // The local point and direction are turned into world terms through the body's transform.
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    body->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::MassHoldsWith(const PhysicsMassPart* added, const b2Fixture* changed, float density,
                                   bool fixedRotation) const
{
    // A body that is not dynamic always holds.
    if (body->GetType() != b2_dynamicBody) return true;
    std::vector<PhysicsMassPart> parts;
    if (added != nullptr) parts.push_back(*added);
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        parts.push_back({f->GetShape(), f == changed ? density : f->GetDensity()});
    return PhysicsShapes_MassHolds(parts.data(), (int)parts.size(), fixedRotation);
}

void CPhysicsObject::GetState(PhysicsBodyState* out) const
{
    const b2Vec2& p = body->GetPosition();
    const b2Vec2& v = body->GetLinearVelocity();
    const b2Vec2& lc = body->GetLocalCenter();
    const b2Vec2& wc = body->GetWorldCenter();
    out->angle = body->GetAngle();
    out->x = p.x;
    out->y = p.y;
    out->angularVelocity = body->GetAngularVelocity();
    out->vx = v.x;
    out->vy = v.y;
    out->angularDamping = body->GetAngularDamping();
    out->linearDamping = body->GetLinearDamping();
    out->bullet = body->IsBullet();
    out->fixedRotation = body->IsFixedRotation();
    out->active = body->IsEnabled();
    out->dynamic = body->GetType() == b2_dynamicBody;
    out->kinematic = body->GetType() == b2_kinematicBody;
    out->awake = body->IsAwake();
    out->mass = body->GetMass();
    // The library's inertia is about the body origin. Subtracting mass times the squared distance
    // of the local centre gives the inertia about the centre of mass, the same form SetMassData
    // checks.
    out->inertia = body->GetInertia() - out->mass * b2Dot(lc, lc);
    out->localCentreX = lc.x;
    out->localCentreY = lc.y;
    out->worldCentreX = wc.x;
    out->worldCentreY = wc.y;
    out->previousX = previousX;
    out->previousY = previousY;
}

// ---- Debug drawing --------------------------------------------------------------------------------

void CPhysicsObject::DrawDebug(float inverseScale) const
{
    if (body == nullptr) return;
    DrawFixtures(inverseScale);
    DrawJoints(inverseScale);
}

void CPhysicsObject::DrawFixtures(float k) const
{
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = (const b2PolygonShape*)shape;
            int n = polygon->m_count;
            for (int i = 0; i < n; ++i) {
                // The outline closes by joining the last vertex back to the first.
                b2Vec2 p = b2Mul(xf, polygon->m_vertices[i]);
                b2Vec2 q = b2Mul(xf, polygon->m_vertices[(i + 1) % n]);
                GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
            }
        } else if (shape->GetType() == b2Shape::e_circle) {
            float r = shape->m_radius;
            const b2Vec2& c = xf.p;
            // The circle is drawn about the body's position, with its corners scaled to pixels.
            GR_Draw_Ellipse(true, (c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k);
        }
    }
}

void CPhysicsObject::DrawJoints(float k) const
{
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        // Anchors are scaled to pixels. A revolute joint is drawn as a cross reaching 2 pixels
        // each way.
        b2Vec2 a = k * joint->GetAnchorA();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            GR_Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
            GR_Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
            break;
        case e_prismaticJoint: {
            // A prismatic joint is drawn from its first anchor to this body's origin.
            b2Vec2 o = k * body->GetPosition();
            GR_Draw_Line(a.x, a.y, o.x, o.y);
            break;
        }
        case e_distanceJoint: {
            b2Vec2 b = k * joint->GetAnchorB();
            GR_Draw_Line(a.x, a.y, b.x, b.y);
            break;
        }
        case e_pulleyJoint: {
            const auto* pulley = (const b2PulleyJoint*)joint;
            // A pulley draws this body's side, from its anchor to its own ground anchor, plus the
            // line between the two ground anchors.
            bool isA = joint->GetBodyA() == body;
            b2Vec2 anchor = isA ? a : k * joint->GetAnchorB();
            b2Vec2 ground = k * (isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB());
            b2Vec2 gA = k * pulley->GetGroundAnchorA(), gB = k * pulley->GetGroundAnchorB();
            GR_Draw_Line(anchor.x, anchor.y, ground.x, ground.y);
            GR_Draw_Line(gA.x, gA.y, gB.x, gB.y);
            break;
        }
        default:
            break;
        }
    }
}
