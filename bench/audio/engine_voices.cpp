// The audio benchmark's engine side: VOICES looping voices of the audio
// engine on the loopback output, FRAMES frames as the runner runs them (the
// sound tick, then the frame's mix into the recording). Prints the CPU
// microseconds per frame of the tick and of the mix.
//
//     tarnwick-bench-audio-engine VOICES FRAMES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Output.h"
#include "audio/BenchWav.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VOICES FRAMES\n", argv[0]);
        return 2;
    }
    int voices = std::atoi(argv[1]), frames = std::atoi(argv[2]);
    MemoryManager::Init();
    Console_SetShown(ConsoleLevel::Engine, false);
    Sound_ChooseBackend(true, false);
    // The recording goes to a file of its own, gone from the folder at once
    // (the writer takes regular files only).
    const char* tmp = std::getenv("TMPDIR");
    std::string recording = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tw-bench-XXXXXX";
    int fd = mkstemp(recording.data());
    std::string error;
    bool opened = fd >= 0 && SoundOutput_RecordTo(recording.c_str(), &error);
    if (fd >= 0) {
        close(fd);
        unlink(recording.c_str());
    }
    if (!opened) {
        std::fprintf(stderr, "%s\n", fd < 0 ? "cannot make a file for the recording" : error.c_str());
        return 1;
    }
    Sound_InitHardware();

    // One asset, as the loader binds it: a byte count, then the WAV image.
    std::vector<uint8_t> wav = BenchWav();
    std::vector<uint8_t> entry(4 + wav.size());
    uint32_t size = (uint32_t)wav.size();
    std::memcpy(entry.data(), &size, 4);
    std::memcpy(entry.data() + 4, wav.data(), wav.size());
    auto sound = std::make_unique<CAudioSound>();
    sound->data = entry.data();
    sound->dataSize = size;
    Audio_PrepareSound(sound.get(), 0);
    g_Audio.sounds.push_back(std::move(sound));
    g_Audio.names.push_back("bench");
    for (int i = 0; i < voices; ++i)
        if (Audio_PlaySimpleSound(0, 1, 1) <= kAudioInstanceBase) {
            std::fprintf(stderr, "voice %d did not start\n", i);
            return 1;
        }

    double tick = 0, mix = 0;
    for (int f = -30; f < frames; ++f) {  // 30 frames to warm up
        double t0 = CpuMicroseconds();
        Sound_Tick();
        double t1 = CpuMicroseconds();
        SoundOutput_EndFrame(kBenchFramesPerSecond);
        double t2 = CpuMicroseconds();
        if (f < 0) continue;
        tick += t1 - t0;
        mix += t2 - t1;
    }
    std::printf("%.3f %.3f\n", tick / frames, mix / frames);
    Sound_Reset();
    return 0;
}
