// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "IO/IO_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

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

// ---- Start-up services of the graphics layer ----

namespace {
u32 s_windowColour = 0xFFFFFFFFu;
}  // namespace

void GR_InitCircleTable() {}
void GR_Window_ClearViewRects() {}
void GR_Window_SetColour(u32 colour) { s_windowColour = colour | 0xFF000000u; }
u32 GR_Window_GetColour() { return s_windowColour; }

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

int GR_Window_DeviceMouseX(int device) { return DeviceToRoom(device, g_IO.deviceX, true); }
int GR_Window_DeviceMouseY(int device) { return DeviceToRoom(device, g_IO.deviceY, false); }
const GRTouchTransform& GR_GetTouchTransform() { return kIdentityTouch; }

// ---- Application surface and frame timing ----

int GR_GetApplicationSurface() { return kNoApplicationSurface; }
float GR_Timing_GetFPS() { return 0.0f; }
