// The game data file held in memory, its chunk index and the loaded-game
// state that the chunk readers and the rest of the engine read.
//
// Container (all integers little-endian):
//   0  "FORM" ("MROF" passes too)
//   4  u32 length of everything after this word: file size - 8
//   8  chunks, one after another: 4-byte tag (four ASCII letters), u32
//      payload length, payload; the next chunk starts right after the payload
// Every reference inside a chunk is a u32 offset from the start of the file;
// 0 means "none".
//
// The file is read once and its block stays put and writable for the whole
// run: readers keep pointers into it, and code is patched and run in place.
//
// Outside data is checked once, here and in the chunk readers: every offset,
// count and length is compared with the payload and the file before it is
// used (GameFile_* helpers below), so the rest of the engine can trust what
// the readers built.
#pragma once

#include <string>

#include "Base/Types.h"

class IniFile;

// Four-letter tags as little-endian words ("GEN8" reads as 'G','E','N','8').
constexpr u32 ChunkTag(const char (&text)[5])
{
    return (u32)(u8)text[0] | ((u32)(u8)text[1] << 8) | ((u32)(u8)text[2] << 16) | ((u32)(u8)text[3] << 24);
}

// One chunk of the index: its tag and where its payload lies in the file.
struct GameChunk {
    u32 tag;
    u32 offset;  // of the payload, from the start of the file
    u32 length;  // of the payload
};

// The chunks of a well-formed container, in file order. The index owns its
// block (freed by GameChunkIndex_Free or when the index goes).
struct GameChunkIndex {
    GameChunk* chunks = nullptr;  // managed block
    int count = 0;

    GameChunkIndex() = default;
    ~GameChunkIndex();
    GameChunkIndex(const GameChunkIndex&) = delete;
    GameChunkIndex& operator=(const GameChunkIndex&) = delete;
};

// Indexes the chunks of a container of size bytes. False, with *error naming
// the fault (a static text), when the file is 8 bytes or less, its length
// word is not size - 8, or a chunk header or payload runs past the end; the
// index is then empty.
bool GameChunkIndex_Build(const u8* data, u32 size, GameChunkIndex* index, const char** error);
void GameChunkIndex_Free(GameChunkIndex* index);
// The first chunk with the tag, or null.
const GameChunk* GameChunkIndex_Find(const GameChunkIndex* index, u32 tag);

// The tag as a four-letter text (non-printable bytes shown as '?').
void ChunkTag_Text(u32 tag, char out[5]);

// Little-endian reads of any alignment.
inline u32 Read_U32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
inline s32 Read_S32(const u8* p)
{
    return (s32)Read_U32(p);
}
inline void Write_U32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}
float Read_F32(const u8* p);

// The count of a list at the start of a payload of length bytes: a u32
// count, then that many u32 entries (entry i at payload + 4 + 4 * i). False
// when the payload is too short for the count or its entries.
inline bool GameFile_ListCount(const u8* payload, u32 length, u32* count)
{
    if (length < 4) return false;
    u32 n = Read_U32(payload);
    if ((u64)n * 4 > length - 4) return false;
    *count = n;
    return true;
}

// The header chunk (GEN8) holds, in words: 0 the debug-off flag (byte 0) and
// the header version (byte 1); 2 config name; 3 last instance id; 4 last tile
// id; 5 game id; 6-9 16 bytes; 10 project name; 15-17 window width, height,
// flags (version 8+); 25 display name (versions 10 to 14); 31 debugger port
// (version 14); then the room order (a count and the room indices) at the
// word the version selects, which is also how many words come before it.
constexpr int GameHeader_RoomOrderWord(int version)
{
    switch (version) {
    case 10: return 26;
    case 11: return 28;
    case 12: return 30;
    case 13: return 31;
    case 14: return 32;
    default: return version < 8 ? 11 : 25;
    }
}

// ---- Loaded-game state ------------------------------------------------------

struct GameFileState {
    // The file: a managed block of size bytes (plus a zero guard byte).
    u8* data = nullptr;
    u32 size = 0;

    // Paths: the game as given by "-game", the resolved game file, its
    // "options.ini" and its debug-symbol file (managed texts or null).
    char* gameName = nullptr;
    char* path = nullptr;
    char* optionsPath = nullptr;
    char* debugPath = nullptr;
    bool fromBundle = false;
    // The options document when "options.ini" exists.
    IniFile* options = nullptr;

    // Header (GEN8, GEN7, GENL).
    u32 headerOffset = 0;  // payload offset, 0 when none was read
    u32 headerLength = 0;
    int headerVersion = 0;  // byte 1 of the payload
    int formatNumber = 0;   // 800 after GEN8, 700 after GEN7 / GENL
    bool debugOff = false;  // byte 0 of the payload non-zero
    char* configName = nullptr;
    char* projectName = nullptr;
    char* displayName = nullptr;
    u32 lastInstanceId = 0;
    u32 lastTileId = 0;
    int gameId = 0;
    u8 guid[16] = {};         // words 6-9, kept
    int windowWidth = 0;      // 0 until a version 8+ header gives them
    int windowHeight = 0;
    u32 windowFlags = 0;
    u32 headerWords18to23[6] = {};  // kept, not interpreted
    int debuggerPort = 0;     // version 14 and later, else 0
    u32 roomOrderOffset = 0;  // the room indices (second walk)
    int roomOrderCount = 0;

    // Texture pages: the TPAG payload, and one texture id per TXTR entry.
    u32 tpagOffset = 0;
    u32 tpagLength = 0;
    int* textureIds = nullptr;  // managed block
    int textureCount = 0;

    // Code (first walk). Offsets from the start of the file; the tables are
    // u32 arrays there (CODE and STRG payloads are 4-byte aligned).
    bool compiledCode = false;  // a CODE chunk was read
    u32 codeOffset = 0;         // CODE payload
    u32 codeLength = 0;
    int codeCount = 0;          // entries; their offsets follow the count
    int stringCount = 0;        // STRG entries; their offsets follow the count
    u32 stringTableOffset = 0;  // offset of the STRG offset table
    u32 variOffset = 0;         // VARI payload
    int variWords = 0;          // its length / 4

    // Debug-symbol file (a managed block of debugSize bytes plus a zero
    // guard byte), and its chunks: DBGI and SCPT offset tables (after their
    // count word) with their counts, INST, and SRCF, the source places of
    // the code (Code/Code.h, Code_SourcePlace).
    u8* debugData = nullptr;
    u32 debugSize = 0;
    u32 dbgiTable = 0;
    int dbgiCount = 0;
    u32 sourceTable = 0;
    int sourceCount = 0;
    int instCount = 0;
    u32 instTable = 0;
    int placeCount = 0;
    u32 placeTable = 0;
    // Per code entry: the offset of its source text and of its line table in
    // the debug-symbol file (0: none), handed to the code objects.
    u32* debugSourceOffsets = nullptr;
    u32* debugLineOffsets = nullptr;
};

extern GameFileState g_GameFile;
// A saved game's id becomes the running game's.
inline void GameFile_SetGameId(int id) { g_GameFile.gameId = id; }

// Frees everything the state holds (not the options' consumers) and resets
// it. Tests use it between games; the runner keeps its game for the run.
void GameFile_Reset();

// ---- What the loader records (the record's fields are written here only) ----

// Takes data (a managed block of size bytes) over as the kept file; what was
// read from another block is forgotten.
void GameFile_Adopt(u8* data, u32 size);
// The game as "-game" gives it; the resolved file and whether it lies in the
// bundle (copies); "options.ini", its document and the debug-symbol file's
// path (taken over; the old ones are freed).
void GameFile_SetGameName(const char* name);
void GameFile_SetPath(const char* path, bool fromBundle);
void GameFile_SetOptionsPath(char* path);
void GameFile_SetOptions(IniFile* options);
void GameFile_SetDebugPath(char* path);
// The debug-symbol file of the game file at game, as the packer writes it
// and the runner reads it: the extension of its file name (from the last
// '.' on, a '.' that starts the name being none) replaced by ".vxdebug", or
// ".vxdebug" added when it has none ("out/mygame" gives "out/mygame.vxdebug",
// "v1.2/game.ios" gives "v1.2/game.vxdebug").
std::string GameFile_DebugSymbolsPath(const std::string& game);
// The options file of the game file at game, as the runner reads it:
// "options.ini" in its folder ("./options.ini" for a bare name).
std::string GameFile_OptionsPath(const std::string& game);
// The debug-symbol file's tables (after their count words), and its data (a
// managed block of size bytes, taken over).
struct GameFileDebugTables {
    int dbgiCount = 0;
    u32 dbgiTable = 0;
    int sourceCount = 0;
    u32 sourceTable = 0;
    int instCount = 0;
    u32 instTable = 0;
    int placeCount = 0;
    u32 placeTable = 0;
};
void GameFile_SetDebugTables(const GameFileDebugTables& tables);
void GameFile_SetDebugData(u8* data, u32 size);
// The header chunk (GEN8, GEN7, GENL): checked, the room count or -1 for a
// malformed one; then read. The first walk takes everything it gives (the
// names, the debug switch, the id counters, the debugger port); the second
// the values both share, the id counters, the format number (800 after
// GEN8, else 700) and the room order's place.
int GameFile_CheckHeader(const GameChunk& chunk);
void GameFile_ReadHeaderFirst(const GameChunk& chunk);
void GameFile_ReadHeaderSecond(const GameChunk& chunk, int rooms);
// What the readers of CODE, STRG, VARI and TPAG found; the texture ids of
// TXTR (a managed block, taken over).
void GameFile_SetCode(u32 offset, u32 length, int count);
void GameFile_SetStrings(int count, u32 tableOffset);
void GameFile_SetVariables(u32 offset, int words);
void GameFile_SetTexturePages(u32 offset, u32 length);
void GameFile_SetTextures(int* ids, int count);
// Per code entry of a compiled game with debug symbols, the offsets of its
// source text and its line table in the debug-symbol file (0: none), from
// DBGI and SCPT; none otherwise.
void GameFile_MakeDebugOffsets();

// ---- Bounds-checked access to the loaded file ------------------------------
// All take offsets from the start of g_GameFile.data.

// True when [offset, offset + length) lies inside the file.
bool GameFile_Contains(u32 offset, u32 length);
// The u32 at offset; false (and *out 0) when it does not fit in the file.
bool GameFile_ReadU32(u32 offset, u32* out);
// The zero-terminated text at offset, or null for offset 0, an offset
// outside the file or a text that runs to the end of the file.
const char* GameFile_Text(u32 offset);
// The same check without the null for 0: true for 0 or a good text.
bool GameFile_TextOk(u32 offset);
// A u32 table of count entries at offset (4-byte aligned, inside the file).
bool GameFile_TableOk(u32 offset, u32 count);
// The offset of a pointer into the file.
inline u32 GameFile_OffsetOf(const void* p)
{
    return (u32)((const u8*)p - g_GameFile.data);
}

// The same checks for a payload: [offset, offset + length) lies inside
// [payload, payload + payloadLength).
inline bool Range_Inside(u64 offset, u64 length, u64 start, u64 size)
{
    return offset >= start && length <= size && offset - start <= size - length;
}
