// The scene both physics benchmark programs step: BOXES one-metre boxes in
// rows of 100 (0.1 m apart, the first row just above the floor) falling
// onto a static floor and piling up; a world of scale 0.1 (metres per pixel)
// and gravity (0, 10), 10 velocity and 10 position iterations, one step of
// 1/60 s per frame. Bodies are made floor first, then the boxes row by row.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

constexpr float kBenchScale = 0.1f;
constexpr int kBenchColumns = 100;
constexpr float kBenchBox = 10;       // pixels: 1 m
constexpr float kBenchSpacing = 11;   // pixels between box centres
constexpr float kBenchFloorY = 2000;  // pixels: the floor's centre
constexpr float kBenchFloorHalfWidth = 600, kBenchFloorHalfHeight = 10;
constexpr int kBenchSpeed = 60;

// Box i's centre in pixels.
inline void BenchBoxPosition(int i, float* x, float* y)
{
    *x = 5 + (float)(i % kBenchColumns) * kBenchSpacing;
    *y = kBenchFloorY - kBenchFloorHalfHeight - 6 - (float)(i / kBenchColumns) * kBenchSpacing;
}

inline double BenchMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

inline double BenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
