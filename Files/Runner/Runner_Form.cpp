/*
 * Loads the game data file and the files beside it into the engine. RunnerLoadGame turns the game
 * name into a bundle or save path, reads the options INI and the debug-symbol file found beside
 * it, adopts the game file's bytes into g_GameFile and then calls the shell's gameLoaded hook.
 * Code_Load makes the first walk over the chunk index (compiled code, variables, strings, header).
 * Game_ProcessChunks makes the second: it frees each area's resources, hands each chunk's payload
 * to its reader in kChunkHandlers, then checks the room order and the code entries.
 * Texture_LoadChunk makes the textures and rewrites the TPAG entries' page numbers in place.
 */
#include "Runner/Runner_Form.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Background/Background_Main.h"
#include "Base/Console.h"
#include "Base/RegularFile.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Texture.h"
#include "IO/IO_Main.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Path/Path_Main.h"
#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "Room/Room_Main.h"
#include "Runner/Code_Chunks.h"
#include "Game/GameFile.h"
#include "Game/GameFile_Beside.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Runner/Runner_Options.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// The shell's start-up hooks. Engine_Wire's PutField reads them back through Runner_ShellHooks and
// sets one field at a time, so each install keeps the fields set before it.
RunnerShellHooks g_shellHooks;

// Tags named because more than one walk uses them; the other tags are written inline in the
// handler table.
constexpr u32 TAG_GEN7 = ChunkTag("GEN7");
constexpr u32 TAG_GEN8 = ChunkTag("GEN8");
constexpr u32 TAG_GENL = ChunkTag("GENL");
constexpr u32 TAG_CODE = ChunkTag("CODE");
constexpr u32 TAG_VARI = ChunkTag("VARI");
constexpr u32 TAG_FUNC = ChunkTag("FUNC");
constexpr u32 TAG_STRG = ChunkTag("STRG");
constexpr u32 TAG_TPAG = ChunkTag("TPAG");
constexpr u32 TAG_DBGI = ChunkTag("DBGI");
constexpr u32 TAG_INST = ChunkTag("INST");
constexpr u32 TAG_SCPT = ChunkTag("SCPT");
constexpr u32 TAG_SRCF = ChunkTag("SRCF");


// Chunk_TexturePages and Texture_LoadChunk both check that this many bytes lie in the file before
// they touch an entry.
constexpr int kTexturePageEntrySize = 22;  // the texture field is at bytes 20-21

// ---- File helpers -------------------------------------------------------------

// Reads a file by its resolved path (names are mapped into the bundle or the
// save area once, when the game path is resolved). The block gets a zero
// guard byte after the data.
u8* ReadWhole(const char* path, u32* size)
{
    // LoadSave_ReadFile reports the length through n; *size stays 0 on every failure.
    int n = 0;
    u8* block = LoadSave_ReadFile(path, &n);
    *size = 0;
    if (block == nullptr) return nullptr;
    // One more byte for the guard, so the block can be read as terminated text. The returned size
    // leaves the guard out: a 100-byte file gives a 101-byte block and size 100.
    block = (u8*)MEM_REALLOC(block, (size_t)n + 1);
    block[n] = 0;
    *size = (u32)n;
    return block;
}

// The folder of path with its trailing separator, or null.
char* FolderOf(const char* path)
{
    // A backslash is looked for only when the path has no forward slash.
    const char* cut = std::strrchr(path, '/');
    if (cut == nullptr) cut = std::strrchr(path, '\\');
    // A separator in the first character gives null, so "/game.win" yields no folder rather than
    // "/".
    if (cut == nullptr || cut == path) return nullptr;
    // keep counts the separator: "a/b/game.win" gives keep 4 and "a/b/". The caller frees the
    // result with MEM_FREE.
    size_t keep = (size_t)(cut - path) + 1;
    char* out = (char*)MEM_ALLOC(keep + 1);
    std::memcpy(out, path, keep);
    out[keep] = '\0';
    return out;
}

// ---- Debug-symbol file --------------------------------------------------------

// A table chunk of the debug file: its count word and the offsets after it.
bool DebugTable(const u8* data, const GameChunk& chunk, int* count, u32* table)
{
    u32 n = 0;
    // The table's count word must start on a 4-byte boundary, and GameFile_ListCount must accept
    // the count for the chunk's length. The offsets then begin right after that word.
    if ((chunk.offset & 3) != 0 || !GameFile_ListCount(data + chunk.offset, chunk.length, &n)) return false;
    *count = (int)n;
    *table = chunk.offset + 4;
    return true;
}

void ReadDebugSymbols(const char* path)
{
    // A missing file is silently skipped; the game loads without debug symbols.
    u32 size = 0;
    u8* data = ReadWhole(path, &size);
    if (data == nullptr) return;
    GameChunkIndex index;
    const char* error = nullptr;
    if (!GameChunkIndex_Build(data, size, &index, &error)) {
        MEM_FREE(data);
        return;
    }
    GameFileDebugTables tables;
    bool ok = true;
    // The walk stops at the first table that fails. Chunks other than the four tags below are only
    // logged.
    for (int i = 0; i < index.count && ok; ++i) {
        const GameChunk& c = index.chunks[i];
        char tag[5];
        ChunkTag_Text(c.tag, tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, (int)c.length);
        if (c.tag == TAG_DBGI) ok = DebugTable(data, c, &tables.dbgiCount, &tables.dbgiTable);
        else if (c.tag == TAG_SCPT) ok = DebugTable(data, c, &tables.sourceCount, &tables.sourceTable);
        else if (c.tag == TAG_INST) ok = DebugTable(data, c, &tables.instCount, &tables.instTable);
        else if (c.tag == TAG_SRCF) ok = DebugTable(data, c, &tables.placeCount, &tables.placeTable);
    }
    GameChunkIndex_Free(&index);
    if (!ok) {
        WarningConsole->Output("Ignoring malformed debug symbols %s\n", path);
        // Empty tables are installed rather than the partly filled ones, since their offsets would
        // point into data that is freed next.
        GameFile_SetDebugTables(GameFileDebugTables{});
        MEM_FREE(data);
        return;
    }
    // data is not freed on this path: the tables hold offsets into it, and it is handed to
    // GameFile_SetDebugData along with them.
    GameFile_SetDebugTables(tables);
    GameFile_SetDebugData(data, size);
}

// ---- Header -------------------------------------------------------------------

// First walk: everything the header gives.
void ReadHeaderFirst(const GameChunk& c)
{
    // In the first walk a bad header is fatal: Runner_LoadError shows the error and calls
    // Engine_Exit.
    if (GameFile_CheckHeader(c) < 0) Runner_LoadError("The header chunk is malformed\n");
    GameFile_ReadHeaderFirst(c);
    // Window flag 0x1000: the external-library built-ins are not registered.
    if (g_GameFile.windowFlags & 0x1000) Code_SetExternalLibrarySwitch(true);
}

// Second walk: the header again, the id counters and the room order.
bool ReadHeaderSecond(const GameChunk& c)
{
    // The second walk returns false instead, so Game_ProcessChunks reports the header chunk as
    // malformed. The count of rooms that CheckHeader returns sizes the order list.
    int rooms = GameFile_CheckHeader(c);
    if (rooms < 0) return false;
    GameFile_ReadHeaderSecond(c, rooms);
    const GameFileState& g = g_GameFile;
    Room_SetInstanceIdCounter((int)g.lastInstanceId);
    Room_SetTileIdCounter((int)g.lastTileId);
    const u8* order = g.data + g.roomOrderOffset;
    // At least one int is allocated, so a game with zero rooms still gets a valid block. With 3
    // rooms, 12 bytes of little-endian s32 are read from roomOrderOffset.
    int* list = (int*)MEM_ALLOC(sizeof(int) * (size_t)(rooms > 0 ? rooms : 1));
    for (int i = 0; i < rooms; ++i) list[i] = Read_S32(order + 4 * i);
    Room_SetOrder(list, rooms);
    MEM_FREE(list);
    return true;
}

// ---- Second walk: the dispatch table ------------------------------------------

bool Chunk_Header(const GameChunk& c)
{
    return ReadHeaderSecond(c);
}

// Chunks already consumed by Code_Load, or holding nothing the runner reads, still need a handler.
// Without one they would count as unknown and fail the load.
bool Chunk_Accept(const GameChunk&)
{
    return true;
}

bool Chunk_Sound(const GameChunk& c)
{
    // The audio engine option is read when this chunk is reached. It follows the game's OPTN chunk
    // only if that chunk came earlier in the file.
    u8* p = g_GameFile.data + c.offset;
    return g_Options.audioEngine ? Audio_Load(p, c.length) : Sound_Init(p, c.length);
}

bool Chunk_AudioGroups(const GameChunk& c)
{
    // Without the audio engine, audio groups are accepted unread.
    return !g_Options.audioEngine || AudioGroup_Load(g_GameFile.data + c.offset, c.length);
}

bool Chunk_AudioData(const GameChunk& c)
{
    u8* p = g_GameFile.data + c.offset;
    // The audio engine's reader also gets the whole file's data and size, not only the payload.
    return g_Options.audioEngine ? Audio_WAVs(p, c.length, g_GameFile.data, g_GameFile.size, 0) : Wave_Init(p, c.length);
}

// TPAG: u32 count, then count offsets of 22-byte texture-page entries.
bool Chunk_TexturePages(const GameChunk& c)
{
    const u8* p = g_GameFile.data + c.offset;
    u32 count = 0;
    // Every listed entry must fit its 22 bytes in the file before the chunk's place is recorded
    // for Texture_LoadChunk.
    if (!GameFile_ListCount(p, c.length, &count)) return false;
    for (u32 i = 0; i < count; ++i)
        if (!GameFile_Contains(Read_U32(p + 4 + 4 * i), kTexturePageEntrySize)) return false;
    GameFile_SetTexturePages(c.offset, c.length);
    return true;
}

bool Chunk_Textures(const GameChunk& c)
{
    return Texture_LoadChunk(g_GameFile.data + c.offset, c.length);
}

bool Chunk_Functions(const GameChunk& c)
{
    // The FUNC payload is handed to the code area to patch function references.
    return Code_PatchFunctions(g_GameFile.data + c.offset, c.length);
}

// A reader of another area, given its payload in the loaded file.
template <bool (*Reader)(u8*, u32)>
bool Chunk_Reader(const GameChunk& c)
{
    // One adaptor for every area reader that takes a payload pointer and length, so the table can
    // hold them directly.
    return Reader(g_GameFile.data + c.offset, c.length);
}

struct ChunkHandler {
    u32 tag;
    bool (*read)(const GameChunk& chunk);
};

// Every tag of the game data file and its reader.
const ChunkHandler kChunkHandlers[] = {
    {TAG_GEN8, Chunk_Header},
    {TAG_GEN7, Chunk_Header},
    {TAG_GENL, Chunk_Header},
    {ChunkTag("OPTN"), Chunk_Reader<Option_Load>},
    {ChunkTag("EXTN"), Chunk_Reader<Extension_Load>},
    {ChunkTag("SOND"), Chunk_Sound},
    {ChunkTag("AGRP"), Chunk_AudioGroups},
    {ChunkTag("SPRT"), Chunk_Reader<Sprite_Load>},
    {ChunkTag("BGND"), Chunk_Reader<Background_Load>},
    {ChunkTag("PATH"), Chunk_Reader<Path_Load>},
    {ChunkTag("SCPT"), Chunk_Reader<Script_Load>},
    {ChunkTag("SHDR"), Chunk_Reader<Shader_LoadChunk>},
    {ChunkTag("FONT"), Chunk_Reader<Font_Load>},
    {ChunkTag("TMLN"), Chunk_Reader<TimeLine_Load>},
    {ChunkTag("OBJT"), Chunk_Reader<Object_Load>},
    {ChunkTag("ROOM"), Chunk_Reader<Room_Init>},
    {TAG_TPAG, Chunk_TexturePages},
    {ChunkTag("TXTR"), Chunk_Textures},
    {ChunkTag("AUDO"), Chunk_AudioData},
    {TAG_FUNC, Chunk_Functions},
    // Taken by the first walk, or carrying nothing the runner reads.
    {TAG_CODE, Chunk_Accept},
    {TAG_STRG, Chunk_Accept},
    {TAG_VARI, Chunk_Accept},
    {TAG_DAFL, Chunk_Accept},
    {ChunkTag("HELP"), Chunk_Accept},
    {ChunkTag("STAT"), Chunk_Accept},
};

const ChunkHandler* FindHandler(u32 tag)
{
    // Linear search in table order; the first matching tag wins, and null means the tag is
    // unknown.
    for (const ChunkHandler& h : kChunkHandlers)
        if (h.tag == tag) return &h;
    return nullptr;
}

}  // namespace

void Runner_LoadError(const char* format, ...)
{
    char text[1024];
    // The fixed prefix comes first; the formatted text fills what is left of the 1024 bytes and is
    // cut off past that.
    int n = std::snprintf(text, sizeof text, "Error on load\n");
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - (size_t)n, format, args);
    va_end(args);
    ShowError(text, true);
    // Every load error ends here with the load-failed exit status.
    Engine_Exit(EXIT_STATUS_LOAD_FAILED);
}

void Runner_SetGameName(const char* name)
{
    GameFile_SetGameName(name);
}

void RunnerLoadGame()
{
    const GameFileState& g = g_GameFile;
    const char* game = g.gameName != nullptr ? g.gameName : "";
    DebugConsole->Output("RunnerLoadGame: %s\n", game);

    // Only a set game name fills resolved. An empty name leaves it empty, and the load falls
    // through to "Unable to find game".
    bool read = false;
    char resolved[kLoadSavePathMax];
    resolved[0] = '\0';
    bool fromBundle = g.fromBundle;
    if (game[0] != '\0') {
        // Whether the bundle has the file decides both the path form and the fromBundle flag that
        // is recorded with it.
        fromBundle = LoadSave_BundleFileExists(game);
        if (fromBundle) LoadSave_BundleFileName(resolved, sizeof resolved, game);
        else LoadSave_SaveFileName(resolved, sizeof resolved, game);
    }
    if (resolved[0] != '\0') {
        GameFile_SetPath(resolved, fromBundle);
        // The working directory becomes the game file's folder only when none has been set yet.
        if (LoadSave_GetWorkingDirectory() == nullptr) {
            char* folder = FolderOf(resolved);
            LoadSave_SetWorkingDirectory(folder);
            MEM_FREE(folder);
        }
        Variable_InitWorkingDirectory(resolved);
        DebugConsole->Output("RunnerLoadGame() - %s\n", resolved);

        // Options from the game file's folder.
        GameFile_SetOptionsPath(MEM_STRDUP(GameFile_OptionsPath(resolved).c_str()));
        // Runner_ReadIOSOptions runs with or without an INI file, but only when an options path
        // exists.
        if (g.optionsPath != nullptr) {
            DebugConsole->Output("Checking if INIFile %s Exists\n", g.optionsPath);
            if (File_Exists(g.optionsPath)) {
                // The INI object is handed to GameFile_SetOptions and is not deleted here. The
                // input, save, sound and iOS readers then take their settings from it in turn.
                auto* options = new IniFile();
                options->CreateFromFile(g.optionsPath, false);
                GameFile_SetOptions(options);
                IO_VirtualButton_ReadIni(options);
                LoadSave_ReadOptionsIni(options);
                Sound_LoadOptions(options);
                Runner_ReadIOSOptions(options);
            } else {
                DebugConsole->Output("!!!!No INI File %s\n", g.optionsPath);
                Runner_ReadIOSOptions(nullptr);
            }
        }

        // Debug symbols beside the game file.
        GameFile_SetDebugPath(MEM_STRDUP(GameFile_DebugSymbolsPath(resolved).c_str()));
        // Debug symbols are read before the game file itself.
        if (g.debugPath != nullptr) ReadDebugSymbols(g.debugPath);

        DebugConsole->Output("Reading File %s\n", resolved);
        u32 size = 0;
        u8* data = ReadWhole(resolved, &size);
        if (data != nullptr) {
            DebugConsole->Output("Loaded File %s(%d)\n", resolved, (int)size);
            // GameFile_Adopt takes the block; it is not freed here.
            GameFile_Adopt(data, size);
            read = true;
        } else {
            WarningConsole->Output("FAILED to load File %s\n", resolved);
        }
    }

    if (!read) {
        char text[1024];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", game);
        ShowMessage(text);
        Engine_Exit(EXIT_STATUS_LOAD_FAILED);
    }
    // The check only logs; neither byte order stops the load.
    if (g.size >= 4 && (std::memcmp(g.data, "FORM", 4) == 0 || std::memcmp(g.data, "MROF", 4) == 0))
        DebugConsole->Output("IFF wad found\n");
    // The shell hears of the game only after its bytes are adopted.
    if (g_shellHooks.gameLoaded != nullptr) g_shellHooks.gameLoaded();
}

void Runner_SetShellHooks(const RunnerShellHooks& hooks)
{
    g_shellHooks = hooks;
}

const RunnerShellHooks& Runner_ShellHooks()
{
    return g_shellHooks;
}

void Code_Load(u8* data, u32 size)
{
    GameFile_Adopt(data, size);
    const GameFileState& g = g_GameFile;
    GameChunkIndex index;
    const char* error = nullptr;
    // In this first walk a malformed index is only logged and Code_Load returns, unlike the load
    // errors below.
    if (!GameChunkIndex_Build(data, size, &index, &error)) {
        DebugConsole->Output("The game file is malformed: %s\n", error);
        return;
    }
    // References are checked against the CODE payload wherever VARI lies.
    if (const GameChunk* code = GameChunkIndex_Find(&index, TAG_CODE); code != nullptr && code->length > 0) {
        // Compiled code names its variables, functions and strings through
        // these.
        for (u32 tag : {TAG_VARI, TAG_FUNC, TAG_STRG}) {
            // A game with a non-empty CODE chunk but no VARI, FUNC or STRG chunk is a fatal load
            // error.
            if (GameChunkIndex_Find(&index, tag) != nullptr) continue;
            char name[5];
            ChunkTag_Text(tag, name);
            Runner_LoadError("The game's code needs a %s chunk\n", name);
        }
        // The code is read before the walk, so the chunks below find it in place whatever their
        // order in the file.
        Code_ReadCodeChunk(*code);
    }

    for (int i = 0; i < index.count; ++i) {
        const GameChunk& c = index.chunks[i];
        // Empty chunks are skipped in this walk.
        if (c.length == 0) continue;
        switch (c.tag) {
        case TAG_VARI:
            DebugConsole->Output("VARI_Load()\n");
            Code_PatchVariables(g.data + c.offset, c.length);
            // One variable per 4 bytes: a 40-byte VARI payload records 10.
            GameFile_SetVariables(c.offset, (int)(c.length / 4));
            break;
        case TAG_STRG:
            DebugConsole->Output("ID_STRG\n");
            Code_ReadStringChunk(c);
            break;
        case TAG_CODE:
            // CODE was read before the walk, so here it is only logged.
            DebugConsole->Output("Code_Load()\n");
            break;
        case TAG_GEN7:
        case TAG_GEN8:
        case TAG_GENL:
            DebugConsole->Output("Get Header Information\n");
            // The header is read before InitTWLFunctions is called, so the external-library switch
            // set from the window flags is in place first.
            ReadHeaderFirst(c);
            DebugConsole->Output("InitTWLFunctions\n");
            InitTWLFunctions();
            break;
        default:
            break;
        }
    }
    GameChunkIndex_Free(&index);
    // Called only after a good index has been walked; the early return above skips it.
    Code_PublishGameData();
}

namespace {

// Every entry of the room order names one of the game's rooms: a damaged
// entry would have the runner make a room table that large.
void CheckRoomOrder()
{
    // With 5 rooms, an order entry of 5 or of -1 is a fatal load error.
    const int* order = Room_Order();
    for (int i = 0; i < Room_OrderCount(); ++i)
        if (order[i] < 0 || order[i] >= Room_Count())
            Runner_LoadError("The room order names room %d; the game has %d rooms\n", order[i], Room_Count());
}

}  // namespace

bool LoadGameData()
{
    DebugConsole->Output("LoadGameData()\n");
    // Runs the second walk over the file that RunnerLoadGame has already adopted.
    bool ok = Game_ProcessChunks(g_GameFile.data, g_GameFile.size);
    if (!ok) ErrorConsole->Output("Failed to load the game\n");
    return ok;
}

bool Game_ProcessChunks(u8* data, u32 size)
{
    // Each area drops what it holds first, so loading a game again does not keep the previous
    // game's resources.
    DebugConsole->Output("initialise everything!\n");
    Sound_FreeAll();
    Sprite_Reset();
    Background_Reset();
    Path_Reset();
    Script_Reset();
    Extension_FreePackages();
    Font_FreeAll();
    TimeLine_Reset();
    Object_FreeAll();
    Room_FreeAll();
    Option_Reset();

    GameFile_Adopt(data, size);
    GameChunkIndex index;
    const char* error = nullptr;
    if (!GameChunkIndex_Build(data, size, &index, &error)) {
        ErrorConsole->Output("The game file is malformed: %s\n", error);
        return false;
    }
    bool result = true;
    for (int i = 0; i < index.count; ++i) {
        const GameChunk& c = index.chunks[i];
        char tag[5];
        ChunkTag_Text(c.tag, tag);
        // Every chunk is logged, empty ones included, before the empty ones are skipped.
        DebugConsole->Output("Process Chunk: %s   %d\n", tag, (int)c.length);
        if (c.length == 0) continue;
        const ChunkHandler* handler = FindHandler(c.tag);
        // An unknown tag fails the load but the walk goes on, so every unknown chunk is logged.
        if (handler == nullptr) {
            ErrorConsole->Output("unknown Chunk %s:%d\n", tag, (int)c.length);
            result = false;
            continue;
        }
        // A reader that fails stops the walk at once.
        if (!handler->read(c)) {
            ErrorConsole->Output("The %s chunk is malformed\n", tag);
            result = false;
            break;
        }
    }
    GameChunkIndex_Free(&index);
    // The room order and code entries are checked only after a good walk, and the code entries
    // only for a game with compiled code.
    if (result) CheckRoomOrder();
    if (result && g_GameFile.compiledCode) Code_CheckEntries();
    return result;
}

bool Texture_LoadChunk(u8* payload, u32 length)
{
    const GameFileState& g = g_GameFile;
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    // Each entry's 8-byte header, and one byte at its image offset, are checked before any texture
    // is made.
    u32 payloadOffset = GameFile_OffsetOf(payload);
    // Check every entry before making any texture.
    for (u32 i = 0; i < count; ++i) {
        u32 entry = Read_U32(payload + 4 + 4 * i);
        if (!GameFile_Contains(entry, 8) || !GameFile_Contains(Read_U32(g.data + entry + 4), 1)) return false;
    }
    int* ids = (int*)MEM_ALLOC(sizeof(int) * (size_t)(count > 0 ? count : 1));
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = g.data + Read_U32(payload + 4 + 4 * i);
        u32 image = Read_U32(entry + 4);
        // The image's bytes run at most to the end of the TXTR payload when
        // they lie in it, else to the end of the file.
        u32 end = Range_Inside(image, 1, payloadOffset, length) ? payloadOffset + length : g.size;
        // Bit 0 of the entry's first word is passed as the third argument of
        // GR_Texture_CreateFromFileData.
        ids[i] = GR_Texture_CreateFromFileData(g.data + image, end - image, (Read_U32(entry) & 1) != 0);
    }
    GameFile_SetTextures(ids, (int)count);
    // Page indices of the TPAG entries become texture ids; the entries
    // become known texture values.
    if (g.tpagOffset != 0) {
        const u8* tpag = g.data + g.tpagOffset;
        // The list was checked with its chunk, but the page numbers written
        // below may land on it (an entry overlapping the list, a second
        // TXTR): every offset is checked again as it is used.
        u32 entries = 0;
        if (!GameFile_ListCount(tpag, g.tpagLength, &entries)) return false;
        // One extra slot, so zero entries still gives a valid block.
        auto** known = (const TexturePageEntry**)MEM_ALLOC(sizeof(TexturePageEntry*) * (size_t)(entries + 1));
        for (u32 i = 0; i < entries; ++i) {
            u32 at = Read_U32(tpag + 4 + 4 * i);
            if (!GameFile_Contains(at, kTexturePageEntrySize)) {
                MEM_FREE(known);
                return false;
            }
            u8* entry = g.data + at;
            if (known != nullptr) known[i] = (const TexturePageEntry*)entry;
            u8* field = entry + 20;
            // The page is a little-endian signed 16-bit number: bytes 0x02 0x00 give page 2. That
            // page's texture id, cut to 16 bits, is written back over the same two bytes.
            int page = (s16)(u16)(field[0] | (field[1] << 8));
            if (page >= 0 && page < (int)count) {
                u16 id = (u16)g.textureIds[page];
                field[0] = (u8)id;
                field[1] = (u8)(id >> 8);
            } else {
                // A negative page, or one at or past the texture count, is left as it is.
                WarningConsole->Output("what!!!!\n");
            }
        }
        // Each checked entry is registered, including those whose page was left unchanged.
        if (known != nullptr) GR_TPE_RegisterBlock(known, (int)entries);
        MEM_FREE(known);
    }
    return true;
}
