// Windowed GL host: an SDL2 window with an OpenGL ES 2 context, drawing into
// the window's framebuffer. SDL2 is opened at the first window; its video
// subsystem and GL library stay loaded from then to the end of the process.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>

#include "host/HostGL_Backend.h"
#include "host/HostLog.h"
#include "host/HostSDL.h"

namespace {

// Set only after both the video subsystem and the GL library have loaded, so a failed InitVideo is
// tried again in full by the next Open. Nothing in this file clears it, which is why both stay
// loaded once the first window opens.
bool s_videoReady = false;
SDL_Window* s_window = nullptr;
SDL_GLContext s_context = nullptr;
// The framebuffer name that was bound just after the context became current in Open. Close resets
// it to 0.
GLuint s_framebuffer = 0;

void LogSDL(const char* what)
{
    char line[512];
    // snprintf truncates a long SDL error to 511 characters and always terminates the buffer, so
    // the log line is never overrun.
    std::snprintf(line, sizeof line, "HostGL: %s failed: %s", what, HostSDL().SDL_GetError());
    HostLog_WriteAt(ConsoleLevel::Warning, line);
}

bool InitVideo()
{
    if (s_videoReady) return true;
    if (!HostSDL_Load()) return false;
    if (HostSDL().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogSDL("SDL_InitSubSystem(SDL_INIT_VIDEO)");
        return false;
    }
    // If the GL library fails to load, the video subsystem is quit again. A later Open then starts
    // over from SDL_InitSubSystem.
    if (HostSDL().SDL_GL_LoadLibrary(nullptr) != 0) {
        LogSDL("SDL_GL_LoadLibrary");
        HostSDL().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    s_videoReady = true;
    return true;
}

// Zeroes the outputs first, so callers get 0 by 0 when no window is open. The drawable size is in
// pixels, and under SDL_WINDOW_ALLOW_HIGHDPI it can be larger than the window size in points.
void GetSize(int* width, int* height)
{
    *width = *height = 0;
    if (s_window != nullptr) HostSDL().SDL_GL_GetDrawableSize(s_window, width, height);
}

void Close()
{
    if (s_context != nullptr) {
        // Releases the context from the window before deleting it, and deletes the context before
        // the window it was created on.
        HostSDL().SDL_GL_MakeCurrent(s_window, nullptr);
        HostSDL().SDL_GL_DeleteContext(s_context);
        s_context = nullptr;
    }
    if (s_window != nullptr) {
        HostSDL().SDL_DestroyWindow(s_window);
        s_window = nullptr;
    }
    s_framebuffer = 0;
}

bool Open(const HostGLConfig& config)
{
    if (!InitVideo()) return false;
    const HostSdlApi& sdl = HostSDL();
    // Resets any attributes left over from an earlier Open, because SDL applies the GL attributes
    // when the window and context are created, not afterwards.
    sdl.SDL_GL_ResetAttributes();
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl.SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl.SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl.SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl.SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    s_window = sdl.SDL_CreateWindow(config.title != nullptr ? config.title : "Tarnwick", SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, config.width, config.height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (s_window == nullptr) {
        LogSDL("SDL_CreateWindow");
        return false;
    }
    s_context = sdl.SDL_GL_CreateContext(s_window);
    // Close also destroys the window created above, so a failed Open leaves the window, the
    // context and the framebuffer name all cleared.
    if (s_context == nullptr || sdl.SDL_GL_MakeCurrent(s_window, s_context) != 0) {
        LogSDL("creating the OpenGL ES 2 context");
        Close();
        return false;
    }
    // The renderer paces frames itself.
    sdl.SDL_GL_SetSwapInterval(0);
    // Reads the binding that the new context actually has, rather than assuming 0, and hands it
    // out through Framebuffer.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    s_framebuffer = (GLuint)framebuffer;
    int width, height;
    // The viewport and scissor start out covering the whole drawable, in pixels.
    GetSize(&width, &height);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

bool MakeCurrent()
{
    // Returns false when no context exists, and also when SDL reports a nonzero result from
    // MakeCurrent.
    return s_context != nullptr && HostSDL().SDL_GL_MakeCurrent(s_window, s_context) == 0;
}

unsigned Framebuffer()
{
    return s_framebuffer;
}

void Present()
{
    if (s_window != nullptr) HostSDL().SDL_GL_SwapWindow(s_window);
}

// The viewport and scissor follow the drawable size actually obtained. The result only reports
// whether the window's size in points matches the request: if 800 by 600 is requested but the
// window ends up 800 by 560, the result is false while the viewport still covers the real
// drawable.
bool Resize(int width, int height)
{
    if (s_window == nullptr) return false;
    HostSDL().SDL_SetWindowSize(s_window, width, height);
    int w = 0, h = 0;
    GetSize(&w, &h);
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    int pw = 0, ph = 0;
    HostSDL().SDL_GetWindowSize(s_window, &pw, &ph);
    return pw == width && ph == height;
}

// Pixels per point, measured across the width. For example, a window 800 points wide with a
// 1600-pixel drawable gives 2.0. h only receives the unused heights. Any zero width gives 1.0.
float ContentScale()
{
    if (s_window == nullptr) return 1.0f;
    int points = 0, pixels = 0, h = 0;
    HostSDL().SDL_GetWindowSize(s_window, &points, &h);
    HostSDL().SDL_GL_GetDrawableSize(s_window, &pixels, &h);
    return points > 0 && pixels > 0 ? (float)pixels / (float)points : 1.0f;
}

// glDiscardFramebufferEXT when GL has it.
void Discard()
{
    using DiscardFn = void (*)(GLenum, GLsizei, const GLenum*);
    // The lookup runs once per process. looked is set before the lookup, so a missing extension is
    // not queried again on later calls.
    static DiscardFn discard = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        if (HostSDL().SDL_GL_ExtensionSupported("GL_EXT_discard_framebuffer"))
            discard = (DiscardFn)HostSDL().SDL_GL_GetProcAddress("glDiscardFramebufferEXT");
    }
    if (discard == nullptr) return;
    // These are the extension's attachment names for the default framebuffer. All three are
    // discarded from whatever is bound to GL_FRAMEBUFFER.
    const GLenum attachments[] = {GL_COLOR_EXT, GL_DEPTH_EXT, GL_STENCIL_EXT};
    discard(GL_FRAMEBUFFER, 3, attachments);
}

void SetTitle(const char* title)
{
    if (s_window != nullptr) HostSDL().SDL_SetWindowTitle(s_window, title);
}

// The window's framebuffer has its own depth and stencil buffers.
void NeedDepthStencil() {}
// Both entries are no-ops because the window already supplies its own depth and stencil buffers.
void ClearingDepthStencil(unsigned) {}

}  // namespace

// Aggregate initialization is positional, so these entries must keep the same order as the fields
// of HostGLBackend.
const HostGLBackend g_HostGLWindowed = {Open,     Close,    MakeCurrent,      Framebuffer,
                                        GetSize,  Present,  Resize,           ContentScale,
                                        Discard,  SetTitle, NeedDepthStencil, ClearingDepthStencil};
