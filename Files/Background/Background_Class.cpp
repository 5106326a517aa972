// CBackground: its image (from the game data, decoded images, files,
// colours, gradients, copies and page read-back) and its draws.
#include "Background/Background_Class.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Platform/LoadSave.h"
#include "Game/GameFile.h"

namespace {

// BGND record fields (byte offsets).
enum BgndField : u32 {
    // Each field is a u32 read at this byte offset from the start of a BGND record. BGND_ENTRY
    // holds an offset into the game data, and 0 means the record has no page entry.
    BGND_NAME = 0,
    BGND_TRANSPARENT = 4,
    BGND_SMOOTH = 8,
    BGND_PRELOAD = 12,
    BGND_ENTRY = 16,
};

// Fill colour that stands in for an image larger than the maximum texture size in
// Background_CreateFromBitmap.
constexpr u32 kOpaqueRed = 0xFF0000FFu;

float Radians(float degrees)
{
    // Converts degrees to radians for the draw calls, e.g. 90 becomes about 1.5708.
    return degrees * 3.1415927f / 180.0f;
}

// A decoded image of the RGBA pixels (null for an unusable size).
IBitmap* ImageOf(const u8* rgba, int w, int h)
{
    // The caller owns the returned frame and deletes it; the loader is only needed to produce it.
    BitmapLoader* loader = BitmapLoader_CreateFromRGBA(rgba, w, h);
    if (loader == nullptr) return nullptr;
    IBitmap* image = loader->GetFrame(0);
    delete loader;
    return image;
}

void MakeTexture(CBackground* b)
{
    // The texture is -1 whenever there is no bitmap. Preload is only requested for a real texture.
    b->texture = b->bitmap != nullptr ? GR_Texture_CreateFromBitmap(b->bitmap) : -1;
    if (b->preload && b->texture >= 0) GR_Texture_Preload(b->texture);
}

// The new bitmap replaces the image: entry dropped, texture made again.
void TakeBitmap(CBackground* b, CBitmap32* bitmap)
{
    // Frees the old texture and bitmap first. Clearing entry makes later draws and
    // Background_GetTexture use the new texture instead of the page entry.
    b->DropImage();
    b->entry = nullptr;
    b->bitmap = bitmap;
    MakeTexture(b);
}

}  // namespace

CBackground::~CBackground()
{
    DropImage();
}

void CBackground::DropImage()
{
    // -1 marks "no texture". Resetting it, and nulling bitmap, lets DropImage run again (Init,
    // destructor) without freeing anything twice.
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
    delete bitmap;
    bitmap = nullptr;
}

void CBackground::Init()
{
    // Callers build on this clean state: no image, size 0×0 and all flags off.
    DropImage();
    entry = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
}

void CBackground::LoadFromChunk(u32 record)
{
    Init();
    // record is a byte offset into the game data. If the entry offset is 0, the function returns
    // with width and height still 0 and no texture (-1).
    const u8* p = g_GameFile.data + record;
    transparent = Read_U32(p + BGND_TRANSPARENT) != 0;
    smooth = Read_U32(p + BGND_SMOOTH) != 0;
    preload = Read_U32(p + BGND_PRELOAD) != 0;
    u32 at = Read_U32(p + BGND_ENTRY);
    if (at == 0) return;
    entry = (TexturePageEntry*)(g_GameFile.data + at);
    width = entry->frameWidth;
    height = entry->frameHeight;
}

void CBackground::Assign(const CBackground* other)
{
    // Self-assignment is refused because DropImage would delete the bitmap before it could be
    // copied.
    if (other == nullptr || other == this) return;
    DropImage();
    width = other->width;
    height = other->height;
    transparent = other->transparent;
    smooth = other->smooth;
    preload = other->preload;
    entry = other->entry;
    // The page entry is shared as a pointer into the game data, while the bitmap is copied. The
    // texture is then rebuilt from the copy, or left at -1 when there is none.
    if (other->bitmap != nullptr) bitmap = new CBitmap32(*other->bitmap);
    MakeTexture(this);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CBackground::Draw(float x, float y)
{
    // A page entry takes priority over the texture in every draw method.
    if (entry != nullptr) GR_TPE_Draw(entry, x, y);
    else GR_Texture_Draw(texture, x, y);
}

void CBackground::DrawExt(u32 colour, float x, float y, float xscale, float yscale, float angle, float alpha)
{
    // Callers pass degrees; the draw calls get radians.
    float a = Radians(angle);
    if (entry != nullptr) GR_TPE_DrawExt(entry, colour, 0.0f, 0.0f, x, y, xscale, yscale, a, alpha);
    else GR_Texture_DrawExt(texture, colour, 0.0f, 0.0f, x, y, xscale, yscale, a, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           u32 colour, float alpha)
{
    // DrawPart never rotates, so the angle is fixed at 0.
    if (entry != nullptr) GR_TPE_DrawPart(entry, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha);
    else GR_Texture_DrawPart(texture, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, const u32 colours[4], float alpha)
{
    float a = Radians(angle);
    if (entry != nullptr) GR_TPE_DrawGeneral(entry, colours, left, top, w, h, x, y, xscale, yscale, a, alpha);
    else GR_Texture_DrawGeneral(texture, colours, left, top, w, h, x, y, xscale, yscale, a, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                            float regionLeft, float regionTop, float regionWidth, float regionHeight, u32 colour,
                            float alpha)
{
    if (entry != nullptr)
        GR_TPE_DrawTiled(entry, tileAcross, tileDown, colour, 0.0f, 0.0f, x, y, xscale, yscale, regionLeft, regionTop,
                         regionWidth, regionHeight, alpha);
    else
        GR_Texture_DrawTiled(texture, tileAcross, tileDown, colour, 0.0f, 0.0f, x, y, xscale, yscale, regionLeft,
                             regionTop, regionWidth, regionHeight, alpha);
}

void Background_DrawStretched(CBackground* b, u32 colour, float x, float y, float w, float h, float alpha)
{
    // !(w > 0) also rejects NaN. A zero-size background would divide by zero. Example: width 64
    // and w 128 give an xscale of 2.
    if (!(w > 0.0f) || !(h > 0.0f) || b->width < 1 || b->height < 1) return;
    b->DrawExt(colour, x, y, w / (float)b->width, h / (float)b->height, 0.0f, alpha);
}

// ---- Images ----------------------------------------------------------------------------------

void Background_CreateFromBitmap(CBackground* b, IBitmap* image, bool transparent, bool smooth, bool preload,
                                 bool direct)
{
    b->Init();
    b->transparent = transparent;
    b->smooth = smooth;
    b->preload = preload;
    if (image == nullptr) return;
    b->width = image->GetWidth();
    b->height = image->GetHeight();
    IBitmap* red = nullptr;
    int largest = GR_Texture_GetMaxSize();
    // For an oversized image, e.g. 5000×300 with a limit of 4096, the size is clipped to 4096×300.
    // A plain red fill of that size is used instead of the caller's pixels.
    if (b->width > largest || b->height > largest) {
        WarningConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                               largest);
        b->width = std::min(b->width, largest);
        b->height = std::min(b->height, largest);
        CBitmap32 fill(b->width, b->height, kOpaqueRed);
        red = fill.ToIBitmap();
        image = red;
    }
    b->bitmap = new CBitmap32(image, transparent, smooth, direct);
    delete red;
    MakeTexture(b);
}

bool Background_LoadFromData(CBackground* b, const u8* data, int size, bool transparent, bool smooth, bool preload,
                             bool direct)
{
    // At least four bytes are needed for the signature checks below.
    if (data == nullptr || size < 4) return false;
    int w = 0, h = 0;
    IBitmap* image = nullptr;
    // The format is chosen from the leading bytes. An unrecognised or undecodable file returns
    // false before b is touched.
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        u8* pixels = JPEG_Decode(data, size, &w, &h);
        if (pixels != nullptr) image = ImageOf(pixels, w, h);
        MEM_FREE(pixels);
    } else if (std::memcmp(data, "GIF8", 4) == 0) {
        u8* pixels = GIF_Decode(data, size, &w, &h);
        if (pixels != nullptr) image = ImageOf(pixels, w, h);
        MEM_FREE(pixels);
    } else if (std::memcmp(data, kPNGSignature, 4) == 0) {
        const u8* pixels = PNG_LoadImage(data, size, &w, &h, false);
        if (pixels != nullptr) {
            image = ImageOf(pixels, w, h);
            // PNG pixels are not passed to MEM_FREE here; PNG_FreeDecoder is called once they have
            // been copied into the image.
            PNG_FreeDecoder();
        }
    }
    if (image == nullptr) return false;
    // The image is converted into the background's own CBitmap32, so it can be deleted right
    // after.
    Background_CreateFromBitmap(b, image, transparent, smooth, preload, direct);
    delete image;
    return true;
}

bool Background_LoadFromFile(CBackground* b, const char* fileName, bool transparent, bool smooth, bool preload,
                             bool direct)
{
    if (fileName == nullptr) return false;
    int size = 0;
    // A save file with this name takes precedence over a bundle file of the same name.
    u8* data = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                 : LoadSave_ReadBundleFile(fileName, &size);
    if (data == nullptr) return false;
    // The old image stays until the new one has decoded.
    bool loaded = Background_LoadFromData(b, data, size, transparent, smooth, preload, direct);
    if (!loaded) WarningConsole->Output("Failed to decode background data in %s\n", fileName);
    MEM_FREE(data);
    return loaded;
}

void Background_CreateColour(CBackground* b, int w, int h, u32 colour, bool preload)
{
    b->Init();
    b->preload = preload;
    // The top byte is forced to 0xFF, as in kOpaqueRed; e.g. 0x00123456 becomes 0xFF123456.
    b->bitmap = new CBitmap32(w, h, colour | 0xFF000000u);
    // The size is read back from the bitmap rather than taken from w and h.
    b->width = b->bitmap->GetWidth();
    b->height = b->bitmap->GetHeight();
    MakeTexture(b);
}

void Background_CreateGradient(CBackground* b, int w, int h, u32 colour1, u32 colour2, int kind, bool preload)
{
    b->Init();
    b->preload = preload;
    b->bitmap = new CBitmap32(w, h, colour1, colour2, kind);
    b->width = b->bitmap->GetWidth();
    b->height = b->bitmap->GetHeight();
    MakeTexture(b);
}

void Background_SetAlphaFromBackground(CBackground* b, const CBackground* other)
{
    // Both backgrounds need their own bitmap. A background that only has a page entry must first
    // go through Background_MakeOwnBitmap.
    if (b->bitmap == nullptr || other == nullptr || other->bitmap == nullptr) {
        WarningConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    b->bitmap->SetAlphaFromBitmap(other->bitmap);
    // The old texture is freed so MakeTexture builds a new one from the changed pixels.
    if (b->texture >= 0) GR_Texture_Free(b->texture);
    MakeTexture(b);
}

void Background_RecreateTexture(CBackground* b)
{
    if (b->texture >= 0) GR_Texture_Free(b->texture);
    MakeTexture(b);
}

bool Background_MakeOwnBitmap(CBackground* b)
{
    // Only a background drawn from a page entry and without its own bitmap can be converted.
    if (b->bitmap != nullptr || b->entry == nullptr) return false;
    const TexturePageEntry& e = *b->entry;
    GLTexture* page = GR_Texture_GetHandle(e.texture);
    if (page == nullptr || e.width <= 0 || e.height <= 0) return false;
    // Reads the entry's cropped rectangle from the page, 4 bytes per pixel, row by row.
    u8* rows = GR_Texture_ReadPixels(page, e.x, e.y, e.width, e.height);
    if (rows == nullptr) return false;
    // The cropped image goes back to its place in the full frame, so the
    // copy draws as the original does.
    int fw = std::max<int>(e.frameWidth, 1), fh = std::max<int>(e.frameHeight, 1);
    // The frame starts zero-filled, so the area around the crop stays all zero bytes. Example: a
    // 10×8 crop at offset (3,2) in a 16×16 frame fills rows 2–9 and columns 3–12.
    std::vector<u8> frame((size_t)fw * fh * 4, 0);
    for (int y = 0; y < e.height; ++y) {
        int ty = e.yOffset + y;
        // Pixels that land outside the frame are skipped instead of written out of bounds.
        if (ty < 0 || ty >= fh) continue;
        for (int x = 0; x < e.width; ++x) {
            int tx = e.xOffset + x;
            if (tx < 0 || tx >= fw) continue;
            std::memcpy(&frame[((size_t)ty * fw + tx) * 4], rows + ((size_t)y * e.width + x) * 4, 4);
        }
    }
    MEM_FREE(rows);
    IBitmap* image = ImageOf(frame.data(), fw, fh);
    if (image == nullptr) return false;
    // TakeBitmap then drops the entry, so later draws use the texture made from this bitmap.
    auto* bitmap = new CBitmap32(image, false, false);
    delete image;
    TakeBitmap(b, bitmap);
    return true;
}

s64 Background_GetTexture(const CBackground* b)
{
    // Returns the page entry's value when there is an entry, otherwise the texture handle, which
    // is -1 when there is no image.
    if (b->entry != nullptr) return GR_TextureValue_FromEntry(b->entry);
    return b->texture;
}
