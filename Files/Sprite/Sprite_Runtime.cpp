// Run-time sprites: the CSprite loaders and editors (files, encoded image
// data, pixels, strips, vector files, decoded images, merges, alpha from
// another sprite, page read-back) and the table operations that add,
// replace, copy and download sprites.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/JPEG_Main.h"
#include "Graphics_API/PNG_Main.h"
#include "Graphics_API/TBitmap.h"
#include "Platform/LoadSave.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Skeleton.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"

namespace {

// Image kinds told by their first bytes.
enum class ImageKind { Jpeg, Gif, Png, Unknown };

constexpr u8 kJpegMagic[3] = {0xFF, 0xD8, 0xFF};
constexpr u8 kGifMagic[4] = {'G', 'I', 'F', '8'};
constexpr u8 kPngMagic[4] = {0x89, 'P', 'N', 'G'};
constexpr const char kSkeletonExtension[] = ".json";
constexpr const char kVectorExtension[] = ".vxs";
constexpr const char kHttpPrefix[] = "http://";
constexpr const char kHttpsPrefix[] = "https://";
// The "Image Loaded" asynchronous event.
constexpr int kImageLoadedEvent = 60;
constexpr int kHttpOk = 200;

// Needs a non-null buffer that holds at least length bytes. A buffer that is too short is turned
// down before memcmp reads past it.
bool StartsWith(const u8* data, int size, const u8* magic, int length)
{
    return data != nullptr && size >= length && std::memcmp(data, magic, (size_t)length) == 0;
}

// Checks the signatures in the order JPEG, GIF, PNG. A null, short or unmatched buffer is Unknown.
// LoadFromFile still tries an Unknown buffer as PNG, while the download callback turns it down.
ImageKind KindOf(const u8* data, int size)
{
    if (StartsWith(data, size, kJpegMagic, (int)sizeof kJpegMagic)) return ImageKind::Jpeg;
    if (StartsWith(data, size, kGifMagic, (int)sizeof kGifMagic)) return ImageKind::Gif;
    if (StartsWith(data, size, kPngMagic, (int)sizeof kPngMagic)) return ImageKind::Png;
    return ImageKind::Unknown;
}

bool EndsWithNoCase(const char* text, const char* end)
{
    // Compares only the last strlen(end) characters, ignoring case. For example, "Hero.JSON"
    // matches ".json", and any text shorter than end is false.
    size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && strcasecmp(text + n - m, end) == 0;
}

bool IsUrl(const char* name)
{
    return std::strncmp(name, kHttpPrefix, sizeof kHttpPrefix - 1) == 0 ||
           std::strncmp(name, kHttpsPrefix, sizeof kHttpsPrefix - 1) == 0;
}

// The extension from the last '.' equals ".vxs", case ignored.
bool IsVectorFile(const char* name)
{
    // strrchr finds the last dot, so "a.vxs.png" is not a vector file and a name without a dot is
    // false.
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && strcasecmp(dot, kVectorExtension) == 0;
}

bool LocalFileExists(const char* name)
{
    // Looks in the same two places as ReadLocalFile. A name that passes here can still fail later,
    // if reading or decoding it fails.
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

// The whole file from the save area, else the bundle; null when neither.
u8* ReadLocalFile(const char* name, int* size)
{
    *size = 0;
    // The save area is checked first, so a saved file hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

// The loaders clear a sprite; the table's name and index stay with it.
class KeepIdentity {
public:
    // Captures the name pointer and index on construction and writes them back on destruction. The
    // loaders wrap Clear() in a block with one of these, so the slot's identity is back in place
    // before any field is set. Copying is deleted so the restore happens exactly once.
    explicit KeepIdentity(CSprite* s) : m_Sprite(s), m_Name(s->name), m_Index(s->index) {}
    ~KeepIdentity()
    {
        m_Sprite->name = m_Name;
        m_Sprite->index = m_Index;
    }
    KeepIdentity(const KeepIdentity&) = delete;
    KeepIdentity& operator=(const KeepIdentity&) = delete;

private:
    CSprite* m_Sprite;
    const char* m_Name;
    int m_Index;
};

// Everything a download needs to finish its load later. StartDownload allocates it,
// Sprite_HttpCallback reads it and Sprite_HttpCleanup deletes it.
struct SpriteLoadContext {
    int index;
    int frames;
    int xorigin, yorigin;
    u32 flags;
};
// SpriteLoadContext::flags.
constexpr u32 LOAD_PRECISE = 1u << 0;
constexpr u32 LOAD_REMOVE_BACKGROUND = 1u << 1;
constexpr u32 LOAD_SMOOTH = 1u << 2;
constexpr u32 LOAD_PRELOAD = 1u << 3;

u32 LoadFlags(bool precise, bool removeBackground, bool smooth, bool preload)
{
    // Each true argument sets its own bit. For example, precise plus smooth gives 1 | 4 = 5.
    return (precise ? LOAD_PRECISE : 0u) | (removeBackground ? LOAD_REMOVE_BACKGROUND : 0u) |
           (smooth ? LOAD_SMOOTH : 0u) | (preload ? LOAD_PRELOAD : 0u);
}

void StartDownload(const char* url, int index, int frames, int xorigin, int yorigin, u32 flags)
{
    // The context is heap-allocated because it must outlive this call. It goes to the request as
    // user data and is freed only through Sprite_HttpCleanup.
    auto* context = new SpriteLoadContext{index, frames, xorigin, yorigin, flags};
    LoadSave_HttpGet(url, 0, Sprite_HttpCallback, Sprite_HttpCleanup, context);
}

// A new last slot holding a sprite without frames; its index.
int AddSlot()
{
    // The new slot is always the last one, which is what lets DropSlot give it back.
    return Sprite_AddEmpty();
}

// Gives back the slot of a failed addition.
void DropSlot()
{
    // Removes the last slot, whatever it holds. It is only correct straight after the matching
    // AddSlot, before anything else has been added to the table.
    g_Sprites.table.DropLast();
}

// The slot's sprite, made when the slot is empty (named as the table has
// it).
CSprite* SlotSprite(int index)
{
    AssetTable<CSprite>& t = g_Sprites.table;
    // A reference into the table, so assigning a new sprite here fills the slot itself.
    CSprite*& slot = t.Slot((size_t)index);
    if (slot == nullptr) slot = new CSprite();
    // The index and name are rewritten even when the slot already held a sprite, so a reused
    // sprite always carries the table's current name.
    slot->index = index;
    slot->name = t.names[(size_t)index];
    return slot;
}

// An image as a frame bitmap: direct copies its 32-bit pixels as they are,
// otherwise it is converted with background removal and smoothing as
// flagged. Null when it gives no pixels.
CBitmap32* FrameOf(IBitmap* image, bool removeBackground, bool smooth, bool direct)
{
    if (image == nullptr) return nullptr;
    // A direct frame is built with false, false, true, so removeBackground and smooth are ignored
    // on that path.
    auto* b = direct ? new CBitmap32(image, false, false, true) : new CBitmap32(image, removeBackground, smooth, false);
    // An image that gives no pixels is deleted here, so callers only ever see a valid bitmap or
    // null.
    if (!b->IsValid()) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace

// ---- CSprite loaders ---------------------------------------------------------------------------

bool CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smoothEdges, int frames, bool direct)
{
    // The strip is fetched before Clear and deleted once the frame bitmap has been made from it.
    IBitmap* strip = loader != nullptr ? loader->GetFrame(0) : nullptr;
    {
        KeepIdentity keep(this);
        // Clear runs inside the block so the name and index are restored before the new fields are
        // written.
        Clear();
    }
    transparent = removeBackground;
    smooth = smoothEdges;
    // A frame count below 1 is treated as 1.
    if (frames < 1) frames = 1;
    // Integer division sets the frame width. A 100-pixel strip with 3 frames gives 33, and the
    // last column is left out. A strip narrower than the frame count gives 0, and the load fails.
    int frameWidth = strip != nullptr ? strip->GetWidth() / frames : 0;
    CBitmap32* whole = frameWidth >= 1 ? FrameOf(strip, removeBackground, smoothEdges, direct) : nullptr;
    delete strip;
    if (whole == nullptr) {
        WarningConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    int frameHeight = whole->GetHeight();
    // Frame i is cut from the whole strip at x = i * frameWidth. With a width of 33, frame 2
    // starts at x = 66, and every frame is the full strip height.
    for (int i = 0; i < frames; ++i) bitmaps.push_back(new CBitmap32(whole, i * frameWidth, 0, frameWidth, frameHeight));
    delete whole;
    width = frameWidth;
    height = frameHeight;
    frameCount = frames;
    return true;
}

bool CSprite::CreateFromPixels(const u8* rgba, int w, int h, int frames, bool precise_, bool removeBackground,
                               bool smoothEdges, int xorigin, int yorigin, bool direct)
{
    // A null pixel pointer gives a null loader, which LoadStrip reports as a failure with a
    // warning.
    BitmapLoader* loader = rgba != nullptr ? BitmapLoader_CreateFromRGBA(rgba, w, h) : nullptr;
    bool made = LoadStrip(loader, removeBackground, smoothEdges, frames, direct);
    delete loader;
    // These settings, and the texture, bounding-box and mask steps below, run whether or not
    // LoadStrip succeeded. The returned flag is the only sign of failure.
    bboxMode = BBOX_AUTOMATIC;
    preload = true;
    precise = precise_;
    originX = xorigin;
    originY = yorigin;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return made;
}

namespace {

// Decodes data of a kind into pixels and hands them to the sprite; false
// (the sprite unchanged) when they do not decode.
bool LoadEncoded(CSprite* s, ImageKind kind, const u8* data, int size, int frames, bool precise,
                 bool removeBackground, bool smooth, int xorigin, int yorigin, bool direct)
{
    int w = 0, h = 0;
    // PNG pixels are released through PNG_FreeDecoder, not MEM_FREE, so PNG takes its own path.
    if (kind == ImageKind::Png) {
        u8* pixels = PNG_LoadImage(data, size, &w, &h, false);
        // Returning before CreateFromPixels leaves the sprite exactly as it was when the data does
        // not decode.
        if (pixels == nullptr) return false;
        bool made = s->CreateFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xorigin, yorigin,
                                        direct);
        PNG_FreeDecoder();
        return made;
    }
    // Any kind other than Png or Jpeg goes to the GIF decoder. Callers never pass Unknown here.
    u8* pixels = kind == ImageKind::Jpeg ? JPEG_Decode(data, size, &w, &h) : GIF_Decode(data, size, &w, &h);
    if (pixels == nullptr) return false;
    bool made = s->CreateFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xorigin, yorigin, direct);
    MEM_FREE(pixels);
    return made;
}

}  // namespace

bool CSprite::LoadFromJPEGData(const u8* data, int size, int frames, bool precise_, bool removeBackground,
                               bool smoothEdges, int xorigin, int yorigin, bool direct)
{
    // Each of the three typed loaders forces its decoder, whatever the data's first bytes say.
    return LoadEncoded(this, ImageKind::Jpeg, data, size, frames, precise_, removeBackground, smoothEdges, xorigin,
                       yorigin, direct);
}

bool CSprite::LoadFromGIFData(const u8* data, int size, int frames, bool precise_, bool removeBackground,
                              bool smoothEdges, int xorigin, int yorigin, bool direct)
{
    return LoadEncoded(this, ImageKind::Gif, data, size, frames, precise_, removeBackground, smoothEdges, xorigin,
                       yorigin, direct);
}

bool CSprite::LoadFromPNGData(const u8* data, int size, int frames, bool precise_, bool removeBackground,
                              bool smoothEdges, int xorigin, int yorigin, bool direct)
{
    return LoadEncoded(this, ImageKind::Png, data, size, frames, precise_, removeBackground, smoothEdges, xorigin,
                       yorigin, direct);
}

bool CSprite::LoadFromFile(const char* fileName, int frames, bool precise_, bool removeBackground, bool smoothEdges,
                           bool, int xorigin, int yorigin, bool direct)
{
    // The unnamed bool, which sits in the preload position, is not used by this loader.
    if (fileName == nullptr) return false;
    // If a ".json" name gives no skeleton, the code falls through and tries to read the same file
    // as an image.
    if (EndsWithNoCase(fileName, kSkeletonExtension)) {
        CSkeletonSprite* s = SkeletonSprite_CreateFromFile(fileName);
        if (s != nullptr) {
            {
                KeepIdentity keep(this);
                Clear();
            }
            // A skeleton sprite keeps no bitmaps; frameCount is set to SPRITE_SKELETON_FRAMES.
            kind = SPRITE_KIND_SKELETON;
            skeleton = s;
            frameCount = SPRITE_SKELETON_FRAMES;
            return true;
        }
    }
    int size = 0;
    u8* data = ReadLocalFile(fileName, &size);
    if (data == nullptr) return false;
    // kind_ is a local and is distinct from the member kind that the skeleton branch sets.
    ImageKind kind_ = KindOf(data, size);
    bool made = false;
    if (kind_ == ImageKind::Jpeg || kind_ == ImageKind::Gif)
        made = LoadEncoded(this, kind_, data, size, frames, precise_, removeBackground, smoothEdges, xorigin, yorigin,
                           direct);
    // The PNG attempt covers a PNG signature, an Unknown signature, and a JPEG or GIF that failed
    // to decode.
    if (!made)
        made = LoadEncoded(this, ImageKind::Png, data, size, frames, precise_, removeBackground, smoothEdges, xorigin,
                           yorigin, direct);
    // The file buffer is freed on every path once it has been read.
    MEM_FREE(data);
    return made;
}

bool CSprite::LoadVectorFile(const char* fileName, int xorigin, int yorigin)
{
    int size = 0;
    // The file is read before Clear, so a missing name leaves the sprite untouched.
    u8* data = fileName != nullptr ? ReadLocalFile(fileName, &size) : nullptr;
    if (data == nullptr) return false;
    {
        KeepIdentity keep(this);
        Clear();
    }
    // Marking the data as not from game data makes LoadVector apply the run-time defaults:
    // precision from the masks, automatic bounding box, preload and the given origin.
    vectorFromGameData = false;
    bool made = LoadVector(data, (u32)size, xorigin, yorigin);
    MEM_FREE(data);
    return made;
}

// ---- CSprite editors ---------------------------------------------------------------------------

bool CSprite::CreateFromBitmap(IBitmap* image, bool precise_, bool removeBackground, bool smoothEdges,
                               bool preload_, int xorigin, int yorigin, bool direct)
{
    // The frame is built before Clear, so a bitmap without pixels leaves the sprite unchanged.
    CBitmap32* frame = FrameOf(image, removeBackground, smoothEdges, direct);
    if (frame == nullptr) return false;
    {
        KeepIdentity keep(this);
        Clear();
    }
    // The sprite takes the image's size and becomes a single-frame sprite.
    width = frame->GetWidth();
    height = frame->GetHeight();
    frameCount = 1;
    bboxMode = BBOX_AUTOMATIC;
    transparent = removeBackground;
    smooth = smoothEdges;
    preload = preload_;
    precise = precise_;
    originX = xorigin;
    originY = yorigin;
    bitmaps.push_back(frame);
    DebugConsole->Output("Init Texture\n");
    InitTexture();
    DebugConsole->Output("Init local TPE\n");
    InitLocalTPE();
    DebugConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    DebugConsole->Output("Create Mask\n");
    CreateMask();
    return true;
}

bool CSprite::AddFromBitmap(IBitmap* image, bool removeBackground, bool smoothEdges, bool direct)
{
    // Only bitmap sprites take added frames.
    if (kind != SPRITE_KIND_BITMAP) return false;
    // Frames that live on texture pages are first read back into bitmaps, so the new frame can be
    // appended beside them.
    if (OnGamePages() && !ReadBackFrames()) return false;
    CBitmap32* frame = FrameOf(image, removeBackground, smoothEdges, direct);
    if (frame == nullptr) return false;
    // The first frame sets the sprite's size.
    if (!HasFrames()) {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    // Every frame after the first is made the sprite's width and height.
    frame->Resize(width, height);
    bitmaps.push_back(frame);
    frameCount = (int)bitmaps.size();
    // The old page entries are freed before the texture and local entries are rebuilt over the now
    // larger bitmap list.
    FreeEntries();
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

void CSprite::Merge(const CSprite* source)
{
    // A null source, or merging a sprite into itself, does nothing.
    if (source == nullptr || source == this) return;
    // An empty destination takes the source's size. Every copied frame is then resized to the
    // destination's width and height.
    if (!HasFrames()) {
        width = source->width;
        height = source->height;
    }
    // Frames that exist only on game-data pages cannot be copied or added to.
    if (HasFrames() && bitmaps.empty()) {
        ReportRuntimeError("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source->HasFrames() && source->bitmaps.empty()) {
        ReportRuntimeError("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // Each source bitmap is copied, so the source keeps its own frames.
    for (const CBitmap32* b : source->bitmaps) {
        auto* copy = new CBitmap32(*b);
        copy->Resize(width, height);
        bitmaps.push_back(copy);
    }
    frameCount = (int)bitmaps.size();
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    // A source without frames leaves the destination untouched, with no error.
    if (source == nullptr || !source->HasFrames()) return;
    if (OnGamePages()) {
        ReportRuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                           false);
        return;
    }
    if (source->OnGamePages() || source->bitmaps.empty()) {
        ReportRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated",
                           false);
        return;
    }
    // Destination frame i takes its alpha from source frame i modulo the source's count. Five
    // destination frames over two source frames use source frames 0, 1, 0, 1, 0.
    for (size_t i = 0; i < bitmaps.size(); ++i)
        bitmaps[i]->SetAlphaFromBitmap(source->bitmaps[i % source->bitmaps.size()]);
    InitTexture();
    InitLocalTPE();
}

bool CSprite::ReadBackFrames()
{
    // Frames are rebuilt from the texture-page entries, one bitmap per frame, each at the frame's
    // full size.
    if (kind != SPRITE_KIND_BITMAP) return false;
    // Existing bitmaps are deleted first, so the list only ever holds frames read in this call.
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    for (int i = 0; i < frameCount; ++i) {
        const TexturePageEntry* e = (size_t)i < entries.size() ? entries[(size_t)i] : nullptr;
        // A missing or empty entry stops the read with false. Bitmaps then keeps only the frames
        // read before it.
        if (e == nullptr || e->width < 1 || e->height < 1) return false;
        u8* pixels = GR_Texture_ReadPixels(GR_Texture_GetHandle(e->texture), e->x, e->y, e->width, e->height);
        if (pixels == nullptr) return false;
        // Entries store a cropped image. The bitmap takes the uncropped frame size, at least 1 by
        // 1, and starts fully transparent.
        int fw = std::max<int>(e->frameWidth, 1), fh = std::max<int>(e->frameHeight, 1);
        auto* frame = new CBitmap32(fw, fh, 0);
        u32* bits = frame->GetBits();
        std::fill(bits, bits + (size_t)fw * fh, 0u);
        // The cropped image at its offsets, cut to the frame.
        int left = std::max<int>(e->xOffset, 0), top = std::max<int>(e->yOffset, 0);
        // The crop is clipped to the frame. With a frame 64 wide, an x offset of 10 and an entry
        // 60 wide, cols = min(60, 54) = 54, so the last 6 source columns are dropped.
        int cols = std::min<int>(e->width, fw - left), rows = std::min<int>(e->height, fh - top);
        // Source rows are e->width * 4 bytes apart and destination rows fw * 4. A crop that starts
        // at or past the frame's right edge copies nothing.
        for (int y = 0; y < rows && cols > 0; ++y)
            std::memcpy(bits + (size_t)(top + y) * fw + left, pixels + (size_t)y * e->width * 4, (size_t)cols * 4);
        MEM_FREE(pixels);
        bitmaps.push_back(frame);
    }
    return true;
}

// ---- The table ---------------------------------------------------------------------------------

int Sprite_Add(const char* name, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xorigin, int yorigin)
{
    // Returns -1 for a null name or a local file that does not exist.
    if (name == nullptr) return -1;
    if (IsUrl(name)) {
        // A URL gets its slot at once and its index is returned straight away. The slot's sprite
        // has no frames until Sprite_HttpCallback decodes the download.
        int index = AddSlot();
        StartDownload(name, index, frames, xorigin, yorigin, LoadFlags(precise, removeBackground, smooth, preload));
        return index;
    }
    if (!LocalFileExists(name)) return -1;
    int index = AddSlot();
    CSprite* s = Sprite_Data(index);
    bool made = IsVectorFile(name) ? s->LoadVectorFile(name, xorigin, yorigin)
                                   : s->LoadFromFile(name, frames, precise, removeBackground, smooth, preload,
                                                     xorigin, yorigin, !removeBackground);
    // A failed load gives its slot back, so the table does not grow.
    if (!made) {
        DropSlot();
        return -1;
    }
    return index;
}

int Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int xorigin, int yorigin)
{
    // An index outside the table, or a null name, leaves everything alone and returns 0.
    if (name == nullptr || index < 0 || index >= Sprite_Count()) return 0;
    if (IsUrl(name)) {
        // Makes sure the slot holds a sprite for the callback to load into. The call returns 0
        // even though the download has started.
        SlotSprite(index);
        StartDownload(name, index, frames, xorigin, yorigin, LoadFlags(precise, removeBackground, smooth, preload));
        return 0;
    }
    if (!LocalFileExists(name)) return 0;
    CSprite* s = SlotSprite(index);
    return s->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin,
                           !removeBackground)
               ? 1
               : 0;
}

int Sprite_AddAlpha(const char* name, int frames, bool precise, bool, int xorigin, int yorigin)
{
    if (name == nullptr || !LocalFileExists(name)) return -1;
    int index = AddSlot();
    // Alpha loads always ask for background removal, no smoothing and preload, and always copy
    // directly. The direct path ignores background removal, so the pixels' own alpha is kept.
    if (!Sprite_Data(index)->LoadFromFile(name, frames, precise, true, false, true, xorigin, yorigin, true)) {
        DropSlot();
        return -1;
    }
    return index;
}

int Sprite_ReplaceAlpha(int index, const char* name, int frames, bool precise, bool, int xorigin, int yorigin)
{
    if (name == nullptr || index < 0 || index >= Sprite_Count() || !LocalFileExists(name)) return 0;
    return SlotSprite(index)->LoadFromFile(name, frames, precise, true, false, true, xorigin, yorigin, true) ? 1 : 0;
}

int Sprite_AddFromMemory(const u8* rgba, int width, int height, int frames, bool precise, bool smooth, int xorigin,
                         int yorigin)
{
    int index = AddSlot();
    // The slot is returned whether or not the pixels made a sprite.
    Sprite_Data(index)->CreateFromPixels(rgba, width, height, frames, precise, false, smooth, xorigin, yorigin, true);
    return index;
}

int Sprite_Duplicate(int index)
{
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    // The copy always goes to a new last slot.
    int copyIndex = AddSlot();
    CSprite* copy = Sprite_Data(copyIndex);
    copy->CopyFrom(source);
    // A source whose frames live on game texture pages is turned into the copy's own bitmaps and
    // texture. If read-back fails, the copy keeps the entries copied from the source.
    if (copy->OnGamePages() && copy->ReadBackFrames()) {
        // Clearing the copied entries before InitTexture gives the copy its own pages instead of
        // the source's.
        copy->entries.clear();
        copy->InitTexture();
        copy->InitLocalTPE();
        // The source's masks: the copy collides as its source does.
        copy->masks = source->masks;
        copy->masksPresent = source->masksPresent;
    }
    return copyIndex;
}

bool Sprite_Assign(int index, int source)
{
    // Both indexes must be inside the table. Assigning a sprite to its own slot is not excluded.
    if (source < 0 || source >= Sprite_Count() || index < 0 || index >= Sprite_Count()) return false;
    const CSprite* from = Sprite_Data(source);
    if (from == nullptr) return false;
    // An empty destination slot gets a new sprite before the copy.
    SlotSprite(index)->CopyFrom(from);
    return true;
}

// ---- Downloads ---------------------------------------------------------------------------------

int Sprite_HttpCallback(HTTP_REQ_CONTEXT* request, void* userData, int* map)
{
    auto* context = (SpriteLoadContext*)userData;
    // The last received byte is left out of the image data. A received length of 0 or 1 gives 0
    // bytes.
    int bytes = request->receivedLength > 0 ? request->receivedLength - 1 : 0;
    // An unnamed request reports an empty filename in the event map.
    const char* url = request->name != nullptr ? request->name : "";
    *map = CreateDsMap({{"filename", 0, url},
                        {"id", (double)context->index, nullptr},
                        {"http_status", (double)request->httpStatus, nullptr},
                        {"status", bytes > 0 ? 0.0 : -1.0, nullptr}});
    // The map's status depends only on whether bytes arrived, not on the HTTP status or on whether
    // they decoded.
    CSprite* s = Sprite_Data(context->index);
    // Decoding happens only for HTTP 200 with data, and only while the slot still holds a sprite.
    if (request->httpStatus == kHttpOk && bytes > 0 && s != nullptr) {
        const u8* data = request->resultBuffer;
        ImageKind kind = KindOf(data, bytes);
        bool removeBackground = (context->flags & LOAD_REMOVE_BACKGROUND) != 0;
        // An unrecognised signature is not tried at all, unlike LoadFromFile's PNG fallback.
        bool made = kind != ImageKind::Unknown &&
                    LoadEncoded(s, kind, data, bytes, context->frames, (context->flags & LOAD_PRECISE) != 0,
                                removeBackground, (context->flags & LOAD_SMOOTH) != 0, context->xorigin,
                                context->yorigin, !removeBackground);
        if (made) {
            // The slot's index and table name are written back after the load replaces the
            // sprite's contents.
            s->index = context->index;
            s->name = g_Sprites.table.names[(size_t)context->index];
        } else {
            WarningConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
        }
    }
    // The event number is returned for successes and failures alike.
    return kImageLoadedEvent;
}

void Sprite_HttpCleanup(HTTP_REQ_CONTEXT* request)
{
    // Frees the context allocated in StartDownload and clears the pointer, so the request no
    // longer refers to it.
    delete (SpriteLoadContext*)request->userData;
    request->userData = nullptr;
}
