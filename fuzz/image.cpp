// Image files as the engine decodes them (backgrounds and sprites from files,
// texture pages): the first byte picks PNG, JPEG or GIF, the rest is the
// file. A decoded image is read whole, so a short pixel block shows.
#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

#include "Base/MemoryManager.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"
#include "support/ImageFixtures.h"

namespace {

// Touches every pixel of a decode.
void ReadAll(const u8* pixels, int width, int height)
{
    if (pixels == nullptr) return;
    fuzz::Require(width > 0 && height > 0, "an image decoded with no pixels");
    u32 sum = 0;
    for (s64 i = 0; i < (s64)width * height * 4; ++i) sum += pixels[i];
    volatile u32 sink = sum;
    (void)sink;
}

void WriteSeed(const char* dir, const char* name, int pick, const fixtures::Bytes& file)
{
    fuzz::WriteSeedFile(dir, name, pick, file.data(), file.size());
}

// TW_FUZZ_WRITE_SEEDS=DIR: small images of each kind and a few layouts.
void WriteSeeds(const char* dir)
{
    std::vector<uint8_t> rgba(4 * 3 * 2);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint8_t)(i * 37);
    WriteSeed(dir, "png_rgba", 0, fixtures::MakeRGBAPNG(3, 2, rgba));
    fixtures::PNGSpec palette;
    palette.width = 4;
    palette.height = 2;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 2;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.paletteAlpha = {128};
    palette.rows = {{0x1B}, {0xE4}};
    palette.interlaced = true;
    WriteSeed(dir, "png_palette", 4 * 3, fixtures::MakePNG(palette));
    std::vector<uint8_t> samples(3 * 8 * 8);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (uint8_t)(i * 11);
    WriteSeed(dir, "jpeg_rgb", 1, fixtures::MakeJPEG(8, 8, 3, samples, 80));
    WriteSeed(dir, "jpeg_grey", 1, fixtures::MakeJPEG(4, 4, 1, std::vector<uint8_t>(16, 90)));
    fixtures::GIFImage image;
    image.left = 1;
    image.width = 2;
    image.height = 2;
    image.indices = {0, 1, 1, 0};
    WriteSeed(dir, "gif", 2, fixtures::MakeGIF(4, 3, {0, 0, 0, 255, 255, 255}, {image}, 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::StartEngineOrWriteSeeds(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (4u << 20)) return -1;
    fuzz::StartEngine();
    const u8* file = data + 1;
    int n = (int)size - 1;
    int width = 0, height = 0;
    switch (data[0] % 3) {
    case 0: {
        u8* pixels = PNG_LoadImage(file, n, &width, &height, data[0] & 4);
        ReadAll(pixels, width, height);
        if (pixels != nullptr) PNG_FreeDecoder();
        break;
    }
    case 1: {
        u8* pixels = JPEG_Decode(file, n, &width, &height);
        ReadAll(pixels, width, height);
        MEM_FREE(pixels);
        break;
    }
    default: {
        u8* pixels = GIF_Decode(file, n, &width, &height);
        ReadAll(pixels, width, height);
        MEM_FREE(pixels);
        break;
    }
    }
    return 0;
}
