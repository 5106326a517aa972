/*
 * Validates and patches the byte-code tables of a loaded game file, working in place on
 * g_GameFile.data. The CODE and STRG chunks are read first, because their offsets go into
 * g_GameFile and InCode checks references against the kept CODE range. The VARI and FUNC records
 * are then resolved by name, and each chain of references is overwritten with run-time ids.
 * Code_PublishGameData then gives the entry, debug and string tables to the code module.
 * Code_CheckEntries checks the patched byte code last. Every failure goes through
 * Runner_LoadError.
 */
#include "Runner/Code_Chunks.h"

#include "Base/Console.h"
#include "Game/GameFile.h"
#include "Runner/Runner_Form.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/StringTable.h"
#include "Code/VMCheck.h"
#include "Code/VariableNames.h"

namespace {

// The top 3 bits of a variable operand are kept during patching; the low 29 bits hold the chain
// distance and then the id.
constexpr u32 kVarKindMask = 0xE0000000u;  // operand kind bits kept by patching
constexpr u32 kVarIdMask = 0x1FFFFFFFu;

// A reference's instruction and operand (8 bytes) inside the CODE payload.
bool InCode(u64 position)
{
    const GameFileState& g = g_GameFile;
    // A reference must be 4-byte aligned, and its instruction plus operand (8 bytes) must lie
    // wholly inside the kept CODE range.
    return (position & 3) == 0 && Range_Inside(position, 8, g.codeOffset, g.codeLength);
}

// Checks a VARI or FUNC payload and its records' names; returns the record
// count.
u32 CheckRecords(const u8* payload, u32 length, const char* chunk)
{
    // A length that is not a whole number of records is refused before any record is read; e.g. a
    // length of 36 gives 3 records.
    if (length % 12 != 0)
        Runner_LoadError("%s chunk length %u is not a multiple of 12\n", chunk, length);
    u32 count = length / 12;
    for (u32 i = 0; i < count; ++i) {
        if (!GameFile_TextOk(Read_U32(payload + 12 * i)))
            Runner_LoadError("%s record %u has a bad name offset\n", chunk, i);
    }
    return count;
}

const char* Shown(const char* name)
{
    return name != nullptr ? name : "";
}

// Walks one chain of count references from first, writing each operand
// through patch (old word -> new word, and the distance to the next).
template <typename Patch>
void PatchChain(u32 first, u32 count, const char* what, const char* name, Patch patch)
{
    // Every reference takes 8 bytes of its own: a longer chain cannot be.
    if ((u64)count * 8 > g_GameFile.codeLength)
        Runner_LoadError("Bad reference chain of %s %s\n", what, Shown(name));
    // The walk starts at the first reference's instruction. Each step follows the distance taken
    // from the word it has just overwritten, so the words cannot be read again later. The distance
    // found in the last reference is computed but never followed.
    u64 position = first;
    u8* data = g_GameFile.data;
    for (u32 k = 0; k < count; ++k) {
        if (!InCode(position)) Runner_LoadError("Bad reference chain of %s %s\n", what, Shown(name));
        u8* operand = data + position + 4;
        s64 distance = 0;
        Write_U32(operand, patch(Read_U32(operand), &distance));
        // For example, a reference at 0x100 whose old distance is 0x40 sends the walk to 0x140. A
        // negative distance walks backwards.
        position = (u64)((s64)position + distance);
    }
}

}  // namespace

void Code_ReadCodeChunk(const GameChunk& chunk)
{
    const GameFileState& g = g_GameFile;
    const u8* data = g.data;
    u32 count = 0;
    // The chunk must start on a 4-byte boundary and must hold its count word plus that many
    // offsets.
    if ((chunk.offset & 3) != 0 || !GameFile_ListCount(data + chunk.offset, chunk.length, &count))
        Runner_LoadError("The CODE chunk is malformed\n");
    for (u32 i = 0; i < count; ++i) {
        u32 entry = Read_U32(data + chunk.offset + 4 + 4 * i);
        // Each entry must be 4-aligned, with its 8-byte header (name offset and length) inside the
        // chunk.
        bool ok = (entry & 3) == 0 && Range_Inside(entry, 8, chunk.offset, chunk.length);
        if (ok) {
            u32 bytes = Read_U32(data + entry + 4);
            // The byte code must be a whole number of words and must end inside the chunk, and the
            // entry's name offset must pass GameFile_TextOk.
            ok = (bytes & 3) == 0 && Range_Inside((u64)entry + 8, bytes, chunk.offset, chunk.length) &&
                 GameFile_TextOk(Read_U32(data + entry));
        }
        if (!ok) Runner_LoadError("Code entry %u is malformed\n", i);
    }
    // Keeps the chunk's offset, so that codeOffset + 4 later points at the table of entry offsets.
    GameFile_SetCode(chunk.offset, chunk.length, (int)count);
}

void Code_ReadStringChunk(const GameChunk& chunk)
{
    const GameFileState& g = g_GameFile;
    const u8* data = g.data;
    u32 count = 0;
    if ((chunk.offset & 3) != 0 || !GameFile_ListCount(data + chunk.offset, chunk.length, &count))
        Runner_LoadError("The STRG chunk is malformed\n");
    for (u32 i = 0; i < count; ++i) {
        u32 entry = Read_U32(data + chunk.offset + 4 + 4 * i);
        bool ok = GameFile_Contains(entry, 4);
        if (ok) {
            u64 textLength = Read_U32(data + entry);
            // The text and its zero terminator.
            ok = GameFile_Contains(entry + 4, 0) && textLength < g.size - entry - 4 &&
                 data[entry + 4 + textLength] == 0;
        }
        if (!ok) Runner_LoadError("String %u is malformed\n", i);
    }
    // The offset table starts right after the count word.
    GameFile_SetStrings((int)count, chunk.offset + 4);
}

bool Code_PatchVariables(u8* payload, u32 length)
{
    u32 records = CheckRecords(payload, length, "VARI");
    for (u32 i = 0; i < records; ++i) {
        const u8* record = payload + 12 * i;
        const char* name = GameFile_Text(Read_U32(record));
        // A negative id means the name could not be found or added, and that is a load error.
        int id = Variable_FindOrAddId(name);
        if (id < 0) Runner_LoadError("Unable to find variable %s\n", Shown(name));
        PatchChain(Read_U32(record + 8), Read_U32(record + 4), "variable", name, [id](u32 old, s64* distance) {
            // The low 29 bits, sign-extended.
            *distance = (s64)((s32)(old << 3) >> 3);
            // E.g. an old word of 0x1FFFFFF8 shifts left to 0xFFFFFFC0 (-64), then right to -8:
            // the next reference lies 8 bytes back. The new word keeps the kind bits and puts the
            // id in the low 29 bits.
            return (old & kVarKindMask) | ((u32)id & kVarIdMask);
        });
    }
    return true;
}

bool Code_PatchFunctions(u8* payload, u32 length)
{
    u32 records = CheckRecords(payload, length, "FUNC");
    for (u32 i = 0; i < records; ++i) {
        const u8* record = payload + 12 * i;
        const char* name = GameFile_Text(Read_U32(record));
        int id = -1;
        // id starts at -1, so if Builtin_Find leaves it unset, the name counts as unknown.
        Builtin_Find(name, &id);
        if (id < 0) Runner_LoadError("Unable to find function %s\n", Shown(name));
        PatchChain(Read_U32(record + 8), Read_U32(record + 4), "function", name, [id](u32 old, s64* distance) {
            *distance = (s64)(s32)old;
            // For functions the whole old word is the signed distance, and the whole new word is
            // the id.
            return (u32)id;
        });
    }
    return true;
}


void Code_PublishGameData()
{
    const GameFileState& g = g_GameFile;
    CodeGameData d;
    d.base = g.data;
    d.size = g.size;
    d.compiled = g.compiledCode;
    // The entry tables are published only for a game with compiled code; otherwise d keeps them as
    // constructed.
    if (g.compiledCode) {
        d.entryCount = g.codeCount;
        d.entryOffsets = (const u32*)(g.data + g.codeOffset + 4);
    }
    // This must run before the debug fields of g are read, because it builds the per-entry source
    // and line offsets.
    GameFile_MakeDebugOffsets();
    if (g.debugData != nullptr) {
        d.debugBase = g.debugData;
        d.debugSize = g.debugSize;
        d.placeCount = g.placeCount;
        d.placeTable = g.placeTable;
    }
    if (g.debugSourceOffsets != nullptr) {
        d.debugCount = g.codeCount;
        d.debugSourceOffsets = g.debugSourceOffsets;
        d.debugLineOffsets = g.debugLineOffsets;
    }
    Code_SetGameData(d);

    // The game's strings head the string table.
    StringTable_Clear();
    // The table is cleared and then filled in STRG order, so entry i of the table is STRG string
    // i, the index a string constant in the byte code uses. Each text starts after its 4-byte
    // length word.
    for (int i = 0; i < g.stringCount; ++i) {
        u32 entry = Read_U32(g.data + g.stringTableOffset + 4 * (u32)i);
        StringTable_AddStatic((const char*)g.data + entry + 4, (int)Read_U32(g.data + entry));
    }
}

void Code_CheckEntries()
{
    int entry = -1;
    VMCheckResult failure;
    // If any entry fails, entry is the index of the failing entry. Its name is found through the
    // entry offset table and the name offset at the start of that entry.
    if (Code_CheckGameData(&entry, &failure)) return;
    const GameFileState& g = g_GameFile;
    const char* name = GameFile_Text(Read_U32(g.data + Read_U32(g.data + g.codeOffset + 4 + 4 * (u32)entry)));
    Runner_LoadError("Code entry %d (%s) is malformed at offset %u: %s\n", entry, Shown(name), failure.offset,
                     failure.message);
}
