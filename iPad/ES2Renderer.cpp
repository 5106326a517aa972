/*
 * Drives the GL view one step per call: Render spaces calls with the shared FramePacer, then
 * RenderTheScene runs the step chosen by g_Shell.frameState and presents when the graphics layer
 * asks. The splash image stays in g_Shell from the splash step until the engine start frees it.
 * The splash start time stored there sets how long the engine start holds. Init must come first,
 * and ResizeFromLayer fills the backing size the splash step reads. After an EngineExit the state
 * is idle and engineEnded stops every later presentation.
 */
#include "iPad/ES2Renderer.h"

#include <GLES2/gl2.h>

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/Timing.h"
#include "Runner/Tarnwick.h"
#include "host/HostApp.h"
#include "host/HostInfo.h"
#include "iPad/EAGLView.h"
#include "iPad/RunnerShell.h"
#include "iPad/ShellDialog.h"
#include "iPad/Shell_State.h"


namespace {

// Example: a splash shown at 1,000,000 µs with the engine ready at 1,200,000 µs leaves a hold of
// 1,000,000 + 500,000 − 1,200,000 = 300,000 µs.
constexpr s64 kSplashMinimum = 500000;  // microseconds

// The splash and its hold use the host's clock: the engine's clock starts
// again at zero when the engine starts.
s64 NowMicroseconds()
{
    return (s64)(HostClock_Seconds() * 1e6);
}

void ReleaseSplash()
{
    if (g_Shell.splashImage == nullptr) return;
    FreeSplash(g_Shell.splashImage);
    g_Shell.splashImage = nullptr;
    g_Shell.splashImageSize = 0;
}

// Overwrites the pointer without freeing it, so a held image must be released first; a failed read
// leaves a null image with size 0.
void HoldSplash(const char* name)
{
    int size = 0;
    g_Shell.splashImage = Runner_ReadBundleFile(name, &size);
    g_Shell.splashImageSize = g_Shell.splashImage != nullptr ? size : 0;
}

}  // namespace

void FramePacer::Wait(double period, bool fast, double (*clock)(), void (*sleep)(double))
{
    double now = clock();
    // The first call, and every call with fast set, only records the time, so a later paced call
    // measures from it.
    if (first || fast) {
        first = false;
        previous = now;
        return;
    }
    double deadline = previous + period;
    // Example at 60 per second: previous 10.000, now 10.005, deadline 10.0167; the remaining
    // 0.0117 is past the 0.002 window, so it sleeps 0.0097 s, then re-reads the clock until 0.0167
    // s have passed.
    while (now - previous < period) {
        double remaining = deadline - now;
        if (remaining > kSpinWindow) sleep(remaining - kSpinWindow);
        now = clock();
    }
    previous = now;
}

ES2Renderer* ES2Renderer::Init(const HostGLConfig& config)
{
    // Set before the engine runs, so the splash and download steps are paced at 60 per second
    // until an engine frame returns its own rate.
    g_Shell.targetFrameRate = 60;
    if (!HostGL_Open(config)) return nullptr;
    ES2Renderer* r = new ES2Renderer();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) GR_SetMaxTextureSize(maxSize);
    r->defaultFramebuffer = HostGL_Framebuffer();
    GR_SetDefaultFramebuffer(r->defaultFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return r;
}

ES2Renderer::~ES2Renderer()
{
    HostGL_Close();
}

bool ES2Renderer::ResizeFromLayer()
{
    HostGL_GetSize(&backingWidth, &backingHeight);
    defaultFramebuffer = HostGL_Framebuffer();
    GR_SetDefaultFramebuffer(defaultFramebuffer);
    GR_SetWindowSize(backingWidth, backingHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Platform_Warn("Failed to make complete framebuffer object %x", (unsigned)status);
        return false;
    }
    return true;
}

double ES2Renderer::GetTimeInSeconds()
{
    return HostClock_Seconds();
}

void ES2Renderer::ICadeProcess()
{
    if (m_iCadeStarted) return;
    m_iCadeStarted = true;
    if (g_Shell.mainView != nullptr) g_Shell.mainView->ICadeSupportInit();
}

int ES2Renderer::Render()
{
    // A rate below 1 counts as 1: a target of 0 gives a 1 s period, and 30 gives 0.0333 s.
    double rate = g_Shell.targetFrameRate >= 1 ? (double)g_Shell.targetFrameRate : 1.0;
    g_Shell.framePacer.Wait(1.0 / rate, g_Shell.options.fast, HostClock_Seconds, HostClock_Sleep);
    return RenderTheScene();
}

int ES2Renderer::RenderTheScene()
{
    HostGL_MakeCurrent();
    SetFrameBuffer(defaultFramebuffer);
    GR_SetPresentFlag(true);

    bool engineFrame = false;
    switch (g_Shell.frameState) {
    case kFrameClear: {
        g_Shell.frameState = kFrameSplash;
        GLboolean mask[4];
        // The write mask is saved and restored around the clear, so the full-colour clear leaves
        // the graphics layer's mask as it was.
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        break;
    }
    case kFrameSplash:
        StepSplashAndChoice();
        break;
    case kFrameDownloadStart:
    case kFrameDownloading:
    case kFrameDownloaded:
    case kFrameExpand:
    case kFrameDownloadFailed:
        StepDownload();
        break;
    case kFrameStartEngine:
        StepStartEngine();
        break;
    case kFrameRun: {
        // An engine frame is detected by the counter moving, so a skipped frame, which StepRun
        // also counts, gets the dialog, screenshot and after-frame hooks too.
        long before = engineFrames;
        StepRun();
        engineFrame = engineFrames != before;
        break;
    }
    default:
        break;
    }
    // An error ended the run: nothing more of this frame.
    if (engineEnded) return (int)g_Shell.targetFrameRate;

    if (engineFrame && GR_GetPresentFlag()) ShellDialog_DrawOverFrame();
    if (engineFrame) Shell_EngineFrameDone(engineFrames);
    if (GR_GetPresentFlag()) {
        s64 start = Timing_Time();
        HostGL_Present();
        GR_SetPresentDuration(Timing_Time() - start);
    } else {
        GR_SetPresentDuration(0);
    }
    HostGL_DiscardFrame();
    // Runs after presentation, because it can terminate the application when the game has stopped
    // or the frame limit is reached.
    if (engineFrame) Shell_AfterFrame(engineFrames);
    return (int)g_Shell.targetFrameRate;
}

void ES2Renderer::StepSplashAndChoice()
{
    // A missing packaged game ends the run when the engine cannot load it.
    if (HostInfo_String("VXTargetRunner") == nullptr) {
        g_Shell.frameState = kFrameStartEngine;
    } else {
        g_Shell.gameInBundle = false;
        g_Shell.frameState = kFrameDownloadStart;
    }
    ReleaseSplash();
    static const char* const kFormats[] = {
        "games/splash%s",        "games/splash_retina%s",  "games/splash_ipad%s",        "games/splash_ipad_retina%s",
        "games/splash_iphone5%s", "games/splash_iphone6%s", "games/splash_iphone6plus%s",
    };
    if (g_Shell.deviceClass >= 0 && g_Shell.deviceClass < (int)(sizeof kFormats / sizeof kFormats[0])) {
        // Example: class 2 with a 768 by 1024 backing gives games/splash_ipad_portrait.png; at
        // 1024 by 768 it gives games/splash_ipad.png.
        const char* suffix = backingHeight > backingWidth ? "_portrait.png" : ".png";
        char name[64];
        std::snprintf(name, sizeof name, kFormats[g_Shell.deviceClass], suffix);
        HoldSplash(name);
    }
    if (g_Shell.splashImage == nullptr) HoldSplash("games/splash.png");
    if (g_Shell.splashImage != nullptr) DrawSplash(g_Shell.splashImage, g_Shell.splashImageSize);
    // Taken after drawing and again on each return to this step, so the minimum hold counts from
    // the last splash shown.
    g_Shell.splashStartTime = NowMicroseconds();
}

void ES2Renderer::StepStartEngine()
{
    Platform_Log("InitRunner");
    FreeSplash(g_Shell.splashImage);
    g_Shell.splashImage = nullptr;
    g_Shell.splashImageSize = 0;
    // False means an EngineExit was caught and its status handed to the host; the idle state then
    // does nothing on later calls.
    if (!Shell_RunEngine(Runner_Main)) {
        engineEnded = true;
        g_Shell.frameState = kFrameIdle;
        return;
    }
    Shell_EngineStarted();
    s64 wait = g_Shell.splashStartTime + kSplashMinimum - NowMicroseconds();
    // No hold happens with fast set or while the application is terminating, and a remaining wait
    // under 1 µs is skipped.
    if (wait >= 1 && !g_Shell.options.fast && !HostApp_Terminating()) Timing_Sleep(wait);
    g_Shell.frameState = kFrameRun;
}

void ES2Renderer::StepRun()
{
    ICadeProcess();
    // Cleared so that a frame is presented only when the engine's drawing sets the flag again; a
    // skipped frame presents nothing.
    GR_SetPresentFlag(false);
    // A skipped engine frame still counts as a frame (the frame limit, the
    // input script, the ads' answers).
    if (g_Shell.skipFrameCount >= 1) {
        --g_Shell.skipFrameCount;
        ++engineFrames;
        return;
    }
    // The capture-free lambda converts to the plain function pointer Shell_RunEngine takes; the
    // rate Runner_Frame returns paces the next Render.
    if (!Shell_RunEngine([] { g_Shell.targetFrameRate = Runner_Frame(); })) {
        engineEnded = true;
        g_Shell.frameState = kFrameIdle;
        return;
    }
    ++engineFrames;
}
