// CLiquidParticles: the liquid particles of one physics world, stepped inside
// each library step of the world (before the bodies move, so the impulses
// the particles give bodies act in the same step).
//
// Particles live in parallel buffers indexed 0..count-1: flags, position and
// velocity (metres), colour and 64-bit user data, and the group each belongs
// to. A group's particles are always one run of indices [first, end).
// Deleting marks particles as zombies; the next step removes them and closes
// the buffers up keeping their order, and destroys the groups left empty
// that destroy themselves (the group listener hears of it).
//
// Groups fill a shape on a square lattice of stride 0.75 x diameter (points
// at whole multiples of the stride in the group's own frame, one particle
// per point inside the shape), placed by the group's position and angle.
//
// One step: neighbours within a diameter found through a uniform grid
// (cells one diameter wide), contacts with every fixture that is not a
// sensor, then gravity, powder, tension, viscosity, solid groups, colour
// mixing, pressure (water keeps its volume), damping, elastic triads,
// springs, the velocity limit of crowded particles, collisions with
// fixtures (rays along each particle's motion), rigid groups and walls, and
// finally p += dt * v. A particle with no neighbour and no contact moves as
// a body would.
#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <vector>

#include "Base/Types.h"

// Particle flags (the library's behaviour flags, passed through as they are).
enum ParticleFlag : u32 {
    kParticleWater = 0,
    kParticleZombie = 1u << 1,
    kParticleWall = 1u << 2,
    kParticleSpring = 1u << 3,
    kParticleElastic = 1u << 4,
    kParticleViscous = 1u << 5,
    kParticlePowder = 1u << 6,
    kParticleTensile = 1u << 7,
    kParticleColourMixing = 1u << 8,
    kParticleDestructionListener = 1u << 9,
};

// Particle-group flags.
enum ParticleGroupFlag : u32 {
    kParticleGroupSolid = 1u << 0,
    kParticleGroupRigid = 1u << 1,
};

struct ParticleColour {
    u8 r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
    u32 flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    ParticleColour colour;
    s64 userData = 0;
};

struct ParticleGroupDef {
    u32 flags = 0;
    u32 groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    ParticleColour colour;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    s64 userData = 0;
};

struct ParticleGroup {
    int first = 0, end = 0;  // its particles' indices [first, end)
    u32 groupFlags = 0;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    s64 userData = 0;
    b2Transform transform;  // moved by rigid groups only

    int Count() const { return end - first; }
};

// What a group's particles add up to (metres, seconds, radians).
struct ParticleGroupMotion {
    float mass = 0, inertia = 0;
    b2Vec2 centre{0.0f, 0.0f};
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0;
};

// The world's particle parameters with their start values.
struct ParticleParameters {
    float radius = 1.0f;  // metres
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
    int maxCount = 0;  // 0: no limit
};

class CLiquidParticles {
public:
    CLiquidParticles() = default;
    ~CLiquidParticles();
    CLiquidParticles(const CLiquidParticles&) = delete;
    CLiquidParticles& operator=(const CLiquidParticles&) = delete;

    // ---- Particles ----
    // The new particle's index, or -1 when the maximum count is reached.
    int CreateParticle(const ParticleDef& def);
    // The particle becomes a zombie (gone after the next step); an index
    // outside the particles does nothing.
    void DestroyParticle(int index);
    // Every particle inside the shape placed by the transform becomes a
    // zombie; how many.
    int DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    int Count() const { return (int)flags.size(); }

    // ---- Groups ----
    // A group of the particles filling the shape (no shape: an empty group).
    ParticleGroup* CreateParticleGroup(const ParticleGroupDef& def, const b2Shape* shape);
    // from's particles join to (their indices move); from is destroyed.
    void JoinParticleGroups(ParticleGroup* to, ParticleGroup* from);
    // The group's particles become zombies; the group goes with them.
    void DestroyParticlesInGroup(ParticleGroup* group);
    ParticleGroupMotion GroupMotion(const ParticleGroup* group) const;
    const std::vector<ParticleGroup*>& Groups() const { return groups; }
    // Called with each group the system destroys by itself, before it is
    // deleted (joins do not call it).
    std::function<void(ParticleGroup*)> groupDestroyed;

    // ---- Parameters ----
    ParticleParameters parameters;
    float Diameter() const { return 2.0f * parameters.radius; }
    // The lattice stride of groups.
    float Stride() const;
    // The mass of one particle (per metre of depth).
    float ParticleMass() const;

    // ---- The step ----
    void Step(float dt, b2World* world);

    // ---- Per-particle buffers, indexed 0..Count()-1 ----
    std::vector<u32> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<ParticleColour> colours;
    std::vector<s64> userData;
    std::vector<ParticleGroup*> groupOf;  // null: no group

private:
    struct Contact {
        int a, b;
        float weight;
        b2Vec2 normal;  // from a to b
        u32 flags;      // both particles' flags
    };
    struct BodyContact {
        int index;
        b2Body* body;
        float weight;
        b2Vec2 normal;  // out of the fixture, toward the particle
        float mass;     // the pair's reduced mass
    };
    struct Pair {
        int a, b;
        float strength, distance;
    };
    struct Triad {
        int a, b, c;
        float strength;
        b2Vec2 pa, pb, pc;  // offsets from the triad's centre when it was made
    };
    struct Candidate {
        b2Fixture* fixture;
        int child;
        b2AABB box;
    };

    // Keeps the particles order names (new index -> old index); pairs and
    // triads follow, and groups take their runs again.
    void Reorder(const std::vector<int>& order);
    void RemoveZombies();
    void DestroyGroup(ParticleGroup* group, bool tell);
    void FindContacts();
    void FindCandidates(b2World* world, float dt);
    void FindBodyContacts();
    void SolveGravity(float dt, const b2Vec2& gravity);
    void SolvePowder(float dt);
    void SolveTension(float dt);
    void SolveViscous();
    void SolveSolid(float dt);
    void SolveColourMixing();
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void LimitVelocity(float dt);
    void SolveCollision(float dt);
    void SolveRigid(float dt);
    void SolveWall();
    void MakePairsAndTriads(int first, int end, const std::vector<int>& latticeX, const std::vector<int>& latticeY);
    // Springs and elastic triads joining [first, seam) to [seam, end).
    void LinkAcrossSeam(int first, int seam, int end);

    std::vector<ParticleGroup*> groups;
    std::vector<Pair> pairs;
    std::vector<Triad> triads;
    bool hasZombies = false;

    // Scratch of a step.
    std::vector<Contact> contacts;
    std::vector<BodyContact> bodyContacts;
    std::vector<Candidate> candidates;
    std::vector<float> weights;
    std::vector<float> pressures;
    std::vector<b2Vec2> tension;
    std::vector<int> sorted;      // particle indices by cell
    std::vector<u64> cellOf;      // each sorted entry's cell key
    u32 allFlags = 0;             // every particle's flags together
    u32 allGroupFlags = 0;
};

// Distance from a point to a fixture child's surface (negative inside) and
// the surface normal pointing toward the point; false for shapes that have
// no surface there (a sensor is the caller's concern).
bool ParticleShape_Distance(const b2Fixture* fixture, int child, const b2Vec2& p, float* distance,
                            b2Vec2* normal);
