// How a skeleton is posed: frame number, position, scale, angle (degrees).
#pragma once

struct SkeletonPose {
    float x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
    int frame = 0;
};
