// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

// ---- Texture store and render targets ----

int g_RenderTargetFlip = 1;

namespace {
u32 s_currentFramebuffer = 0;
u32 s_defaultFramebuffer = 0;
}  // namespace

void SetTextureStage(int, GLTexture*) {}
void BindBlankTexture() {}
void FreeTextureResources() {}
void ApplyStageSampler(int) {}
void Texture_ResetActiveStage() {}

void SetFrameBuffer(u32 framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    s_currentFramebuffer = framebuffer;
}

u32 GR_GetCurrentFramebuffer() { return s_currentFramebuffer; }
void GR_SetDefaultFramebuffer(u32 framebuffer) { s_defaultFramebuffer = framebuffer; }
u32 GR_GetDefaultFramebuffer() { return s_defaultFramebuffer; }

// ---- Texture table ----

int GR_Texture_CreateFromData(int, int, const void*, int) { return -1; }

// ---- Surfaces ----

void GR_Surface_FreeAll() {}

// ---- Shaders of games ----

Shader* Shader_GetCurrent() { return nullptr; }
void Shader_Select(Shader*) {}

// ---- Lights ----

GRLightModule g_Lights = {{0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {}, {}, 0, 0, 0, -1, 0};
void GR_Light_UpdateTransforms() {}

// ---- Frame timing and debug overlay ----

void GR_Debug_Init() {}
void GR_Debug_DrawOverlay() {}
void GR_Timing_BeginFrame() { g_VertexBatch.flushCount = 0; }
void GR_Timing_Mark(u32, const char*) {}
void GR_Timing_EndMarker() {}

// ---- Profiler ----

bool GR_Profiler_Measuring() { return false; }
void GR_Profiler_Begin(int, int) {}
void GR_Profiler_End() {}

// ---- Start-up services of the graphics layer ----

namespace {
u32 s_windowColour = 0xFFFFFFFFu;
}  // namespace

void EmbeddedImages_SetTable(const void*) {}
void GR_InitCircleTable() {}
void GR_Window_ClearViewRects() {}
void GR_Window_SetColour(u32 colour) { s_windowColour = colour | 0xFF000000u; }
u32 GR_Window_GetColour() { return s_windowColour; }

int GetPow2TextureSize(int size)
{
    int limit = g_GLCaps.maxTextureSize;
    int n = 1;
    while (n < size && n < limit) n <<= 1;
    return n;
}

// ---- Image decoding ----

u8* PNG_LoadImage(const u8*, int, int* width, int* height, bool)
{
    *width = -1;
    *height = -1;
    return nullptr;
}
void PNG_FreeDecoder() {}
