/*
 * Connects the controller to the host picker and host timers. The constructor makes it the
 * picker's delegate, and the destructor stops its timers before unregistering. Timer callbacks
 * reach it through the user pointer given when scheduling. A nonzero cameraTimer marks a timed or
 * repeated capture in progress; during one the buttons stay disabled and FinishAndUpdate is held
 * back.
 */
#include "iPad/OverlayViewController.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/Image_RGBA.h"
#include "Platform/iPad/Platform_Picture.h"
#include "host/HostApp.h"
#include "iPad/RunnerShell.h"

namespace {

void OnTimedPhoto(void* user)
{
    static_cast<OverlayViewController*>(user)->TimedPhotoFire();
}

void OnTick(void* user)
{
    static_cast<OverlayViewController*>(user)->TickFire();
}

}  // namespace

OverlayViewController::OverlayViewController()
{
    HostPicker_SetDelegate(this);
}

OverlayViewController::~OverlayViewController()
{
    StopTimers();
    HostPicker_SetDelegate(nullptr);
}

void OverlayViewController::ShowImagePicker(int source)
{
    if (!HostPicker_SourceAvailable(source)) return;
    SetupImagePicker(source);
    HostPicker_Show(source, popover);
}

void OverlayViewController::TakePhoto()
{
    HostPicker_TakePicture();
}

void OverlayViewController::StopTimers()
{
    // Zero means no timer, so a stopped controller skips invalidation.
    if (cameraTimer != 0) HostTimer_Invalidate(cameraTimer);
    if (tickTimer != 0) HostTimer_Invalidate(tickTimer);
    cameraTimer = 0;
    tickTimer = 0;
}

void OverlayViewController::TimedTakePhoto()
{
    buttonsEnabled = false;
    StopTimers();
    cameraTimerSingle = true;
    // One photo after 5 s; TimedPhotoFire then stops both timers, since cameraTimerSingle is set.
    cameraTimer = HostTimer_Schedule(kTimedPhotoDelay, OnTimedPhoto, this);
    tickTimer = HostTimer_Schedule(kTickInterval, OnTick, this);
}

void OverlayViewController::StartStop()
{
    // A second press stops the repeated capture and re-enables the buttons.
    if (cameraTimer != 0) {
        HostTimer_Invalidate(cameraTimer);
        cameraTimer = 0;
        FinishAndUpdate();
        return;
    }
    startStopTitle = "Stop";
    buttonsEnabled = false;
    cameraTimerSingle = false;
    cameraTimer = HostTimer_Schedule(kRepeatedPhotoDelay, OnTimedPhoto, this);
    // The first photo is taken at once, not after the first 1.5 s delay.
    TimedPhotoFire();
}

void OverlayViewController::TimedPhotoFire()
{
    HostPicker_TakePicture();
    if (cameraTimerSingle) StopTimers();
}

void OverlayViewController::TickFire()
{
    ++ticks;
}

void OverlayViewController::Done()
{
    if (cameraTimer == 0) FinishAndUpdate();
}

void OverlayViewController::FinishAndUpdate()
{
    buttonsEnabled = true;
    startStopTitle = "Start";
}

void OverlayViewController::PickerDidPick(const unsigned char* data, size_t size, const char* name)
{
    int w = 0, h = 0;
    const char* why = nullptr;
    u8* pixels = Image_ToRGBA(data, size, &w, &h, &why);
    // A picture that does not decode is logged with the decoder's reason and treated as a cancel.
    if (pixels == nullptr) {
        Platform_Warn("picker: %s: %s; cancelled", name, why);
        if (popover) HostPicker_Close();
        PickerDidCancel();
        return;
    }
    Picture_Deliver(pixels, w, h);
    if (popover) HostPicker_Close();
    // While a capture timer runs, the buttons stay disabled.
    if (cameraTimer == 0) FinishAndUpdate();
}

void OverlayViewController::PickerDidCancel()
{
    // The delegate's didFinishWithCamera does nothing.
}

void OverlayViewController::PopoverDidDismiss()
{
    Picture_Dismissed();
}
