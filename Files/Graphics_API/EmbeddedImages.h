// The table of images built into the program: s32 count, then per image an
// s32 byte size and an s32 offset from the start of the table; each image is
// "RAW " or PNG data as the texture store reads them.
//
// The program's table holds 17: 0 a 64 x 64 opaque white "RAW " image; 1 to
// 14 the 64 x 64 particle shapes (PNGs, ParticleShapes/ParticleShapes.h); 15
// the 256 x 128 debug font (a PNG, DebugFont/DebugFont.h); 16 a 64 x 64 PNG.
#pragma once

#include "Base/Types.h"

struct GLTexture;

constexpr int kEmbeddedImageCount = 17;
constexpr int kEmbeddedWhite = 0;
constexpr int kEmbeddedFirstShape = 1;
constexpr int kEmbeddedDebugFont = 15;
constexpr int kEmbeddedPNG = 16;

// The program's own table (built once, kept for the run).
const void* EmbeddedImages_ProgramTable();
// The table the store reads from now on (null: none).
void EmbeddedImages_SetTable(const void* table);
// The program's own table from now on, built when the store first reads it:
// a game that draws no particles does not build it.
void EmbeddedImages_UseProgramTable();
int EmbeddedImages_Count();
// The data and byte size of image index; null outside the table.
const u8* EmbeddedImages_Data(int index, int* size);
// A new texture object of image index (halving allowed), or null outside the
// table.
GLTexture* EmbeddedImages_CreateTexture(int index);
