// The GL view: it owns the renderer (ES2Renderer.h) and the frame timer that
// drives the whole runner, and turns the host's touches into the engine's
// raw input (IO/IO_Main.h): per-device down words and mouse positions at
// once, and one touch record per live touch at the start of every frame.
//
// Touch table: 64 slots {flags, x, y (points), touch}; the touch flags of
// IO/IO_Main.h: live, down and new when the touch goes down, new cleared
// once it has been reported in a frame. Ten device entries (index = device number,
// 0 the mouse of the engine) refer to slots; a touch beyond the tenth keeps
// its slot without a device (its records carry device -1). Ends are found by
// polling each touch's phase once per frame. Positions in pixels: the point
// coordinate truncated to an integer, times g_Shell.contentScale, truncated.
//
// The arcade controller's reader reports its button bits to the view, which
// hands them to the engine's arcade gamepad.
//
// On the desktop the view also hears the window's keyboard, wheel, right and
// middle buttons and the pointer (host/HostInput.h): keys and typed text go
// to the input state's desktop keyboard, the right and middle buttons are
// bits 1 and 2 of device 0's button word, and the pointer moves device 0
// while no touch holds it.
#pragma once

#include "Base/Types.h"
#include "IO/IO_Main.h"
#include "host/HostGL.h"
#include "host/HostGamepad.h"
#include "host/HostInput.h"
#include "host/HostTouch.h"

class ES2Renderer;

constexpr int kTouchSlots = 64;

struct TouchSlot {
    u32 flags;
    double x;  // last location in the view, points
    double y;
    HostTouch* touch;  // retained while the slot is in use; null: free
};

class EAGLView : public IHostTouchResponder, public IHostInputResponder, public IHostArcadeDelegate {
public:
    // Makes the view with its renderer and GL view (config: the window or
    // the offscreen framebuffer); null when no renderer can be made.
    static EAGLView* InitWithCoder(const HostGLConfig& config);
    ~EAGLView() override;

    // The repeating frame timer of 1/120 s (0 with the shell's --fast);
    // starting a running timer or stopping a stopped one does nothing.
    void StartAnimation();
    void StopAnimation();
    bool IsAnimating() const { return m_animating; }
    // Values below 1 are ignored; a change restarts a running timer. The
    // timer's period stays 1/120 s.
    int AnimationFrameInterval() const { return m_animationFrameInterval; }
    void SetAnimationFrameInterval(int interval);

    // One frame: touch processing, then the renderer (pacing and one step of
    // the frame state machine).
    void DrawView();
    // The renderer takes the view's size, then a whole frame runs.
    void LayoutSubviews();

    // Touch intake (the host's responder).
    void TouchesBegan(HostTouch* const* touches, int count) override;
    void TouchesMoved(HostTouch* const* touches, int count) override;
    void TouchesEnded(HostTouch* const* touches, int count) override;
    void TouchesCancelled(HostTouch* const* touches, int count) override;
    // The desktop's keyboard, buttons, wheel and pointer.
    void KeyChanged(int key, bool down) override;
    void TextTyped(const char* utf8) override;
    void MouseButtonChanged(int button, bool down) override;
    void WheelMoved(int steps) override;
    void PointerMoved(double x, double y) override;
    void KeyboardLost() override;
    // Stores the device's mouse position (device 0's also as the main one).
    void UpdateMousePos(int device, int x, int y);
    // Writes one touch record per live touch and frees the ended ones.
    void ProcessTouchFrame();

    // Makes the view the delegate of the arcade controller's reader (sent
    // once by the renderer, on the first running frame).
    void ICadeSupportInit();
    // The reader's button bits: the arcade gamepad's buttons and axes.
    void ArcadeButtonDown(int bit) override;
    void ArcadeButtonUp(int bit) override;

    ES2Renderer* renderer = nullptr;

private:
    EAGLView() = default;
    static void TimerFired(void* view);

    bool m_animating = false;
    int m_animationFrameInterval = 1;
    int m_animationTimer = 0;
};

// The main view, the content scale, the device class, the touch table and
// the active-device list are fields of g_Shell (iPad/Shell_State.h).

// The texture scale the device class gives: 2 (pages halved) on class 0.
// The view sets it at start-up, before the options are read.
void EAGLView_SetDeviceTextureScale(int deviceClass);
