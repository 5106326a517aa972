// The particle built-ins: types, systems and particles, emitters and the
// effects. Each reads its arguments as numbers (indexes, numbers and colours
// rounded to the nearest integer, flags from 0.5 up, a missing argument 0)
// and calls the particle layer (Particle/Particle_Main.h), which ignores bad
// indexes.
#include "Function/Function_Particle.h"

#include <cmath>

#include "Function/Function_GraphicsArgs.h"
#include "Particle/Particle_Main.h"

namespace {

// Particle handlers use the shared game-group built-in signature. Their parameters, result and
// args and argc, are the names every handler body relies on.
#define PARTICLE_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// Adds a flag reader and a colour reader to GraphicsArgs for the particle calls. Index, number and
// real reads come from the base.
struct PArgs : GraphicsArgs {
    PArgs(const VMValue* a, int n) : GraphicsArgs{a, n} {}
    // Flags: true from 0.5 up.
    bool Flag(int i) const { return Real(i) >= 0.5; }
    // Converts the rounded value from Rd64 to the u32 colour the particle layer takes.
    u32 Colour(int i) const { return (u32)Rd64(i); }
};

// Declares the reader A over this call's arguments. Handlers that read no argument, the creators
// and effect_clear, leave it out.
#define ARGS PArgs A(args, argc)

// ---- Types ---------------------------------------------------------------------------

PARTICLE_BUILTIN(F_TypeCreate) { Value_SetReal(result, ParticleType_Create()); }
// Argument 0 is always the type index, rounded, in every part_type handler.
PARTICLE_BUILTIN(F_TypeDestroy) { ARGS; ParticleType_Destroy(A.Rd(0)); }
// The particle layer's boolean becomes the real 1 or 0.
PARTICLE_BUILTIN(F_TypeExists) { ARGS; Value_SetReal(result, ParticleType_Exists(A.Rd(0)) ? 1 : 0); }
PARTICLE_BUILTIN(F_TypeClear) { ARGS; ParticleType_Clear(A.Rd(0)); }
PARTICLE_BUILTIN(F_TypeShape) { ARGS; ParticleType_Shape(A.Rd(0), A.Rd(1)); }
PARTICLE_BUILTIN(F_TypeSprite)
{
    ARGS;
    // Arguments 2 to 4 are flags, so 0.4 reads false and 0.5 reads true.
    ParticleType_Sprite(A.Rd(0), A.Rd(1), A.Flag(2), A.Flag(3), A.Flag(4));
}
// Arguments 1 to 4 pass through as floats in script order, so fractions survive here, unlike life
// or step.
PARTICLE_BUILTIN(F_TypeSize) { ARGS; ParticleType_Size(A.Rd(0), A.F(1), A.F(2), A.F(3), A.F(4)); }
PARTICLE_BUILTIN(F_TypeScale) { ARGS; ParticleType_Scale(A.Rd(0), A.F(1), A.F(2)); }
// Both bounds are rounded to integers. For example, 30.4 and 60.6 become 30 and 61.
PARTICLE_BUILTIN(F_TypeLife) { ARGS; ParticleType_Life(A.Rd(0), A.Rd(1), A.Rd(2)); }
// Argument 1 is a rounded count and argument 2 the other rounded type index. The death handler
// below reads the same shape.
PARTICLE_BUILTIN(F_TypeStep) { ARGS; ParticleType_Step(A.Rd(0), A.Rd(1), A.Rd(2)); }
PARTICLE_BUILTIN(F_TypeDeath) { ARGS; ParticleType_Death(A.Rd(0), A.Rd(1), A.Rd(2)); }
PARTICLE_BUILTIN(F_TypeSpeed) { ARGS; ParticleType_Speed(A.Rd(0), A.F(1), A.F(2), A.F(3), A.F(4)); }
PARTICLE_BUILTIN(F_TypeDirection) { ARGS; ParticleType_Direction(A.Rd(0), A.F(1), A.F(2), A.F(3), A.F(4)); }
PARTICLE_BUILTIN(F_TypeOrientation)
{
    ARGS;
    // The flag is script argument 5 but is passed second, ahead of the four floats from arguments
    // 1 to 4. The script order and the call order differ here.
    ParticleType_Orientation(A.Rd(0), A.Flag(5), A.F(1), A.F(2), A.F(3), A.F(4));
}
PARTICLE_BUILTIN(F_TypeGravity) { ARGS; ParticleType_Gravity(A.Rd(0), A.F(1), A.F(2)); }
// Both colours go through Colour, so each is rounded and then converted to u32.
PARTICLE_BUILTIN(F_TypeColourMix) { ARGS; ParticleType_ColourMix(A.Rd(0), A.Colour(1), A.Colour(2)); }
PARTICLE_BUILTIN(F_TypeColourRGB)
{
    ARGS;
    // All seven arguments are rounded, including the six channel bounds after the type.
    ParticleType_ColourRGB(A.Rd(0), A.Rd(1), A.Rd(2), A.Rd(3), A.Rd(4), A.Rd(5), A.Rd(6));
}
PARTICLE_BUILTIN(F_TypeColourHSV)
{
    ARGS;
    ParticleType_ColourHSV(A.Rd(0), A.Rd(1), A.Rd(2), A.Rd(3), A.Rd(4), A.Rd(5), A.Rd(6));
}
// The one-, two- and three-colour variants round each colour the same way Colour does.
PARTICLE_BUILTIN(F_TypeColour1) { ARGS; ParticleType_Colour1(A.Rd(0), A.Colour(1)); }
PARTICLE_BUILTIN(F_TypeColour2) { ARGS; ParticleType_Colour2(A.Rd(0), A.Colour(1), A.Colour(2)); }
PARTICLE_BUILTIN(F_TypeColour3)
{
    ARGS;
    ParticleType_Colour3(A.Rd(0), A.Colour(1), A.Colour(2), A.Colour(3));
}
PARTICLE_BUILTIN(F_TypeAlpha1) { ARGS; ParticleType_Alpha1(A.Rd(0), A.F(1)); }
PARTICLE_BUILTIN(F_TypeAlpha2) { ARGS; ParticleType_Alpha2(A.Rd(0), A.F(1), A.F(2)); }
PARTICLE_BUILTIN(F_TypeAlpha3) { ARGS; ParticleType_Alpha3(A.Rd(0), A.F(1), A.F(2), A.F(3)); }
// A script value of 1 passes true and 0 passes false.
PARTICLE_BUILTIN(F_TypeBlend) { ARGS; ParticleType_Blend(A.Rd(0), A.Flag(1)); }

// ---- Systems and particles -------------------------------------------------------------

PARTICLE_BUILTIN(F_SystemCreate) { Value_SetReal(result, ParticleSystem_Create()); }
PARTICLE_BUILTIN(F_SystemDestroy) { ARGS; ParticleSystem_Destroy(A.Rd(0)); }
PARTICLE_BUILTIN(F_SystemExists) { ARGS; Value_SetReal(result, ParticleSystem_Exists(A.Rd(0)) ? 1 : 0); }
PARTICLE_BUILTIN(F_SystemClear) { ARGS; ParticleSystem_Clear(A.Rd(0)); }
// Reads the ordering as a flag, true from 0.5 up.
PARTICLE_BUILTIN(F_SystemDrawOrder) { ARGS; ParticleSystem_DrawOrder(A.Rd(0), A.Flag(1)); }
PARTICLE_BUILTIN(F_SystemDepth) { ARGS; ParticleSystem_Depth(A.Rd(0), A.F(1)); }
PARTICLE_BUILTIN(F_SystemPosition) { ARGS; ParticleSystem_Position(A.Rd(0), A.F(1), A.F(2)); }
PARTICLE_BUILTIN(F_SystemAutoUpdate) { ARGS; ParticleSystem_AutomaticUpdate(A.Rd(0), A.Flag(1)); }
PARTICLE_BUILTIN(F_SystemAutoDraw) { ARGS; ParticleSystem_AutomaticDraw(A.Rd(0), A.Flag(1)); }
PARTICLE_BUILTIN(F_SystemUpdate) { ARGS; ParticleSystem_Update(A.Rd(0)); }
PARTICLE_BUILTIN(F_SystemDrawIt) { ARGS; ParticleSystem_Draw(A.Rd(0)); }
PARTICLE_BUILTIN(F_ParticlesCreate)
{
    ARGS;
    // Script order is system, x, y, type, count. The call takes the rounded type (3) and count (4)
    // before the unrounded coordinates (1 and 2).
    ParticleSystem_CreateParticles(A.Rd(0), A.Rd(3), A.Rd(4), A.F(1), A.F(2));
}
PARTICLE_BUILTIN(F_ParticlesCreateColour)
{
    ARGS;
    // As with the plain form, the coordinates (1 and 2) come last. The rounded type (3), colour
    // (4) and count (5) are passed first.
    ParticleSystem_CreateParticlesColour(A.Rd(0), A.Rd(3), A.Colour(4), A.Rd(5), A.F(1), A.F(2));
}
PARTICLE_BUILTIN(F_ParticlesClear) { ARGS; ParticleSystem_ClearParticles(A.Rd(0)); }
// The particle layer's count is returned as a real.
PARTICLE_BUILTIN(F_ParticlesCount) { ARGS; Value_SetReal(result, ParticleSystem_ParticleCount(A.Rd(0))); }

// ---- Emitters ------------------------------------------------------------------------

PARTICLE_BUILTIN(F_EmitterCreate) { ARGS; Value_SetReal(result, ParticleEmitter_Create(A.Rd(0))); }
// Emitter handlers take the system in argument 0 and the emitter in argument 1.
PARTICLE_BUILTIN(F_EmitterDestroy) { ARGS; ParticleEmitter_Destroy(A.Rd(0), A.Rd(1)); }
PARTICLE_BUILTIN(F_EmitterDestroyAll) { ARGS; ParticleEmitter_DestroyAll(A.Rd(0)); }
// Gives the real 1 or 0 for an emitter of the given system.
PARTICLE_BUILTIN(F_EmitterExists) { ARGS; Value_SetReal(result, ParticleEmitter_Exists(A.Rd(0), A.Rd(1)) ? 1 : 0); }
PARTICLE_BUILTIN(F_EmitterClear) { ARGS; ParticleEmitter_Clear(A.Rd(0), A.Rd(1)); }
PARTICLE_BUILTIN(F_EmitterRegion)
{
    ARGS;
    // The two rounded arguments 6 and 7 are passed after the two indexes. The four region bounds,
    // arguments 2 to 5, follow as floats.
    ParticleEmitter_Region(A.Rd(0), A.Rd(1), A.Rd(6), A.Rd(7), A.F(2), A.F(3), A.F(4), A.F(5));
}
// All four arguments are rounded, here and in the stream handler.
PARTICLE_BUILTIN(F_EmitterBurst) { ARGS; ParticleEmitter_Burst(A.Rd(0), A.Rd(1), A.Rd(2), A.Rd(3)); }
PARTICLE_BUILTIN(F_EmitterStream) { ARGS; ParticleEmitter_Stream(A.Rd(0), A.Rd(1), A.Rd(2), A.Rd(3)); }

// ---- Effects -------------------------------------------------------------------------

PARTICLE_BUILTIN(F_EffectBelow) { ARGS; Effect_Create(true, A.Rd(0), A.Rd(3), A.Colour(4), A.F(1), A.F(2)); }
// Identical to effect_create_below except for the first argument, false here where that one passes
// true.
PARTICLE_BUILTIN(F_EffectAbove) { ARGS; Effect_Create(false, A.Rd(0), A.Rd(3), A.Colour(4), A.F(1), A.F(2)); }
// Takes no arguments, so no reader is built.
PARTICLE_BUILTIN(F_EffectClear) { Effect_Clear(); }

}  // namespace

// Several names share one handler. Each color spelling maps to the same function as its colour
// spelling. The unnumbered part_type_color and part_type_colour use the three-colour handler with
// four arguments, and part_type_alpha uses the three-alpha one.
void InitParticleFunctions()
{
    // Each row gives a script name, its handler and the argument count registered for it. Static
    // storage keeps the table for the life of the program.
    static const BuiltinRegistration kRows[] = {
        {"part_type_create", F_TypeCreate, 0},
        {"part_type_destroy", F_TypeDestroy, 1},
        {"part_type_exists", F_TypeExists, 1},
        {"part_type_clear", F_TypeClear, 1},
        {"part_type_shape", F_TypeShape, 2},
        {"part_type_sprite", F_TypeSprite, 5},
        {"part_type_size", F_TypeSize, 5},
        {"part_type_scale", F_TypeScale, 3},
        {"part_type_life", F_TypeLife, 3},
        {"part_type_step", F_TypeStep, 3},
        {"part_type_death", F_TypeDeath, 3},
        {"part_type_speed", F_TypeSpeed, 5},
        {"part_type_direction", F_TypeDirection, 5},
        {"part_type_orientation", F_TypeOrientation, 6},
        {"part_type_gravity", F_TypeGravity, 3},
        {"part_type_color_mix", F_TypeColourMix, 3},
        {"part_type_color_rgb", F_TypeColourRGB, 7},
        {"part_type_color_hsv", F_TypeColourHSV, 7},
        {"part_type_color1", F_TypeColour1, 2},
        {"part_type_color2", F_TypeColour2, 3},
        {"part_type_color3", F_TypeColour3, 4},
        {"part_type_color", F_TypeColour3, 4},
        {"part_type_colour_mix", F_TypeColourMix, 3},
        {"part_type_colour_rgb", F_TypeColourRGB, 7},
        {"part_type_colour_hsv", F_TypeColourHSV, 7},
        {"part_type_colour1", F_TypeColour1, 2},
        {"part_type_colour2", F_TypeColour2, 3},
        {"part_type_colour3", F_TypeColour3, 4},
        {"part_type_colour", F_TypeColour3, 4},
        {"part_type_alpha1", F_TypeAlpha1, 2},
        {"part_type_alpha2", F_TypeAlpha2, 3},
        {"part_type_alpha3", F_TypeAlpha3, 4},
        {"part_type_alpha", F_TypeAlpha3, 4},
        {"part_type_blend", F_TypeBlend, 2},
        {"part_system_create", F_SystemCreate, 0},
        {"part_system_destroy", F_SystemDestroy, 1},
        {"part_system_exists", F_SystemExists, 1},
        {"part_system_clear", F_SystemClear, 1},
        {"part_system_draw_order", F_SystemDrawOrder, 2},
        {"part_system_depth", F_SystemDepth, 2},
        {"part_system_position", F_SystemPosition, 3},
        {"part_system_automatic_update", F_SystemAutoUpdate, 2},
        {"part_system_automatic_draw", F_SystemAutoDraw, 2},
        {"part_system_update", F_SystemUpdate, 1},
        {"part_system_drawit", F_SystemDrawIt, 1},
        {"part_particles_create", F_ParticlesCreate, 5},
        {"part_particles_create_color", F_ParticlesCreateColour, 6},
        {"part_particles_create_colour", F_ParticlesCreateColour, 6},
        {"part_particles_clear", F_ParticlesClear, 1},
        {"part_particles_count", F_ParticlesCount, 1},
        {"part_emitter_create", F_EmitterCreate, 1},
        {"part_emitter_destroy", F_EmitterDestroy, 2},
        {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
        {"part_emitter_exists", F_EmitterExists, 2},
        {"part_emitter_clear", F_EmitterClear, 2},
        {"part_emitter_region", F_EmitterRegion, 8},
        {"part_emitter_burst", F_EmitterBurst, 4},
        {"part_emitter_stream", F_EmitterStream, 4},
        {"effect_create_below", F_EffectBelow, 5},
        {"effect_create_above", F_EffectAbove, 5},
        {"effect_clear", F_EffectClear, 0},
    };
    // Registration follows the table's row order.
    Builtin_RegisterAll(kRows);
}
