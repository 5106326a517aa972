/*
 * Runs the host's photo picker from one file-scope PickerState. HostPicker_Show marks the picker
 * as showing, then does one of three things: it schedules a zero-delay timer that picks the
 * configured picture, it waits for scripted answers, or it cancels at once. Each answer goes
 * through Pick or Finish. Finish clears the showing flag and any pending timer before it tells the
 * delegate.
 */
#include "host/HostPicker.h"

#include <string>

#include "Base/InputFile.h"
#include "host/HostApp.h"
#include "host/HostLog.h"
#include "host/HostServices.h"

namespace {

struct PickerState {
    IHostPickerDelegate* delegate = nullptr;
    bool showing = false;
    bool popover = false;
    // Number of scripted answers still expected. Show waits instead of cancelling only while this
    // is above zero. Each Script* call decrements it, even one that finds no picker showing.
    int scriptedLeft = 0;
    // Handle of the pending delivery timer from HostTimer_Schedule, or 0 when none is pending.
    int deliverTimer = 0;
};

PickerState g_Picker;

void Log(const std::string& text)
{
    HostLog_WriteAt(ConsoleLevel::Warning, ("picker: " + text).c_str());
}

// showing is cleared before the delegate hears of a cancel, so a delegate that calls Show from
// PickerDidCancel keeps the new picker it opened.
void Finish(bool tellCancel)
{
    g_Picker.showing = false;
    if (g_Picker.deliverTimer != 0) HostTimer_Invalidate(g_Picker.deliverTimer);
    g_Picker.deliverTimer = 0;
    if (tellCancel && g_Picker.delegate != nullptr) g_Picker.delegate->PickerDidCancel();
}

// Reads the picked file and hands it over; a file that cannot be had is a
// cancel.
void Pick(const std::string& path)
{
    // A pick with nothing showing, such as a scripted pick after a cancel, is only logged and the
    // delegate hears nothing.
    if (!g_Picker.showing) {
        Log("no picker is showing for " + path);
        return;
    }
    std::string bytes;
    InputFileResult read;
    if (!InputFile_Read(path.c_str(), kHostPickerMaxFile, &bytes, &read)) {
        Log(path + ": " + read.Why() + "; cancelled");
        Finish(true);
        return;
    }
    // A popover stays until the application dismisses it; the modal picker
    // closes.
    if (!g_Picker.popover) Finish(false);
    // bytes is local, so the pointer handed over lives only for this call. A popover is still
    // showing at this point, so another pick can follow.
    if (g_Picker.delegate != nullptr)
        g_Picker.delegate->PickerDidPick((const unsigned char*)bytes.data(), bytes.size(), path.c_str());
}

void DeliverConfigured(void*)
{
    // The timer is one-shot, so it is invalidated and its handle cleared before picking.
    HostTimer_Invalidate(g_Picker.deliverTimer);
    g_Picker.deliverTimer = 0;
    Pick(g_HostServices.picker.picture);
}

}  // namespace

void HostPicker_SetDelegate(IHostPickerDelegate* delegate)
{
    g_Picker.delegate = delegate;
}

bool HostPicker_SourceAvailable(int source)
{
    switch (source) {
    case kHostPickerLibrary:
    case kHostPickerSavedPhotos: return true;
    case kHostPickerCamera: return g_HostServices.picker.camera;
    default: return false;
    }
}

bool HostPicker_Show(int source, bool popover)
{
    if (!HostPicker_SourceAvailable(source)) return false;
    HostServices_Log("picker show " + std::to_string(source) + (popover ? " popover" : " modal"));
    // A Show while a delivery is still pending drops the old timer, so only one configured pick
    // follows.
    if (g_Picker.deliverTimer != 0) HostTimer_Invalidate(g_Picker.deliverTimer);
    g_Picker.deliverTimer = 0;
    g_Picker.showing = true;
    g_Picker.popover = popover;
    // A configured picture takes precedence over scripted answers. With neither, Finish(true)
    // tells the delegate of the cancel before Show returns true.
    if (!g_HostServices.picker.picture.empty())
        g_Picker.deliverTimer = HostTimer_Schedule(0, DeliverConfigured, nullptr);
    else if (g_Picker.scriptedLeft <= 0)
        Finish(true);
    return true;
}

bool HostPicker_Showing()
{
    return g_Picker.showing;
}

void HostPicker_TakePicture()
{
    if (g_Picker.showing && !g_HostServices.picker.picture.empty()) Pick(g_HostServices.picker.picture);
}

void HostPicker_Close()
{
    g_Picker.showing = false;
}

void HostPicker_SetScriptedAnswers(int count)
{
    g_Picker.scriptedLeft = count;
}

void HostPicker_ScriptPick(const std::string& path)
{
    --g_Picker.scriptedLeft;
    Pick(path);
}

void HostPicker_ScriptCancel()
{
    --g_Picker.scriptedLeft;
    if (g_Picker.showing) Finish(true);
}

// Dismissing a modal picker counts as a cancel. Dismissing a popover closes it without a cancel
// and reports PopoverDidDismiss instead.
void HostPicker_ScriptDismiss()
{
    --g_Picker.scriptedLeft;
    if (!g_Picker.showing) return;
    if (!g_Picker.popover) {
        Finish(true);
        return;
    }
    Finish(false);
    if (g_Picker.delegate != nullptr) g_Picker.delegate->PopoverDidDismiss();
}

// The timer is invalidated first because the reassignment loses its handle. The reassignment also
// clears the delegate and the scripted count.
void HostPicker_Reset()
{
    if (g_Picker.deliverTimer != 0) HostTimer_Invalidate(g_Picker.deliverTimer);
    g_Picker = PickerState{};
}
