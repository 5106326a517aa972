// The GL texture store: allocation sizes, the kinds of image data and their
// uploads, pixel copies and region uploads, release and re-upload, stage
// binding with the sampler states, and render targets with their stack.
#include <algorithm>

#include "Graphics_API/DebugFont/DebugFont.h"
#include "Graphics_API/EmbeddedImages.h"
#include "Graphics_API/PNG_Main.h"
#include "support/ImageFixtures.h"
#include "unit/graphics/TextureTest.h"

namespace {

using fixtures::Bytes;

class TextureStore : public TextureTest {};

u32 BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return (u32)name;
}

GLint TexParameter(GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

TEST_F(TextureStore, AllocationSizes)
{
    EXPECT_EQ(GR_Texture_GetMaxSize(), std::min(g_GLCaps.maxTextureSize, 2048));
    struct Case {
        int w, h, flags;
        int allocW, allocH;
        u32 flagBits;
        int levelField;
    } cases[] = {
        {100, 60, 0, 128, 64, 0, 0},
        {100, 60, kCreateRenderTarget, 100, 60, TXF_NonPow2, 63},
        {128, 64, kCreateRenderTarget, 128, 64, 0, 63},
        {3000, 10, 0, 2048, 16, 0, 0},
        {1, 1, 0, 1, 1, 0, 0},
        {1025, 3, 0, 2048, 4, 0, 0},
    };
    for (const Case& c : cases) {
        GLTexture* t = CreateTexture(c.w, c.h, 1, c.flags, TF_RGBA8);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Width(), c.allocW) << c.w << "x" << c.h;
        EXPECT_EQ(t->Height(), c.allocH) << c.w << "x" << c.h;
        EXPECT_EQ(t->flags & TXF_NonPow2, c.flagBits) << c.w << "x" << c.h;
        EXPECT_EQ((int)(t->sizeWord >> 26), c.levelField) << c.w << "x" << c.h;
        EXPECT_EQ(t->pixels != nullptr, (c.flags & kCreateRenderTarget) == 0);
        EXPECT_EQ(t->Uploaded(), (c.flags & kCreateRenderTarget) != 0);
        FreeTexture(t);
    }
    GLTexture* empty = CreateTexture(0, 5, 1, 0, TF_RGBA8);
    EXPECT_EQ(empty->sizeWord, 0xFFFFFFFFu);
    EXPECT_EQ(empty->texture, 0u);
    EXPECT_EQ(empty->pixels, nullptr);
    FreeTexture(empty);
    for (auto [size, pow2] : {std::pair{1, 1}, {2, 2}, {3, 4}, {1025, 2048}, {3000, 2048}, {2048, 2048}})
        EXPECT_EQ(GetPow2TextureSize(size), pow2) << size;
}

// The kind of data is told by its first bytes; the size comes from the
// header, unusable data count as 1 x 1 and fail at every bind.
TEST_F(TextureStore, ImageDataKinds)
{
    Bytes png = fixtures::MakeRGBAPNG(5, 3, std::vector<uint8_t>(60, 9));
    Bytes raw4 = fixtures::MakeRaw(3, 2, 1, std::vector<uint8_t>(12, 0));
    Bytes raw8 = fixtures::MakeRaw(3, 2, 0, std::vector<uint8_t>(24, 0));
    Bytes pvr = fixtures::MakePVR(8, 16, std::vector<uint8_t>(64, 0));
    Bytes other = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
    struct Case {
        const char* name;
        Bytes data;
        int w, h;
        u32 format;
    } cases[] = {
        {"png", png, 5, 3, TF_RGBA8},   {"raw 4444", raw4, 3, 2, TF_RGBA4444}, {"raw 8888", raw8, 3, 2, TF_RGBA8},
        {"pvr", pvr, 8, 16, TF_RGBA8}, {"other", other, 1, 1, 0},
    };
    for (const Case& c : cases) {
        TextureInfo info = {};
        GLTexture* t = CreateTextureFromFileData(c.data.data(), (int)c.data.size(), &info, 0, 0, true);
        EXPECT_EQ(info.width, c.w) << c.name;
        EXPECT_EQ(info.height, c.h) << c.name;
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(info.bitsPerPixel, c.format == TF_RGBA8 ? 32 : 16) << c.name;
        EXPECT_NE(t->data, c.data.data()) << "copied";
        EXPECT_FALSE(t->Uploaded());
        FreeTexture(t);
    }
    GLTexture* t = CreateTextureFromFileData(other.data(), (int)other.size(), nullptr, 0, 0, true);
    std::string log = Console([&] {
        SetTextureStage(0, t);
        SetTextureStage(0, t);
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(log, "FAILED\nFAILED\n");
    EXPECT_FALSE(t->Uploaded());
    EXPECT_EQ(BoundTexture(), g_TextureStore.blank->texture);

    Bytes startsLikeAPNG = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};
    log = Console([&] { CreateTextureFromFileData(startsLikeAPNG.data(), (int)startsLikeAPNG.size(), nullptr, 0, 0, false); });
    EXPECT_EQ(log, "Not a PNG\ngetTextureInfo :: a PNG error occured\n");
}

// What each kind uploads: RAW 4-4-4-4 channels times 17, RAW RGBA as it is,
// PVR decoded, PNG decoded (halved only when it may be and the scale is 2).
TEST_F(TextureStore, UploadedTexels)
{
    std::vector<uint8_t> packed;
    const uint16_t words[2] = {0x1234, 0xF0A5};  // R4 G4 B4 A4, red in the top nibble
    for (uint16_t w : words) fixtures::AppendU16(packed, w);
    Bytes raw4 = fixtures::MakeRaw(2, 1, 1, packed);
    GLTexture* t = CreateTextureFromFileData(raw4.data(), (int)raw4.size(), nullptr, 0, 0, false);
    EXPECT_EQ(Texels(t), (std::vector<u32>{0x44332211u, 0x55AA00FFu}));

    Bytes raw8 = fixtures::MakeRaw(1, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    t = CreateTextureFromFileData(raw8.data(), (int)raw8.size(), nullptr, 0, 0, false);
    EXPECT_EQ(Texels(t), (std::vector<u32>{0x04030201u, 0x08070605u}));

    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i) {
        fixtures::AppendU32(blocks, 0);
        fixtures::AppendU32(blocks, 0x8000u | (31u << 5) | 0x80000000u);  // A: opaque green
    }
    Bytes pvr = fixtures::MakePVR(8, 8, blocks);
    t = CreateTextureFromFileData(pvr.data(), (int)pvr.size(), nullptr, 0, 0, false);
    std::vector<u32> texels = Texels(t);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFF00FF00u), 64);

    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4 * 2; ++i) rgba.insert(rgba.end(), {(uint8_t)(i * 10), 0, 0, 255});
    Bytes png = fixtures::MakeRGBAPNG(4, 2, rgba);
    GR_Texture_SetScale(2);
    GLTexture* halved = CreateTextureFromFileData(png.data(), (int)png.size(), nullptr, 0, kCreateMayHalve, false);
    GLTexture* whole = CreateTextureFromFileData(png.data(), (int)png.size(), nullptr, 0, 0, false);
    int w = 0, h = 0;
    EXPECT_EQ(Texels(halved, &w, &h), (std::vector<u32>{0xFF000000u | (0 + 10 + 40 + 50) / 4, 0xFF000000u | (20 + 30 + 60 + 70) / 4}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(halved->Width(), 4);  // the size word keeps the full size
    EXPECT_EQ(Texels(whole, &w, &h).size(), 8u);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(PNG_DecodeCount(), 0);
}

// Data that do not hold their whole image are refused at upload, never read
// past their end.
TEST_F(TextureStore, ShortDataAreRefused)
{
    Bytes raw = fixtures::MakeRaw(4, 4, 0, std::vector<uint8_t>(60, 1));
    Bytes pvr = fixtures::MakePVR(16, 16, std::vector<uint8_t>(100, 0));
    Bytes huge = fixtures::MakeRaw(100000, 100000, 0, {});
    for (const Bytes* data : {&raw, &pvr, &huge}) {
        GLTexture* t = CreateTextureFromFileData(data->data(), (int)data->size(), nullptr, 0, 0, true);
        std::string log = Console([&] { SetTextureStage(0, t); });
        EXPECT_EQ(log, "FAILED\n");
        EXPECT_FALSE(t->Uploaded());
    }
}

// Pixels go to the top-left of the pixel copy; whatever does not fit is
// dropped, whatever is not covered is cleared.
TEST_F(TextureStore, PixelCopiesAndRegions)
{
    GLTexture* t = CreateTexture(3, 2, 1, 0, TF_RGBA8);  // 4 x 2 allocated
    std::vector<u32> big(8 * 8, 0xFF0000FFu);
    UpdateTexture(t, 8, 8, (const u8*)big.data());
    EXPECT_EQ(std::count((u32*)t->pixels, (u32*)t->pixels + 8, 0xFF0000FFu), 8);
    std::vector<u32> small = {0x11111111u, 0x22222222u};
    UpdateTexture(t, 1, 2, (const u8*)small.data());
    EXPECT_EQ(std::vector<u32>((u32*)t->pixels, (u32*)t->pixels + 8),
              (std::vector<u32>{0x11111111u, 0, 0, 0, 0x22222222u, 0, 0, 0}));
    TextureInfo info = {};
    std::vector<u32> wide(2100 * 1, 0xFFFFFFFFu);
    GLTexture* clipped = CreateTextureFromRGBA((const u8*)wide.data(), 2100, 1, &info, TF_RGBA8);
    EXPECT_EQ(info.width, 2048);
    EXPECT_EQ(clipped->Width(), 2048);

    // Regions upload from the pixel copy once the GL texture exists.
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, 0, 0, 1, 1));  // not uploaded yet: nothing to do
    EXPECT_EQ(Texels(t), (std::vector<u32>{0x11111111u, 0, 0, 0, 0x22222222u, 0, 0, 0}));
    for (int i = 0; i < 8; ++i) ((u32*)t->pixels)[i] = 0xFF000000u | (u32)i;
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, 2, -5, 10, 6));  // clipped to (2, 0) .. (4, 1)
    EXPECT_EQ(Texels(t), (std::vector<u32>{0x11111111u, 0, 0xFF000002u, 0xFF000003u, 0x22222222u, 0, 0, 0}));
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, 4, 0, 1, 1));
    EXPECT_TRUE(GR_Texture_UpdateRegion(t, -3, 0, 2, 1));
    GLTexture* target = CreateTexture(4, 4, 1, kCreateRenderTarget, TF_RGBA8);
    EXPECT_FALSE(GR_Texture_UpdateRegion(target, 0, 0, 1, 1));
    EXPECT_FALSE(GR_Texture_UpdateRegion(nullptr, 0, 0, 1, 1));
}

// Released GL objects come back from the data or the pixel copy on the next
// bind; a render target comes back empty.
TEST_F(TextureStore, ReleaseAndUploadAgain)
{
    Bytes raw = fixtures::MakeRaw(1, 1, 0, {9, 8, 7, 6});
    GLTexture* page = CreateTextureFromFileData(raw.data(), (int)raw.size(), nullptr, 0, 0, false);
    GLTexture* copy = CreateTexture(1, 1, 1, 0, TF_RGBA8);
    u32 white = 0xFFFFFFFFu;
    UpdateTexture(copy, 1, 1, (const u8*)&white);
    GLTexture* target = CreateTexture(2, 2, 1, kCreateRenderTarget, TF_RGBA8);
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(SetRenderTarget(0, target));
    GR_D3D_Clear(0xFF00FF00u, 0, 1, 1.0f);
    ASSERT_TRUE(RestoreRenderTarget());
    EXPECT_EQ(Texels(target), std::vector<u32>(4, 0xFF00FF00u));
    EXPECT_EQ(Texels(page), std::vector<u32>{0x06070809u});

    GR_Texture_FlushAll();
    for (GLTexture* t : {page, copy, target}) EXPECT_FALSE(t->Uploaded());
    EXPECT_EQ(target->framebuffer, kNoGLName);
    EXPECT_EQ(Texels(page), std::vector<u32>{0x06070809u});
    EXPECT_EQ(Texels(copy), std::vector<u32>{0xFFFFFFFFu});
    EXPECT_EQ(Texels(target), std::vector<u32>(4, 0u));
    EXPECT_NE(target->framebuffer, kNoGLName);
}

// Stages take their sampler states; a texture whose size is no power of two
// is always clamped.
TEST_F(TextureStore, StageBindingAndSamplers)
{
    GLTexture* pow2 = CreateTexture(4, 4, 1, 0, TF_RGBA8);
    GLTexture* npot = CreateTexture(6, 6, 1, kCreateRenderTarget, TF_RGBA8);
    ASSERT_NE(npot->flags & TXF_NonPow2, 0u);
    GR_SetTextureRepeat(1);
    GR_SetTextureInterpolation(0);
    Graphics::Flush();
    SetTextureStage(2, pow2);
    int binds = g_TextureStore.bindCount;
    EXPECT_EQ(g_TextureStore.activeStage, 2);
    EXPECT_EQ(BoundTexture(), pow2->texture);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    SetTextureStage(2, pow2);  // cached: no second bind
    EXPECT_EQ(g_TextureStore.bindCount, binds);
    SetTextureStage(2, npot);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    GR_SetTextureRepeat(0);
    GR_SetTextureInterpolation(1);
    Graphics::Flush();
    SetTextureStage(2, pow2);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    SetTextureStage(2, nullptr);
    EXPECT_EQ(BoundTexture(), g_TextureStore.blank->texture);
    SetTextureStage(8, pow2);  // no such stage
    EXPECT_EQ(g_TextureStore.activeStage, 2);
    glActiveTexture(GL_TEXTURE0);
    Texture_ResetActiveStage();
    // Freeing a bound texture leaves no stale cache entry behind.
    SetTextureStage(0, pow2);
    FreeTexture(pow2);
    GLTexture* next = CreateTexture(4, 4, 1, 0, TF_RGBA8);
    SetTextureStage(0, next);
    EXPECT_EQ(BoundTexture(), next->texture);
}

TEST_F(TextureStore, RenderTargetStack)
{
    GLTexture* target = CreateTexture(8, 8, 1, kCreateRenderTarget, TF_RGBA8);
    u32 window = g_TextureStore.currentFramebuffer;
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(pushRenderBufferStack()) << i;
    EXPECT_FALSE(pushRenderBufferStack());
    EXPECT_EQ(g_TextureStore.targets.top, 99);
    while (RestoreRenderTarget()) {
    }
    EXPECT_EQ(g_TextureStore.targets.top, 0);

    EXPECT_FALSE(SetRenderTarget(1, target));
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(SetRenderTarget(0, target));
    EXPECT_EQ(g_RenderTargetFlip, -1);
    EXPECT_EQ(GR_GetCurrentFramebuffer(), target->framebuffer);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((u32)bound, target->framebuffer);
    EXPECT_TRUE(RestoreRenderTarget());
    EXPECT_EQ(g_RenderTargetFlip, 1);
    EXPECT_EQ(GR_GetCurrentFramebuffer(), window);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((u32)bound, window);
    EXPECT_FALSE(RestoreRenderTarget());

    // A texture that is no render target has no framebuffer to bind.
    GLTexture* plain = CreateTexture(4, 4, 1, 0, TF_RGBA8);
    ASSERT_TRUE(pushRenderBufferStack());
    std::string log = Console([&] { EXPECT_FALSE(SetRenderTarget(0, plain)); });
    EXPECT_NE(log.find("File: "), std::string::npos);
    EXPECT_EQ(GR_GetCurrentFramebuffer(), window);
    EXPECT_TRUE(RestoreRenderTarget());
}

// The base level keeps the window's framebuffer even when the stack is
// first used after the platform bound it.
TEST_F(TextureStore, BaseLevelIsTheWindow)
{
    u32 window = GR_GetDefaultFramebuffer();
    SetFrameBuffer(window);
    GLTexture* target = CreateTexture(4, 4, 1, kCreateRenderTarget, TF_RGBA8);
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(SetRenderTarget(0, target));
    ASSERT_TRUE(RestoreRenderTarget());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((u32)bound, window);
    GR_D3D_Clear(0xFF123456u, 0, 1, 1.0f);
    EXPECT_EQ(Pixel(ReadFrame(), 5, 5), 0xFF123456u);
}

// The program's built-in images: an opaque white "RAW " image, the particle
// shapes (white with their coverage in alpha; the square opaque), the debug
// font and a PNG, each made into a texture of the store on request. The
// program's table, used as start-up uses it, is built once, at its first
// read; a table set in its place replaces it.
TEST_F(TextureStore, BuiltInImages)
{
    EmbeddedImages_UseProgramTable();
    ASSERT_EQ(EmbeddedImages_Count(), kEmbeddedImageCount);
    constexpr int kSquare = kEmbeddedFirstShape + 2;
    for (int index = 0; index < kEmbeddedImageCount; ++index) {
        GLTexture* t = EmbeddedImages_CreateTexture(index);
        ASSERT_NE(t, nullptr) << index;
        bool font = index == kEmbeddedDebugFont;
        EXPECT_EQ(t->Width(), font ? 256 : 64) << index;
        EXPECT_EQ(t->Height(), font ? 128 : 64) << index;
        std::vector<u32> texels = Texels(t);
        auto count = [&](auto pred) { return std::count_if(texels.begin(), texels.end(), pred); };
        // White throughout wherever anything shows; coverage in alpha.
        EXPECT_EQ(count([](u32 p) { return p >> 24 != 0 && (p & 0xFFFFFF) != 0xFFFFFF; }), 0) << index;
        long opaque = count([](u32 p) { return p >> 24 == 0xFF; });
        bool shape = index >= kEmbeddedFirstShape && index < kEmbeddedFirstShape + 14;
        if (font) {
            EXPECT_EQ(texels[0], 0x00FFFFFFu) << "the space's corner is clear";
        } else if (!shape || index == kSquare) {
            EXPECT_EQ(opaque, 64 * 64) << index;
        } else {
            EXPECT_GT(count([](u32 p) { return p >> 24 != 0; }), 0) << "shape " << index << " shows something";
            EXPECT_EQ(texels[0] >> 24, 0u) << "shape " << index << " leaves its corner clear";
        }
    }
    int size = 0;
    EXPECT_EQ(std::memcmp(EmbeddedImages_Data(kEmbeddedDebugFont, &size), kDebugFontPNG, (size_t)kDebugFontPNGSize), 0);
    EXPECT_EQ(size, kDebugFontPNGSize);
    EXPECT_EQ(std::memcmp(EmbeddedImages_Data(kEmbeddedPNG, &size), kPNGSignature, 8), 0);
    EXPECT_EQ(EmbeddedImages_CreateTexture(kEmbeddedImageCount), nullptr);
    EXPECT_EQ(EmbeddedImages_CreateTexture(-1), nullptr);

    const u8* font = EmbeddedImages_Data(kEmbeddedDebugFont, &size);
    EmbeddedImages_SetTable(nullptr);
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_EQ(EmbeddedImages_Data(kEmbeddedWhite, &size), nullptr);
    EmbeddedImages_UseProgramTable();
    EXPECT_EQ(EmbeddedImages_Data(kEmbeddedDebugFont, &size), font);
    EXPECT_EQ(EmbeddedImages_Count(), kEmbeddedImageCount);
}

}  // namespace
