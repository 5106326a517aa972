// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "IO/IO_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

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

// ---- Window and view coordinates ----
// Until views convert positions: the window pixel scaled from the back
// buffer onto the room.

namespace {

int DeviceToRoom(int device, const s32* positions, bool horizontal)
{
    if (device < 0 || device >= kTouchDevices) return 0;
    int p = positions[device];
    if (g_Room.current == nullptr) return p;
    int buffer = horizontal ? g_GraphicsDevice.backbufferWidth : g_GraphicsDevice.backbufferHeight;
    int room = horizontal ? g_Room.current->width : g_Room.current->height;
    if (buffer <= 0) return p;
    return (int)((float)p * (float)room / (float)buffer);
}

const GRTouchTransform kIdentityTouch = {{1, 0, 0, 1, 0, 0}, -1, -1, 0, 0};

}  // namespace

int GR_Window_DeviceMouseX(int device) { return DeviceToRoom(device, g_IODeviceX, true); }
int GR_Window_DeviceMouseY(int device) { return DeviceToRoom(device, g_IODeviceY, false); }
const GRTouchTransform& GR_GetTouchTransform() { return kIdentityTouch; }

// ---- Application surface and frame timing ----

int GR_GetApplicationSurface() { return kNoApplicationSurface; }
float GR_Timing_GetFPS() { return 0.0f; }
