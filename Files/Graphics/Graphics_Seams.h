// Stand-ins for graphics services that other areas will supply: lights.
// Each has a
// trivial body in Graphics_Seams.cpp. The area that builds the real service
// moves the declaration to its own header and deletes the stand-in body.
#pragma once

#include "Base/Types.h"

// ---- Lights ----

// What the light built-ins keep for game shaders (tw_AmbientColour,
// tw_Lights_Direction, tw_Lights_PosRange, tw_Lights_Colour).
struct GRShaderLights {
    u32 ambient = 0xFFFFFFFFu;     // the colour word of d3d_light_define_ambient
    float direction[8][4] = {};
    float posRange[8][4] = {};
    float colour[8][4] = {};
    float enabled[8] = {};         // 1 or 0
};

// The light module read by the built-in lit programs.
struct GRLightModule {
    float ambient[4];        // red, green, blue (byte / 255) and 1
    float colour[8][4];      // per light: red, green, blue and 1
    float vector[8][4];      // directional: direction, 0; point: position, 1
    float range[8];          // 1000000 for directional lights
    int kind[8];             // 0 directional, 1 point
    u32 enableMask;          // bit i: light i enabled
    int directionalCount;    // enabled directional lights
    int pointCount;          // enabled point lights
    int highestEnabled;      // highest enabled index, -1 when none
    int lightCount;          // max(directionalCount, pointCount)
    GRShaderLights shader = {};
};
extern GRLightModule g_Lights;
// Brings the lights up to date after a view or world change.
void GR_Light_UpdateTransforms();
