// Particle types and the rules of one particle: birth, colour, motion and
// appearance.
#include <cmath>

#include "Base/MathHelpers.h"
#include "Base/Random.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Particle/Particle_Main.h"

// Shared particle state; an index into types is a type handle, and a slot may hold null after
// ParticleType_Destroy.
ParticleState g_Particles;

namespace {

// Multiplies degrees into radians for the cos/sin calls in Particle_Move.
constexpr float kDegToRad = MATH_PI_F / 180.0f;

// A draw over (min, max): min without a random number when the range is
// empty or reversed.
float Draw(float min, float max)
{
    if (max - min <= 0.0f) return min;
    // Runs in double before narrowing: with min 2, max 6 and a factor of 0.25 from
    // Random_Real(1.0), the result is 2 + 4 * 0.25 = 3.
    return (float)((double)min + ((double)max - (double)min) * Random_Real(1.0));
}

// A channel drawn between two bounds read as unsigned integers, kept to a byte.
int DrawChannel(u32 min, u32 max)
{
    // Truncates, then wraps into 0..255 rather than clamping, so a bound above 255 can give a
    // small channel: a draw of 300.7 becomes 300, then 44.
    return (int)(Math_TruncToInt64(Draw((float)min, (float)max)) % 256);
}

// Calls f only for a live type, so every setter built on it ignores out-of-range or destroyed
// handles without reporting anything.
template <typename F>
void WithType(int type, F&& f)
{
    if (CParticleType* t = ParticleType_Get(type)) f(*t);
}

}  // namespace

// ---- The type table ------------------------------------------------------------------

CParticleType* ParticleType_Get(int type)
{
    // Passing the range check is not enough: a destroyed slot inside the range still yields
    // nullptr.
    if (type < 0 || type >= (int)g_Particles.types.size()) return nullptr;
    return g_Particles.types[(size_t)type].get();
}

bool ParticleType_Exists(int type)
{
    return ParticleType_Get(type) != nullptr;
}

// Reuses the lowest empty slot before growing the table, so a destroyed handle can come back: with
// slots [A, null, C] the next type gets 1.
int ParticleType_Create()
{
    auto& types = g_Particles.types;
    for (size_t i = 0; i < types.size(); ++i) {
        if (!types[i]) {
            types[i] = std::make_unique<CParticleType>();
            return (int)i;
        }
    }
    types.push_back(std::make_unique<CParticleType>());
    return (int)types.size() - 1;
}

void ParticleType_Destroy(int type)
{
    // Empties the slot instead of erasing it, so the other handles keep their indices.
    if (ParticleType_Exists(type)) g_Particles.types[(size_t)type].reset();
}

void ParticleType_Clear(int type)
{
    // Everything returns to the defaults except the blend flag and colour[3..5], which only the
    // RGB and HSV modes read.
    WithType(type, [](CParticleType& t) {
        CParticleType fresh;
        fresh.additive = t.additive;
        for (int i = 3; i < 6; ++i) fresh.colour[i] = t.colour[i];
        t = fresh;
    });
}

void ParticleType_Shape(int type, int shape)
{
    WithType(type, [&](CParticleType& t) {
        t.shape = shape;
        // A shape drops any sprite, but setting a sprite leaves the shape as it was.
        t.sprite = -1;
    });
}

void ParticleType_Sprite(int type, int sprite, bool animate, bool stretch, bool randomFrame)
{
    WithType(type, [&](CParticleType& t) {
        t.sprite = sprite;
        t.animate = animate;
        t.stretch = stretch;
        t.randomFrame = randomFrame;
    });
}

void ParticleType_Size(int type, float min, float max, float incr, float wiggle)
{
    WithType(type, [&](CParticleType& t) {
        // No ordering is enforced; with min above max, Draw yields min every time.
        t.sizeMin = min;
        t.sizeMax = max;
        t.sizeIncr = incr;
        t.sizeWiggle = wiggle;
    });
}

void ParticleType_Scale(int type, float xScale, float yScale)
{
    WithType(type, [&](CParticleType& t) {
        t.xScale = xScale;
        t.yScale = yScale;
    });
}

void ParticleType_Life(int type, int min, int max)
{
    WithType(type, [&](CParticleType& t) {
        // Draw picks the lifetime from this range at birth; Particle_Init truncates it to whole
        // steps.
        t.lifeMin = min;
        t.lifeMax = max;
    });
}

void ParticleType_Step(int type, int number, int stepType)
{
    WithType(type, [&](CParticleType& t) {
        t.stepNumber = number;
        t.stepType = stepType;
    });
}

void ParticleType_Death(int type, int number, int deathType)
{
    WithType(type, [&](CParticleType& t) {
        t.deathNumber = number;
        t.deathType = deathType;
    });
}

void ParticleType_Speed(int type, float min, float max, float incr, float wiggle)
{
    WithType(type, [&](CParticleType& t) {
        t.speedMin = min;
        t.speedMax = max;
        t.speedIncr = incr;
        t.speedWiggle = wiggle;
    });
}

void ParticleType_Direction(int type, float min, float max, float incr, float wiggle)
{
    WithType(type, [&](CParticleType& t) {
        t.dirMin = min;
        t.dirMax = max;
        t.dirIncr = incr;
        t.dirWiggle = wiggle;
    });
}

void ParticleType_Orientation(int type, bool relative, float min, float max, float incr, float wiggle)
{
    WithType(type, [&](CParticleType& t) {
        // The angle is drawn from angMin..angMax at birth and advanced by angIncr on every move.
        t.angRelative = relative;
        t.angMin = min;
        t.angMax = max;
        t.angIncr = incr;
        t.angWiggle = wiggle;
    });
}

void ParticleType_Gravity(int type, float amount, float direction)
{
    WithType(type, [&](CParticleType& t) {
        // Particle_Move adds this as a vector of length amount, pointing at direction degrees, to
        // the particle's own motion on every step.
        t.gravity = amount;
        t.gravityDir = direction;
    });
}

void ParticleType_Colour1(int type, u32 colour)
{
    WithType(type, [&](CParticleType& t) {
        t.colourMode = PCM_One;
        // The one-colour mode keeps colour[0] for the whole life.
        t.colour[0] = colour;
    });
}

void ParticleType_Colour2(int type, u32 colour1, u32 colour2)
{
    WithType(type, [&](CParticleType& t) {
        // Blends colour[0] into colour[1] over the lifetime.
        t.colourMode = PCM_Two;
        t.colour[0] = colour1;
        t.colour[1] = colour2;
    });
}

void ParticleType_Colour3(int type, u32 colour1, u32 colour2, u32 colour3)
{
    WithType(type, [&](CParticleType& t) {
        // Blends colour[0] to colour[1] over the first half of the life and colour[1] to colour[2]
        // over the second.
        t.colourMode = PCM_Three;
        t.colour[0] = colour1;
        t.colour[1] = colour2;
        t.colour[2] = colour3;
    });
}

namespace {

void SetRanges(int type, int mode, const int (&bounds)[6])
{
    WithType(type, [&](CParticleType& t) {
        t.colourMode = mode;
        // Bounds are stored as min, max pairs per channel in colour[0..5]; DrawChannel reads them
        // back as unsigned values.
        for (int i = 0; i < 6; ++i) t.colour[i] = (u32)bounds[i];
    });
}

}  // namespace

void ParticleType_ColourRGB(int type, int rMin, int rMax, int gMin, int gMax, int bMin, int bMax)
{
    SetRanges(type, PCM_RGB, {rMin, rMax, gMin, gMax, bMin, bMax});
}

void ParticleType_ColourHSV(int type, int hMin, int hMax, int sMin, int sMax, int vMin, int vMax)
{
    SetRanges(type, PCM_HSV, {hMin, hMax, sMin, sMax, vMin, vMax});
}

void ParticleType_ColourMix(int type, u32 colour1, u32 colour2)
{
    WithType(type, [&](CParticleType& t) {
        // The blend factor is drawn once at birth; the colour stays fixed afterwards.
        t.colourMode = PCM_Mix;
        t.colour[0] = colour1;
        t.colour[1] = colour2;
    });
}

void ParticleType_Alpha1(int type, float alpha)
{
    // Three equal stages give a constant alpha.
    ParticleType_Alpha3(type, alpha, alpha, alpha);
}

void ParticleType_Alpha2(int type, float alpha1, float alpha2)
{
    // Places the middle stage halfway, so the two-stage fade in Particle_Appear becomes one
    // straight line: 1 and 0 put 0.5 at mid-life.
    ParticleType_Alpha3(type, alpha1, (alpha1 + alpha2) * 0.5f, alpha2);
}

void ParticleType_Alpha3(int type, float alpha1, float alpha2, float alpha3)
{
    WithType(type, [&](CParticleType& t) {
        t.alpha1 = alpha1;
        t.alpha2 = alpha2;
        t.alpha3 = alpha3;
    });
}

void ParticleType_Blend(int type, bool additive)
{
    // ParticleType_Clear keeps this flag.
    WithType(type, [&](CParticleType& t) { t.additive = additive; });
}

// ---- One particle ----------------------------------------------------------------------

bool Particle_Init(int type, CParticle* p, float x, float y)
{
    const CParticleType* t = ParticleType_Get(type);
    // Leaves *p untouched when the type is missing.
    if (t == nullptr) return false;
    p->alive = true;
    p->type = type;
    // The previous position matches the current one, so the first step starts from the birth
    // point.
    p->x = p->xPrev = x;
    p->y = p->yPrev = y;
    p->speed = Draw(t->speedMin, t->speedMax);
    p->direction = Draw(t->dirMin, t->dirMax);
    p->angle = Draw(t->angMin, t->angMax);
    p->age = 0;
    // Truncation toward zero: with 10..20, a draw of 14.9 gives 14.
    p->lifetime = Math_TruncToInt32(Draw((float)t->lifeMin, (float)t->lifeMax));
    // Must come after age and lifetime are set: age 0 makes Particle_UpdateColour choose the birth
    // colour.
    Particle_UpdateColour(p);
    // Matches Particle_Appear at age 0, where the fade factor is 0 and alpha equals alpha1.
    p->alpha = t->alpha1;
    p->size = Draw(t->sizeMin, t->sizeMax);
    p->frameOffset = t->randomFrame ? (int)Random_Int(10000) : 0;
    // Sets each particle's phase in Particle_Wiggle, so particles of one type wiggle out of step
    // with each other.
    p->seed = (int)Random_Int(100000);
    return true;
}

void Particle_UpdateColour(CParticle* p)
{
    const CParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr) return;
    const u32* c = t->colour;
    // Picks the colour at birth, or whenever lifetime is 0 or less; afterwards only the two- and
    // three-colour modes change the colour as the particle ages.
    if (p->age < 1 || p->lifetime <= 0) {
        switch (t->colourMode) {
            case PCM_One:
            case PCM_Two:
            case PCM_Three: p->colour = c[0]; break;
            case PCM_RGB: {
                int r = DrawChannel(c[0], c[1]);
                int g = DrawChannel(c[2], c[3]);
                int b = DrawChannel(c[4], c[5]);
                // Red goes in the low byte, green in the next and blue in the third: r 255, g 0, b
                // 0 gives 0xFF.
                p->colour = (u32)r | (u32)g << 8 | (u32)b << 16;
                break;
            }
            case PCM_HSV: {
                int h = DrawChannel(c[0], c[1]);
                int s = DrawChannel(c[2], c[3]);
                int v = DrawChannel(c[4], c[5]);
                p->colour = Colour_FromHSV(h, s, v);
                break;
            }
            case PCM_Mix: p->colour = Colour_Merge(c[0], c[1], (float)Random_Real(1.0)); break;
            default: break;
        }
        return;
    }
    if (t->colourMode == PCM_Two) {
        // The fraction of life used, capped at 1: age 5 of lifetime 10 merges halfway.
        float f = std::fmin((float)p->age / (float)p->lifetime, 1.0f);
        p->colour = Colour_Merge(c[0], c[1], f);
    } else if (t->colourMode == PCM_Three) {
        // Runs from 0 to 2: age 15 of 20 gives 1.5, which is halfway from colour[1] to colour[2].
        float f = std::fmin(2.0f * (float)p->age / (float)p->lifetime, 2.0f);
        p->colour = f < 1.0f ? Colour_Merge(c[0], c[1], f) : Colour_Merge(c[1], c[2], f - 1.0f);
    }
}

float Particle_Wiggle(const CParticle& p, int m, int period)
{
    // A triangle wave over period steps of age, in -1..1; m * seed shifts its phase and is widened
    // to 64 bits so the product cannot overflow.
    int k = (int)(((s64)m * p.seed + p.age) % period);
    // Uses a quarter period with integer division: for period 24, k 0, 6, 12 and 18 give -1, 0, 1
    // and 0.
    double v = (double)k / (double)(period / 4);
    return (float)((v > 2.0 ? 4.0 - v : v) - 1.0);
}

void Particle_Move(CParticle* p)
{
    const CParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr) return;
    p->xPrev = p->x;
    p->yPrev = p->y;
    // Speed never goes below 0.
    p->speed = std::fmax(p->speed + t->speedIncr, 0.0f);
    p->direction += t->dirIncr;
    p->angle += t->angIncr;
    if (t->gravity != 0.0f) {
        float d = p->direction * kDegToRad;
        float e = t->gravityDir * kDegToRad;
        float vx = p->speed * std::cos(d) + t->gravity * std::cos(e);
        // Screen y grows downwards, so the sines are negated: a direction of 90 points up.
        float vy = -(t->gravity * std::sin(e)) - p->speed * std::sin(d);
        if (vx == 0.0f) {
            // Straight down (vy > 0) is 270 and straight up is 90; this branch skips atan2.
            p->direction = vy > 0.0f ? 270.0f : 90.0f;
        } else {
            float a = std::atan2(vy, vx) * 180.0f / MATH_PI_F;
            // Turns screen atan2 into a counter-clockwise angle: vx 1, vy -1 (up-right) gives a =
            // -45, so 45; vx 1, vy 1 gives 315.
            p->direction = a <= 0.0f ? -a : 360.0f - a;
        }
        // Wraps the direction into [0, 360).
        p->direction -= std::floor(p->direction / 360.0f) * 360.0f;
        // With gravity on, the stored speed becomes the length of the combined vector.
        p->speed = std::sqrt(vx * vx + vy * vy);
    }
    // The wiggle offsets only this step's motion; the stored direction and speed keep their
    // values.
    float d = p->direction + Particle_Wiggle(*p, 3, 24) * t->dirWiggle;
    float s = p->speed + Particle_Wiggle(*p, 4, 20) * t->speedWiggle;
    p->x += std::cos(d * kDegToRad) * s;
    p->y -= std::sin(d * kDegToRad) * s;
}

void Particle_Appear(CParticle* p)
{
    const CParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr) return;
    // Size never goes below 0.
    p->size = std::fmax(p->size + t->sizeIncr, 0.0f);
    Particle_UpdateColour(p);
    if (p->lifetime < 1) {
        // Without a lifetime the middle alpha is used.
        p->alpha = t->alpha2;
        return;
    }
    float f = 2.0f * (float)p->age / (float)p->lifetime;
    // f runs from 0 to 2, blending alpha1 to alpha2, then alpha2 to alpha3: alphas 1, 0.5 and 0 at
    // age 3 of 4 give f 1.5 and alpha 0.25.
    p->alpha = f < 1.0f ? (1.0f - f) * t->alpha1 + f * t->alpha2 : (2.0f - f) * t->alpha2 + (f - 1.0f) * t->alpha3;
}
