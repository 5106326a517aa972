// The camera overlay and its image picker (host/HostPicker.h): shows the
// picker for a source, turns a picked picture into premultiplied RGBA
// pixels for the engine (Platform/iPad/Platform_Picture.h), and carries the
// timed-photo and repeated-photo controls on host timers. The application
// delegate makes one at launch and shows the picker through it, in a
// popover on a tablet. Main thread only.
#pragma once

#include <cstddef>

#include "Base/Types.h"
#include "Graphics_API/Image_RGBA.h"
#include "host/HostPicker.h"

constexpr double kTimedPhotoDelay = 5.0;    // one timed photo after this
constexpr double kRepeatedPhotoDelay = 1.5; // a repeated photo every this
constexpr double kTickInterval = 1.0;

class OverlayViewController : public IHostPickerDelegate {
public:
    OverlayViewController();
    ~OverlayViewController() override;
    OverlayViewController(const OverlayViewController&) = delete;
    OverlayViewController& operator=(const OverlayViewController&) = delete;

    // The picker's source (HostPickerSource).
    void SetupImagePicker(int source) { sourceType = source; }
    // Shows the picker: in a popover when the application has one, else
    // modally. Nothing when the source is not available.
    void ShowImagePicker(int source);

    // The toolbar's actions and the timers' (the toolbar buttons are
    // enabled flags here).
    void TakePhoto();
    void TimedTakePhoto();
    void StartStop();
    void Done();
    void TimedPhotoFire();
    void TickFire();
    void FinishAndUpdate();

    // IHostPickerDelegate: the picked file becomes the engine's picture
    // (a file that does not decode is a cancel, logged); a dismissed
    // popover is the engine's -1.
    void PickerDidPick(const unsigned char* data, size_t size, const char* name) override;
    void PickerDidCancel() override;
    void PopoverDidDismiss() override;

    bool popover = false;  // made at launch on a tablet
    int sourceType = kHostPickerLibrary;
    bool buttonsEnabled = true;
    const char* startStopTitle = "Start";
    int cameraTimer = 0;     // host timer id, 0 when stopped
    bool cameraTimerSingle = false;  // the timer carries 0: one timed photo
    int tickTimer = 0;
    int ticks = 0;           // ticks played (no sound is loaded)

private:
    void StopTimers();
};
