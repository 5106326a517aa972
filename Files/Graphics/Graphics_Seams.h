// Stand-ins for graphics services that other areas will supply: the texture
// store and render targets, the texture table, surfaces, game shaders, lights,
// the frame-timing overlay and the profiler. Each has a trivial body in
// Graphics_Seams.cpp. The area that builds the real service moves the
// declaration to its own header and deletes the stand-in body.
#pragma once

#include "Base/Types.h"

// ---- Texture store and render targets (Files/Graphics_API/CommonOpenGL/TexturesM) ----

// A GL texture object of the texture store. Opaque here.
struct GLTexture;

// Binds the texture (or the blank texture for null) on stage 0..7 with the
// stage's sampler settings.
void SetTextureStage(int stage, GLTexture* texture);
// Binds the blank texture on the active stage.
void BindBlankTexture();
// Releases the blank texture and makes it again (graphics start-up).
void FreeTextureResources();
// Re-applies the stage's sampler settings (g_StageSamplers) to its texture.
void ApplyStageSampler(int stage);
// The texture layer's active stage becomes 0 (frame end has already called
// glActiveTexture(GL_TEXTURE0)).
void Texture_ResetActiveStage();

// Binds a framebuffer and records it as the current target's framebuffer. The
// platform calls it with the window's framebuffer before every engine frame.
void SetFrameBuffer(u32 framebuffer);
// The framebuffer currently bound by SetFrameBuffer.
u32 GR_GetCurrentFramebuffer();
// The window's framebuffer name, handed over by the platform's GL view.
void GR_SetDefaultFramebuffer(u32 framebuffer);
u32 GR_GetDefaultFramebuffer();

// Render-target flip value: 1 while drawing into the window, -1 while drawing
// into a texture. Read by the viewport, culling and projection code.
extern int g_RenderTargetFlip;

// ---- Texture table (Files/Graphics/TextureTable) ----

// Creates a texture from RGBA pixels (byte size = width * height * 4) or image
// file data; returns its id, -1 when none could be made.
int GR_Texture_CreateFromData(int width, int height, const void* data, int byteSize);

// ---- Surfaces ----

// Frees every surface (display reset).
void GR_Surface_FreeAll();

// ---- Shaders of games (SHDR chunk, shader_* built-ins) ----

struct Shader;
// The game shader selected for drawing, or null.
Shader* Shader_GetCurrent();
// Selects a game shader (null: none) as shader_set does: the change reaches
// the program level at once, and GL at the next flush.
void Shader_Select(Shader* shader);

// ---- Lights ----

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
};
extern GRLightModule g_Lights;
// Brings the lights up to date after a view or world change.
void GR_Light_UpdateTransforms();

// ---- Frame timing and debug overlay ----

void GR_Debug_Init();
void GR_Debug_DrawOverlay();
// Opens the frame's timing markers; also zeroes the frame's flush count.
void GR_Timing_BeginFrame();
void GR_Timing_Mark(u32 colour, const char* name);
void GR_Timing_EndMarker();

// ---- Profiler ----

// True while the profiler measures; zones open and close only then.
bool GR_Profiler_Measuring();
void GR_Profiler_Begin(int kind, int id);
void GR_Profiler_End();

// ---- Start-up services of the graphics layer ----

// The program's table of built-in images (count, then size and offset per
// image).
void EmbeddedImages_SetTable(const void* table);
// The default 24-segment sine and cosine table.
void GR_InitCircleTable();
// Marks all 32 view-rectangle entries free.
void GR_Window_ClearViewRects();
// The window colour (alpha forced to 255).
void GR_Window_SetColour(u32 colour);
u32 GR_Window_GetColour();
// The smallest power of two not below size, capped at the maximum texture
// size.
int GetPow2TextureSize(int size);

// ---- Window and view coordinates (Files/Graphics/Graphics_Window) ----

// The position of touch device 0..9 in room coordinates (the raw window
// position without a current room); 0 for another device.
int GR_Window_DeviceMouseX(int device);
int GR_Window_DeviceMouseY(int device);

// What the virtual keys need of the display: the touch transform from window
// pixels to screen space (x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5), the
// GUI size (-1 when unset) and the window port offsets.
struct GRTouchTransform {
    float m[6];
    int guiWidth;
    int guiHeight;
    float portOffsetX;
    float portOffsetY;
};
const GRTouchTransform& GR_GetTouchTransform();

// ---- Application surface and frame timing ----

// The application surface's id; kNoApplicationSurface while there is none.
constexpr int kNoApplicationSurface = (int)0xFEEEDEADu;
int GR_GetApplicationSurface();
// The frame rate the frame timing measured (fps_real).
float GR_Timing_GetFPS();

// ---- Image decoding ----

// Decodes PNG data into RGBA pixels owned by the decoder until
// PNG_FreeDecoder; null (sizes -1) when it cannot.
u8* PNG_LoadImage(const u8* data, int size, int* width, int* height, bool allowHalving);
void PNG_FreeDecoder();
