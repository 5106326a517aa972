/*
 * Owns a library world with its contact listener, contact filter, debug renderer and particle
 * system, and steps them for the runner. Each Step first moves path-following instances and drags
 * their non-dynamic bodies along, then, unless paused, Simulate records previous body positions,
 * runs particle and body sub-steps, and writes each body's place and angle back to its instance;
 * the contacts gathered meanwhile are dispatched last. The destructor and DestroyBody free the
 * data each fixture carries and unlink bodies from their instances. A static table hands these
 * operations to the game model.
 */
#include "Physics/Physics_World.h"

#include <algorithm>
#include <cmath>

#include "Base/MathHelpers.h"
#include "Base/Profile.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Events.h"
#include "Object/Object_Physics.h"
#include "Physics/Physics_Debug.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

namespace {

// One filter serves every world made here; each world keeps only its address, so it lives for the
// whole program.
CRunnerContactFilter g_contactFilter;

}  // namespace

CPhysicsWorld::CPhysicsWorld(int speed, float metresPerPixel)
    : world(new b2World(b2Vec2(0.0f, 10.0f))),
      debugRender(nullptr),
      listener(new CRunnerContactListener(this)),
      updateSpeed(speed),
      scale(metresPerPixel)
{
    world->SetContactListener(listener);
    world->SetContactFilter(&g_contactFilter);
    debugRender = new CPhysicsDebugRender(this);
    world->SetDebugDraw(debugRender);
    InitParticles();
}

CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& other)
{
    // Only update speed, scale, iterations and gravity carry over; the copy starts with no bodies,
    // joints or particles.
    auto* copy = new CPhysicsWorld(other.updateSpeed, other.scale);
    copy->iterations = other.iterations;
    copy->world->SetGravity(other.world->GetGravity());
    return copy;
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Detached before deletion so the library world no longer points at the freed listener while
    // it is torn down.
    world->SetContactListener(nullptr);
    delete listener;
    listener = nullptr;
    // Every body leaves its instance, every joint record its table; the
    // library world then frees bodies and joints together.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) delete PhysicsFixture_Data(f);
        // Fixture data is freed for every body, but an object is deleted only for the body its
        // instance still owns.
        if (instance == nullptr || instance->physicsBody == nullptr || instance->physicsBody->body != body) continue;
        CPhysicsObject* object = instance->physicsBody;
        instance->physicsBody = nullptr;
        object->body = nullptr;  // nothing left to destroy
        delete object;
    }
    for (b2Joint* joint = world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        PhysicsJoint_Forget(joint);
    delete world;
    world = nullptr;
    delete debugRender;
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    world->SetGravity(b2Vec2(x, y));
    // Zero gravity leaves sleeping bodies asleep; any other value wakes every dynamic body so
    // resting ones feel the new pull.
    if (x == 0 && y == 0) return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

void CPhysicsWorld::StepPaths()
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return;
    for (CInstance* inst = room->activeHead; inst != nullptr;) {
        // The next instance is read before the path step and its event run, so the walk does not
        // depend on inst after them.
        CInstance* next = inst->next;
        if (inst->pathIndex >= 0) {
            if (inst->StepPath()) PerformEventOnInstance(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
            CPhysicsObject* object = inst->physicsBody;
            // Instance coordinates are pixels; times scale (metres per pixel) gives the body's
            // place in metres.
            if (object != nullptr && object->body != nullptr && object->body->GetType() != b2_dynamicBody)
                object->SetPosition(inst->x * scale, inst->y * scale);
        }
        inst = next;
    }
}

void CPhysicsWorld::Step(int roomSpeed, bool advancePaths)
{
    ProfileZone zone(eZone_PhysicsWorldUpdate);
    // A room speed below 1 would make the sub-step count in Simulate divide by zero or go
    // negative.
    if (roomSpeed < 1) return;
    if (advancePaths) StepPaths();
    if (paused) return;
    Simulate(roomSpeed);
    DispatchContacts();
}

void CPhysicsWorld::Simulate(int roomSpeed)
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr || instance->physicsBody == nullptr) continue;
        const b2Vec2& p = body->GetPosition();
        instance->physicsBody->previousX = p.x;
        instance->physicsBody->previousY = p.y;
    }

    contacts.Clear();
    // Sub-steps cover 1/roomSpeed seconds: updateSpeed 60, roomSpeed 40 gives n = 1.5, so one step
    // of 1/60 then one of 0.5/60, which is 1/40 in all; kMaxUpdatesPerFrame caps the count.
    float n = (float)updateSpeed / (float)roomSpeed;
    int solverIterations = std::min(iterations, kMaxIterations);
    for (int update = 0; n > 0 && update < kMaxUpdatesPerFrame; ++update) {
        float dt = n > 1 ? 1.0f / (float)updateSpeed : n / (float)updateSpeed;
        // Particles step before the bodies so the impulses they give bodies act in the same
        // sub-step.
        particles.Step(dt, world);
        world->Step(dt, solverIterations, solverIterations);
        n -= 1;
    }
    world->ClearForces();

    const float inverse = 1.0f / scale;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = PhysicsBody_Instance(body);
        if (instance == nullptr || instance->physicsBody == nullptr) continue;
        const CPhysicsObject* object = instance->physicsBody;
        float a = body->GetAngle();
        float ox = object->offsetX, oy = object->offsetY;
        // The offset turns with the body; a zero offset skips the trigonometry.
        if (ox != 0 || oy != 0) {
            float c = std::cos(a), s = std::sin(a);
            float rx = ox * c - oy * s;
            oy = ox * s + oy * c;
            ox = rx;
        }
        const b2Vec2& p = body->GetPosition();
        instance->x = ox + p.x * inverse;
        instance->y = oy + p.y * inverse;
        // Radians to degrees with the sign flipped: an angle of pi/2 becomes -90.
        instance->SetImageAngle(a * (-180.0f / MATH_PI_F));
        instance->bboxDirty = true;
    }
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object->body == nullptr) return;
    for (b2Fixture* f = object->body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        // Each fixture's data is forgotten, freed and its pointer zeroed before the body goes, so
        // nothing reading that user data later finds freed memory.
        ForgetFixture(f);
        delete PhysicsFixture_Data(f);
        f->GetUserData().pointer = 0;
    }
    world->DestroyBody(object->body);
    object->body = nullptr;
}

CPhysicsWorld* Physics_CurrentWorld()
{
    return g_Room.current != nullptr ? g_Room.current->physicsWorld : nullptr;
}

// ---- The game model's operations ----------------------------------------------------------------

namespace {

CPhysicsWorld* CreateWorld(int updateSpeed, float scale)
{
    return new CPhysicsWorld(updateSpeed, scale);
}

void SetGravity(CPhysicsWorld* world, float x, float y)
{
    world->SetGravity(x, y);
}

CPhysicsWorld* CopyWorld(const CPhysicsWorld* source)
{
    return CPhysicsWorld::CopyConstruct(*source);
}

void DeleteWorld(CPhysicsWorld* world)
{
    delete world;
}

void DeleteBody(CPhysicsObject* body)
{
    delete body;
}

}  // namespace

const PhysicsServices& PhysicsWorld_Services()
{
    // Positional initialisation: the order must match PhysicsServices' members.
    static const PhysicsServices services = {CreateWorld, SetGravity, CopyWorld, DeleteWorld, Physics_CreateInstanceBody,
                                             DeleteBody};
    return services;
}
