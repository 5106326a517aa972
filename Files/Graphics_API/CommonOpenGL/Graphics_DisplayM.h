// The graphics device on the platform's OpenGL ES 2 context: start-up, what
// the context can do, the back-buffer and window sizes, the viewport, and the
// frame bracket with the present flag the platform's renderer reads.
#pragma once

#include "Base/Types.h"
#include "Graphics_API/CommonOpenGL/FillProbe.h"

struct GraphicsDeviceState {
    bool initialised;          // set by DisplayM_Init
    int backbufferWidth;       // 640 x 480 by default, clamped to the window
    int backbufferHeight;
    int windowWidth;           // the drawable in pixels, written by the platform
    int windowHeight;          // (1024 x 768 until then); the display size equals it
    int viewport[4];           // last GR_SetViewport rectangle
    int glViewport[4];         // last GR_SetGLViewport rectangle
    int whiteTexture;          // 1 x 1 opaque white, -1 until made (GR_D3D_Init)
    bool present;              // set at frame end when the frame is to be shown
    bool inFrame;
    s64 presentTime;           // microseconds setting the present flag took
    s64 presentDuration;       // microseconds the platform's last present took
    bool interpolationOption;  // bit 3 of the window flags
    bool appSurfaceOption;     // bit 4 of the window flags
    bool vsync;
    int programmable;          // 1: OpenGL ES 2 with shaders, always
    int gameWidth;             // the game area: the window size the game asked for,
    int gameHeight;            //   then the application surface's size
    bool drawStats;            // TW_DRAW_STATS set: each frame end prints its GL draws
    s64 frameStartDraws;       // the batch's GL draw count at frame begin
};
extern GraphicsDeviceState g_GraphicsDevice;

struct GLCapabilities {
    int versionMajor;          // 1.0 before the query
    int versionMinor;
    bool vbo;                  // true before the query
    bool npot;
    bool depth24;
    bool packedDepthStencil;
    bool stencil8;
    int maxTextureSize;        // 2048 before the query
    char glslVersion[128];     // "0" when GL gives none
    int subpixelBits;          // the rasteriser's sub-pixel precision; GL's least, 4, before the query
    FillSides windowFill;      // which quad shows a centre on an edge (DisplayM_ProbeFillSides)
    FillSides textureFill;
};
extern GLCapabilities g_GLCaps;
// The view's own answer for the largest texture (the shell asks GL).
inline void GR_SetMaxTextureSize(int size) { g_GLCaps.maxTextureSize = size; }
// The texture table's white texture (the graphics layer makes it).
inline void GR_SetWhiteTexture(int texture) { g_GraphicsDevice.whiteTexture = texture; }

// Device start and display change. The graphics layer's GR_D3D_Init and
// GR_D3D_Reset (Graphics/Graphics_Device.h) wrap the first and the last with
// the texture table and the surfaces, which sit above the back end.
//
// DisplayM_Start: the back-buffer size (the size asked, clamped to the
// window), DisplayM_Init, the world matrix, the render states, a clear, the
// viewport and view over the window and the debug overlay; true when
// DisplayM_Init succeeded.
bool DisplayM_Start(void* window, int width, int height, u32 windowFlags);
int DisplayM_Init(void* window, int width, int height, u32 windowFlags);
// The platform's display reset (nothing to do here), a clear and the render
// states back to their defaults.
void DisplayM_Reset();
void GR_D3D_DisplayResetPending();
void DisplayM_InitHook();
void DisplayM_EmptyHook();

// Reads GL's strings and extensions into g_GLCaps and logs them.
void DisplayM_QueryCapabilities();
// Version of a GL_VERSION string: "OpenGL ES-CM 1.1" gives 1.1; "OpenGL ES N.M"
// with N >= 2 gives 2.0; anything else leaves the given values.
void GR_ParseGLVersion(const char* version, int* major, int* minor);
// Adds the GL facts to map: the texts "GL_VERSION", "GL_VENDOR",
// "GL_RENDERER", "GL_EXTENSIONS", "GL_SHADING_LANGUAGE_VERSION" ("" without
// a context) and the real "GL_MAX_TEXTURE_SIZE" (1024 when GL writes
// nothing). A null map is returned unchanged.
class CDS_Map;
CDS_Map* GR_GetGLInfo(CDS_Map* map);

// What the graphics layer asks of the view it draws into. The application
// shell supplies it (Engine_Wire); a null entry does nothing.
struct GRViewHooks {
    // A drawable of width x height pixels; the view reports what it got
    // through GR_SetWindowSize.
    void (*requestSize)(int width, int height) = nullptr;
    // The window's caption (windowed only).
    void (*setCaption)(const char* text, bool force) = nullptr;
};
void GR_SetViewHooks(const GRViewHooks& hooks);
const GRViewHooks& GR_ViewHooks();

// What the platform's GL view writes and reads.
void GR_SetWindowSize(int width, int height);
int GR_Window_GetWidth();
int GR_Window_GetHeight();
void GR_SetPresentFlag(bool present);
bool GR_GetPresentFlag();
void GR_SetPresentDuration(s64 microseconds);

// The "Create Window" step: the game's window size becomes the window size
// (the platform's GL view is asked for a drawable of that size and reports
// what it got) and the back-buffer size. Sizes below 1 are ignored.
void GR_SetBackBufferSize(int width, int height);
// Clamps to the window size; when it changed, the viewport and view follow.
void GR_SetBackbufferSize(int width, int height);
void GR_GetBackbufferSize(int* width, int* height);
// The game area's size (GR_GetGameWidth, GR_GetGameHeight): set with the
// back-buffer set-up and by the application surface when it is made.
void GR_SetGameSize(int width, int height);

// The current room's size, asked of the game model (a seam, Engine_Wire);
// false (sizes untouched) without a current room or a query.
using GRRoomSizeQuery = bool (*)(int* width, int* height);
void GR_SetRoomSizeQuery(GRRoomSizeQuery query);
bool GR_GetRoomSize(int* width, int* height);
// Flushes, stores the rectangle and sets the GL viewport and scissor.
void GR_SetViewport(int x, int y, int width, int height);
// Stores the rectangle and sets GL's viewport and scissor (rows counted from
// the top while drawing into the window).
void GR_SetGLViewport(int x, int y, int width, int height);
bool GR_ShadersSupported();

// Frame bracket.
int GR_D3D_Start_Frame();
int GR_D3D_Finish_Frame(bool present);
void DisplayM_FrameBegin();
void DisplayM_FrameEnd();
int DisplayM_SetPresent();

// Display queries of the display built-ins.
int GR_GetDisplayWidth();
int GR_GetDisplayHeight();
int GR_GetDisplayFrequency();
int GR_GetDisplayColourDepth();
int GR_DisplayTestAll();
int GR_DisplaySetAll();
int GR_DisplaySetSize();
int GR_DisplaySetFrequency();
int GR_DisplaySetColourDepth();
int GR_DisplayGetMouseX();
int GR_DisplayGetMouseY();
void GR_DisplaySetMouse();
void GR_DisplayReset();
void GR_SetDisplayResetPending(bool vsync);
