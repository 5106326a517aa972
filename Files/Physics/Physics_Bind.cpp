// Binding fixture definitions to instances, the bodies made from objects'
// physics properties, and the overlap test.
#include <cmath>
#include <cstdio>

#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Shapes.h"
#include "Physics/Physics_World.h"

namespace {

// A library fixture of the definition on the body (with the 32-bit bits and
// the binding's data); the chain's twin faces the other way.
b2Fixture* MakeFixture(b2Body* body, const b2FixtureDef& def, const CPhysicsFixture* definition, bool twin)
{
    // Each fixture gets its own data block, stored in the fixture's user data pointer.
    // ShouldCollide and RefreshFilters read the 32-bit bits from it, and TestOverlap reads isTwin
    // to skip twins.
    auto* data = new PhysicsFixtureData;
    data->categoryBits = definition->categoryBits;
    data->maskBits = definition->maskBits;
    data->isTwin = twin;
    // Works on a copy so that def, shared by the main fixture and its twin, keeps its own shape
    // and user data.
    b2FixtureDef copy = def;
    copy.userData.pointer = (uintptr_t)data;
    // The reversed chain only needs to live until CreateFixture, because Box2D clones the shape
    // into the fixture.
    b2ChainShape reversed;
    if (twin) {
        const auto* chain = (const b2ChainShape*)def.shape;
        // The loop's closing vertex is left out: CreateLoop adds it again.
        int count = definition->loop ? chain->m_count - 1 : chain->m_count;
        PhysicsShapes_MakeChain(&reversed, chain->m_vertices, count, definition->loop, true);
        copy.shape = &reversed;
    }
    return body->CreateFixture(&copy);
}

// The library's fixture definition as this bind may use it: a density the
// library accepts, and none for a polygon too small to weigh or a shape
// whose mass the body (object, or a new dynamic one) cannot take.
b2FixtureDef CheckedDefinition(const CPhysicsFixture* definition, const CPhysicsObject* object, bool dynamic)
{
    // Works on a copy, so the stored definition keeps the density it was given.
    b2FixtureDef def = definition->definition;
    // A NaN or negative density is reported through Physics_Check and replaced by zero.
    if (!Physics_Check(b2IsValid(def.density) && def.density >= 0.0f, L"b2IsValid(density) && density >= 0.0f"))
        def.density = 0;
    // Only a polygon with positive density has its area tested. An area at or below
    // kPolygonAreaMin drops the density to zero.
    if (def.density > 0 && def.shape->GetType() == b2Shape::e_polygon &&
        !Physics_Check(PhysicsShapes_PolygonArea(*(const b2PolygonShape*)def.shape) > kPolygonAreaMin,
                       L"area > b2_epsilon"))
        def.density = 0;
    const PhysicsMassPart part = {def.shape, def.density};
    // Only dynamic bodies are tested. A body that already exists is tested through its
    // MassHoldsWith, passing its fixed-rotation flag; a new body tests the lone part through
    // PhysicsShapes_MassHolds. A failing test zeroes the density.
    if (def.density > 0 && dynamic &&
        !(object != nullptr ? object->MassHoldsWith(&part, nullptr, 0, object->body->IsFixedRotation())
                            : PhysicsShapes_MassHolds(&part, 1, false)))
        def.density = 0;
    return def;
}

// A damping the library accepts (expression: its check), else none.
float CheckedDamping(float value, const wchar_t* expression)
{
    // For example, -1 or NaN yields 0.
    return Physics_Check(b2IsValid(value) && value >= 0.0f, expression) ? value : 0.0f;
}

}  // namespace

// Returns the fixture id from CPhysicsObject::AddFixture, or -1 when nothing was bound.
int CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY)
{
    CPhysicsObject* object = instance->physicsBody;
    // An instance whose body lives in another world is bound by that world, so a body's fixtures
    // all stay in one world.
    if (object != nullptr && object->world != this) return object->world->BindFixture(definition, instance, offsetX, offsetY);
    // A failing ApplyPoints returns -1 before any slot, body or fixture is created.
    if (!definition->ApplyPoints(instance)) return -1;
    if (definition->definition.shape == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "No fixture shape data present for %s", Object_Name(instance->objectIndex));
        ShowError(text, true);
        return -1;
    }
    const b2Shape& shape = *definition->definition.shape;
    // Shapes that fail PhysicsShapes_Within or PhysicsShapes_EdgeSpans are refused before a
    // category slot is assigned.
    if (!PhysicsShapes_Within(shape) || !PhysicsShapes_EdgeSpans(shape)) return -1;

    // A result of -1 (no collision partners, or no free slot) gives the definition zero bits. By
    // ShouldCollide's rule, such fixtures then collide only through a shared positive group index.
    int slot = AssignCollisionCategory(instance->objectIndex);
    definition->categoryBits = slot >= 0 ? (u32)slots[slot].categoryBits : 0;
    definition->maskBits = slot >= 0 ? (u32)slots[slot].maskBits : 0;
    // A new body is dynamic when the definition has density.
    bool dynamic = object != nullptr ? object->body->GetType() == b2_dynamicBody : definition->definition.density > 0;
    b2FixtureDef def = CheckedDefinition(definition, object, dynamic);
    // Only non-sensor chains get a twin fixture.
    bool twinned = definition->shapeKind == PhysicsShape::Chain && !def.isSensor;

    if (object != nullptr) {
        b2Fixture* fixture = MakeFixture(object->body, def, definition, false);
        b2Fixture* twin = twinned ? MakeFixture(object->body, def, definition, true) : nullptr;
        return object->AddFixture(fixture, twin);
    }

    // The image angle in degrees is negated and converted to radians. For example, 90 becomes
    // -π/2.
    float a = -instance->imageAngle * MATH_PI_F / 180.0f;
    float ox = offsetX, oy = offsetY;
    // The offset is rotated by the body angle before it is subtracted from the instance position.
    // With both offsets zero, the sine and cosine are skipped.
    if (ox != 0 || oy != 0) {
        float c = std::cos(a), s = std::sin(a);
        float rx = ox * c - oy * s;
        oy = ox * s + oy * c;
        ox = rx;
    }
    // Density selects a dynamic body first. The kinematic flag counts only without density;
    // otherwise the body is static.
    b2BodyDef bd;
    bd.type = definition->definition.density > 0 ? b2_dynamicBody
              : definition->kinematic             ? b2_kinematicBody
                                                  : b2_staticBody;
    // Room coordinates are converted to metres by multiplying by the world's scale.
    bd.position.Set((instance->x - ox) * scale, (instance->y - oy) * scale);
    bd.angle = a;
    // An invalid position or angle, or a position outside the placement range, returns -1 before
    // CreateBody.
    if (!Physics_Check(bd.position.IsValid(), L"bd->position.IsValid()") ||
        !Physics_Check(b2IsValid(bd.angle), L"b2IsValid(bd->angle)") ||
        !PhysicsShapes_PlacesWithin({bd.position.x, bd.position.y}))
        return -1;
    bd.linearDamping =
        CheckedDamping(definition->linearDamping, L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
    bd.angularDamping =
        CheckedDamping(definition->angularDamping, L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
    bd.allowSleep = true;
    bd.awake = definition->awake;
    // The instance pointer in the body's user data is how PhysicsBody_Instance maps bodies back to
    // instances.
    bd.userData.pointer = (uintptr_t)instance;
    b2Body* body = world->CreateBody(&bd);
    b2Fixture* fixture = MakeFixture(body, def, definition, false);
    b2Fixture* twin = twinned ? MakeFixture(body, def, definition, true) : nullptr;

    // The object keeps the unrotated offset and the slot; RefreshFilters later finds the body's
    // bits through that slot.
    object = new CPhysicsObject(this, body, offsetX, offsetY, slot);
    instance->physicsBody = object;
    int id = object->AddFixture(fixture, twin);
    // Pushes any category or mask changes made by AssignCollisionCategory to the existing bodies
    // whose slots changed.
    RefreshFilters();
    return id;
}

bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle)
{
    if (a->physicsBody == nullptr || b->physicsBody == nullptr) return false;
    b2Body* bodyA = a->physicsBody->body;
    b2Body* bodyB = b->physicsBody->body;
    if (bodyA == nullptr || bodyB == nullptr) return false;
    // Body a is tested at the given position and angle instead of its current transform, while
    // body b uses its own transform.
    b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    for (b2Fixture* fa = bodyA->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
        // Twins repeat a chain's geometry, so skipping them tests each shape once.
        if (PhysicsFixture_Data(fa)->isTwin) continue;
        for (b2Fixture* fb = bodyB->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
            if (PhysicsFixture_Data(fb)->isTwin) continue;
            // Returns at the first overlapping pair of fixtures.
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, bodyB->GetTransform())) return true;
        }
    }
    return false;
}

// ---- Bodies from objects' properties ------------------------------------------------------------

CPhysicsObject* Physics_CreateInstanceBody(CPhysicsWorld* world, CInstance* instance)
{
    const CObject* o = instance->object;
    // An instance whose object has no physics gets no body and null is returned.
    if (o == nullptr || !o->physics.uses) return nullptr;
    const ObjectPhysics& p = o->physics;
    const float k = world->scale;
    const float xs = instance->imageXScale, ys = instance->imageYScale;
    float offsetX = 0, offsetY = 0;
    char text[256];

    // A temporary definition, deleted once BindFixture has copied what it needs.
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    if (p.shape == OBJECT_SHAPE_BOX || p.shape == OBJECT_SHAPE_CUSTOM) {
        fixture->SetPolygonShape();
        // A negative product of the scales mirrors the shape, so the points are taken in reverse
        // to keep their winding. For example, xs = -1 with ys = 1 reverses the order.
        bool reverse = xs * ys < 0;
        for (int i = 0; i < p.pointCount; ++i) {
            int at = reverse ? p.pointCount - 1 - i : i;
            fixture->AddPoint(k * p.points[2 * at] * xs, k * p.points[2 * at + 1] * ys);
        }
    } else if (p.shape == OBJECT_SHAPE_CIRCLE) {
        // A circle reads points[0], points[1] and points[2]. Fewer than two points is reported as
        // corrupt and the temporary fixture is deleted.
        if (p.pointCount < 2) {
            std::snprintf(text, sizeof text, "Corrupt shape data for %s", Object_Name(instance->objectIndex));
            ShowError(text, false);
            PhysicsFixture_Delete((int)fixture->id);
            return nullptr;
        }
        float s = xs;
        // Unequal axis scales are reported, and a scale of 1 is used instead of xs.
        if (std::fabs(xs - ys) >= 0.0001f) {
            std::snprintf(text, sizeof text,
                          "Image scale for physics object using circle collision should not vary across axes: %s",
                          Object_Name(instance->objectIndex));
            ShowError(text, false);
            s = 1;
        }
        fixture->SetCircleShape(s * k * p.points[2]);
        // The offset stays in room units, because BindFixture subtracts it before scaling. For
        // example, a centre of (16, 16) at s = 1 gives an offset of (-16, -16), which places the
        // body 16 units right and down of the instance.
        offsetX = -s * p.points[0];
        offsetY = -s * p.points[1];
    }
    fixture->linearDamping = p.linearDamping;
    fixture->angularDamping = p.angularDamping;
    fixture->definition.isSensor = p.sensor;
    fixture->definition.filter.groupIndex = (int16)p.group;
    fixture->definition.density = p.density;
    fixture->definition.restitution = p.restitution;
    fixture->definition.friction = p.friction;
    fixture->awake = p.awake;
    // Only ever set here, never cleared.
    if (p.kinematic) fixture->kinematic = true;
    // The result is not checked. The function returns the instance's body afterwards, which is
    // null when binding failed on an instance with no body.
    world->BindFixture(fixture, instance, offsetX, offsetY);
    PhysicsFixture_Delete((int)fixture->id);
    return instance->physicsBody;
}
