// The SHDR chunk's reader: the game's shaders, handed to the shader table
// (ShaderManagerM.h), which builds them.
//
// Payload: u32 count, then count entry offsets (0: no entry). Entry (u32
// words; references are text offsets, 0 none):
//    0  name
//    4  type; bit 31 set: an extended entry
//    8  8 source references (the first two: GLSL ES vertex and fragment)
//   40  attribute count n
//   44  n attribute-name references
//   extended entries, at 44 + 4n: extension count e; when e >= 1 four pairs
//   (block offset, u32 block size); when e >= 2 a block offset, a word not
//   read and a block offset. Block offsets of 0 give no block.
#include <vector>

#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Game/GameFile.h"

namespace {

constexpr u32 kExtendedBit = 0x80000000u;
constexpr u32 kEntryHeader = 44;
constexpr u32 kBlockPairs = 32;
constexpr u32 kExtraBlocks = 12;

u32 Word(u32 offset)
{
    return Read_U32(g_GameFile.data + offset);
}

// A block of the file (size bytes at offset; 0 for none).
bool ReadBlock(u32 offset, u32 size, ShaderBlock* block)
{
    *block = ShaderBlock{nullptr, 0};
    if (offset == 0) return true;
    if (!GameFile_Contains(offset, size)) return false;
    *block = ShaderBlock{g_GameFile.data + offset, size};
    return true;
}

bool ReadEntry(u32 at, ShaderDesc* d, std::vector<const char*>* names)
{
    if (!GameFile_Contains(at, kEntryHeader) || !GameFile_TextOk(Word(at))) return false;
    d->name = GameFile_Text(Word(at));
    u32 type = Word(at + 4);
    d->type = (int)(type & ~kExtendedBit);
    for (int i = 0; i < kShaderSources; ++i) {
        u32 ref = Word(at + 8 + 4 * (u32)i);
        if (!GameFile_TextOk(ref)) return false;
        d->sources[i] = GameFile_Text(ref);
    }
    u32 n = Word(at + 40);
    u32 list = at + kEntryHeader;
    if ((u64)n * 4 > g_GameFile.size || !GameFile_Contains(list, n * 4)) return false;
    names->clear();
    for (u32 i = 0; i < n; ++i) {
        u32 ref = Word(list + 4 * i);
        if (!GameFile_TextOk(ref)) return false;
        names->push_back(GameFile_Text(ref));
    }
    d->attribCount = (int)n;
    if ((type & kExtendedBit) == 0) return true;
    u32 ext = list + 4 * n;
    if (!GameFile_Contains(ext, 4)) return false;
    u32 e = Word(ext);
    if (e >= 1) {
        if (!GameFile_Contains(ext + 4, kBlockPairs)) return false;
        for (u32 i = 0; i < kShaderBlocks; ++i)
            if (!ReadBlock(Word(ext + 4 + 8 * i), Word(ext + 8 + 8 * i), &d->blocks[i])) return false;
    }
    if (e >= 2) {
        u32 extra = ext + 4 + kBlockPairs;
        if (!GameFile_Contains(extra, kExtraBlocks)) return false;
        const u32 offsets[2] = {Word(extra), Word(extra + 8)};
        for (int i = 0; i < 2; ++i) {
            if (offsets[i] != 0 && !GameFile_Contains(offsets[i], 1)) return false;
            d->extraBlocks[i] = offsets[i] != 0 ? g_GameFile.data + offsets[i] : nullptr;
        }
    }
    return true;
}

}  // namespace

bool Shader_LoadChunk(u8* payload, u32 length)
{
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    std::vector<ShaderDesc> descs(count);
    std::vector<std::vector<const char*>> names(count);
    std::vector<const ShaderDesc*> entries(count, nullptr);
    for (u32 i = 0; i < count; ++i) {
        u32 at = Read_U32(payload + 4 + 4 * i);
        if (at == 0) continue;
        descs[i] = ShaderDesc{};
        if (!ReadEntry(at, &descs[i], &names[i])) return false;
        descs[i].attribNames = names[i].data();
        entries[i] = &descs[i];
    }
    Shader_MakeTable(entries.data(), (int)count);
    return true;
}
