// The liquid-particle built-ins: particles, particle groups, their data and
// their drawing, and the world's particle parameters. Each reports a missing
// world in its own words (its prefix, "() " and the missing-world text);
// those that answer a value answer -1 then.
#include <string>
#include <vector>

#include "Buffer/Buffer_Table.h"
#include "Function/Function_Physics.h"
#include "Function/Function_PhysicsArgs.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_World.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"

using namespace physicsargs;

namespace {

constexpr const char* kNoBuffer = "Illegal Buffer Index";

// The current world, or the report in the built-in's words (and -1 as the
// result).
CPhysicsWorld* ParticleWorld(const char* prefix, VMValue* result)
{
    // The world is looked up again on every call rather than kept, and a null world returns here
    // before any argument is read.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world != nullptr) return world;
    // The report joins the built-in's prefix, "() " and kNoWorld, e.g. "physics_particle_count()
    // The current room does not have a physics world representation"; the temporary string lives
    // until the end of this statement, so the pointer stays valid during the Report call.
    Report((std::string(prefix) + "() " + kNoWorld).c_str());
    // Only value-answering built-ins keep this -1: the quiet ones and the hand-written quiet
    // bodies overwrite the result with 0 straight after this helper returns.
    Value_SetReal(result, -1);
    return nullptr;
}

// A built-in that answers nothing.
#define PARTICLE_QUIET(name, prefix, body)                           \
    PHYSICS_BUILTIN(name)                                            \
    {                                                                \
        CPhysicsWorld* world = ParticleWorld(prefix, result);       \
        Value_SetReal(result, 0);                                    \
        if (world != nullptr) body;                                  \
    }
// A built-in that answers the value of expression.
#define PARTICLE_VALUE(name, prefix, expression)                      \
    PHYSICS_BUILTIN(name)                                             \
    {                                                                 \
        if (CPhysicsWorld* world = ParticleWorld(prefix, result))    \
            Value_SetReal(result, (double)(expression));              \
    }

// Turns argument i from pixels into metres: the single-precision value times the world's scale, so
// 10 pixels with a scale of 0.1 gives 1 metre; F_GetRadius divides by the same scale to go back.
float Scaled(const CPhysicsWorld* world, const VMValue* args, int i)
{
    return GameArg_Float(args, i) * world->scale;
}

// ---- Particles ----

PARTICLE_VALUE(F_ParticleCreate, "physics_particle_create",
               world->CreateParticle(Flags(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2),
                                     GameArg_Float(args, 3), GameArg_Float(args, 4), (u32)GameArg_Round(args, 5),
                                     GameArg_Float(args, 6), GameArg_Round(args, 7)))
PARTICLE_QUIET(F_ParticleDelete, "physics_particle_delete", world->DeleteParticle(GameArg_Round(args, 0)))
PARTICLE_QUIET(F_ParticleDeleteRegionCircle, "physics_particle_delete_region_circle",
               world->DeleteParticlesInCircle(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2)))
PARTICLE_QUIET(F_ParticleDeleteRegionBox, "physics_particle_delete_region_box",
               world->DeleteParticlesInBox(GameArg_Float(args, 0), GameArg_Float(args, 1), GameArg_Float(args, 2),
                                           GameArg_Float(args, 3)))

PHYSICS_BUILTIN(F_ParticleDeleteRegionPoly)
{
    // Written out by hand because, after the world check, it must read a list and can fail a
    // second way.
    CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly", result);
    Value_SetReal(result, 0);
    if (world == nullptr) return;
    // The list id is rounded, so 2.5 picks list 2 (halves to even), and a missing list gets the
    // data-structure report instead of the world report.
    const CDS_List* list = g_DSLists.Get(GameArg_Round(args, 0));
    if (list == nullptr) {
        Report(DS_NoSuchStructure);
        return;
    }
    std::vector<b2Vec2> points;
    // The list is read as flat x, y pairs; a trailing odd value is dropped, so a five-value list
    // gives two points and its fifth value is ignored.
    for (int k = 0; k + 1 < list->Size(); k += 2)
        points.emplace_back((float)BuiltinValue_Real(list->Get(k)), (float)BuiltinValue_Real(list->Get(k + 1)));
    // An empty list, or one with a single value, yields no points, and the deletion call is
    // skipped.
    if (!points.empty()) world->DeleteParticlesInPolygon(points.data(), (int)points.size());
}

// Each particle setter takes the particle index rounded and the flag word truncated to unsigned 32
// bits, so a flag argument of -1 becomes a word with all 32 bits set.
PARTICLE_QUIET(F_ParticleSetFlags, "physics_particle_set_flags",
               world->SetParticleFlags(GameArg_Round(args, 0), Flags(args, 1)))
PARTICLE_QUIET(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags",
               world->SetParticleCategoryFlags(GameArg_Round(args, 0), Flags(args, 1)))
PARTICLE_VALUE(F_ParticleCount, "physics_particle_count", world->particles.Count())

// ---- Drawing ----

PHYSICS_BUILTIN(F_ParticleDraw)
{
    CPhysicsWorld* world = ParticleWorld("physics_particles_draw", result);
    Value_SetReal(result, 0);
    if (world == nullptr) return;
    // The sprite id is argument 2; if Sprite_Data finds no sprite, nothing is drawn and no report
    // is made here, and the result stays 0.
    if (CSprite* sprite = Sprite_Data(GameArg_Round(args, 2)))
        world->DrawParticles(Flags(args, 0), GameArg_Round(args, 1), sprite, GameArg_Round(args, 3));
}

// Same world and sprite checks as F_ParticleDraw, with five more arguments passed on.
PHYSICS_BUILTIN(F_ParticleDrawExt)
{
    CPhysicsWorld* world = ParticleWorld("physics_particles_draw", result);
    Value_SetReal(result, 0);
    if (world == nullptr) return;
    // The arguments reach DrawParticlesExt out of order: argument 7 (rounded, as u32) comes before
    // 4, 5 and 6, argument 6 goes from degrees to radians (90 gives about 1.5708), and argument 8
    // is last.
    if (CSprite* sprite = Sprite_Data(GameArg_Round(args, 2)))
        world->DrawParticlesExt(Flags(args, 0), GameArg_Round(args, 1), sprite, GameArg_Round(args, 3),
                                (u32)GameArg_Round(args, 7), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                GameArg_Float(args, 6) * MATH_PI_F / 180.0f, GameArg_Float(args, 8));
}

// ---- Data ----

// The buffer of argument i, or the report.
IBuffer* DataBuffer(const VMValue* args, int i)
{
    // The buffer id is rounded; on a null buffer the report is made here, and the caller skips the
    // write.
    IBuffer* buffer = Buffer_Get(GameArg_Round(args, i));
    if (buffer == nullptr) Report(kNoBuffer);
    return buffer;
}

PHYSICS_BUILTIN(F_ParticleGetData)
{
    // The data readers set -1 before the buffer lookup, and nothing after it changes the result,
    // so -1 is the answer whether or not the data is written.
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_data", result)) {
        Value_SetReal(result, -1);
        // The write covers particles from 0 up to, but not including, Count, the same half-open
        // form as index, index + 1 in the single-particle reader.
        if (IBuffer* buffer = DataBuffer(args, 0))
            world->WriteParticleData(buffer, Flags(args, 1), 0, world->particles.Count());
    }
}

PHYSICS_BUILTIN(F_ParticleGetDataParticle)
{
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle", result)) {
        Value_SetReal(result, -1);
        // Unlike physics_particle_get_data, the particle index is argument 0 and the buffer
        // argument 1.
        int index = GameArg_Round(args, 0);
        // The buffer is looked up, and reported if missing, before the index is checked.
        IBuffer* buffer = DataBuffer(args, 1);
        // No particle at int's bound: index + 1 would pass it.
        if (buffer != nullptr && index < world->particles.Count())
            world->WriteParticleData(buffer, Flags(args, 2), index, index + 1);
    }
}

PHYSICS_BUILTIN(F_ParticleGroupGetData)
{
    // Group id is argument 0 (rounded), buffer argument 1, flags argument 2; whether the group id
    // names a group is left to WriteParticleGroupData.
    if (CPhysicsWorld* world = ParticleWorld("physics_particle_group_get_data", result)) {
        Value_SetReal(result, -1);
        if (IBuffer* buffer = DataBuffer(args, 1))
            world->WriteParticleGroupData(GameArg_Round(args, 0), buffer, Flags(args, 2));
    }
}

// ---- Groups ----

PARTICLE_QUIET(F_ParticleGroupBegin, "physics_particle_group_begin",
               world->BeginParticleGroup(Flags(args, 0), Flags(args, 1), GameArg_Float(args, 2),
                                         GameArg_Float(args, 3), GameArg_Float(args, 4), GameArg_Float(args, 5),
                                         GameArg_Float(args, 6), GameArg_Float(args, 7),
                                         (u32)GameArg_Round(args, 8), GameArg_Float(args, 9),
                                         GameArg_Float(args, 10), GameArg_Round(args, 11)))
PARTICLE_QUIET(F_ParticleGroupCircle, "physics_particle_group_circle",
               world->SetParticleGroupCircle(GameArg_Float(args, 0)))
PARTICLE_QUIET(F_ParticleGroupBox, "physics_particle_group_box",
               world->SetParticleGroupBox(GameArg_Float(args, 0), GameArg_Float(args, 1)))
PARTICLE_QUIET(F_ParticleGroupPolygon, "physics_particle_group_polygon", world->SetParticleGroupPolygon())
PARTICLE_QUIET(F_ParticleGroupAddPoint, "physics_particle_group_add_point",
               world->AddParticleGroupPoint(GameArg_Float(args, 0), GameArg_Float(args, 1)))
PARTICLE_VALUE(F_ParticleGroupEnd, "physics_particle_group_end", world->EndParticleGroup())
PARTICLE_QUIET(F_ParticleGroupJoin, "physics_particle_group_join",
               world->JoinParticleGroups(GameArg_Round(args, 0), GameArg_Round(args, 1)))
PARTICLE_QUIET(F_ParticleGroupDelete, "physics_particle_group_delete",
               world->DeleteParticleGroup(GameArg_Round(args, 0)))

// The group in the slot of argument 0 (rounded), or null.
const ParticleGroup* RoundedGroup(const CPhysicsWorld* world, const VMValue* args)
{
    // Used by the group count and get-flags built-ins, which pick the slot by rounding, so 2.5
    // gives slot 2 and 2.6 gives slot 3.
    return world->ParticleGroupAt(GameArg_Round(args, 0));
}

// A missing group answers 0, the same as a group with no particles; the slot is looked up twice,
// once for the test and once for the read.
PARTICLE_VALUE(F_ParticleGroupCount, "physics_particle_group_count",
               RoundedGroup(world, args) ? RoundedGroup(world, args)->Count() : 0)
PARTICLE_QUIET(F_ParticleSetGroupFlags, "physics_particle_set_group_flags",
               if (ParticleGroup* group = world->ParticleGroupAt(GameArg_Round(args, 0))) group->groupFlags =
                   Flags(args, 1))
PARTICLE_VALUE(F_ParticleGetGroupFlags, "physics_particle_get_group_flags",
               RoundedGroup(world, args) ? RoundedGroup(world, args)->groupFlags : 0)

// A group reader: what read gives of the motion of the group in the slot
// (argument 0 truncated), 0 for an invalid or empty slot.
template <typename Read>
double ReadGroup(const CPhysicsWorld* world, const VMValue* args, Read read)
{
    // The slot here is truncated, not rounded: 2.9 picks slot 2 here, while RoundedGroup would
    // pick slot 3.
    const ParticleGroup* group = world->ParticleGroupAt(GameArg_Trunc(args, 0));
    if (group == nullptr) return 0;
    // The inverse of the scale is passed so that position and velocity readers can turn metres
    // back into pixels.
    return read(*group, world->particles.GroupMotion(group), 1.0f / world->scale);
}

// Wraps the expression in a lambda that takes the group, its motion and the inverse scale;
// [[maybe_unused]] is there because each expression uses only one or two of the three.
#define GROUP_READER(name, prefix, expression)                                                            \
    PARTICLE_VALUE(name, prefix,                                                                          \
                   ReadGroup(world, args,                                                                 \
                             []([[maybe_unused]] const ParticleGroup& g,                                  \
                                [[maybe_unused]] const ParticleGroupMotion& m,                            \
                                [[maybe_unused]] float inverse) { return (double)(expression); }))

// Mass and inertia come back unscaled; centre, velocity and position are multiplied by the inverse
// scale, so with a scale of 0.1 a centre.x of 2 metres reads as 20; angles and angular velocity go
// from radians to degrees, pi becoming 180.
GROUP_READER(F_GroupMass, "physics_particle_group_get_mass", m.mass)
GROUP_READER(F_GroupInertia, "physics_particle_group_get_inertia", m.inertia)
GROUP_READER(F_GroupCentreX, "physics_particle_group_get_centre_x", m.centre.x * inverse)
GROUP_READER(F_GroupCentreY, "physics_particle_group_get_centre_y", m.centre.y * inverse)
GROUP_READER(F_GroupVelX, "physics_particle_group_get_vel_x", m.linearVelocity.x * inverse)
GROUP_READER(F_GroupVelY, "physics_particle_group_get_vel_y", m.linearVelocity.y * inverse)
GROUP_READER(F_GroupAngVel, "physics_particle_group_get_ang_vel", m.angularVelocity * 180.0f / MATH_PI_F)
GROUP_READER(F_GroupX, "physics_particle_group_get_x", g.transform.p.x * inverse)
GROUP_READER(F_GroupY, "physics_particle_group_get_y", g.transform.p.y * inverse)
GROUP_READER(F_GroupAngle, "physics_particle_group_get_angle", g.transform.q.GetAngle() * 180.0f / MATH_PI_F)

// ---- Parameters ----

PARTICLE_VALUE(F_GetMaxCount, "physics_particle_max_count", world->particles.parameters.maxCount)
PARTICLE_VALUE(F_GetRadius, "physics_particle_radius", world->particles.parameters.radius / world->scale)
PARTICLE_VALUE(F_GetDensity, "physics_particle_density", world->particles.parameters.density)
PARTICLE_VALUE(F_GetDamping, "physics_particle_damping", world->particles.parameters.damping)
PARTICLE_VALUE(F_GetGravityScale, "physics_particle_gravity_scale", world->particles.parameters.gravityScale)
PARTICLE_QUIET(F_SetMaxCount, "physics_particle_set_max_count",
               world->particles.parameters.maxCount = GameArg_Round(args, 0))
PARTICLE_QUIET(F_SetRadius, "physics_particle_set_radius", world->particles.parameters.radius = Scaled(world, args, 0))
PARTICLE_QUIET(F_SetDensity, "physics_particle_set_density",
               world->particles.parameters.density = GameArg_Float(args, 0))
PARTICLE_QUIET(F_SetDamping, "physics_particle_set_damping",
               world->particles.parameters.damping = GameArg_Float(args, 0))
PARTICLE_QUIET(F_SetGravityScale, "physics_particle_set_gravity_scale",
               world->particles.parameters.gravityScale = GameArg_Float(args, 0))

// Registered with the argument counts they read (5 of them differ from the
// counts the registration table of the platform lists).
const PhysicsFunctionEntry kParticleFunctions[] = {
    {"physics_particle_create", F_ParticleCreate, 8, true},
    {"physics_particle_delete", F_ParticleDelete, 1, true},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3, false},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4, false},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1, false},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2, false},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, false},
    {"physics_particle_draw", F_ParticleDraw, 4, true},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9, true},
    {"physics_particle_count", F_ParticleCount, 0, true},
    {"physics_particle_get_data", F_ParticleGetData, 2, true},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3, true},
    {"physics_particle_group_begin", F_ParticleGroupBegin, 12, true},
    {"physics_particle_group_circle", F_ParticleGroupCircle, 1, true},
    {"physics_particle_group_box", F_ParticleGroupBox, 2, true},
    {"physics_particle_group_polygon", F_ParticleGroupPolygon, 0, true},
    {"physics_particle_group_add_point", F_ParticleGroupAddPoint, 2, true},
    {"physics_particle_group_end", F_ParticleGroupEnd, 0, true},
    {"physics_particle_group_join", F_ParticleGroupJoin, 2, true},
    {"physics_particle_group_delete", F_ParticleGroupDelete, 1, true},
    {"physics_particle_group_count", F_ParticleGroupCount, 1, true},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3, true},
    {"physics_particle_group_get_mass", F_GroupMass, 1, false},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1, false},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1, false},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1, false},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1, false},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1, false},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1, false},
    {"physics_particle_group_get_x", F_GroupX, 1, false},
    {"physics_particle_group_get_y", F_GroupY, 1, false},
    {"physics_particle_group_get_angle", F_GroupAngle, 1, false},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2, false},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1, false},
    {"physics_particle_get_max_count", F_GetMaxCount, 0, false},
    {"physics_particle_get_radius", F_GetRadius, 0, false},
    {"physics_particle_get_density", F_GetDensity, 0, false},
    {"physics_particle_get_damping", F_GetDamping, 0, false},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0, false},
    {"physics_particle_set_max_count", F_SetMaxCount, 1, false},
    {"physics_particle_set_radius", F_SetRadius, 1, false},
    {"physics_particle_set_density", F_SetDensity, 1, false},
    {"physics_particle_set_damping", F_SetDamping, 1, false},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1, false},
};

}  // namespace

// Writes the number of entries, 44, through count, which must not be null, and returns the table
// in registration order.
const PhysicsFunctionEntry* PhysicsParticleFunctions_Table(int* count)
{
    *count = (int)(sizeof kParticleFunctions / sizeof kParticleFunctions[0]);
    // The table is a static array inside this file, so the returned pointer stays valid for the
    // whole run.
    return kParticleFunctions;
}
