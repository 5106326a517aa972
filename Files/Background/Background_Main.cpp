// The background table, its BGND reader, the run-time additions and the
// completion of background downloads.
#include "Background/Background_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ResourceNames.h"
#include "Graphics/Graphics_Texture.h"
#include "Platform/LoadSave.h"
#include "Game/GameFile.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DSNative.h"

// Kept for the whole run: never destroyed, so nothing is torn down at exit.
BackgroundState& g_Backgrounds = *new BackgroundState;

namespace {

// A BGND record is five u32 words: the name text at 0, three flag words, and the page-entry offset
// at 16. Background_Load checks that all of it lies inside the file before reading.
constexpr u32 kBgndRecordBytes = 20;
// A non-zero entry offset must leave a whole TexturePageEntry inside the file before LoadFromChunk
// reads through it.
constexpr u32 kPageEntryBytes = sizeof(TexturePageEntry);

// Flags of a download, as the context keeps them.
enum DownloadFlag : u32 {
    // These are bits of DownloadContext::flags, packed by StartDownload and unpacked by
    // Background_HttpCallback.
    DOWNLOAD_TRANSPARENT = 1,
    DOWNLOAD_SMOOTH = 2,
    DOWNLOAD_PRELOAD = 4,
};

// One is allocated per download by StartDownload and handed to the request as userData;
// DownloadCleanup deletes it.
struct DownloadContext {
    int index;
    u32 flags;
};

// A case-sensitive prefix test; strncmp stops at the name's end, so a name shorter than the prefix
// simply fails.
bool IsURL(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

bool FileExists(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

// Passed to LoadSave_HttpGet as the request's cleanup; clearing userData leaves no pointer to the
// freed context on the request.
void DownloadCleanup(HTTP_REQ_CONTEXT* request)
{
    delete (DownloadContext*)request->userData;
    request->userData = nullptr;
}

void StartDownload(int index, const char* url, bool transparent, bool smooth, bool preload)
{
    auto* context = new DownloadContext{index, (transparent ? DOWNLOAD_TRANSPARENT : 0u) |
                                                   (smooth ? DOWNLOAD_SMOOTH : 0u) | (preload ? DOWNLOAD_PRELOAD : 0u)};
    LoadSave_HttpGet(url, 0, Background_HttpCallback, DownloadCleanup, context);
}

// The slot's background, made when the slot is empty.
CBackground* SlotBackground(int index)
{
    // Slot grows the table when the index lies past its end, but the callers here check the range
    // first, so it only fills an empty slot.
    CBackground*& slot = g_Backgrounds.table.Slot((size_t)index);
    if (slot == nullptr) slot = new CBackground();
    return slot;
}

// A missing file is checked first so it never creates a slot. On a decode failure, the slot just
// appended is given back; it is still the last one because nothing is appended in between.
int AddFile(const char* name, bool transparent, bool smooth, bool preload, bool direct)
{
    if (!FileExists(name)) return -1;
    int index = Background_CreateNew();
    if (!Background_LoadFromFile(Background_Data(index), name, transparent, smooth, preload, direct)) {
        g_Backgrounds.table.DropLast();
        return -1;
    }
    return index;
}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------

bool Background_Load(u8* payload, u32 length)
{
    // The reset empties the table first, so a load that fails keeps only the records read before
    // the failing one.
    Background_Reset();
    AssetTable<CBackground>& t = g_Backgrounds.table;
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    t.Resize(count);
    for (u32 i = 0; i < count; ++i) {
        // Offsets follow the u32 count, so record i's offset lies at payload + 4 + 4i; for
        // example, the third record (i = 2) is at byte 12.
        u32 record = Read_U32(payload + 4 + 4 * i);
        // An offset of 0 leaves slot i empty, with no name.
        if (record == 0) continue;
        if (!GameFile_Contains(record, kBgndRecordBytes)) return false;
        const u8* p = g_GameFile.data + record;
        u32 name = Read_U32(p), entry = Read_U32(p + 16);
        // Both the name and the entry are validated before LoadFromChunk reads through them; an
        // entry of 0 means no page entry.
        if (!GameFile_TextOk(name) || (entry != 0 && !GameFile_Contains(entry, kPageEntryBytes))) return false;
        auto* b = new CBackground();
        b->LoadFromChunk(record);
        t.items[i] = b;
        const char* text = GameFile_Text(name);
        // A name that yields no text is still stored, as an empty string.
        t.SetName(i, text != nullptr ? text : "");
    }
    return true;
}

void Background_Reset()
{
    g_Backgrounds.table.Clear();
    // The finder is installed again on every reset so that background names resolve through this
    // table.
    Resource_SetFinder(RESOURCE_BACKGROUND, Background_Find);
}

void Background_InitTextures()
{
    for (CBackground* b : g_Backgrounds.table.items)
        if (b != nullptr) Background_RecreateTexture(b);
}

int Background_Count()
{
    return g_Backgrounds.table.Count();
}

bool Background_Exists(int index)
{
    return Background_Data(index) != nullptr;
}

CBackground* Background_Data(int index)
{
    return g_Backgrounds.table.Data(index);
}

const char* Background_GetName(int index)
{
    return g_Backgrounds.table.Name(index);
}

int Background_Find(const char* name)
{
    return g_Backgrounds.table.Find(name);
}

int Background_GetWidth(int index)
{
    const CBackground* b = Background_Data(index);
    return b != nullptr ? b->GetWidth() : 0;
}

int Background_GetHeight(int index)
{
    const CBackground* b = Background_Data(index);
    return b != nullptr ? b->GetHeight() : 0;
}

// ---- Run-time additions ---------------------------------------------------------------------------

int Background_CreateNew()
{
    char name[40];
    // The count is read before Append, so it equals the new index: with 3 slots, the name is
    // "__newbackground3" and 3 is returned.
    std::snprintf(name, sizeof name, "__newbackground%d", Background_Count());
    return g_Backgrounds.table.Append(new CBackground(), name);
}

int Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (name == nullptr) return -1;
    // A URL gets its slot at once, and its index is returned while the background is still empty;
    // the download fills it later.
    if (IsURL(name)) {
        int index = Background_CreateNew();
        StartDownload(index, name, transparent, smooth, preload);
        return index;
    }
    // A transparent image loads with direct false, and an opaque one with direct true.
    return AddFile(name, transparent, smooth, preload, !transparent);
}

int Background_AddAlpha(const char* name, bool preload)
{
    if (name == nullptr) return -1;
    // An alpha image is always transparent, not smooth, and direct.
    return AddFile(name, true, false, preload, true);
}

bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload)
{
    // This range check keeps SlotBackground from growing the table here.
    if (index < 0 || index >= Background_Count() || name == nullptr) return false;
    if (IsURL(name)) {
        // The slot must hold a background before the download completes, because the callback
        // decodes only into an existing one.
        SlotBackground(index);
        StartDownload(index, name, transparent, smooth, preload);
        // The result is false because nothing has been loaded yet, even though the download has
        // started.
        return false;
    }
    if (!FileExists(name)) return false;
    return Background_LoadFromFile(SlotBackground(index), name, transparent, smooth, preload, !transparent);
}

bool Background_ReplaceAlpha(int index, const char* name, bool preload)
{
    if (index < 0 || index >= Background_Count() || name == nullptr || !FileExists(name)) return false;
    return Background_LoadFromFile(SlotBackground(index), name, true, false, preload, true);
}

bool Background_Delete(int index)
{
    return g_Backgrounds.table.Delete(index);
}

int Background_Duplicate(int index)
{
    CBackground* source = Background_Data(index);
    if (source == nullptr) return -1;
    int copy = Background_CreateNew();
    CBackground* b = Background_Data(copy);
    // Assign shares the source's page entry, and MakeOwnBitmap then reads that frame into a bitmap
    // owned by the copy. For a source with its own bitmap, Assign already copied it, so
    // MakeOwnBitmap returns false and its result is ignored.
    b->Assign(source);
    Background_MakeOwnBitmap(b);
    return copy;
}

bool Background_Assign(int index, int source)
{
    if (index < 0 || index >= Background_Count() || !Background_Exists(source)) return false;
    CBackground* from = Background_Data(source);
    // An empty target slot gets a new background before the copy.
    SlotBackground(index)->Assign(from);
    return true;
}

// ---- Downloads -----------------------------------------------------------------------------------

int Background_HttpCallback(HTTP_REQ_CONTEXT* request, void* userData, int* map)
{
    // A null userData still builds the map, with id -1, and skips decoding.
    const auto* context = (const DownloadContext*)userData;
    // The last received byte is left out. A receivedLength of 0 or 1 gives size 0, so status is -1
    // and nothing is decoded. Any data at all sets status to 0, even when http_status is not 200.
    int size = request->receivedLength > 0 ? request->receivedLength - 1 : 0;
    const char* url = request->name != nullptr ? request->name : "";
    *map = CreateDsMap({{"filename", 0, url},
                        {"id", (double)(context != nullptr ? context->index : -1), nullptr},
                        {"http_status", (double)request->httpStatus, nullptr},
                        {"status", size > 0 ? 0.0 : -1.0, nullptr}});
    CBackground* b = context != nullptr ? Background_Data(context->index) : nullptr;
    // Decoding needs HTTP 200, some data, and a background still in the slot; a slot deleted
    // meanwhile is skipped.
    if (request->httpStatus == 200 && size > 0 && b != nullptr) {
        bool transparent = (context->flags & DOWNLOAD_TRANSPARENT) != 0;
        if (!Background_LoadFromData(b, request->resultBuffer, size, transparent,
                                     (context->flags & DOWNLOAD_SMOOTH) != 0,
                                     (context->flags & DOWNLOAD_PRELOAD) != 0, !transparent))
            WarningConsole->Output("Failed to decode background data in %s\n", url);
    }
    // The Image Loaded event is returned whether or not the image decoded; the map's status and
    // http_status tell the cases apart.
    return kAsyncEventImageLoaded;
}
