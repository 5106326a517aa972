#include "Game/GameFile.h"

#include <cstring>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/StringTable.h"

GameFileState g_GameFile;

float Read_F32(const u8* p)
{
    u32 bits = Read_U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void ChunkTag_Text(u32 tag, char out[5])
{
    for (int i = 0; i < 4; ++i) {
        u8 c = (u8)(tag >> (8 * i));
        out[i] = c >= 32 && c < 127 ? (char)c : '?';
    }
    out[4] = '\0';
}

bool GameChunkIndex_Build(const u8* data, u32 size, GameChunkIndex* index, const char** error)
{
    index->chunks = nullptr;
    index->count = 0;
    if (data == nullptr || size <= 8) {
        *error = "the file is too short";
        return false;
    }
    if (Read_U32(data + 4) != size - 8) {
        *error = "its length word does not match its size";
        return false;
    }
    // Count first, checking every header and payload against the end.
    int count = 0;
    for (u64 pos = 8; pos < size;) {
        if (size - pos < 8) {
            *error = "a chunk header runs past the end";
            return false;
        }
        u64 length = Read_U32(data + pos + 4);
        if (length > size - pos - 8) {
            *error = "a chunk runs past the end";
            return false;
        }
        pos += 8 + length;
        ++count;
    }
    index->chunks = (GameChunk*)MEM_ALLOC(sizeof(GameChunk) * (size_t)(count > 0 ? count : 1));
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
    return (offset & 3) == 0 && (u64)count * 4 <= g_GameFile.size && GameFile_Contains(offset, count * 4);
}
