/*
 * Runs the runner from a repeating host timer whose callback calls DrawView: on a running frame
 * the arcade reader and the shell's pre-frame hook come first, then the touch table becomes touch
 * records and the renderer draws. A touch that begins takes the first free slot of
 * g_Shell.touchSlots and, if one is empty, the lowest device entry, whose button word and position
 * are set at once. Moves update only touches that hold a device, and ends are noticed only when
 * ProcessTouchFrame polls each slot's phase. Right and middle buttons live in
 * g_Shell.mouseOtherButtons so a finger on device 0 can merge with them.
 */
#include "iPad/EAGLView.h"
#include "Platform/iPad/Platform_Service.h"

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "IO/Gamepad_Class.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostApp.h"
#include "host/HostInfo.h"
#include "host/HostOrientation.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_Platform.h"


namespace {

constexpr double kTimerInterval = 0.008333333333333333;  // 1/120 s

inline s32 ToPixels(double points)
{
    // Truncates the points first, then multiplies and truncates again: 10.7 points at scale 2
    // gives 10 * 2 = 20, not 21.
    return (s32)((float)(s32)points * g_Shell.contentScale);
}

// -1 for a touch that got a slot but found no free device entry.
int DeviceOf(const TouchSlot* slot)
{
    for (int d = 0; d < kTouchDevices; ++d)
        if (g_Shell.activeDevices[d] == slot) return d;
    return -1;
}

// Releases every retained touch and clears all slots and device entries, so no retained touch
// outlives the view or leaks into a new one.
void EmptyTouchTable()
{
    for (TouchSlot& s : g_Shell.touchSlots) {
        if (s.touch != nullptr) HostTouch_Release(s.touch);
        s = TouchSlot{};
    }
    for (TouchSlot*& d : g_Shell.activeDevices) d = nullptr;
}

}  // namespace

void EAGLView_SetDeviceTextureScale(int deviceClass)
{
    // Only class 0 sets a scale; any other class leaves the current texture scale unchanged.
    if (deviceClass == 0) GR_Texture_SetScale(2);
}

EAGLView* EAGLView::InitWithCoder(const HostGLConfig& config)
{
    Platform_Log("%s", HostInfo_String("CFBundleIdentifier") != nullptr ? HostInfo_String("CFBundleIdentifier") : "");
    ES2Renderer* renderer = ES2Renderer::Init(config);
    if (renderer == nullptr) return nullptr;
    EAGLView* view = new EAGLView();
    view->renderer = renderer;
    float scale = HostGL_ContentScale();
    // A scale of exactly 1 leaves g_Shell.contentScale untouched instead of writing it.
    if (scale != 1.0f) g_Shell.contentScale = scale;
    int width, height;
    HostGL_GetSize(&width, &height);
    Platform_Log("Screen size is %f,%f", (double)width, (double)height);
    g_Shell.deviceClass = Device_GetModelClass();
    EAGLView_SetDeviceTextureScale(g_Shell.deviceClass);
    EmptyTouchTable();
    g_Shell.mouseOtherButtons = 0;
    // The responders are installed only after the table is emptied, so the first touch finds every
    // slot free.
    HostTouch_SetResponder(view);
    HostInput_SetResponder(view);
    return view;
}

EAGLView::~EAGLView()
{
    StopAnimation();
    // Each host registration is cleared only while it still points at this view, so one made by
    // another view is kept.
    if (HostTouch_Responder() == this) HostTouch_SetResponder(nullptr);
    if (HostInput_Responder() == this) HostInput_SetResponder(nullptr);
    if (HostArcade_Delegate() == this) HostArcade_SetDelegate(nullptr);
    EmptyTouchTable();
    delete renderer;
}

void EAGLView::TimerFired(void* view)
{
    static_cast<EAGLView*>(view)->DrawView();
}

void EAGLView::StartAnimation()
{
    if (m_animating) return;
    // The period does not depend on m_animationFrameInterval.
    m_animationTimer = HostTimer_Schedule(g_Shell.options.fast ? 0.0 : kTimerInterval, TimerFired, this);
    m_animating = true;
}

void EAGLView::StopAnimation()
{
    if (!m_animating) return;
    HostTimer_Invalidate(m_animationTimer);
    m_animationTimer = 0;
    m_animating = false;
}

void EAGLView::SetAnimationFrameInterval(int interval)
{
    if (interval < 1 || interval == m_animationFrameInterval) return;
    m_animationFrameInterval = interval;
    if (m_animating) {
        // StartAnimation returns early while animating, so the timer must be stopped first for the
        // restart to happen.
        StopAnimation();
        StartAnimation();
    }
}

void EAGLView::DrawView()
{
    if (g_Shell.frameState == kFrameRun) {
        // The arcade reader first, so that it hears the frame's input.
        renderer->ICadeProcess();
        // The number of the engine frame about to run.
        Shell_BeforeEngineFrame(renderer->engineFrames + 1);
        // The frame's input may have put the application to rest or ended it.
        if (!HostApp_IsActive() || HostApp_Terminating()) return;
    }
    ProcessTouchFrame();
    renderer->Render();
    // The desktop view has nothing above it to bring it in front of; the
    // allowed orientations may have changed, so the device's is asked again.
    if (g_PlatformService.rootViewRefreshPending) HostOrientation_AttemptRotation();
    // Cleared on every tick, whether or not a rotation was attempted.
    PlatformService_SetRootViewRefreshPending(false);
}

void EAGLView::LayoutSubviews()
{
    renderer->ResizeFromLayer();
    DrawView();
}

void EAGLView::ICadeSupportInit()
{
    HostArcade_SetDelegate(this);
}

void EAGLView::ArcadeButtonDown(int bit)
{
    Gamepad_ArcadeButton(bit, true);
}

void EAGLView::ArcadeButtonUp(int bit)
{
    Gamepad_ArcadeButton(bit, false);
}

void EAGLView::UpdateMousePos(int device, int x, int y)
{
    IO_SetDevicePosition(device, x, y);
}

void EAGLView::TouchesBegan(HostTouch* const* touches, int count)
{
    for (int i = 0; i < count; ++i) {
        HostTouch* touch = touches[i];
        // A touch arriving while all 64 slots are taken is dropped without being retained.
        if (touch->phase != HostTouchPhase::Began) continue;
        TouchSlot* slot = nullptr;
        for (TouchSlot& s : g_Shell.touchSlots) {
            if (s.touch == nullptr) {
                slot = &s;
                break;
            }
        }
        if (slot == nullptr) continue;
        // Kept alive until ProcessTouchFrame sees its Ended or Cancelled phase and releases it.
        HostTouch_Retain(touch);
        slot->flags = kTouchLive | kTouchDown | kTouchNew;
        slot->touch = touch;
        slot->x = touch->x;
        slot->y = touch->y;
        for (int d = 0; d < kTouchDevices; ++d) {
            if (g_Shell.activeDevices[d] != nullptr) continue;
            g_Shell.activeDevices[d] = slot;
            u32 finger = IO_ButtonBit(kIOButtonLeft);
            // Device 0 keeps any held right and middle buttons next to the finger's left bit;
            // other devices get only the left bit.
            IO_SetDeviceButtons(d, d == kIOMouseDevice ? finger | g_Shell.mouseOtherButtons : finger);
            UpdateMousePos(d, ToPixels(slot->x), ToPixels(slot->y));
            break;
        }
    }
}

void EAGLView::TouchesMoved(HostTouch* const* touches, int count)
{
    for (int i = 0; i < count; ++i) {
        for (int d = 0; d < kTouchDevices; ++d) {
            TouchSlot* slot = g_Shell.activeDevices[d];
            // A touch without a device never updates its slot, so its records keep the point where
            // it went down.
            if (slot == nullptr || slot->touch != touches[i]) continue;
            slot->x = touches[i]->x;
            slot->y = touches[i]->y;
            UpdateMousePos(d, ToPixels(slot->x), ToPixels(slot->y));
        }
    }
}

// Ends are found by polling in ProcessTouchFrame.
void EAGLView::TouchesEnded(HostTouch* const*, int) {}
void EAGLView::TouchesCancelled(HostTouch* const*, int) {}

void EAGLView::ProcessTouchFrame()
{
    // Counts every occupied slot, ended ones included, so an ended touch's record index is skipped
    // this frame rather than reused.
    int record = 0;
    for (TouchSlot& slot : g_Shell.touchSlots) {
        if (slot.touch == nullptr) continue;
        int device = DeviceOf(&slot);
        HostTouchPhase phase = slot.touch->phase;
        if (phase == HostTouchPhase::Ended || phase == HostTouchPhase::Cancelled) {
            if (device >= 0) {
                g_Shell.activeDevices[device] = nullptr;
                // Lifting the finger clears only the left bit on device 0; held right and middle
                // buttons stay.
                IO_SetDeviceButtons(device, device == kIOMouseDevice ? g_Shell.mouseOtherButtons : 0);
            }
            HostTouch_Release(slot.touch);
            slot.touch = nullptr;
            slot.flags &= ~kTouchNew;
        } else if (record < kTouchRecords) {
            // Starts from the stored record, so fields not written here keep their earlier values.
            TouchEvent e = g_IO.touchEvents[record];
            e.flags = slot.flags;
            e.x = ToPixels(slot.x);
            e.y = ToPixels(slot.y);
            e.device = device;
            IO_SetTouchRecord(record, e);
            // New is cleared after the first report, so a touch is marked new in exactly one
            // frame's record.
            slot.flags &= ~kTouchNew;
        }
        ++record;
    }
}

// ---- Desktop keyboard, buttons, wheel and pointer ----------------------------

void EAGLView::KeyChanged(int key, bool down)
{
    IO_HostKey(key, down);
}

void EAGLView::TextTyped(const char* utf8)
{
    IO_HostText(utf8);
}

void EAGLView::MouseButtonChanged(int button, bool down)
{
    // The left button is not tracked here; only right and middle are.
    if (button != kIOButtonRight && button != kIOButtonMiddle) return;
    u32 bit = IO_ButtonBit(button);
    g_Shell.mouseOtherButtons = down ? g_Shell.mouseOtherButtons | bit : g_Shell.mouseOtherButtons & ~bit;
    u32 others = IO_ButtonBit(kIOButtonRight) | IO_ButtonBit(kIOButtonMiddle);
    // Replaces just the right and middle bits, keeping a left bit that a touch on device 0 may
    // hold.
    IO_SetDeviceButtons(kIOMouseDevice, (g_IO.deviceButtons[kIOMouseDevice] & ~others) | g_Shell.mouseOtherButtons);
}

void EAGLView::WheelMoved(int steps)
{
    IO_HostWheel(steps);
}

void EAGLView::PointerMoved(double x, double y)
{
    // Ignored while a touch holds device 0, so the finger's position wins.
    if (g_Shell.activeDevices[kIOMouseDevice] == nullptr) UpdateMousePos(kIOMouseDevice, ToPixels(x), ToPixels(y));
}

void EAGLView::KeyboardLost()
{
    IO_ForgetHostKeys();
}

// ---- C entry point ---------------------------------------------------------

void View_RequestSize(int width, int height)
{
    // Does nothing before the main view exists.
    if (g_Shell.mainView == nullptr) return;
    HostGL_Resize(width, height);
    float scale = HostGL_ContentScale();
    if (scale != 1.0f) g_Shell.contentScale = scale;
    g_Shell.mainView->renderer->ResizeFromLayer();
}

// The second argument is ignored.
void View_SetCaption(const char* text, bool)
{
    HostGL_SetTitle(text);
}
