// Helpers of the sound tests: a fresh sound state over a bundle and save
// area, the loopback output recorded into a scratch WAV file (so what the
// tests play can be heard back, frame by frame), and WAV file images.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Sound/SoundHardware.h"
#include "Game/Game_Room.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Output.h"
#include "host/HostAudioSession.h"
#include "support/HarnessTest.h"
#include "support/TempFolder.h"
#include "support/VMHarness.h"

namespace soundtest {

constexpr int kFrame30 = 1470;  // sample frames of one frame at room speed 30

// A 16-bit PCM WAV file image of frames sample frames; left(i) and right(i)
// give the samples (mono when right is null).
inline std::vector<u8> MakeWav(int frames, int (*left)(int), int (*right)(int))
{
    int channels = right != nullptr ? 2 : 1;
    std::vector<u8> w;
    auto put = [&](u32 v, int n) {
        for (int i = 0; i < n; ++i) w.push_back((u8)(v >> (8 * i)));
    };
    u32 data = (u32)(frames * channels * 2);
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put((u32)channels, 2);
    put(44100, 4);
    put(44100 * (u32)channels * 2, 4);
    put((u32)channels * 2, 2);
    put(16, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int i = 0; i < frames; ++i) {
        put((u32)(u16)(s16)left(i), 2);
        if (right != nullptr) put((u32)(u16)(s16)right(i), 2);
    }
    return w;
}

// A 0.1 s stereo tone: a cosine of amplitude 3000 on the left, a sine of
// amplitude 2000 on the right, so both start away from 0.
inline int ToneLeft(int i)
{
    return (int)std::lround(3000 * std::cos(2 * M_PI * 441 * i / 44100.0));
}
inline int ToneRight(int i)
{
    return (int)std::lround(2000 * std::sin(2 * M_PI * 1000 * i / 44100.0 + 1));
}
constexpr int kToneFrames = 4410;
inline const std::vector<u8>& Tone()
{
    static const std::vector<u8> tone = MakeWav(kToneFrames, ToneLeft, ToneRight);
    return tone;
}

// The interleaved samples of a recording (after its 44-byte header).
inline std::vector<s16> RecordedSamples(const std::string& path)
{
    std::string bytes = ReadRaw(path);
    std::vector<s16> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back((s16)((u8)bytes[i] | ((u8)bytes[i + 1] << 8)));
    return out;
}

// The room speed the fades see.
inline int& TestRoomSpeed()
{
    static int speed = 30;
    return speed;
}

// A fresh sound state with the loopback output recorded into a scratch
// file, over a fresh bundle and save area. Tests open the hardware with
// InitHardware().
class SoundTest : public ::testing::Test, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        VMHarness::Start();
        MakeAreas("sound");
        Sound_Reset();
        HostAudioSession_SetOtherAudioPlaying(false);
        TestRoomSpeed() = 30;
        Game_SetRoomSpeedQuery([] { return TestRoomSpeed(); });
        recording = root + "/out.wav";
        std::string error;
        ASSERT_TRUE(SoundOutput_RecordTo(recording.c_str(), &error)) << error;
    }

    void TearDown() override
    {
        Sound_Reset();
        HostAudioSession_SetOtherAudioPlaying(false);
        Game_SetRoomSpeedQuery(nullptr);
        Error_Reset();
        RemoveAreas();
    }

    // The hardware made and its output opened, as game preparation does;
    // the console it wrote.
    std::string InitHardware()
    {
        return VMHarness::CaptureConsole([] { Sound_InitHardware(); });
    }
    SoundHardware& Hardware() { return *g_Sound.hardware; }

    // Runs frames at room speed 30: the sound tick, then the frame's
    // output into the recording.
    void RunFrames(int frames)
    {
        samples.clear();  // read the recording again
        for (int i = 0; i < frames; ++i) {
            Sound_Tick();
            SoundOutput_EndFrame(30);
        }
    }

    // The recorded sample at sample frame f of channel c (0 beyond the end).
    s16 At(int f, int c)
    {
        if (samples.empty()) samples = RecordedSamples(recording);
        size_t i = 2 * (size_t)f + (size_t)c;
        return i < samples.size() ? samples[i] : (s16)0;
    }
    // The largest magnitude of both channels in [from, to).
    int Peak(int from, int to)
    {
        int peak = 0;
        for (int f = from; f < to; ++f)
            for (int c = 0; c < 2; ++c) peak = std::max(peak, std::abs((int)At(f, c)));
        return peak;
    }
    // The largest difference from scale times the tone starting at from.
    double ToneDifference(int from, double scale)
    {
        double worst = 0;
        for (int i = 0; i < kToneFrames; ++i) {
            worst = std::max(worst, std::fabs(At(from + i, 0) - scale * ToneLeft(i)));
            worst = std::max(worst, std::fabs(At(from + i, 1) - scale * ToneRight(i)));
        }
        return worst;
    }

    std::string recording;
    std::vector<s16> samples;  // read on first use, after the frames ran
};

}  // namespace soundtest
