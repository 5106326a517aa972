// The device's orientation and the interface's (the status bar's), as the
// phone OS keeps them for the application.
//
// Device orientations: 0 unknown, 1 portrait, 2 portrait upside down, 3
// landscape left, 4 landscape right, 5 face up, 6 face down. Interface
// orientations: 1 portrait, 2 portrait upside down, 3 landscape right, 4
// landscape left; a device orientation 1..4 turns the interface to the same
// number.
//
// When the device turns, the host asks the rotation delegate (the root view
// controller) whether the interface may follow: the interface orientation
// must be in the delegate's mask (bit 1 << orientation) and the delegate's
// ShouldAutorotate must answer yes; then the delegate hears the rotation and
// the status bar takes the new orientation. Face up, face down and unknown
// never turn the interface.
//
// A Linux desktop has no orientation sensor: the device turns only when told
// (HostOrientation_SetDevice: scripted input and tests). Until the interface
// has turned once, the status bar follows the drawable's shape: landscape
// left when it is wider than tall, else portrait. Main thread only.
#pragma once

enum HostDeviceOrientation {
    kHostDeviceUnknown = 0,
    kHostDevicePortrait = 1,
    kHostDevicePortraitUpsideDown = 2,
    kHostDeviceLandscapeLeft = 3,
    kHostDeviceLandscapeRight = 4,
    kHostDeviceFaceUp = 5,
    kHostDeviceFaceDown = 6,
};

enum HostInterfaceOrientation {
    kHostInterfacePortrait = 1,
    kHostInterfacePortraitUpsideDown = 2,
    kHostInterfaceLandscapeRight = 3,
    kHostInterfaceLandscapeLeft = 4,
};

class IHostRotationDelegate {
public:
    virtual ~IHostRotationDelegate() = default;
    // The interface orientations the application may take, bit 1 << value.
    virtual unsigned SupportedInterfaceOrientations() = 0;
    // Whether the interface may turn to the device's current orientation.
    virtual bool ShouldAutorotate() = 0;
    // The interface is about to turn to orientation.
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) = 0;
};

void HostOrientation_SetDelegate(IHostRotationDelegate* delegate);
IHostRotationDelegate* HostOrientation_Delegate();

// The device turns (0..6; other values are ignored); the interface follows
// when the delegate allows it.
void HostOrientation_SetDevice(int orientation);
int HostOrientation_Device();
// Asks the delegate again about the device's current orientation (after the
// allowed orientations changed).
void HostOrientation_AttemptRotation();

// The status bar's interface orientation (1..4).
int HostOrientation_StatusBar();
