// The liquid-particle built-ins. Their area is not built yet: each is a
// stand-in that reports a missing world in its own words (its prefix, "() "
// and the missing-world text) and otherwise makes nothing, answering as a
// world without particles or groups would. The area that builds them
// replaces the bodies.
#include <string>

#include "Function/Function_Physics.h"
#include "Function/Function_PhysicsArgs.h"
#include "Physics/Physics_Main.h"

using namespace physicsargs;

namespace {

// What a stand-in answers: 0 (or nothing), or -1 (an index or reading that
// could not be had).
enum Answer : int { kNothing = 0, kNone = -1 };

// The world, or the report in the built-in's words.
bool HasWorld(const char* prefix)
{
    if (Physics_CurrentWorld() != nullptr) return true;
    Report((std::string(prefix) + "() " + kNoWorld).c_str());
    return false;
}

template <const char* kPrefix, int kMissing, int kAnswer>
PHYSICS_BUILTIN(F_StandIn)
{
    Value_SetReal(result, HasWorld(kPrefix) ? kAnswer : kMissing);
}

#define PREFIX(name) constexpr char name[] = #name;
PREFIX(physics_particle_create)
PREFIX(physics_particle_delete)
PREFIX(physics_particle_delete_region_circle)
PREFIX(physics_particle_delete_region_box)
PREFIX(physics_particle_delete_region_poly)
PREFIX(physics_particle_set_flags)
PREFIX(physics_particle_set_category_flags)
PREFIX(physics_particles_draw)
PREFIX(physics_particle_count)
PREFIX(physics_particle_data)
PREFIX(physics_particle_get_data_particle)
PREFIX(physics_particle_group_begin)
PREFIX(physics_particle_group_circle)
PREFIX(physics_particle_group_box)
PREFIX(physics_particle_group_polygon)
PREFIX(physics_particle_group_add_point)
PREFIX(physics_particle_group_end)
PREFIX(physics_particle_group_join)
PREFIX(physics_particle_group_delete)
PREFIX(physics_particle_group_count)
PREFIX(physics_particle_group_get_data)
PREFIX(physics_particle_group_get_mass)
PREFIX(physics_particle_group_get_inertia)
PREFIX(physics_particle_group_get_centre_x)
PREFIX(physics_particle_group_get_centre_y)
PREFIX(physics_particle_group_get_vel_x)
PREFIX(physics_particle_group_get_vel_y)
PREFIX(physics_particle_group_get_ang_vel)
PREFIX(physics_particle_group_get_x)
PREFIX(physics_particle_group_get_y)
PREFIX(physics_particle_group_get_angle)
PREFIX(physics_particle_set_group_flags)
PREFIX(physics_particle_get_group_flags)
PREFIX(physics_particle_max_count)
PREFIX(physics_particle_radius)
PREFIX(physics_particle_density)
PREFIX(physics_particle_damping)
PREFIX(physics_particle_gravity_scale)
PREFIX(physics_particle_set_max_count)
PREFIX(physics_particle_set_radius)
PREFIX(physics_particle_set_density)
PREFIX(physics_particle_set_damping)
PREFIX(physics_particle_set_gravity_scale)
#undef PREFIX

// A built-in with no answer, one whose readings are 0 in a world without
// particles, and one whose index or reading cannot be had.
#define QUIET(prefix) F_StandIn<prefix, kNothing, kNothing>
#define READING(prefix) F_StandIn<prefix, kNone, kNothing>
#define NONE(prefix) F_StandIn<prefix, kNone, kNone>

// Registered with the argument counts they read (5 of them differ from the
// counts the registration table of the platform lists).
const PhysicsFunctionEntry kParticleFunctions[] = {
    {"physics_particle_create", NONE(physics_particle_create), 8, true},
    {"physics_particle_delete", QUIET(physics_particle_delete), 1, true},
    {"physics_particle_delete_region_circle", QUIET(physics_particle_delete_region_circle), 3, false},
    {"physics_particle_delete_region_box", QUIET(physics_particle_delete_region_box), 4, false},
    {"physics_particle_delete_region_poly", QUIET(physics_particle_delete_region_poly), 1, false},
    {"physics_particle_set_flags", QUIET(physics_particle_set_flags), 2, false},
    {"physics_particle_set_category_flags", QUIET(physics_particle_set_category_flags), 2, false},
    {"physics_particle_draw", QUIET(physics_particles_draw), 4, true},
    {"physics_particle_draw_ext", QUIET(physics_particles_draw), 9, true},
    {"physics_particle_count", READING(physics_particle_count), 0, true},
    {"physics_particle_get_data", NONE(physics_particle_data), 2, true},
    {"physics_particle_get_data_particle", NONE(physics_particle_get_data_particle), 3, true},
    {"physics_particle_group_begin", QUIET(physics_particle_group_begin), 12, true},
    {"physics_particle_group_circle", QUIET(physics_particle_group_circle), 1, true},
    {"physics_particle_group_box", QUIET(physics_particle_group_box), 2, true},
    {"physics_particle_group_polygon", QUIET(physics_particle_group_polygon), 0, true},
    {"physics_particle_group_add_point", QUIET(physics_particle_group_add_point), 2, true},
    {"physics_particle_group_end", NONE(physics_particle_group_end), 0, true},
    {"physics_particle_group_join", QUIET(physics_particle_group_join), 2, true},
    {"physics_particle_group_delete", QUIET(physics_particle_group_delete), 1, true},
    {"physics_particle_group_count", READING(physics_particle_group_count), 1, true},
    {"physics_particle_group_get_data", NONE(physics_particle_group_get_data), 3, true},
    {"physics_particle_group_get_mass", READING(physics_particle_group_get_mass), 1, false},
    {"physics_particle_group_get_inertia", READING(physics_particle_group_get_inertia), 1, false},
    {"physics_particle_group_get_centre_x", READING(physics_particle_group_get_centre_x), 1, false},
    {"physics_particle_group_get_centre_y", READING(physics_particle_group_get_centre_y), 1, false},
    {"physics_particle_group_get_vel_x", READING(physics_particle_group_get_vel_x), 1, false},
    {"physics_particle_group_get_vel_y", READING(physics_particle_group_get_vel_y), 1, false},
    {"physics_particle_group_get_ang_vel", READING(physics_particle_group_get_ang_vel), 1, false},
    {"physics_particle_group_get_x", READING(physics_particle_group_get_x), 1, false},
    {"physics_particle_group_get_y", READING(physics_particle_group_get_y), 1, false},
    {"physics_particle_group_get_angle", READING(physics_particle_group_get_angle), 1, false},
    {"physics_particle_set_group_flags", QUIET(physics_particle_set_group_flags), 2, false},
    {"physics_particle_get_group_flags", READING(physics_particle_get_group_flags), 1, false},
    {"physics_particle_get_max_count", READING(physics_particle_max_count), 0, false},
    {"physics_particle_get_radius", READING(physics_particle_radius), 0, false},
    {"physics_particle_get_density", READING(physics_particle_density), 0, false},
    {"physics_particle_get_damping", READING(physics_particle_damping), 0, false},
    {"physics_particle_get_gravity_scale", READING(physics_particle_gravity_scale), 0, false},
    {"physics_particle_set_max_count", QUIET(physics_particle_set_max_count), 1, false},
    {"physics_particle_set_radius", QUIET(physics_particle_set_radius), 1, false},
    {"physics_particle_set_density", QUIET(physics_particle_set_density), 1, false},
    {"physics_particle_set_damping", QUIET(physics_particle_set_damping), 1, false},
    {"physics_particle_set_gravity_scale", QUIET(physics_particle_set_gravity_scale), 1, false},
};

}  // namespace

const PhysicsFunctionEntry* PhysicsParticleFunctions_Table(int* count)
{
    *count = (int)(sizeof kParticleFunctions / sizeof kParticleFunctions[0]);
    return kParticleFunctions;
}
