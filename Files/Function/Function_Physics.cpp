// The physics built-ins of the world, fixture definitions, bodies and joints,
// and the group's registration.
#include "Function/Function_Physics.h"

#include <cstdio>
#include <vector>

#include "Function/Function_PhysicsArgs.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

using namespace physicsargs;

namespace {

// Messages passed to Report when a lookup or a shape step fails.
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoJoint = "A joint does not exist";
constexpr const char* kCannotBind = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kBadPoint =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Instance arguments of binds, removals and overlap tests.
constexpr int kTargetSelf = -1;
// -3 selects every usable active instance of the current room. -1, just above, selects the caller.
constexpr int kTargetAll = -3;
// Instance arguments of the joint creators.
constexpr int kJointSelf = -1;
// -2 selects the other instance the built-in was called with.
constexpr int kJointOther = -2;

// ---- World built-ins ---------------------------------------------------------------------------

// The current room's world; reports and gives null without a room (noRoom)
// or a world (kNoWorld).
CPhysicsWorld* RoomWorld(const char* noRoom)
{
    // With no room, only the caller's noRoom text is reported.
    if (g_Room.current == nullptr) {
        Report(noRoom);
        return nullptr;
    }
    // A room without a world is reported, but the null world is still returned, so callers test
    // the result and skip their work.
    if (g_Room.current->physicsWorld == nullptr) Report(kNoWorld);
    return g_Room.current->physicsWorld;
}

// The current world; reports kNoWorld without one.
CPhysicsWorld* World()
{
    // Reads Physics_CurrentWorld rather than the room's field directly.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) Report(kNoWorld);
    return world;
}

// Keeps an existing world and only updates it. Its scale becomes argument 0 and its update speed
// is re-read from the room, so a second call re-scales the world rather than replacing it.
PHYSICS_BUILTIN(F_WorldCreate)
{
    CRoom* room = g_Room.current;
    if (room == nullptr) {
        Report(kNoRoom);
        return;
    }
    // Read before the branch because both paths use it.
    float scale = GameArg_Float(args, 0);
    if (room->physicsWorld != nullptr) {
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = room->speed;
        return;
    }
    // A new world takes the room speed and scale. For example, a speed of 60 and argument 0.1 give
    // updateSpeed 60 and scale 0.1. The room holds the pointer.
    room->physicsWorld = new CPhysicsWorld(room->speed, scale);
}

PHYSICS_BUILTIN(F_WorldGravity)
{
    // Argument 0 is the horizontal component and argument 1 the vertical component, both floats.
    if (CPhysicsWorld* world = RoomWorld(kNoRoom)) world->SetGravity(GameArg_Float(args, 0), GameArg_Float(args, 1));
}

PHYSICS_BUILTIN(F_WorldUpdateSpeed)
{
    // Rounded, so 29.6 becomes 30.
    if (CPhysicsWorld* world = RoomWorld(kNoRoom)) world->updateSpeed = GameArg_Round(args, 0);
}

PHYSICS_BUILTIN(F_WorldUpdateIterations)
{
    // Also rounded.
    if (CPhysicsWorld* world = RoomWorld(kNoRoom)) world->iterations = GameArg_Round(args, 0);
}

PHYSICS_BUILTIN(F_WorldDrawDebug)
{
    // Uses the current world, not the room's field, so the missing-world report comes from World.
    if (CPhysicsWorld* world = World()) world->DrawDebug(Flags(args, 0));
}

PHYSICS_BUILTIN(F_PauseEnable)
{
    // Has its own message instead of kNoWorld, and returns without changing anything.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) {
        Report("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    world->paused = On(args, 0);
}

// ---- Fixture definitions -------------------------------------------------------------------------

// The definition named by argument 0; reports and gives null without one.
CPhysicsFixture* Fixture(const VMValue* args)
{
    // Argument 0 is rounded before lookup, so 2.4 finds definition 2.
    CPhysicsFixture* fixture = PhysicsFixture_Find(GameArg_Round(args, 0));
    if (fixture == nullptr) Report(kNoFixture);
    return fixture;
}

// The definition and the current world (for the scaled shapes).
CPhysicsFixture* ScaledFixture(const VMValue* args, CPhysicsWorld** world)
{
    // A missing definition is reported first and leaves *world untouched. Without a world, the
    // definition is not returned, so callers can multiply by world->scale whenever they get a
    // definition back.
    CPhysicsFixture* fixture = Fixture(args);
    if (fixture == nullptr) return nullptr;
    *world = World();
    return *world != nullptr ? fixture : nullptr;
}

PHYSICS_BUILTIN(F_FixtureCreate)
{
    // The result is the new definition's id, which later fixture calls take in argument 0.
    Value_SetReal(result, PhysicsFixture_Create()->id);
}

PHYSICS_BUILTIN(F_FixtureDelete)
{
    // Unlike the setters, this does not report an unknown id.
    PhysicsFixture_Delete(GameArg_Round(args, 0));
}

PHYSICS_BUILTIN(F_FixtureSetKinematic)
{
    // Takes no value, so this call can only set kinematic to true.
    if (CPhysicsFixture* f = Fixture(args)) f->kinematic = true;
}

PHYSICS_BUILTIN(F_FixtureSetAwake)
{
    // Reads argument 1 through On.
    if (CPhysicsFixture* f = Fixture(args)) f->awake = On(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetDensity)
{
    if (CPhysicsFixture* f = Fixture(args)) f->definition.density = GameArg_Float(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetRestitution)
{
    if (CPhysicsFixture* f = Fixture(args)) f->definition.restitution = GameArg_Float(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetFriction)
{
    if (CPhysicsFixture* f = Fixture(args)) f->definition.friction = GameArg_Float(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetCollisionGroup)
{
    // Keeps the low 16 bits of the rounded value as a signed group. -1 becomes 65535 as u16 and
    // then -1 again, and 40000 becomes -25536.
    if (CPhysicsFixture* f = Fixture(args)) f->definition.filter.groupIndex = (int16)(u16)GameArg_Round(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetSensor)
{
    // Argument 1 decides whether the fixture is a sensor.
    if (CPhysicsFixture* f = Fixture(args)) f->definition.isSensor = On(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetLinearDamping)
{
    // Damping is stored on the fixture object, not in its definition, and is not scaled.
    if (CPhysicsFixture* f = Fixture(args)) f->linearDamping = GameArg_Float(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetAngularDamping)
{
    if (CPhysicsFixture* f = Fixture(args)) f->angularDamping = GameArg_Float(args, 1);
}

PHYSICS_BUILTIN(F_FixtureSetCircleShape)
{
    CPhysicsWorld* world = nullptr;
    // Room units become world units through the scale. A radius of 32 with scale 0.1 gives 3.2.
    if (CPhysicsFixture* f = ScaledFixture(args, &world)) f->SetCircleShape(GameArg_Float(args, 1) * world->scale);
}

PHYSICS_BUILTIN(F_FixtureSetBoxShape)
{
    CPhysicsWorld* world = nullptr;
    // Both arguments are scaled by the same factor.
    if (CPhysicsFixture* f = ScaledFixture(args, &world))
        f->SetBoxShape(GameArg_Float(args, 1) * world->scale, GameArg_Float(args, 2) * world->scale);
}

PHYSICS_BUILTIN(F_FixtureSetEdgeShape)
{
    CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = ScaledFixture(args, &world);
    if (f == nullptr) return;
    // All four coordinates are multiplied by the scale k.
    float k = world->scale;
    f->SetEdgeShape(GameArg_Float(args, 1) * k, GameArg_Float(args, 2) * k, GameArg_Float(args, 3) * k, GameArg_Float(args, 4) * k);
}

PHYSICS_BUILTIN(F_FixtureSetPolygonShape)
{
    // Takes no size, so the polygon's points come later through physics_fixture_add_point, which
    // scales them.
    if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}

PHYSICS_BUILTIN(F_FixtureSetChainShape)
{
    // Argument 1, read through On, is passed to the chain shape.
    if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(On(args, 1));
}

PHYSICS_BUILTIN(F_FixtureAddPoint)
{
    CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = ScaledFixture(args, &world);
    // The point is scaled before it is added. Only a definition that exists with a world and then
    // refuses the point produces kBadPoint.
    if (f != nullptr && !f->AddPoint(GameArg_Float(args, 1) * world->scale, GameArg_Float(args, 2) * world->scale)) Report(kBadPoint);
}

// ---- Targets ---------------------------------------------------------------------------------------

// The instances a bind, a removal or an overlap test names: -1 the caller,
// -3 every usable active instance, above 99999 an instance id, else the
// usable instances of an object. False (after badId is reported) for an id
// without an instance.
bool Targets(int target, CInstance* self, const char* badId, std::vector<CInstance*>* out)
{
    // With no room, this gives success with an empty list, so callers do nothing and report
    // nothing.
    if (target == kTargetAll) {
        if (g_Room.current == nullptr) return true;
        for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
            if (inst->IsUsable()) out->push_back(inst);
        return true;
    }
    // For -1, the caller is looked up again by its id rather than used directly. A caller that
    // Instance_Find no longer returns is reported like a bad id.
    if (target == kTargetSelf || target > INSTANCE_ID_BASE - 1) {
        CInstance* inst = target == kTargetSelf ? (self != nullptr ? Instance_Find(self->id) : nullptr)
                                                : Instance_Find(target);
        if (inst == nullptr) {
            Report(badId);
            return false;
        }
        out->push_back(inst);
        return true;
    }
    // An object index with no object gives false without a report. This also covers negative
    // values other than -1 and -3.
    CObject* o = Object_Data(target);
    if (o == nullptr) return false;
    for (ObjectInstanceNode* n = o->instances.head; n != nullptr; n = n->next)
        if (n->instance->IsUsable()) out->push_back(n->instance);
    return true;
}

// Binds the definition to every target. The result starts at -1, and each early return keeps it.
// Otherwise the result holds the id from the last bind, so -3 with three instances binds three
// times and returns the third id.
void Bind(VMValue* result, CInstance* self, const VMValue* args, float offsetX, float offsetY)
{
    Value_SetReal(result, -1);
    CPhysicsFixture* fixture = Fixture(args);
    if (fixture == nullptr) return;
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) {
        Report(kCannotBind);
        return;
    }
    std::vector<CInstance*> targets;
    // Argument 1 names the instances, with the meanings Targets defines.
    if (!Targets(GameArg_Round(args, 1), self, "  is not valid.", &targets)) return;
    int id = -1;
    for (CInstance* inst : targets) id = world->BindFixture(fixture, inst, offsetX, offsetY);
    Value_SetReal(result, id);
}

PHYSICS_BUILTIN(F_FixtureBind)
{
    Bind(result, self, args, 0, 0);
}

PHYSICS_BUILTIN(F_FixtureBindExt)
{
    Bind(result, self, args, GameArg_Float(args, 2), GameArg_Float(args, 3));
}

// Needs a world, though it only calls the targets' bodies. As with binding, the last target
// decides the result: -1 without a body, 1 when RemoveFixture succeeds, and 0 otherwise.
PHYSICS_BUILTIN(F_RemoveFixture)
{
    Value_SetReal(result, -1);
    if (Physics_CurrentWorld() == nullptr) {
        Report(kCannotBind);
        return;
    }
    std::vector<CInstance*> targets;
    if (!Targets(GameArg_Round(args, 0), self, "  is not valid.", &targets)) return;
    int binding = GameArg_Round(args, 1);
    int removed = -1;
    for (CInstance* inst : targets)
        removed = inst->physicsBody == nullptr ? -1 : inst->physicsBody->RemoveFixture(binding) ? 1 : 0;
    Value_SetReal(result, removed);
}

// ---- Bodies ---------------------------------------------------------------------------------------

// The caller's body; reports and gives null without one.
CPhysicsObject* Body(CInstance* self)
{
    // Both the object and its inner body must exist, so an object with no body still reports
    // kNoBody.
    CPhysicsObject* body = self != nullptr ? self->physicsBody : nullptr;
    if (body == nullptr || body->body == nullptr) {
        Report(kNoBody);
        return nullptr;
    }
    return body;
}

// The caller's body and the current world.
CPhysicsObject* BodyInWorld(CInstance* self, CPhysicsWorld** world)
{
    // The world is only consulted once the body exists. That orders the reports: kNoBody first,
    // then kNoWorld.
    CPhysicsObject* body = Body(self);
    if (body == nullptr) return nullptr;
    *world = World();
    return *world != nullptr ? body : nullptr;
}

// One template serves four apply calls. Only the point, arguments 0 and 1, is scaled. Arguments 2
// and 3 pass through as given.
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
PHYSICS_BUILTIN(F_ApplyAtPoint)
{
    CPhysicsWorld* world = nullptr;
    if (CPhysicsObject* body = BodyInWorld(self, &world))
        (body->*Apply)(GameArg_Float(args, 0) * world->scale, GameArg_Float(args, 1) * world->scale, GameArg_Float(args, 2), GameArg_Float(args, 3));
}

PHYSICS_BUILTIN(F_ApplyAngularImpulse)
{
    CPhysicsWorld* world = nullptr;
    // Needs a world even though the impulse is not scaled.
    if (CPhysicsObject* body = BodyInWorld(self, &world)) body->ApplyAngularImpulse(GameArg_Float(args, 0));
}

PHYSICS_BUILTIN(F_ApplyTorque)
{
    // Uses Body alone, so this call works without a current world.
    if (CPhysicsObject* body = Body(self)) body->ApplyTorque(GameArg_Float(args, 0));
}

PHYSICS_BUILTIN(F_MassProperties)
{
    CPhysicsWorld* world = nullptr;
    // Arguments 1 and 2 are scaled. Arguments 0 and 3 pass through unscaled.
    if (CPhysicsObject* body = BodyInWorld(self, &world))
        body->SetMassData(GameArg_Float(args, 0), GameArg_Float(args, 1) * world->scale, GameArg_Float(args, 2) * world->scale, GameArg_Float(args, 3));
}

PHYSICS_BUILTIN(F_DrawDebug)
{
    CPhysicsWorld* world = World();
    // Missing world is reported, but a missing body is skipped silently. Drawing uses the inverse
    // scale, so scale 0.1 draws at factor 10.
    if (world != nullptr && self != nullptr && self->physicsBody != nullptr) self->physicsBody->DrawDebug(1.0f / world->scale);
}

// The result is written only when an overlap is found, and the loop stops at the first one.
// Otherwise the result keeps the value it held on entry.
PHYSICS_BUILTIN(F_TestOverlap)
{
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* body = BodyInWorld(self, &world);
    if (body == nullptr) return;
    std::vector<CInstance*> targets;
    if (!Targets(GameArg_Round(args, 3), self, "physics_test_overlap:   is not valid.", &targets)) return;
    float x = GameArg_Float(args, 0) * world->scale, y = GameArg_Float(args, 1) * world->scale;
    // The angle goes from degrees to radians, so 90 becomes about 1.5708.
    float angle = GameArg_Float(args, 2) * MATH_PI_F / 180.0f;
    for (CInstance* inst : targets) {
        // The test runs in the body's own world. The current world is only used above for the
        // scale.
        if (body->world->TestOverlap(self, inst, x, y, angle)) {
            Value_SetReal(result, 1);
            return;
        }
    }
}

// Argument 0 is the rounded selector passed to the getter. The result is -1 when the caller has no
// body.
template <float (CPhysicsObject::*Get)(int) const>
PHYSICS_BUILTIN(F_BoundGet)
{
    CPhysicsObject* body = Body(self);
    Value_SetReal(result, body != nullptr ? (body->*Get)(GameArg_Round(args, 0)) : -1.0f);
}

// A rounded selector and a float value are passed to the setter. Nothing happens without a body.
template <void (CPhysicsObject::*Set)(int, float)>
PHYSICS_BUILTIN(F_BoundSet)
{
    if (CPhysicsObject* body = Body(self)) (body->*Set)(GameArg_Round(args, 0), GameArg_Float(args, 1));
}

// ---- Joints ---------------------------------------------------------------------------------------

// The instance a joint creator's argument names: -1 the caller, -2 the
// other instance, an object index the head of its instance list (whatever
// its flags), else an instance id. Reports and gives null when none.
CInstance* JointInstance(const VMValue* args, int i, CInstance* self, CInstance* other)
{
    // An object index takes the head of its instance list without checking usability. A negative
    // value other than -1 or -2 is looked up as an object too.
    int arg = GameArg_Round(args, i);
    CInstance* inst = nullptr;
    if (arg == kJointSelf) inst = self;
    else if (arg == kJointOther) inst = other;
    else if (arg < INSTANCE_ID_BASE) {
        CObject* o = Object_Data(arg);
        inst = o != nullptr && o->instances.head != nullptr ? o->instances.head->instance : nullptr;
    } else {
        inst = Instance_Find(arg);
    }
    if (inst == nullptr) {
        // snprintf truncates to the buffer, so any int fits with the message.
        char text[64];
        std::snprintf(text, sizeof text, "Unable to find instance: %d", arg);
        Report(text);
    }
    return inst;
}

// The two bodies of a creator's instance arguments (0 and 1) in the current
// world; reports (the creator's name for a missing body) and gives false.
bool JointBodies(const char* name, const VMValue* args, CInstance* self, CInstance* other, CPhysicsObject** a,
                 CPhysicsObject** b, CPhysicsWorld** world)
{
    // The second instance is resolved only after the first. A bad first argument therefore
    // produces a single report.
    CInstance* ia = JointInstance(args, 0, self, other);
    if (ia == nullptr) return false;
    CInstance* ib = JointInstance(args, 1, self, other);
    if (ib == nullptr) return false;
    *world = Physics_CurrentWorld();
    *a = ia->physicsBody;
    *b = ib->physicsBody;
    // A missing body gives kNoWorld when there is no current world. Otherwise it gives a message
    // naming the creator.
    if (*a == nullptr || *b == nullptr) {
        if (*world == nullptr) {
            Report(kNoWorld);
        } else {
            char text[160];
            std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation",
                          name);
            Report(text);
        }
        return false;
    }
    return true;
}

// The world the two bodies share (where the joint is made).
CPhysicsWorld* JointWorld(CPhysicsWorld* current, CPhysicsObject* a, CPhysicsObject* b)
{
    // Bodies from two different worlds give null without any report.
    if (current == nullptr) {
        Report(kNoWorld);
        return nullptr;
    }
    return a->world == b->world ? a->world : nullptr;
}

// Each creator starts with the result -1 and resolves both bodies and their shared world. The
// trailing expression is evaluated only then and becomes the result. Being variadic, the call's
// commas pass through, and it can use a, b, w and args.
#define JOINT_CREATOR(fn, name, ...)                                                    \
    PHYSICS_BUILTIN(fn)                                                                 \
    {                                                                                   \
        Value_SetReal(result, -1);                                                      \
        CPhysicsObject *a = nullptr, *b = nullptr;                                      \
        CPhysicsWorld* current = nullptr;                                               \
        if (!JointBodies(name, args, self, other, &a, &b, &current)) return;            \
        CPhysicsWorld* w = JointWorld(current, a, b);                                   \
        if (w == nullptr) return;                                                       \
        Value_SetReal(result, __VA_ARGS__);                                             \
    }

// For each creator, arguments 2 onward go to the world call in order. The RoundedOn arguments are
// the flag-like ones.
JOINT_CREATOR(F_JointDistanceCreate, "physics_joint_distance_create",
              w->CreateDistanceJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                     RoundedOn(args, 6)))
JOINT_CREATOR(F_JointRopeCreate, "physics_rope_distance_create",
              w->CreateRopeJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                 GameArg_Float(args, 6), RoundedOn(args, 7)))
JOINT_CREATOR(F_JointRevoluteCreate, "physics_joint_revolute_create",
              w->CreateRevoluteJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                     RoundedOn(args, 6), GameArg_Float(args, 7), GameArg_Float(args, 8), RoundedOn(args, 9),
                                     RoundedOn(args, 10)))
JOINT_CREATOR(F_JointPrismaticCreate, "physics_joint_prismatic_create",
              w->CreatePrismaticJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                      GameArg_Float(args, 6), GameArg_Float(args, 7), RoundedOn(args, 8), GameArg_Float(args, 9),
                                      GameArg_Float(args, 10), RoundedOn(args, 11), RoundedOn(args, 12)))
JOINT_CREATOR(F_JointPulleyCreate, "physics_joint_pulley_create",
              w->CreatePulleyJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                   GameArg_Float(args, 6), GameArg_Float(args, 7), GameArg_Float(args, 8), GameArg_Float(args, 9), GameArg_Float(args, 10),
                                   RoundedOn(args, 11)))
JOINT_CREATOR(F_JointWheelCreate, "physics_joint_wheel_create",
              w->CreateWheelJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                  RoundedOn(args, 6), GameArg_Float(args, 7), GameArg_Float(args, 8), GameArg_Float(args, 9),
                                  GameArg_Float(args, 10), RoundedOn(args, 11)))
JOINT_CREATOR(F_JointWeldCreate, "physics_joint_weld_create",
              w->CreateWeldJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                 GameArg_Float(args, 6), RoundedOn(args, 7)))
JOINT_CREATOR(F_JointFrictionCreate, "physics_joint_friction_create",
              w->CreateFrictionJoint(a, b, GameArg_Float(args, 2), GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                     RoundedOn(args, 6)))

PHYSICS_BUILTIN(F_JointGearCreate)
{
    // The result stays -1 on every failure path.
    Value_SetReal(result, -1);
    CPhysicsObject *a = nullptr, *b = nullptr;
    CPhysicsWorld* current = nullptr;
    if (!JointBodies("physics_joint_gear_create", args, self, other, &a, &b, &current)) return;
    // Arguments 2 and 3 are joint ids, looked up only after both bodies are found.
    CPhysicsJoint* j1 = PhysicsJoint_Find(GameArg_Round(args, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(GameArg_Round(args, 3));
    if (j1 == nullptr || j2 == nullptr) {
        Report(kNoJoint);
        return;
    }
    CPhysicsWorld* w = JointWorld(current, a, b);
    // Both joints must belong to the bodies' shared world. If not, the result stays -1 and nothing
    // is reported.
    if (w == nullptr || j1->world != w || j2->world != w) return;
    Value_SetReal(result, w->CreateGearJoint(a, b, j1->joint, j2->joint, GameArg_Float(args, 4)));
}

// The joint named by argument 0; reports and gives null without one.
CPhysicsJoint* Joint(const VMValue* args)
{
    // Argument 0 is the joint id, rounded.
    CPhysicsJoint* joint = PhysicsJoint_Find(GameArg_Round(args, 0));
    if (joint == nullptr) Report(kNoJoint);
    return joint;
}

PHYSICS_BUILTIN(F_JointEnableMotor)
{
    // Argument 1 is read through RoundedOn.
    if (CPhysicsJoint* j = Joint(args)) PhysicsJoint_EnableMotor(j, RoundedOn(args, 1));
}

PHYSICS_BUILTIN(F_JointGetValue)
{
    // Argument 1 selects the value. Without a joint, the result is left unwritten.
    if (CPhysicsJoint* j = Joint(args)) Value_SetReal(result, PhysicsJoint_GetValue(j, GameArg_Round(args, 1)));
}

PHYSICS_BUILTIN(F_JointSetValue)
{
    // Argument 1 selects the value and argument 2 is the new float.
    if (CPhysicsJoint* j = Joint(args)) PhysicsJoint_SetValue(j, GameArg_Round(args, 1), GameArg_Float(args, 2));
}

PHYSICS_BUILTIN(F_JointDelete)
{
    // Requires a world and reports kNoWorld without one, but an unknown joint id is not reported
    // here.
    if (World() != nullptr) PhysicsJoint_Delete(GameArg_Round(args, 0));
}

// Each row gives a name, its handler, the registered argument count and a flag passed unchanged as
// Builtin_Register's fourth argument. Only physics_joint_friction_create has the flag false.
const PhysicsFunctionEntry kFunctions[] = {
    {"physics_world_create", F_WorldCreate, 1, true},
    {"physics_world_gravity", F_WorldGravity, 2, true},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1, true},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1, true},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1, true},
    {"physics_pause_enable", F_PauseEnable, 1, true},
    {"physics_fixture_create", F_FixtureCreate, 0, true},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, true},
    {"physics_fixture_set_awake", F_FixtureSetAwake, 2, true},
    {"physics_fixture_set_density", F_FixtureSetDensity, 2, true},
    {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2, true},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2, true},
    {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2, true},
    {"physics_fixture_set_sensor", F_FixtureSetSensor, 2, true},
    {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2, true},
    {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2, true},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2, true},
    {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3, true},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5, true},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1, true},
    {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2, true},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3, true},
    {"physics_fixture_bind", F_FixtureBind, 2, true},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4, true},
    {"physics_fixture_delete", F_FixtureDelete, 1, true},
    {"physics_apply_force", F_ApplyAtPoint<&CPhysicsObject::ApplyForce>, 4, true},
    {"physics_apply_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>, 4, true},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, true},
    {"physics_apply_local_force", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>, 4, true},
    {"physics_apply_local_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>, 4, true},
    {"physics_apply_torque", F_ApplyTorque, 1, true},
    {"physics_mass_properties", F_MassProperties, 4, true},
    {"physics_draw_debug", F_DrawDebug, 0, true},
    {"physics_test_overlap", F_TestOverlap, 4, true},
    {"physics_remove_fixture", F_RemoveFixture, 2, true},
    {"physics_get_friction", F_BoundGet<&CPhysicsObject::GetFriction>, 1, true},
    {"physics_get_density", F_BoundGet<&CPhysicsObject::GetDensity>, 1, true},
    {"physics_get_restitution", F_BoundGet<&CPhysicsObject::GetRestitution>, 1, true},
    {"physics_set_friction", F_BoundSet<&CPhysicsObject::SetFriction>, 2, true},
    {"physics_set_density", F_BoundSet<&CPhysicsObject::SetDensity>, 2, true},
    {"physics_set_restitution", F_BoundSet<&CPhysicsObject::SetRestitution>, 2, true},
    {"physics_joint_distance_create", F_JointDistanceCreate, 7, true},
    {"physics_joint_rope_create", F_JointRopeCreate, 8, true},
    {"physics_joint_revolute_create", F_JointRevoluteCreate, 11, true},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate, 13, true},
    {"physics_joint_pulley_create", F_JointPulleyCreate, 12, true},
    {"physics_joint_wheel_create", F_JointWheelCreate, 12, true},
    {"physics_joint_gear_create", F_JointGearCreate, 5, true},
    {"physics_joint_weld_create", F_JointWeldCreate, 8, true},
    {"physics_joint_friction_create", F_JointFrictionCreate, 7, false},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2, true},
    {"physics_joint_get_value", F_JointGetValue, 2, true},
    {"physics_joint_set_value", F_JointSetValue, 3, true},
    {"physics_joint_delete", F_JointDelete, 1, true},
};

}  // namespace

// Writes the row count through count and returns the table, which InitPhysicsFunctions walks.
const PhysicsFunctionEntry* PhysicsFunctions_Table(int* count)
{
    *count = (int)(sizeof kFunctions / sizeof kFunctions[0]);
    return kFunctions;
}

// Registers this file's table first, then the table PhysicsParticleFunctions_Table gives. Each
// loop counts n down to 0, and the second table call refills it.
void InitPhysicsFunctions()
{
    int n = 0;
    for (const PhysicsFunctionEntry* e = PhysicsFunctions_Table(&n); n > 0; ++e, --n)
        Builtin_Register(e->name, e->function, e->argCount, e->flag);
    for (const PhysicsFunctionEntry* e = PhysicsParticleFunctions_Table(&n); n > 0; ++e, --n)
        Builtin_Register(e->name, e->function, e->argCount, e->flag);
}
