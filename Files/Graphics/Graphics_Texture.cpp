// The texture table, the known page entries and texture values. The drawing
// members are in Graphics_TextureDraw.cpp.
#include "Graphics/Graphics_Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"

TextureTable g_TextureTable = {};

namespace {

bool Valid(int id)
{
    const TextureTable& t = g_TextureTable;
    return id >= 0 && id < t.count && t.records[id]->inUse != 0;
}

// The lowest free record, or a new one at the end.
int NewId()
{
    // Scans for the lowest record a free left unused, so freed ids are reused first: with records
    // 0, 1 and 2 and id 1 freed, the next id is 1.
    TextureTable& t = g_TextureTable;
    for (int i = 0; i < t.count; ++i) {
        if (t.records[i]->inUse == 0) return i;
    }
    // The pointer array grows by exactly one slot per new record, which keeps capacity equal to
    // count.
    TextureRecord** grown = (TextureRecord**)MEM_REALLOC(t.records, sizeof(TextureRecord*) * (size_t)(t.count + 1));
    if (grown == nullptr) return -1;
    t.records = grown;
    TextureRecord* record = (TextureRecord*)MEM_ALLOC(sizeof(TextureRecord));
    if (record == nullptr) return -1;
    t.records[t.count] = record;
    t.count++;
    t.capacity = t.count;
    return t.count - 1;
}

// Gives the factor from pixels to texture coordinates: a size of 256 gives 1/256. A size of 0 or
// less gives 1, so there is no division by zero.
float Reciprocal(int size)
{
    return size > 0 ? 1.0f / (float)size : 1.0f;
}

// Takes ownership of the texture. When no record can be had, the texture is freed here and -1 is
// returned. A null texture still gets an id.
int Enter(GLTexture* texture, int width, int height, float uScale, float vScale)
{
    int id = NewId();
    if (id < 0) {
        FreeTexture(texture);
        return -1;
    }
    TextureRecord* r = g_TextureTable.records[id];
    r->texture = texture;
    // The size is stored in 16-bit fields.
    r->width = (s16)width;
    r->height = (s16)height;
    r->uScale = uScale;
    r->vScale = vScale;
    r->inUse = 1;
    return id;
}

// Entries are kept ordered by address, so this ordering is what the binary search, lower_bound and
// unique calls rely on.
bool EntryBefore(const TexturePageEntry* a, const TexturePageEntry* b)
{
    return (uintptr_t)a < (uintptr_t)b;
}

bool GrowEntries(int needed)
{
    TextureTable& t = g_TextureTable;
    if (needed <= t.entryCapacity) return true;
    // Doubles the capacity, or uses needed plus 16 when doubling falls short: capacity 0 with 5
    // needed gives 21, and 21 with 22 needed gives 42.
    int capacity = t.entryCapacity * 2 > needed ? t.entryCapacity * 2 : needed + 16;
    auto* grown = (const TexturePageEntry**)MEM_REALLOC(t.entries, sizeof(TexturePageEntry*) * (size_t)capacity);
    if (grown == nullptr) return false;
    t.entries = grown;
    t.entryCapacity = capacity;
    return true;
}

}  // namespace

// ---- Texture values and known entries ----

bool GR_TPE_IsKnown(const TexturePageEntry* entry)
{
    const TextureTable& t = g_TextureTable;
    if (entry == nullptr || t.entryCount == 0) return false;
    return std::binary_search(t.entries, t.entries + t.entryCount, entry, EntryBefore);
}

void GR_TPE_Register(const TexturePageEntry* entry)
{
    GR_TPE_RegisterBlock(&entry, 1);
}

void GR_TPE_RegisterBlock(const TexturePageEntry* const* entries, int count)
{
    TextureTable& t = g_TextureTable;
    // Room for every new pointer is made before any is added; null pointers in the block are
    // skipped.
    if (entries == nullptr || count <= 0 || !GrowEntries(t.entryCount + count)) return;
    for (int i = 0; i < count; ++i)
        if (entries[i] != nullptr) t.entries[t.entryCount++] = entries[i];
    // Re-sorting the whole list and then dropping duplicates means an entry registered twice is
    // kept once, so one unregister removes it.
    std::sort(t.entries, t.entries + t.entryCount, EntryBefore);
    t.entryCount = (int)(std::unique(t.entries, t.entries + t.entryCount) - t.entries);
}

void GR_TPE_Unregister(const TexturePageEntry* entry)
{
    TextureTable& t = g_TextureTable;
    const TexturePageEntry** end = t.entries + t.entryCount;
    const TexturePageEntry** at = std::lower_bound(t.entries, end, entry, EntryBefore);
    if (at == end || *at != entry) return;
    // Closes the gap while keeping the order sorted; an address that is not present leaves the
    // list unchanged.
    std::memmove(at, at + 1, sizeof(*at) * (size_t)(end - at - 1));
    t.entryCount--;
}

TextureRef GR_TextureValue_Resolve(s64 value)
{
    // The known-entry check comes first, so an address in the list always wins over reading the
    // value as an id. kNoTexture fails both tests and gives {null, -1}.
    if (value != kNoTexture) {
        const TexturePageEntry* entry = (const TexturePageEntry*)(uintptr_t)value;
        if (GR_TPE_IsKnown(entry)) return {entry, -1};
    }
    if (value >= 0 && value < g_TextureTable.count && Valid((int)value)) return {nullptr, (int)value};
    return {nullptr, -1};
}

s64 GR_TextureValue_FromEntry(const TexturePageEntry* entry)
{
    return entry != nullptr ? (s64)(uintptr_t)entry : kNoTexture;
}

// ---- The table ----

int GR_Texture_Create(int width, int height, bool renderTarget)
{
    // A failed creation still yields an id whose record holds a null texture with scale 1.
    GLTexture* texture = CreateTexture(width, height, 1, renderTarget ? kCreateRenderTarget : 0, TF_RGBA8);
    if (texture == nullptr) return Enter(nullptr, width, height, 1.0f, 1.0f);
    // Scales come from the texture object's own size, not the requested one. If they differ,
    // GR_Texture_GetWidth reports the fraction: 100 pixels on a 128-wide object gives 100/128.
    return Enter(texture, width, height, Reciprocal(texture->Width()), Reciprocal(texture->Height()));
}

int GR_Texture_AddObject(GLTexture* texture, int width, int height)
{
    return Enter(texture, width, height, Reciprocal(width), Reciprocal(height));
}

int GR_Texture_CreateFromData(int width, int height, const void* data, int byteSize)
{
    TextureInfo info = {};
    GLTexture* texture;
    // Raw pixels are chosen only when the byte count matches exactly: 2 by 2 with 16 bytes. The
    // product is taken in 64 bits so large sizes do not wrap.
    if ((s64)width * height * 4 == (s64)byteSize)
        texture = CreateTextureFromRGBA((const u8*)data, width, height, &info, TF_RGBA8);
    else
        texture = CreateTextureFromFileData((const u8*)data, byteSize, &info, 0, 0, true);
    if (texture == nullptr) return Enter(nullptr, width, height, 1.0f, 1.0f);
    return Enter(texture, width, height, Reciprocal(info.width), Reciprocal(info.height));
}

int GR_Texture_CreateFromFileData(const u8* data, u32 size, bool mayHalve)
{
    TextureInfo info = {};
    GLTexture* texture = CreateTextureFromFileData(data, (int)size, &info, 0, mayHalve ? kCreateMayHalve : 0, false);
    // The record's size and scales come from the decoded image, not from the caller.
    return Enter(texture, info.width, info.height, Reciprocal(info.width), Reciprocal(info.height));
}

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr) return -1;
    return GR_Texture_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetBits(),
                                     bitmap->GetWidth() * bitmap->GetHeight() * 4);
}

int GR_Texture_CreateFromAlpha(int width, int height, const u8* alpha)
{
    // Without usable input a plain texture is made and nothing is uploaded.
    if (width <= 0 || height <= 0 || alpha == nullptr) return GR_Texture_Create(width, height, false);
    u32* pixels = (u32*)MEM_ALLOC_RAW((size_t)width * height * 4);
    int id = GR_Texture_Create(width, height, false);
    if (pixels != nullptr) {
        // Each alpha byte goes into the top byte, with the other three bytes set to white.
        for (size_t i = 0; i < (size_t)width * height; ++i) pixels[i] = (u32)alpha[i] << 24 | 0xFFFFFFu;
        UpdateTexture(GR_Texture_GetHandle(id), width, height, (const u8*)pixels);
        MEM_FREE(pixels);
    }
    return id;
}

void GR_Texture_Free(int id)
{
    if (!Valid(id)) return;
    TextureRecord* r = g_TextureTable.records[id];
    // The record stays in the table, marked free so that NewId can reuse its id.
    FreeTexture(r->texture);
    r->texture = nullptr;
    r->inUse = 0;
}

void GR_Texture_FreeAll()
{
    TextureTable& t = g_TextureTable;
    // Only the records and the array are released; the texture objects are left to
    // TextureStore_Reset.
    for (int i = 0; i < t.count; ++i) MEM_FREE(t.records[i]);
    MEM_FREE(t.records);
    t.records = nullptr;
    t.count = 0;
    t.capacity = 0;
}

void GR_Texture_Reset()
{
    GR_Texture_FreeAll();
    TextureTable& t = g_TextureTable;
    MEM_FREE(t.entries);
    // Assigning an empty table zeroes every field, corner-id mode included. The entries array is
    // freed just before, because this assignment drops the pointer.
    t = TextureTable{};
    TextureStore_Reset();
}

int GR_Texture_Exists(int id)
{
    return Valid(id) ? 1 : 0;
}

float GR_Texture_GetWidth(int id)
{
    // An invalid id reports 1. Otherwise the result is the image width in texture coordinates,
    // width times uScale.
    if (!Valid(id)) return 1.0f;
    const TextureRecord* r = g_TextureTable.records[id];
    return (float)r->width * r->uScale;
}

float GR_Texture_GetHeight(int id)
{
    if (!Valid(id)) return 1.0f;
    const TextureRecord* r = g_TextureTable.records[id];
    return (float)r->height * r->vScale;
}

GLTexture* GR_Texture_GetHandle(int id)
{
    return Valid(id) ? g_TextureTable.records[id]->texture : nullptr;
}

TextureRecord* GR_Texture_GetRecord(int id)
{
    return Valid(id) ? g_TextureTable.records[id] : nullptr;
}

void GR_Texture_Preload(int id)
{
    if (Valid(id)) Texture_Preload(g_TextureTable.records[id]->texture);
}

void GR_Texture_SetPriority(int id, int priority)
{
    if (Valid(id)) Texture_SetPriority(g_TextureTable.records[id]->texture, priority);
}

void GR_Texture_FlushAll()
{
    Texture_ReleaseAllGL();
}

void GR_Texture_SetCornerIds(bool on)
{
    g_TextureTable.cornerIds = on;
}

bool GR_Texture_GetCornerIds()
{
    return g_TextureTable.cornerIds;
}
