/*
 * Turns PNG or JPEG file data into premultiplied RGBA pixels. Image_ToRGBA picks the decoder from
 * the file signature and reads the size from the header first, so oversized pictures are refused
 * before any decoding. It then decodes and passes the pixels to Premultiplied, whose malloc'd copy
 * is what the caller receives.
 */
#include "Graphics_API/Image_RGBA.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"

namespace {

// The pixels into a malloc'd block with alpha premultiplied.
u8* Premultiplied(const u8* rgba, int width, int height)
{
    size_t n = (size_t)width * (size_t)height * 4;
    u8* out = (u8*)std::malloc(n);
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i < n; i += 4) {
        unsigned a = rgba[i + 3];
        // Each channel becomes c * a / 255 rounded to nearest: red 200 with alpha 128 gives (25600
        // + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c) out[i + c] = (u8)((rgba[i + c] * a + 127) / 255);
        out[i + 3] = (u8)a;
    }
    return out;
}

// The size in a JPEG's frame header; false when none is found.
bool JPEGSize(const u8* data, size_t size, int* width, int* height)
{
    // Starts past the two start-of-image bytes; each step needs 9 bytes so that the frame header's
    // size fields are in range.
    size_t i = 2;
    while (i + 9 <= size) {
        if (data[i] != 0xFF) return false;
        u8 marker = data[i + 1];
        // A 0xFF after 0xFF is fill padding and is skipped one byte at a time.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        size_t length = ((size_t)data[i + 2] << 8) | data[i + 3];
        // Frame markers are C0 to CF, except C4, C8 and CC, which share that range; the frame
        // header stores height before width.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            *height = (data[i + 5] << 8) | data[i + 6];
            *width = (data[i + 7] << 8) | data[i + 8];
            return true;
        }
        // A length below 2 would not move past the marker.
        if (length < 2) return false;
        i += 2 + length;
    }
    return false;
}

bool IsPNG(const u8* data, size_t size)
{
    return size >= sizeof kPNGSignature && std::memcmp(data, kPNGSignature, sizeof kPNGSignature) == 0;
}

}  // namespace

u8* Image_ToRGBA(const u8* data, size_t size, int* width, int* height, const char** why)
{
    *why = "not a PNG or JPEG picture";
    // The file cap also keeps the (int)size casts below in range.
    if (data == nullptr || size < 4 || size > kPictureMaxFile) return nullptr;
    int w = 0, h = 0;
    u8* out = nullptr;
    if (IsPNG(data, size)) {
        if (!PNG_ReadHeader(data, (int)size, &w, &h, nullptr)) return nullptr;
        if (w > kPictureMaxSide || h > kPictureMaxSide) {
            *why = "larger than 8192 pixels a side";
            return nullptr;
        }
        u8* pixels = PNG_LoadImage(data, (int)size, &w, &h, false);
        if (pixels == nullptr) return nullptr;
        out = Premultiplied(pixels, w, h);
        PNG_FreeDecoder();
    } else if (data[0] == 0xFF && data[1] == 0xD8) {
        if (!JPEGSize(data, size, &w, &h)) return nullptr;
        if (w > kPictureMaxSide || h > kPictureMaxSide) {
            *why = "larger than 8192 pixels a side";
            return nullptr;
        }
        u8* pixels = JPEG_Decode(data, (int)size, &w, &h);
        if (pixels == nullptr) return nullptr;
        out = Premultiplied(pixels, w, h);
        MEM_FREE(pixels);
    } else {
        return nullptr;
    }
    if (out == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    *width = w;
    *height = h;
    return out;
}

