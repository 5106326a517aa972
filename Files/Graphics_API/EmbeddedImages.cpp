#include "Graphics_API/EmbeddedImages.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/DebugFont/DebugFont.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/ParticleShapes/ParticleShapes.h"

namespace {

constexpr int kShapeSize = 64;

const u8* s_table = nullptr;

void Put32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

s32 Get32(const u8* p)
{
    return (s32)((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
}

int RawSize(int w, int h)
{
    return kRawHeaderSize + w * h * 4;
}

// A 32-bit "RAW " image of opaque white.
void WriteWhiteRaw(u8* at, int w, int h)
{
    std::memcpy(at, "RAW ", 4);
    Put32(at + 4, (u32)w);
    Put32(at + 8, (u32)h);
    Put32(at + 12, 0);
    std::memset(at + kRawHeaderSize, 0xFF, (size_t)w * h * 4);
}

const u8* BuildProgramTable()
{
    u8 white[kShapeSize * kShapeSize * 4];
    std::memset(white, 0xFF, sizeof white);
    int pngSize = 0;
    u8* png = PNG_Encode(white, kShapeSize, kShapeSize, &pngSize);

    int sizes[kEmbeddedImageCount];
    for (int i = 0; i < kEmbeddedImageCount; ++i) sizes[i] = RawSize(kShapeSize, kShapeSize);
    sizes[kEmbeddedDebugFont] = kDebugFontPNGSize;
    for (int s = 0; s < kParticleShapeCount; ++s) sizes[kEmbeddedFirstShape + s] = kParticleShapeImages[s].size;
    sizes[kEmbeddedPNG] = pngSize;
    int header = 4 + 8 * kEmbeddedImageCount;
    int total = header;
    for (int size : sizes) total += size;
    u8* table = (u8*)MEM_ALLOC(total);
    if (table == nullptr) {
        MEM_FREE(png);
        return nullptr;
    }
    Put32(table, kEmbeddedImageCount);
    int offset = header;
    for (int i = 0; i < kEmbeddedImageCount; ++i) {
        Put32(table + 4 + 8 * i, (u32)sizes[i]);
        Put32(table + 8 + 8 * i, (u32)offset);
        if (i == kEmbeddedPNG) {
            if (png != nullptr) std::memcpy(table + offset, png, (size_t)pngSize);
        } else if (i == kEmbeddedDebugFont) {
            std::memcpy(table + offset, kDebugFontPNG, (size_t)kDebugFontPNGSize);
        } else if (i >= kEmbeddedFirstShape && i < kEmbeddedFirstShape + kParticleShapeCount) {
            const ParticleShapeImage& shape = kParticleShapeImages[i - kEmbeddedFirstShape];
            std::memcpy(table + offset, shape.png, (size_t)shape.size);
        } else {
            WriteWhiteRaw(table + offset, kShapeSize, kShapeSize);
        }
        offset += sizes[i];
    }
    MEM_FREE(png);
    return table;
}

}  // namespace

const void* EmbeddedImages_ProgramTable()
{
    static const u8* table = BuildProgramTable();
    return table;
}

void EmbeddedImages_SetTable(const void* table)
{
    s_table = (const u8*)table;
}

int EmbeddedImages_Count()
{
    return s_table != nullptr ? Get32(s_table) : 0;
}

const u8* EmbeddedImages_Data(int index, int* size)
{
    if (index < 0 || index >= EmbeddedImages_Count()) return nullptr;
    *size = Get32(s_table + 4 + 8 * index);
    return s_table + Get32(s_table + 8 + 8 * index);
}

GLTexture* EmbeddedImages_CreateTexture(int index)
{
    int size = 0;
    const u8* data = EmbeddedImages_Data(index, &size);
    if (data == nullptr) return nullptr;
    return CreateTextureFromFileData(data, size, nullptr, 0, kCreateMayHalve, false);
}
