// 4-bit PVRTC decoded in software (the store's stand-in for the device's
// decoder).
//
// The image is made of 4 x 4 pixel blocks of 8 bytes stored in Morton order:
// a word of 2-bit modulation values (pixel (x, y) of the block at bits
// 2 (4y + x)), then a colour word: bit 0 the punch-through mode, bits 1-15
// colour A and bits 16-31 colour B. A colour with its top bit set is opaque
// RGB 5:5:4 (A) or 5:5:5 (B); otherwise ARGB 3:4:4:3 (A) or 3:4:4:4 (B).
// Both colours are interpolated bilinearly between the four blocks around
// each pixel (block centres at (4bx + 2, 4by + 2), wrapping at the edges)
// and mixed by the pixel's modulation: 0, 3/8, 5/8 or all of colour B; in
// punch-through mode 0, 1/2, 1/2 with alpha 0, or all of B.
#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"

namespace {

constexpr int kMinBlocks = 2;

struct Colour5 {
    int r, g, b, a;  // red, green, blue in 5 bits, alpha in 4 bits
};

int Expand(int value, int bits)
{
    // Replicate the top bits into the new low bits.
    switch (bits) {
    case 3: return (value << 2) | (value >> 1);
    case 4: return (value << 1) | (value >> 3);
    default: return value;
    }
}

Colour5 ColourA(u32 word)
{
    if (word & 0x8000) {
        return {(int)((word >> 10) & 31), (int)((word >> 5) & 31), Expand((word >> 1) & 15, 4), 15};
    }
    return {Expand((word >> 8) & 15, 4), Expand((word >> 4) & 15, 4), Expand((word >> 1) & 7, 3),
            (int)((word >> 12) & 7) << 1};
}

Colour5 ColourB(u32 word)
{
    if (word & 0x80000000u) {
        return {(int)((word >> 26) & 31), (int)((word >> 21) & 31), (int)((word >> 16) & 31), 15};
    }
    return {Expand((word >> 24) & 15, 4), Expand((word >> 20) & 15, 4), Expand((word >> 16) & 15, 4),
            (int)((word >> 28) & 7) << 1};
}

u32 Twiddle(u32 x, u32 y, u32 width, u32 height)
{
    u32 minSide = width < height ? width : height;
    u32 result = 0, bit = 1, out = 1, shift = 0;
    while (bit < minSide) {
        if (y & bit) result |= out;
        if (x & bit) result |= out << 1;
        bit <<= 1;
        out <<= 2;
        ++shift;
    }
    u32 rest = (width > height ? x : y) >> shift;
    return result | rest << (2 * shift);
}

u32 Word(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

}  // namespace

int PVR_DataSize(int width, int height)
{
    int bx = width / 4 > kMinBlocks ? width / 4 : kMinBlocks;
    int by = height / 4 > kMinBlocks ? height / 4 : kMinBlocks;
    return bx * by * 8;
}

void PVR_DecodePVRTC4(const u8* data, int width, int height, u8* rgba)
{
    int bw = width / 4 > kMinBlocks ? width / 4 : kMinBlocks;
    int bh = height / 4 > kMinBlocks ? height / 4 : kMinBlocks;
    auto block = [&](int bx, int by) {
        bx = ((bx % bw) + bw) % bw;
        by = ((by % bh) + bh) % bh;
        return data + 8 * (size_t)Twiddle((u32)bx, (u32)by, (u32)bw, (u32)bh);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int bx0 = (x - 2) >> 2, by0 = (y - 2) >> 2;
            int fx = (x - 2) & 3, fy = (y - 2) & 3;
            const u8* corners[4] = {block(bx0, by0), block(bx0 + 1, by0), block(bx0, by0 + 1),
                                    block(bx0 + 1, by0 + 1)};
            const int weights[4] = {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy};
            int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                u32 colours = Word(corners[k] + 4);
                Colour5 ca = ColourA(colours), cb = ColourB(colours);
                a[0] += ca.r * weights[k];
                a[1] += ca.g * weights[k];
                a[2] += ca.b * weights[k];
                a[3] += ca.a * weights[k];
                b[0] += cb.r * weights[k];
                b[1] += cb.g * weights[k];
                b[2] += cb.b * weights[k];
                b[3] += cb.a * weights[k];
            }
            // Sixteenths of 5-bit colour and 4-bit alpha to 8 bits.
            int a8[4], b8[4];
            for (int c = 0; c < 3; ++c) {
                a8[c] = (a[c] >> 1) + (a[c] >> 6);
                b8[c] = (b[c] >> 1) + (b[c] >> 6);
            }
            a8[3] = a[3] + (a[3] >> 4);
            b8[3] = b[3] + (b[3] >> 4);

            const u8* own = block(x >> 2, y >> 2);
            bool punchThrough = (Word(own + 4) & 1) != 0;
            int value = (int)((Word(own) >> (2 * (((y & 3) << 2) | (x & 3)))) & 3);
            static const int kStandard[4] = {0, 3, 5, 8};
            static const int kPunchThrough[4] = {0, 4, 4, 8};
            int weight = punchThrough ? kPunchThrough[value] : kStandard[value];
            u8* out = rgba + ((size_t)y * width + x) * 4;
            for (int c = 0; c < 4; ++c) out[c] = (u8)((a8[c] * (8 - weight) + b8[c] * weight) / 8);
            if (punchThrough && value == 2) out[3] = 0;
        }
    }
}
