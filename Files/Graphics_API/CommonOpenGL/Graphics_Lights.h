// The lights of 3D drawing: one ambient colour and eight lights, each
// directional or point, each enabled or not.
//
// The light module is what the built-in lit programs read (BuiltInShaders.h:
// the variant by lightCount, the uniforms from the arrays). Beside it the
// light built-ins keep the lights in the form game shaders read
// (tw_AmbientColour, tw_Lights_Direction, tw_Lights_PosRange,
// tw_Lights_Colour). Both live in g_Lights, reset by GR_Light_Reset.
#pragma once

#include "Base/Types.h"

constexpr int kLightCount = 8;

enum LightKind : int {
    LK_Directional = 0,
    LK_Point = 1,
};

constexpr float kDirectionalLightRange = 1000000.0f;
constexpr float kPointLightMinRange = 0.001f;
constexpr u32 kDefaultAmbientWord = 0xFFFFFFFFu;

// What the light built-ins keep for game shaders.
struct GRShaderLights {
    u32 ambient = kDefaultAmbientWord;   // the colour word of d3d_light_define_ambient
    float direction[kLightCount][4] = {};
    float posRange[kLightCount][4] = {};
    float colour[kLightCount][4] = {};
    float enabled[kLightCount] = {};     // 1 or 0
};

// The light module read by the built-in lit programs.
struct GRLightModule {
    float ambient[4];                    // red, green, blue (byte / 255) and 1
    float colour[kLightCount][4];        // per light: red, green, blue and 1
    float vector[kLightCount][4];        // directional: direction, 0; point: position, 1
    float range[kLightCount];            // kDirectionalLightRange for directional lights
    int kind[kLightCount];               // LightKind
    u32 enableMask;                      // bit i: light i enabled
    int directionalCount;                // enabled directional lights
    int pointCount;                      // enabled point lights
    int highestEnabled;                  // highest enabled index, -1 when none
    int lightCount;                      // max(directionalCount, pointCount)
    GRShaderLights shader = {};
};
extern GRLightModule g_Lights;

// Back to the start: black ambient, every light off and zero, the shader
// ambient word white.
void GR_Light_Reset();

// ---- The module (indices taken modulo 8) ----

// Colours are colour words, red in the low byte.
void GR_Light_SetAmbient(u32 colour);
// (dx, dy, dz) already normalised.
void GR_Light_DefineDirection(int index, u32 colour, float dx, float dy, float dz);
// A range of 0 or below is kept as kPointLightMinRange.
void GR_Light_DefinePoint(int index, u32 colour, float x, float y, float z, float range);
// Sets or clears the enable bit and recounts. A light redefined to the other
// kind while enabled keeps the old counts until the next enable or disable.
void GR_Light_Enable(int index, bool on);
// Called by the matrix layer after a view or world change; nothing to do.
void GR_Light_UpdateTransforms();

// ---- What the light built-ins do (index 0..7, checked by the caller) ----

bool GR_Light_IndexValid(int index);
// The shader ambient word and the module's ambient.
void GR_Light_DefineAmbientWord(u32 colour);
// Normalises the direction (a direction of length 0 stays (0, 0, 0)), fills
// the shader arrays (position-range zero, direction negated with w 1) and
// defines the module's light.
void GR_Light_DefineDirectional(int index, float dx, float dy, float dz, u32 colour);
// The shader arrays keep the range as given; the module clamps it.
void GR_Light_DefinePointLight(int index, float x, float y, float z, float range, u32 colour);
void GR_Light_SetEnabled(int index, bool on);
