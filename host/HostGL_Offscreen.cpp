// Offscreen GL host: an OpenGL ES 2 context on Mesa's surfaceless EGL
// platform, drawing into a framebuffer object (RGBA8 colour, packed 24-bit
// depth and 8-bit stencil made when first needed) of the requested size.
// Needs no display and no GPU; without one Mesa renders in software.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

#include "host/HostGL_Backend.h"
#include "host/HostLog.h"
#include "host/HostServices.h"

namespace {

// Initialised once and kept for the process: terminating it would unload the
// driver, and opening again would load it again.
EGLDisplay s_display = EGL_NO_DISPLAY;
bool s_noConfigContext = false;

EGLContext s_context = EGL_NO_CONTEXT;
GLuint s_framebuffer = 0;
GLuint s_colour = 0;
GLuint s_depthStencil = 0;
// What the depth and stencil buffers hold while they are not made: depth 0
// and stencil 0, as the driver makes them, or depth 1 and stencil 0 after a
// clear of the whole framebuffer to those.
bool s_depthCleared = false;
int s_width = 0;
int s_height = 0;

void Log(const char* format, unsigned value)
{
    char line[160];
    std::snprintf(line, sizeof line, format, value);
    HostLog_WriteAt(ConsoleLevel::Error, line);
}

bool HasWord(const char* list, const char* word)
{
    if (list == nullptr) return false;
    size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
    return false;
}

bool InitDisplay()
{
    if (s_display != EGL_NO_DISPLAY) return true;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        HostLog_WriteAt(ConsoleLevel::Error,
                        "HostGL: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return false;
    }
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay == nullptr) {
        HostLog_WriteAt(ConsoleLevel::Error, "HostGL: eglGetPlatformDisplayEXT is missing");
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        Log("HostGL: eglInitialize failed: 0x%04X", (unsigned)eglGetError());
        return false;
    }
    s_noConfigContext = HasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
    s_display = display;
    return true;
}

void DeleteFramebuffer()
{
    if (s_framebuffer != 0) glDeleteFramebuffers(1, &s_framebuffer);
    if (s_colour != 0) glDeleteRenderbuffers(1, &s_colour);
    if (s_depthStencil != 0) glDeleteRenderbuffers(1, &s_depthStencil);
    s_framebuffer = s_colour = s_depthStencil = 0;
    s_depthCleared = false;
}

bool CreateFramebuffer(int width, int height)
{
    glGenFramebuffers(1, &s_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s_framebuffer);
    glGenRenderbuffers(1, &s_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, s_colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log("Failed to make complete framebuffer object %x", (unsigned)status);
        return false;
    }
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

void Close()
{
    if (s_context == EGL_NO_CONTEXT) return;
    eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context);
    DeleteFramebuffer();
    eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s_display, s_context);
    s_context = EGL_NO_CONTEXT;
    s_width = s_height = 0;
}

bool Open(const HostGLConfig& config)
{
    if (!InitDisplay()) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        Log("HostGL: eglBindAPI failed: 0x%04X", (unsigned)eglGetError());
        return false;
    }
    EGLConfig eglConfig = EGL_NO_CONFIG_KHR;
    if (!s_noConfigContext) {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(s_display, attributes, &eglConfig, 1, &count) || count < 1) {
            HostLog_WriteAt(ConsoleLevel::Error, "HostGL: no EGL configuration for OpenGL ES 2");
            return false;
        }
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    s_context = eglCreateContext(s_display, eglConfig, EGL_NO_CONTEXT, contextAttributes);
    if (s_context == EGL_NO_CONTEXT) {
        Log("HostGL: eglCreateContext failed: 0x%04X", (unsigned)eglGetError());
        return false;
    }
    if (!eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context)) {
        Log("HostGL: eglMakeCurrent failed: 0x%04X", (unsigned)eglGetError());
        eglDestroyContext(s_display, s_context);
        s_context = EGL_NO_CONTEXT;
        return false;
    }
    if (!CreateFramebuffer(config.width, config.height)) {
        Close();
        return false;
    }
    s_width = config.width;
    s_height = config.height;
    return true;
}

// What a clear of depth and stencil writes: the write masks and the clear
// values.
struct DepthStencilClear {
    GLboolean depthMask = GL_FALSE;
    GLint stencilMask = 0;
    GLfloat depth = 0.0f;
    GLint stencil = 0;
};

DepthStencilClear ClearState()
{
    DepthStencilClear c;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &c.depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &c.stencilMask);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &c.depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &c.stencil);
    return c;
}

// The depth and stencil buffers are wanted now: when the framebuffer is bound
// without them.
bool Wanted()
{
    if (s_context == EGL_NO_CONTEXT || s_framebuffer == 0 || s_depthStencil != 0) return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return (GLuint)bound == s_framebuffer;
}

void NeedDepthStencil()
{
    if (!Wanted()) return;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    glGenRenderbuffers(1, &s_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, s_depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, s_width, s_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, (GLuint)renderbuffer);

    // Filled with what they would hold had they been made with the
    // framebuffer, whatever the masks, the scissor box and the clear values.
    const DepthStencilClear kept = ClearState();
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearDepthf(s_depthCleared ? 1.0f : 0.0f);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearDepthf(kept.depth);
    glClearStencil(kept.stencil);
    glDepthMask(kept.depthMask);
    glStencilMask((GLuint)kept.stencilMask);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// A clear of depth and stencil to depth 1 and stencil 0 over the whole
// framebuffer with every bit writable is remembered; any other clear of either
// needs the buffers first.
void ClearingDepthStencil(unsigned mask)
{
    if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) == 0 || !Wanted()) return;
    bool whole = (mask & GL_DEPTH_BUFFER_BIT) != 0 && (mask & GL_STENCIL_BUFFER_BIT) != 0;
    if (whole && glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        whole = box[0] <= 0 && box[1] <= 0 && box[0] + box[2] >= s_width && box[1] + box[3] >= s_height;
    }
    if (whole) {
        const DepthStencilClear c = ClearState();
        whole = c.depthMask == GL_TRUE && (c.stencilMask & 0xFF) == 0xFF && c.depth == 1.0f && (c.stencil & 0xFF) == 0;
    }
    if (whole) s_depthCleared = true;
    else NeedDepthStencil();
}

bool MakeCurrent()
{
    return s_context != EGL_NO_CONTEXT && eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context);
}

unsigned Framebuffer()
{
    return s_framebuffer;
}

void GetSize(int* width, int* height)
{
    *width = s_width;
    *height = s_height;
}

void Present()
{
    glFinish();
}

bool Resize(int width, int height)
{
    if (s_context == EGL_NO_CONTEXT) return false;
    if (width == s_width && height == s_height) return true;
    DeleteFramebuffer();
    if (!CreateFramebuffer(width, height)) {
        DeleteFramebuffer();
        if (!CreateFramebuffer(s_width, s_height)) s_width = s_height = 0;
        return false;
    }
    s_width = width;
    s_height = height;
    return true;
}

// The services file's device scale (drawable pixels per point).
float ContentScale()
{
    const auto& scale = g_HostServices.device.scale;
    return scale ? (float)*scale : 1.0f;
}

// The offscreen frame is kept until it is drawn over.
void Discard() {}
void SetTitle(const char*) {}

}  // namespace

const HostGLBackend g_HostGLOffscreen = {Open,     Close,    MakeCurrent,      Framebuffer,
                                         GetSize,  Present,  Resize,           ContentScale,
                                         Discard,  SetTitle, NeedDepthStencil, ClearingDepthStencil};
