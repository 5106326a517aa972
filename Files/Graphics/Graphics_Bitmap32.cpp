/*
 * Builds 32-bit RGBA images in memory and converts them to and from decoded images, with free
 * functions for colour words beside them. Every constructor leaves the bitmap invalid unless
 * Allocate succeeds, and Allocate resets all fields before it allocates. Builds from an IBitmap
 * run BuildDirect or BuildConverted and then Finish, which removes the background and smooths the
 * edges. The gradient and flag-selecting constructors build into a temporary bitmap and move its
 * pixels in with Take. Colour words keep red in the low byte throughout.
 */
#include "Graphics/Graphics_Bitmap32.h"

#include <cmath>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/TBitmap.h"

namespace {

constexpr u32 kOpaque = 0xFF000000u;
// Smoothing takes this much alpha from a pixel for each transparent neighbour it has.
constexpr int kSmoothStep = 32;
// Only a pixel whose alpha is at least 0x20 is above this word, so subtracting kSmoothStep << 24
// never wraps below zero.
constexpr u32 kSmoothAbove = 0x1FFFFFFFu;  // alpha of 32 or more

u8 Channel(u32 colour, int shift)
{
    return (u8)(colour >> shift);
}

// Mixes one 8-bit channel linearly and rounds to nearest with lrint: for channels 10 and 21 at t =
// 0.5 the result is 15.5, which rounds to 16.
u8 Blend(u32 first, u32 second, int shift, float t)
{
    float v = (float)Channel(first, shift) * (1.0f - t) + (float)Channel(second, shift) * t;
    return (u8)std::lrint(v);
}

int Clamp255(float v)
{
    // Scales 0..1 to 0..255, rounding half up by truncation (0.5 gives 128), then clamps values
    // that fall outside.
    int i = (int)std::trunc(v * 255.0f + 0.5f);
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

u32 Rgb(u32 colour)
{
    return colour & 0xFFFFFFu;
}

}  // namespace

// ---- Construction ----

void CBitmap32::Allocate(int w, int h)
{
    m_Valid = false;
    m_Width = m_Height = m_Size = 0;
    m_Pixels = nullptr;
    if (!Image_SizeOk(w, h)) return;
    m_Pixels = (u32*)MEM_ALLOC((size_t)w * h * 4);
    if (m_Pixels == nullptr) return;
    m_Valid = true;
    m_Width = w;
    m_Height = h;
    m_Size = w * h * 4;
}

// Frees this bitmap's block and takes over other's, then clears other's pointer and valid flag so
// the block has one owner; other keeps its old width and height.
void CBitmap32::Take(CBitmap32& other)
{
    MEM_FREE(m_Pixels);
    m_Valid = other.m_Valid;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_Size = other.m_Size;
    m_Pixels = other.m_Pixels;
    other.m_Valid = false;
    other.m_Pixels = nullptr;
}

CBitmap32::CBitmap32(const CBitmap32& other) : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    // A copy of an invalid bitmap keeps the source's width and height but holds no pixels.
    if (!other.m_Valid || other.m_Pixels == nullptr) return;
    Allocate(other.m_Width, other.m_Height);
    if (m_Valid) std::memcpy(m_Pixels, other.m_Pixels, (size_t)m_Size);
}

CBitmap32::CBitmap32(const CBitmap32* source, int x, int y, int w, int h)
    : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    if (source == nullptr || !source->m_Valid || x < 0 || y < 0 || w < 1 || h < 1) return;
    // The rectangle is checked in 64 bits so that x + w cannot overflow before it is compared.
    if ((s64)x + w > source->m_Width || (s64)y + h > source->m_Height) return;
    Allocate(w, h);
    if (!m_Valid) return;
    for (int row = 0; row < h; ++row)
        std::memcpy(m_Pixels + (size_t)row * w, source->m_Pixels + (size_t)(y + row) * source->m_Width + x,
                    (size_t)w * 4);
}

// Allocate sets every field first, so this constructor needs no initialiser list.
CBitmap32::CBitmap32(int w, int h, u32 colour)
{
    Allocate(w < 1 ? 1 : w, h < 1 ? 1 : h);
    if (!m_Valid) return;
    u32 pixel = Rgb(colour) | kOpaque;
    for (int i = 0; i < m_Width * m_Height; ++i) m_Pixels[i] = pixel;
}

CBitmap32::CBitmap32(int w, int h, u32 colour1, u32 colour2, int kind)
    : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    int width = w < 1 ? 1 : w, height = h < 1 ? 1 : h;
    if (!Image_SizeOk(width, height)) return;
    TBitmap image;
    image.SetFormat(BF_24);
    image.SetWidth(width);
    image.SetHeight(height);
    int stride = 0;
    u8* rows = image.Lock(0, nullptr, &stride);
    if (rows == nullptr) return;
    // Writes the blend into the 24-bit row with channel shift 0 in byte 0, which the converting
    // build later reads back as the low byte, so the colour word layout survives the round trip.
    auto paint = [&](int x, int y, float t) {
        u8* p = rows + (size_t)y * stride + (size_t)x * 3;
        p[0] = Blend(colour1, colour2, 0, t);
        p[1] = Blend(colour1, colour2, 8, t);
        p[2] = Blend(colour1, colour2, 16, t);
    };
    // Rectangle and ellipse gradients measure against half the shorter side. For 10 x 4, half is
    // 2, and the pixel at x 5, y 1 lies 1 from the nearest edge, so t = 0.5.
    float half = (float)(width < height ? width : height) * 0.5f;
    // The ellipse kind is painted by the separate loops below, so this loop does not run for it.
    for (int y = 0; y < height && kind != GK_Ellipse; ++y) {
        for (int x = 0; x < width; ++x) {
            float t;
            switch (kind) {
            // t is x / width, so the last column reaches (width - 1) / width and never exactly
            // colour2.
            case GK_Across: t = (float)x / (float)width; break;
            case GK_Down: t = (float)y / (float)height; break;
            case GK_Rectangle: {
                int d = x;
                if (width - 1 - x < d) d = width - 1 - x;
                if (y < d) d = y;
                if (height - 1 - y < d) d = height - 1 - y;
                t = (float)d / half;
                break;
            }
            case GK_AcrossBoth: t = (float)(x < width - 1 - x ? x : width - 1 - x) / ((float)width * 0.5f); break;
            case GK_DownBoth: t = (float)(y < height - 1 - y ? y : height - 1 - y) / ((float)height * 0.5f); break;
            default: continue;  // rows stay zero
            }
            paint(x, y, t);
        }
    }
    // Fills everything with colour1, then paints concentric ellipses that each shrink by one pixel
    // per side. Each inner ring overwrites the outer ones with a larger t. A 6 x 4 image gets
    // rings at t 0 and 0.5.
    if (kind == GK_Ellipse) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) paint(x, y, 0.0f);
        for (int i = 0; (float)i < half; ++i) {
            float t = (float)i / half;
            float a = ((float)width - 2.0f * (float)i) * 0.5f, b = ((float)height - 2.0f * (float)i) * 0.5f;
            for (int y = i; y <= height - 1 - i; ++y) {
                for (int x = i; x <= width - 1 - i; ++x) {
                    float dx = (float)x - (float)width * 0.5f, dy = (float)y - (float)height * 0.5f;
                    if (dx * dx / (a * a) + dy * dy / (b * b) <= 1.0f) paint(x, y, t);
                }
            }
        }
    }
    image.Unlock();
    // Reuses the converting build, so the gradient gets alpha 0xFF; Take then moves the pixels
    // into this bitmap.
    CBitmap32 built(&image, false, false, Convert{});
    Take(built);
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth)
    : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    BuildDirect(image);
    Finish(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth, Convert)
    : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    BuildConverted(image);
    Finish(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool direct)
    : m_Valid(false), m_Width(0), m_Height(0), m_Size(0), m_Pixels(nullptr)
{
    if (direct) {
        CBitmap32 built(image, removeBackground, smooth);
        Take(built);
    } else {
        CBitmap32 built(image, removeBackground, smooth, Convert{});
        Take(built);
    }
}

CBitmap32::~CBitmap32()
{
    MEM_FREE(m_Pixels);
}

void CBitmap32::BuildDirect(IBitmap* image)
{
    // Only BF_32 sources are accepted. The first Lock gives the stride, which must hold a full row
    // of w * 4 bytes.
    if (image == nullptr || image->GetFormat() != BF_32) return;
    int w = image->GetWidth(), h = image->GetHeight();
    int stride = 0;
    if (image->Lock(0, nullptr, &stride) == nullptr || stride < w * 4) return;
    Allocate(w, h);
    if (!m_Valid) return;
    for (int y = 0; y < h; ++y) {
        u8* row = nullptr;
        // Each row is fetched by its index; a row whose pointer comes back null is not copied.
        image->Lock(y, &row, &stride);
        if (row != nullptr) std::memcpy(m_Pixels + (size_t)y * w, row, (size_t)w * 4);
    }
    image->Unlock();
}

void CBitmap32::BuildConverted(IBitmap* image)
{
    if (image == nullptr) return;
    int format = image->GetFormat();
    if (format != BF_24 && format != BF_32) return;
    int w = image->GetWidth(), h = image->GetHeight();
    int bytes = format == BF_24 ? 3 : 4;
    int stride = 0;
    if (image->Lock(0, nullptr, &stride) == nullptr || stride < w * bytes) return;
    Allocate(w, h);
    if (!m_Valid) return;
    for (int y = 0; y < h; ++y) {
        u8* row = nullptr;
        image->Lock(y, &row, &stride);
        if (row == nullptr) continue;
        u32* out = m_Pixels + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
            const u8* p = row + (size_t)x * bytes;
            // Bytes 0, 1 and 2 become red, green and blue from low to high. Any source alpha is
            // dropped and replaced by 0xFF.
            out[x] = (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | kOpaque;
        }
    }
    image->Unlock();
}

// Background removal (the bottom-left pixel's colour becomes transparent and
// transparent pixels take an opaque neighbour's colour), then smoothing of
// the cut edges.
void CBitmap32::Finish(bool removeBackground, bool smooth)
{
    // Smoothing is reached only through background removal, so smooth alone changes nothing.
    if (!removeBackground || !m_Valid || m_Width < 1 || m_Height < 1) return;
    int w = m_Width, h = m_Height;
    u32* px = m_Pixels;
    // The key is the RGB of the bottom-left pixel, at row h - 1, column 0. Every pixel with that
    // RGB becomes the key with alpha 0.
    u32 key = Rgb(px[(size_t)(h - 1) * w]);
    for (int i = 0; i < w * h; ++i)
        if (Rgb(px[i]) == key) px[i] = key;
    // A single in-place pass gives each transparent pixel the RGB of its first opaque neighbour,
    // checking left, right, up and down in that order. The pixel stays transparent, so recoloured
    // pixels do not spread any further.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            u32& p = px[(size_t)y * w + x];
            if ((p >> 24) != 0) continue;
            const u32* candidates[4] = {
                x > 0 ? &px[(size_t)y * w + x - 1] : nullptr,
                x < w - 1 ? &px[(size_t)y * w + x + 1] : nullptr,
                y > 0 ? &px[(size_t)(y - 1) * w + x] : nullptr,
                y < h - 1 ? &px[(size_t)(y + 1) * w + x] : nullptr,
            };
            for (const u32* c : candidates) {
                if (c != nullptr && (*c >> 24) != 0) {
                    p = Rgb(*c);
                    break;
                }
            }
        }
    }
    if (!smooth) return;
    // Every pixel with alpha 0x20 or more in the 3 x 3 block around a transparent pixel loses 32
    // alpha for each transparent pixel it touches. An opaque 0xFF touching three of them ends at
    // 0x9F.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((px[(size_t)y * w + x] >> 24) != 0) continue;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    u32& n = px[(size_t)ny * w + nx];
                    if (n > kSmoothAbove) n -= (u32)kSmoothStep << 24;
                }
            }
        }
    }
}

// ---- Operations ----

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_Valid || other == nullptr || !other->m_Valid) return;
    int w = m_Width < other->m_Width ? m_Width : other->m_Width;
    int h = m_Height < other->m_Height ? m_Height : other->m_Height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            u32 o = other->m_Pixels[(size_t)y * other->m_Width + x];
            // Grey is the integer mean of the other's three channels, for example (255, 0, 0)
            // gives 85. Alpha can only go down.
            u32 grey = ((o & 0xFF) + ((o >> 8) & 0xFF) + ((o >> 16) & 0xFF)) / 3;
            u32& p = m_Pixels[(size_t)y * m_Width + x];
            u32 alpha = p >> 24;
            if (grey < alpha) alpha = grey;
            p = Rgb(p) | alpha << 24;
        }
    }
}

void CBitmap32::Resize(int w, int h)
{
    // Invalid bitmaps, non-positive or unchanged sizes, and sizes that Image_SizeOk rejects leave
    // the image as it is. A failed allocation also keeps the old pixels.
    if (!m_Valid || w < 1 || h < 1 || (w == m_Width && h == m_Height) || !Image_SizeOk(w, h)) return;
    u32* pixels = (u32*)MEM_ALLOC_RAW((size_t)w * h * 4);
    if (pixels == nullptr) return;
    for (int y = 0; y < h; ++y) {
        int sy = (int)(((s64)m_Height * y) / h);
        for (int x = 0; x < w; ++x) {
            // Source column = old width * x / new width, computed in 64 bits: widening 4 to 6 maps
            // x 0..5 to 0, 0, 1, 2, 2, 3.
            int sx = (int)(((s64)m_Width * x) / w);
            pixels[(size_t)y * w + x] = m_Pixels[(size_t)sy * m_Width + sx];
        }
    }
    MEM_FREE(m_Pixels);
    m_Pixels = pixels;
    m_Width = w;
    m_Height = h;
    m_Size = w * h * 4;
}

int* CBitmap32::GetOpaqueBounds() const
{
    int* box = (int*)MEM_ALLOC(sizeof(int) * 4);
    // A failed allocation returns null; an invalid bitmap returns the block unfilled.
    if (box == nullptr || !m_Valid || m_Width < 1 || m_Height < 1) return box;
    // The box starts inverted, so a bitmap with no opaque pixel returns (w - 1, h - 1, 0, 0).
    int left = m_Width - 1, top = m_Height - 1, right = 0, bottom = 0;
    for (int y = 0; y < m_Height; ++y) {
        for (int x = 0; x < m_Width; ++x) {
            if ((m_Pixels[(size_t)y * m_Width + x] >> 24) == 0) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    }
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
    return box;
}

IBitmap* CBitmap32::ToIBitmap() const
{
    if (!m_Valid) return nullptr;
    TBitmap* image = new TBitmap();
    image->SetFormat(BF_32);
    image->SetWidth(m_Width);
    image->SetHeight(m_Height);
    int stride = 0;
    u8* rows = image->Lock(0, nullptr, &stride);
    if (rows == nullptr) {
        delete image;
        return nullptr;
    }
    // All m_Size bytes are copied into the locked image in one block.
    std::memcpy(rows, m_Pixels, (size_t)m_Size);
    image->Unlock();
    return image;
}

// ---- Colour utilities ----

u32 Colour_MakeBGR(int r, int g, int b)
{
    return ((u32)r & 0xFF) | ((u32)g & 0xFF) << 8 | ((u32)b & 0xFF) << 16;
}

u32 Colour_MakeRGB(int r, int g, int b)
{
    return ((u32)r & 0xFF) << 16 | ((u32)g & 0xFF) << 8 | ((u32)b & 0xFF);
}

u32 Colour_FromBytes(const u8* p)
{
    // Byte 0 goes to the high byte, the reverse of the bitmap pixel order.
    return (u32)p[0] << 16 | (u32)p[1] << 8 | (u32)p[2];
}

u32 Colour_ToHSV(u32 colour)
{
    float r = (float)(colour & 0xFF) / 255.0f;
    float g = (float)((colour >> 8) & 0xFF) / 255.0f;
    float b = (float)((colour >> 16) & 0xFF) / 255.0f;
    float mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    float s = 0.0f, h = 0.0f;
    if (mx != 0.0f) {
        float d = mx - mn;
        s = d / mx;
        if (s != 0.0f) {
            // Red is checked first, so when channels tie for the maximum the red formula is used.
            // Pure green (0, 255, 0) gives h 120, scaled to 85, and returns 0xFFFF55.
            if (r == mx) h = 60.0f * (g - b) / d;
            else if (g == mx) h = 60.0f * (b - r) / d + 120.0f;
            else h = 60.0f * (r - g) / d + 240.0f;
            if (h < 0.0f) h += 360.0f;
        }
    }
    u32 V = (u32)Clamp255(mx), S = (u32)Clamp255(s);
    int hue = (int)std::trunc(h * 255.0f / 360.0f + 0.5f);
    u32 H = (u32)(hue < 0 ? 0 : (hue > 255 ? 255 : hue));
    return V << 16 | S << 8 | H;
}

u32 Colour_FromHSV(int h, int s, int v)
{
    float V = (float)v / 255.0f, S = (float)s / 255.0f;
    float r, g, b;
    if (S == 0.0f) {
        r = g = b = V;
    } else {
        float H = (float)h * 360.0f / 255.0f;
        // Hue byte 255 scales back to 360 degrees and is folded to 0, so the sector index i stays
        // within 0..5, with 5 handled by the default case.
        if (H == 360.0f) H = 0.0f;
        float k = H / 60.0f;
        int i = (int)std::trunc(k);
        float f = k - (float)i;
        float p = V * (1.0f - S), q = V * (1.0f - S * f), t = V * (1.0f - S * (1.0f - f));
        switch (i) {
        // Each sector sets the channel order of the standard six-sector HSV conversion. h 85, s
        // 255, v 255 gives sector 2 with f 0, which is (0, 255, 0).
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    return Colour_MakeBGR(Clamp255(r), Clamp255(g), Clamp255(b));
}

u32 Colour_Merge(u32 colour1, u32 colour2, float amount)
{
    u32 result = 0;
    // Only the red, green and blue bytes are mixed. An amount outside 0..1 is not clamped, and the
    // rounded value keeps only its low byte.
    for (int shift = 0; shift <= 16; shift += 8) {
        float v = (1.0f - amount) * (float)Channel(colour1, shift) + amount * (float)Channel(colour2, shift);
        result |= ((u32)std::lrint(v) & 0xFF) << shift;
    }
    return result;
}
