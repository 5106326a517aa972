// The audio benchmark's yardstick: the same looping sources played straight
// through OpenAL Soft's loopback device (the same format as the runner's
// output), each frame's mix written to /dev/null. Prints the CPU microseconds
// per frame of the mix (and 0 for a tick it does not have).
//
//     tarnwick-bench-audio-plain VOICES FRAMES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>


#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/BenchWav.h"

// Plays VOICES looping copies of the BenchWav tone through OpenAL Soft's loopback device, then
// renders FRAMES frames of mix into /dev/null after 30 untimed warm-up frames. It prints 0 for the
// tick and the mean CPU microseconds per frame of rendering plus writing. It exits 2 on wrong
// usage, and 1 when there is no loopback device or OpenAL reports an error.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VOICES FRAMES\n", argv[0]);
        return 2;
    }
    int voices = std::atoi(argv[1]), frames = std::atoi(argv[2]);
    // The loopback extension's entry points are looked up at run time, so a library without them
    // ends in "no loopback device".
    auto open = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    ALCdevice* device = open != nullptr ? open(nullptr) : nullptr;
    if (device == nullptr || render == nullptr) {
        std::fprintf(stderr, "no loopback device\n");
        return 1;
    }
    // Stereo 16-bit at 44100 Hz, with HRTF and the output limiter switched off.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, 44100, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    // ALUT only parses the WAV image here; the loopback context made current above stays in use.
    alutInitWithoutContext(nullptr, nullptr);
    std::vector<uint8_t> wav = BenchWav();
    ALuint buffer = alutCreateBufferFromFileImage(wav.data(), (ALsizei)wav.size());
    std::vector<ALuint> sources((size_t)voices);
    alGenSources(voices, sources.data());
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, (ALint)buffer);
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    // The error flag holds the first error from any call since it was last read, so this one check
    // covers the buffer and every source.
    if (alGetError() != AL_NO_ERROR) {
        std::fprintf(stderr, "OpenAL error\n");
        return 1;
    }
    std::FILE* out = std::fopen("/dev/null", "wb");
    // 44100 / 60 = 735 sample frames a frame, so samples holds 1470 shorts.
    const int perFrame = 44100 / kBenchFramesPerSecond;
    std::vector<short> samples((size_t)perFrame * 2);
    double mix = 0;
    // Frames -30 to -1 render but are not timed, and the sum is divided by frames alone.
    for (int f = -30; f < frames; ++f) {
        double t0 = CpuMicroseconds();
        render(device, samples.data(), perFrame);
        std::fwrite(samples.data(), sizeof(short), samples.size(), out);
        double t1 = CpuMicroseconds();
        if (f >= 0) mix += t1 - t0;
    }
    std::printf("%.3f %.3f\n", 0.0, mix / frames);
    std::fclose(out);
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    alutExit();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return 0;
}
