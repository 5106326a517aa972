/*
 * Serves the images built into the program from a single table, which the reader can point at an
 * outside table or at the program's own. BuildProgramTable lays out a count, then a size and
 * offset pair per image, then the images back to back. The images come from the debug font PNG,
 * the particle shape PNGs, a stored PNG, and white "RAW " images it writes itself. Choosing the
 * program table only sets a flag; Table() builds the table on the first read and puts it in
 * s_table, and Count, Data and CreateTexture all read through it.
 */
#include "Graphics_API/EmbeddedImages.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics_API/DebugFont/DebugFont.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/ParticleShapes/ParticleShapes.h"

namespace {

// Side in pixels of each white "RAW " image written for slots not filled from PNG data.
constexpr int kShapeSize = 64;

// The table every read goes through; while it is null, Count gives 0 and Data gives null.
const u8* s_table = nullptr;
// The program's table stands for s_table, built when first read.
bool s_programTable = false;

// The table's PNG: 64 x 64 of opaque white, as PNG_Encode writes it (encoding
// it at each start cost about 2.7 M instructions).
const u8 kWhitePNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x08, 0x06, 0x00, 0x00, 0x00, 0xAA, 0x69, 0x71, 0xDE, 0x00, 0x00, 0x00,
    0x96, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0xED, 0xD0, 0x41, 0x11, 0xC0, 0x30, 0x00, 0xC3, 0xB0, 0x75, 0xFC,
    0x39, 0xA7, 0x30, 0xF4, 0xA8, 0x85, 0xC0, 0xE7, 0xB3, 0x6D, 0xDF, 0xC3, 0x7E, 0x1D, 0xA0, 0x35, 0x40, 0x07,
    0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0,
    0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03,
    0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6,
    0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0,
    0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07,
    0x68, 0x0D, 0xD0, 0x01, 0x5A, 0x03, 0x74, 0x80, 0xD6, 0x00, 0x1D, 0xA0, 0x35, 0x40, 0x07, 0x68, 0x0D, 0xD0,
    0x01, 0x5A, 0x03, 0x74, 0x80, 0x76, 0x01, 0x55, 0x3A, 0x04, 0x7C, 0x1B, 0xCF, 0x26, 0x4D, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Stores v lowest byte first, the byte order of every header word in the table.
void Put32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

// Reads back a word written by Put32.
s32 Get32(const u8* p)
{
    return (s32)((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
}

// For 64 x 64 this is kRawHeaderSize plus 16384 bytes.
int RawSize(int w, int h)
{
    return kRawHeaderSize + w * h * 4;
}

// A 32-bit "RAW " image of opaque white.
void WriteWhiteRaw(u8* at, int w, int h)
{
    // Tag, width, height and a zero word; the pixels start at kRawHeaderSize.
    std::memcpy(at, "RAW ", 4);
    Put32(at + 4, (u32)w);
    Put32(at + 8, (u32)h);
    Put32(at + 12, 0);
    std::memset(at + kRawHeaderSize, 0xFF, (size_t)w * h * 4);
}

const u8* BuildProgramTable()
{
    // Every slot starts at the white RAW size, and the debug font, shape and stored PNG slots then
    // overwrite theirs, so any slot not named below stays a white RAW image.
    int sizes[kEmbeddedImageCount];
    for (int i = 0; i < kEmbeddedImageCount; ++i) sizes[i] = RawSize(kShapeSize, kShapeSize);
    sizes[kEmbeddedDebugFont] = kDebugFontPNGSize;
    for (int s = 0; s < kParticleShapeCount; ++s) sizes[kEmbeddedFirstShape + s] = kParticleShapeImages[s].size;
    sizes[kEmbeddedPNG] = (int)sizeof kWhitePNG;
    // A count word plus 8 bytes per image; with 17 images that is 4 + 136 = 140, the offset of the
    // first image.
    int header = 4 + 8 * kEmbeddedImageCount;
    int total = header;
    for (int size : sizes) total += size;
    u8* table = (u8*)MEM_ALLOC(total);
    // A failed allocation gives null, and EmbeddedImages_ProgramTable keeps that null for the run,
    // so the store then sees no images.
    if (table == nullptr) return nullptr;
    Put32(table, kEmbeddedImageCount);
    int offset = header;
    // Offsets are summed in the same order as the sizes above, so each image begins where the one
    // before it ended.
    for (int i = 0; i < kEmbeddedImageCount; ++i) {
        Put32(table + 4 + 8 * i, (u32)sizes[i]);
        Put32(table + 8 + 8 * i, (u32)offset);
        if (i == kEmbeddedPNG) {
            std::memcpy(table + offset, kWhitePNG, sizeof kWhitePNG);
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
    return table;
}

}  // namespace

const void* EmbeddedImages_ProgramTable()
{
    // The function-local static builds the table on the first call only; it is kept for the run
    // and not freed.
    static const u8* table = BuildProgramTable();
    return table;
}

void EmbeddedImages_SetTable(const void* table)
{
    s_table = (const u8*)table;
    // Clearing the flag stops the next read from replacing this table with the program's.
    s_programTable = false;
}

void EmbeddedImages_UseProgramTable()
{
    s_table = nullptr;
    // Only marks the program table as wanted; nothing is built until Table() is reached through
    // Count, Data or CreateTexture.
    s_programTable = true;
}

namespace {

const u8* Table()
{
    // Building happens at most once, and SetTable clears the flag, so this runs once after each
    // UseProgramTable.
    if (s_programTable) EmbeddedImages_SetTable(EmbeddedImages_ProgramTable());
    return s_table;
}

}  // namespace

int EmbeddedImages_Count()
{
    const u8* table = Table();
    return table != nullptr ? Get32(table) : 0;
}

const u8* EmbeddedImages_Data(int index, int* size)
{
    // The range check goes through Table(), which is what makes s_table current for the two reads
    // below; for example, index 3 reads its size at byte 28 and its offset at byte 32.
    if (index < 0 || index >= EmbeddedImages_Count()) return nullptr;
    *size = Get32(s_table + 4 + 8 * index);
    return s_table + Get32(s_table + 8 + 8 * index);
}

GLTexture* EmbeddedImages_CreateTexture(int index)
{
    int size = 0;
    const u8* data = EmbeddedImages_Data(index, &size);
    if (data == nullptr) return nullptr;
    // The store is handed the raw "RAW " or PNG bytes together with kCreateMayHalve.
    return CreateTextureFromFileData(data, size, nullptr, 0, kCreateMayHalve, false);
}
