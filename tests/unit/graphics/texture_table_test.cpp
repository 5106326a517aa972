// The texture table: ids and their reuse, sizes and scales, the kinds of
// creation, and texture values (ids or known page entries).
#include "Graphics/Graphics_Bitmap32.h"
#include "support/ImageFixtures.h"
#include "unit/graphics/TextureTest.h"

namespace {

class TextureTable : public TextureTest {};

TEST_F(TextureTable, IdsAreReusedLowestFirst)
{
    // On an empty table, five creations hand out ids 0 to 4 in order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GR_Texture_Create(4, 4, false), i);
    GR_Texture_Free(3);
    // Freeing 3 a second time and freeing 99, which was never created, both pass without failing
    // the test; only the first free of 3 empties its slot.
    GR_Texture_Free(3);
    GR_Texture_Free(99);
    EXPECT_EQ(GR_Texture_Exists(3), 0);
    EXPECT_EQ(GR_Texture_GetHandle(3), nullptr);
    // The freed slot 3 is the lowest free id, so it is reused before a new slot 5 is added. That
    // leaves six live textures in six slots.
    EXPECT_EQ(GR_Texture_Create(4, 4, false), 3);
    EXPECT_EQ(GR_Texture_Create(4, 4, false), 5);
    EXPECT_EQ(g_TextureTable.count, 6);
    EXPECT_EQ(g_TextureTable.capacity, 6);
    GR_Texture_FreeAll();
    EXPECT_EQ(g_TextureTable.count, 0);
    EXPECT_EQ(GR_Texture_Exists(0), 0);
}

TEST_F(TextureTable, SizesAndScales)
{
    int id = GR_Texture_Create(100, 60, false);
    // A width of 100 over its next power of two, 128, gives 0.78125. A height of 60 over 64 is
    // checked the same way.
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 0.78125f);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeight(id), 60.0f / 64.0f);
    // Ids with no texture, such as -1 and 77, report a scale of 1.
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(-1), 1.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeight(77), 1.0f);
    int target = GR_Texture_Create(100, 60, true);
    // A render target, created with true, reports a full width of 1 rather than 100/128.
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(target), 1.0f);

    std::vector<u32> pixels(3 * 2, 0xFF0000FFu);
    // 24 bytes are exactly 3 x 2 pixels of four bytes each.
    int rgba = GR_Texture_CreateFromData(3, 2, pixels.data(), 24);
    TextureRecord* r = GR_Texture_GetRecord(rgba);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 3);
    EXPECT_FLOAT_EQ(r->uScale, 0.25f);
    EXPECT_FLOAT_EQ(r->vScale, 0.5f);

    fixtures::Bytes png = fixtures::MakeRGBAPNG(5, 3, std::vector<uint8_t>(60, 1));
    int file = GR_Texture_CreateFromData(5, 3, png.data(), (int)png.size());
    r = GR_Texture_GetRecord(file);
    EXPECT_FLOAT_EQ(r->uScale, 0.2f);
    EXPECT_NE(GR_Texture_GetHandle(file)->data, png.data());  // a copy
    EXPECT_TRUE((GR_Texture_GetHandle(file)->flags & TXF_NoHalving) != 0);
    int page = GR_Texture_CreateFromFileData(png.data(), (u32)png.size(), true);
    EXPECT_EQ(GR_Texture_GetHandle(page)->data, png.data());  // borrowed
    // The page texture keeps the caller's own bytes and, unlike the copied PNG texture, has no
    // no-halving flag.
    EXPECT_EQ(GR_Texture_GetHandle(page)->flags & TXF_NoHalving, 0u);
    EXPECT_EQ(GR_Texture_GetRecord(page)->width, 5);

    int object = GR_Texture_AddObject(CreateTexture(16, 16, 1, 0, TF_RGBA8), 10, 8);
    EXPECT_FLOAT_EQ(GR_Texture_GetRecord(object)->uScale, 0.1f);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(object), 1.0f);
}

TEST_F(TextureTable, BitmapsAndAlphaImages)
{
    // A null bitmap gives -1 instead of an id.
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
    CBitmap32 bitmap(2, 1, 0x00336699u);
    int id = GR_Texture_CreateFromBitmap(&bitmap);
    // The bitmap's colour 0x00336699 comes out with its alpha forced to 0xFF.
    EXPECT_EQ(Texels(GR_Texture_GetHandle(id)), (std::vector<u32>{0xFF336699u, 0xFF336699u}));
    const u8 alpha[4] = {0, 0x40, 0x80, 0xFF};
    id = GR_Texture_CreateFromAlpha(2, 2, alpha);
    // Each alpha byte becomes the top byte over white; for example, 0x40 becomes 0x40FFFFFF.
    EXPECT_EQ(Texels(GR_Texture_GetHandle(id)), (std::vector<u32>{0x00FFFFFFu, 0x40FFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu}));
}

// A value is a page entry only when it is the address of a known entry; any
// other value is an id or nothing, and is never read.
TEST_F(TextureTable, TextureValues)
{
    int id = GR_Texture_Create(4, 4, false);
    TexturePageEntry known[2] = {};
    TexturePageEntry unknown = {};
    GR_TPE_Register(&known[1]);
    GR_TPE_Register(&known[0]);
    GR_TPE_Register(&known[1]);
    // Registering known[1] a second time adds no entry, so the count stays at 2.
    EXPECT_EQ(g_TextureTable.entryCount, 2);

    TextureRef r = GR_TextureValue_Resolve(GR_TextureValue_FromEntry(&known[0]));
    EXPECT_EQ(r.entry, &known[0]);
    // A value that resolves to an entry carries id -1.
    EXPECT_EQ(r.id, -1);
    struct Case {
        s64 value;
        int id;
    } cases[] = {
        {id, id},
        {GR_TextureValue_FromEntry(&unknown), -1},
        {(s64)0x123456789ALL, -1},  // an address nothing lives at
        {-1, -1},
        {-5, -1},
        {1, -1},  // no such id
        {(s64)0x8000000000000000LL, -1},
    };
    // No case is a registered entry's address, so every case resolves with a null entry. Only the
    // live id resolves to an id.
    for (const Case& c : cases) {
        TextureRef ref = GR_TextureValue_Resolve(c.value);
        EXPECT_EQ(ref.entry, nullptr) << c.value;
        EXPECT_EQ(ref.id, c.id) << c.value;
    }
    GR_TPE_Unregister(&known[0]);
    // After known[0] is unregistered, its address resolves to no entry, while known[1] is still
    // found.
    EXPECT_EQ(GR_TextureValue_Resolve(GR_TextureValue_FromEntry(&known[0])).entry, nullptr);
    EXPECT_EQ(GR_TextureValue_Resolve(GR_TextureValue_FromEntry(&known[1])).entry, &known[1]);
    EXPECT_EQ(GR_TextureValue_FromEntry(nullptr), kNoTexture);
}

}  // namespace
