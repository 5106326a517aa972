// The photo picker of the host, standing in for the phone's image picker:
// the photo library and the saved photos are always there, the camera only
// when the services file's "picker.camera" is true. A shown picker answers
// its delegate between frames:
// - with "picker.picture" set, that file is picked on the next pass of the
//   run loop;
// - else with picker lines left in the input script (F picker pick FILE,
//   F picker cancel, F picker dismiss), the picker waits for them;
// - else it is cancelled at once (inside HostPicker_Show).
// A pick hands over the file's bytes (at most 32 MiB: a larger or unreadable
// file is a cancel, with a line in the system log). The modal picker closes
// after a pick or a cancel; a popover closes after a pick, or when dismissed
// ("dismiss"), which the delegate hears. Logged (host/HostServices.h):
// "picker show SOURCE modal|popover". Main thread only.
#pragma once

#include <cstddef>
#include <string>

enum HostPickerSource {
    kHostPickerLibrary = 0,
    kHostPickerCamera = 1,
    kHostPickerSavedPhotos = 2,
};

constexpr size_t kHostPickerMaxFile = (size_t)32 << 20;

class IHostPickerDelegate {
public:
    virtual ~IHostPickerDelegate() = default;
    // A picture was picked: the file's bytes (valid during the call) and its
    // name for messages.
    virtual void PickerDidPick(const unsigned char* data, size_t size, const char* name) = 0;
    virtual void PickerDidCancel() = 0;
    // The popover was closed without a picture.
    virtual void PopoverDidDismiss() = 0;
};

void HostPicker_SetDelegate(IHostPickerDelegate* delegate);
bool HostPicker_SourceAvailable(int source);
// Shows the picker for source, in a popover or modally (false: nothing is
// shown, the source is not available).
bool HostPicker_Show(int source, bool popover);
bool HostPicker_Showing();
// The camera takes a picture now (the overlay's controls): the configured
// picture is picked while the picker shows; nothing otherwise.
void HostPicker_TakePicture();
// Closes the picker without telling the delegate (a popover dismissed by
// the application).
void HostPicker_Close();

// Scripted answers: how many the script holds, then each as it comes.
void HostPicker_SetScriptedAnswers(int count);
void HostPicker_ScriptPick(const std::string& path);
void HostPicker_ScriptCancel();
void HostPicker_ScriptDismiss();

void HostPicker_Reset();
