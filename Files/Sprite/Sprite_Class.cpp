// CSprite: the record, the SPRT reader, textures and local page entries, and
// the frame queries.
#include "Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Game/GameFile.h"
#include "Sprite/Sprite_Skeleton.h"

namespace {

// SPRT record fields (byte offsets).
enum SprtField : u32 {
    // Byte offsets of 32-bit words in a SPRT record. Up to the frame count both forms match. A
    // count of 0 or more is followed by page-entry offsets at 60; a count of -1 has the mask count
    // at 60 and the kind at 64.
    SPRT_NAME = 0,
    SPRT_WIDTH = 4,
    SPRT_HEIGHT = 8,
    SPRT_BBOX_LEFT = 12,
    SPRT_BBOX_RIGHT = 16,
    SPRT_BBOX_BOTTOM = 20,
    SPRT_BBOX_TOP = 24,
    SPRT_TRANSPARENT = 28,
    SPRT_SMOOTH = 32,
    SPRT_PRELOAD = 36,
    SPRT_BBOX_MODE = 40,
    SPRT_PRECISE = 44,
    SPRT_ORIGIN_X = 48,
    SPRT_ORIGIN_Y = 52,
    SPRT_FRAME_COUNT = 56,
    SPRT_ENTRIES = 60,  // bitmap form
    SPRT_KIND = 64,     // extended form
    // The vector and skeleton offsets are both 72: the kind decides which one the bytes hold.
    SPRT_VECTOR = 72,
    SPRT_SKELETON = 72,
    // Three lengths and two s32 words fill offsets 72 to 91, so the skeleton bytes start at 72 + 5
    // × 4 = 92.
    SPRT_SKELETON_DATA = 92,
};
constexpr s32 kExtendedForm = -1;
constexpr u32 kPageEntryBytes = sizeof(TexturePageEntry);

// No bounds check here: LoadFromChunk checks that the fixed part of the record lies in the file
// before reading.
s32 Word(u32 record, u32 field)
{
    return Read_S32(g_GameFile.data + record + field);
}

// The bytes of the file from offset to its end (0 outside it).
u32 BytesFrom(u64 offset)
{
    // With a size of 100, offset 90 gives 10, and offset 100 or beyond gives 0. The u64 parameter
    // keeps sums such as record + 92 from wrapping.
    return offset < g_GameFile.size ? g_GameFile.size - (u32)offset : 0;
}

// One bit per pixel, most significant bit first, each row padded to whole bytes. With width 10 the
// stride is 2, and pixel 9 is bit 6 of byte 1.
void UnpackMask(const u8* rows, int width, int height, SpriteMask* mask)
{
    mask->width = width;
    mask->height = height;
    mask->bits.assign((size_t)width * height, 0);
    size_t stride = ((size_t)width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const u8* row = rows + (size_t)y * stride;
        for (int x = 0; x < width; ++x)
            mask->bits[(size_t)y * width + x] = (u8)((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
}

}  // namespace

// The distance from the origin to the farthest of the four frame corners, rounded up. A 32×32
// frame with its origin at 16,16 gives √512 ≈ 22.63, so 23; a 3×4 frame with its origin at 0,0
// gives 5.
int Sprite_BoundingRadius(int width, int height, int originX, int originY)
{
    // Squares in doubles (exact here; whole-number squares of far-off
    // origins would overflow 32 bits), roots in single precision.
    auto corner = [](double dx, double dy) {
        return Math_TruncToInt32(std::ceil(std::sqrt((float)(dx * dx + dy * dy))));
    };
    double ox = originX, oy = originY, w = width, h = height;
    int r = corner(ox, oy);
    r = std::max(r, corner(ox, h - oy));
    r = std::max(r, corner(w - ox, h - oy));
    r = std::max(r, corner(w - ox, oy));
    return r;
}

// Construction and destruction both go through Clear, which sets every field back to its empty
// value.
CSprite::CSprite()
{
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::FreeTextures()
{
    // Ids below 0 mean no texture. The vector keeps its length, with every entry set to -1.
    for (int& id : textureIds) {
        if (id >= 0) GR_Texture_Free(id);
        id = -1;
    }
}

void CSprite::FreeEntries()
{
    // Entries that point into the game data are not owned: they are only dropped, never
    // unregistered or deleted.
    if (ownsEntries) {
        for (TexturePageEntry* e : entries) {
            GR_TPE_Unregister(e);
            delete e;
        }
    }
    entries.clear();
    ownsEntries = false;
}

void CSprite::Clear()
{
    if (kind == SPRITE_KIND_VECTOR || vector != nullptr) FreeVectorData();
    vector = nullptr;
    vectorFromGameData = false;
    SkeletonSprite_Delete(skeleton);
    skeleton = nullptr;
    FreeEntries();
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    FreeTextures();
    textureIds.clear();
    masks.clear();
    masksPresent = false;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    frameCount = 0;
    // An empty sprite is 1×1, not 0×0.
    width = height = 1;
    originX = originY = 0;
    boundingRadius = 0;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = BBOX_AUTOMATIC;
    precise = true;
    // Clear only forgets the name pointer; CopyFrom saves the name and index around its own Clear.
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
}

void CSprite::ComputeBoundingRadius()
{
    boundingRadius = Sprite_BoundingRadius(width, height, originX, originY);
}

bool CSprite::LoadFromChunk(u32 record)
{
    // Cleared first, and again on each failure, so a refused record leaves an empty sprite.
    Clear();
    // The 60 bytes up to the frame count's end must lie in the file before any Word read.
    if (!GameFile_Contains(record, SPRT_ENTRIES)) return false;
    width = Word(record, SPRT_WIDTH);
    height = Word(record, SPRT_HEIGHT);
    bboxLeft = Word(record, SPRT_BBOX_LEFT);
    bboxRight = Word(record, SPRT_BBOX_RIGHT);
    bboxBottom = Word(record, SPRT_BBOX_BOTTOM);
    bboxTop = Word(record, SPRT_BBOX_TOP);
    transparent = Word(record, SPRT_TRANSPARENT) != 0;
    smooth = Word(record, SPRT_SMOOTH) != 0;
    preload = Word(record, SPRT_PRELOAD) != 0;
    bboxMode = Word(record, SPRT_BBOX_MODE);
    precise = Word(record, SPRT_PRECISE) != 0;
    originX = Word(record, SPRT_ORIGIN_X);
    originY = Word(record, SPRT_ORIGIN_Y);
    s32 n = Word(record, SPRT_FRAME_COUNT);
    // A negative frame count other than -1 refuses the record.
    if (width < 0 || height < 0 || n < kExtendedForm) {
        Clear();
        return false;
    }

    // countAt moves forward: in the bitmap form it passes the n entry offsets; in the extended
    // bitmap kind it stays at 60, which holds the mask count.
    u32 countAt = record + SPRT_ENTRIES;  // the mask count of the bitmap form
    if (n == kExtendedForm) {
        if (!GameFile_Contains(record, SPRT_KIND + 4)) {
            Clear();
            return false;
        }
        kind = Word(record, SPRT_KIND);
        if (kind == SPRITE_KIND_SKELETON) {
            if (!GameFile_Contains(record, SPRT_SKELETON_DATA)) {
                Clear();
                return false;
            }
            u32 at = record + SPRT_SKELETON;
            // The lengths are at 72, 76 and 80, and the two s32 words on the next lines at 84 and
            // 88.
            u32 lengths[3] = {Read_U32(g_GameFile.data + at), Read_U32(g_GameFile.data + at + 4),
                              Read_U32(g_GameFile.data + at + 8)};
            u64 data = (u64)record + SPRT_SKELETON_DATA;
            // The sum is taken in u64, so three large lengths cannot wrap past the check.
            if ((u64)lengths[0] + lengths[1] + lengths[2] > BytesFrom(data)) {
                Clear();
                return false;
            }
            const u8* p = g_GameFile.data + data;
            // The three blocks lie back to back from offset 92, in the order of their lengths.
            SkeletonSpriteData d = {p,
                                    lengths[0],
                                    p + lengths[0],
                                    lengths[1],
                                    p + lengths[0] + lengths[1],
                                    lengths[2],
                                    Read_S32(g_GameFile.data + at + 12),
                                    Read_S32(g_GameFile.data + at + 16)};
            skeleton = SkeletonSprite_Create(d);
            // A fixed frame count; the skeleton path returns before masks or the bounding radius.
            frameCount = SPRITE_SKELETON_FRAMES;
            return true;
        }
        if (kind == SPRITE_KIND_VECTOR) {
            vectorFromGameData = true;
            u64 data = (u64)record + SPRT_VECTOR;
            // Vector data that cannot be read refuse the record.
            if (!LoadVector(g_GameFile.data + (data < g_GameFile.size ? data : 0), BytesFrom(data), originX,
                            originY)) {
                Clear();
                return false;
            }
            return true;
        }
        // Any other kind is accepted as it is, with no frames.
        if (kind != SPRITE_KIND_BITMAP) return true;
        n = 0;
    } else {
        // n page-entry offsets, each naming a whole entry inside the file.
        if ((u64)n * 4 > BytesFrom(countAt)) {
            Clear();
            return false;
        }
        entries.assign((size_t)n, nullptr);
        for (s32 i = 0; i < n; ++i) {
            u32 entry = Read_U32(g_GameFile.data + countAt + 4 * (u32)i);
            // A zero offset leaves a null entry: a frame with no page.
            if (entry == 0) continue;
            if (!GameFile_Contains(entry, kPageEntryBytes)) {
                Clear();
                return false;
            }
            // These point into the game data; ownsEntries stays false, so FreeEntries does not
            // delete them.
            entries[(size_t)i] = (TexturePageEntry*)(g_GameFile.data + entry);
        }
        countAt += 4 * (u32)n;
    }
    kind = SPRITE_KIND_BITMAP;
    frameCount = n;

    u32 maskCount = 0;
    if (!GameFile_ReadU32(countAt, &maskCount)) {
        Clear();
        return false;
    }
    // Through the s32 cast, counts of 0x80000000 and above count as no masks.
    if ((s32)maskCount >= 1) {
        // Masks need a frame size; their bytes must all lie in the file
        // (compared by division: the product of the counts may pass 64 bits).
        if (width <= 0 || height <= 0) {
            Clear();
            return false;
        }
        // A 10×4 frame needs 2 × 4 = 8 bytes per mask.
        u64 maskBytes = ((u64)width + 7) / 8 * (u64)height;
        u64 at = (u64)countAt + 4;
        // Division rather than multiplication, so maskCount × maskBytes cannot overflow.
        if (maskCount > BytesFrom(at) / maskBytes) {
            Clear();
            return false;
        }
        masks.resize(maskCount);
        for (u32 i = 0; i < maskCount; ++i)
            UnpackMask(g_GameFile.data + at + maskBytes * i, width, height, &masks[i]);
        masksPresent = true;
    }
    ComputeBoundingRadius();
    return true;
}

// Only for bitmap sprites whose frames are their own bitmaps; entries shared from the game data
// keep their pages. One id per frame, with -1 for frames past the bitmaps.
void CSprite::InitTexture()
{
    FreeTextures();
    if ((!entries.empty() && !ownsEntries) || kind != SPRITE_KIND_BITMAP) return;
    textureIds.assign((size_t)std::max(frameCount, 0), -1);
    for (size_t i = 0; i < textureIds.size() && i < bitmaps.size(); ++i) {
        textureIds[i] = GR_Texture_CreateFromBitmap(bitmaps[i]);
        if (preload && textureIds[i] >= 0) GR_Texture_Preload(textureIds[i]);
    }
}

// One entry per bitmap, covering the whole bitmap, with its texture id. Those ids come from
// InitTexture, so that must run first, as it does in CopyFrom.
void CSprite::InitLocalTPE()
{
    if (!entries.empty() && !ownsEntries) return;
    FreeEntries();
    entries.assign(bitmaps.size(), nullptr);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        s16 w = (s16)bitmaps[i]->GetWidth(), h = (s16)bitmaps[i]->GetHeight();
        s16 texture = (s16)(i < textureIds.size() ? textureIds[i] : -1);
        // Sizes and the texture id are narrowed to s16 here.
        entries[i] = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, texture};
    }
    GR_TPE_RegisterBlock((const TexturePageEntry* const*)entries.data(), (int)entries.size());
    ownsEntries = true;
}

int CSprite::SelectFrame(int frame) const
{
    // With frameCount 4, frame -1 gives -1 % 4 = -1, then 3; frame 9 gives 1.
    int f = frame % frameCount;
    return f < 0 ? f + frameCount : f;
}

const SpriteMask* CSprite::MaskFor(int frame) const
{
    // Masks wrap the same way but over the mask count, which can differ from frameCount.
    if (!masksPresent || masks.empty()) return nullptr;
    int count = (int)masks.size();
    int f = frame % count;
    return &masks[(size_t)(f < 0 ? f + count : f)];
}

s64 CSprite::GetTexture(int frame) const
{
    if (kind != SPRITE_KIND_BITMAP || !HasFrames()) return kNoTexture;
    size_t f = (size_t)SelectFrame(frame);
    // Shared game-data pages give the texture value from the entry itself; owned frames use
    // textureIds.
    if (!ownsEntries && !entries.empty())
        return f < entries.size() && entries[f] != nullptr ? GR_TextureValue_FromEntry(entries[f]) : kNoTexture;
    return f < textureIds.size() ? textureIds[f] : kNoTexture;
}

SpriteBox CSprite::GetFrameRect(int frame) const
{
    SpriteBox box;
    // Frames out of range give the default box: no wrapping here, unlike GetTexture.
    if (kind == SPRITE_KIND_SKELETON || frame < 0 || frame >= frameCount) return box;
    if (kind == SPRITE_KIND_VECTOR) {
        float e[4];
        if (GetVectorExtents(frame, e)) box = {(int)e[0], (int)e[1], (int)e[2], (int)e[3]};
        return box;
    }
    size_t f = (size_t)frame;
    if (!ownsEntries && f < entries.size() && entries[f] != nullptr) {
        const TexturePageEntry& e = *entries[f];
        // The box is the entry's offsets, and those offsets plus its size.
        return {e.xOffset, e.yOffset, e.xOffset + e.width, e.yOffset + e.height};
    }
    if (f < bitmaps.size()) {
        // The array returned is freed here with MEM_FREE once it has been copied into the box.
        int* b = bitmaps[f]->GetOpaqueBounds();
        if (b != nullptr) box = {b[0], b[1], b[2], b[3]};
        MEM_FREE(b);
    }
    return box;
}

IBitmap* CSprite::GetFrameImage(int frame) const
{
    if (kind != SPRITE_KIND_BITMAP || frame < 0 || (size_t)frame >= bitmaps.size()) return nullptr;
    return bitmaps[(size_t)frame]->ToIBitmap();
}

void CSprite::CopyFrom(const CSprite* source)
{
    // Only a bitmap source is copied; otherwise this sprite stays as it was.
    if (source == nullptr || source == this || source->kind != SPRITE_KIND_BITMAP) return;
    const char* keptName = name;
    int keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    precise = source->precise;
    originX = source->originX;
    originY = source->originY;
    frameCount = source->frameCount;
    boundingRadius = source->boundingRadius;
    // Game-data entries are shared as pointers and not owned; otherwise new local entries are made
    // for the copied bitmaps.
    bool sharesPages = !source->ownsEntries && !source->entries.empty();
    if (sharesPages) entries = source->entries;
    // Each bitmap is copied, so the two sprites free their bitmaps apart.
    for (const CBitmap32* b : source->bitmaps) bitmaps.push_back(new CBitmap32(*b));
    // Textures come first, then local entries that take their ids, then the mask.
    InitTexture();
    if (!sharesPages) InitLocalTPE();
    CreateMask();
}
