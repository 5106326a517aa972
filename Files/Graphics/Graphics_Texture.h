// The texture table and texture-page drawing.
//
// Texture ids are indexes into one table of TextureRecords, each owning one
// texture object of the GL texture store (TexturesM.h) and remembering the
// image size and the scale from pixels to texture coordinates. Sprites,
// backgrounds and fonts of the game data refer to TexturePageEntries instead:
// rectangles on a texture page, read in place from the TPAG chunk.
//
// A texture value (what game code and the asset tables hold) is 64 bits: a
// texture id, or the address of a page entry. GR_TextureValue_Resolve is the
// one place that tells them apart: a value is an entry only when it is the
// address of a known entry (the loaded TPAG records, or entries registered at
// run time with GR_TPE_Register); an unknown address is never read.
//
// The texture state is two records, g_TextureStore (TexturesM.h) and
// g_TextureTable here; GR_Texture_Reset resets both.
#pragma once

#include <bit>

#include "Base/Types.h"

class CBitmap32;
struct GLTexture;

static_assert(std::endian::native == std::endian::little, "page entries are read in place, little-endian");

// 22 bytes in place in the game data (or made at run time); signed 16-bit
// fields.
struct __attribute__((packed)) TexturePageEntry {
    s16 x, y;             // the image on the texture page, in page pixels
    s16 width, height;
    s16 xOffset, yOffset;   // where the cropped image starts in the frame
    s16 cropWidth, cropHeight;  // drawn size of the cropped image
    s16 frameWidth, frameHeight;  // the full frame, margin included
    s16 texture;          // in the file a TXTR index; once loaded a texture id
};
static_assert(sizeof(TexturePageEntry) == 22, "TexturePageEntry is 22 bytes");

struct TextureRecord {
    GLTexture* texture;  // owned; null after a failed creation
    s16 width, height;   // image size in pixels
    float uScale;        // pixels to texture coordinates across
    float vScale;
    u8 inUse;
};

struct TextureTable {
    TextureRecord** records;  // grows by one record at a time
    int count;
    int capacity;
    bool cornerIds;           // corner-id mode (shader_enable_corner_id)
    const TexturePageEntry** entries;  // known entries, sorted by address
    int entryCount;
    int entryCapacity;
};
extern TextureTable g_TextureTable;

// Empties the texture table and the known entries, turns corner-id mode off
// and resets the texture store (every texture object freed).
void GR_Texture_Reset();

// ---- Texture values ----

constexpr s64 kNoTexture = -1;

struct TextureRef {
    const TexturePageEntry* entry;  // a known entry, or null
    int id;                         // a valid texture id, or -1
};
// A page entry when value is the address of a known one; else a texture id
// when it names a valid one; else neither.
TextureRef GR_TextureValue_Resolve(s64 value);
s64 GR_TextureValue_FromEntry(const TexturePageEntry* entry);

// Known entries: the loader registers the TPAG records; areas that make
// entries at run time register them while they live.
void GR_TPE_Register(const TexturePageEntry* entry);
void GR_TPE_Unregister(const TexturePageEntry* entry);
void GR_TPE_RegisterBlock(const TexturePageEntry* const* entries, int count);
bool GR_TPE_IsKnown(const TexturePageEntry* entry);

// ---- The table ----

int GR_Texture_Create(int width, int height, bool renderTarget);
int GR_Texture_AddObject(GLTexture* texture, int width, int height);
// RGBA pixels when byteSize is width * height * 4 (copied); otherwise image
// file data (PNG, "RAW ", "PVR!"), copied and never halved.
int GR_Texture_CreateFromData(int width, int height, const void* data, int byteSize);
// A texture page of the game data: the data are borrowed (they live for the
// run); mayHalve lets the texture scale halve it.
int GR_Texture_CreateFromFileData(const u8* data, u32 size, bool mayHalve);
// The bitmap's pixels; -1 for null.
int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// White pixels with the 8-bit image as alpha.
int GR_Texture_CreateFromAlpha(int width, int height, const u8* alpha);
void GR_Texture_Free(int id);
// Releases the table's records (not the texture objects).
void GR_Texture_FreeAll();
int GR_Texture_Exists(int id);
float GR_Texture_GetWidth(int id);
float GR_Texture_GetHeight(int id);
GLTexture* GR_Texture_GetHandle(int id);
TextureRecord* GR_Texture_GetRecord(int id);
void GR_Texture_Preload(int id);
void GR_Texture_SetPriority(int id, int priority);
// Every texture object drops its GL data (uploaded again on next use).
void GR_Texture_FlushAll();

// ---- Drawing ----
// Each queues one textured quad (tiled: several) in the vertex batch and
// returns true, or draws nothing and returns false for an invalid id or
// entry. Colours are colour words (red in the low byte); alpha 0..1; angles
// in radians, positive turning anticlockwise on screen. Corner colours and
// points run top-left, top-right, bottom-right, bottom-left.

struct QuadCorners {
    float x[4], y[4];
};

bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_DrawExt(int id, u32 colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                        float yScale, float angle, float alpha);
bool GR_Texture_DrawPart(int id, u32 colour, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, float alpha);
bool GR_Texture_DrawGeneral(int id, const u32 colours[4], float left, float top, float width, float height,
                            float x, float y, float xScale, float yScale, float angle, float alpha);
bool GR_Texture_DrawTiled(int id, bool tileAcross, bool tileDown, u32 colour, float xOrigin, float yOrigin, float x,
                          float y, float xScale, float yScale, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, float alpha);
bool GR_Texture_DrawQuad(GLTexture* texture, const u32 colours[4], const QuadCorners& corners, float leftU,
                         float topV, float rightU, float bottomV);

bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y);
bool GR_TPE_DrawExt(TexturePageEntry* entry, u32 colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, u32 colour, float left, float top, float width, float height, float x,
                     float y, float xScale, float yScale, float angle, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, const u32 colours[4], float left, float top, float width,
                        float height, float x, float y, float xScale, float yScale, float angle, float alpha);
bool GR_TPE_DrawPos(TexturePageEntry* entry, u32 colour, const QuadCorners& corners, float alpha);
bool GR_TPE_DrawTiled(TexturePageEntry* entry, bool tileAcross, bool tileDown, u32 colour, float xOrigin,
                      float yOrigin, float x, float y, float xScale, float yScale, float regionLeft, float regionTop,
                      float regionWidth, float regionHeight, float alpha);

// Corner-id mode: page-entry draws and GR_Texture_Draw mark the quad's
// corners in bit 0 and bit 16 of the vertex colours.
void GR_Texture_SetCornerIds(bool on);
bool GR_Texture_GetCornerIds();
