// CBitmap32: a 32-bit RGBA image in memory (runtime sprite frames,
// backgrounds, gradients, captures, collision masks), made from decoded
// images (IBitmap) with optional background removal and edge smoothing, and
// turned back into one for the image writer. Beside it the colour utilities:
// colour words, HSV and mixing.
//
// Pixels are colour words (0xAABBGGRR: in memory R, G, B, A), rows top first.
// A bitmap that cannot be built is invalid (no pixels); operations on an
// invalid bitmap do nothing.
#pragma once

#include "Base/Types.h"

class IBitmap;

// Gradient kinds.
enum GradientKind : int {
    GK_Across = 0,
    GK_Down = 1,
    GK_Rectangle = 2,     // from the edges inwards
    GK_Ellipse = 3,       // from the outside inwards
    GK_AcrossBoth = 4,    // across, from both sides inwards
    GK_DownBoth = 5,      // down, from both sides inwards
};

class CBitmap32 {
public:
    struct Convert {};  // tag of the converting build

    CBitmap32(const CBitmap32& other);
    // The w x h rectangle of source at (x, y); invalid unless it lies inside.
    CBitmap32(const CBitmap32* source, int x, int y, int w, int h);
    // w x h (at least 1 x 1) of colour with alpha 0xFF.
    CBitmap32(int w, int h, u32 colour);
    // A gradient from colour1 to colour2 (GradientKind); opaque.
    CBitmap32(int w, int h, u32 colour1, u32 colour2, int kind);
    // The direct build: a 32-bit image (BF_32) copied with its alpha.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth);
    // The converting build: 24- or 32-bit images, bytes red, green, blue,
    // alpha 0xFF.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth, Convert);
    // The direct build when direct is set, else the converting one.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool direct);
    virtual ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    bool IsValid() const { return m_Valid; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Byte size and pixels.
    int GetSize() const { return m_Size; }
    u32* GetBits() const { return m_Pixels; }

    // Each pixel's alpha becomes the smaller of its own and the other's
    // (R + G + B) / 3 at the same place, over the area both cover.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-neighbour rescale in place.
    void Resize(int w, int h);
    // A new block of four s32 (left, top, right, bottom) owned by the caller:
    // the smallest box of every pixel whose alpha is not 0; all 0 for an
    // invalid bitmap; (w - 1, h - 1, 0, 0) when no pixel is opaque.
    int* GetOpaqueBounds() const;
    // A new 32-bit decoded image holding a copy, or null when invalid.
    IBitmap* ToIBitmap() const;

private:
    void Take(CBitmap32& other);
    void Allocate(int w, int h);
    void BuildDirect(IBitmap* image);
    void BuildConverted(IBitmap* image);
    void Finish(bool removeBackground, bool smooth);

    bool m_Valid;
    int m_Width;
    int m_Height;
    int m_Size;
    u32* m_Pixels;
};

// Colour words from channels: red in the low byte (make_colour_rgb).
u32 Colour_MakeBGR(int r, int g, int b);
// Red in the high byte.
u32 Colour_MakeRGB(int r, int g, int b);
u32 Colour_FromBytes(const u8* bytes);
// Packed V << 16 | S << 8 | H, each 0..255 (H: 0..360 degrees scaled).
u32 Colour_ToHSV(u32 colour);
// A colour word (alpha 0) from hue, saturation and value bytes.
u32 Colour_FromHSV(int h, int s, int v);
// (1 - amount) c1 + amount c2 per channel, rounded; alpha 0.
u32 Colour_Merge(u32 colour1, u32 colour2, float amount);
