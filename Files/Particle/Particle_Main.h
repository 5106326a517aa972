// Particles: the type table (recipes), the system table (containers of live
// particles with their emitters), the per-step update, drawing by depth, and
// the ready-made effects with their two private systems.
//
// Types, systems and emitters are named by their index; an operation given
// an index that names nothing does nothing (queries answer false, 0 or -1).
// Random numbers come from the engine's generator in a fixed order, so a
// seeded game repeats its particles exactly.
#pragma once

#include <memory>
#include <vector>

#include "Base/Types.h"

struct GLTexture;

// ---- Named values --------------------------------------------------------------------

enum ParticleShape : int {
    PT_SHAPE_PIXEL = 0,
    PT_SHAPE_DISK,
    PT_SHAPE_SQUARE,
    PT_SHAPE_LINE,
    PT_SHAPE_STAR,
    PT_SHAPE_CIRCLE,
    PT_SHAPE_RING,
    PT_SHAPE_SPHERE,
    PT_SHAPE_FLARE,
    PT_SHAPE_SPARK,
    PT_SHAPE_EXPLOSION,
    PT_SHAPE_CLOUD,
    PT_SHAPE_SMOKE,
    PT_SHAPE_SNOW,
    PT_SHAPE_COUNT
};

enum ParticleColourMode : int {
    PCM_One = 0,    // colour 1 throughout
    PCM_Two = 1,    // colour 1 to colour 2 over the life
    PCM_Three = 2,  // colour 1 to 2 over the first half, 2 to 3 over the second
    PCM_RGB = 3,    // channels drawn at birth from three ranges
    PCM_HSV = 4,    // hue, saturation, value drawn at birth
    PCM_Mix = 5,    // a random mix of colour 1 and colour 2 at birth
};

enum EmitterShape : int { ES_Rectangle = 0, ES_Ellipse = 1, ES_Diamond = 2, ES_Line = 3 };
enum EmitterDistribution : int { ED_Linear = 0, ED_Gaussian = 1, ED_InvGaussian = 2 };

enum EffectKind : int {
    EF_Explosion = 0,
    EF_Ring,
    EF_Ellipse,
    EF_Firework,
    EF_Smoke,
    EF_SmokeUp,
    EF_Star,
    EF_Spark,
    EF_Flare,
    EF_Cloud,
    EF_Rain,
    EF_Snow,
    EF_Count
};

// What the depth queries answer when no system is left.
constexpr float kNoParticleSystemDepth = -1000000000.0f;
// Depths of the effect systems.
constexpr float kEffectBelowDepth = 100000.0f;
constexpr float kEffectAboveDepth = -100000.0f;
// One life pass creates at most this many particles (a spawning chain that
// feeds itself would otherwise grow without end), and so does one creation
// or burst: a number past it creates this many.
constexpr int kMaxSpawnsPerLifePass = 100000;

// ---- Records -------------------------------------------------------------------------

struct CParticleType {
    int sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int shape = PT_SHAPE_PIXEL;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int lifeMin = 100, lifeMax = 100;
    int deathType = 0, deathNumber = 0;
    int stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravity = 0, gravityDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int colourMode = PCM_One;
    // Colours 1 to 3; in modes 3 and 4 the red/hue bounds and green/saturation
    // minimum. colour[3..5]: green/saturation maximum, blue/value minimum and
    // maximum.
    u32 colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct CParticle {
    bool alive = false;
    int type = 0;
    int age = 0;
    int lifetime = 0;
    float x = 0, y = 0;
    float xPrev = 0, yPrev = 0;
    float speed = 0;
    float direction = 0;
    float angle = 0;
    u32 colour = 0;
    float alpha = 0;
    float size = 0;
    int frameOffset = 0;
    int seed = 0;
};

struct CParticleEmitter {
    bool inUse = false;
    int number = 0;  // stream number
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int distribution = ED_Linear;
    int shape = ES_Rectangle;
    int type = 0;  // stream type
};

struct CParticleSystem {
    std::vector<CParticle> particles;  // live particles, oldest first
    std::vector<CParticleEmitter> emitters;
    int drawOrder = 1;  // non-zero: oldest drawn first
    float depth = 0;
    float x = 0, y = 0;
    bool autoUpdate = true;
    bool autoDraw = true;
};

// What the effects read of the running game: the room's speed and size and
// the frames counted in the last second.
struct EffectRoomInfo {
    int speed = 30;
    int fps = 0;
    int width = 0;
    int height = 0;
};
using EffectRoomSource = EffectRoomInfo (*)();

// The area's state; Particle_Reset puts it back to its start.
struct ParticleState {
    std::vector<std::unique_ptr<CParticleType>> types;
    std::vector<std::unique_ptr<CParticleSystem>> systems;
    GLTexture* shapeTextures[PT_SHAPE_COUNT] = {};
    // The effects' systems and private types.
    int effectBelow = -1;
    int effectAbove = -1;
    bool effectTypesMade = false;
    int effectTypes[35] = {};
    // Particles one life pass may still create; -1 outside a pass.
    int spawnBudget = -1;
};
extern ParticleState g_Particles;

// Frees everything (textures included) and forgets the room source.
void Particle_Reset();

// ---- Types ---------------------------------------------------------------------------

int ParticleType_Create();
void ParticleType_Destroy(int type);
bool ParticleType_Exists(int type);
// The type's record, or null.
CParticleType* ParticleType_Get(int type);
void ParticleType_Clear(int type);
void ParticleType_Shape(int type, int shape);
void ParticleType_Sprite(int type, int sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_Size(int type, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int type, float xScale, float yScale);
void ParticleType_Life(int type, int min, int max);
void ParticleType_Step(int type, int number, int stepType);
void ParticleType_Death(int type, int number, int deathType);
void ParticleType_Speed(int type, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int type, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int type, bool relative, float min, float max, float incr, float wiggle);
void ParticleType_Gravity(int type, float amount, float direction);
void ParticleType_Colour1(int type, u32 colour);
void ParticleType_Colour2(int type, u32 colour1, u32 colour2);
void ParticleType_Colour3(int type, u32 colour1, u32 colour2, u32 colour3);
void ParticleType_ColourRGB(int type, int rMin, int rMax, int gMin, int gMax, int bMin, int bMax);
void ParticleType_ColourHSV(int type, int hMin, int hMax, int sMin, int sMax, int vMin, int vMax);
void ParticleType_ColourMix(int type, u32 colour1, u32 colour2);
void ParticleType_Alpha1(int type, float alpha);
void ParticleType_Alpha2(int type, float alpha1, float alpha2);
void ParticleType_Alpha3(int type, float alpha1, float alpha2, float alpha3);
void ParticleType_Blend(int type, bool additive);

// ---- One particle --------------------------------------------------------------------

// Makes p a new particle of type at (x, y); false (p unchanged) when the type
// does not exist.
bool Particle_Init(int type, CParticle* p, float x, float y);
void Particle_UpdateColour(CParticle* p);
// The wiggle wave of a particle: -1 up to +1 and back over period updates,
// phased by its seed.
float Particle_Wiggle(const CParticle& p, int m, int period);
// The motion and the appearance rule of one update.
void Particle_Move(CParticle* p);
void Particle_Appear(CParticle* p);

// ---- Systems -------------------------------------------------------------------------

int ParticleSystem_Create();
void ParticleSystem_Destroy(int system);
bool ParticleSystem_Exists(int system);
CParticleSystem* ParticleSystem_Get(int system);
void ParticleSystem_Clear(int system);
void ParticleSystem_DrawOrder(int system, bool oldestFirst);
void ParticleSystem_Depth(int system, float depth);
void ParticleSystem_Position(int system, float x, float y);
void ParticleSystem_AutomaticUpdate(int system, bool on);
void ParticleSystem_AutomaticDraw(int system, bool on);
void ParticleSystem_Update(int system);
void ParticleSystem_Draw(int system);
void ParticleSystem_CreateParticles(int system, int type, int number, float x, float y);
void ParticleSystem_CreateParticlesColour(int system, int type, u32 colour, int number, float x, float y);
void ParticleSystem_ClearParticles(int system);
int ParticleSystem_ParticleCount(int system);
// The per-step update of every system whose automatic update is on.
void ParticleSystem_UpdateAll();
// Systems that draw themselves, by depth, for the room drawing.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepth(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void ParticleSystem_FreeAll();

// ---- Emitters ------------------------------------------------------------------------

int ParticleEmitter_Create(int system);
void ParticleEmitter_Destroy(int system, int emitter);
void ParticleEmitter_DestroyAll(int system);
bool ParticleEmitter_Exists(int system, int emitter);
void ParticleEmitter_Clear(int system, int emitter);
void ParticleEmitter_Region(int system, int emitter, int shape, int distribution, float xMin, float xMax, float yMin,
                            float yMax);
void ParticleEmitter_Burst(int system, int emitter, int type, int number);
void ParticleEmitter_Stream(int system, int emitter, int type, int number);
// A random real in min..max under the distribution.
float ParticleEmitter_Distribute(int distribution, float min, float max);

// ---- Start-up ------------------------------------------------------------------------

// Lets the 14 shape textures go (a GL device must be up): each is made
// again from the program's images when a particle of its shape is first
// drawn, so a game without shape particles makes none.
void Particle_InitTextures();
// Frees every type and system; the effect types are made again on next use.
void Particle_FreeAll();

// ---- Effects -------------------------------------------------------------------------

// Where the effects read the room's speed and size and the frame rate (a
// seam, Engine_Wire; the reset keeps it; without one: speed 30, no frames,
// an empty room).
void Effect_SetRoomSource(EffectRoomSource source);
// The rate factor of the recipes for a room speed and a frame rate.
float Effect_RateFactor(int roomSpeed, int fps);
// Runs the recipe of kind in the below or above system (made on first use).
void Effect_Create(bool below, int kind, int size, u32 colour, float x, float y);
// Clears the particles of both effect systems.
void Effect_Clear();
