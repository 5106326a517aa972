// Which quad shows a pixel whose centre lies exactly on the edge between two:
// the rasteriser's own rule, read once from a few pixels drawn at start-up,
// for the window's framebuffer and for textures (drivers may flip one of
// them, which turns the rule over along y), for upright, level and slanted
// edges.
#pragma once

// Along one axis of GL's window coordinates (x to the right, y up).
enum FillSide : signed char {
    kFillUnknown = 0,  // the probe failed, or GL gave no single answer
    kFillLow = 1,      // the quad whose low edge (left, bottom) passes through the centre
    kFillHigh = -1,    // the quad whose high edge does
};

// Which of the two a slanted edge goes by: that of upright edges (along x)
// or that of level ones (along y).
enum SlantRule : signed char {
    kSlantUnknown = 0,
    kSlantAlongX = 1,
    kSlantAlongY = 2,
};

struct FillSides {
    FillSide x = kFillUnknown, y = kFillUnknown;
    SlantRule slant = kSlantUnknown;
};

// Draws the probe into the bound framebuffer (its 4 x 4 pixels at the
// origin) and into a texture's, and keeps the answers in g_GLCaps. The
// window's pixels are left cleared; GL state the probe touches is put back.
void DisplayM_ProbeFillSides();
