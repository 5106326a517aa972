/*
 * Owns the OpenGL device record g_GraphicsDevice and the capability record g_GLCaps, and drives
 * the display from start to each frame. DisplayM_Start clamps the backbuffer to the window and
 * runs DisplayM_Init, which sets fixed GL state, probes capabilities, reads option bits and
 * rebuilds textures and shaders; it then resets matrices and render states, clears, sets viewport
 * and view, and initialises debug timing. A frame runs GR_D3D_Start_Frame → DisplayM_FrameBegin,
 * then GR_D3D_Finish_Frame → DisplayM_FrameEnd and an optional timed present, whose duration feeds
 * the next overlay's frame rate. The size setters keep window, backbuffer, game size and GL
 * viewport in step.
 */
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"

#include <iterator>

#include "Support/Support_DSMap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/Profile.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/BuiltInShaders.h"
#include "Graphics_API/CommonOpenGL/GLCheck.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/Timing.h"

namespace {
GRViewHooks g_viewHooks;
}  // namespace

void GR_SetViewHooks(const GRViewHooks& hooks)
{
    g_viewHooks = hooks;
}

const GRViewHooks& GR_ViewHooks()
{
    return g_viewHooks;
}

// Positional values, so their order must follow GraphicsDeviceState's field order.
GraphicsDeviceState g_GraphicsDevice = {
    false, 640, 480, 1024, 768, {0, 0, 0, 0}, {0, 0, 0, 0}, -1, false, false, 0, 0, false, false, false, 1, 640, 480, false, 0,
};
// Positional as well. These defaults remain wherever the capability probe gets no positive answer.
GLCapabilities g_GLCaps = {1, 0, true, false, false, false, false, 2048, "0", 4, {}, {}};

namespace {

// True when the space-separated extension list holds the name as a whole word.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

const char* GLString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s != nullptr ? (const char*)s : nullptr;
}

}  // namespace

// Leaves major and minor untouched when neither pattern occurs. Example: "OpenGL ES 3.2 …" reads 3
// after the prefix and gives 2.0. "OpenGL ES-CM 1.1" has no space after "ES", so only the first
// test matches it and gives 1.1.
void GR_ParseGLVersion(const char* version, int* major, int* minor)
{
    if (version == nullptr) return;
    if (std::strstr(version, "OpenGL ES-CM 1.1") != nullptr) {
        *major = 1;
        *minor = 1;
    }
    // Any "OpenGL ES N.M" with N >= 2 serves the ES 2.0 path.
    const char* p = std::strstr(version, "OpenGL ES ");
    if (p != nullptr) {
        p += 10;
        if (*p >= '0' && *p <= '9') {
            long n = std::strtol(p, nullptr, 10);
            if (n >= 2) {
                *major = 2;
                *minor = 0;
            }
        }
    }
}

// Without an initialised device, no GL call is made: the five strings are added empty and the
// texture size as 1024. The size entry passes a null string with the number.
CDS_Map* GR_GetGLInfo(CDS_Map* map)
{
    if (map == nullptr) return map;
    const GLenum names[] = {GL_VERSION, GL_VENDOR, GL_RENDERER, GL_EXTENSIONS, GL_SHADING_LANGUAGE_VERSION};
    const char* keys[] = {"GL_VERSION", "GL_VENDOR", "GL_RENDERER", "GL_EXTENSIONS", "GL_SHADING_LANGUAGE_VERSION"};
    bool context = g_GraphicsDevice.initialised;
    for (size_t i = 0; i < std::size(names); ++i) {
        const char* text = context ? GLString(names[i]) : nullptr;
        map->AddCValue(keys[i], text != nullptr ? text : "", 0);
    }
    GLint maxSize = 0;
    if (context) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    map->AddCValue("GL_MAX_TEXTURE_SIZE", nullptr, maxSize > 0 ? maxSize : 1024);
    return map;
}

// Needs a current context. Maximum texture size and subpixel bits keep their previous values
// unless the query returns a positive number. VBOs need ES 2 or version ≥ 1.1; with the defaults
// 1.0 and an unrecognised string, they stay off.
void DisplayM_QueryCapabilities()
{
    GLCapabilities& caps = g_GLCaps;
    const char* version = GLString(GL_VERSION);
    DebugConsole->Output("OpenGL: version string %s\n", version != nullptr ? version : "");
    const char* vendor = GLString(GL_VENDOR);
    DebugConsole->Output("OpenGL: vendor string %s\n", vendor != nullptr ? vendor : "");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GL_CHECK("GL_MAX_TEXTURE_SIZE");
    if (maxSize > 0) caps.maxTextureSize = maxSize;
    GLint subpixelBits = 0;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    GL_CHECK("GL_SUBPIXEL_BITS");
    if (subpixelBits > 0) caps.subpixelBits = subpixelBits;

    const char* glsl = GLString(GL_SHADING_LANGUAGE_VERSION);
    if (glsl != nullptr) {
        std::snprintf(caps.glslVersion, sizeof caps.glslVersion, "%s", glsl);
    } else {
        WarningConsole->Output("Error finding GLSL version, using 0\n");
        std::snprintf(caps.glslVersion, sizeof caps.glslVersion, "0");
    }
    DebugConsole->Output("OpenGL GLSL: version string %s\n", caps.glslVersion);

    GR_ParseGLVersion(version, &caps.versionMajor, &caps.versionMinor);
    bool es2 = caps.versionMajor >= 2;
    bool atLeast11 = caps.versionMajor > 1 || (caps.versionMajor == 1 && caps.versionMinor >= 1);
    caps.vbo = es2 || atLeast11;
    if (caps.vbo) DebugConsole->Output("OpenGL: VBOs supported\n");
    caps.npot = es2;
    if (caps.npot) DebugConsole->Output("OpenGL: Non-power-of-two textures supported\n");

    const char* extensions = GLString(GL_EXTENSIONS);
    caps.depth24 = HasExtension(extensions, "GL_OES_depth24");
    if (caps.depth24) DebugConsole->Output("OpenGL: 24bit depth supported\n");
    caps.packedDepthStencil = HasExtension(extensions, "GL_OES_packed_depth_stencil");
    if (caps.packedDepthStencil) DebugConsole->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    // Any ES 2 context counts as having separate 8-bit stencil, with or without the extension.
    caps.stencil8 = HasExtension(extensions, "GL_OES_stencil8") || es2;
    if (caps.stencil8) DebugConsole->Output("OpenGL: seperate 8bit stencil supported\n");
}

int DisplayM_Init(void*, int, int, u32 windowFlags)
{
    // Set before the GL calls, so GR_GetGLInfo and the viewport setters treat the context as
    // usable from here on.
    g_GraphicsDevice.initialised = true;
    glDepthRangef(0.0f, 1.0f);
    GL_CHECK("glDepthRangef");
    glEnable(GL_SCISSOR_TEST);
    GL_CHECK("glEnable(GL_SCISSOR_TEST)");
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    GL_CHECK("glDisable");
    glDepthFunc(GL_LEQUAL);
    GL_CHECK("glDepthFunc");
    DisplayM_QueryCapabilities();
    DisplayM_ProbeFillSides();
    // windowFlags bit 8 selects the interpolation option and bit 16 the application-surface
    // option.
    g_GraphicsDevice.interpolationOption = (windowFlags & 8) != 0;
    g_GraphicsDevice.appSurfaceOption = (windowFlags & 16) != 0;
    g_GraphicsDevice.drawStats = std::getenv("TW_DRAW_STATS") != nullptr;
    // Runs after the capabilities are known, so rebuilt textures and shader programs see the
    // current limits.
    FreeTextureResources();
    Shader_RestorePrograms();
    // Always 1, so DisplayM_Start always returns true.
    return 1;
}

bool DisplayM_Start(void* window, int width, int height, u32 windowFlags)
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    // Each dimension is the smaller of the request and the window. Example: window 1024x768 and
    // request 1280x720 give a 1024x720 backbuffer.
    d.backbufferWidth = width < d.windowWidth ? width : d.windowWidth;
    d.backbufferHeight = height < d.windowHeight ? height : d.windowHeight;
    int result = DisplayM_Init(window, d.backbufferWidth, d.backbufferHeight, windowFlags);
    float identity[16];
    Matrix_Identity(identity);
    GR_Matrix_Set(MK_World, identity);
    g_RenderStates.Init();
    GR_ResetRenderStates();
    GR_D3D_Clear(0, 0, 7, 1.0f);
    Graphics::Flush();
    // The viewport and view cover the whole window, even when the backbuffer is smaller.
    GR_SetGLViewport(0, 0, d.windowWidth, d.windowHeight);
    GR_SetView(0.0f, 0.0f, (float)d.windowWidth, (float)d.windowHeight, 0.0f);
    // Last, so the debug font texture is created after DisplayM_Init freed texture resources.
    GR_Debug_Init();
    return result != 0;
}

void DisplayM_Reset()
{
    GR_D3D_Clear(0, 0, 7, 1.0f);
    GR_ResetRenderStates();
}

// Empty hooks.
void GR_D3D_DisplayResetPending() {}
void DisplayM_InitHook() {}
void DisplayM_EmptyHook() {}

// ---- Sizes and viewport ----

void GR_SetWindowSize(int width, int height)
{
    g_GraphicsDevice.windowWidth = width;
    g_GraphicsDevice.windowHeight = height;
}

int GR_Window_GetWidth() { return g_GraphicsDevice.windowWidth; }
int GR_Window_GetHeight() { return g_GraphicsDevice.windowHeight; }
void GR_SetPresentFlag(bool present) { g_GraphicsDevice.present = present; }
bool GR_GetPresentFlag() { return g_GraphicsDevice.present; }
void GR_SetPresentDuration(s64 microseconds) { g_GraphicsDevice.presentDuration = microseconds; }

void GR_SetBackBufferSize(int width, int height)
{
    // Sizes of 0 or less are ignored. The window is resized first, so the clamp in
    // GR_SetBackbufferSize uses the new window. The game size then follows the same request.
    if (width < 1 || height < 1) return;
    GR_SetWindowSize(width, height);
    if (g_viewHooks.requestSize != nullptr) g_viewHooks.requestSize(width, height);
    GR_SetBackbufferSize(width, height);
    GR_SetGameSize(width, height);
}

void GR_SetGameSize(int width, int height)
{
    g_GraphicsDevice.gameWidth = width;
    g_GraphicsDevice.gameHeight = height;
}

namespace {
GRRoomSizeQuery s_roomSizeQuery = nullptr;
}  // namespace

void GR_SetRoomSizeQuery(GRRoomSizeQuery query)
{
    s_roomSizeQuery = query;
}

// Returns false when no query is set; the outputs are then untouched.
bool GR_GetRoomSize(int* width, int* height)
{
    return s_roomSizeQuery != nullptr && s_roomSizeQuery(width, height);
}

void GR_SetBackbufferSize(int width, int height)
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    // The backbuffer never exceeds the window. An unchanged size returns early and leaves the view
    // alone.
    if (width > d.windowWidth) width = d.windowWidth;
    if (height > d.windowHeight) height = d.windowHeight;
    if (width == d.backbufferWidth && height == d.backbufferHeight) return;
    d.backbufferWidth = width;
    d.backbufferHeight = height;
    // Before initialisation only the stored size and the view change; the GL viewport is set later
    // by DisplayM_Start.
    if (d.initialised) {
        Graphics::Flush();
        GR_SetGLViewport(0, 0, width, height);
    }
    GR_SetView(0.0f, 0.0f, (float)width, (float)height, 0.0f);
}

void GR_GetBackbufferSize(int* width, int* height)
{
    *width = g_GraphicsDevice.backbufferWidth;
    *height = g_GraphicsDevice.backbufferHeight;
}

// Ignored before initialisation. The flush makes queued vertices draw with the old viewport. Both
// the recorded viewport and the GL viewport are updated.
void GR_SetViewport(int x, int y, int width, int height)
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    if (!d.initialised) return;
    Graphics::Flush();
    d.viewport[0] = x;
    d.viewport[1] = y;
    d.viewport[2] = width;
    d.viewport[3] = height;
    GR_SetGLViewport(x, y, width, height);
}

void GR_SetGLViewport(int x, int y, int width, int height)
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    d.glViewport[0] = x;
    d.glViewport[1] = y;
    d.glViewport[2] = width;
    d.glViewport[3] = height;
    // With g_RenderTargetFlip == 1, y counts from the top. Example: window height 768, y 0, height
    // 100 → GL y 668. The scissor box is set to the same rectangle, so drawing is clipped to it.
    int glY = g_RenderTargetFlip == 1 ? d.windowHeight - (y + height) : y;
    glEnable(GL_SCISSOR_TEST);
    glViewport(x, glY, width, height);
    glScissor(x, glY, width, height);
}

bool GR_ShadersSupported()
{
    return g_GraphicsDevice.programmable == 1;
}

// ---- Frame ----

void DisplayM_FrameBegin()
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    if (d.inFrame || !d.initialised) return;
    d.inFrame = true;
    GR_Timing_BeginFrame();
    GR_Timing_Mark(0xFF4040FFu, "glFlush");
    GR_Timing_EndMarker();
    d.present = false;
    d.frameStartDraws = g_VertexBatch.glDraws;
    BindBlankTexture();
}

void DisplayM_FrameEnd()
{
    GraphicsDeviceState& d = g_GraphicsDevice;
    if (!d.inFrame) return;
    // The overlay runs before the flush, so it lands in this frame. It also closes the frame's
    // timing.
    GR_Debug_DrawOverlay();
    if (d.initialised) {
        Graphics::Flush();
        VertexBatch_Reset();
        glActiveTexture(GL_TEXTURE0);
        Texture_ResetActiveStage();
        // inFrame is cleared only when initialised, so DisplayM_FrameBegin stays blocked
        // otherwise.
        d.inFrame = false;
        if (d.drawStats)
            DebugConsole->Output("GL draws this frame: %lld\n", (long long)(g_VertexBatch.glDraws - d.frameStartDraws));
    }
}

int DisplayM_SetPresent()
{
    // Only sets the flag; nothing else happens here.
    g_GraphicsDevice.present = true;
    return 1;
}

int GR_D3D_Start_Frame()
{
    if (!g_GraphicsDevice.initialised) return 0;
    ProfileZone zone(eZone_StartFrame);
    DisplayM_FrameBegin();
    return 1;
}

int GR_D3D_Finish_Frame(bool present)
{
    if (!g_GraphicsDevice.initialised) return 0;
    ProfileZone zone(eZone_EndFrame);
    DisplayM_FrameEnd();
    if (present) {
        s64 start = Timing_Time();
        DisplayM_SetPresent();
        // Measured after the frame ends; the next GR_Debug_DrawOverlay adds it to that frame's
        // time.
        g_GraphicsDevice.presentTime = Timing_Time() - start;
    }
    return 1;
}

// ---- Display queries ----

int GR_GetDisplayWidth() { return g_GraphicsDevice.windowWidth; }
int GR_GetDisplayHeight() { return g_GraphicsDevice.windowHeight; }
// Fixed answers: 60 Hz and 32 bits whatever the display.
int GR_GetDisplayFrequency() { return 60; }
int GR_GetDisplayColourDepth() { return 32; }
int GR_DisplayTestAll() { return 1; }
int GR_DisplaySetAll() { return 1; }
int GR_DisplaySetSize() { return 1; }
int GR_DisplaySetFrequency() { return 1; }
int GR_DisplaySetColourDepth() { return 1; }
int GR_DisplayGetMouseX() { return 0; }
int GR_DisplayGetMouseY() { return 0; }
void GR_DisplaySetMouse() {}
void GR_DisplayReset() {}
// Only stores the vsync value; no reset is triggered here.
void GR_SetDisplayResetPending(bool vsync) { g_GraphicsDevice.vsync = vsync; }
