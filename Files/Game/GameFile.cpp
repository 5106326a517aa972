/*
 * Holds the loaded game file and what the loader learns from it in the shared g_GameFile, which
 * owns the buffer, the copied names, the options object and the debug arrays until GameFile_Reset
 * frees them all. GameChunkIndex_Build checks the file's chunk layout and lists each chunk's tag,
 * payload offset and length, so chunks can then be found by tag. GameFile_CheckHeader vets the
 * header before either header walk reads it, and the setters record offsets and counts into the
 * buffer. GameFile_MakeDebugOffsets needs the code and the debug tables and data recorded first.
 */
#include "Game/GameFile.h"

#include <climits>
#include <cstring>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/StringTable.h"

GameFileState g_GameFile;

float Read_F32(const u8* p)
{
    // Copies the word's bits into the float rather than converting its value, so a stored 1.0f
    // reads back as 1.0f.
    u32 bits = Read_U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void ChunkTag_Text(u32 tag, char out[5])
{
    for (int i = 0; i < 4; ++i) {
        // Byte i of the tag, lowest byte first, becomes character i; bytes outside printable ASCII
        // 32..126, such as 10, show as '?'.
        u8 c = (u8)(tag >> (8 * i));
        out[i] = c >= 32 && c < 127 ? (char)c : '?';
    }
    out[4] = '\0';
}

bool GameChunkIndex_Build(const u8* data, u32 size, GameChunkIndex* index, const char** error)
{
    index->chunks = nullptr;
    index->count = 0;
    // The index is emptied first so a failed build leaves nothing to free; 8 bytes or fewer leaves
    // no room for any chunk.
    if (data == nullptr || size <= 8) {
        *error = "the file is too short";
        return false;
    }
    // The word at offset 4 must count every byte after the first 8: a 100-byte file needs 92
    // there.
    if (Read_U32(data + 4) != size - 8) {
        *error = "its length word does not match its size";
        return false;
    }
    // Count first, checking every header and payload against the end.
    int count = 0;
    // Positions are 64-bit in this pass so pos + 8 + length cannot wrap before it is compared with
    // size.
    for (u64 pos = 8; pos < size;) {
        if (size - pos < 8) {
            *error = "a chunk header runs past the end";
            return false;
        }
        u64 length = Read_U32(data + pos + 4);
        // Compared against the bytes left rather than by adding, so a huge length word fails
        // instead of overflowing: at pos 8 of a 100-byte file any length above 84 is refused.
        if (length > size - pos - 8) {
            *error = "a chunk runs past the end";
            return false;
        }
        pos += 8 + length;
        ++count;
    }
    index->chunks = (GameChunk*)MEM_ALLOC(sizeof(GameChunk) * (size_t)(count > 0 ? count : 1));
    // This pass repeats the walk the first pass checked, so it fills exactly count entries and its
    // u32 positions cannot wrap.
    for (u32 pos = 8; pos < size;) {
        GameChunk& c = index->chunks[index->count++];
        c.tag = Read_U32(data + pos);
        c.offset = pos + 8;
        c.length = Read_U32(data + pos + 4);
        pos = c.offset + c.length;
    }
    *error = nullptr;
    return true;
}

// An index frees its own table when it goes out of scope, leaving a null table and a count of 0.
GameChunkIndex::~GameChunkIndex()
{
    GameChunkIndex_Free(this);
}

void GameChunkIndex_Free(GameChunkIndex* index)
{
    MEM_FREE(index->chunks);
    index->chunks = nullptr;
    index->count = 0;
}

const GameChunk* GameChunkIndex_Find(const GameChunkIndex* index, u32 tag)
{
    // A linear search that returns the first chunk with the tag, so a later chunk with the same
    // tag is never found.
    for (int i = 0; i < index->count; ++i)
        if (index->chunks[i].tag == tag) return &index->chunks[i];
    return nullptr;
}

void GameFile_Reset()
{
    GameFileState& g = g_GameFile;
    MEM_FREE(g.data);
    MEM_FREE(g.gameName);
    MEM_FREE(g.path);
    MEM_FREE(g.optionsPath);
    MEM_FREE(g.debugPath);
    delete g.options;
    MEM_FREE(g.configName);
    MEM_FREE(g.projectName);
    MEM_FREE(g.displayName);
    MEM_FREE(g.textureIds);
    MEM_FREE(g.debugData);
    MEM_FREE(g.debugSourceOffsets);
    MEM_FREE(g.debugLineOffsets);
    // Every owned buffer is freed above before the whole state is value-reset, so later setters
    // start from nulls and zeros.
    g = GameFileState{};
    Code_SetGameData(CodeGameData{});
    StringTable_Clear();  // its first entries pointed into the file
}

bool GameFile_Contains(u32 offset, u32 length)
{
    return g_GameFile.data != nullptr && Range_Inside(offset, length, 0, g_GameFile.size);
}

bool GameFile_ReadU32(u32 offset, u32* out)
{
    if (!GameFile_Contains(offset, 4)) {
        *out = 0;
        return false;
    }
    *out = Read_U32(g_GameFile.data + offset);
    return true;
}

const char* GameFile_Text(u32 offset)
{
    // Offset 0 stands for no text. Otherwise the text must end with a zero byte within the file,
    // and memchr searches only the bytes after offset.
    if (offset == 0 || g_GameFile.data == nullptr || offset >= g_GameFile.size) return nullptr;
    const char* text = (const char*)g_GameFile.data + offset;
    if (std::memchr(text, 0, g_GameFile.size - offset) == nullptr) return nullptr;
    return text;
}

bool GameFile_TextOk(u32 offset)
{
    return offset == 0 || GameFile_Text(offset) != nullptr;
}

bool GameFile_TableOk(u32 offset, u32 count)
{
    // The table must be 4-aligned, and count * 4 is checked in 64 bits first because the u32
    // product passed on could wrap: a count of 0x40000001 would become 4.
    return (offset & 3) == 0 && (u64)count * 4 <= g_GameFile.size && GameFile_Contains(offset, count * 4);
}

// ---- What the loader records ----------------------------------------------------------

void GameFile_Adopt(u8* data, u32 size)
{
    GameFileState& g = g_GameFile;
    // A different buffer or size invalidates every recorded offset and count, so they are zeroed;
    // adopting the same buffer and size again keeps them.
    if (g.data != data || g.size != size) {
        if (g.data != data) MEM_FREE(g.data);
        g.compiledCode = false;
        g.codeOffset = g.codeLength = 0;
        g.codeCount = g.stringCount = g.variWords = 0;
        g.stringTableOffset = g.variOffset = 0;
        g.tpagOffset = g.tpagLength = 0;
        g.headerOffset = g.headerLength = 0;
        g.roomOrderOffset = 0;
        g.roomOrderCount = 0;
    }
    g.data = data;
    g.size = size;
}

namespace {

// ReplaceCopy stores a fresh copy of the caller's text, while Replace takes ownership of an
// already allocated one; both free the previous text first.
void ReplaceCopy(char** slot, const char* text)
{
    MEM_FREE(*slot);
    *slot = MEM_STRDUP(text);
}

void Replace(char** slot, char* text)
{
    MEM_FREE(*slot);
    *slot = text;
}

}  // namespace

void GameFile_SetGameName(const char* name)
{
    ReplaceCopy(&g_GameFile.gameName, name);
}

void GameFile_SetPath(const char* path, bool fromBundle)
{
    g_GameFile.fromBundle = fromBundle;
    ReplaceCopy(&g_GameFile.path, path);
}

void GameFile_SetOptionsPath(char* path)
{
    Replace(&g_GameFile.optionsPath, path);
}

void GameFile_SetOptions(IniFile* options)
{
    delete g_GameFile.options;
    g_GameFile.options = options;
}

void GameFile_SetDebugPath(char* path)
{
    Replace(&g_GameFile.debugPath, path);
}

std::string GameFile_OptionsPath(const std::string& game)
{
    // The options file sits beside the game: "data/game.vx" gives "data/options.ini", and a path
    // without a slash gives "./options.ini".
    size_t slash = game.find_last_of('/');
    return (slash == std::string::npos ? std::string("./") : game.substr(0, slash + 1)) + "options.ini";
}

std::string GameFile_DebugSymbolsPath(const std::string& game)
{
    size_t name = game.find_last_of('/');
    name = name == std::string::npos ? 0 : name + 1;
    // Only a dot after the last slash counts as an extension: "a.b/game" gives "a.b/game.vxdebug",
    // "a/game.bin" gives "a/game.vxdebug", and "a/.x" gives "a/.x.vxdebug".
    size_t dot = game.find_last_of('.');
    if (dot == std::string::npos || dot <= name) return game + ".vxdebug";
    return game.substr(0, dot) + ".vxdebug";
}

void GameFile_SetDebugTables(const GameFileDebugTables& t)
{
    GameFileState& g = g_GameFile;
    g.dbgiCount = t.dbgiCount;
    g.dbgiTable = t.dbgiTable;
    g.sourceCount = t.sourceCount;
    g.sourceTable = t.sourceTable;
    g.instCount = t.instCount;
    g.instTable = t.instTable;
    g.placeCount = t.placeCount;
    g.placeTable = t.placeTable;
}

void GameFile_SetDebugData(u8* data, u32 size)
{
    g_GameFile.debugData = data;
    g_GameFile.debugSize = size;
}

namespace {

// Word 25 names the display name from version 10 on, except above 14, where
// the room order starts there.
bool HasDisplayName(int version)
{
    return version >= 10 && version <= 14;
}

char* CopyText(u32 offset)
{
    const char* text = GameFile_Text(offset);
    return text != nullptr ? MEM_STRDUP(text) : nullptr;
}

// The values both walks take from the header.
void ReadHeaderCommon(const GameChunk& c)
{
    GameFileState& g = g_GameFile;
    const u8* p = g.data + c.offset;
    g.headerOffset = c.offset;
    g.headerLength = c.length;
    // Byte 1 of the header payload is its version; the window size, flags and words 18 to 23 are
    // read only from version 8, and older headers leave those fields unchanged.
    g.headerVersion = p[1];
    g.gameId = Read_S32(p + 20);
    std::memcpy(g.guid, p + 24, 16);
    if (g.headerVersion >= 8) {
        g.windowWidth = Read_S32(p + 60);
        g.windowHeight = Read_S32(p + 64);
        g.windowFlags = Read_U32(p + 68);
        for (int i = 0; i < 6; ++i) g.headerWords18to23[i] = Read_U32(p + 72 + 4 * i);
    }
}

// Entry i of a table of the debug-symbol file: the offset at that place of
// the table, checked to lie in the file; 0 when absent.
u32 DebugTableEntry(u32 table, int count, int i)
{
    const GameFileState& g = g_GameFile;
    if (table == 0 || i >= count) return 0;
    u32 offset = Read_U32(g.debugData + table + 4 * (u32)i);
    // An offset outside the debug data also becomes 0, so callers treat it as missing.
    return offset < g.debugSize ? offset : 0;
}

}  // namespace

int GameFile_CheckHeader(const GameChunk& c)
{
    const u8* p = g_GameFile.data + c.offset;
    if (c.length < 4) return -1;
    int version = p[1];
    // Versions above 14 keep the order at word 25; a debugger port is read
    // from word 31 only when the payload reaches it.
    u32 orderAt = (u32)GameHeader_RoomOrderWord(version) * 4;
    // The room-count word must lie wholly inside the payload; the sum is taken in 64 bits.
    if ((u64)orderAt + 4 > c.length) return -1;
    u64 rooms = Read_U32(p + orderAt);
    // The room ids follow the count, 4 bytes each: with the count at byte 100 of a 120-byte
    // payload, at most 4 rooms fit.
    if (rooms * 4 > c.length - orderAt - 4) return -1;
    if (!GameFile_TextOk(Read_U32(p + 8)) || !GameFile_TextOk(Read_U32(p + 40))) return -1;
    if (HasDisplayName(version) && !GameFile_TextOk(Read_U32(p + 100))) return -1;
    // The id counters must leave room for the ids the run hands out.
    if (Read_U32(p + 12) >= (u32)INT_MAX || Read_U32(p + 16) >= (u32)INT_MAX) return -1;
    return (int)rooms;
}

void GameFile_ReadHeaderFirst(const GameChunk& c)
{
    GameFileState& g = g_GameFile;
    const u8* p = g.data + c.offset;
    ReadHeaderCommon(c);
    g.debugOff = p[0] != 0;
    MEM_FREE(g.configName);
    MEM_FREE(g.projectName);
    MEM_FREE(g.displayName);
    g.configName = CopyText(Read_U32(p + 8));
    g.projectName = CopyText(Read_U32(p + 40));
    g.displayName = HasDisplayName(g.headerVersion) ? CopyText(Read_U32(p + 100)) : nullptr;
    g.lastInstanceId = Read_U32(p + 12);
    g.lastTileId = Read_U32(p + 16);
    // The debugger port at byte 124 is read only from version 14 on and when the payload has at
    // least 128 bytes; otherwise it is 0.
    g.debuggerPort = g.headerVersion >= 14 && c.length >= 128 ? Read_S32(p + 124) : 0;
    // This walk always records 800, while the second walk records 800 only for a GEN8 tag and 700
    // otherwise.
    g.formatNumber = 800;
}

void GameFile_ReadHeaderSecond(const GameChunk& c, int rooms)
{
    GameFileState& g = g_GameFile;
    const u8* p = g.data + c.offset;
    ReadHeaderCommon(c);
    g.formatNumber = c.tag == ChunkTag("GEN8") ? 800 : 700;
    g.lastInstanceId = Read_U32(p + 12);
    g.lastTileId = Read_U32(p + 16);
    // Records the file offset of the word just after the room count, where the room ids begin.
    g.roomOrderOffset = GameFile_OffsetOf(p + GameHeader_RoomOrderWord(g.headerVersion) * 4 + 4);
    g.roomOrderCount = rooms;
}

void GameFile_SetCode(u32 offset, u32 length, int count)
{
    GameFileState& g = g_GameFile;
    g.compiledCode = true;
    g.codeOffset = offset;
    g.codeLength = length;
    g.codeCount = count;
}

void GameFile_SetStrings(int count, u32 tableOffset)
{
    g_GameFile.stringCount = count;
    g_GameFile.stringTableOffset = tableOffset;
}

void GameFile_SetVariables(u32 offset, int words)
{
    g_GameFile.variOffset = offset;
    g_GameFile.variWords = words;
}

void GameFile_SetTexturePages(u32 offset, u32 length)
{
    g_GameFile.tpagOffset = offset;
    g_GameFile.tpagLength = length;
}

void GameFile_SetTextures(int* ids, int count)
{
    MEM_FREE(g_GameFile.textureIds);
    g_GameFile.textureIds = ids;
    g_GameFile.textureCount = count;
}

void GameFile_MakeDebugOffsets()
{
    GameFileState& g = g_GameFile;
    MEM_FREE(g.debugSourceOffsets);
    MEM_FREE(g.debugLineOffsets);
    g.debugSourceOffsets = g.debugLineOffsets = nullptr;
    // Nothing is built without compiled code, loaded debug data and at least one code entry; the
    // arrays are nulled above, so an early return leaves them null.
    if (!g.compiledCode || g.debugData == nullptr || g.codeCount <= 0) return;
    // DBGI gives each entry's line table; SCPT the offset of a word that
    // gives the offset of its source text.
    g.debugSourceOffsets = (u32*)MEM_ALLOC(sizeof(u32) * (size_t)g.codeCount);
    g.debugLineOffsets = (u32*)MEM_ALLOC(sizeof(u32) * (size_t)g.codeCount);
    for (int i = 0; i < g.codeCount; ++i) {
        g.debugLineOffsets[i] = DebugTableEntry(g.dbgiTable, g.dbgiCount, i);
        u32 word = DebugTableEntry(g.sourceTable, g.sourceCount, i);
        // The word needs 4 bytes inside the debug data before it is read, and a text offset
        // outside that data is stored as 0, like a missing one.
        u32 text = word != 0 && g.debugSize - word >= 4 ? Read_U32(g.debugData + word) : 0;
        g.debugSourceOffsets[i] = text < g.debugSize ? text : 0;
    }
}
