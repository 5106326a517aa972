// Audio capture inputs: OpenAL Soft's capture devices, or one simulated input
// fed from a WAV file. The simulated input is chosen by the environment
// variable TW_CAPTURE_WAV (the path of a 16-bit PCM WAV file) or by a test;
// while it is chosen it is the only input.
//
// The simulated input is deterministic: every time it is asked how many
// samples wait, it has captured 1/30 s more of the file (at the rate it was
// opened with: 533 or 534 samples at 16000 Hz), so a game polling once a
// frame hears it in step with its frames at room speed 30, however fast the
// frames run. Its samples are the file's, channels averaged and resampled to
// the rate asked for, from the start again at the end. What is not taken
// stays waiting, up to the buffer size asked for (older samples are lost).
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"

struct HostCaptureDevice;

constexpr const char* kHostSimulatedCaptureName = "Simulated capture (TW_CAPTURE_WAV)";

// The inputs' names: the simulated input alone while one is chosen, else
// OpenAL's capture devices (none when OpenAL lists none).
std::vector<std::string> HostCapture_DeviceNames();
// Opens an input by name for 16-bit mono samples at rate, holding at most
// bufferSamples; null when it cannot be opened.
HostCaptureDevice* HostCapture_Open(const char* name, int rate, int bufferSamples);
void HostCapture_Start(HostCaptureDevice* device);
void HostCapture_Stop(HostCaptureDevice* device);
void HostCapture_Close(HostCaptureDevice* device);
// The samples waiting; -1 when the device cannot say.
int HostCapture_Available(HostCaptureDevice* device);
// Takes count waiting samples into out (count at most what waits).
void HostCapture_Read(HostCaptureDevice* device, s16* out, int count);

// The largest WAV file the simulated input reads.
constexpr u64 kHostCaptureMaxFile = u64(256) << 20;
// Whether the simulated input, when one is chosen, has a file it can read (a
// regular file of at most kHostCaptureMaxFile); false with "PATH: why".
bool HostCapture_CheckSimulated(std::string* error);

// Tests: the simulated input plays the WAV file at path (null: the
// environment chooses again).
void HostCapture_SimulateFile(const char* path);
