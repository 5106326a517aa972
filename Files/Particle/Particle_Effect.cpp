// The ready-made effects: twelve recipes over 35 private particle types,
// made in two private systems (one below everything, one above).
#include <cmath>
#include <iterator>

#include "Base/Random.h"
#include "Particle/Particle_Main.h"

namespace {

// The private types, in the order they are made.
enum EffectType : int {
    // Effect_Create turns one of twelve effect kinds into particles. On first use it makes the two
    // effect systems and the 35 private types. It then builds a Recipe holding the target system,
    // size, colour, position and a rate factor taken from the room, and passes it to a recipe
    // function. Each recipe rewrites the settings of its private types before creating particles,
    // so a type's settings change on every call, and live particles of that type are drawn with
    // its current settings. Sized recipes use a run of three slots indexed by size; the others use
    // a single slot.
    ET_ExplosionFragments = 0,  // then puff, for small, medium, large: 0..5
    ET_Ring = 6,                // small, medium, large
    ET_Ellipse = 9,
    ET_Spare1 = 12,
    ET_Firework = 13,
    ET_Spare2 = 14,
    ET_Smoke = 15,
    ET_SmokeUp = 18,
    ET_Star = 21,
    ET_Spark = 24,
    ET_Flare = 27,
    ET_Cloud = 30,
    ET_Rain = 33,
    ET_Snow = 34,
    ET_Count = 35
};
// Ties the enum's count to the length of the slot array, so adding a type without growing
// effectTypes stops the build.
static_assert(ET_Count == (int)std::size(ParticleState{}.effectTypes), "one slot per private type");

enum EffectSize : int { ES_Small = 0, ES_Medium = 1, ES_Large = 2 };

// One recipe's context: the system, the size, the colour, the place and the
// rate factor.
struct Recipe {
    int system;
    int size;  // EffectSize
    u32 colour;
    float x, y;
    // f scales per-step speeds and growths down and lifetimes up (Life divides by it); at a factor
    // of 0.5 everything runs for twice the steps at half the per-step speed.
    float f;
    EffectRoomInfo room;

    // Type reads the size's entry of a three-slot run (first + 0, 1 or 2); Fixed reads one slot
    // directly.
    int Type(int first) const { return g_Particles.effectTypes[first + size]; }
    int Fixed(int which) const { return g_Particles.effectTypes[which]; }
    // A lifetime written L / f: rounded to the nearest, ties to even.
    int Life(float l) const { return (int)std::nearbyint(l / f); }
    void Make(int type, int number, u32 c) const
    {
        ParticleSystem_CreateParticlesColour(system, type, c, number, x, y);
    }
    template <typename T>
    T Pick(T small, T medium, T large) const
    {
        // Any size other than small or large reads as medium.
        return size == ES_Small ? small : size == ES_Large ? large : medium;
    }
};

void FullTurn(int type)
{
    // Gives a random starting angle anywhere in a full turn, with no spin and no link to the
    // direction of travel.
    ParticleType_Orientation(type, false, 0, 360, 0, 0);
}

void Explosion(const Recipe& r)
{
    // The Explosion slots alternate fragment and puff per size: small uses 0 and 1, medium 2 and
    // 3, large 4 and 5.
    int fragments = r.Fixed(ET_ExplosionFragments + 2 * r.size);
    int puff = r.Fixed(ET_ExplosionFragments + 2 * r.size + 1);
    float size = r.Pick(0.1f, 0.3f, 0.4f);
    ParticleType_Shape(fragments, PT_SHAPE_EXPLOSION);
    ParticleType_Size(fragments, size, size, r.Pick(0.05f, 0.1f, 0.2f) * r.f, 0);
    FullTurn(fragments);
    ParticleType_Direction(fragments, 0, 360, 0, 0);
    float speed = r.Pick(2.0f, 4.0f, 7.0f) * r.f;
    ParticleType_Speed(fragments, speed, speed, r.Pick(-0.1f, -0.18f, -0.2f) * r.f, 0);
    ParticleType_Alpha2(fragments, 0.6f, 0);
    ParticleType_Life(fragments, r.Life(r.Pick(10.0f, 12.0f, 15.0f)), r.Life(r.Pick(15.0f, 17.0f, 20.0f)));
    // Twenty fragments take the effect's colour; the single puff below is given colour 0.
    r.Make(fragments, 20, r.colour);

    ParticleType_Shape(puff, PT_SHAPE_EXPLOSION);
    ParticleType_Size(puff, size, size, r.Pick(0.1f, 0.2f, 0.4f) * r.f, 0);
    FullTurn(puff);
    ParticleType_Alpha2(puff, 0.8f, 0);
    int life = r.Life(r.Pick(15.0f, 17.0f, 20.0f));
    ParticleType_Life(puff, life, life);
    r.Make(puff, 1, 0);
}

void RingOrEllipse(const Recipe& r, bool ellipse)
{
    int t = r.Type(ellipse ? ET_Ellipse : ET_Ring);
    ParticleType_Shape(t, PT_SHAPE_RING);
    ParticleType_Alpha2(t, 1, 0);
    float incr = ellipse ? r.Pick(0.2f, 0.35f, 0.6f) : r.Pick(0.15f, 0.25f, 0.4f);
    // Starting at size 0, the ring appears only through growth: a medium ring at f 1 grows 0.25
    // per step.
    ParticleType_Size(t, 0, 0, incr * r.f, 0);
    // Halving the y scale is the only thing that makes the ellipse differ from the ring besides
    // its growth rate.
    if (ellipse) ParticleType_Scale(t, 1, 0.5f);
    ParticleType_Life(t, r.Life(r.Pick(10.0f, 13.0f, 18.0f)), r.Life(r.Pick(12.0f, 15.0f, 20.0f)));
    r.Make(t, 1, r.colour);
}

void Firework(const Recipe& r)
{
    // One slot serves all sizes; only the speed range, lifetime, gravity and count depend on size.
    int t = r.Fixed(ET_Firework);
    ParticleType_Shape(t, PT_SHAPE_FLARE);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(t, 0.5f * r.f, r.Pick(3.0f, 6.0f, 8.0f) * r.f, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Alpha2(t, 1, 0.4f);
    ParticleType_Life(t, r.Life(r.Pick(15.0f, 20.0f, 30.0f)), r.Life(r.Pick(25.0f, 30.0f, 40.0f)));
    // Gravity points at 270, the opposite of the 90 that rising smoke uses, so sparks arc back.
    ParticleType_Gravity(t, r.Pick(0.1f, 0.15f, 0.17f) * r.f, 270);
    r.Make(t, r.Pick(75, 150, 250), r.colour);
}

void Smoke(const Recipe& r, bool rising)
{
    int t = r.Type(rising ? ET_SmokeUp : ET_Smoke);
    ParticleType_Shape(t, PT_SHAPE_EXPLOSION);
    // Smoke starts between the size's bounds and shrinks by 0.01 per step, scaled by f.
    ParticleType_Size(t, r.Pick(0.2f, 0.4f, 0.4f), r.Pick(0.4f, 0.7f, 1.0f), -0.01f * r.f, 0);
    ParticleType_Alpha2(t, 0.4f, 0);
    if (rising) {
        ParticleType_Speed(t, r.Pick(3.0f, 5.0f, 6.0f) * r.f, r.Pick(4.0f, 6.0f, 7.0f) * r.f, 0, 0);
        ParticleType_Direction(t, 90, 90, 0, 0);
    }
    int life = r.Life(r.Pick(25.0f, 30.0f, 50.0f));
    ParticleType_Life(t, life, life);
    int count = r.Pick(6, 11, 16);
    // Each puff is offset on each axis by Random_Int(2 * j) minus j in whole units, with j set by
    // size (15 for medium).
    int j = r.Pick(5, 15, 30);
    for (int i = 0; i < count; ++i) {
        float px = r.x - (float)j + (float)Random_Int(2 * j);
        float py = r.y - (float)j + (float)Random_Int(2 * j);
        // Puffs are created one at a time so each gets its own position.
        ParticleSystem_CreateParticlesColour(r.system, t, r.colour, 1, px, py);
    }
}

// Star, spark and flare share this recipe, differing only in slot run and shape: one shrinking
// particle at a random angle.
void Glint(const Recipe& r, int first, int shape)
{
    int t = r.Type(first);
    ParticleType_Shape(t, shape);
    float size = r.Pick(0.4f, 0.75f, 1.2f);
    ParticleType_Size(t, size, size, r.Pick(-0.02f, -0.03f, -0.04f) * r.f, 0);
    FullTurn(t);
    int life = r.Life(r.Pick(20.0f, 25.0f, 30.0f));
    ParticleType_Life(t, life, life);
    r.Make(t, 1, r.colour);
}

void Cloud(const Recipe& r)
{
    int t = r.Type(ET_Cloud);
    ParticleType_Shape(t, PT_SHAPE_EXPLOSION);
    float size = r.Pick(2.0f, 4.0f, 8.0f);
    ParticleType_Size(t, size, size, 0, 0);
    ParticleType_Scale(t, 1, 0.5f);
    // The alpha fades in from 0 to 0.3 and back out; the 100-step lifetime is stretched by Life
    // when f is below 1.
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    int life = r.Life(100.0f);
    ParticleType_Life(t, life, life);
    r.Make(t, 1, r.colour);
}

// Rain and snow fall over the whole room from just above it.
void Weather(const Recipe& r, bool snow, float left)
{
    // The count depends on size and kind: medium rain makes 5 drops per call and medium snow 3
    // flakes.
    for (int i = 0, n = snow ? r.Pick(1, 3, 7) : r.Pick(2, 5, 9); i < n; ++i) {
        // x spans 1.2 room widths starting at left: a room 640 wide gives 0..768 for rain and
        // -60..708 for snow.
        float px = (float)(Random_Real(1.0) * 1.2 * r.room.width + left);
        float py = (float)(Random_Real(20.0) - 30.0);
        ParticleSystem_CreateParticlesColour(r.system, r.Fixed(snow ? ET_Snow : ET_Rain), r.colour, 1, px, py);
    }
}

void Rain(const Recipe& r)
{
    int t = r.Fixed(ET_Rain);
    ParticleType_Shape(t, PT_SHAPE_LINE);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    // A relative orientation with zero angle lays each drop's line along its direction of travel,
    // 260 degrees.
    ParticleType_Orientation(t, true, 0, 0, 0, 0);
    ParticleType_Speed(t, 7.0f * r.f, 7.0f * r.f, 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    // For example, a room 480 high at f 1 gives 96 steps at 7 units per step, 672 units of travel.
    int life = r.Life((float)r.room.height * 0.2f);
    ParticleType_Life(t, life, life);
    Weather(r, false, 0.0f);
}

void Snow(const Recipe& r)
{
    int t = r.Fixed(ET_Snow);
    ParticleType_Shape(t, PT_SHAPE_SNOW);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    FullTurn(t);
    ParticleType_Speed(t, 2.5f * r.f, 3.0f * r.f, 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
    // Both lifetime bounds are height * 0.5 divided by f; the minimum is rounded through Life in
    // float and the maximum in double. For example, height 480 at f 0.5 gives 480 for both.
    double lifeD = (double)r.room.height * 0.5 / (double)r.f;
    ParticleType_Life(t, r.Life((float)r.room.height * 0.5f), (int)std::nearbyint(lifeD));
    Weather(r, true, -60.0f);
}

// Installed by the game (Engine_Wire); resets keep it.
EffectRoomSource s_roomSource = nullptr;

EffectRoomInfo RoomInfo()
{
    // Without a source the defaults apply (speed 30, fps 0, a 0-by-0 room), which gives a rate
    // factor of 1.
    return s_roomSource != nullptr ? s_roomSource() : EffectRoomInfo();
}

void EnsureSystem(int* index, float depth)
{
    // The stored index is kept only while it still names a system; otherwise a new system is made
    // and given the effect depth.
    if (ParticleSystem_Exists(*index)) return;
    *index = ParticleSystem_Create();
    ParticleSystem_Depth(*index, depth);
}

void Effect_Init()
{
    EnsureSystem(&g_Particles.effectBelow, kEffectBelowDepth);
    EnsureSystem(&g_Particles.effectAbove, kEffectAboveDepth);
    // Types are made once per flag; Particle_FreeAll clears the flag so they are made again after
    // the type table is emptied.
    if (g_Particles.effectTypesMade) return;
    g_Particles.effectTypesMade = true;
    for (int& t : g_Particles.effectTypes) t = ParticleType_Create();
}

}  // namespace

void Effect_SetRoomSource(EffectRoomSource source)
{
    s_roomSource = source;
}

float Effect_RateFactor(int roomSpeed, int fps)
{
    // Below 31 steps or 31 frames per second nothing is scaled. Room 60 at fps 60 gives a ratio of
    // 1, so the factor is 30/60 = 0.5. Room 60 at fps 40 gives a ratio of 1.5, so the frame rate
    // is used and the factor is 0.75.
    if (roomSpeed < 31 || fps < 31) return 1.0f;
    if ((float)roomSpeed / (float)fps < 1.2f) return 30.0f / (float)roomSpeed;
    return 30.0f / (float)fps;
}

void Effect_Create(bool below, int kind, int size, u32 colour, float x, float y)
{
    // Init runs before the kind check, so even an unknown kind makes the systems and types.
    Effect_Init();
    // The unsigned cast rejects negative kinds in the same comparison.
    if ((u32)kind >= (u32)EF_Count) return;
    EffectRoomInfo room = RoomInfo();
    // Only 0 and 2 name small and large; every other size value becomes medium.
    Recipe r{below ? g_Particles.effectBelow : g_Particles.effectAbove,
             size == 0   ? ES_Small
             : size == 2 ? ES_Large
                         : ES_Medium,
             colour,
             x,
             y,
             Effect_RateFactor(room.speed, room.fps),
             room};
    switch (kind) {
        case EF_Explosion: Explosion(r); break;
        case EF_Ring: RingOrEllipse(r, false); break;
        case EF_Ellipse: RingOrEllipse(r, true); break;
        case EF_Firework: Firework(r); break;
        case EF_Smoke: Smoke(r, false); break;
        case EF_SmokeUp: Smoke(r, true); break;
        case EF_Star: Glint(r, ET_Star, PT_SHAPE_STAR); break;
        case EF_Spark: Glint(r, ET_Spark, PT_SHAPE_SPARK); break;
        case EF_Flare: Glint(r, ET_Flare, PT_SHAPE_FLARE); break;
        case EF_Cloud: Cloud(r); break;
        case EF_Rain: Rain(r); break;
        case EF_Snow: Snow(r); break;
        default: break;
    }
}

void Effect_Clear()
{
    // Only the particles go; the systems, their depths and the private types stay for the next
    // effect.
    ParticleSystem_ClearParticles(g_Particles.effectBelow);
    ParticleSystem_ClearParticles(g_Particles.effectAbove);
}
