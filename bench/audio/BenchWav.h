// The sound both audio benchmark programs loop: 1.0 s of a 16-bit stereo
// tone at 44100 Hz, as a WAV file image.
#pragma once

#include <time.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The calling thread's CPU time in microseconds: the loopback device mixes
// in the caller, and a shared machine's other load stays out of it.
inline double CpuMicroseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

inline std::vector<uint8_t> BenchWav()
{
    const int frames = 44100;
    std::vector<uint8_t> w;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) w.push_back((uint8_t)(v >> (8 * i)));
    };
    uint32_t data = (uint32_t)frames * 4;
    for (char c : {'R', 'I', 'F', 'F'}) w.push_back((uint8_t)c);
    put(36 + data, 4);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) w.push_back((uint8_t)c);
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    for (char c : {'d', 'a', 't', 'a'}) w.push_back((uint8_t)c);
    put(data, 4);
    for (int i = 0; i < frames; ++i) {
        double t = i / 44100.0;
        put((uint32_t)(uint16_t)(int16_t)std::lround(200 * std::sin(2 * M_PI * 441 * t)), 2);
        put((uint32_t)(uint16_t)(int16_t)std::lround(200 * std::sin(2 * M_PI * 882 * t)), 2);
    }
    return w;
}

// The frame rate both programs mix at: 735 sample frames a frame.
constexpr int kBenchFramesPerSecond = 60;
