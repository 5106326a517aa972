// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

// ---- Shaders of games ----

Shader* Shader_GetCurrent() { return nullptr; }
void Shader_Select(Shader*) {}

// ---- Lights ----

GRLightModule g_Lights = {{0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {}, {}, 0, 0, 0, -1, 0};
void GR_Light_UpdateTransforms() {}

// ---- Frame timing and debug overlay ----

void GR_Debug_Init() {}
void GR_Debug_DrawOverlay() {}
void GR_Timing_BeginFrame()
{
    g_VertexBatch.flushCount = 0;
    g_TextureStore.bindCount = 0;
}
void GR_Timing_Mark(u32, const char*) {}
void GR_Timing_EndMarker() {}

// ---- Profiler ----

bool GR_Profiler_Measuring() { return false; }
void GR_Profiler_Begin(int, int) {}
void GR_Profiler_End() {}

// ---- Frame timing ----

float GR_Timing_GetFPS() { return 0.0f; }
