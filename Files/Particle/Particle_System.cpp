// Particle systems: the table, particle creation, the update passes and the
// streams, emitters with their regions and distributions, and the depth
// queries of the room drawing.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Base/Console.h"
#include "Base/Random.h"
#include "Code/ErrorReport.h"
#include "Particle/Particle_Main.h"

namespace {

// Systems live in g_Particles.systems as owned slots that are reused after destruction; each holds
// its particles oldest first and a list of emitters whose slots are also reused.
// ParticleSystem_Update runs a life pass, then motion, then appearance, and finally lets each
// streaming emitter burst. In the life pass, particles age, die and spawn, and spawns are appended
// and visited in the same pass. All creation goes through ParticleSystem_CreateParticles, which
// caps the count and draws on g_Particles.spawnBudget while a life pass has set it. The depth
// queries let the room drawing step from the highest depth of any auto-drawn system downward and
// draw every system near each depth.
constexpr int kGrowBy = 100;
// Depths within this distance of the requested depth count as the same in DrawAtDepth.
constexpr float kSameDepth = 0.01f;

template <typename F>
void WithSystem(int system, F&& f)
{
    // The callback runs only when the index names a live system; otherwise the call does nothing.
    if (CParticleSystem* s = ParticleSystem_Get(system)) f(*s);
}

CParticleEmitter* EmitterInUse(CParticleSystem& s, int emitter)
{
    // Destroyed emitters stay in the vector with inUse false, so an index can be in range and
    // still name nothing.
    if (emitter < 0 || emitter >= (int)s.emitters.size() || !s.emitters[(size_t)emitter].inUse) return nullptr;
    return &s.emitters[(size_t)emitter];
}

// Room for n more particles: at least 100 more, and at least double, so a
// long run of single creations copies each record a bounded number of times.
void Reserve(CParticleSystem& s, size_t n)
{
    // Example: 150 particles at capacity 150 with n 1 need 151, so capacity becomes max(151, 250,
    // 300) = 300.
    size_t need = s.particles.size() + n;
    if (need > s.particles.capacity())
        s.particles.reserve(std::max({need, s.particles.size() + kGrowBy, 2 * s.particles.capacity()}));
}

// Whether a one-in-|n| chance (n negative) lets one particle through.
bool Chance(int n)
{
    double r = Random_Real(1.0);
    // With n -4, (s64)(4 * r) is 0 exactly when r is below 0.25, a one-in-four chance.
    return (s64)(std::fabs((double)n) * r) == 0;
}

// The life and spawning rule of particle i; spawned particles are appended.
void Live(int system, CParticleSystem& s, size_t i)
{
    CParticle& p = s.particles[i];
    // Age is counted before the lifetime test, so a particle of age 9 and lifetime 10 dies on this
    // update.
    p.age += 1;
    const CParticleType* t = ParticleType_Get(p.type);
    // A particle whose type was destroyed is marked dead without spawning anything.
    if (t == nullptr) {
        p.alive = false;
        return;
    }
    // The position is copied before any creation, because appending can reallocate the vector and
    // leave p dangling.
    float x = p.x, y = p.y;
    if (p.age >= p.lifetime) {
        p.alive = false;
        // Death spawns come from deathType at the dying particle's position; a negative number is
        // a one-in-|n| chance of a single particle.
        int n = t->deathNumber;
        if (n <= -1) n = Chance(n) ? 1 : 0;
        if (n >= 1) ParticleSystem_CreateParticles(system, t->deathType, n, x, y);
        return;
    }
    int n = t->stepNumber;
    if (n <= -1) n = Chance(n) ? 1 : 0;
    if (n < 1) return;
    // Spawning the particle's own type on each step is refused with a runtime error instead of
    // creating particles.
    if (t->stepType == p.type) {
        ReportRuntimeError("Error: a particle cannot spawn another of the same type", false);
        return;
    }
    ParticleSystem_CreateParticles(system, t->stepType, n, x, y);
}

// Draws a point of the emitter's region, in 0..1 on both axes.
void RegionPoint(const CParticleEmitter& e, float* u, float* v)
{
    // Points outside a diamond or ellipse inscribed in the unit square are drawn again, so only
    // points inside those shapes are returned.
    for (;;) {
        *u = ParticleEmitter_Distribute(e.distribution, 0.0f, 1.0f);
        *v = ParticleEmitter_Distribute(e.distribution, 0.0f, 1.0f);
        // For an inverse Gaussian over an area, one axis, chosen at even odds, is replaced by a
        // linear draw; both random numbers are drawn either way.
        if (e.distribution == ED_InvGaussian && e.shape != ES_Line) {
            double r = Random_Real(1.0);
            float w = (float)Random_Real(1.0);
            if (r < 0.5) *u = w;
            else *v = w;
        }
        float du = *u - 0.5f, dv = *v - 0.5f;
        // The diamond keeps |du| + |dv| <= 0.5 and the ellipse du² + dv² <= 0.25; both touch the
        // midpoints of the square's edges.
        if (e.shape == ES_Diamond && std::fabs(du) + std::fabs(dv) > 0.5f) continue;
        if (e.shape == ES_Ellipse && du * du + dv * dv > 0.25f) continue;
        return;
    }
}

}  // namespace

// ---- The system table ------------------------------------------------------------------

CParticleSystem* ParticleSystem_Get(int system)
{
    // Negative indices, indices past the end and destroyed (null) slots all give null.
    if (system < 0 || system >= (int)g_Particles.systems.size()) return nullptr;
    return g_Particles.systems[(size_t)system].get();
}

bool ParticleSystem_Exists(int system)
{
    return ParticleSystem_Get(system) != nullptr;
}

int ParticleSystem_Create()
{
    auto& systems = g_Particles.systems;
    for (size_t i = 0; i < systems.size(); ++i) {
        // The lowest freed slot is reused, so a destroyed system's index may later name a new
        // system.
        if (!systems[i]) {
            systems[i] = std::make_unique<CParticleSystem>();
            return (int)i;
        }
    }
    systems.push_back(std::make_unique<CParticleSystem>());
    return (int)systems.size() - 1;
}

void ParticleSystem_Destroy(int system)
{
    // The slot stays in the table, so the indices of other systems do not move.
    if (ParticleSystem_Exists(system)) g_Particles.systems[(size_t)system].reset();
}

void ParticleSystem_Clear(int system)
{
    // Replaces the whole record, so particles, emitters, position, depth, draw order and the
    // automatic flags all return to their defaults.
    WithSystem(system, [](CParticleSystem& s) { s = CParticleSystem(); });
}

void ParticleSystem_DrawOrder(int system, bool oldestFirst)
{
    WithSystem(system, [&](CParticleSystem& s) { s.drawOrder = oldestFirst ? 1 : 0; });
}

void ParticleSystem_Depth(int system, float depth)
{
    WithSystem(system, [&](CParticleSystem& s) { s.depth = depth; });
}

void ParticleSystem_Position(int system, float x, float y)
{
    WithSystem(system, [&](CParticleSystem& s) {
        s.x = x;
        s.y = y;
    });
}

void ParticleSystem_AutomaticUpdate(int system, bool on)
{
    WithSystem(system, [&](CParticleSystem& s) { s.autoUpdate = on; });
}

void ParticleSystem_AutomaticDraw(int system, bool on)
{
    WithSystem(system, [&](CParticleSystem& s) { s.autoDraw = on; });
}

void ParticleSystem_ClearParticles(int system)
{
    // Swapping with an empty vector releases the storage, not just the elements.
    WithSystem(system, [](CParticleSystem& s) { std::vector<CParticle>().swap(s.particles); });
}

int ParticleSystem_ParticleCount(int system)
{
    const CParticleSystem* s = ParticleSystem_Get(system);
    return s != nullptr ? (int)s->particles.size() : 0;
}

void ParticleSystem_FreeAll()
{
    // Every index stops naming a system, and the next Create starts again at slot 0.
    g_Particles.systems.clear();
}

// ---- Particle creation -----------------------------------------------------------------

void ParticleSystem_CreateParticles(int system, int type, int number, float x, float y)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        WarningConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        WarningConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // Counts under 1 create nothing, and counts over kMaxSpawnsPerLifePass are cut to that limit.
    if (number < 1) return;
    number = std::min(number, kMaxSpawnsPerLifePass);
    int& budget = g_Particles.spawnBudget;
    // Inside a life pass the shared budget caps the count and shrinks by it: with 30 left, a
    // request for 50 makes 30 and leaves 0, so later spawns in that pass make none.
    if (budget >= 0) {
        number = std::min(number, budget);
        budget -= number;
    }
    Reserve(*s, (size_t)number);
    for (int i = 0; i < number; ++i) {
        CParticle p;
        // The result is not checked because the type was checked above.
        Particle_Init(type, &p, x, y);
        s->particles.push_back(p);
    }
}

void ParticleSystem_CreateParticlesColour(int system, int type, u32 colour, int number, float x, float y)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    // Particles are appended, so everything past the old size is new and receives the colour;
    // nothing else is touched.
    size_t first = s != nullptr ? s->particles.size() : 0;
    ParticleSystem_CreateParticles(system, type, number, x, y);
    if (s == nullptr) return;
    for (size_t i = first; i < s->particles.size(); ++i) s->particles[i].colour = colour;
}

// ---- The update ------------------------------------------------------------------------

void ParticleSystem_Update(int system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    // Life: particles spawned in this pass are appended and visited by it too.
    int outer = g_Particles.spawnBudget;
    g_Particles.spawnBudget = kMaxSpawnsPerLifePass;
    // The size is re-read on each iteration, so particles spawned here are also aged and may spawn
    // in turn.
    for (size_t i = 0; i < s->particles.size(); ++i) Live(system, *s, i);
    g_Particles.spawnBudget = outer;
    // Dead particles are removed in one sweep after the pass, which keeps the survivors in
    // oldest-first order.
    std::erase_if(s->particles, [](const CParticle& p) { return !p.alive; });

    // All survivors move before any of them takes its appearance step.
    for (CParticle& p : s->particles) Particle_Move(&p);
    for (CParticle& p : s->particles) Particle_Appear(&p);

    // Streams burst last, so their new particles are not aged or moved until the next update;
    // Burst turns a negative number into a chance.
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        const CParticleEmitter& em = s->emitters[e];
        if (em.inUse && em.number != 0) ParticleEmitter_Burst(system, (int)e, em.type, em.number);
    }
}

void ParticleSystem_UpdateAll()
{
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) {
        const CParticleSystem* s = g_Particles.systems[i].get();
        // Systems with autoUpdate on are updated in table order.
        if (s != nullptr && s->autoUpdate) ParticleSystem_Update((int)i);
    }
}

// ---- Depth queries ---------------------------------------------------------------------

float ParticleSystem_MaxDepth()
{
    return ParticleSystem_NextDepth(INFINITY);
}

float ParticleSystem_NextDepth(float depth)
{
    // kNoParticleSystemDepth is returned when no auto-drawn system lies strictly below the given
    // depth.
    float best = kNoParticleSystemDepth;
    bool found = false;
    for (const auto& s : g_Particles.systems) {
        // The test is strict, so asking with the last returned depth moves past it: with systems
        // at 100, 0.5 and 0, MaxDepth gives 100, NextDepth(100) gives 0.5 and NextDepth(0.5) gives
        // 0.
        if (!s || !s->autoDraw || !(s->depth < depth)) continue;
        if (!found || s->depth > best) best = s->depth;
        found = true;
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) {
        const CParticleSystem* s = g_Particles.systems[i].get();
        // Every matching system draws, in table order.
        if (s != nullptr && s->autoDraw && std::fabs(s->depth - depth) < kSameDepth) ParticleSystem_Draw((int)i);
    }
}

// ---- Emitters ------------------------------------------------------------------------

int ParticleEmitter_Create(int system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    size_t i = 0;
    while (i < s->emitters.size() && s->emitters[i].inUse) ++i;
    if (i == s->emitters.size()) s->emitters.emplace_back();
    // The slot is reset before being marked in use, so old region and stream settings do not carry
    // over.
    s->emitters[i] = CParticleEmitter();
    s->emitters[i].inUse = true;
    return (int)i;
}

void ParticleEmitter_Destroy(int system, int emitter)
{
    WithSystem(system, [&](CParticleSystem& s) {
        // This only marks the slot unused; its settings remain until the slot is reused.
        if (CParticleEmitter* e = EmitterInUse(s, emitter)) e->inUse = false;
    });
}

void ParticleEmitter_DestroyAll(int system)
{
    WithSystem(system, [](CParticleSystem& s) { std::vector<CParticleEmitter>().swap(s.emitters); });
}

bool ParticleEmitter_Exists(int system, int emitter)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    return s != nullptr && EmitterInUse(*s, emitter) != nullptr;
}

void ParticleEmitter_Clear(int system, int emitter)
{
    WithSystem(system, [&](CParticleSystem& s) {
        if (CParticleEmitter* e = EmitterInUse(s, emitter)) {
            *e = CParticleEmitter();
            // inUse is set again after the reset, because the default record is not in use.
            e->inUse = true;
        }
    });
}

void ParticleEmitter_Region(int system, int emitter, int shape, int distribution, float xMin, float xMax, float yMin,
                            float yMax)
{
    WithSystem(system, [&](CParticleSystem& s) {
        if (CParticleEmitter* e = EmitterInUse(s, emitter)) {
            e->shape = shape;
            e->distribution = distribution;
            // Bounds may be given either way round, since points are placed by interpolating from
            // min toward max.
            e->xMin = xMin;
            e->xMax = xMax;
            e->yMin = yMin;
            e->yMax = yMax;
        }
    });
}

void ParticleEmitter_Burst(int system, int emitter, int type, int number)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || EmitterInUse(*s, emitter) == nullptr) return;
    if (number < 0) {
        // One in -number (int's lowest as one in its highest).
        if (Random_Int(number == INT_MIN ? INT_MAX : -number) != 0) return;
        number = 1;
    }
    if (number == 0) return;
    // Bursts share the per-creation cap; outside a life pass the budget does not limit them.
    number = std::min(number, kMaxSpawnsPerLifePass);
    Reserve(*s, (size_t)number);
    // A copy: creation may not touch the emitter, but stays clear of it.
    const CParticleEmitter e = s->emitters[(size_t)emitter];
    for (int i = 0; i < number; ++i) {
        float u, v;
        RegionPoint(e, &u, &v);
        float x = e.xMin + u * (e.xMax - e.xMin);
        // A line uses the same u on both axes, placing points on the segment from (xMin, yMin) to
        // (xMax, yMax): u 0.25 on 0..100 by 0..40 gives (25, 10).
        float y = e.yMin + (e.shape == ES_Line ? u : v) * (e.yMax - e.yMin);
        // Each point gets its own creation, so each particle starts at its own spot.
        ParticleSystem_CreateParticles(system, type, 1, x, y);
    }
}

void ParticleEmitter_Stream(int system, int emitter, int type, int number)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        WarningConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // The slot must be in range but need not be in use; Update streams only slots that are in use.
    if (emitter < 0 || emitter >= (int)s->emitters.size()) return;
    s->emitters[(size_t)emitter].type = type;
    // A number of 0 stops the stream, and a negative number streams by chance on each update.
    s->emitters[(size_t)emitter].number = number;
}

float ParticleEmitter_Distribute(int distribution, float min, float max)
{
    // An empty or reversed range returns min without drawing a random number.
    if (max - min <= 0.0f) return min;
    if (distribution != ED_Gaussian && distribution != ED_InvGaussian)
        return (float)(min + (max - min) * Random_Real(1.0));
    float v;
    do {
        // Draws a standard normal cut to -3..3 by rejection, keeping v with probability
        // exp(-v²/2).
        v = (float)((Random_Real(1.0) - 0.5) * 6.0);
    } while (!(std::exp(-(double)v * v / 2.0) > Random_Real(1.0)));
    // The Gaussian maps -3..3 onto min..max, so v 0 gives the middle: 5 on 0..10.
    if (distribution == ED_Gaussian) return min + (max - min) * (v + 3.0f) * 0.16666667f;
    // The inverse Gaussian shifts the negative half up by 6, so the peak moves to both ends and
    // the middle becomes least likely: v -0.5 becomes 5.5, giving about 9.17 on 0..10.
    if (v < 0.0f) v += 6.0f;
    return min + (max - min) * v * 0.16666667f;
}

// ---- Release -------------------------------------------------------------------------

void Particle_FreeAll()
{
    g_Particles.types.clear();
    // The flag is cleared because the type slots it guarded are gone; the effect system indices
    // are left as they are.
    g_Particles.effectTypesMade = false;
    ParticleSystem_FreeAll();
}
