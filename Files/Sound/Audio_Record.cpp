// Recording: capture devices (host/HostCapture.h) opened for 16000 Hz 16-bit
// mono, drained by the tick into new game buffers, each raised as an Audio
// Recording event (73).
#include <algorithm>
#include <vector>

#include "Base/Console.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"
#include "host/HostCapture.h"

namespace {

// Events fire only when more than a tenth of bufferSize samples are waiting. With the default
// 16000 that means 1601 samples or more; 1600 stays waiting for a later tick.
constexpr double kRecordEventFraction = 0.1;  // of the buffer size: samples that raise an event
// Reported as data_format by Audio_GetRecorderInfo. It equals kAudioBufferS16, the 16-bit sample
// type a buffer sound takes.
constexpr int kRecordDataFormat = 4;          // buffer_s16

// Returns the recorder at a slot index, or null for an index outside the table or a slot freed by
// Audio_StopRecording.
CAudioRecorder* Recorder(int index)
{
    if (index < 0 || index >= (int)g_Audio.recorders.size()) return nullptr;
    return g_Audio.recorders[(size_t)index].get();
}

// Stops and closes the capture device, then clears the pointer, so a second call finds it null and
// does nothing.
void CloseRecorder(CAudioRecorder* r)
{
    if (r->device == nullptr) return;
    HostCapture_Stop(r->device);
    HostCapture_Close(r->device);
    r->device = nullptr;
}

// Drains every waiting sample into a new fast game buffer and raises an Audio Recording event
// naming the buffer, the recorder's slot as channel_index and the byte length. Example: 4000
// waiting samples give 4000 / 16000 = 0.25, which is above 0.1, so 8000 bytes are read.
void Capture(int index, CAudioRecorder* r)
{
    int waiting = HostCapture_Available(r->device);
    if ((double)waiting / r->bufferSize <= kRecordEventFraction) return;
    int bytes = 2 * waiting;
    int handle = Buffer_Create(bytes, eBufferKind_Fast, 0);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) return;
    std::vector<s16> samples((size_t)waiting);
    HostCapture_Read(r->device, samples.data(), waiting);
    buffer->CopyMemory((const u8*)samples.data(), bytes, 0, std::min(bytes, buffer->Size()), 0, false, false, false);
    int map = CreateDsMap({{"buffer_id", (double)handle, nullptr},
                           {"channel_index", (double)index, nullptr},
                           {"data_len", (double)bytes, nullptr}});
    CreateAsyncEventWithDSMapAndBuffer(map, handle, kAsyncEventAudioRecording);
}

}  // namespace

// Must run before the info and start calls, which index the name table filled here; after
// AudioRecorders_Reset the table stays empty until this runs again.
int Audio_GetRecorderCount()
{
    g_Audio.recorderNames = HostCapture_DeviceNames();
    return (int)g_Audio.recorderNames.size();
}

// Valid devices are 0..count-1 from the last Audio_GetRecorderCount. Success returns a new ds map
// of the fixed 16000 Hz 16-bit mono format; anything else returns -1.
int Audio_GetRecorderInfo(int device)
{
    int count = (int)g_Audio.recorderNames.size();
    if (device < 0 || device > count) {
        WarningConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (device == count) {
        WarningConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    return CreateDsMap({{"name", 0, g_Audio.recorderNames[(size_t)device].c_str()},
                        {"index", (double)device, nullptr},
                        {"data_format", kRecordDataFormat, nullptr},
                        {"sample_rate", kRecordRate, nullptr},
                        {"channels", kAudioMono, nullptr}});
}

int Audio_StartRecording(int device)
{
    int count = (int)g_Audio.recorderNames.size();
    if (device < 0 || device > count) {
        WarningConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == count) {
        WarningConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const std::string& name = g_Audio.recorderNames[(size_t)device];
    // One recorder per device name: a start on a device that is already recording is refused.
    for (auto& r : g_Audio.recorders)
        if (r != nullptr && r->deviceName == name && r->recording) {
            WarningConsole->Output("audio_start_recording: device %d already recording\n", device);
            return -1;
        }
    // Reuses the first slot freed by a stop, or appends an empty slot. If the device then fails to
    // open, that slot stays empty and the next start takes it.
    size_t slot = 0;
    while (slot < g_Audio.recorders.size() && g_Audio.recorders[slot] != nullptr) ++slot;
    if (slot == g_Audio.recorders.size()) g_Audio.recorders.emplace_back();
    // kRecordCaptureSamples is two seconds of samples at kRecordRate.
    HostCaptureDevice* capture = HostCapture_Open(name.c_str(), kRecordRate, kRecordCaptureSamples);
    if (capture == nullptr) {
        WarningConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
        return -1;
    }
    auto r = std::make_unique<CAudioRecorder>();
    r->deviceName = name;
    r->device = capture;
    HostCapture_Start(capture);
    r->recording = true;
    g_Audio.recorders[slot] = std::move(r);
    // The slot index is both the id Audio_StopRecording takes and the channel_index of this
    // recorder's events.
    return (int)slot;
}

// Empties the slot, so the same index can be handed to the next recording started.
int Audio_StopRecording(int index)
{
    CAudioRecorder* r = Recorder(index);
    if (r == nullptr || !r->recording) {
        WarningConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    CloseRecorder(r);
    g_Audio.recorders[(size_t)index].reset();
    return 0;
}

// Only recorders that are recording with an open device are drained, one capture step each per
// frame.
void Audio_RecordersTick()
{
    for (size_t i = 0; i < g_Audio.recorders.size(); ++i) {
        CAudioRecorder* r = g_Audio.recorders[i].get();
        if (r != nullptr && r->recording && r->device != nullptr) Capture((int)i, r);
    }
}

// Also clears the device names, so Audio_GetRecorderCount must run again before any start can
// succeed.
void AudioRecorders_Reset()
{
    for (auto& r : g_Audio.recorders)
        if (r != nullptr) CloseRecorder(r.get());
    g_Audio.recorders.clear();
    g_Audio.recorderNames.clear();
}
