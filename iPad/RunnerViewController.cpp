/*
 * Runs the window's root controller: rotation questions are answered by turning host orientation
 * values into runner bits checked against g_PlatformService.allowedOrientations, accelerometer
 * readings become DeviceTilt, one presented screen is kept at a time, and the settings screen
 * writes two host settings. Keyboard avoidance keeps the view's place in m_viewX and m_viewY.
 * TextFieldDidBeginEditing records the frame first, and TextFieldAnimate measures from that
 * record. The destructor clears the global root and the host delegates only while they still point
 * at this controller.
 */
#include "iPad/RunnerViewController.h"
#include "Platform/iPad/Platform_Service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/iPad/iPad_Platform.h"
#include "host/HostGL.h"
#include "host/HostSettings.h"
#include "iPad/EAGLView.h"
#include "iPad/RunnerShell.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_RunnerAppDelegate.h"

namespace {

// Edit accepts only these two keys; any other key, or a null key, is refused.
constexpr const char* kSettingsKeys[] = {"host_ip_address_preference", "host_port_preference"};

// The runner bit of an interface orientation, 0 for none.
u32 RunnerBit(int interfaceOrientation)
{
    // Values outside the four interface orientations give 0, which the rotation checks treat as
    // allowed.
    switch (interfaceOrientation) {
    case kHostInterfacePortrait: return kRunnerPortrait;
    case kHostInterfacePortraitUpsideDown: return kRunnerPortraitUpsideDown;
    case kHostInterfaceLandscapeRight: return kRunnerLandscapeRight;
    case kHostInterfaceLandscapeLeft: return kRunnerLandscapeLeft;
    default: return 0;
    }
}

}  // namespace

double RunnerView_KeyboardDistance(double fieldMiddle, double y, double h)
{
    // A height of zero, a negative height or NaN fails this test and gives no move.
    if (!(h > 0)) return 0;
    // (m - 0.2 h) / (0.6 h) for the middle m below the view's top, written
    // so that a field exactly half-way gives exactly one half.
    double fraction = (5.0 * (fieldMiddle - y) - h) / (3.0 * h);
    // Infinite inputs can give NaN here (infinity minus infinity), which also means no move.
    if (std::isnan(fraction)) return 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // With y 0 and h 1000, a middle of 500 gives (2500 - 1000) / 3000 = 0.5, so floor(162 * 0.5) =
    // 81. A middle of 200 gives 0 and a middle of 800 gives the full 162.
    return std::floor(kKeyboardMaxDistance * fraction);
}

// ---- The settings screen ---------------------------------------------------------

bool AppSettingsScreen::Edit(const char* key, const char* value)
{
    for (const char* k : kSettingsKeys) {
        if (key != nullptr && std::strcmp(key, k) == 0) {
            HostSettings_SetString(k, value);
            return true;
        }
    }
    return false;
}

void AppSettingsScreen::Done()
{
    // Without a delegate, Done does nothing.
    if (delegate != nullptr) delegate->SettingsViewControllerDidEnd(this);
}

// ---- The controller ----------------------------------------------------------------

RunnerViewController::~RunnerViewController()
{
    if (g_Shell.rootViewController == this) g_Shell.rootViewController = nullptr;
    if (HostOrientation_Delegate() == this) HostOrientation_SetDelegate(nullptr);
    if (HostAccelerometer_Delegate() == this) HostAccelerometer_SetDelegate(nullptr);
    // The controller owns the settings screen and deletes it here; the presented screen is not
    // owned and is not deleted.
    delete m_settings;
}

void RunnerViewController::ViewDidLoad()
{
    g_Shell.rootViewController = this;
    HostOrientation_SetDelegate(this);
    HostAccelerometer_SetUpdateInterval(kAccelerometerInterval);
    HostAccelerometer_SetDelegate(this);
}

unsigned RunnerViewController::SupportedInterfaceOrientations()
{
    unsigned mask = 0;
    // Walks the interface orientation values from portrait to landscape-left and sets bit 1 << o
    // for each whose runner bit is allowed.
    for (int o = kHostInterfacePortrait; o <= kHostInterfaceLandscapeLeft; ++o)
        if ((g_PlatformService.allowedOrientations & RunnerBit(o)) != 0) mask |= 1u << o;
    return mask;
}

bool RunnerViewController::ShouldAutorotate()
{
    // The view is placed again from the saved original frame, so repeating this gives the same
    // place.
    if (m_inTextField) TextFieldAnimate();
    int device = HostOrientation_Device();
    // Other device values with no runner bit (0 from RunnerBit) are allowed.
    if (device == kHostDeviceFaceUp || device == kHostDeviceFaceDown) return false;
    // Device orientations 1..4 name the interface orientation of the same value.
    u32 bit = RunnerBit(device);
    return bit == 0 || (g_PlatformService.allowedOrientations & bit) != 0;
}

bool RunnerViewController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    if (m_inTextField) TextFieldAnimate();
    u32 bit = RunnerBit(orientation);
    return bit == 0 || (g_PlatformService.allowedOrientations & bit) != 0;
}

void RunnerViewController::WillRotateToInterfaceOrientation(int orientation, double)
{
    if (g_Shell.appDelegate != nullptr) g_Shell.appDelegate->OnRotate(orientation);
}

void RunnerViewController::AccelerometerDidAccelerate(double x, double y, double z)
{
    DeviceTilt = {(float)x, (float)y, (float)z};
}

void RunnerViewController::PresentViewController(RunnerScreen* screen)
{
    // Presenting the screen already up does nothing, so it is not dismissed and shown again.
    if (screen == m_presented) return;
    DismissViewController();
    m_presented = screen;
}

void RunnerViewController::DismissViewController()
{
    // The field is cleared before Dismissed runs, so a Dismissed that presents or dismisses sees
    // no screen up.
    RunnerScreen* screen = m_presented;
    m_presented = nullptr;
    if (screen != nullptr) screen->Dismissed();
}

AppSettingsScreen* RunnerViewController::AppSettingsViewController()
{
    if (m_settings == nullptr) m_settings = new AppSettingsScreen(this);
    return m_settings;
}

void RunnerViewController::SettingsViewControllerDidEnd(AppSettingsScreen* screen)
{
    // The settings are saved even when the screen was not the one presented; a failed save only
    // warns.
    if (m_presented == screen) DismissViewController();
    if (!HostSettings_Save()) Platform_Warn("The user settings could not be saved");
}

// ---- Keyboard avoidance --------------------------------------------------------------

ViewRect RunnerViewController::ViewFrame() const
{
    int width = 0, height = 0;
    // With no GL surface open, the size is 0 by 0.
    if (HostGL_IsOpen()) HostGL_GetSize(&width, &height);
    // A content scale of 0 or less counts as 1. For example, 2048 pixels at scale 2 give 1024
    // points.
    double scale = g_Shell.contentScale > 0 ? g_Shell.contentScale : 1.0;
    return {m_viewX, m_viewY, width / scale, height / scale};
}

void RunnerViewController::TextFieldDidBeginEditing(const ViewRect& field)
{
    m_originalFrameTextField = ViewFrame();
    m_textFieldRect = field;
    m_inTextField = true;
    TextFieldAnimate();
}

void RunnerViewController::TextFieldAnimate()
{
    // Measured against where the view was before it moved, so asking again
    // while moved gives the same place.
    const ViewRect& original = m_originalFrameTextField;
    double middle = m_textFieldRect.y + 0.5 * m_textFieldRect.height;
    m_animatedDistance = RunnerView_KeyboardDistance(middle, original.y, original.height);
    // The desktop's window never turns its coordinates: the view moves up.
    m_viewX = original.x;
    // A distance of 81 from a top at 0 puts the view at -81.
    m_viewY = original.y - m_animatedDistance;
}

void RunnerViewController::TextFieldDidEndEditing()
{
    m_inTextField = false;
    m_viewX = m_originalFrameTextField.x;
    m_viewY = m_originalFrameTextField.y;
}
