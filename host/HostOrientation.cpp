/*
 * Stores the device and status-bar orientations in g_Host and reruns the rotation check whenever
 * the device value changes. A rejected rotation leaves the status bar as it was until
 * AttemptRotation is called again.
 */
#include "host/HostOrientation.h"

#include "host/HostGL.h"
#include "host/HostState.h"

namespace {

constexpr double kRotationDuration = 0.3;  // seconds

bool IsInterfaceOrientation(int orientation)
{
    return orientation >= kHostInterfacePortrait && orientation <= kHostInterfaceLandscapeLeft;
}

}  // namespace

void HostOrientation_SetDelegate(IHostRotationDelegate* delegate)
{
    g_Host.rotationDelegate = delegate;
}

IHostRotationDelegate* HostOrientation_Delegate()
{
    return g_Host.rotationDelegate;
}

void HostOrientation_SetDevice(int orientation)
{
    // Out-of-range values change nothing and trigger no check.
    if (orientation < kHostDeviceUnknown || orientation > kHostDeviceFaceDown) return;
    g_Host.deviceOrientation = orientation;
    HostOrientation_AttemptRotation();
}

int HostOrientation_Device()
{
    return g_Host.deviceOrientation;
}

void HostOrientation_AttemptRotation()
{
    IHostRotationDelegate* delegate = g_Host.rotationDelegate;
    int target = g_Host.deviceOrientation;  // device 1..4 turn the interface to the same value
    // A status bar value of 0 means the interface has never turned, so StatusBar derives it from
    // the drawable. A 1024x768 drawable gives 4, so device 4 counts as already there.
    if (delegate == nullptr || !IsInterfaceOrientation(target) || target == HostOrientation_StatusBar()) return;
    // The mask is tested first, so ShouldAutorotate is only asked about orientations the mask
    // allows.
    if ((delegate->SupportedInterfaceOrientations() & (1u << target)) == 0) return;
    if (!delegate->ShouldAutorotate()) return;
    delegate->WillRotateToInterfaceOrientation(target, kRotationDuration);
    g_Host.statusBarOrientation = target;
}

int HostOrientation_StatusBar()
{
    if (g_Host.statusBarOrientation != 0) return g_Host.statusBarOrientation;
    int width = 0, height = 0;
    if (HostGL_IsOpen()) HostGL_GetSize(&width, &height);
    return width > height ? kHostInterfaceLandscapeLeft : kHostInterfacePortrait;
}
