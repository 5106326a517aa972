// The 14 particle shapes: 64 x 64 PNG images of white with the shape's
// coverage in alpha (the square opaque throughout), built-in images 1 to 14
// in the order pixel, disk, square, line, star, circle, ring, sphere, flare,
// spark, explosion, cloud, smoke, snow. Made by tools/particles/make_shapes.py;
// ParticleShapes_Data.cpp holds their bytes.
#pragma once

#include "Base/Types.h"

constexpr int kParticleShapeCount = 14;

struct ParticleShapeImage {
    const u8* png;
    int size;
};

extern const ParticleShapeImage kParticleShapeImages[kParticleShapeCount];
